// The dashed fold lines of the 2D view: the same lines in the same colours and order at every
// zoom, and fold lines metres long cost the view no memory of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <QCryptographicHash>
#include <QImage>

#include "core/document/Document.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/ui/ViewHost.h"
#include "patternview/RecordingPainter.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/ImageDigest.h"
#include "tests/support/TestEnv.h"

namespace {

// Every line the view hands to the painter, in order, with its pen.
std::string md5OfLines(const RecordingPainter& p)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const PaintRecord* r : p.of(PaintRecord::Line)) {
        const double fields[6] = {r->points[0].x(), r->points[0].y(), r->points[1].x(), r->points[1].y(),
                                  r->pen.width, static_cast<double>(r->pen.colour.rgba())};
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
        for (double d : r->pen.dashes)
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(&d), sizeof d));
    }
    return hash.result().toHex().toStdString();
}

// An 800 x 600 view of the current document, fitted to its sheets.
struct ShownView {
    ShownView()
    {
        view.resize(800, 600);
        view.state().setClientSize(800, 600);
        viewSignals().sendHint(4);
        fitZoom = view.state().zoom;
    }
    // The page point `centre` in the middle of the view at `zoom` (0: as fitted, pan 0).
    void lookAt(double zoom, const qvx::Vec2& centre)
    {
        PatternViewState& s = view.state();
        s.panX = s.panY = 0.0;
        s.zoom = zoom > 0.0 ? zoom : fitZoom;
        if (zoom > 0.0) {
            const qvx::Vec2 o = s.pixelOrigin();
            s.panX = o.x - centre.x + s.clientWidth / 2 / s.zoom;
            s.panY = o.y - centre.y + s.clientHeight / 2 / s.zoom;
        }
        s.requestRepaint();
    }
    QImage shot() { return view.grab().toImage(); }

    CVuzovuduView view{nullptr};
    double fitZoom = 1.0;
};

// The first mountain fold or flap fold of the pattern (a dashed line), in page mm.
bool firstFold(const CPattern& pattern, qvx::Vec2& a, qvx::Vec2& b)
{
    for (const TKpart* part : pattern.parts)
        for (const CPartEdge* e : part->edges)
            if ((e->lineKind == kLineMountain || e->lineKind == kLineFlapMountain) && e->thisSide && e->thisSide->next) {
                a = e->thisSide->pos2D + part->origin();
                b = e->thisSide->next->pos2D + part->origin();
                return true;
            }
    return false;
}

// Every other fold a valley; lines of the first part in red, blue and the default black in
// turn, so that dashes and solid lines of one colour share a pen.
void varyLines(CPattern& pattern)
{
    int folds = 0, lines = 0;
    const RGBf colours[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    for (TKpart* part : pattern.parts)
        for (CPartEdge* e : part->edges) {
            if (e->lineKind == kLineMountain && folds++ % 2 == 1)
                e->lineKind = kLineValley;
            if (part == pattern.parts[0] && e->thisSide)
                e->thisSide->setLineColour(colours[lines++ % 3]);
        }
}

} // namespace

// Dashes of every style and pattern, seen whole, cut by the edges of the view and up close, with
// and without the white line under them: the pixels and the lines handed to the painter are
// those the view has always drawn (digests taken from the view that kept every dash of the
// pattern between frames).
TEST(PatternViewDashes, TheSameLinesInTheSameColoursAndOrder)
{
    struct Case {
        const char* name;
        bool sphere;         // the unfolded icosahedron (slanted lines) instead of the cube
        double zoom;         // 0: fitted to the sheets
        double along;        // where on the first fold the view's centre is (0 start, 1 end)
        bool whiteUnder;     // white line under dashed lines
        double mountain[6];  // dash patterns
        double valley[6];
        int mountainStyle, valleyStyle;
        const char* pixels;
        const char* lines;
    };
    const Case cases[] = {
        {"fitted", false, 0.0, 0.0, false, {1, 1, -1, -1, -1, -1}, {2, 1, 0.5, 1, -1, -1}, 3, 2,
         "de06d5ff03d7d1b7f1d3c981b0ad419e", "c144dac3181cf122fdebba7eeeda0ce2"},
        {"corner, white under", false, 20.0, 0.0, true, {1, 1, -1, -1, -1, -1}, {2, 1, 0.5, 1, -1, -1}, 3, 2,
         "9824d43363a1c5800941ae38c5476186", "a411b12c54e142b5acb39bd03e41010a"},
        {"across a fold, three pairs, styles swapped", false, 300.0, 0.4, false, {0.5, 0.25, 1.5, 0.5, 0.1, 0.3},
         {2, 1, 0.5, 1, -1, -1}, 2, 3, "1d65881e32841ee542d6d3c48e46ec47", "309f77adf5e88365a00c66f8aaf0e3ea"},
        {"first dash too short", false, 8.0, 0.5, true, {0.005, 1, -1, -1, -1, -1}, {0.3, 0.2, -1, -1, -1, -1}, 3, 2,
         "62193fd202063e9e54ab487e96027f91", "427aa4366b57e3c2c4bebd27cd4c8fd2"},
        {"slanted lines cut by the view", true, 12.0, 0.3, false, {1, 1, -1, -1, -1, -1}, {2, 1, 0.5, 1, -1, -1}, 3, 2,
         "fefc09ed6cf6ee8e10e106322e7c08dc", "e9b15ef00bf3ccc235ba687a72a5dbe7"},
        {"slanted lines up close", true, 150.0, 0.7, true, {0.5, 0.25, 1.5, 0.5, 0.1, 0.3}, {2, 1, 0.5, 1, -1, -1}, 3, 2,
         "f4a72a76ff1af8e8644d0403ab904b68", "707d3c14cbfc03a58819bf13315456fc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pvfix::UnfoldedDocument doc(c.sphere ? fixtures::icosphere(0) : fixtures::cube(0.5));
        varyLines(doc.pattern());
        DocumentSettings& s = doc->settings;
        s.drawWhiteLineBefore = c.whiteUnder;
        std::memcpy(s.mountainDash, c.mountain, sizeof s.mountainDash);
        std::memcpy(s.valleyDash, c.valley, sizeof s.valleyDash);
        s.mountainLineStyle = c.mountainStyle;
        s.valleyLineStyle = c.valleyStyle;
        ShownView shown;
        qvx::Vec2 a, b;
        ASSERT_TRUE(firstFold(doc.pattern(), a, b));
        shown.lookAt(c.zoom, a + (b - a) * c.along);
        RecordingPainter recorded;
        shown.view.drawing().draw(recorded, shown.view.state());
        EXPECT_EQ(md5OfImage(shown.shot()), c.pixels);
        EXPECT_EQ(md5OfLines(recorded), c.lines);
    }
}

// Fold lines of a kilometre: the view keeps its lines by the edge, not by the dash. Seen whole
// (each line's first 100,000 dashes drawn, each well below a pixel), then up close on a line
// within its dashes and halfway along it, past the dashes one line is given, the resident set
// grows by far less than the dashes of the pattern would take (3.6 MB a line); the pictures are
// those of the view that kept every dash.
TEST(PatternViewDashes, KilometreFoldLinesTakeNoMemoryByTheirLength)
{
    ShownView shown;
    {
        // Fonts, pictures and buffers of a first frame.
        pvfix::UnfoldedDocument warm;
        shown.view.grab();
    }
    pvfix::UnfoldedDocument doc(fixtures::icosphere(0), 1e6);
    int dashed = 0;
    for (const TKpart* part : doc.pattern().parts)
        for (const CPartEdge* e : part->edges)
            dashed += e->lineKind == kLineMountain || e->lineKind == kLineFlapMountain;
    ASSERT_GE(dashed, 25);
    qvx::Vec2 a, b;
    ASSERT_TRUE(firstFold(doc.pattern(), a, b));
    ASSERT_GT(qvx::distance(a, b), 1e6);

    ASSERT_TRUE(resetPeakResidentSet());
    const std::uint64_t before = statusBytes("VmRSS");
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const TKpart* part : doc.pattern().parts) {
        left = std::min(left, part->x);
        top = std::min(top, part->y);
        right = std::max(right, part->x + part->width);
        bottom = std::max(bottom, part->y + part->height);
    }
    shown.lookAt(500.0 / std::max(right - left, bottom - top), {(left + right) / 2, (top + bottom) / 2});
    const QImage whole = shown.shot();
    shown.lookAt(20.0, a + (b - a) * (1e5 / qvx::distance(a, b)));
    const QImage near = shown.shot();
    shown.lookAt(20.0, a + (b - a) * 0.5);
    const QImage beyond = shown.shot();
    const std::uint64_t peak = statusBytes("VmHWM");
    const double grewMiB = static_cast<double>(peak > before ? peak - before : 0) / (1024.0 * 1024.0);
    std::printf("peak growth while drawing: %.0f MiB for %d dashed lines\n", grewMiB, dashed);
    EXPECT_LT(grewMiB, 48.0);

    EXPECT_EQ(md5OfImage(whole), "a782160dd62a2e1c8ab225cd04d82fa5");
    EXPECT_EQ(md5OfImage(near), "5a109eaaafde7a82b26bcc266304202b");
    EXPECT_EQ(md5OfImage(beyond), "db0d74b786a64b05136a58cb0261c678");
}
