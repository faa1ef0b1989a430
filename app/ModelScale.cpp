#include "app/ModelScale.h"

#include <algorithm>
#include <cmath>

#include <QApplication>

#include "app/KovrelDoc.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/document/Undo.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/model/ModelTransform.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/PartRebuild.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/settings/Options.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "patternview/PartOperations.h"
#include "platform/Format.h"
#include "platform/MessageNumbers.h"
#include "view3d/SizeSetDialog.h"

double proposeModelScale(double scaleHint, double largestExtent)
{
    const bool hinted = scaleHint > 0.0 && std::isfinite(scaleHint);
    double g = hinted ? scaleHint : 1.0;
    // A model without extent (or a broken one) would never reach the range.
    if (!(largestExtent > 0.0) || !std::isfinite(largestExtent)) return g;
    if (!hinted) {
        while (largestExtent * g > 1000.0) g *= 0.1;
        while (largestExtent * g < 10.0) g *= 10.0;
    }
    // Within the dialog's limits by powers of ten, so that a round hint stays round (1 unit = 1 m
    // becomes 1 unit = 100 mm). The loops are bounded: no finite factor fits a model of a few
    // hundred orders of magnitude, which keeps what it had.
    double fitted = g;
    for (int i = 0; i < 700 && largestExtent * fitted > kLargestModelSizeMM; ++i) fitted /= 10.0;
    for (int i = 0; i < 700 && largestExtent * fitted < kSmallestModelSizeMM; ++i) fitted *= 10.0;
    const double size = largestExtent * fitted;
    return fitted > 0.0 && std::isfinite(fitted) && size >= kSmallestModelSizeMM && size <= kLargestModelSizeMM
               ? fitted
               : g;
}

SizeSetRequest makeSizeSetRequest(double scale, double x, double y, double z)
{
    const bool inches = iLengthUnitID == 1;
    SizeSetRequest request;
    request.scaleText = formatUiNumber(inches ? scale / 25.4 : scale);
    auto length = [inches](double mm) {
        return inches ? formatUiNumber(mm / 25.4, kSizeDecimalsInches) : formatUiNumber(mm, kSizeDecimalsMM);
    };
    request.widthText = length(x * scale);
    request.heightText = length(y * scale);
    request.depthText = length(z * scale);
    request.scaleMMPerUnit = scale;
    return request;
}

void askModelScale(QWidget* parent)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc || !doc->model) return;
    double x = 0, y = 0, z = 0;
    getOrientedSize(*doc->model, x, y, z);
    double g = proposeModelScale(doc->importDefaultScale, std::max({x, y, z}));

    const bool inches = iLengthUnitID == 1;
    SizeSetRequest request = makeSizeSetRequest(g, x, y, z);

    const bool ok = runSizeSetDialog(parent, request);
    if (ok && request.resultKeepAspect) {
        const std::optional<double> typed = parseUiNumber(request.scaleText);
        if (typed && std::isfinite(*typed) && *typed > 0.0) g = inches ? *typed * 25.4 : *typed;
    }
    dDefaultScaleBeforeUnfold = g;
    doc->modelScale = g;
    viewSignals().sendHint(UpdateHint::Redraw);
    if (ok && !request.resultKeepAspect)
        applyModelScale(request.factorX, request.factorY, request.factorZ, request.changeFontSize);
}

bool applyModelScale(double sx, double sy, double sz, bool scaleTexts)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc || !doc->model || doc->animationActive) return false;
    if (sx == 1.0 && sy == 1.0 && sz == 1.0) return true;
    CPattern* pattern = doc->pattern;
    doc->preparePatternEdit();
    if (sx == sy && sy == sz) {
        // A uniform factor changes the scale only; the model stays as it is.
        if (pattern) {
            pattern->scale(sx * doc->modelScale / pattern->patternScale, scaleTexts, false);
            doc->modelScale = pattern->patternScale;
            doc->pushUndo(kUndoPatternEdit);
            viewSignals().sendHint(UpdateHint::LayoutChanged);
        } else {
            doc->setModelScaleAsStep(sx * doc->modelScale);
            viewSignals().sendHint(UpdateHint::Redraw);
        }
        if (ViewHost* host = viewHost()) host->refreshStatusBar();
        return true;
    }

    std::vector<qvx::Vec3> before;
    qvx::Mat3 orientationBefore = doc->model->orientation;
    if (pattern) collectVertexPositions(before);
    // With a pattern the shape step replaces the 3D steps; without one the stretch is a 3D step
    // after the ones before it, so that Undo takes it back.
    if (pattern) doc->clear3DUndo();
    else doc->prepare3DEdit();
    scaleAboutCentre(*doc->model, sx, sy, sz);
    int overlapping = 0;
    if (pattern) {
        for (TKpart* part : pattern->parts) rebuildPartFromModel(*part, nullptr, 0.0);
        if (scaleTexts) pattern->scaleTexts((sx + sy + sz) / 3.0);
        refreshAllFlapMerges(pattern);
        classifyFoldLines(pattern);
        doc->model->updateDisplayPositions();
        pattern->flagOverlappingParts();
        doc->updatePageCount(true);
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            fitPartsToPages(pattern->parts);
            QApplication::restoreOverrideCursor();
        }
        pattern->flagOverlappingParts();
        doc->updatePageCount(true);
        for (const TKpart* part : pattern->parts) overlapping += part->overlapping ? 1 : 0;
        if (CUndoSnapshot* step = doc->pushUndo(kUndoShape)) {
            step->positionsBefore = std::move(before);
            collectVertexPositions(step->positionsAfter);
            step->orientationBefore = orientationBefore;
            step->orientationAfter = doc->model->orientation;
        }
    } else {
        doc->push3DUndo();
    }
    viewSignals().sendHint(pattern ? UpdateHint::LayoutChanged : UpdateHint::Redraw);
    if (ViewHost* host = viewHost()) host->refreshStatusBar();
    if (overlapping > 0) showMessage(502, MsgButtons::Ok, MsgIcon::Information, {overlapping});
    return true;
}
