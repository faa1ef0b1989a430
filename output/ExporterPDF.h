#pragma once

// Every used sheet of the pattern as one page of a PDF file (libharu): the paper in its
// orientation, faces, textures and images as raster tiles inside the printable area, and on top
// the alignment crosses, the page caption, the pattern lines, the registration marks, the texts,
// the edge IDs and the fold angles as the options and the document choose.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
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
    // that reach it. A written file whose texts hold characters that no installed font has
    // (drawn as '?') is followed by one message naming them.
    int write();

    // The fonts of the texts (public for the file's helpers).
    // A glyph range of a font's characters beyond the basic plane (its cmap of format 12).
    struct GlyphRange {
        char32_t first = 0, last = 0;
        std::uint32_t firstGlyph = 0;
    };
    // An embedded TrueType font. The library writes two bytes per character, the character's
    // UTF-16 unit, so a character beyond the basic plane is written as a code of the surrogate
    // range (which no character has), and that code is mapped to the character's glyph and
    // back to the character before the file is saved.
    struct EmbeddedFont {
        HPDF_Font font = nullptr;
        std::vector<GlyphRange> supplementary;
        struct StandIn {
            std::uint16_t code = 0;
            std::uint16_t glyph = 0;
        };
        using StandIns = std::map<char32_t, StandIn>;
        StandIns standIns; // the characters beyond the basic plane it draws
    };
    // The font of a run of text and how its characters are written for it.
    struct TextFont {
        HPDF_Font font = nullptr;
        int codePage = 1252; // 1252: WinAnsi bytes; 65001: an embedded font; else a CID font's
        EmbeddedFont* embedded = nullptr; // with 65001
    };
    // The fonts of a text's characters: each character with a font that has it; a character that
    // none has in `fallback` (the standard font, which shows '?' where WinAnsi lacks it).
    struct TextFonts {
        TextFont fallback;
        std::unordered_map<char32_t, TextFont> byCharacter;
    };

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

    // Characters of one font in a line, written for it.
    struct TextRun {
        TextFont font;
        std::u32string characters;
        std::string bytes;
    };
    // The fonts for the characters of `utf8` (all of a text element, so that a character has the
    // same font in every line): WinAnsi text in the standard font `standard`; otherwise each
    // character in the first of the embedded TrueType fonts (as fontconfig sorts them for
    // `family` and the language) that has it, else in `standard` when WinAnsi holds it, else in a
    // built-in CJK font whose code page holds it, else as '?' in `standard`, noted as missing.
    const TextFonts& textFonts(const std::string& utf8, const char* standard, const std::string& family);
    // The embedded font of a font file, loaded on first use; null when the library refused it.
    EmbeddedFont* embeddedFont(const std::string& file, int index);
    // True when the embedded font draws `c` (a character beyond the basic plane gets its code).
    static bool embeddedFontDraws(EmbeddedFont& font, char32_t c);
    // A built-in CJK font of code page 932, 936, 949 or 950; null when the library refused it.
    HPDF_Font cjkFont(int codePage);
    // `utf8` in the bytes of the font's code page.
    static std::string fontBytes(const std::string& utf8, const TextFont& font);
    // The line in runs of one font each, none longer than the library and readers take.
    static std::vector<TextRun> textRuns(const std::string& line, const TextFonts& fonts);
    // The width of the runs in points at `size`.
    static double runsWidth(const std::vector<TextRun>& runs, double size);
    // Draws the runs one after another from (x, y) inside a text object; `current` is the font
    // set on the page (null for none yet).
    void showRuns(double x, double y, const std::vector<TextRun>& runs, double size, HPDF_Font& current);
    // Gives the characters beyond the basic plane of each embedded font their glyphs, widths and
    // text, and keeps the parts of its composite glyphs; false when the library's font data could
    // not be changed.
    bool finishEmbeddedFonts();
    // Hands a tile's RGB pixels to the document as a picture whose pixels are kept deflated here
    // until the file is saved; false when the library refused it.
    bool addPagePicture(const std::vector<HPDF_BYTE>& rgb, int width, int height, HPDF_Image& image);
    // Saves the document into the file; false when the library or the file failed.
    bool saveDocument();

    HPDF_Doc pdf_ = nullptr;
    HPDF_Page page_ = nullptr;
    std::map<std::string, std::unique_ptr<EmbeddedFont>> embeddedFonts_; // by file and index; null font: refused
    std::vector<EmbeddedFont*> loadedFonts_;                              // in the order they were loaded
    std::map<std::string, TextFonts> textFonts_;                          // by query
    std::map<int, HPDF_Font> cjkFonts_;                                   // by code page
    std::set<char32_t> missing_;                                          // characters no font has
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
// The fontconfig language of a text: "ja" with kana, "ko" with Hangul; Han characters without
// either are Japanese in the Japanese interface, else Chinese ("zh-cn"); "" for other texts.
const char* pdfFontLanguageFor(const std::string& utf8, int uiLanguage);
// A font file with TrueType outlines (which a PDF can embed), as "file" or, inside a collection,
// "file#index", and the characters of the text it has.
struct PdfFontFile {
    std::string entry;
    std::u32string has;
};
// The font files that have some of the characters of `utf8`, best first as fontconfig sorts them
// for `family` and the language of the text in the interface language. Empty when none is
// installed.
std::vector<PdfFontFile> pdfFontFilesFor(const std::string& utf8, const std::string& family, int uiLanguage);
// The standard PDF font named by a text element's face ("times new roman" -> "Times-Roman", one of
// the 14 standard names in any case -> that name), or null for the code page's text font.
const char* pdfStandardFontForFace(const std::string& face);
// Dash lengths in points for a pattern in mm: valid leading pairs, max(1, trunc(v / 0.352777778)).
std::vector<HPDF_UINT16> pdfDashArray(const double* dashes);
// The chosen save name with ".pdf" appended unless it already ends in ".pdf" (any case).
std::string withPdfExtension(const std::string& path);
