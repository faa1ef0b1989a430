#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QWheelEvent>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "patternview/PartOperations.h"
#include "patternview/PatternRenderer.h"
#include "patternview/RecordingPainter.h"
#include "patternview/ToolOverlay.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/PatternFixtures.h"

namespace {

using Kind = PaintRecord::Kind;

int greyOf(QRgb c)
{
    return qGray(c);
}

// The unfolded cube in an 800 x 600 view fitted to the sheet.
class CubeView : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(800, 600);
        view.state().setClientSize(800, 600);
        viewSignals().sendHint(4);
    }
    void TearDown() override
    {
        resetOptionsToDefaults();
        g_checkOverlaps = false;
        g_showGrid = false;
        g_showGuide = false;
        g_showPageNumbers = false;
        g_foldLineEmphasis = false;
        viewerMode = false;
        g_editMode = 1;
    }
    QImage shot() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Pixel of the middle of the first flap, a third of its height out from its edge.
    QPoint flapPixel()
    {
        const TKpart* part = doc.pattern().parts[0];
        for (const CPartEdge* e : part->edges)
            if (e->lineKind == kLineFlapMountain) {
                FlapOutline f;
                getEdgeFlapOutline(f, e->thisSide, part->origin());
                const qvx::Vec2 base = (f.p0 + f.p3) * 0.5, tip = (f.p1 + f.p2) * 0.5;
                return view.state().pageToScreen(base + (tip - base) / 3.0);
            }
        return {};
    }
    QPoint faceCentrePixel()
    {
        const TKpart* part = doc.pattern().parts[0];
        qvx::Vec2 c;
        for (const CHalfEdge* h : part->faces[0]->corners)
            c += h->pos2D;
        return view.state().pageToScreen(c / static_cast<double>(part->faces[0]->corners.size()) + part->origin());
    }

    pvfix::UnfoldedDocument doc;
    CVuzovuduView view{nullptr};
};

TEST_F(CubeView, SheetShadowBackgroundAndFlapsOnScreen)
{
    EXPECT_DOUBLE_EQ(view.state().zoom, 540.0 / 297.0);
    const QImage image = shot();
    ASSERT_EQ(image.size(), QSize(800, 600));
    // The sheet spans x 209..590 and y 30..570: white inside, black outline at its edges.
    EXPECT_EQ(view.state().pageToScreen({-15, -15}), QPoint(209, 30));
    EXPECT_EQ(view.state().pageToScreen({195, 282}), QPoint(590, 570));
    EXPECT_EQ(image.pixel(580, 560), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(592, 300), qRgb(0, 0, 0)); // 3-pixel shadow right of the sheet
    EXPECT_EQ(image.pixel(300, 572), qRgb(0, 0, 0)); // and below it
    // Background: grey 0.8 at the top to 0.5 at the bottom.
    EXPECT_NEAR(greyOf(image.pixel(100, 0)), 204, 2);
    EXPECT_NEAR(greyOf(image.pixel(100, 599)), 128, 2);
    EXPECT_GT(greyOf(image.pixel(100, 100)), greyOf(image.pixel(100, 500)));
    // Flaps grey 0.9, faces white (default material).
    EXPECT_EQ(image.pixel(flapPixel()), qRgb(229, 229, 229));
    EXPECT_EQ(image.pixel(faceCentrePixel()), qRgb(255, 255, 255));
    // The editing corner picture in the top-right corner.
    EXPECT_EQ(image.pixel(700, 1), cornerPicture(428).pixel(22, 1));
}

TEST_F(CubeView, DarkModeAndOverlapColours)
{
    bDarkMode = true;
    view.state().requestRepaint();
    QImage image = shot();
    EXPECT_EQ(image.pixel(100, 5), qRgb(30, 30, 30)); // 0.11764706
    EXPECT_EQ(image.pixel(100, 595), qRgb(30, 30, 30));
    bDarkMode = false;

    doc.pattern().parts[0]->overlapping = true;
    image = shot();
    EXPECT_EQ(image.pixel(flapPixel()), qRgb(229, 229, 229)); // only while checking is on
    g_checkOverlaps = true;
    image = shot();
    const std::uint32_t mark = getDisplayColor(9);
    EXPECT_EQ(image.pixel(faceCentrePixel()), qRgb(colorRed(mark), colorGreen(mark), colorBlue(mark)));
    EXPECT_EQ(image.pixel(flapPixel()), qRgb(255, 0, 0));
}

TEST_F(CubeView, DrawingOrderThroughThePainter)
{
    g_showGrid = true;
    g_showGuide = true;
    g_foldLineEmphasis = true;
    bShowRegistrationMark = true;
    RecordingPainter p;
    view.drawing().draw(p, view.state());
    auto first = [&](auto pred) {
        for (std::size_t i = 0; i < p.records.size(); ++i)
            if (pred(p.records[i]))
                return static_cast<int>(i);
        return -1;
    };
    const int shadow = first([](const PaintRecord& r) { return r.kind == Kind::Rect && r.colour == QColor(Qt::black); });
    const int sheet = first([&](const PaintRecord& r) { return r.kind == Kind::Rect && r.colour == QColor(Qt::white); });
    const int grid = first([](const PaintRecord& r) { return r.kind == Kind::Line && r.pen.colour == QColor(204, 204, 204); });
    const int whiteBorder = first([](const PaintRecord& r) {
        return r.kind == Kind::Line && r.pen.colour == QColor(Qt::white) && r.pen.width == 1.0;
    });
    const int dotted = first([](const PaintRecord& r) { return r.kind == Kind::Line && !r.pen.dashes.empty(); });
    const int marks = first([](const PaintRecord& r) { return r.kind == Kind::Path && r.pen.width == 2.0; });
    const int pixels = first([](const PaintRecord& r) { return r.kind == Kind::Pixels; });
    const int flaps = first([](const PaintRecord& r) { return r.kind == Kind::Polygon; });
    const int emphasis = first([](const PaintRecord& r) { return r.kind == Kind::Line && r.pen.width == 3.0; });
    const int guides = first([](const PaintRecord& r) { return r.kind == Kind::Line && r.pen.colour == QColor(51, 153, 51); });
    const int corner = first([](const PaintRecord& r) { return r.kind == Kind::Image; });
    for (int i : {shadow, sheet, grid, whiteBorder, dotted, marks, pixels, flaps, emphasis, guides, corner})
        EXPECT_GE(i, 0);
    EXPECT_LT(shadow, sheet);
    EXPECT_LT(sheet, grid);
    EXPECT_LT(grid, whiteBorder);
    EXPECT_LT(whiteBorder, dotted);
    EXPECT_LT(dotted, marks);
    EXPECT_LT(marks, flaps);
    EXPECT_LT(flaps, pixels);
    EXPECT_LT(pixels, emphasis);
    EXPECT_LT(emphasis, guides);
    EXPECT_LT(guides, corner);
    EXPECT_EQ(p.records[dotted].pen.dashes, (std::vector<double>{4, 4}));
    EXPECT_EQ(p.records[dotted].pen.colour, QColor(153, 153, 153));
    EXPECT_EQ(p.records[emphasis].pen.colour.alpha(), 128);
    EXPECT_EQ(p.records[corner].rect, QRectF(678, 0, 122, 26));
}

TEST_F(CubeView, MountainFoldsAreDashedOneByOne)
{
    RecordingPainter p;
    view.drawing().draw(p, view.state());
    // Mountain dashes (1, 1) mm: the 12 folds of 30 mm give 15 dashes of 1 mm each.
    const double zoom = view.state().zoom;
    int dashes = 0;
    for (const PaintRecord* r : p.of(Kind::Line))
        if (r->pen.width == 1.0 && std::fabs(QLineF(r->points[0], r->points[1]).length() - zoom) < 1e-3)
            ++dashes;
    EXPECT_EQ(dashes, 12 * 15);
}

TEST_F(CubeView, OverlaysAndTexts)
{
    g_showPageNumbers = true;
    bDispPartsName = true;
    bShowRegistrationMark = true;
    RecordingPainter p;
    view.drawing().draw(p, view.state());
    std::vector<QString> texts;
    for (const PaintRecord* r : p.of(Kind::Text))
        texts.push_back(r->text);
    auto has = [&](const QString& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has(" p.1 "));
    EXPECT_TRUE(has("Distance between registration marks: X=178 mm, Y=265 mm"));
    for (const PaintRecord* r : p.of(Kind::Text)) {
        if (r->text == " p.1 ") {
            EXPECT_EQ(r->colour, QColor(0, 0, 255));
        }
    }
    // Selection: box and, in tool 1, the rotation handle (a green disc).
    doc->addToSelection(doc.pattern().parts[0], false);
    g_editMode = 1;
    RecordingPainter selected;
    view.drawing().draw(selected, view.state());
    auto green = [](const RecordingPainter& r) {
        int n = 0;
        for (const PaintRecord* rec : r.of(Kind::Polygon))
            n += rec->colour == QColor(0, 255, 0);
        return n;
    };
    EXPECT_EQ(green(selected), 1);
    // While anything rotates, or in viewer mode, no handle.
    view.state().interaction.rotationElement = doc.pattern().parts[0];
    RecordingPainter rotating;
    view.drawing().draw(rotating, view.state());
    EXPECT_EQ(green(rotating), 0);
    view.state().interaction.rotationElement = nullptr;
    viewerMode = true;
    RecordingPainter viewer;
    view.drawing().draw(viewer, view.state());
    EXPECT_EQ(green(viewer), 0);
    EXPECT_EQ(viewer.of(Kind::Image).back()->imageSize, QSize(122, 26));
}

TEST_F(CubeView, JoinArrowsOfTheCorrespondenceInViewerMode)
{
    // The outline edge of the cube's part whose partner side lies farthest away on the part.
    const TKpart* part = doc.pattern().parts[0];
    CPartEdge* edge = nullptr;
    double farthest = 0.0;
    auto middle = [part](const CHalfEdge* c) { return part->origin() + (c->pos2D + c->next->pos2D) / 2.0; };
    for (CPartEdge* e : part->edges)
        if (e->joinedSide == nullptr && e->thisSide->partner != nullptr &&
            qvx::distance(middle(e->thisSide), middle(e->thisSide->partner)) > farthest) {
            edge = e;
            farthest = qvx::distance(middle(e->thisSide), middle(e->thisSide->partner));
        }
    ASSERT_NE(edge, nullptr);
    qvx::Vec2 from, to;
    ASSERT_TRUE(computeJoinArrow(view.state(), *edge, from, to));
    CHalfEdge* h = edge->thisSide;
    const qvx::Vec2 here = part->origin() + (h->pos2D + h->next->pos2D) / 2.0;
    EXPECT_NEAR(to.x, here.x, 1e-9);
    EXPECT_NEAR(to.y, here.y, 1e-9);
    viewerMode = true;
    g_editMode = 6;
    view.setEditMode(6);
    ViewInteractionState& is = view.state().interaction;
    is.highlightChain = {h};
    is.hoverHalfEdge = h;
    auto arrowHeads = [&] {
        RecordingPainter p;
        view.drawing().draw(p, view.state());
        int n = 0;
        for (const PaintRecord* r : p.of(Kind::Polygon))
            n += r->colour == QColor(0, 0x99, 0);
        return n;
    };
    EXPECT_EQ(arrowHeads(), 1);
    // The head sits on the middle of the arrow, in green.
    const QPointF m = view.state().pageToScreenF((from + to) / 2.0);
    EXPECT_EQ(shot().pixel(m.toPoint()), qRgb(0, 0x99, 0));
    // Without a hovered edge only the option shows the chain's arrows.
    is.hoverHalfEdge = nullptr;
    EXPECT_EQ(arrowHeads(), 0);
    bShowAllJoiningArrows = true;
    EXPECT_EQ(arrowHeads(), 1);
    bShowAllJoiningArrows = false;
    is.highlightChain.clear();
    // Zoomed in on this side's middle, the partner side lies off screen: the arrow is clipped
    // to the client area.
    const qvx::Vec2 partnerSide = from;
    const SheetGrid g = SheetGrid::of(g_pGFdoc);
    view.state().zoom = 20.0;
    view.state().panX = g.Wg / 2 - g.ms - here.x;
    view.state().panY = g.Hg / 2 - g.mt - here.y;
    ASSERT_FALSE(QRect(0, 0, 800, 600).contains(view.state().pageToScreen(partnerSide)));
    ASSERT_TRUE(computeJoinArrow(view.state(), *edge, from, to));
    for (const qvx::Vec2& end : {from, to}) {
        const QPoint px = view.state().pageToScreen(end);
        EXPECT_TRUE(QRect(-1, -1, 802, 602).contains(px)) << px.x() << "," << px.y();
    }
    EXPECT_LT(qvx::distance(from, to), qvx::distance(partnerSide, here));
}

// The welcome lines point to the guide's cube: they greet the guide's document without a
// pattern on the first launch, and no other document.
TEST(PatternViewWelcome, FirstLaunchWithoutAPattern)
{
    resetOptionsToDefaults();
    patternfix::CurrentDocument doc;
    doc->quickStartGuide = true;
    bFirstLaunch = true;
    CVuzovuduView view(nullptr);
    view.state().setClientSize(800, 600);
    RecordingPainter p;
    view.drawing().draw(p, view.state());
    const auto texts = p.of(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text, "Welcome to Plivota Doderore 6!");
    EXPECT_EQ(texts[1]->text, "Follow the steps on the left cube to learn the basics.");
    EXPECT_NEAR(texts[1]->points[0].y() - texts[0]->points[0].y(), 30.0, 1.0);
    struct {
        bool firstLaunch, guide;
    } silent[] = {{false, true}, {true, false}, {false, false}};
    for (const auto& c : silent) {
        bFirstLaunch = c.firstLaunch;
        doc->quickStartGuide = c.guide;
        RecordingPainter none;
        view.drawing().draw(none, view.state());
        EXPECT_TRUE(none.of(Kind::Text).empty()) << c.firstLaunch << c.guide;
    }
    resetOptionsToDefaults();
}

TEST(PatternViewPages, NumbersOnlyForVisiblePagesOfAHugeGrid)
{
    resetOptionsToDefaults();
    pvfix::UnfoldedDocument doc;
    doc->pagesAcross = 1000000;
    doc->pagesDown = 1000000;
    CVuzovuduView view(nullptr);
    view.state().setClientSize(800, 600);
    view.state().zoom = 1.0;
    g_showGrid = true;
    g_showPageNumbers = true;
    bShowRegistrationMark = true;
    RecordingPainter p;
    view.drawing().draw(p, view.state());
    const auto pages = visiblePageNumbers(*doc, view.state());
    EXPECT_LT(pages.size(), 20u);
    bNoPrintBrankPage = true;
    const auto used = visiblePageNumbers(*doc, view.state());
    EXPECT_LE(used.size(), 1u);
    g_showGrid = false;
    g_showPageNumbers = false;
    resetOptionsToDefaults();
}

} // namespace

namespace {

// Solid lines of the pattern (pen width 1, no dashes, not the white underlay or page borders).
int patternLines(const RecordingPainter& p)
{
    int n = 0;
    for (const PaintRecord* r : p.of(Kind::Line))
        if (r->pen.width == 1.0 && r->pen.dashes.empty() && r->pen.colour != QColor(Qt::white))
            ++n;
    return n;
}

int partLinesOnPaper(double scale)
{
    CPatternRenderer renderer;
    RecordingPainter p;
    renderer.render(p, 800, 600, scale, {-20.0, -20.0}, false, true);
    return static_cast<int>(p.of(Kind::Path).size() + p.of(Kind::Line).size());
}

} // namespace

TEST_F(CubeView, PartsBelowAPixelAreTheirBoxesOnScreenOnly)
{
    PatternViewState& state = view.state();
    const std::vector<TKpart*>& parts = doc.pattern().parts;
    ASSERT_FALSE(parts.empty());
    RecordingPainter normal;
    view.drawing().draw(normal, state);
    EXPECT_GT(patternLines(normal), 0);
    EXPECT_FALSE(normal.of(Kind::Polygon).empty());

    // Zoomed out until every part's box is under a pixel: one filled box each, in the colour of
    // its outline, and no faces, flaps or lines.
    double largest = 0.0;
    for (const TKpart* part : parts)
        largest = std::max({largest, part->width, part->height});
    state.zoom = 0.5 / largest;
    RecordingPainter tiny;
    view.drawing().draw(tiny, state);
    EXPECT_EQ(patternLines(tiny), 0);
    EXPECT_TRUE(tiny.of(Kind::Polygon).empty());
    const qvx::Vec2 o = state.pixelOrigin();
    for (const TKpart* part : parts) {
        const QRectF box(QPointF((part->x - o.x) * state.zoom, (part->y - o.y) * state.zoom),
                         QPointF((part->x + part->width - o.x) * state.zoom, (part->y + part->height - o.y) * state.zoom));
        int found = 0;
        for (const PaintRecord* r : tiny.of(Kind::Rect))
            if (std::fabs(r->rect.left() - box.left()) < 1e-9 && std::fabs(r->rect.top() - box.top()) < 1e-9 &&
                std::fabs(r->rect.width() - box.width()) < 1e-9 && std::fabs(r->rect.height() - box.height()) < 1e-9) {
                ++found;
                EXPECT_EQ(r->colour, QColor(Qt::black)); // the cube's cut lines are black
            }
        EXPECT_EQ(found, 1);
    }
    // Printing and export draw every line at any scale.
    const int full = partLinesOnPaper(10.0);
    EXPECT_GT(full, 0);
    EXPECT_EQ(partLinesOnPaper(0.5 / largest), full);
}

TEST_F(CubeView, APatternChangeAfterZoomingShows)
{
    PatternViewState& state = view.state();
    TKpart* part = doc.pattern().parts[0];
    // Zoom in and out with the wheel, drawing each step, then change the pattern.
    RecordingPainter before;
    view.drawing().draw(before, state);
    QWheelEvent in(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &in);
    const double zoomed = state.zoom;
    ASSERT_NE(zoomed, 540.0 / 297.0);
    RecordingPainter atZoom;
    view.drawing().draw(atZoom, state);
    const int plans = view.drawing().screenPlans();

    // A line changes colour: the next frame at the same zoom shows it.
    CPartEdge* cut = nullptr;
    for (CPartEdge* e : part->edges)
        if (e->lineKind == kLineCut && e->thisSide)
            cut = e;
    ASSERT_NE(cut, nullptr);
    cut->thisSide->setLineColour(RGBf{1.0f, 0.0f, 0.0f});
    RecordingPainter recoloured;
    view.drawing().draw(recoloured, state);
    int red = 0;
    for (const PaintRecord* r : recoloured.of(Kind::Line))
        red += r->pen.colour == QColor(255, 0, 0);
    EXPECT_EQ(red, 1);
    EXPECT_GT(view.drawing().screenPlans(), plans);

    // The part moves while zoomed out to boxes: its box is drawn where it went.
    double largest = 0.0;
    for (const TKpart* p : doc.pattern().parts)
        largest = std::max({largest, p->width, p->height});
    state.zoom = 0.5 / largest;
    RecordingPainter tiny;
    view.drawing().draw(tiny, state);
    part->move(40.0, 0.0);
    RecordingPainter moved;
    view.drawing().draw(moved, state);
    const qvx::Vec2 o = state.pixelOrigin();
    const double left = (part->x - o.x) * state.zoom;
    int at = 0;
    for (const PaintRecord* r : moved.of(Kind::Rect))
        at += std::fabs(r->rect.left() - left) < 1e-9 && std::fabs(r->rect.top() - (part->y - o.y) * state.zoom) < 1e-9;
    EXPECT_EQ(at, 1);
    part->move(-40.0, 0.0);
}

namespace {

// The flap outlines the view draws (the lines that follow the flaps' fills), in page millimetres.
std::vector<QLineF> flapOutlinesOnScreen(CVuzovuduView& view)
{
    RecordingPainter p;
    view.drawing().draw(p, view.state());
    const PatternViewState& state = view.state();
    const qvx::Vec2 o = state.pixelOrigin();
    const auto toPage = [&](const QPointF& q) { return QPointF(q.x() / state.zoom + o.x, q.y() / state.zoom + o.y); };
    std::vector<QLineF> lines;
    std::size_t i = 0;
    while (i < p.records.size() && p.records[i].kind != Kind::Polygon)
        ++i;
    while (i < p.records.size() && p.records[i].kind != Kind::Line)
        ++i;
    for (; i < p.records.size() && (p.records[i].kind == Kind::Line || p.records[i].kind == Kind::Pen); ++i) {
        if (p.records[i].kind != Kind::Line)
            continue;
        lines.emplace_back(toPage(p.records[i].points[0]), toPage(p.records[i].points[1]));
    }
    return lines;
}

} // namespace

// A mirrored pattern's flaps look on the screen as the unmirrored ones seen in a mirror: every
// outline side, the slanted ones too. (The pattern is compared up to where it lies across the
// page: left edge to left edge.)
TEST_F(CubeView, MirroredFlapOutlinesAreTheMirrorImage)
{
    const std::vector<QLineF> before = flapOutlinesOnScreen(view);
    int flaps = 0;
    for (const TKpart* part : doc.pattern().parts)
        for (const CPartEdge* e : part->edges)
            flaps += e->lineKind == kLineFlapMountain || e->lineKind == kLineFlapValley || e->lineKind == kLineFlapOnly;
    ASSERT_GT(flaps, 0);
    EXPECT_EQ(before.size(), static_cast<std::size_t>(3 * flaps)); // two slanted sides and the far side each

    mirrorModelAndPatternCommand(view.state());
    ASSERT_TRUE(doc.pattern().mirrored);
    const std::vector<QLineF> after = flapOutlinesOnScreen(view);
    ASSERT_EQ(after.size(), before.size());

    const auto leftmost = [](const std::vector<QLineF>& lines) {
        double x = lines.front().x1();
        for (const QLineF& l : lines)
            x = std::min({x, l.x1(), l.x2()});
        return x;
    };
    const auto rightmost = [](const std::vector<QLineF>& lines) {
        double x = lines.front().x1();
        for (const QLineF& l : lines)
            x = std::max({x, l.x1(), l.x2()});
        return x;
    };
    // x goes to (right edge - x) before and to (x - left edge) after the mirror.
    const double right = rightmost(before), left = leftmost(after);
    // The same segment, drawn from either end.
    const auto near = [](const QLineF& l, const QLineF& m) {
        const auto at = [](const QPointF& a, const QPointF& b) { return QLineF(a, b).length() < 1e-3; };
        return (at(l.p1(), m.p1()) && at(l.p2(), m.p2())) || (at(l.p1(), m.p2()) && at(l.p2(), m.p1()));
    };
    std::vector<QLineF> seen;
    for (const QLineF& l : after)
        seen.emplace_back(QPointF(l.x1() - left, l.y1()), QPointF(l.x2() - left, l.y2()));
    for (const QLineF& l : before) {
        const QLineF expected(QPointF(right - l.x1(), l.y1()), QPointF(right - l.x2(), l.y2()));
        const auto found = std::count_if(seen.begin(), seen.end(), [&](const QLineF& m) { return near(expected, m); });
        EXPECT_EQ(found, 1) << expected.x1() << "," << expected.y1() << " - " << expected.x2() << "," << expected.y2();
    }
}
