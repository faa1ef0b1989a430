/*
 * Runs three modal dialogs along one path: current values are turned into fields, put into the
 * dialog, and read back and stored only after OK. Cancel returns false before anything is written,
 * so the options or the caller's array stay as they were. Conversion is left to
 * output/PrintSettingsValues.h; the code here only moves fields and texts between it and the
 * dialogs.
 */
#include "output/ui/PrintSettingsCommands.h"

#include "output/PrintSettingsValues.h"
#include "output/ui/PrintSettingsDialogs.h"

namespace {

// Edit ids in the order of MarkSettingsFields::texts: texts[2] goes into edit 1175 and comes back
// from it. Both loops below rely on this order.
const int kMarkControls[6] = {1177, 1178, 1175, 1167, 1172, 1169};

} // namespace

bool runPrintSettings(QWidget* parent)
{
    CConfigPrintDailog dialog(parent);
    const PrintSettingsFields in = printSettingsFromOptions();
    dialog.setLineThicknessIndex(in.lineThicknessIndex);
    dialog.setPrintMode(in.printMode);
    dialog.setOpacityPosition(in.opacityPosition);
    dialog.setPageNumber(in.pageNumber);
    dialog.setAlignmentMarks(in.alignmentMarks);
    dialog.setResolutionIndex(in.resolutionIndex);
    if (dialog.exec() != QDialog::Accepted) return false;
    PrintSettingsFields out;
    out.lineThicknessIndex = dialog.lineThicknessIndex();
    out.printMode = dialog.printMode();
    out.opacityPosition = dialog.opacityPosition();
    out.pageNumber = dialog.pageNumber();
    out.alignmentMarks = dialog.alignmentMarks();
    out.resolutionIndex = dialog.resolutionIndex();
    storePrintSettings(out);
    return true;
}

bool runRegistrationMarkSettings(QWidget* parent)
{
    CConfigCutTombo dialog(parent);
    const MarkSettingsFields in = markSettingsFromOptions();
    dialog.setTypeIndex(in.typeIndex);
    for (int i = 0; i < 6; ++i) dialog.setText(kMarkControls[i], QString::fromStdString(in.texts[i]));
    if (dialog.exec() != QDialog::Accepted) return false;
    MarkSettingsFields out;
    out.typeIndex = dialog.typeIndex();
    for (int i = 0; i < 6; ++i) out.texts[i] = dialog.text(kMarkControls[i]).toStdString();
    storeMarkSettings(out);
    return true;
}

bool editDashPattern(QWidget* parent, double values[6], CDotLineViewButton* preview,
                     const std::array<double, 6>& fallback)
{
    CConfigDotLineDialog dialog(parent);
    const std::array<std::string, 6> in = dashTextsFromValues(values);
    std::array<QString, 6> texts;
    for (int i = 0; i < 6; ++i) texts[i] = QString::fromStdString(in[i]);
    dialog.setValues(texts);
    if (dialog.exec() != QDialog::Accepted) return false;
    std::array<std::string, 6> read;
    const std::array<QString, 6> typed = dialog.values();
    for (int i = 0; i < 6; ++i) read[i] = typed[i].toStdString();
    // Empty texts can arrive here, because the dialog accepts them as a missing pair.
    const std::array<double, 6> out = dashValuesFromTexts(read, fallback);
    std::copy(out.begin(), out.end(), values);
    if (preview) {
        // The pattern must be set before update(), since setting it alone leaves the old picture
        // on screen.
        preview->setDashPattern(values);
        preview->update();
    }
    return true;
}
