/*
 * Checks the export option dialogs, the cutting export and the save-dialog filters with real Qt
 * widgets. Controls are looked up by number, and a modal dialog is answered by a callback queued
 * with whenShown before the blocking call. Save dialogs are replaced through setSaveFileAsker,
 * which hands the command's request to the test and takes back a name, or nothing for Cancel. The
 * EPS flags, the asker and the interface language outlive a test, so the tests that change them
 * put them back at their end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "output/ExporterEPS.h"
#include "output/ui/CuttingExportCommand.h"
#include "output/ui/OutputDialogs.h"
#include "output/ui/PatternExportCommands.h"
#include "output/ui/PrintToPdfCommand.h"
#include "output/ui/SaveFileDialog.h"
#include "tests/output/OutputTestSupport.h"
#include "platform/Strings.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

using namespace outtest;

namespace {

// Gives null when no child has both the object name and the type T, so id 1155 needs a QCheckBox
// named ctl_1155.
template <typename T>
T* control(QWidget& dialog, int id)
{
    return dialog.findChild<T*>(QString("ctl_%1").arg(id));
}

// Runs `action` on the first visible modal dialog once it is shown.
void whenShown(std::function<void(QDialog&)> action)
{
    // A timer of 0 ms fires in the next event loop to run, which is the modal dialog's own; queued
    // after the blocking call it would come too late.
    QTimer::singleShot(0, [action] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
                action(*dialog);
                // One dialog is enough; a second visible one must not get the same clicks.
                return;
            }
    });
}

} // namespace

TEST(EpsOptionsDialog, ChoicesHoldForTheRunAndCancelKeepsThem)
{
    epsNoFillFaces = epsNoFillFlaps = false;
    {
        // This dialog is built but not shown; it serves to read its texts.
        CExportEPSDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), "EPS Option");
        auto* faces = control<QCheckBox>(dialog, 1155);
        auto* flaps = control<QCheckBox>(dialog, 1161);
        ASSERT_TRUE(faces && flaps);
        EXPECT_EQ(faces->text(), "Do not fill faces");
        EXPECT_EQ(flaps->text(), "Do not fill flaps");
    }
    whenShown([](QDialog& d) {
        control<QCheckBox>(d, 1161)->click();
        // Button 1 accepts and button 2 cancels.
        control<QPushButton>(d, 1)->click();
    });
    EXPECT_TRUE(runExportEpsOptions(nullptr));
    EXPECT_FALSE(epsNoFillFaces);
    EXPECT_TRUE(epsNoFillFlaps);

    whenShown([](QDialog& d) {
        EXPECT_TRUE(control<QCheckBox>(d, 1161)->isChecked()); // the last choice is shown again
        control<QCheckBox>(d, 1155)->click();
        control<QPushButton>(d, 2)->click();
    });
    // The faces box was ticked before Cancel, so a flag that is still false shows that the boxes
    // reach the flags on acceptance alone.
    EXPECT_FALSE(runExportEpsOptions(nullptr));
    EXPECT_FALSE(epsNoFillFaces);
    EXPECT_TRUE(epsNoFillFlaps);
    epsNoFillFaces = epsNoFillFlaps = false;
}

TEST(ReducePatternSizeDialog, PercentBetween50And100)
{
    CScaleForVANTODialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Reduce Pattern Size");
    auto* spin = control<QSpinBox>(dialog, 1053);
    auto* edit = control<QLineEdit>(dialog, 1056);
    ASSERT_TRUE(spin && edit);
    EXPECT_EQ(spin->minimum(), 50);
    EXPECT_EQ(spin->maximum(), 100);
    dialog.setPercent(80);
    EXPECT_EQ(edit->text(), "80");
    struct Case {
        const char* typed;
        int percent;
    } cases[] = {{"60", 60}, {"120", 75}, {"10", 75}, {"50", 50}, {"100", 100}}; // outside: refused
    // Each case starts at 75, which is neither limit: 120 and 10 must leave 75, so a clamp to 100
    // or 50 would show.
    for (const Case& c : cases) {
        dialog.setPercent(75);
        // Typing replaces the selected text; without this the digits would be added to 75.
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        // Commits the typed text at once, without waiting for Enter or a loss of focus.
        spin->interpretText();
        EXPECT_EQ(dialog.percent(), c.percent) << c.typed;
    }
    // A value set from code is clamped instead: 30 becomes 50.
    dialog.setPercent(30);
    EXPECT_EQ(dialog.percent(), 50);
}

TEST(CuttingExportCommand, WritesTheSheetsOfTheChosenNameOrNothing)
{
    EmptyPatternDocument d;
    d.doc->documentPath = "/somewhere/robot.zdk";
    patternfix::squarePart(*d.doc->pattern, d.object(), 10, 10, 10);
    d.doc->pattern->updateExtent(true);
    const std::string folder = tempFolder("cutcmd");
    RecordingCoreUi ui;

    SaveFileRequest seen;
    setSaveFileAsker([&](QWidget*, SaveFileRequest& request) -> std::optional<QString> {
        seen = request;
        return QString::fromStdString(folder + "/robot.dxf");
    });
    // The chosen robot.dxf serves as a stem: the first sheet goes to robot_001.dxf.
    exportDxfForCuttingCommand(nullptr, d.doc.get());
    EXPECT_EQ(seen.proposedName, "robot");
    EXPECT_EQ(seen.filters, QStringList{"DXF File (*.dxf)"});
    EXPECT_EQ(seen.defaultSuffix, "dxf");
    EXPECT_TRUE(std::filesystem::exists(folder + "/robot_001.dxf"));
    EXPECT_TRUE(ui.messages.empty());

    setSaveFileAsker([&](QWidget*, SaveFileRequest&) -> std::optional<QString> { return std::nullopt; });
    // Removed first, so a file found afterwards can come from the cancelled run alone.
    std::filesystem::remove(folder + "/robot_001.dxf");
    exportDxfForCuttingCommand(nullptr, d.doc.get());
    EXPECT_FALSE(std::filesystem::exists(folder + "/robot_001.dxf"));

    // Without a pattern the dialog is not even shown.
    bool asked = false;
    setSaveFileAsker([&](QWidget*, SaveFileRequest&) -> std::optional<QString> {
        asked = true;
        return std::nullopt;
    });
    CPattern* pattern = d.doc->pattern;
    // The pattern is set aside, not deleted, and goes back before the fixture is torn down.
    d.doc->pattern = nullptr;
    exportDxfForCuttingCommand(nullptr, d.doc.get());
    d.doc->pattern = pattern;
    EXPECT_FALSE(asked);
    setSaveFileAsker({});
}

TEST(SaveFileDialogSeam, FilterPairsBecomeNameFilters)
{
    // Of each pair the description is kept, which already has its wildcard in brackets as Qt wants
    // it; the doubled bar ends the list.
    EXPECT_EQ(nameFiltersFromPairs("DXF file(*.dxf)|*.dxf||"), QStringList{"DXF file(*.dxf)"});
    EXPECT_EQ(nameFiltersFromPairs("A (*.a)|*.a|B (*.b)|*.b||"), (QStringList{"A (*.a)", "B (*.b)"}));
}

// The file filters of the export dialogs read as one phrase in each interface language.
TEST(SaveFileDialogSeam, FiltersReadNaturallyInEveryLanguage)
{
    const struct {
        int language;
        const char* pdf;
        const char* dxf;
        const char* bmp;
        const char* all;
    } cases[] = {
        {LangEnglish, "PDF File (*.pdf)", "DXF File (*.dxf)", "BMP Files (*.bmp *.dib *.rle)", "All Files (*.*)"},
        {LangJapanese, "PDF ファイル (*.pdf)", "DXF ファイル (*.dxf)", "BMP ファイル (*.bmp *.dib *.rle)", "すべてのファイル (*.*)"},
        {LangChinese, "PDF 文件 (*.pdf)", "DXF 文件 (*.dxf)", "BMP 文件 (*.bmp *.dib *.rle)", "所有文件 (*.*)"},
        {LangSpanish, "Archivo PDF (*.pdf)", "Archivo DXF (*.dxf)", "Archivos BMP (*.bmp *.dib *.rle)", "Todos los archivos (*.*)"},
        {LangGerman, "PDF-Datei (*.pdf)", "DXF-Datei (*.dxf)", "BMP-Dateien (*.bmp *.dib *.rle)", "Alle Dateien (*.*)"},
        {LangFrench, "Fichier PDF (*.pdf)", "Fichier DXF (*.dxf)", "Fichiers BMP (*.bmp *.dib *.rle)", "Tous les fichiers (*.*)"},
        {LangPortuguese, "Arquivo PDF (*.pdf)", "Arquivo DXF (*.dxf)", "Arquivos BMP (*.bmp *.dib *.rle)", "Todos os arquivos (*.*)"},
    };
    EmptyPatternDocument d;
    d.doc->documentPath = "/somewhere/robot.zdk";
    patternfix::squarePart(*d.doc->pattern, d.object(), 10, 10, 10);
    d.doc->pattern->updateExtent(true);
    QStringList seen;
    // Keeps the filters and cancels, so no file is written.
    setSaveFileAsker([&](QWidget*, SaveFileRequest& request) -> std::optional<QString> {
        seen = request.filters;
        return std::nullopt;
    });
    const std::filesystem::path catalogs = catalogFolder();
    for (const auto& c : cases) {
        // A language that did not take effect stops the test, as the texts below would be compared
        // with the wrong row.
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        printToPdfCommand(nullptr, d.doc.get());
        // Joining shows a surplus filter too, since it would add a bar and more text.
        EXPECT_EQ(seen.join('|').toStdString(), c.pdf) << c.language;
        exportDxfForCuttingCommand(nullptr, d.doc.get());
        EXPECT_EQ(seen.join('|').toStdString(), c.dxf) << c.language;
        int jpeg = 0;
        const QStringList pictures = texturePictureFilters(jpeg);
        EXPECT_EQ(pictures.front().toStdString(), c.bmp) << c.language;
        EXPECT_EQ(pictures.back().toStdString(), c.all) << c.language;
    }
    // The language holds for the whole process, and other tests expect English texts.
    setUiLanguage(LangEnglish);
    setSaveFileAsker({});
}
