// The display toggles of the Display Options bar and the menus, the flat-fold threshold of that
// bar, Show Registration Marks, Dark Mode and the pattern scale for a cutting plotter.

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/CommandHandlers.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/NumberField.h"
#include "output/ui/OutputDialogs.h"
#include "platform/Strings.h"

namespace {

// One toggle: the flag it inverts, the work that follows with a pattern, and its hint.
struct DisplayToggle {
    int commandId;
    bool* (*flag)(GFdoc& doc);
    void (*afterToggle)(GFdoc& doc, bool nowOn);
    int hint;
};

bool* documentEdgeIds(GFdoc& doc) { return &doc.settings.showEdgeIds; }
bool* documentFoldAngles(GFdoc& doc) { return &doc.settings.showFoldAngles; }
bool* documentBleed(GFdoc& doc) { return &doc.settings.bleed; }
bool* documentFlaps(GFdoc& doc) { return &doc.settings.drawFlaps; }
bool* documentHideFlatFolds(GFdoc& doc) { return &doc.settings.omitFlatEdges; }

void nothingMore(GFdoc&, bool) {}

void afterFlaps(GFdoc& doc, bool)
{
    if (!doc.pattern) return;
    classifyFoldLines(doc.pattern);
    doc.pattern->updateExtent(true);
    if (g_checkOverlaps) doc.pattern->flagOverlappingParts();
}

void afterHideFlatFolds(GFdoc& doc, bool nowOn)
{
    bOmitFlatEdge = nowOn;
    if (doc.pattern) classifyFoldLines(doc.pattern);
}

void afterAutoMerge(GFdoc& doc, bool)
{
    if (doc.pattern) refreshAllFlapMerges(doc.pattern);
}

void afterOverlapCheck(GFdoc& doc, bool nowOn)
{
    // Switching the check off leaves the flags as they are until the next re-flagging.
    if (nowOn && doc.pattern) doc.pattern->flagOverlappingParts();
}

const DisplayToggle kToggles[] = {
    {32914, [](GFdoc&) { return &g_showGrid; }, nothingMore, 0},
    {33024, [](GFdoc&) { return &bSnapToGrid; }, nothingMore, 0},
    {32915, [](GFdoc&) { return &g_showGuide; }, nothingMore, 0},
    {32856, [](GFdoc&) { return &g_showPageNumbers; }, nothingMore, 0},
    {32927, [](GFdoc&) { return &bDispPartsName; }, nothingMore, 0},
    {32935, [](GFdoc&) { return &bApplyTransparencyToEdgeDraw; }, nothingMore, 0},
    {32815, documentEdgeIds, nothingMore, 0},
    {32948, documentFoldAngles, nothingMore, 0},
    {32924, documentBleed, nothingMore, 0},
    {32774, [](GFdoc&) { return &bShowRegistrationMark; }, nothingMore, 0},
    {33012, [](GFdoc&) { return &bDarkMode; }, nothingMore, 0},
    {32822, documentFlaps, afterFlaps, 12},
    {33015, documentHideFlatFolds, afterHideFlatFolds, 0},
    {33000, [](GFdoc&) { return &g_autoMergeFlaps; }, afterAutoMerge, 0},
    {32906, [](GFdoc&) { return &g_checkOverlaps; }, afterOverlapCheck, 0},
};

// ---- flat-fold threshold (edit 1052 inside spin 1301 of the Display Options bar)

QSpinBox* thresholdSpin(CMainFrame& frame)
{
    QDockWidget* bar = frame.dialogBar(1005);
    return bar ? bar->findChild<QSpinBox*>(QStringLiteral("ctl_1301")) : nullptr;
}

// What the threshold edit holds: a whole number of degrees from 0 to 180 is taken; an empty edit
// keeps the current threshold; anything else is refused by name.
enum class ThresholdText { Taken, Empty, NotWhole, OutOfRange };
constexpr FieldRange kThresholdRange{OptionLimits::flatEdgeAngleMin, OptionLimits::flatEdgeAngleMax};

ThresholdText readThreshold(const QString& text, int& value)
{
    if (text.trimmed().isEmpty()) return ThresholdText::Empty;
    const std::optional<double> number = fieldNumber(text, FieldNumber::Whole);
    if (!number) return ThresholdText::NotWhole;
    if (!kThresholdRange.holds(*number)) return ThresholdText::OutOfRange;
    value = static_cast<int>(*number);
    return ThresholdText::Taken;
}

QString thresholdLabel()
{
    return QString::fromStdString(loadControlText(506, 1053, "Threshold (deg.)"));
}

void refuseThreshold(QLineEdit* edit, ThresholdText reading)
{
    refuseFieldText(edit, thresholdLabel(), FieldNumber::Whole, kThresholdRange, reading == ThresholdText::OutOfRange);
}

// Applies what the threshold edit holds, or refuses it by name: at once, or (`refuseLater`, as
// the focus leaves the edit) once the spin box has shown the threshold again.
void applyThresholdText(CMainFrame& frame, bool refuseLater)
{
    QSpinBox* spin = thresholdSpin(frame);
    if (!spin || !g_pGFdoc) return;
    QLineEdit* edit = spin->findChild<QLineEdit*>(QStringLiteral("ctl_1052"));
    if (!edit) return;
    int value = g_pGFdoc->settings.flatEdgeAngle;
    const ThresholdText reading = readThreshold(edit->text(), value);
    if (reading == ThresholdText::NotWhole || reading == ThresholdText::OutOfRange) {
        if (refuseLater)
            QTimer::singleShot(0, edit, [edit, reading] {
                // A menu opened meanwhile closes: the edit is corrected first, as in a dialog.
                for (int open = 0; open < 8 && QApplication::activePopupWidget(); ++open)
                    QApplication::activePopupWidget()->close();
                refuseThreshold(edit, reading);
            });
        else
            refuseThreshold(edit, reading);
        return;
    }
    applyFlatFoldThreshold(frame, value);
    edit->setText(QString::number(value));
}

// Leaving the edit (for another control or a menu of the window) and Enter in it apply what it
// holds; the spin box's own correction of the text would otherwise come first. A text the
// threshold cannot take is refused by name and stays in the edit: on Enter at once, on leaving
// once the focus has moved (a box shown while it moves would take it in turn). Leaving for
// another window or the edit's own context menu decides nothing, nor does anything while the
// window is being taken down (the focus leaves the edit then too).
class ThresholdEditWatcher : public QObject {
public:
    ThresholdEditWatcher(CMainFrame& frame, QSpinBox* spin) : QObject(spin), frame_(&frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        CMainFrame* frame = qobject_cast<CMainFrame*>(frame_);
        if (!frame) return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            bool ownMenu = false;
            if (reason == Qt::PopupFocusReason)
                for (const QWidget* w = QApplication::activePopupWidget(); w && !ownMenu; w = w->parentWidget())
                    ownMenu = w == watched;
            if (reason != Qt::ActiveWindowFocusReason && !ownMenu) applyThresholdText(*frame, true);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                applyThresholdEdit(*frame);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QObject* frame_; // the window; no longer a CMainFrame while it is destroyed
};

} // namespace

void applyFlatFoldThreshold(CMainFrame& frame, int value)
{
    const int v = std::clamp(value, 0, 180);
    if (QSpinBox* spin = thresholdSpin(frame)) {
        const QSignalBlocker block(spin);
        spin->setValue(v);
    }
    GFdoc* doc = g_pGFdoc;
    if (!doc || v == doc->settings.flatEdgeAngle) return;
    doc->settings.flatEdgeAngle = v;
    iFlatEdgeAngle = v;
    if (doc->pattern) classifyFoldLines(doc->pattern);
    frame.updateAllViews(0);
}

void applyThresholdEdit(CMainFrame& frame)
{
    applyThresholdText(frame, false);
}

void reducePatternForCutting(int percent)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc || !doc->pattern || percent <= 0 || g_cuttingScalePercent <= 0) return;
    const double f = static_cast<double>(percent) / static_cast<double>(g_cuttingScalePercent);
    doc->pattern->scale(f, true, true);
    // The printable area stays centred on the sheet; a margin never goes below 0.
    CPaper& paper = doc->settings.paper;
    const double W = paper.getPaperWidth();
    const double H = paper.getPaperHeight();
    paper.marginSide = std::max(0, static_cast<int>(std::trunc((W - (W - 2.0 * paper.marginSide) * f) / 2.0)));
    paper.marginTop = std::max(0, static_cast<int>(std::trunc((H - (H - 2.0 * paper.marginTop) * f) / 2.0)));
    g_cuttingScalePercent = percent;
}

void installDisplayCommands(CMainFrame& frame)
{
    for (const DisplayToggle& toggle : kToggles) {
        frame.setCommandHandler(toggle.commandId, [&frame, toggle] {
            GFdoc* doc = g_pGFdoc;
            if (!doc) return;
            bool* flag = toggle.flag(*doc);
            *flag = !*flag;
            toggle.afterToggle(*doc, *flag);
            frame.updateAllViews(toggle.hint);
        });
    }

    if (QSpinBox* spin = thresholdSpin(frame)) {
        // Typing alone applies nothing: leaving the edit or Enter does, and so do the arrows.
        spin->setKeyboardTracking(false);
        spin->installEventFilter(new ThresholdEditWatcher(frame, spin));
        QObject::connect(spin, &QSpinBox::valueChanged, &frame, [window = static_cast<QObject*>(&frame)](int value) {
            if (auto* frame = qobject_cast<CMainFrame*>(window)) applyFlatFoldThreshold(*frame, value);
        });
    }
    frame.setCommandHandler(1052, [&frame] { applyThresholdEdit(frame); });

    frame.setCommandHandler(32886, [&frame] {
        CScaleForVANTODialog dialog(&frame);
        dialog.setPercent(g_cuttingScalePercent);
        if (dialog.exec() != QDialog::Accepted) return;
        reducePatternForCutting(dialog.percent());
        frame.updateAllViews(5);
        frame.refreshStatusBar();
    });
}
