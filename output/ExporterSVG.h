#pragma once

// The pattern as one SVG 1.1 file: cut, valley and mountain lines in three layers, optional
// layers of edge IDs, fold angles and part names, and one layer per text element. Layers are
// groups with the Inkscape layer attributes. Whole-pattern mode measures from the top-left
// corner of the pattern's extent; per-sheet mode (setClipRect) keeps what lies on one sheet.

#include <string>
#include <vector>

class CPattern;
class ExportTextFile;
class GFdoc;
class OutputProgress;
class PatternLineIndex;
class PendingFiles;
class TKpart;

// Millimetres to SVG user units (about one point).
constexpr double kSvgUnitsPerMM = 2.8345;

class ExporterSVG {
public:
    ExporterSVG(std::string path, GFdoc* doc);
    virtual ~ExporterSVG() = default;

    // Per-sheet mode: keep what lies on the rectangle (pattern mm), coordinates unshifted.
    void setClipRect(double x0, double x1, double y0, double y1);
    // Builds the lines of these parts only (in the pattern's order): with the parts that reach the
    // clip rectangle (partsReachingPage) the sheet gets the same lines as from the whole pattern,
    // for the work of the parts near it.
    // `index` (when given) is shared by the sheets of a series: each part is indexed once.
    void limitToParts(std::vector<TKpart*> parts, PatternLineIndex* index = nullptr);
    // Writes the file: 0 when written, 1 when it could not be created or written (an existing
    // file then stays as it was), 2 when the user cancelled in `progress` (nothing is written:
    // no file, no temporary file, an existing file unchanged). `progress` (none when null) gets
    // one step per part of the pattern while the lines are built, and lets window events through
    // while they are written.
    //
    // One file of a series (`series` given, one file per sheet): the window's steps are the
    // caller's, so the write only lets window events through and sees a Cancel; the complete
    // file waits unnamed in `series` (0), to be named with the others when the series is done.
    int write(OutputProgress* progress = nullptr, PendingFiles* series = nullptr);

private:
    void writeHeader(ExportTextFile& out, double width, double height);
    // False when the progress window was cancelled.
    bool writeLineLayers(ExportTextFile& out, OutputProgress* progress);
    void writeEdgeIds(ExportTextFile& out);
    void writeFoldAngles(ExportTextFile& out);
    void writePartNames(ExportTextFile& out);
    void writeTextLayers(ExportTextFile& out);
    void writeDashArray(ExportTextFile& out, const double* dashes);
    double frameX(double x) const { return (x - originX_) * kSvgUnitsPerMM; }
    double frameY(double y) const { return (y - originY_) * kSvgUnitsPerMM; }
    bool insideClip(double x, double y) const { return x0_ <= x && x <= x1_ && y0_ <= y && y <= y1_; }

    CPattern* pattern_ = nullptr;
    GFdoc* doc_ = nullptr;
    std::string path_;
    bool partsLimited_ = false;
    bool inSeries_ = false; // one file of a series: PendingFiles, the caller's steps
    std::vector<TKpart*> limitParts_;
    PatternLineIndex* lineIndex_ = nullptr; // the series' index, or none: the file's own
    bool clip_ = false;
    double x0_ = 0.0, x1_ = 0.0, y0_ = 0.0, y1_ = 0.0;
    double originX_ = 0.0, originY_ = 0.0;
};
