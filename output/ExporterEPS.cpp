/*
 * Writes the pattern as PostScript text in painting order: flaps, faces, lines and then the
 * labels, because later paint covers earlier paint. write() first sets the state that the other
 * methods read, namely the document, the page height and the font, and refreshes the pattern's
 * extent, so none of them may run before it. All positions go from pattern millimetres to points,
 * with the y axis turned over. The graphics state of the file carries on from one step to the
 * next, so each step sets the colour, dash pattern or font it depends on. The target is replaced
 * only by the final commit.
 */
#include "output/ExporterEPS.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/PatternLines.h"
#include "core/settings/Options.h"
#include "output/ExportTextFile.h"
#include "output/OutputProgress.h"
#include "output/PatternLabels.h"
#include "output/VectorShapes.h"
#include "patternview/PatternPolylines.h"
#include "platform/TextEncoding.h"

bool epsNoFillFaces = false;
bool epsNoFillFlaps = false;

namespace {

constexpr double kPi = 3.141592653589793;

} // namespace

// The slash belongs to the name, which is written straight before findfont. write() recognises the
// one-byte font by comparing with the default name, so that name must be changed in both places.
const char* epsFontForCodePage(int codePage)
{
    switch (codePage) {
    case 932: return "/Ryumin-Light-UniJIS-UTF16-H";
    case 936:
    case 950: return "/STSong-Light-UniGB-UTF16-H";
    case 949: return "/HYSMyeongJo-Medium-UniKS-UTF16-H";
    default: return "/Times-Roman";
    }
}

ExporterEPS::ExporterEPS(std::string path, CPattern* pattern) : pattern_(pattern), path_(std::move(path)) {}

// Points from the left edge of the extent: 35.2777778 mm from it gives 100.
double ExporterEPS::mapX(double x) const
{
    return (x - pattern_->extent.x) / kMMPerPoint;
}

// Pattern y grows downwards and PostScript y upwards, so the top of the extent lands on
// pageHeight_ and its bottom on 0.
double ExporterEPS::mapY(double y) const
{
    return pageHeight_ - (y - pattern_->extent.y) / kMMPerPoint;
}

// Hex strings need no escaping of parentheses or backslashes. The encoding has to match the font
// chosen in write(): the CID fonts take UTF-16, the re-encoded Times-Roman one byte per character.
std::string ExporterEPS::textString(const std::string& text) const
{
    return cidFont_ ? toPostScriptHexString(text) : toPostScriptLatin1HexString(text);
}

int ExporterEPS::write(OutputProgress* progress)
{
    doc_ = g_pGFdoc;
    if (pattern_ == nullptr || doc_ == nullptr)
        return 1;
    if (progress != nullptr)
        progress->setSteps(static_cast<int>(pattern_->parts.size()));
    ExportTextFile out(path_);
    if (!out.open())
        return 1;
    // The extent has to be current before anything is mapped, as it gives both the origin and the
    // page height.
    pattern_->updateExtent(true);
    pageHeight_ = pattern_->extent.height / kMMPerPoint;
    font_ = epsFontForCodePage(doc_->codePage);
    cidFont_ = font_ != "/Times-Roman";

    out.put("%!PS-Adobe-3.0 EPSF-3.0\n");
    out.put("%%BoundingBox:0 0 ");
    out.print("%d %d\n",
              {static_cast<long long>(std::trunc(pattern_->extent.width / kMMPerPoint)),
               static_cast<long long>(std::trunc(pattern_->extent.height / kMMPerPoint))});
    // Edge IDs do not count here: they are shown in a font of their own, not in font_.
    const bool hasText = !pattern_->texts.empty() || (bDispPartsName && !pattern_->parts.empty());
    if (!cidFont_ && hasText) {
        // Times-Roman re-encoded so that one byte per character shows ISO 8859-1 text.
        out.put("\n/Times-Roman findfont dup length dict begin"
                "\n{1 index /FID ne {def} {pop pop} ifelse} forall"
                "\n/Encoding ISOLatin1Encoding def currentdict end"
                "\n/Times-Roman exch definefont pop");
    }
    if (doc_->settings.drawFlaps && !epsNoFillFlaps)
        fillFlaps(out);
    if (!epsNoFillFaces)
        fillFaces(out);
    // Returning without commit() is what leaves the target as it was.
    if (!strokeLines(out, progress) || (progress != nullptr && !progress->keepAlive()))
        return 2;
    if (doc_->settings.showEdgeIds)
        writeEdgeIds(out);
    if (bDispPartsName)
        writePartNames(out);
    writeTexts(out);
    return out.commit() ? 0 : 1;
}

void ExporterEPS::fillFlaps(ExportTextFile& out)
{
    for (const TKpart* part : pattern_->parts) {
        for (const CPartEdge* edge : part->edges) {
            // The range test relies on the flap kinds being consecutive values. An edge without
            // thisSide has no side to take the outline from.
            if (edge->lineKind < kLineFlapMountain || edge->lineKind > kLineFlapOnly || edge->thisSide == nullptr)
                continue;
            FlapOutline flap;
            getEdgeFlapOutline(flap, edge->thisSide, part->origin());
            out.put("\nnewpath");
            out.print("\n%f %f moveto", {mapX(flap.p0.x), mapY(flap.p0.y)});
            for (const qvx::Vec2& p : {flap.p1, flap.p2, flap.p3})
                out.print("\n%f %f lineto", {mapX(p.x), mapY(p.y)});
            out.put("\nclosepath\n1.0 1.0 1.0 setrgbcolor\nfill");
        }
    }
}

void ExporterEPS::fillFaces(ExportTextFile& out)
{
    CModel* model = doc_->model;
    for (const TKpart* part : pattern_->parts) {
        // Corner positions are relative to their part, so its origin is added to each.
        const qvx::Vec2 o = part->origin();
        for (const CFace* face : part->faces) {
            if (face->corners.empty())
                continue;
            out.put("\nnewpath");
            bool first = true;
            for (const CHalfEdge* c : face->corners) {
                const qvx::Vec2 p = o + c->pos2D;
                out.print(first ? "\n %f %f moveto" : "\n %f %f lineto", {mapX(p.x), mapY(p.y)});
                first = false;
            }
            out.put("\nclosepath");
            const CMaterial* material = nullptr;
            // In other draw modes, or without a model, the material stays null and the face is
            // filled white.
            if (g_faceDrawMode == 0 && model != nullptr)
                material = &model->faceMaterial(*face);
            // A textured face is white too, since only plain colours are written.
            if (material == nullptr || material->textureImage != nullptr)
                out.put("\n1.0 1.0 1.0 setrgbcolor");
            else
                out.print("\n%f %f %f setrgbcolor", {double(material->displayColour[0]),
                                                     double(material->displayColour[1]),
                                                     double(material->displayColour[2])});
            out.put("\nfill");
        }
    }
}

bool ExporterEPS::strokeLines(ExportTextFile& out, OutputProgress* progress)
{
    // The last fill may have left another colour in force.
    out.put("\n0.0 0.0 0.0 setrgbcolor");
    PatternLineList lines;
    if (!buildPatternLines(pattern_->parts, lines, false, OutputProgress::partSteps(progress)))
        return false;
    std::vector<PatternPolyline> polylines;
    // Within one path a dash pattern runs on across the corners, so chained lines do not restart
    // it at every segment.
    chainPolylines(lines, polylines);
    for (const PatternPolyline& polyline : polylines) {
        if (progress != nullptr && !progress->keepAlive())
            return false;
        if (polyline.points.empty())
            continue;
        // A dash pattern stays in force until the next setdash, so a solid line has to clear it
        // explicitly.
        if (polyline.style == 0)
            out.put("\n[] 0 setdash");
        else if (polyline.style == 2)
            writeDashArray(out, doc_->settings.valleyDash);
        else if (polyline.style == 3)
            writeDashArray(out, doc_->settings.mountainDash);
        const PolylineOutline outline = outlineOf(polyline);
        // An open polyline needs no newpath, because the stroke or fill before it has already
        // emptied the current path. A closed one ends with closepath, which joins the last corner
        // properly instead of leaving two loose ends.
        if (outline.closed)
            out.put("\nnewpath");
        for (std::size_t i = 0; i < outline.count; ++i) {
            const qvx::Vec2& p = polyline.points[i];
            out.print(i == 0 ? "\n%f %f moveto" : "\n%f %f lineto", {mapX(p.x), mapY(p.y)});
        }
        if (outline.closed)
            out.put("\nclosepath");
        out.put("\nstroke");
    }
    return true;
}

// Dashes and gaps go from millimetres to points: 3.52777778 mm becomes 10. Without any pairs the
// array is empty, which PostScript draws as a solid line.
void ExporterEPS::writeDashArray(ExportTextFile& out, const double* dashes)
{
    out.put("\n[");
    for (const auto& [dash, gap] : dashPairs(dashes))
        out.print("%f %f ", {dash / kMMPerPoint, gap / kMMPerPoint});
    out.put("] 0 setdash");
}

void ExporterEPS::writeEdgeIds(ExportTextFile& out)
{
    out.put("\n[]0 setdash\n0.0 0.0 0.0 setrgbcolor");
    out.print("\n/%s findfont", {"Arial"});
    out.print("\n%d scalefont setfont", {iEdgeIDfontSizePoint});
    const qvx::Vec2 extentOrigin(pattern_->extent.x, pattern_->extent.y);
    // Estimated width of one digit: 7 points at font size 10.
    const double v = iEdgeIDfontSizePoint * 0.7;
    bool any = false;
    for (const EdgeLabel& label : collectEdgeIdLabels(*pattern_)) {
        const qvx::Vec2 a = label.a - extentOrigin;
        const qvx::Vec2 b = label.b - extentOrigin;
        // The slope is measured with y growing downwards. The clamp catches a quotient that
        // rounding has pushed just past 1, for which asin would give NaN.
        const double theta = std::asin(std::clamp((b.y - a.y) / qvx::distance(a, b), -1.0, 1.0));
        // Both cases make the text run from b towards a. With a at (0, 0), b at (10, 0) gives
        // theta 0 and phi 180 degrees, while b at (-10, 0) gives phi 0.
        const double phi = b.x - a.x > 0.0 ? kPi - theta : theta;
        const double cx = (a.x + b.x) * 0.5 / kMMPerPoint;
        const double cy = pageHeight_ - (a.y + b.y) * 0.5 / kMMPerPoint;
        // rotate adds to the current matrix, so the previous label's turn is dropped first; the
        // moveto below then counts in unturned points.
        out.put("\ninitmatrix");
        const double digits = static_cast<double>(formatMessage("%d", {label.edgeId}).size());
        // Offset from the middle of the edge to the start of the text, before turning: half the
        // text's width back and a little up. Edge 12 at size 10 gives dx = -2 * 7 * 0.5 = -7 and
        // dy = 7 * 0.2 = 1.4.
        const double dx = (cx - digits * v * 0.5) - cx;
        const double dy = (v * 0.2 + cy) - cy;
        out.print("\n%f %f moveto",
                  {dx * std::cos(phi) - dy * std::sin(phi) + cx, dy * std::cos(phi) + dx * std::sin(phi) + cy});
        out.print("\n%f rotate", {phi * 180.0 / kPi});
        out.print("\n(%d)show", {label.edgeId});
        any = true;
    }
    // The part names and texts that follow must not inherit the last label's turn.
    if (any)
        out.put("\ninitmatrix");
}

void ExporterEPS::writePartNames(ExportTextFile& out)
{
    for (const TKpart* part : pattern_->parts) {
        // Counted in UTF-16 units, because UTF-8 bytes would make accented or Asian names seem too
        // long.
        const double n = static_cast<double>(utf8ToUtf16(part->name).size());
        out.print("\n%s findfont %d scalefont setfont", {font_, 10});
        // Centres the name on the part with an estimated 6 points per character: 5 characters
        // count as 30 points and start 15 to the left of the centre. The last 5 is half the font
        // size and lowers the baseline, so that the letters sit around the centre.
        out.print("\n%.1f %.1f moveto",
                  {(part->x + part->width * 0.5 - pattern_->extent.x) / kMMPerPoint - (n * 10 * 0.6) * 0.5,
                   pageHeight_ - (part->y + part->height * 0.5 - pattern_->extent.y) / kMMPerPoint - 5});
        out.print("\n%s show", {textString(part->name)});
    }
}

void ExporterEPS::writeTexts(ExportTextFile& out)
{
    for (const TKstring* text : pattern_->texts) {
        const double n = static_cast<double>(text->lines.size());
        const double s = text->lineSpacing;
        // The height left after the gaps, shared equally: height 34, spacing 2 and 3 lines give
        // (34 - 4) / 3 = 10.
        const double lineHeight = n > 0 ? (text->height - (n - 1) * s) / n : 0.0;
        for (std::size_t i = 0; i < text->lines.size(); ++i) {
            out.print("\n%s findfont %d scalefont setfont", {font_, text->fontSize});
            // The baseline is the bottom of each line: with the numbers above, 10, 22 and 34 mm
            // below the top of the text.
            out.print("\n%f %f moveto",
                      {(text->x - pattern_->extent.x) / kMMPerPoint,
                       pageHeight_ - ((s + lineHeight) * static_cast<double>(i) + lineHeight + text->y -
                                      pattern_->extent.y) / kMMPerPoint});
            out.print("\n%s show", {textString(text->lines[i])});
        }
    }
}
