/*
 * Converts between page millimetres and client pixels and keeps zoom, pan, tool and interaction
 * state in step with the document. Each transform recomputes the sheet grid from g_pGFdoc, so a
 * new page count moves the mapping at once; updatePageGrid makes up for that by shifting the pan.
 * Update hints enter through onUpdate, which recounts the pages before fitting, because fitToPaper
 * measures the grid.
 */
#include "patternview/PatternViewState.h"

#include <algorithm>
#include <cmath>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/records/ParallelRanges.h"
#include "core/settings/Options.h"
#include "patternview/DeviceMath.h"

namespace {

constexpr double kMinZoom = 0.0001;
constexpr double kMaxZoom = 1000.0;

double clampZoom(double z)
{
    // std::clamp passes a NaN through unchanged, so the callers test std::isfinite first.
    return std::clamp(z, kMinZoom, kMaxZoom);
}

} // namespace

SheetGrid SheetGrid::of(const GFdoc* doc)
{
    SheetGrid g;
    CPaper fallback;
    const CPaper& paper = doc ? doc->settings.paper : fallback;
    g.Wp = paper.getPrintableWidth();
    g.Hp = paper.getPrintableHeight();
    g.ms = paper.marginSide;
    g.mt = paper.marginTop;
    g.C = doc ? doc->pagesAcross : 1;
    g.R = doc ? doc->pagesDown : 1;
    // The margin surrounds the whole block, not each page: with Wp 180, ms 15 and C 2, Wg is 2 *
    // 180 + 30 = 390.
    g.Wg = g.C * g.Wp + 2 * g.ms;
    g.Hg = g.R * g.Hp + 2 * g.mt;
    return g;
}

PatternViewState::PatternViewState() = default;
PatternViewState::~PatternViewState() = default;

QPoint PatternViewState::pageToScreen(const qvx::Vec2& page) const
{
    const SheetGrid g = SheetGrid::of(g_pGFdoc);
    // Integer division: a width of 801 gives 400. The other transforms halve the same way and must
    // keep doing so to stay inverses.
    const double hw = clientWidth / 2;
    const double hh = clientHeight / 2;
    // Pan is added before scaling, so it is in millimetres. With Wg 210, ms 15, zoom 2, width 800
    // and no pan, page x 0 lands at (15 - 105) * 2 + 400 = 220.
    return {truncToDevice((g.ms + page.x - g.Wg * 0.5 + panX) * zoom + hw),
            truncToDevice((g.mt + page.y - g.Hg * 0.5 + panY) * zoom + hh)};
}

QPointF PatternViewState::pageToScreenF(const qvx::Vec2& page) const
{
    const SheetGrid g = SheetGrid::of(g_pGFdoc);
    const double hw = clientWidth / 2;
    const double hh = clientHeight / 2;
    return {static_cast<float>((g.ms + page.x - g.Wg * 0.5 + panX) * zoom + hw),
            static_cast<float>((g.mt + page.y - g.Hg * 0.5 + panY) * zoom + hh)};
}

qvx::Vec2 PatternViewState::screenToPage(const QPoint& pixel) const
{
    const SheetGrid g = SheetGrid::of(g_pGFdoc);
    const double hw = clientWidth / 2;
    const double hh = clientHeight / 2;
    // Takes the mapping's steps back in reverse; with the numbers from pageToScreen, pixel 220
    // gives 105 - 90 - 0 - 15 = 0.
    return {g.Wg * 0.5 + (static_cast<double>(pixel.x()) - hw) / zoom - panX - g.ms,
            g.Hg * 0.5 + (static_cast<double>(pixel.y()) - hh) / zoom - panY - g.mt};
}

qvx::Vec2 PatternViewState::pixelOrigin() const
{
    const SheetGrid g = SheetGrid::of(g_pGFdoc);
    const double hw = clientWidth / 2;
    const double hh = clientHeight / 2;
    // This is screenToPage solved for pixel 0: the same numbers give 105 - 15 - 0 - 200 = -110,
    // and (0 + 110) * 2 is 220 again.
    return {g.Wg * 0.5 - g.ms - panX - hw / zoom, g.Hg * 0.5 - g.mt - panY - hh / zoom};
}

void PatternViewState::fitToPaper()
{
    panX = 0.0;
    panY = 0.0;
    const GFdoc* doc = g_pGFdoc;
    double w, h;
    if (doc && doc->pattern) {
        const SheetGrid g = SheetGrid::of(doc);
        w = g.Wg;
        h = g.Hg;
    } else {
        CPaper fallback;
        const CPaper& paper = doc ? doc->settings.paper : fallback;
        w = paper.getPaperWidth();
        h = paper.getPaperHeight();
    }
    // The negated tests also return on a NaN size; the pan has already been reset by then.
    if (!(w > 0.0) || !(h > 0.0))
        return;
    // The tighter side decides: 800 x 600 pixels for 210 x 297 mm gives min(3.52, 1.82) = 1.82. A
    // client side of 60 or less yields zero or a negative value, which clampZoom raises to
    // kMinZoom.
    const double z = std::min((clientWidth - 60) / w, (clientHeight - 60) / h);
    if (!std::isfinite(z))
        return;
    zoom = clampZoom(z);
}

double PatternViewState::minimumZoom() const
{
    const SheetGrid g = SheetGrid::of(g_pGFdoc);
    // At this zoom the shorter grid side covers 5 pixels, for 210 mm about 0.024. A zero side
    // gives infinity and falls back to kMinZoom.
    const double z = 5.0 / std::min(g.Wg, g.Hg);
    return std::isfinite(z) ? clampZoom(z) : kMinZoom;
}

void PatternViewState::updatePageGrid(bool refreshParts)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc)
        return;
    // Must be taken before the recount, which changes the counts it reads.
    const SheetGrid before = SheetGrid::of(doc);
    doc->updatePageCount(refreshParts);
    const SheetGrid after = SheetGrid::of(doc);
    if (after.C == before.C && after.R == before.R)
        return;
    // The transforms subtract half the grid size, so a grid 180 mm wider would move the drawing 90
    // mm left; adding half the growth to the pan cancels that.
    panY += ((after.R * after.Hp + 2 * after.mt) - (before.R * before.Hp + 2 * before.mt)) * 0.5;
    panX += ((after.C * after.Wp + 2 * after.ms) - (before.C * before.Wp + 2 * before.ms)) * 0.5;
    requestRepaint();
}

void PatternViewState::snapElementToGuides(TKelement& element, bool altHeld)
{
    if (altHeld)
        return;
    const double x = element.x, y = element.y, w = element.width, h = element.height;
    if (g_showGuide) {
        const double gx = g_guideLinePos.x, gy = g_guideLinePos.y;
        double dx = 0.0, dy = 0.0;
        bool snapped = false;
        // The tolerance is 5 screen pixels, so 2.5 mm at zoom 2. The right edge is tried before
        // the left and wins when both are near; the vertical axis follows the same order with the
        // bottom edge.
        if (std::fabs(x + w - gx) * zoom < 5.0) {
            dx = gx - w - x;
            snapped = true;
        } else if (std::fabs(x - gx) * zoom < 5.0) {
            dx = gx - x;
            snapped = true;
        }
        if (std::fabs(y + h - gy) * zoom < 5.0) {
            dy = gy - h - y;
            snapped = true;
        } else if (std::fabs(y - gy) * zoom < 5.0) {
            dy = gy - y;
            snapped = true;
        }
        element.move(dx, dy);
        // A hit on one axis is enough to skip the grid for both. Without a hit the move above was
        // by (0, 0), so x and y still hold below.
        if (snapped)
            return;
    }
    if (bSnapToGrid && dGridSizeMM > 0.0) {
        const double g = dGridSizeMM;
        // floor snaps towards smaller coordinates, also below zero: with a 5 mm grid, 17 goes to
        // 15 and -3 to -5.
        element.move(std::floor(x / g) * g - x, std::floor(y / g) * g - y);
    }
}

void PatternViewState::setClientSize(int width, int height)
{
    if (width <= 0 || height <= 0 || (width == clientWidth && height == clientHeight))
        return;
    clientWidth = width;
    clientHeight = height;
    if (!g_pGFdoc || !g_pGFdoc->pattern)
        fitToPaper();
}

void PatternViewState::onUpdate(int hint)
{
    GFdoc* doc = g_pGFdoc;
    switch (hint) {
    case kHintFit:
        fitToPaper();
        break;
    case kHintLayout:
        if (doc) {
            doc->updatePageCount(true);
            if (g_checkOverlaps && doc->pattern)
                doc->pattern->flagOverlappingParts();
        }
        fitToPaper();
        break;
    case kHintPattern:
        if (doc)
            doc->updatePageCount(true);
        resetEditState(true);
        fitToPaper();
        break;
    case kHintKeepSelection:
        resetEditState(false);
        updatePageGrid(true);
        break;
    case kHintPageGrid9:
    case kHintPageGrid12:
        updatePageGrid(true);
        break;
    case kHintTextureFilter:
        if (onTexturesChanged)
            onTexturesChanged(hint);
        break;
    case kHintNewDocument:
        if (onTexturesChanged)
            onTexturesChanged(hint);
        // Cleared here because resetEditState leaves buttonHeld alone.
        interaction.buttonHeld = false;
        resetEditState(true);
        if (doc)
            doc->updatePageCount(true);
        fitToPaper();
        break;
    default:
        break;
    }
    requestRepaint();
}

void PatternViewState::setEditMode(int mode)
{
    resetEditState(mode != 1 && mode != 8);
    // Destroys the old tool before the new one is constructed; assignment alone would have both
    // alive for a moment.
    currentTool.reset();
    currentTool = createEditMode(mode, this);
    coreUi().updateAllViews(0);
}

void PatternViewState::resetEditState(bool clearSelection)
{
    GFdoc* doc = g_pGFdoc;
    if (doc) {
        doc->selectionFrom3D = false;
        if (clearSelection)
            doc->clearSelection(true);
    }
    ViewInteractionState& s = interaction;
    s.markedEdge = nullptr;
    s.hoverEdge = nullptr;
    s.hoverHalfEdge = nullptr;
    s.elementJustAdded = nullptr;
    s.rotationElement = nullptr;
    s.rotationActivePart = nullptr;
    s.rotationArmShown = false;
    s.imageHandle = 0;
    s.edgeScratchList.clear();
    s.rubberBandEdges.clear();
    s.highlightChain.clear();
    s.highlightElements.clear();
    // Every face of the model, as a highlight may outlive the part that showed it.
    if (doc && doc->model)
        for (CModelObject* object : doc->model->objects) {
            const std::vector<CFace*>& faces = object->faces;
            // Each call clears the flags of its own half-open index range only.
            parallelRanges(faces.size(), kMinRecordsPerThread, [&faces](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    faces[i]->highlighted = false;
            });
        }
    else if (doc && doc->pattern)
        for (TKpart* part : doc->pattern->parts)
            for (CFace* face : part->faces)
                face->highlighted = false;
    s.vertexHoverShown = true;
}

void PatternViewState::requestRepaint()
{
    ++repaintRequests;
    if (onRepaintRequested)
        onRepaintRequested();
}
