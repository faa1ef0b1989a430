/*
 * Carries out the commands that unfold the model, undo the unfolding, lay the parts out again, set
 * the scale and change the page, and binds them to command numbers in installUnfoldCommands. The
 * handlers work on the current document and return early when it lacks what they need. Options
 * live twice, in the document's settings and in program-wide globals, and the dialogs' results are
 * written to both where both exist. Unfolding changes state before its outcome is known, so two
 * scope objects put settings, visibility and forced options back. Handlers change the document
 * first, then record undo where they do so, then refresh the views.
 */
#include <QCheckBox>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

#include "app/CommandHandlers.h"
#include "app/MainWindow.h"
#include "app/ModelScale.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/model/ModelTransform.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/records/RecordPool.h"
#include "core/settings/Options.h"
#include "core/settings/Paper.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "platform/Format.h"
#include "platform/MessageNumbers.h"
#include "platform/Strings.h"
#include "unfold/Layouter.h"
#include "unfold/Unfolder.h"
#include "unfold/ui/UnfoldDialogs.h"

namespace {

// The seven options that the automatic mode forces.
auto forcedUnfoldOptions()
{
    // std::tie yields references, so assigning to the result writes the options themselves. The
    // order and types must match the tuple in SavedUnfoldOptions.
    return std::tie(bUnfoldFitOnePage, bPackPartsTightly, bNotCrossPaperBorder, bCalcFlapSizeAuto,
                    bUnfoldSymmetrically, bUnfoldSeparateMaterials, iUnfoldMethod);
}

// Keeps the forced options' values from take() and writes them back on every way out.
class SavedUnfoldOptions {
public:
    ~SavedUnfoldOptions()
    {
        if (saved_) forcedUnfoldOptions() = *saved_;
    }
    void take()
    {
        // Only the first call stores anything; a later one would otherwise save values that were
        // already forced.
        if (!saved_) saved_ = forcedUnfoldOptions();
    }

private:
    // Empty until take() is called, and then the destructor changes nothing.
    std::optional<std::tuple<bool, bool, bool, bool, bool, bool, int>> saved_;
};

} // namespace

namespace {

void hideToolWindow(CMainFrame& frame, int id)
{
    if (QWidget* w = frame.toolWindow(id)) w->hide();
}

void onUnfold(CMainFrame& frame)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc || !doc->model) return;
    CModel& model = *doc->model;
    // Until a pattern is installed the command can still end without one (a dialog's Cancel, the
    // progress window's Cancel): the document then is as the command found it, with its settings
    // (the layout dialog and the automatic mode write some), its objects' visibility and its 3D
    // undo list, and so not marked modified by the command.
    struct Restore {
        GFdoc* doc;
        DocumentSettings settings;
        std::vector<bool> visible;
        bool active = true;
        ~Restore()
        {
            // Cleared once a pattern exists; from then on the changed settings and visibility are
            // meant to stay.
            if (!active) return;
            doc->settings = settings;
            // The lists are matched by position, and both lengths are checked so that a differing
            // object count cannot run past either one.
            for (std::size_t i = 0; i < visible.size() && i < doc->model->objects.size(); ++i)
                doc->model->objects[i]->visible = visible[i];
        }
    } restore{doc, doc->settings, {}};
    // The flags must be recorded in full before the next loop makes every object visible.
    for (CModelObject* object : model.objects) restore.visible.push_back(object->visible);
    for (CModelObject* object : model.objects) object->visible = true;
    frame.updateAllViews(UpdateHint::Redraw);
    g_modelEditMode = 0;
    g_editMode = 1;
    hideToolWindow(frame, 206);
    hideToolWindow(frame, 176);
    model.computeBoundingBox();
    initFlapAngles(model);
    updateAllEdges(model);
    // The check box is found by its object name. When the window has none, the option keeps its
    // current value.
    if (auto* autoBox = frame.findChild<QCheckBox*>(QStringLiteral("ctl_1079"))) bUnfoldAuto = autoBox->isChecked();

    SavedUnfoldOptions saved;
    bool askSettings = !bUnfoldAuto;
    // Runs until the settings are accepted. The first pass is automatic or asks, depending on the
    // option; choosing to change the settings in the warning sends the next pass to the dialog.
    for (;;) {
        if (!askSettings) {
            // Must come before the automatic options are applied, or the forced values themselves
            // would be saved.
            saved.take();
            applyAutomaticUnfoldOptions(*doc);
        } else if (!showLayoutSettings(frame, true)) {
            // Each return from this loop runs both destructors: first the forced options go back,
            // then the document's settings and visibility.
            return;
        }
        // The size of single faces matters only when parts must stay within page borders and are
        // not being fitted onto one page.
        if (bNotCrossPaperBorder && !bUnfoldFitOnePage) {
            const FaceFitResult fit = measureFaceFitOnPage(&model);
            if (faceFitWarns(fit.faceCount, fit.facesNotFitting)) {
                const int percent = suggestedPercent(fit.suggestedScale);
                const std::string text = formatString(
                    526, {fit.facesNotFitting, fit.faceCount, fit.facesNotFitting, percent});
                CFaceFitWarning warning(QString::fromStdString(text), &frame);
                warning.exec();
                if (warning.choice() == FaceFitChoice::ChangeSettings) {
                    askSettings = true;
                    continue;
                }
                if (warning.choice() == FaceFitChoice::Cancel) return;
            }
        }
        // Reached when there was nothing to warn about or when the user chose to go on regardless.
        break;
    }

    CPattern* pattern = nullptr;
    {
        CUnfolder unfolder;
        pattern = unfolder.unfold(&model);
    }
    // The unfolder's working tables are gone: their pages go back before the display positions
    // are made, so that their table does not come on top of them.
    recordpool::giveBackFreeMemory();
    if (!pattern) { // cancelled: the unfolder has said so
        frame.updateAllViews(UpdateHint::Redraw);
        return;
    }
    // From here the command counts as done. Its changes stay, and the 3D undo steps from before
    // the unfolding are dropped.
    restore.active = false;
    doc->clear3DUndo();
    doc->pattern = pattern;

    // The scale is taken back from the pattern, so that the document and the pattern agree on it.
    doc->modelScale = pattern->patternScale;
    doc->namePartsAfterObjects();
    if (g_autoMergeFlaps) refreshAllFlapMerges(pattern);
    model.updateDisplayPositions();
    // The text pointers move to the pattern. Clearing the document's list afterwards leaves one
    // holder for each text.
    for (TKstring* text : doc->keptTexts) pattern->texts.push_back(text);
    doc->keptTexts.clear();
    frame.refreshStatusBar();
    pattern->updateExtent(true);
    viewSignals().requestRefresh(RefreshTarget::ObjectList);
    viewSignals().requestRefresh(RefreshTarget::PartList);
    viewSignals().requestRefresh(RefreshTarget::RenderSettings);
    // Recorded after names, flap merges and texts are in place, so that the step comes after the
    // finished pattern.
    doc->pushUndoDeferred();
    // And what the steps above freed goes back before the views build what they draw.
    recordpool::giveBackFreeMemory();
    frame.updateAllViews(UpdateHint::PatternChanged);
}

// Throws the pattern away and returns to the bare model. Faces and corners outlive the pattern, so
// their links into it are cut before it is deleted.
void onUndoUnfold(CMainFrame& frame)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc || !doc->pattern) return;
    CUnfoldUndoDialog dialog(!doc->pattern->texts.empty(), &frame);
    if (dialog.exec() != QDialog::Accepted) return;
    const bool applyOpenEdges = dialog.applyOpenEdges();
    const bool keepTexts = dialog.keepTexts() && !doc->pattern->texts.empty();

    if (doc->animationActive) {
        hideToolWindow(frame, 347);
        doc->animationActive = false;
        g_editMode = 1;
    }
    // The 2D tools are switched off as the tool commands switch them: the flap, edge colour and
    // part list windows follow the tool number and close.
    g_editMode = 0;
    viewSignals().requestRefresh(RefreshTarget::EditMode);
    if (doc->model) {
        for (CModelObject* object : doc->model->objects) {
            object->visible = true;
            for (CFace* face : object->faces) {
                face->part = nullptr;
                for (CHalfEdge* corner : face->corners) {
                    // A corner with a partner but nothing joined is an edge that the pattern left
                    // cut; on request it is marked as such in the model. This has to read joined
                    // before it is cleared below. It looks at this corner's own field alone, so
                    // clearing one side does not disturb the partner's turn.
                    if (applyOpenEdges && corner->partner && !corner->joined && corner->edge) corner->edge->kind = 1;
                    corner->partEdge = nullptr;
                    corner->joined = nullptr;
                }
            }
        }
    }
    if (keepTexts) {
        for (TKstring* text : doc->pattern->texts) {
            // The originals belong to the pattern about to be deleted, so the document keeps
            // copies with their links to other objects cleared. The next unfolding hands these
            // copies to its new pattern.
            auto* copy = new TKstring(*text);
            copy->owner = nullptr;
            copy->twin = nullptr;
            copy->selected = 0;
            doc->keptTexts.push_back(copy);
        }
    }
    // Has to run while the parts still exist, since the faces are reached through them.
    for (TKpart* part : doc->pattern->parts)
        for (CFace* face : part->faces) face->highlighted = false;
    // Done before the pattern is deleted, while selected pattern objects are still there.
    doc->clearSelection(false);
    delete doc->pattern;
    doc->pattern = nullptr;
    doc->clearUndo();
    // Recorded after the pattern is gone and the edge marks are set, so the step comes after the
    // resulting model.
    doc->push3DUndo();

    frame.refreshStatusBar();
    viewSignals().requestRefresh(RefreshTarget::ObjectList);
    viewSignals().requestRefresh(RefreshTarget::PartList);
    viewSignals().requestRefresh(RefreshTarget::RenderSettings);
    g_foldLineEmphasis = false;
    frame.updateAllViews(UpdateHint::Redraw);
    hideToolWindow(frame, 479);
}

void onRelayout(CMainFrame& frame)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc || !doc->pattern) return;
    // Remembered because the dialog writes the new value straight into the document's settings.
    // Fold lines are classified again only if it really changed.
    const bool flapsBefore = doc->settings.drawFlaps;
    if (!showLayoutSettings(frame, false)) return;
    if (doc->settings.drawFlaps != flapsBefore) {
        classifyFoldLines(doc->pattern);
        doc->pattern->updateExtent(true);
    }
    CLayouter2(doc->pattern).layoutParts(nullptr);
    // Pushed after the layout has run; cancelling the dialog returns earlier and leaves no undo
    // step.
    doc->pushUndo(kUndoPatternEdit);
    frame.updateAllViews(UpdateHint::LayoutChanged);
    frame.refreshStatusBar();
}

// Takes one of three ways: separate factors per axis go to applyModelScale, a uniform scale goes
// to the pattern when there is one, and otherwise to the document.
void onSetScale(CMainFrame& frame)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc || !doc->model) return;
    double x = 0, y = 0, z = 0;
    getOrientedSize(*doc->model, x, y, z);
    const bool inches = iLengthUnitID == 1;
    SizeSetRequest request = makeSizeSetRequest(doc->modelScale, x, y, z);
    if (!runSizeSetDialog(&frame, request)) return;
    if (!request.resultKeepAspect) {
        applyModelScale(request.factorX, request.factorY, request.factorZ, request.changeFontSize);
        return;
    }
    const std::optional<double> typed = parseUiNumber(request.scaleText);
    // Text that is not a number, an infinite value, zero or a negative scale ends the command
    // without a change.
    if (!typed || !std::isfinite(*typed) || *typed <= 0.0) return;
    // With inches as the unit the typed value is multiplied by 25.4: 2 becomes 50.8.
    const double e = inches ? *typed * 25.4 : *typed;
    if (doc->pattern) {
        // The pattern expects a factor relative to its present scale: going from 2 to 3 passes
        // 1.5. The document then takes over the scale the pattern ended up with.
        doc->pattern->scale(e / doc->pattern->patternScale, request.changeFontSize, false);
        doc->modelScale = doc->pattern->patternScale;
        doc->pushUndo(kUndoPatternEdit);
        frame.updateAllViews(UpdateHint::LayoutChanged);
    } else {
        doc->setModelScaleAsStep(e);
        frame.updateCommandStates();
        frame.updateAllViews(UpdateHint::Redraw);
    }
    frame.refreshStatusBar();
}

void onPageSettings(CMainFrame& frame)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc) return;
    CPaper& paper = doc->settings.paper;
    CConfigPageDialog::Values values;
    // A paper type that is not known is shown in the dialog as type 0.
    values.paperType = isValidPaperType(paper.paperType) ? paper.paperType : 0;
    values.landscape = paper.landscape != 0;
    values.customWidthMM = paper.customWidth;
    values.customHeightMM = paper.customHeight;
    values.sideMarginMM = paper.marginSide;
    values.topMarginMM = paper.marginTop;
    CConfigPageDialog dialog(values, iLengthUnitID == 1, viewerMode, &frame);
    if (dialog.exec() != QDialog::Accepted) return;
    applyPageSettings(dialog.values());
    frame.updateAllViews(UpdateHint::LayoutChanged);
}

} // namespace

// Warns from a tenth of the faces upwards: 5 of 50 warn, 4 of 50 do not, and a model without faces
// never does. The product is taken in 64 bits because ten times a large count can overflow an int.
bool faceFitWarns(int faceCount, int facesNotFitting)
{
    return faceCount > 0 && static_cast<long long>(facesNotFitting) * 10 >= faceCount;
}

// Truncates to whole percent, at least 1: 0.756 gives 75 and 0.004 gives 1. NaN fails the
// comparison and also gives 1. The upper cap keeps the conversion to int within range.
int suggestedPercent(double suggestedScale)
{
    const double p = std::trunc(suggestedScale * 100.0);
    return p >= 1.0 ? static_cast<int>(std::min(p, 2147483647.0)) : 1;
}

void applyPageSettings(const CConfigPageDialog::Values& v)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc) return;
    CPaper& paper = doc->settings.paper;
    paper.paperType = v.paperType;
    // The custom measures are stored only for the custom type, so choosing a standard paper does
    // not wipe them.
    if (v.paperType == kPaperTypeCustom) {
        paper.customWidth = v.customWidthMM;
        paper.customHeight = v.customHeightMM;
    }
    // Type, custom size and orientation are set before the margins, whose limits are taken from
    // the paper's width and height.
    paper.landscape = v.landscape ? 1 : 0;
    // Margins lie across the paper: at most 45 % of its size in that direction. They are kept in
    // whole millimetres, the nearest within that limit, so that a margin shown in inches (never a
    // whole number of millimetres once divided) comes back unchanged.
    const auto wholeMargin = [](double mm, double limit) {
        // Rounding can step over the limit, and then the limit is cut down instead. With a limit
        // of 11.7, a typed 20 is first held to 11.7, rounds to 12 and ends as 11. Negative input
        // becomes 0.
        const double nearest = std::round(std::min(std::max(0.0, mm), limit));
        return static_cast<int>(nearest <= limit ? nearest : std::trunc(limit));
    };
    paper.marginTop = wholeMargin(v.topMarginMM, paper.getPaperHeight() * 0.5 * 0.9);
    paper.marginSide = wholeMargin(v.sideMarginMM, paper.getPaperWidth() * 0.5 * 0.9);
    copyPaperToOptions(paper);
}

// The margins are kept a second time in defaults of their own, so they are written together with
// the paper to stay equal.
void copyPaperToOptions(const CPaper& paper)
{
    g_optionPaper = paper;
    g_defaultMarginSide = paper.marginSide;
    g_defaultMarginTop = paper.marginTop;
}

// Returns false, with nothing written, when there is no document or the dialog is cancelled. On
// acceptance the values go into the globals and the document's settings at once, so a caller that
// may still fail has to restore them itself, as onUnfold does.
bool showLayoutSettings(CMainFrame& frame, bool withUnfoldOptions)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc) return false;
    CLayoutSettingDialog::Values v;
    v.spacingMM = dPartsLayoutSpaceMM;
    v.avoidPageBoundaries = bNotCrossPaperBorder;
    v.packTightly = bPackPartsTightly;
    v.addFlaps = doc->settings.drawFlaps;
    v.autoFlapHeight = bCalcFlapSizeAuto;
    v.flapHeightMM = doc->settings.defaultFlapHeightMM;
    v.unfoldMethod = iUnfoldMethod;
    v.symmetric = bUnfoldSymmetrically;
    v.separateMaterials = bUnfoldSeparateMaterials;
    CLayoutSettingDialog dialog(v, withUnfoldOptions, iLengthUnitID == 1, &frame);
    if (dialog.exec() != QDialog::Accepted) return false;
    const CLayoutSettingDialog::Values r = dialog.values();
    dPartsLayoutSpaceMM = r.spacingMM;
    bNotCrossPaperBorder = r.avoidPageBoundaries;
    bPackPartsTightly = r.packTightly;
    doc->settings.drawFlaps = r.addFlaps;
    bDrawFlaps = r.addFlaps;
    bCalcFlapSizeAuto = r.autoFlapHeight;
    // Without the unfold options in the dialog, as for a new layout, these three globals keep
    // their values.
    if (withUnfoldOptions) {
        iUnfoldMethod = r.unfoldMethod;
        bUnfoldSymmetrically = r.symmetric;
        bUnfoldSeparateMaterials = r.separateMaterials;
    }
    doc->settings.defaultFlapHeightMM = r.flapHeightMM;
    dDefaultFlapHeightMM = r.flapHeightMM;
    return true;
}

void installUnfoldCommands(CMainFrame& frame)
{
    // The handlers hold the frame by reference, so it has to outlive them.
    frame.setCommandHandler(32781, [&frame] { onUnfold(frame); });
    frame.setCommandHandler(32782, [&frame] { onUndoUnfold(frame); });
    frame.setCommandHandler(32827, [&frame] { onRelayout(frame); });
    frame.setCommandHandler(32876, [&frame] { onSetScale(frame); });
    frame.setCommandHandler(32846, [&frame] { onPageSettings(frame); });
}
