/*
 * Writes a crease pattern, or the part of it inside a rectangle, as DXF text. The setters only
 * store what to export, so they must be called before write(), which puts out the header, the
 * lines, the optional labels and, for a cutting sheet, the registration marks, all into one
 * ExportTextFile. Lines and labels are clipped in pattern coordinates, where y points down, and
 * then turned by map() into DXF coordinates, where y points up.
 */
#include "output/ExporterDXF.h"

#include "core/document/Document.h"
#include "core/document/UsedPages.h"
#include "core/hooks/CoreUi.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/PatternLines.h"
#include "core/settings/Options.h"
#include "output/ExportTextFile.h"
#include "output/OutputProgress.h"
#include "output/PatternLabels.h"
#include "output/PendingFiles.h"

const char* const kDxfNoneLinesQuestion = "There are lines whose style is set to NONE.\n Export these unvisible edges?";

namespace {

constexpr int kLineStyleNone = 1;

} // namespace

// A null `doc` is accepted here; write() returns 1 for it before anything reads the document.
ExporterDXF::ExporterDXF(std::string path, GFdoc* doc, int cuttingSheet)
    : pattern_(doc != nullptr ? doc->pattern : nullptr), doc_(doc), path_(std::move(path)),
      cuttingSheet_(cuttingSheet != 0)
{
}

// The order is both x bounds, then both y bounds, not two corners. A cutting sheet uses these
// bounds for clipping and as its origin whether or not clip_ is set, so it needs this call.
void ExporterDXF::setClipRect(double x0, double x1, double y0, double y1)
{
    x0_ = x0;
    x1_ = x1;
    y0_ = y0;
    y1_ = y1;
    clip_ = true;
}

ExporterDXF::DxfPoint ExporterDXF::map(double x, double y) const
{
    if (cuttingSheet_) {
        // Puts the rectangle's corner (x0_, y0_) at the paper's margins, with y = 0 at the top
        // edge of the paper. With a side margin of 10, a top margin of 15 and the corner at (200,
        // 300), the point (210, 320) becomes (20, -35).
        const CPaper& paper = doc_->settings.paper;
        return {paper.marginSide + x - x0_, -paper.marginTop - y + y0_};
    }
    // The lower edge of the rectangle becomes y = 0; without a rectangle the lower edge of the
    // pattern's extent does.
    if (clip_)
        return {x, y1_ - y};
    return {x, pattern_->extent.y + pattern_->extent.height - y};
}

void ExporterDXF::limitToParts(std::vector<TKpart*> parts, PatternLineIndex* index)
{
    limitParts_ = std::move(parts);
    lineIndex_ = index;
    // A flag of its own, so that an empty list means no parts rather than all of them. The index
    // is kept as a plain pointer and must live until write() has returned.
    partsLimited_ = true;
}

void ExporterDXF::setNoneLinesAnswer(bool includeNoneLines)
{
    noneLinesAnswer_ = includeNoneLines;
}

// The question comes up only when at least one of the three styles is NONE; otherwise the answer
// is false without asking.
bool ExporterDXF::askNoneLines(const GFdoc& doc)
{
    const DocumentSettings& s = doc.settings;
    if (s.mountainLineStyle != kLineStyleNone && s.valleyLineStyle != kLineStyleNone &&
        s.cutLineStyle != kLineStyleNone)
        return false;
    return coreUi().message(0, kDxfNoneLinesQuestion, MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes;
}

// Returns 0 when the file is complete, 1 when there is no document or the file cannot be created
// or finished, and 2 when the lines were stopped. On 2 the function leaves before completeInto(),
// so the output is never committed.
int ExporterDXF::write(OutputProgress* progress, PendingFiles* series)
{
    if (doc_ == nullptr || pattern_ == nullptr)
        return 1;
    inSeries_ = series != nullptr;
    if (progress != nullptr && !inSeries_)
        progress->setSteps(static_cast<int>(pattern_->parts.size()));
    ExportTextFile out(path_);
    if (!out.open())
        return 1;
    // DXF consists of line pairs, a group code and then its value, so entries may only be added or
    // removed in twos.
    for (const char* line : {"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009", "  9", "$INSUNITS",
                             "  70", "4", "  0", "ENDSEC", "  0", "SECTION", "  2", "BLOCKS", "  0", "ENDSEC", "  0",
                             "SECTION", "  2", "ENTITIES"}) {
        out.put(line);
        out.put("\n");
    }
    if (!writeLines(out, progress) || (progress != nullptr && !progress->keepAlive()))
        return 2;
    if (doc_->settings.showEdgeIds)
        writeLabels(out, false);
    if (doc_->settings.showFoldAngles)
        writeLabels(out, true);
    if (cuttingSheet_)
        writeRegistrationMarks(out);
    out.put("  0\nENDSEC\n  0\nEOF\n");
    return out.completeInto(series) ? 0 : 1;
}

bool ExporterDXF::writeLines(ExportTextFile& out, OutputProgress* progress)
{
    bool includeNone = false;
    // Only a cutting sheet can include lines of style NONE. An answer given through
    // setNoneLinesAnswer() replaces the question.
    if (cuttingSheet_)
        includeNone = noneLinesAnswer_ ? *noneLinesAnswer_ : askNoneLines(*doc_);
    // write() sets the number of steps only outside a series, so the step-counting callback is
    // used only there.
    const PatternLinesProgress partProgress =
        inSeries_ ? OutputProgress::partChecks(progress) : OutputProgress::partSteps(progress);
    PatternLineList lines;
    if (!buildPatternLinesOf(pattern_->parts, partsLimited_ ? limitParts_ : pattern_->parts, lines, includeNone,
                             partProgress, inSeries_ ? OutputProgress::checks(progress) : std::function<bool()>{},
                             lineIndex_))
        return false;
    for (const auto& line : lines) {
        if (progress != nullptr && !progress->keepAlive())
            return false;
        const char* layer = nullptr;
        int colour = 0;
        // The outline test comes first, so a flap's outline goes to the cut layer whatever its
        // kind. Kinds that match no branch are not exported.
        if (line->isFlapOutline || line->lineKind == kLineCut) {
            layer = "CutLine";
            colour = 8;
        } else if (line->lineKind == kLineMountain || line->lineKind == kLineFlapMountain) {
            layer = "MountainLine";
            colour = 5;
        } else if (line->lineKind == kLineValley || line->lineKind == kLineFlapValley) {
            layer = "ValleyLine";
            colour = 1;
        } else {
            continue;
        }
        // Measured before clipping, so a longer line of which only a tiny piece lies inside is
        // still written.
        if (qvx::distance(line->start, line->end) < 0.001)
            continue;
        // Receive the clipped ends; without clipping they keep the line's own.
        qvx::Vec2 a = line->start, b = line->end;
        if ((cuttingSheet_ || clip_) &&
            !qvx::clipSegmentToRect(line->start.x, line->start.y, line->end.x, line->end.y, x0_, x1_, y0_, y1_, a, b))
            continue;
        const DxfPoint p = map(a.x, a.y), q = map(b.x, b.y);
        out.print("  0\nLINE\n  8\n%s\n  6\nCONTINUOUS\n 62\n%d\n 10\n%lf\n 20\n%lf\n 11\n%lf\n 21\n%lf\n",
                  {layer, colour, p.x, p.y, q.x, q.y});
    }
    return true;
}

void ExporterDXF::writeLabels(ExportTextFile& out, bool foldAngles)
{
    double height = iEdgeIDfontSizePoint * 0.24;
    if (foldAngles && cuttingSheet_)
        height *= 0.05;
    const char* layer = foldAngles ? "Fold Angle" : "Edge ID";
    const auto labels = foldAngles ? collectFoldAngleLabels(*pattern_, *doc_) : collectEdgeIdLabels(*pattern_);
    for (const EdgeLabel& label : labels) {
        const double theta = labelAngleDegrees(label.a, label.b, true);
        const qvx::Vec2 m = (label.a + label.b) * 0.5;
        // Labels are not cut at the border: the midpoint of the edge decides on the whole label,
        // with the bounds included.
        if ((cuttingSheet_ || clip_) && !(x0_ <= m.x && m.x <= x1_ && y0_ <= m.y && m.y <= y1_))
            continue;
        const DxfPoint p = map(m.x, m.y);
        // Ends with group code 1, whose value is the label text printed next, so nothing may come
        // between the two calls. The point is given twice because centred text (72 with value 1)
        // is placed by the second one.
        out.print(" 0\nTEXT\n100\nAcDbText\n 8\n%s\n100\nAcDbText\n10\n%lf\n20\n%lf\n30\n0.0\n40\n%lf\n72\n1\n"
                  "11\n%lf\n21\n%lf\n31\n0.0\n1\n",
                  {layer, p.x, p.y, height, p.x, p.y});
        // A mountain fold of 90 degrees reads "m90.0", a valley fold "v90.0".
        if (foldAngles)
            out.print(label.mountain ? "m%.1f\n" : "v%.1f\n", {label.foldAngle});
        else
            out.print("%d\n", {label.edgeId});
        out.print("50\n%lf\n", {theta});
    }
}

void ExporterDXF::writeRegistrationMarks(ExportTextFile& out)
{
    RegistrationMarks marks;
    const CPaper& paper = doc_->settings.paper;
    // Built from the paper size alone, so the marks do not move with the rectangle being exported.
    marks.build(paper.getPaperWidth(), paper.getPaperHeight());
    if (marks.hasSquare) {
        const double x = marks.squareX, y = marks.squareY, s = marks.squareSize;
        writeRegistrationMarkLine(out, {x, y}, {x, y + s});
        writeRegistrationMarkLine(out, {x, y + s}, {x + s, y + s});
        writeRegistrationMarkLine(out, {x + s, y + s}, {x + s, y});
        writeRegistrationMarkLine(out, {x + s, y}, {x, y});
    }
    // The three points make two joined lines that share the middle one.
    for (const CornerMark& mark : marks.cornerMarks) {
        writeRegistrationMarkLine(out, mark.points[0], mark.points[1]);
        writeRegistrationMarkLine(out, mark.points[1], mark.points[2]);
    }
}

// Paper millimetres (y down) to DXF (y up from the paper's top edge).
void ExporterDXF::writeRegistrationMarkLine(ExportTextFile& out, const qvx::Vec2& start, const qvx::Vec2& end)
{
    // The marks are already in paper coordinates, so map() is not used. Negating y gives the same
    // origin as its cutting-sheet case: 35 below the top edge is -35 in both.
    out.print("  0\nLINE\n  8\nRegistrationMark\n  6\nCONTINUOUS\n 62\n%d\n 10\n%lf\n 20\n%lf\n 11\n%lf\n 21\n%lf\n",
              {92, start.x, -start.y, end.x, -end.y});
}
