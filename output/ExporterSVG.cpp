/*
 * Streams a pattern as SVG text, top to bottom, into one output file. write() settles size and
 * origin first; the header, the line layers, the label layers that are switched on and the text
 * layers follow, and the closing tag goes in before the file is completed. The layer writers share
 * the clip rectangle and the origin: a clipped sheet keeps pattern coordinates and moves the
 * viewBox, while a whole pattern has its extent's corner subtracted. setClipRect() and
 * limitToParts() therefore have to be called before write().
 */
#include "output/ExporterSVG.h"

#include <vector>

#include "core/document/Document.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/PatternLines.h"
#include "core/settings/Options.h"
#include "output/ExportTextFile.h"
#include "output/OutputProgress.h"
#include "output/PatternLabels.h"
#include "output/PendingFiles.h"
#include "output/VectorShapes.h"
#include "patternview/PatternPolylines.h"
#include "platform/TextEncoding.h"

namespace {

constexpr double k = kSvgUnitsPerMM;

struct LineLayer {
    const char* name;
    // A polyline joins the layer when its kind equals either entry. A layer with a single kind
    // repeats it, so the test needs no special case.
    int kinds[2];
};

// The order here is the order of the groups in the file, and SVG paints later groups over earlier
// ones.
constexpr LineLayer kLineLayers[] = {
    {"CutLine", {kLineCut, kLineCut}},
    {"Valley", {kLineValley, kLineFlapValley}},
    {"Mountain", {kLineMountain, kLineFlapMountain}},
};

// Counts UTF-16 units, not UTF-8 bytes, so a three-byte character counts once. The clip test of
// the part names estimates a width from it: 5 units give 5 * 10 * 0.3528 * 0.6 = 10.584 mm.
std::size_t utf16Length(const std::string& text)
{
    return utf8ToUtf16(text).size();
}

} // namespace

// A null document also gives a null pattern, which write() answers with 1. The document is not
// owned and must outlive the exporter.
ExporterSVG::ExporterSVG(std::string path, GFdoc* doc)
    : pattern_(doc != nullptr ? doc->pattern : nullptr), doc_(doc), path_(std::move(path))
{
}

// Both x values come before both y values. Each pair must be ascending, or insideClip() rejects
// every point and the sheet's size turns negative.
void ExporterSVG::setClipRect(double x0, double x1, double y0, double y1)
{
    x0_ = x0;
    x1_ = x1;
    y0_ = y0;
    y1_ = y1;
    clip_ = true;
}

void ExporterSVG::limitToParts(std::vector<TKpart*> parts, PatternLineIndex* index)
{
    // An empty list still counts as a limit, which is why partsLimited_ is kept apart from the
    // list. The index is borrowed and has to live until write() returns.
    limitParts_ = std::move(parts);
    lineIndex_ = index;
    partsLimited_ = true;
}

int ExporterSVG::write(OutputProgress* progress, PendingFiles* series)
{
    if (doc_ == nullptr || pattern_ == nullptr)
        return 1;
    inSeries_ = series != nullptr;
    if (progress != nullptr && !inSeries_)
        progress->setSteps(static_cast<int>(pattern_->parts.size()));
    ExportTextFile out(path_);
    if (!out.open())
        return 1;
    double width = pattern_->extent.width;
    double height = pattern_->extent.height;
    // Reset on every write, because a clipped file relies on a zero origin to keep its coordinates
    // unshifted.
    originX_ = originY_ = 0.0;
    if (clip_) {
        width = x1_ - x0_;
        height = y1_ - y0_;
    } else {
        originX_ = pattern_->extent.x;
        originY_ = pattern_->extent.y;
    }
    writeHeader(out, width, height);
    // The second check catches a Cancel made after the last polyline. The label and text layers
    // that follow do not look at the progress window again.
    if (!writeLineLayers(out, progress) || (progress != nullptr && !progress->keepAlive()))
        return 2;
    if (doc_->settings.showEdgeIds)
        writeEdgeIds(out);
    if (doc_->settings.showFoldAngles)
        writeFoldAngles(out);
    if (bDispPartsName)
        writePartNames(out);
    writeTextLayers(out);
    out.put("</svg>\n");
    return out.completeInto(series) ? 0 : 1;
}

void ExporterSVG::writeHeader(ExportTextFile& out, double width, double height)
{
    out.put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
    out.put("<!-- Created with Plivota Doderore (https://www.quenbysoft.com/) -->\n");
    out.put("<svg\n");
    out.put("xmlns=\"http://www.w3.org/2000/svg\"\n");
    out.put("xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\"\n");
    // The size is in millimetres and the viewBox in user units, and their ratio keeps the drawing
    // at true scale: a width of 210 mm goes with a viewBox width of 210 * 2.8345 = 595.245.
    out.print("width=\"%lfmm\"\n", {width});
    out.print("height=\"%lfmm\"\n", {height});
    if (clip_)
        out.print("viewBox=\"%lf %lf %lf %lf\"\n", {x0_ * k, y0_ * k, width * k, height * k});
    else
        out.print("viewBox=\"%lf %lf %lf %lf\"\n", {0.0, 0.0, width * k, height * k});
    out.put("version=\"1.1\"\n");
    out.put("id=\"svg1\"\n");
    out.put(">\n");
}

bool ExporterSVG::writeLineLayers(ExportTextFile& out, OutputProgress* progress)
{
    PatternLineList lines;
    const PatternLinesProgress partProgress =
        inSeries_ ? OutputProgress::partChecks(progress) : OutputProgress::partSteps(progress);
    if (!buildPatternLinesOf(pattern_->parts, partsLimited_ ? limitParts_ : pattern_->parts, lines, false,
                             partProgress, inSeries_ ? OutputProgress::checks(progress) : std::function<bool()>{},
                             lineIndex_))
        return false;
    // Cutting comes before chaining, so polylines are built only from the pieces on the sheet.
    // With x1_ = 210, a horizontal line from x = 200 to 220 is shortened to end at 210; a line
    // wholly outside is dropped. Kept entries are moved out, so `lines` is not usable again until
    // the swap.
    if (clip_) {
        PatternLineList kept;
        kept.reserve(lines.size());
        for (auto& line : lines) {
            qvx::Vec2 a, b;
            if (!qvx::clipSegmentToRect(line->start.x, line->start.y, line->end.x, line->end.y, x0_, x1_, y0_, y1_, a,
                                        b))
                continue;
            line->start = a;
            line->end = b;
            kept.push_back(std::move(line));
        }
        lines.swap(kept);
    }
    std::vector<PatternPolyline> polylines;
    chainPolylines(lines, polylines);

    // Runs on across the layers, so no two paths of the file get the same id.
    int pathNumber = 1;
    for (const LineLayer& layer : kLineLayers) {
        out.print("<g class=\"%s\" inkscape:groupmode=\"layer\" id=\"%s\" inkscape:label=\"%s\">\n",
                  {layer.name, layer.name, layer.name});
        for (const PatternPolyline& polyline : polylines) {
            // Stands before the layer test, so window events also get through while polylines of
            // other layers are being skipped.
            if (progress != nullptr && !progress->keepAlive())
                return false;
            if (polyline.lineKind != layer.kinds[0] && polyline.lineKind != layer.kinds[1])
                continue;
            if (polyline.points.empty())
                continue;
            out.put("  <path\n");
            out.print("style=\"stroke:rgb(%d, %d, %d);stroke-width:0.5;stroke-linecap:butt;stroke-linejoin:miter;"
                      "stroke-opacity:1\"\n",
                      {int(polyline.r), int(polyline.g), int(polyline.b)});
            out.put("fill=\"none\"\n");
            out.print("id=\"path%d\"\n", {pathNumber++});
            // The polyline's style picks the dashes, not its layer. Styles other than 2 and 3 get
            // no dash attribute and are drawn solid.
            if (polyline.style == 2)
                writeDashArray(out, doc_->settings.valleyDash);
            else if (polyline.style == 3)
                writeDashArray(out, doc_->settings.mountainDash);
            // The outline says how many of the points to write and whether "z" closes the path, so
            // the loop must not run to points.size() instead.
            const PolylineOutline outline = outlineOf(polyline);
            out.put("d=\"");
            for (std::size_t i = 0; i < outline.count; ++i) {
                const qvx::Vec2& p = polyline.points[i];
                out.print(i == 0 ? "M %f %f " : "L %f %f ", {frameX(p.x), frameY(p.y)});
            }
            if (outline.closed)
                out.put("z");
            out.put("\"/>\n");
        }
        out.put("</g>\n");
    }
    return true;
}

void ExporterSVG::writeDashArray(ExportTextFile& out, const double* dashes)
{
    out.put("stroke-dasharray=\"");
    bool first = true;
    // Lengths are scaled like the coordinates: a 2 mm dash with a 1 mm gap becomes "5.669000
    // 2.834500".
    for (const auto& [dash, gap] : dashPairs(dashes)) {
        if (!first)
            out.put(" ");
        first = false;
        out.print("%f %f", {dash * k, gap * k});
    }
    out.put("\"\n");
}

namespace {

// One label along an edge: 1 mm off its midpoint, turned to read from B towards A.
void writeLabel(ExportTextFile& out, const EdgeLabel& label, double originX, double originY, int& counter,
                const std::string& content)
{
    const double theta = labelAngleDegrees(label.a, label.b, false);
    const double mx = (label.a.x + label.b.x) * 0.5 - originX;
    const double my = (label.a.y + label.b.y) * 0.5 - originY;
    out.put("<text style=\"stroke:none; fill:#000000;\" text-anchor=\"middle\"\n");
    // The 1 mm offset is applied before the rotation, which turns about the midpoint and so
    // carries the offset round with the text. For A = (0, 0) and B = (10, 0) the text starts at
    // (5, -1), turns by 180 degrees about (5, 0) and ends at (5, 1), reading towards A.
    out.print("x=\"%f\" y=\"%f\"\n", {mx * k, (my - 1.0) * k});
    out.print("transform=\"rotate(%f, %f, %f)\"\n", {theta + 180.0, mx * k, my * k});
    out.print("id=\"text%d\"\n", {counter++});
    // The start tag is still open here, so `content` must begin with ">" and bring its own end
    // tag.
    out.put(content);
}

} // namespace

void ExporterSVG::writeEdgeIds(ExportTextFile& out)
{
    out.print("<g inkscape:groupmode=\"layer\" id=\"EdgeID\" inkscape:label=\"EdgeID\" font-size=\"%f\">\n",
              {double(iEdgeIDfontSizePoint)});
    int counter = 1;
    for (const EdgeLabel& label : collectEdgeIdLabels(*pattern_)) {
        const qvx::Vec2 m = (label.a + label.b) * 0.5;
        // The midpoint alone decides which sheet gets the label. It is tested in pattern
        // coordinates, before the origin is taken off, and the borders count as inside.
        if (clip_ && !insideClip(m.x, m.y))
            continue;
        writeLabel(out, label, originX_, originY_, counter, formatMessage(">%d</text>\n", {label.edgeId}));
    }
    out.put("</g>\n");
}

void ExporterSVG::writeFoldAngles(ExportTextFile& out)
{
    out.print("<g inkscape:groupmode=\"layer\" id=\"FoldAngle\" inkscape:label=\"FoldAngle\" font-size=\"%f\">\n",
              {double(iEdgeIDfontSizePoint)});
    int counter = 1;
    for (const EdgeLabel& label : collectFoldAngleLabels(*pattern_, *doc_)) {
        const qvx::Vec2 m = (label.a + label.b) * 0.5;
        if (clip_ && !insideClip(m.x, m.y))
            continue;
        // The letter tells mountain from valley: a mountain fold of 90 degrees reads "m90.0".
        writeLabel(out, label, originX_, originY_, counter,
                   formatMessage(label.mountain ? ">m%.1f</text>\n" : ">v%.1f</text>\n", {label.foldAngle}));
    }
    out.put("</g>\n");
}

void ExporterSVG::writePartNames(ExportTextFile& out)
{
    out.print("<g inkscape:groupmode=\"layer\" id=\"PartName\" inkscape:label=\"PartName\" font-size=\"%f\">\n",
              {10.0});
    for (const TKpart* part : pattern_->parts) {
        double x = part->x, y = part->y;
        const double n = static_cast<double>(utf16Length(part->name));
        if (clip_) {
            if (x0_ > x + n * 10 * 0.3528 * 0.6 || x > x1_ || y0_ > y || y - 3.528 > y1_)
                continue;
        } else {
            x -= originX_;
            y -= originY_;
        }
        out.print("<text x=\"%f\" y=\"%f\" stroke=\"none\" fill=\"rgb(0,0,0)\" text-anchor=\"middle\" "
                  "dominant-baseline=\"middle\"> ",
                  {(x + part->width * 0.5) * k, (y + part->height * 0.5) * k});
        // Names are free text, and a bare "&" or "<" would make the file invalid XML.
        out.put(escapeXmlText(part->name, false));
        out.put("</text> ");
    }
    out.put("</g>\n");
}

void ExporterSVG::writeTextLayers(ExportTextFile& out)
{
    int layer = 1;
    for (const TKstring* text : pattern_->texts) {
        out.print("<g inkscape:groupmode=\"layer\" id=\"Text%d\" inkscape:label=\"Text%d\" font-size=\"%f\">\n",
                  {layer, layer, double(text->fontSize)});
        // Counts every text element, even one whose lines are all clipped away, so an element has
        // the same layer number on each sheet.
        ++layer;
        const double n = static_cast<double>(text->lines.size());
        const double s = text->lineSpacing;
        // Solves height = n * lineHeight + (n - 1) * s. Three lines in 32 mm with 1 mm spacing
        // give (32 - 2) / 3 = 10, which puts the baselines 10, 21 and 32 mm below the top. No
        // lines give 0 instead of a division by zero.
        const double lineHeight = n > 0 ? (text->height - (n - 1) * s) / n : 0.0;
        const unsigned colour = text->colour;
        for (std::size_t j = 0; j < text->lines.size(); ++j) {
            double bx = text->x;
            double by = text->y + lineHeight + (s + lineHeight) * static_cast<double>(j);
            if (clip_) {
                // A line is dropped only when its whole box, from by - lineHeight down to by, lies
                // off the sheet; one that crosses a border is written on both sheets.
                if (x0_ > bx + text->width || bx > x1_ || y0_ > by || by - lineHeight > y1_)
                    continue;
            } else {
                bx -= originX_;
                by -= originY_;
            }
            // Red is the lowest byte of the colour: 0x0000FF becomes rgb(255,0,0).
            out.print("<text x=\"%f\" y=\"%f\" stroke=\"none\" fill=\"rgb(%d,%d,%d)\" font-family=\"",
                      {bx * k, by * k, int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)});
            out.put(escapeXmlText(text->fontFace, true));
            out.put("\" > ");
            out.put(escapeXmlText(text->lines[j], false));
            out.put("</text> ");
        }
        out.put("</g>\n");
    }
}
