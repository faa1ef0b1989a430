#include "unfold/Layouter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/settings/Paper.h"
#include "platform/Format.h"
#include "platform/Strings.h"
#include "unfold/RectPacker.h"
#include "unfold/TightPacker.h"

namespace {

constexpr double kQuarterTurn = 1.5707963267948966;
constexpr int kStringPatternCreationCanceled = 126;
constexpr const char* kLayingOutTitle = "Laying out...";
// "The parts cannot be laid out: they would need about %.0f pages, more than the %d a layout can
// hold, on paper of %.1f x %.1f mm. ..."
constexpr int kStringTooManyPages = 662;

// Spacings and heights from dialogs and work files may be negative or not numbers; the layout
// treats those as 0.
double nonNegative(double value) { return value > 0.0 && std::isfinite(value) ? value : 0.0; }

std::int32_t firstFaceMaterial(const TKpart* part)
{
    return part->faces.empty() || !part->faces.front() ? -1 : part->faces.front()->materialIndex;
}

// The fit-to-one-page spacing: 5 per cent of the model's largest extent, in model units.
double fitToPageSpacing(const GFdoc* doc)
{
    return doc && doc->model ? nonNegative(doc->model->size * 5.0 / 100.0) : 0.0;
}

CPaper currentPaper() { return g_pGFdoc ? g_pGFdoc->settings.paper : CPaper(); }

// The geometry that turning a part changes: its box and its corners' 2D and flap positions.
class TurnSnapshot {
public:
    void capture(TKpart* part)
    {
        Saved saved{part, part->x, part->y, part->width, part->height, {}};
        for (const CFace* face : part->faces)
            if (face)
                for (const CHalfEdge* corner : face->corners)
                    saved.corners.push_back({corner->pos2D, corner->flapOutline});
        parts_.push_back(std::move(saved));
    }

    void restore()
    {
        for (Saved& saved : parts_) {
            TKpart* part = saved.part;
            part->x = saved.x;
            part->y = saved.y;
            part->width = saved.width;
            part->height = saved.height;
            std::size_t k = 0;
            for (CFace* face : part->faces) {
                if (!face)
                    continue;
                for (CHalfEdge* corner : face->corners) {
                    const SavedCorner& corners = saved.corners[k++];
                    corner->pos2D = corners.pos2D;
                    corner->flapOutline = corners.flapOutline;
                }
            }
        }
    }

private:
    struct SavedCorner {
        qvx::Vec2 pos2D;
        FlapOutlineStore flapOutline;
    };
    struct Saved {
        TKpart* part;
        double x, y, width, height;
        std::vector<SavedCorner> corners;
    };
    std::vector<Saved> parts_;
};

// Scales the laid-out pattern so that its used extent fills one printable page, then brings the
// current document's default flap height to tenths of a millimetre. An empty extent in one
// direction leaves the other to decide; with no extent at all nothing is scaled.
void fitPatternToOnePage(CPattern* pattern, double pw, double ph, double usedWidth, double usedHeight)
{
    double factor = HUGE_VAL;
    if (usedWidth > 0.0)
        factor = std::min(factor, pw / usedWidth);
    if (usedHeight > 0.0)
        factor = std::min(factor, ph / usedHeight);
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    pattern->scale(factor, false, false);
    pattern->updateExtent(true);
    if (g_pGFdoc) {
        double& height = g_pGFdoc->settings.defaultFlapHeightMM;
        height = std::trunc(nonNegative(height) * 10.0 + 0.5) * 0.1;
    }
}

// The part's outline for the tight packing, in part-local millimetres: its faces and, when the
// document draws flaps, the flap quadrilateral of every outline edge that carries one.
std::vector<std::vector<qvx::Vec2>> partPolygons(const TKpart* part, bool withFlaps)
{
    std::vector<std::vector<qvx::Vec2>> polygons;
    if (withFlaps) {
        for (const CPartEdge* edge : part->edges) {
            const CHalfEdge* h = edge ? edge->thisSide : nullptr;
            // A flap without a positive height (a damaged or hand-edited file) covers nothing.
            if (!h || !h->hasFlap || !h->next || !(h->flapHeight > 0.0) || !std::isfinite(h->flapHeight))
                continue;
            FlapOutline flap;
            getEdgeFlapOutline(flap, h, {0.0, 0.0});
            polygons.push_back({flap.p0, flap.p1, flap.p2, flap.p3});
        }
    }
    for (const CFace* face : part->faces) {
        if (!face)
            continue;
        std::vector<qvx::Vec2> polygon;
        polygon.reserve(face->corners.size());
        for (const CHalfEdge* corner : face->corners)
            polygon.push_back(corner->pos2D);
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

// The parts' boxes as a layout places them, with the quarter turn of each part that fits a page
// only when turned (decided only when page borders are respected; turned[i] is then 1).
std::vector<LayoutItem> partBoxes(const CPattern& pattern, const PackSettings& settings, bool byMaterial,
                                  std::vector<std::uint8_t>& turned)
{
    const std::size_t n = pattern.parts.size();
    std::vector<LayoutItem> items(n);
    turned.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const TKpart* part = pattern.parts[i];
        double w = part->width;
        double h = part->height;
        if (settings.avoidPageBorders &&
            shouldRotateToFit(w, h, settings.spacing, settings.pageWidth, settings.pageHeight)) {
            turned[i] = 1;
            std::swap(w, h);
        }
        items[i] = {w, h, byMaterial ? firstFaceMaterial(part) : 0, 0.0, 0.0};
    }
    return items;
}

// Each page of a layout costs memory and time, whichever way the parts are packed: parts that
// would need more pages than a layout holds (a tiny paper, a huge model) are refused with a
// message before anything is placed. True when refused.
bool refusedForTooManyPages(const std::vector<LayoutItem>& boxes, const PackSettings& settings, const CPaper& paper)
{
    const double records = RectPacker::pageRecordBound(boxes, settings);
    if (!(records > kMaxLayoutPageRecords))
        return false;
    coreUi().message(0,
                     formatString(kStringTooManyPages, {std::ceil(records), static_cast<int>(kMaxLayoutPageRecords),
                                                       paper.getPaperWidth(), paper.getPaperHeight()}),
                     MsgButtons::Ok, MsgIcon::Warning);
    return true;
}

void reportStep(ProgressSink& progress, const char* text, int position, int index, int count)
{
    if (!progress.updateDue())
        return;
    progress.setPosition(position);
    progress.setMessageText(formatMessage(text, {index, count}));
    progress.pumpMessages();
}

} // namespace

CLayouter2::CLayouter2(CPattern* pattern_) : pattern(pattern_) {}

CLayouter2::~CLayouter2() = default;

int CLayouter2::layoutParts(GFdoc* doc, ProgressSink* shown)
{
    shown_ = shown;
    if (!doc) {
        if (bPackPartsTightly)
            return packOnBitmapGrid();
        doc = g_pGFdoc;
    }
    return setPartLayoutRectMethod(doc);
}

bool CLayouter2::UnfoldProgressCallback(int done, int count)
{
    if (!progress)
        return true;
    reportStep(*progress, "Laying out...  %d/%d", done, done, count);
    return !progress->cancelled();
}

int CLayouter2::setPartLayoutRectMethod(GFdoc* doc)
{
    if (!pattern || pattern->parts.empty())
        return 0;
    const int n = static_cast<int>(pattern->parts.size());
    const CPaper paper = currentPaper();
    const double pw = paper.getPrintableWidth();
    const double ph = paper.getPrintableHeight();
    double spacing = 0.0;
    bool avoidBorders = false;
    if (bUnfoldFitOnePage) {
        spacing = fitToPageSpacing(doc);
    } else {
        spacing = partsLayoutSpacingMM(pw, ph);
        avoidBorders = bNotCrossPaperBorder;
    }

    const PackSettings settings{pw, ph, spacing, avoidBorders};
    std::vector<std::uint8_t> turned;
    std::vector<LayoutItem> items = partBoxes(*pattern, settings, bUnfoldSeparateMaterials, turned);
    if (refusedForTooManyPages(items, settings, paper))
        return 1;

    // Parts far larger than a page make a long layout of few parts: it shows its progress too.
    double pagesNeeded = 0.0;
    if (avoidBorders && pw > 0.0 && ph > 0.0)
        for (const LayoutItem& item : items)
            pagesNeeded += std::ceil((item.width + spacing) / pw) * std::ceil((item.height + spacing) / ph);
    openProgress(n > kRectLayoutProgressAbove || pagesNeeded > kRectLayoutProgressAbovePages);
    PackExtent extent;
    const bool placed = RectPacker::pack(items, settings, &extent,
                                         [this](int done, int count) { return UnfoldProgressCallback(done, count); });
    closeProgress();
    if (!placed) {
        reportCancel();
        return 1;
    }

    for (int i = 0; i < n; ++i) {
        TKpart* part = pattern->parts[static_cast<std::size_t>(i)];
        if (turned[static_cast<std::size_t>(i)])
            part->rotate({part->x, part->y}, kQuarterTurn);
        part->x = items[static_cast<std::size_t>(i)].x;
        part->y = items[static_cast<std::size_t>(i)].y;
    }
    pattern->updateExtent(true);
    if (bUnfoldFitOnePage)
        fitPatternToOnePage(pattern, pw, ph, extent.maxX, extent.maxY);
    return 0;
}

int CLayouter2::packOnBitmapGrid()
{
    if (!pattern)
        return 0;
    const CPaper paper = currentPaper();
    const double pw = paper.getPrintableWidth();
    const double ph = paper.getPrintableHeight();
    const bool fitOnePage = bUnfoldFitOnePage;
    const bool pageMode = !fitOnePage && bNotCrossPaperBorder;
    const double spacing = fitOnePage ? fitToPageSpacing(g_pGFdoc) : partsLayoutSpacingMM(pw, ph);

    const int n = static_cast<int>(pattern->parts.size());
    if (n == 0)
        return 0;
    // The same page bound as the rectangle layout, on the boxes the parts have after their turns.
    const PackSettings boxes{pw, ph, spacing, pageMode};
    std::vector<std::uint8_t> turned;
    if (refusedForTooManyPages(partBoxes(*pattern, boxes, false, turned), boxes, paper))
        return 1;

    // Parts are turned before they are rasterised; a cancel turns them back.
    TurnSnapshot snapshot;
    for (int i = 0; i < n; ++i) {
        if (turned[static_cast<std::size_t>(i)]) {
            TKpart* part = pattern->parts[static_cast<std::size_t>(i)];
            snapshot.capture(part);
            part->rotate({part->x, part->y}, kQuarterTurn);
        }
    }

    const bool withFlaps = g_pGFdoc && g_pGFdoc->settings.drawFlaps;
    std::vector<TightPart> parts(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const TKpart* part = pattern->parts[static_cast<std::size_t>(i)];
        TightPart& item = parts[static_cast<std::size_t>(i)];
        item.width = part->width;
        item.height = part->height;
        item.materialIndex = firstFaceMaterial(part);
        item.polygons = partPolygons(part, withFlaps);
    }

    openProgress(n > kTightLayoutProgressAbove);
    TightExtent extent;
    const bool placed = TightPacker::pack(parts, {spacing, pw, ph, pageMode}, &extent,
                                          [this](TightPhase phase, int index, int count) {
                                              if (!progress)
                                                  return true;
                                              if (phase == TightPhase::Preparing)
                                                  reportStep(*progress, "Preparing...  %d/%d", 0, index, count);
                                              else
                                                  reportStep(*progress, "Laying out...  %d/%d", index, index, count);
                                              return !progress->cancelled();
                                          });
    if (!placed) {
        closeProgress();
        snapshot.restore();
        reportCancel();
        return 1;
    }

    for (int i = 0; i < n; ++i) {
        TKpart* part = pattern->parts[static_cast<std::size_t>(i)];
        part->x = parts[static_cast<std::size_t>(i)].x;
        part->y = parts[static_cast<std::size_t>(i)].y;
    }
    pattern->updateExtent(true);
    if (fitOnePage)
        fitPatternToOnePage(pattern, pw, ph, extent.gx, extent.gy);
    closeProgress();
    return 0;
}

void CLayouter2::openProgress(bool longLayout)
{
    closeProgress();
    if (shown_) {
        progress = shown_;
    } else if (longLayout) {
        ownWindow_ = coreUi().createProgress(kLayingOutTitle);
        progress = ownWindow_.get();
        progress->beginModal();
    }
    if (progress)
        progress->setRangeUpper(static_cast<int>(pattern->parts.size()));
}

void CLayouter2::closeProgress()
{
    ownWindow_.reset();
    progress = nullptr;
}

void CLayouter2::reportCancel()
{
    if (!shown_)
        showMessage(kStringPatternCreationCanceled, MsgButtons::Ok);
}
