#pragma once

// Every used sheet of the pattern as one page of a PDF file (libharu): the paper in its
// orientation, faces, textures and images as raster tiles inside the printable area, and on top
// the alignment crosses, the page caption, the pattern lines, the registration marks, the texts,
// the edge IDs and the fold angles as the options and the document choose.

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <hpdf.h>

class CPattern;
class CPatternRenderer;
class GFdoc;
class OutputProgress;
class PatternLineIndex;
class TKpart;
struct EdgeLabel;

// Millimetres to PDF points.
constexpr double kPdfPointsPerMM = 2.834645669291339;

class ExporterPDF {
public:
    ExporterPDF(std::string path, GFdoc* doc);
    virtual ~ExporterPDF();
    ExporterPDF(const ExporterPDF&) = delete;
    ExporterPDF& operator=(const ExporterPDF&) = delete;

    // 0 when written, 1 when the document could not be made, a page could not be added or the
    // file could not be written (an existing file then stays as it was), 2 when the user
    // cancelled in the progress window (nothing is written). Each page draws only the parts
    // that reach it.
    int write();

private:
    bool writePages();
    void drawRasterBackground(CPatternRenderer& renderer);
    void drawPageJoinCrosses();
    void drawPageNumber(int n);
    void drawFoldLines();
    void drawRegistrationMarks();
    void drawTexts();
    void drawEdgeIds();
    void drawFoldAngles();
    void drawLabels(const std::vector<EdgeLabel>& labels, bool foldAngles);
    // A standard font with WinAnsiEncoding; null (and the library's error reset) when it cannot
    // be had.
    HPDF_Font standardFont(const char* name);

    // The font of a run of text and how its characters are written for it.
    struct TextFont {
        HPDF_Font font = nullptr;
        int codePage = 1252; // 1252: WinAnsi bytes; 65001: UTF-8 (an embedded font); else a CID font's
    };
    // The font for `utf8` (all of it, so that every line of a text element has the same font):
    // the standard font `standard` when WinAnsi holds every character, else an embedded TrueType
    // font that has them all (`family` preferred), else a built-in CJK font whose code page holds
    // them all, else the standard font with '?' for what it lacks.
    TextFont textFont(const std::string& utf8, const char* standard, const std::string& family);
    // The embedded font of a font file, loaded on first use; null when the library refused it.
    HPDF_Font embeddedFont(const std::string& file, int index);
    // A built-in CJK font of code page 932, 936, 949 or 950; null when the library refused it.
    HPDF_Font cjkFont(int codePage);
    // `utf8` in the bytes of the font's code page.
    static std::string fontBytes(const std::string& utf8, const TextFont& font);
    // Hands a tile's RGB pixels to the document as a picture whose pixels are kept deflated here
    // until the file is saved; false when the library refused it.
    bool addPagePicture(const std::vector<HPDF_BYTE>& rgb, int width, int height, HPDF_Image& image);
    // Saves the document into the file; false when the library or the file failed.
    bool saveDocument();

    HPDF_Doc pdf_ = nullptr;
    HPDF_Page page_ = nullptr;
    std::map<std::string, HPDF_Font> embeddedFonts_;       // by file and index; null: refused
    std::map<std::string, std::vector<std::string>> fontFiles_; // fontconfig's answers by query
    std::vector<std::string> embeddedFontNames_;
    std::map<int, HPDF_Font> cjkFonts_;                      // by code page
    bool utfEncodings_ = false;
    double originX_ = 0.0, originY_ = 0.0;
    CPattern* pattern_ = nullptr;
    GFdoc* doc_ = nullptr;
    std::vector<TKpart*> pageParts_; // the parts that reach the current page
    PatternLineIndex* lineIndex_ = nullptr; // the renderer's, for the whole file
    OutputProgress* progress_ = nullptr;
    bool cancelled_ = false;
    std::string path_;

public:
    // The page pictures' pixels, deflated, until the save puts each one back for the moment the
    // library writes it: the document holds one page's raw pixels at most, whatever the number
    // of pages.
    struct KeptPicture {
        std::vector<unsigned char> deflated;
        std::size_t rawSize = 0;
    };
    struct KeptPictures {
        std::unordered_map<HPDF_Image, KeptPicture> pictures;
        bool failed = false; // a picture could not be put back
    };

private:
    KeptPictures kept_;
};

// The built-in font by code page: "MS-PGothic"/"90ms-RKSJ-H" (932), "SimHei"/"GBK-EUC-H"
// (936), "Dotum"/"KSCms-UHC-HW-H" (949), "MingLiU"/"ETen-B5-H" (950), "Helvetica" otherwise.
struct PdfTextFont {
    const char* name;
    const char* encoding; // null for Helvetica (WinAnsiEncoding is used)
};
PdfTextFont pdfTextFontForCodePage(int codePage);
// The code page of the built-in CJK font that holds every character of `utf8`: `preferred` when
// it is one of 932, 936, 949, 950 and holds them, else the first of 932, 936, 950, 949 that
// does; 0 when none does.
int pdfCjkCodePageFor(const std::string& utf8, int preferred);
// Font files with TrueType outlines (which a PDF can embed) that have every character of `utf8`,
// best first as fontconfig sorts them for `family` and the language the characters suggest;
// each as "file" or, inside a collection, "file#index". Empty when no such font is installed.
std::vector<std::string> pdfFontFilesFor(const std::string& utf8, const std::string& family);
// The standard PDF font named by a text element's face ("times new roman" -> "Times-Roman", one of
// the 14 standard names in any case -> that name), or null for the code page's text font.
const char* pdfStandardFontForFace(const std::string& face);
// Dash lengths in points for a pattern in mm: valid leading pairs, max(1, trunc(v / 0.352777778)).
std::vector<HPDF_UINT16> pdfDashArray(const double* dashes);
// The chosen save name with ".pdf" appended unless it already ends in ".pdf" (any case).
std::string withPdfExtension(const std::string& path);
