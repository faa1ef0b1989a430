#include "patternview/PartOperations.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/document/Document.h"
#include "core/document/FlipMirror.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PatternViewState.h"
#include "patternview/ViewCommands.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMinimumGap = 5.0;

// Moves the element so that its box centre lies at `centre`.
void centreAt(TKelement& e, const qvx::Vec2& centre)
{
    const qvx::Vec2 c = e.centre();
    e.move(centre.x - c.x, centre.y - c.y);
}

// Turns the element about its box centre, keeping that centre.
void turnAboutCentre(TKelement& e, double angle)
{
    const qvx::Vec2 c = e.centre();
    e.rotate(c, angle);
    e.updateBounds();
    centreAt(e, c);
}

// Direction (radians, as TKelement::rotate counts them) that turns the unit vector u to point
// down the page, plus `offset`; kept in [0, 2 pi).
double angleOf(const qvx::Vec2& sum, double offset)
{
    qvx::Vec2 u = sum;
    u.normalize();
    double a = std::atan2(-u.y, u.x) + offset;
    if (a < 0.0)
        a += 2.0 * kPi;
    return a;
}

// Sum of the 2D directions of the sides of `part` whose partner lies in a face of `other`;
// `terms` counts them.
qvx::Vec2 sharedSideDirection(const TKpart& part, const TKpart* other, int& terms)
{
    qvx::Vec2 sum;
    terms = 0;
    if (other == nullptr)
        return sum;
    for (const CFace* face : part.faces)
        for (const CHalfEdge* c : face->corners)
            if (c->partner != nullptr && c->partner->face != nullptr && c->partner->face->part == other &&
                c->next != nullptr) {
                sum += c->next->pos2D - c->pos2D;
                ++terms;
            }
    return sum;
}

// --- page fitting

// Boxes of the parts in a uniform grid of cells, so that the parts whose boxes meet a box are
// found without looking at every part. Boxes that meet only at their borders are found too.
class PartBoxGrid {
public:
    PartBoxGrid(const std::vector<TKpart*>& parts, double cell) : parts_(parts), cell_(cell), cellsOf_(parts.size())
    {
        for (std::size_t i = 0; i < parts.size(); ++i)
            insert(i);
    }

    // Call after part i moved.
    void update(std::size_t i)
    {
        for (const Key key : cellsOf_[i]) {
            std::vector<std::size_t>& list = cells_[key];
            list.erase(std::find(list.begin(), list.end(), i));
        }
        insert(i);
    }

    // Indices of the parts (other than `except`) whose boxes meet the box, ascending.
    void query(double x0, double y0, double x1, double y1, std::size_t except, std::vector<std::size_t>& out) const
    {
        out.clear();
        const auto [cx0, cy0] = cellOf(x0, y0);
        const auto [cx1, cy1] = cellOf(x1, y1);
        for (long long cy = cy0; cy <= cy1; ++cy)
            for (long long cx = cx0; cx <= cx1; ++cx) {
                const auto it = cells_.find(keyOf(cx, cy));
                if (it == cells_.end())
                    continue;
                for (const std::size_t j : it->second) {
                    if (j == except)
                        continue;
                    const TKpart& q = *parts_[j];
                    if (q.x <= x1 && x0 <= q.x + q.width && q.y <= y1 && y0 <= q.y + q.height)
                        out.push_back(j);
                }
            }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    using Key = std::uint64_t;

    std::pair<long long, long long> cellOf(double x, double y) const
    {
        // Far-off or broken coordinates share the outermost cells.
        constexpr double kLimit = 1e9;
        const double cx = std::clamp(std::floor(x / cell_), -kLimit, kLimit);
        const double cy = std::clamp(std::floor(y / cell_), -kLimit, kLimit);
        return {std::isnan(cx) ? 0LL : static_cast<long long>(cx), std::isnan(cy) ? 0LL : static_cast<long long>(cy)};
    }
    static Key keyOf(long long cx, long long cy)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) | static_cast<std::uint32_t>(cy);
    }
    void insert(std::size_t i)
    {
        const TKpart& p = *parts_[i];
        const auto [cx0, cy0] = cellOf(p.x, p.y);
        const auto [cx1, cy1] = cellOf(p.x + p.width, p.y + p.height);
        cellsOf_[i].clear();
        for (long long cy = cy0; cy <= cy1; ++cy)
            for (long long cx = cx0; cx <= cx1; ++cx) {
                const Key key = keyOf(cx, cy);
                cells_[key].push_back(i);
                cellsOf_[i].push_back(key);
            }
    }

    const std::vector<TKpart*>& parts_;
    double cell_;
    std::unordered_map<Key, std::vector<std::size_t>> cells_;
    std::vector<std::vector<Key>> cellsOf_;
};

// The part lies on one page cell at non-negative coordinates.
bool liesOnOnePage(double x, double y, double w, double h, double a, double b)
{
    return !(x < 0.0 || y < 0.0 || std::trunc(x / a) != std::trunc((x + w) / a) ||
             std::trunc(y / b) != std::trunc((y + h) / b));
}

// Moves the part's box to `origin` (the corners are relative to it).
void placeAt(TKpart& part, const qvx::Vec2& origin)
{
    part.x = origin.x;
    part.y = origin.y;
}

// isFreePagePosition with the other parts to test given by `others` (indices into parts).
template <typename Others>
bool isFreeAt(TKpart& part, const qvx::Vec2& position, const std::vector<TKpart*>& parts, double a, double b,
              Others&& others)
{
    if (!liesOnOnePage(position.x, position.y, part.width, part.height, a, b))
        return false;
    const qvx::Vec2 saved = part.origin();
    placeAt(part, position);
    bool free = true;
    others([&](std::size_t j) {
        if (free && parts[j] != &part && part.overlaps(*parts[j]))
            free = false;
    });
    placeAt(part, saved);
    return free;
}

struct PageFitter {
    PageFitter(const std::vector<TKpart*>& parts_, double a_, double b_, double s_)
        : parts(parts_), a(a_), b(b_), s(s_), givenUp(parts_.size(), 0), grid(parts_, std::max(a_, b_) / 8.0)
    {
        for (std::size_t i = 0; i < parts.size(); ++i)
            refreshPairsOf(i);
    }

    bool freeAt(std::size_t i, const qvx::Vec2& position)
    {
        TKpart& part = *parts[i];
        return isFreeAt(part, position, parts, a, b, [&](auto&& visit) {
            grid.query(position.x, position.y, position.x + part.width, position.y + part.height, i, scratch);
            for (const std::size_t j : scratch)
                visit(j);
        });
    }

    // The overlapping pairs of part i with every other part, by the landed overlap rule.
    void refreshPairsOf(std::size_t i)
    {
        const TKpart& p = *parts[i];
        grid.query(p.x, p.y, p.x + p.width, p.y + p.height, i, scratch);
        for (const std::size_t j : scratch) {
            const std::size_t lo = std::min(i, j), hi = std::max(i, j);
            if (parts[lo]->overlaps(*parts[hi]))
                pairs.insert({lo, hi});
        }
    }

    void moved(std::size_t i)
    {
        for (auto it = pairs.begin(); it != pairs.end();)
            it = (it->first == i || it->second == i) ? pairs.erase(it) : std::next(it);
        grid.update(i);
        refreshPairsOf(i);
    }

    // The part to move in this pass, or -1 when the fit is done.
    long long partToMove()
    {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const TKpart& p = *parts[i];
            if (!givenUp[i] && !liesOnOnePage(p.x, p.y, p.width, p.height, a, b))
                return static_cast<long long>(i);
        }
        for (auto it = pairs.begin(); it != pairs.end();) {
            const auto [i, j] = *it;
            if (givenUp[i] && givenUp[j]) {
                it = pairs.erase(it); // never a candidate again
                continue;
            }
            const double ai = parts[i]->width * parts[i]->height;
            const double aj = parts[j]->width * parts[j]->height;
            const std::size_t smaller = aj < ai ? j : i;
            const std::size_t other = smaller == i ? j : i;
            return static_cast<long long>(givenUp[smaller] ? other : smaller);
        }
        return -1;
    }

    // Ring positions around the part's box origin, then rows below the other parts.
    bool findPlace(std::size_t i)
    {
        TKpart& part = *parts[i];
        const qvx::Vec2 o = part.origin();
        const double limit = 2.0 * std::max(a, b);
        for (long long k = 1; k * s <= limit; ++k) {
            const double r = k * s;
            for (long long m = 0; -r + m * s <= r; ++m) {
                const double t = -r + m * s;
                for (const qvx::Vec2& c : {qvx::Vec2(o.x + t, o.y - r), qvx::Vec2(o.x + t, o.y + r),
                                           qvx::Vec2(o.x - r, o.y + t), qvx::Vec2(o.x + r, o.y + t)}) {
                    if (freeAt(i, c)) {
                        placeAt(part, c);
                        return true;
                    }
                }
            }
        }
        const double w = part.width, h = part.height;
        if (!(w <= a && h <= b))
            return false;
        double ymax = 0.0;
        for (std::size_t j = 0; j < parts.size(); ++j)
            if (j != i)
                ymax = std::max(ymax, parts[j]->y + parts[j]->height);
        const long long firstRow = static_cast<long long>(std::trunc(ymax / b));
        for (long long row = firstRow; row <= firstRow + 2; ++row) {
            for (long long m = 0; row * b + m * s + h <= (row + 1) * b; ++m) {
                const double y = row * b + m * s;
                for (long long n = 0; n * s + w <= a; ++n) {
                    const qvx::Vec2 c(n * s, y);
                    if (freeAt(i, c)) {
                        placeAt(part, c);
                        return true;
                    }
                }
            }
        }
        return false;
    }

    const std::vector<TKpart*>& parts;
    double a, b, s;
    std::vector<char> givenUp;
    PartBoxGrid grid;
    std::set<std::pair<std::size_t, std::size_t>> pairs; // overlapping pairs (i < j), in list order
    std::vector<std::size_t> scratch;
};

// Every "#" of the name replaced by the number.
std::string numberedName(const std::string& name, int number)
{
    std::string out;
    const std::string digits = std::to_string(number);
    for (const char ch : name) {
        if (ch == '#')
            out += digits;
        else
            out += ch;
    }
    return out;
}

} // namespace

void orientPartChain(const std::vector<TKelement*>& elements, int mode)
{
    std::vector<TKpart*> chain;
    for (TKelement* e : elements)
        if (e->kind == kElementPart)
            chain.push_back(static_cast<TKpart*>(e));
    if (chain.size() < 2)
        return;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        TKpart& part = *chain[i];
        const TKpart* before = i > 0 ? chain[i - 1] : nullptr;
        const TKpart* after = i + 1 < chain.size() ? chain[i + 1] : nullptr;
        int termsA = 0, termsB = 0;
        const qvx::Vec2 sA = sharedSideDirection(part, before, termsA);
        const qvx::Vec2 sB = sharedSideDirection(part, after, termsB);
        const double aA = termsA > 0 && sA.length() > 0.001 ? angleOf(sA, kPi / 2.0) : 0.0;
        const double aB = termsB > 0 && sB.length() > 0.001 ? angleOf(sB, -kPi / 2.0) : 0.0;
        double angle = before && after ? (aA + aB) / 2.0 + (std::fabs(aA - aB) > kPi ? kPi : 0.0) : before ? aA : aB;
        if (mode == kDistributeY)
            angle += kPi / 2.0;
        turnAboutCentre(part, angle);
    }
}

void alignSelectedParts(int mode)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr || doc->selection.empty())
        return;
    std::vector<TKelement*> elements = doc->selection;
    double left = DBL_MAX, top = DBL_MAX, right = -DBL_MAX, bottom = -DBL_MAX, sumW = 0.0, sumH = 0.0;
    for (const TKelement* e : elements) {
        left = std::min(left, e->x);
        top = std::min(top, e->y);
        right = std::max(right, e->x + e->width);
        bottom = std::max(bottom, e->y + e->height);
        sumW += e->width;
        sumH += e->height;
    }
    switch (mode) {
    case kAlignLeft:
    case kAlignRight:
    case kAlignTop:
    case kAlignBottom:
    case kAlignCentreX:
    case kAlignCentreY:
        for (TKelement* e : elements) {
            double dx = 0.0, dy = 0.0;
            if (mode == kAlignLeft)
                dx = left - e->x;
            else if (mode == kAlignRight)
                dx = right - e->width - e->x;
            else if (mode == kAlignTop)
                dy = top - e->y;
            else if (mode == kAlignBottom)
                dy = bottom - e->height - e->y;
            else if (mode == kAlignCentreX)
                dx = (left + right) / 2.0 - e->width / 2.0 - e->x;
            else
                dy = (top + bottom) / 2.0 - e->height / 2.0 - e->y;
            e->move(dx, dy);
        }
        return;
    case kDistributeX:
    case kDistributeY:
        break;
    default:
        return;
    }
    // One element has nothing to be distributed against (and no gap to divide).
    const std::size_t n = elements.size();
    if (n < 2)
        return;
    const bool alongX = mode == kDistributeX;
    const double gap = std::max(kMinimumGap, ((alongX ? right - left - sumW : bottom - top - sumH)) / static_cast<double>(n - 1));
    if (doc->selectionFrom3D) {
        orientPartChain(elements, mode);
    } else {
        std::stable_sort(elements.begin(), elements.end(), [alongX](const TKelement* p, const TKelement* q) {
            return alongX ? p->centre().x < q->centre().x : p->centre().y < q->centre().y;
        });
    }
    double at = alongX ? left : top;
    for (TKelement* e : elements) {
        if (alongX) {
            e->move(at - e->x, 0.0);
            at += gap + e->width;
        } else {
            e->move(0.0, at - e->y);
            at += gap + e->height;
        }
    }
}

void alignSelected(PatternViewState& view, int mode)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr || doc->selection.empty())
        return;
    alignSelectedParts(mode);
    view.updatePageGrid(true);
    doc->pushUndo(kUndoPatternEdit);
    if (g_checkOverlaps)
        doc->pattern->flagOverlappingParts();
    view.requestRepaint();
}

void distributeSelected(PatternViewState& view, bool horizontally)
{
    alignSelectedParts(horizontally ? kDistributeX : kDistributeY);
    alignSelected(view, horizontally ? kAlignCentreY : kAlignCentreX);
}

void rotateSelected90(PatternViewState& view, int direction)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    const std::vector<TKelement*> elements = doc->selection;
    for (TKelement* e : elements)
        if (e->kind == kElementPart || e->kind == kElementGroup)
            turnAboutCentre(*e, direction == 0 ? -kPi / 2.0 : kPi / 2.0);
    doc->pushUndo(kUndoPatternEdit);
    view.updatePageGrid(true);
    if (g_checkOverlaps)
        doc->pattern->flagOverlappingParts();
    view.interaction.markedEdge = nullptr;
    view.requestRepaint();
}

std::set<CFace*> flipSelectedParts()
{
    std::set<CFace*> faces;
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return faces;
    for (const TKpart* part : doc->pattern->parts)
        if (part->selected)
            faces.insert(part->faces.begin(), part->faces.end());
    if (!faces.empty())
        flipPartFaces(faces);
    return faces;
}

void flipSelectedPartsCommand(PatternViewState& view)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    std::set<CFace*> faces = flipSelectedParts();
    if (faces.empty())
        return;
    if (CUndoSnapshot* step = doc->pushUndo(kUndoPartFlip))
        step->flippedFaces = std::move(faces);
    commitPatternEdit(view);
    coreUi().updateAllViews(0);
}

void mirrorModelAndPatternCommand(PatternViewState& view)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr)
        return;
    view.resetEditState(true);
    mirrorModelAndPattern();
    // Group boxes follow their mirrored members.
    if (doc->pattern != nullptr)
        for (TKgroup* group : doc->pattern->groups)
            if (group->owner == nullptr)
                group->updateBounds();
    doc->pushUndo(kUndoMirror);
    doc->pushUndo(kUndoPatternEdit);
    coreUi().updateAllViews(0);
}

void fitPartsToPages(const std::vector<TKpart*>& parts)
{
    const GFdoc* doc = g_pGFdoc;
    const CPaper paper = doc != nullptr ? doc->settings.paper : CPaper();
    const double a = paper.getPrintableWidth();
    const double b = paper.getPrintableHeight();
    if (!(a > 0.0) || !(b > 0.0) || parts.empty())
        return;
    PageFitter fitter(parts, a, b, std::max(dPartsLayoutSpaceMM, 5.0));
    const std::size_t passes = 10 * parts.size() + 10;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        const long long i = fitter.partToMove();
        if (i < 0)
            return;
        const auto index = static_cast<std::size_t>(i);
        if (fitter.findPlace(index))
            fitter.moved(index);
        else
            fitter.givenUp[index] = 1;
    }
}

bool isFreePagePosition(TKpart& part, const qvx::Vec2& position, const std::vector<TKpart*>& parts,
                        double pageWidth, double pageHeight)
{
    return isFreeAt(part, position, parts, pageWidth, pageHeight, [&](auto&& visit) {
        for (std::size_t j = 0; j < parts.size(); ++j)
            visit(j);
    });
}

void sortAndNumberParts()
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    std::vector<TKpart*>& parts = doc->pattern->parts;
    std::stable_sort(parts.begin(), parts.end(), [](const TKpart* p, const TKpart* q) { return p->name < q->name; });
    int number = 0;
    const TKpart* previous = nullptr;
    for (TKpart* part : parts) {
        number = previous != nullptr && previous->name == part->name ? number + 1 : 1;
        part->label = numberedName(part->name, number);
        previous = part;
    }
}
