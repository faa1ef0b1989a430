#pragma once

// The pattern lines as LINE entities of an ASCII DXF release 12 file in millimetres, one layer
// per line kind, with optional edge-ID and fold-angle TEXT entities. Three modes: the whole
// pattern (y flipped to grow upwards), one clipped sheet (measured up from the sheet's bottom
// edge), and the cutting sheet (relative to the paper's top-left corner, y negative downwards,
// with the registration marks).

#include <optional>
#include <string>
#include <vector>

#include "core/geometry/Geometry.h"

class CPattern;
class ExportTextFile;
class GFdoc;
class OutputProgress;
class PatternLineIndex;
class PendingFiles;
class TKpart;

class ExporterDXF {
public:
    ExporterDXF(std::string path, GFdoc* doc, int cuttingSheet);
    virtual ~ExporterDXF() = default;

    void setClipRect(double x0, double x1, double y0, double y1);
    // Builds the lines of these parts only (in the pattern's order): with the parts that reach the
    // clip rectangle (partsReachingPage) the sheet gets the same lines as from the whole pattern,
    // for the work of the parts near it.
    // `index` (when given) is shared by the sheets of a series: each part is indexed once.
    void limitToParts(std::vector<TKpart*> parts, PatternLineIndex* index = nullptr);
    // The answer to the question about lines whose style is None, asked by the caller
    // beforehand (askNoneLines); without it a cutting sheet asks while it is written.
    void setNoneLinesAnswer(bool includeNoneLines);
    // Asks kDxfNoneLinesQuestion (Yes, No) when one of the document's three line styles is None;
    // true to include those lines. False without asking otherwise.
    static bool askNoneLines(const GFdoc& doc);
    // 0 when written, 1 when the file could not be created or written (an existing file then
    // stays as it was), 2 when the user cancelled in `progress` (nothing is written: no file, no
    // temporary file, an existing file unchanged). `progress` (none when null) gets one step per
    // part of the pattern while the lines are built, and lets window events through while they
    // are written.
    //
    // One file of a series (`series` given, one file per sheet): the window's steps are the
    // caller's, so the write only lets window events through and sees a Cancel; the complete
    // file waits unnamed in `series` (0), to be named with the others when the series is done.
    int write(OutputProgress* progress = nullptr, PendingFiles* series = nullptr);

private:
    struct DxfPoint {
        double x, y;
    };
    DxfPoint map(double x, double y) const;
    // False when the progress window was cancelled.
    bool writeLines(ExportTextFile& out, OutputProgress* progress);
    void writeLabels(ExportTextFile& out, bool foldAngles);
    void writeRegistrationMarks(ExportTextFile& out);
    void writeRegistrationMarkLine(ExportTextFile& out, const qvx::Vec2& start, const qvx::Vec2& end);

    CPattern* pattern_ = nullptr;
    GFdoc* doc_ = nullptr;
    std::string path_;
    bool partsLimited_ = false;
    std::optional<bool> noneLinesAnswer_;
    bool inSeries_ = false; // one file of a series: PendingFiles, the caller's steps
    std::vector<TKpart*> limitParts_;
    PatternLineIndex* lineIndex_ = nullptr; // the series' index, or none: the file's own
    bool clip_ = false;
    double x0_ = 0.0, x1_ = 0.0, y0_ = 0.0, y1_ = 0.0;
    bool cuttingSheet_ = false;
};

// The text of the question asked before a cutting sheet with lines of style None.
extern const char* const kDxfNoneLinesQuestion;
