#pragma once

// The whole pattern as one Encapsulated PostScript file: flaps filled white, faces filled with
// their material colours, every line stroked black with its dash pattern, and the edge IDs, part
// names and text elements as PostScript text.

#include <string>

class CPattern;
class ExportTextFile;
class GFdoc;
class OutputProgress;

// Set by the EPS options dialog for the rest of the run (not stored): leave faces / flaps unfilled.
extern bool epsNoFillFaces;
extern bool epsNoFillFlaps;

// Millimetres per PostScript point.
constexpr double kMMPerPoint = 0.352777778;

class ExporterEPS {
public:
    // The document read for flags, dashes and materials is the current one (g_pGFdoc).
    ExporterEPS(std::string path, CPattern* pattern);
    virtual ~ExporterEPS() = default;

    // 0 when written, 1 when the file could not be created or written (an existing file then
    // stays as it was), 2 when the user cancelled in `progress` (nothing is written: no file, no
    // temporary file, an existing file unchanged). `progress` (none when null) gets one step per
    // part of the pattern while the lines are built, and lets window events through while they
    // are written.
    int write(OutputProgress* progress = nullptr);

private:
    void fillFlaps(ExportTextFile& out);
    void fillFaces(ExportTextFile& out);
    // False when the progress window was cancelled.
    bool strokeLines(ExportTextFile& out, OutputProgress* progress);
    void writeDashArray(ExportTextFile& out, const double* dashes);
    void writeEdgeIds(ExportTextFile& out);
    void writePartNames(ExportTextFile& out);
    void writeTexts(ExportTextFile& out);
    std::string textString(const std::string& text) const;
    double mapX(double x) const;
    double mapY(double y) const;

    double pageHeight_ = 0.0; // points
    CPattern* pattern_ = nullptr;
    GFdoc* doc_ = nullptr;
    std::string path_;
    std::string font_;
    bool cidFont_ = false;
};

// The PostScript font of part names and texts for a code page: the CID fonts for 932, 936 and
// 950, 949, "/Times-Roman" for every other.
const char* epsFontForCodePage(int codePage);
