/*
 * Turns the document's pattern into a PDF with the libharu library. write() creates the library's
 * document and calls writePages(), which draws each used page as raster tiles with vector lines,
 * marks, texts and labels on top. The drawing methods share the current page, its origin in the
 * pattern and the parts reaching it, and drawing text also collects the characters that the
 * embedded fonts must carry. So the fonts can be completed only after the last page, and the
 * document saved only after that. Page pictures wait deflated in memory, and hooks unpack them one
 * by one while the library serialises the document.
 */
#include "output/ExporterPDF.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <QImage>
#include <fontconfig/fontconfig.h>
#include <hpdf_doc.h>
#include <hpdf_font.h>
#include <hpdf_fontdef.h>
#include <set>
#include <zlib.h>

#include "core/document/Document.h"
#include "core/document/UsedPages.h"
#include "core/hooks/CoreUi.h"
#include "core/paths/PathUtils.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/PatternLines.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "output/OutputProgress.h"
#include "output/PageParts.h"
#include "output/PatternLabels.h"
#include "output/PrintLayout.h"
#include "output/VectorShapes.h"
#include "patternview/PatternRenderer.h"
#include "platform/Format.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"
#include "workfile/AtomicFile.h"

namespace {

// Paper lengths in millimetres are multiplied by this to get the points that the library's page
// calls take.
constexpr double k = kPdfPointsPerMM;
constexpr double kPi = 3.141592653589793;
// Side in pixels of the squares the background is drawn in. It bounds the working memory: a full
// tile is 512 * 512 * 3 = 786432 bytes of RGB.
constexpr int kTileSide = 512;
// The code page number of UTF-8. In a TextFont it marks an embedded font, whose text fontBytes()
// writes as UTF-8 and not in a national code page.
constexpr int kUtf8 = 65001;
// The most characters drawn with one string: far below the library's limit of 65535 bytes a
// string, and below the string length that readers take.
constexpr std::size_t kRunCharacters = 8192;
// The codes that stand for characters beyond the basic plane in an embedded font: the surrogate
// range, which no character has.
constexpr char32_t kFirstStandIn = 0xD800, kLastStandIn = 0xDFFF;
// The most characters that no font has named in the message about them.
constexpr std::size_t kNamedMissingCharacters = 20;

// Only reports and returns, so a failing library call comes back with a null or an error status.
// The error stays set in the document and blocks later calls until HPDF_ResetError, which is why
// callers that can go on without the result reset it.
void pdfErrorHandler(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void*)
{
    std::printf("ERROR: error_no=%04X, detail_no=%u\n", static_cast<unsigned>(errorNo), static_cast<unsigned>(detailNo));
}

std::string lowerCase(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes from 0x80 up would be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

void setFill(HPDF_Page page, std::uint32_t colour)
{
    // Red is in the lowest byte and blue in the third: 0x0000FF gives (1, 0, 0), pure red.
    HPDF_Page_SetRGBFill(page, (colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                         ((colour >> 16) & 0xFF) / 255.0f);
}

// Clips the page's drawing to the printable area of the sheet.
void clipToPrintableArea(HPDF_Page page, const CPaper& paper)
{
    // The page's y axis starts at the bottom edge and grows upwards, so marginTop serves here as
    // the distance from the bottom.
    HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(paper.marginSide * k), static_cast<HPDF_REAL>(paper.marginTop * k),
                        static_cast<HPDF_REAL>(paper.getPrintableWidth() * k),
                        static_cast<HPDF_REAL>(paper.getPrintableHeight() * k));
    // The clip takes the path just built and needs EndPath to finish that path without painting
    // it. A clip can only be narrowed, not lifted, so callers put GSave before this function and
    // GRestore after their drawing.
    HPDF_Page_Clip(page);
    HPDF_Page_EndPath(page);
}

// The pictures of the document being saved on this thread (the library's write hooks carry no
// context of their own).
thread_local ExporterPDF::KeptPictures* t_savingPictures = nullptr;

// Write hook of a page picture: its raw pixels back into the picture's stream, which the library
// then deflates into the file as it would have done with the pixels kept all along.
HPDF_STATUS restorePicturePixels(HPDF_Dict image)
{
    // Set only while saveDocument() serialises; a hook running at another time has nowhere to look
    // its picture up and reports an error.
    ExporterPDF::KeptPictures* kept = t_savingPictures;
    if (kept == nullptr)
        return HPDF_SetError(image->error, HPDF_INVALID_OBJECT, 0);
    const auto it = kept->pictures.find(image);
    if (it == kept->pictures.end()) {
        // Failures are noted here as well as in the library's error, and saveDocument() tests
        // both.
        kept->failed = true;
        return HPDF_SetError(image->error, HPDF_INVALID_OBJECT, 0);
    }
    const ExporterPDF::KeptPicture& picture = it->second;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        kept->failed = true;
        return HPDF_SetError(image->error, HPDF_INVALID_OBJECT, 0);
    }
    // zlib declares its input pointer without const, but inflate does not write to the input.
    z.next_in = const_cast<unsigned char*>(picture.deflated.data());
    z.avail_in = static_cast<uInt>(picture.deflated.size());
    std::vector<unsigned char> chunk(1 << 16);
    std::size_t restored = 0;
    int result = Z_OK;
    HPDF_STATUS status = HPDF_OK;
    // Unpacks 65536 bytes at a time until zlib reports the end of the data or an error. A full
    // tile of 786432 bytes fills the chunk 12 times; a last call may then produce nothing and just
    // report the end, hence the test for produced bytes. Cut-off data ends the loop too, with a
    // result other than Z_STREAM_END.
    while (result == Z_OK && status == HPDF_OK) {
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        result = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = chunk.size() - z.avail_out;
        if (produced > 0)
            status = HPDF_Stream_Write(image->stream, chunk.data(), static_cast<HPDF_UINT>(produced));
        restored += produced;
    }
    inflateEnd(&z);
    // The length must match as well, because the picture's width and height are already fixed in
    // its dictionary and a shorter or longer stream would not fit them.
    if (result != Z_STREAM_END || status != HPDF_OK || restored != picture.rawSize) {
        kept->failed = true;
        return status != HPDF_OK ? status : HPDF_SetError(image->error, HPDF_INVALID_OBJECT, 0);
    }
    return HPDF_OK;
}

// Write hook after a page picture is in the file: its raw pixels go again.
HPDF_STATUS dropPicturePixels(HPDF_Dict image)
{
    // Among the pictures that use these hooks, just the one being written holds its raw pixels, so
    // saving needs room for one unpacked tile and not for the pixels of the whole document.
    HPDF_MemStream_FreeData(image->stream);
    return HPDF_OK;
}


std::string utf8Of(const std::u32string& chars)
{
    std::string out;
    for (const char32_t c : chars)
        appendUtf8(out, c);
    return out;
}

// The fontconfig language of the characters: "ja" with kana, "ko" with Hangul, Han characters
// alone in the language of the interface (Japanese or else Chinese), "" otherwise.
const char* languageOf(const std::u32string& chars, int uiLanguage)
{
    // Kana or Hangul decides at once, while a Han character is only remembered, since a later
    // character may still settle the language: U+6F22 followed by U+3042 gives "ja", U+6F22 alone
    // depends on the interface.
    bool han = false;
    for (const char32_t c : chars) {
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F))
            return "ja";
        if ((c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F))
            return "ko";
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x3FFFF))
            han = true;
    }
    if (!han)
        return "";
    return uiLanguage == LangJapanese ? "ja" : "zh-cn";
}

// The library's embedded fonts write two bytes per character, the character's UTF-16 unit, as
// the character id, so that the text maps back to Unicode unit by unit. The map the library
// writes itself is a CID map, which text extraction does not read as one.
std::string identityToUnicodeCMap(const ExporterPDF::EmbeddedFont::StandIns& standIns)
{
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // In a bfrange only the low byte of the code may run, so each high byte gets its own range.
    // Without the 8 surrogate bytes 248 ranges remain, and as a block may hold at most 100 entries
    // they go out as 100, 100 and 48.
    std::vector<int> highBytes;
    for (int high = 0; high < 256; ++high)
        if (high < 0xD8 || high > 0xDF) // no surrogates
            highBytes.push_back(high);
    for (std::size_t i = 0; i < highBytes.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, highBytes.size() - i);
        cmap += std::to_string(n) + " beginbfrange\n";
        char line[40];
        for (std::size_t j = i; j < i + n; ++j) {
            std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", highBytes[j], highBytes[j], highBytes[j]);
            cmap += line;
        }
        cmap += "endbfrange\n";
    }
    // Each stand-in code as the character it stands for, in UTF-16.
    std::vector<std::pair<std::uint16_t, char32_t>> pairs;
    for (const auto& [c, standIn] : standIns)
        pairs.emplace_back(standIn.code, c);
    for (std::size_t i = 0; i < pairs.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, pairs.size() - i);
        cmap += std::to_string(n) + " beginbfchar\n";
        char line[40];
        for (std::size_t j = i; j < i + n; ++j) {
            const char32_t v = pairs[j].second - 0x10000;
            std::snprintf(line, sizeof line, "<%04X> <%04X%04X>\n", static_cast<unsigned>(pairs[j].first),
                          static_cast<unsigned>(0xD800 + (v >> 10)), static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
            cmap += line;
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
}

// Replaces the text of an embedded font's ToUnicode map by the identity map above.
bool setIdentityToUnicode(HPDF_Font font, const ExporterPDF::EmbeddedFont::StandIns& standIns = {})
{
    auto toUnicode = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(font, "ToUnicode", HPDF_OCLASS_DICT));
    if (toUnicode == nullptr || toUnicode->stream == nullptr)
        return false;
    HPDF_MemStream_FreeData(toUnicode->stream);
    toUnicode->filter = HPDF_STREAM_FILTER_FLATE_DECODE;
    return HPDF_Stream_WriteStr(toUnicode->stream, identityToUnicodeCMap(standIns).c_str()) == HPDF_OK;
}


// The library embeds only the glyphs a text uses, and of a composite glyph (many Han characters
// are made of parts) not the parts: marks every part of a used glyph as used too, so that the
// embedded font draws it.
void markCompositeParts(HPDF_FontDef fontDef)
{
    // Follows the references between glyphs with a work list that starts from the glyphs already
    // flagged as used. A part is flagged before it is queued, so each glyph is queued at most once
    // and parts that refer to each other cannot loop.
    auto* attr = fontDef != nullptr ? static_cast<HPDF_TTFontDefAttr>(fontDef->attr) : nullptr;
    if (attr == nullptr || attr->stream == nullptr || attr->glyph_tbl.flgs == nullptr)
        return;
    const unsigned count = attr->num_glyphs;
    std::vector<unsigned> pending;
    for (unsigned g = 0; g < count; ++g)
        if (attr->glyph_tbl.flgs[g] != 0)
            pending.push_back(g);
    // The library puts the number of bytes it really read into n, so a short read at the end of
    // the font counts as a failure.
    auto read = [&](HPDF_BYTE* bytes, HPDF_UINT size) {
        HPDF_UINT n = size;
        return HPDF_Stream_Read(attr->stream, bytes, &n) == HPDF_OK && n == size;
    };
    while (!pending.empty()) {
        const unsigned glyph = pending.back();
        pending.pop_back();
        // A glyph starts with its signed 16-bit contour count and a bounding box, 10 bytes
        // together. The top bit of the first byte is the sign, and a negative count means a
        // composite glyph.
        HPDF_BYTE header[10];
        if (HPDF_Stream_Seek(attr->stream, static_cast<HPDF_INT>(attr->glyph_tbl.base_offset + attr->glyph_tbl.offsets[glyph]),
                             HPDF_SEEK_SET) != HPDF_OK ||
            !read(header, sizeof header) || (header[0] & 0x80) == 0) // contours >= 0: a simple glyph
            continue;
        unsigned flags = 0;
        do {
            HPDF_BYTE part[4];
            if (!read(part, sizeof part))
                break;
            // Each part record opens with two big-endian words, the flags and the glyph index of
            // the part.
            flags = (unsigned(part[0]) << 8) | part[1];
            const unsigned index = (unsigned(part[2]) << 8) | part[3];
            if (index < count && attr->glyph_tbl.flgs[index] == 0) {
                attr->glyph_tbl.flgs[index] = 1;
                pending.push_back(index);
            }
            // The arguments (words or bytes) and the scale, whichever the flags say follow.
            HPDF_UINT skip = (flags & 0x0001) != 0 ? 4 : 2;
            // Bit 0x0008 adds one scale value, 0x0040 two and 0x0080 a matrix of four, at 2 bytes
            // each. Flags 0x0023, for example, mean word arguments, no scale and another part to
            // come, so 4 bytes are skipped. The longest case is 4 + 8 = 12 bytes, the size of
            // rest.
            skip += (flags & 0x0008) != 0 ? 2 : (flags & 0x0040) != 0 ? 4 : (flags & 0x0080) != 0 ? 8 : 0;
            HPDF_BYTE rest[12];
            if (!read(rest, skip))
                break;
        } while ((flags & 0x0020) != 0);
    }
    // Leaves the font's stream, which the library shares, at its start whatever glyph was read
    // last.
    HPDF_Stream_Seek(attr->stream, 0, HPDF_SEEK_SET);
}

// Reads a number of up to 4 bytes with the highest first, as font tables store them: 00 0C with
// size 2 is 12.
std::uint32_t bigEndian(const HPDF_BYTE* bytes, int size)
{
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The glyphs of the font's characters beyond the basic plane, from the first cmap subtable of
// format 12 (the library reads only the basic plane's); empty when the font has none.
std::vector<ExporterPDF::GlyphRange> supplementaryGlyphRanges(HPDF_FontDef fontDef)
{
    std::vector<ExporterPDF::GlyphRange> ranges;
    auto* attr = fontDef != nullptr ? static_cast<HPDF_TTFontDefAttr>(fontDef->attr) : nullptr;
    if (attr == nullptr || attr->stream == nullptr || attr->offset_tbl.table == nullptr)
        return ranges;
    const HPDF_TTFTable* cmap = nullptr;
    // Table tags are four characters without a terminating zero, so exactly four are compared.
    for (unsigned i = 0; i < attr->offset_tbl.num_tables; ++i)
        if (std::equal(attr->offset_tbl.table[i].tag, attr->offset_tbl.table[i].tag + 4, "cmap"))
            cmap = &attr->offset_tbl.table[i];
    // Reads inside the cmap table only. The bounds are tested by subtraction because at + size
    // could wrap around in 32 bits. The lambda follows the cmap pointer, so the null test below
    // has to come before its first call.
    auto read = [&](std::uint32_t at, HPDF_BYTE* bytes, std::uint32_t size) {
        HPDF_UINT n = size;
        return at <= cmap->length && size <= cmap->length - at &&
               HPDF_Stream_Seek(attr->stream, static_cast<HPDF_INT>(cmap->offset + at), HPDF_SEEK_SET) == HPDF_OK &&
               HPDF_Stream_Read(attr->stream, bytes, &n) == HPDF_OK && n == size;
    };
    HPDF_BYTE header[4];
    if (cmap == nullptr || cmap->offset > 0x7FFFFFFF || !read(0, header, sizeof header))
        return ranges;
    const std::uint32_t subtables = bigEndian(header + 2, 2);
    // Stops at the first subtable that yields ranges. The records of 8 bytes follow the 4-byte
    // header, each with the subtable's offset in its last 4 bytes.
    for (std::uint32_t i = 0; i < subtables && ranges.empty(); ++i) {
        HPDF_BYTE record[8], subtable[16];
        if (!read(4 + 8 * i, record, sizeof record))
            break;
        const std::uint32_t at = bigEndian(record + 4, 4);
        if (!read(at, subtable, sizeof subtable) || bigEndian(subtable, 2) != 12)
            continue;
        const std::uint32_t groups = bigEndian(subtable + 12, 4);
        // Checks the count against what the table can hold before memory is allocated for it. The
        // subtraction cannot wrap, because reading the 16-byte subtable header has just shown that
        // at + 16 lies within the table.
        if (groups > (cmap->length - at - 16) / 12)
            continue;
        std::vector<HPDF_BYTE> bytes(static_cast<std::size_t>(groups) * 12);
        if (!read(at + 16, bytes.data(), static_cast<std::uint32_t>(bytes.size())))
            continue;
        for (std::uint32_t g = 0; g < groups; ++g) {
            const HPDF_BYTE* group = bytes.data() + 12 * static_cast<std::size_t>(g);
            char32_t first = bigEndian(group, 4);
            const char32_t last = bigEndian(group + 4, 4);
            std::uint32_t glyph = bigEndian(group + 8, 4);
            // Leaves out groups that lie wholly in the basic plane, reach beyond Unicode or run
            // backwards.
            if (last < 0x10000 || last > 0x10FFFF || first > last)
                continue;
            // A group that starts in the basic plane is cut to its upper part, and the glyph moves
            // along with it: from first 0xFFF0 with glyph 100, 16 characters are dropped and
            // U+10000 gets glyph 116.
            if (first < 0x10000) {
                glyph += 0x10000 - first;
                first = 0x10000;
            }
            ranges.push_back({first, last, glyph});
        }
    }
    HPDF_Stream_Seek(attr->stream, 0, HPDF_SEEK_SET);
    // embeddedFontDraws() searches these ranges by bisection on their first character, so the
    // order matters.
    std::sort(ranges.begin(), ranges.end(),
              [](const ExporterPDF::GlyphRange& a, const ExporterPDF::GlyphRange& b) { return a.first < b.first; });
    return ranges;
}

// Maps the stand-in codes of an embedded font to their glyphs in its CIDToGIDMap and gives them
// their widths; false when the library's map could not be read or written.
bool mapStandIns(HPDF_Font font, const ExporterPDF::EmbeddedFont::StandIns& standIns)
{
    auto* attr = static_cast<HPDF_FontAttr>(font->attr);
    if (attr == nullptr || attr->map_stream == nullptr || attr->map_stream->stream == nullptr ||
        attr->descendant_font == nullptr)
        return false;
    HPDF_Stream stream = attr->map_stream->stream;
    std::vector<HPDF_BYTE> map(HPDF_Stream_Size(stream));
    HPDF_UINT size = static_cast<HPDF_UINT>(map.size());
    if (map.empty() || HPDF_Stream_Seek(stream, 0, HPDF_SEEK_SET) != HPDF_OK ||
        HPDF_Stream_Read(stream, map.data(), &size) != HPDF_OK || size != map.size())
        return false;
    for (const auto& [c, standIn] : standIns) {
        // A map too short to hold the code fails the export rather than being written past its
        // end.
        if (2u * standIn.code + 1 >= map.size())
            return false;
        // Code 0xD800 with glyph 0x1234 puts 0x12 at 0x1B000 and 0x34 at 0x1B001.
        map[2u * standIn.code] = static_cast<HPDF_BYTE>(standIn.glyph >> 8);
        map[2u * standIn.code + 1] = static_cast<HPDF_BYTE>(standIn.glyph & 0xFF);
    }
    // Emptied first, since writing appends to the stream.
    HPDF_MemStream_FreeData(stream);
    if (HPDF_Stream_Write(stream, map.data(), size) != HPDF_OK)
        return false;
    // The widths of every code whose glyph differs from the default width, as the library
    // writes them, now with the stand-ins' glyphs.
    auto widths = static_cast<HPDF_Array>(HPDF_Dict_GetItem(attr->descendant_font, "W", HPDF_OCLASS_ARRAY));
    if (widths == nullptr)
        return false;
    // The array alternates a start code with a list of widths for the codes from there on. If
    // codes 32, 33 and 35 have widths 300, 400 and 500 and code 34 has the default, it becomes 32
    // [300 400] 35 [500].
    HPDF_Array_Clear(widths);
    const HPDF_INT16 defaultWidth = attr->fontdef->missing_width;
    HPDF_Array run = nullptr;
    for (std::size_t code = 0; code < map.size() / 2; ++code) {
        const auto glyph = static_cast<HPDF_UINT16>((map[2 * code] << 8) | map[2 * code + 1]);
        const HPDF_INT16 width = HPDF_TTFontDef_GetGidWidth(attr->fontdef, glyph);
        // A glyph of the default width needs no entry and ends the current run, so that the next
        // one that differs opens a new run with its own start code.
        if (width == defaultWidth) {
            run = nullptr;
            continue;
        }
        if (run == nullptr) {
            // The run joins the widths array while still empty and is filled there by the
            // following codes.
            run = HPDF_Array_New(widths->mmgr);
            if (run == nullptr || HPDF_Array_AddNumber(widths, static_cast<HPDF_INT32>(code)) != HPDF_OK ||
                HPDF_Array_Add(widths, run) != HPDF_OK)
                return false;
        }
        if (HPDF_Array_AddNumber(run, width) != HPDF_OK)
            return false;
    }
    return true;
}
} // namespace

// The CJK names and encodings are ones the library knows only after cjkFont() has registered the
// matching set, so a case added here needs its counterpart there. A null encoding leaves the
// choice to the library.
PdfTextFont pdfTextFontForCodePage(int codePage)
{
    switch (codePage) {
    case 932: return {"MS-PGothic", "90ms-RKSJ-H"};
    case 936: return {"SimHei", "GBK-EUC-H"};
    case 949: return {"Dotum", "KSCms-UHC-HW-H"};
    case 950: return {"MingLiU", "ETen-B5-H"};
    default: return {"Helvetica", nullptr};
    }
}

// Returns the first code page that can express the whole text, or 0 when none can. A preferred
// page that is one of the four is tried first, so 950 gives the order 950, 932, 936, 950, 949,
// where the repeat does not change the result; another preferred page is ignored.
int pdfCjkCodePageFor(const std::string& utf8, int preferred)
{
    std::vector<int> order{932, 936, 950, 949};
    if (std::find(order.begin(), order.end(), preferred) != order.end())
        order.insert(order.begin(), preferred);
    for (const int codePage : order)
        if (utf8ToCodePage(utf8, codePage).has_value())
            return codePage;
    return 0;
}

const char* pdfFontLanguageFor(const std::string& utf8, int uiLanguage)
{
    return languageOf(utf8ToUtf32(utf8), uiLanguage);
}

// Asks fontconfig for the installed TrueType fonts, best match first, and notes for each which of
// the characters it has. An entry is the path of a .ttf file, or for a collection the path with
// the font's number, as in "a.ttc#2". The list is empty for an empty text, or when fontconfig does
// not start.
std::vector<PdfFontFile> pdfFontFilesFor(const std::string& utf8, const std::string& family, int uiLanguage)
{
    std::vector<PdfFontFile> files;
    const std::u32string chars = utf8ToUtf32(utf8);
    if (chars.empty() || !FcInit())
        return files;
    // The character set and the pattern belong to this function; when just one of the two could be
    // made, that one is released before returning.
    FcCharSet* needed = FcCharSetCreate();
    FcPattern* pattern = FcPatternCreate();
    if (needed == nullptr || pattern == nullptr) {
        if (needed != nullptr)
            FcCharSetDestroy(needed);
        if (pattern != nullptr)
            FcPatternDestroy(pattern);
        return files;
    }
    for (const char32_t c : chars)
        FcCharSetAddChar(needed, c);
    // The set removes repeats, so each character is listed once per font, in ascending order.
    const std::set<char32_t> distinct(chars.begin(), chars.end());
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    const char* language = languageOf(chars, uiLanguage);
    if (*language != '\0')
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    FcPatternAddCharSet(pattern, FC_CHARSET, needed);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // The pattern must be complete before the two substitutions, and fontconfig requires both
    // before matching or sorting.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    // Only TrueType outlines embed (a named instance of a variable font is not a font file): the
    // fonts are sorted among themselves, so that the language goes to the best of them and not
    // to a font of another format.
    FcFontSet* embeddable = FcFontSetCreate();
    // This set belongs to fontconfig and must not be destroyed here.
    FcFontSet* installed = FcConfigGetFonts(nullptr, FcSetSystem);
    for (int i = 0; embeddable != nullptr && installed != nullptr && i < installed->nfont; ++i) {
        FcPattern* font = installed->fonts[i];
        FcChar8* format = nullptr;
        FcBool variable = FcFalse;
        FcPatternGetBool(font, FC_VARIABLE, 0, &variable);
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
            std::string(reinterpret_cast<const char*>(format)) == "TrueType" && !variable) {
            // A font set gives up one reference to each of its fonts when it is destroyed. The
            // font therefore gets an extra reference before joining the set, which is handed back
            // if the set does not accept it.
            FcPatternReference(font);
            if (!FcFontSetAdd(embeddable, font))
                FcPatternDestroy(font);
        }
    }
    FcResult result = FcResultNoMatch;
    // The first FcFalse keeps fonts that add no new characters to those before them, so that a
    // later font can step in when an earlier one fails to load in embeddedFont().
    FcFontSet* sorted = embeddable != nullptr && embeddable->nfont > 0
                            ? FcFontSetSort(nullptr, &embeddable, 1, pattern, FcFalse, nullptr, &result)
                            : nullptr;
    for (int i = 0; sorted != nullptr && i < sorted->nfont; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcChar8* file = nullptr;
        FcCharSet* has = nullptr;
        int index = 0;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch)
            continue;
        // The low 16 bits number the font within its file, and fontconfig uses the bits above for
        // named instances of a variable font, hence the limit of 0xFFFF.
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        if (index > 0xFFFF)
            continue;
        PdfFontFile entry;
        entry.entry = reinterpret_cast<const char*>(file);
        const std::string extension = lowerCase(getFileExtension(entry.entry));
        if (extension == ".ttc")
            entry.entry += "#" + std::to_string(index);
        else if (extension != ".ttf" || index != 0)
            continue;
        for (const char32_t c : distinct)
            if (FcCharSetHasChar(has, c))
                entry.has.push_back(c);
        // Fonts with none of the characters are dropped, and so is a file entry already listed,
        // which keeps its earlier and better place.
        if (!entry.has.empty() && std::none_of(files.begin(), files.end(),
                                               [&](const PdfFontFile& f) { return f.entry == entry.entry; }))
            files.push_back(std::move(entry));
    }
    if (sorted != nullptr)
        FcFontSetDestroy(sorted);
    if (embeddable != nullptr)
        FcFontSetDestroy(embeddable);
    FcPatternDestroy(pattern);
    FcCharSetDestroy(needed);
    return files;
}

// Compares without regard to case but returns the spelling of the list, since the library looks
// its fonts up by exact name. "Times New Roman" counts as Times-Roman; for other faces the result
// is null and drawTexts() takes Helvetica.
const char* pdfStandardFontForFace(const std::string& face)
{
    static const char* const kStandard[] = {
        "Courier",      "Courier-Bold",    "Courier-Oblique",       "Courier-BoldOblique", "Helvetica",
        "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman",         "Times-Bold",
        "Times-Italic", "Times-BoldItalic", "Symbol",                "ZapfDingbats"};
    const std::string lower = lowerCase(face);
    if (lower == "times new roman")
        return "Times-Roman";
    for (const char* name : kStandard)
        if (lower == lowerCase(name))
            return name;
    return nullptr;
}

// Converts dash and gap lengths from millimetres to whole points, cutting off fractions. 3 mm is
// 8.5 points and becomes 8, while 0.2 mm would become 0 and is raised to 1. Without pairs the
// result is empty, which drawFoldLines() uses for a solid line.
std::vector<HPDF_UINT16> pdfDashArray(const double* dashes)
{
    std::vector<HPDF_UINT16> out;
    for (const auto& [dash, gap] : dashPairs(dashes))
        for (double v : {dash, gap})
            out.push_back(static_cast<HPDF_UINT16>(std::clamp(std::trunc(v / 0.352777778), 1.0, 65535.0)));
    return out;
}

// "a.PDF" stays as it is, while "a.txt" becomes "a.txt.pdf", so another extension is kept and not
// replaced.
std::string withPdfExtension(const std::string& path)
{
    return lowerCase(getFileExtension(path)) == ".pdf" ? path : path + ".pdf";
}

// The document is borrowed and must outlive the exporter. A null one is accepted here and makes
// write() return 1.
ExporterPDF::ExporterPDF(std::string path, GFdoc* doc)
    : pattern_(doc != nullptr ? doc->pattern : nullptr), doc_(doc), path_(std::move(path))
{
}

ExporterPDF::~ExporterPDF()
{
    // write() frees the library's document itself and clears the pointer; this catches the case
    // that it was left early, for instance by an exception.
    if (pdf_ != nullptr)
        HPDF_Free(pdf_);
}

HPDF_Font ExporterPDF::standardFont(const char* name)
{
    // May return null. The error is then cleared, because later library calls would fail while it
    // is set, and callers must test the font before using it.
    HPDF_Font font = HPDF_GetFont(pdf_, name, "WinAnsiEncoding");
    if (font == nullptr)
        HPDF_ResetError(pdf_);
    return font;
}

ExporterPDF::EmbeddedFont* ExporterPDF::embeddedFont(const std::string& file, int index)
{
    const std::string key = file + "#" + std::to_string(index);
    // Failed fonts are remembered too, as entries with a null font, so a file that does not load
    // is not tried again for every text.
    if (const auto it = embeddedFonts_.find(key); it != embeddedFonts_.end())
        return it->second->font != nullptr ? it->second.get() : nullptr;
    // The "UTF-8" encoding requested below exists only after this call, which is made once per
    // document.
    if (!utfEncodings_) {
        HPDF_UseUTFEncodings(pdf_);
        utfEncodings_ = true;
    }
    const bool collection = lowerCase(getFileExtension(file)) == ".ttc";
    const char* name = collection ? HPDF_LoadTTFontFromFile2(pdf_, file.c_str(), static_cast<HPDF_UINT>(index), HPDF_TRUE)
                                  : HPDF_LoadTTFontFromFile(pdf_, file.c_str(), HPDF_TRUE);
    HPDF_Font font = name != nullptr ? HPDF_GetFont(pdf_, name, "UTF-8") : nullptr;
    // A font whose ToUnicode map cannot be replaced is treated like one that did not load.
    if (font != nullptr && !setIdentityToUnicode(font))
        font = nullptr;
    if (font == nullptr)
        HPDF_ResetError(pdf_);
    auto& entry = embeddedFonts_[key];
    entry = std::make_unique<EmbeddedFont>();
    entry->font = font;
    if (font == nullptr)
        return nullptr;
    entry->supplementary = supplementaryGlyphRanges(static_cast<HPDF_FontAttr>(font->attr)->fontdef);
    // Lists just the usable fonts, for finishEmbeddedFonts(). The pointers stay valid while
    // embeddedFonts_ grows, because each entry is allocated on its own.
    loadedFonts_.push_back(entry.get());
    return entry.get();
}

bool ExporterPDF::embeddedFontDraws(EmbeddedFont& font, char32_t c)
{
    HPDF_FontDef fontDef = static_cast<HPDF_FontAttr>(font.font->attr)->fontdef;
    // Glyph 0 is the font's picture for missing characters, so it counts as not having the
    // character.
    if (c <= 0xFFFF)
        return HPDF_TTFontDef_GetGlyphid(fontDef, static_cast<HPDF_UINT16>(c)) != 0;
    if (font.standIns.count(c) != 0)
        return true;
    // Finds the first range that starts after the character; the one before it is the only one
    // that can contain it. In a range from U+20000 with first glyph 500, U+20003 is glyph 503.
    const auto range = std::upper_bound(font.supplementary.begin(), font.supplementary.end(), c,
                                        [](char32_t value, const GlyphRange& r) { return value < r.first; });
    if (range == font.supplementary.begin() || c > std::prev(range)->last)
        return false;
    auto* attr = static_cast<HPDF_TTFontDefAttr>(fontDef->attr);
    const std::uint32_t glyph = std::prev(range)->firstGlyph + (c - std::prev(range)->first);
    // Codes are handed out in sequence, so the count so far is the offset of the next one. The
    // range D800 to DFFF has room for 2048 characters per font; after that the answer is no and
    // another font may take the character.
    const std::size_t used = font.standIns.size();
    if (glyph == 0 || glyph >= attr->num_glyphs || used > kLastStandIn - kFirstStandIn)
        return false;
    font.standIns[c] = {static_cast<std::uint16_t>(kFirstStandIn + used), static_cast<std::uint16_t>(glyph)};
    attr->glyph_tbl.flgs[glyph] = 1; // the glyph goes into the embedded subset
    return true;
}

HPDF_Font ExporterPDF::cjkFont(int codePage)
{
    if (const auto it = cjkFonts_.find(codePage); it != cjkFonts_.end())
        return it->second;
    // Registers the encodings and fonts of one language, which has to happen before the font is
    // requested. These fonts are referred to by name and not embedded, so the reader program
    // supplies the shapes.
    switch (codePage) {
    case 932: HPDF_UseJPEncodings(pdf_); HPDF_UseJPFonts(pdf_); break;
    case 936: HPDF_UseCNSEncodings(pdf_); HPDF_UseCNSFonts(pdf_); break;
    case 949: HPDF_UseKREncodings(pdf_); HPDF_UseKRFonts(pdf_); break;
    case 950: HPDF_UseCNTEncodings(pdf_); HPDF_UseCNTFonts(pdf_); break;
    default: return nullptr;
    }
    const PdfTextFont choice = pdfTextFontForCodePage(codePage);
    HPDF_Font font = HPDF_GetFont(pdf_, choice.name, choice.encoding);
    if (font == nullptr)
        HPDF_ResetError(pdf_);
    // A null result is kept as well, so a failing code page is registered and tried only once per
    // document.
    cjkFonts_[codePage] = font;
    return font;
}

// Chooses a font for each character of a text: an embedded one if possible, then the standard or a
// built-in CJK font. Characters without an entry in byCharacter use the fallback. drawTexts()
// keeps the returned references during further calls, so textFonts_ must be a container whose
// elements do not move when it grows.
const ExporterPDF::TextFonts& ExporterPDF::textFonts(const std::string& utf8, const char* standard,
                                                     const std::string& family)
{
    const std::u32string chars = utf8ToUtf32(utf8);
    const std::set<char32_t> distinct(chars.begin(), chars.end());
    // The key holds the distinct characters in ascending order, so texts made of the same
    // characters share one result whatever their order or length.
    std::string query = std::string(standard) + '\n' + family;
    for (const char32_t c : distinct)
        query += ' ' + std::to_string(static_cast<std::uint32_t>(c));
    if (const auto it = textFonts_.find(query); it != textFonts_.end())
        return it->second;
    TextFonts& fonts = textFonts_[query];
    // Code page 1252 matches the WinAnsiEncoding that standardFont() requests. A text that fits it
    // entirely needs no other font and returns with byCharacter empty.
    fonts.fallback = {standardFont(standard), 1252, nullptr};
    if (utf8ToCodePage(utf8, 1252).has_value())
        return fonts;
    // Each character in the first embedded font that has it, fontconfig's best first.
    std::set<char32_t> pending = distinct;
    // The characters of code page 1252 are looked up here too. Once a text needs an embedded font,
    // its Latin letters also come from embedded fonts that have them.
    for (const PdfFontFile& file : pdfFontFilesFor(utf8Of(chars), family, uiLanguage())) {
        if (pending.empty())
            break;
        if (std::none_of(file.has.begin(), file.has.end(), [&](char32_t c) { return pending.count(c) != 0; }))
            continue;
        const std::size_t hash = file.entry.rfind('#');
        // A '#' may also be part of an ordinary path, so it separates a font number only when the
        // part before it ends in .ttc.
        const bool indexed = hash != std::string::npos && lowerCase(getFileExtension(file.entry.substr(0, hash))) == ".ttc";
        EmbeddedFont* font = indexed ? embeddedFont(file.entry.substr(0, hash), std::stoi(file.entry.substr(hash + 1)))
                                     : embeddedFont(file.entry, 0);
        if (font == nullptr)
            continue;
        for (const char32_t c : file.has)
            if (pending.count(c) != 0 && embeddedFontDraws(*font, c)) {
                fonts.byCharacter[c] = {font->font, kUtf8, font};
                pending.erase(c);
            }
    }
    // The rest in the standard font or a built-in CJK font, or as '?'.
    for (const char32_t c : pending) {
        std::string one;
        appendUtf8(one, c);
        if (utf8ToCodePage(one, 1252).has_value())
            continue;
        // Each leftover character is tried alone, so one that no code page has does not spoil the
        // others. Those still without a font are collected for the message at the end of write().
        const int codePage = pdfCjkCodePageFor(one, doc_->codePage);
        if (HPDF_Font font = codePage != 0 ? cjkFont(codePage) : nullptr)
            fonts.byCharacter[c] = {font, codePage, nullptr};
        else
            missing_.insert(c);
    }
    return fonts;
}

std::string ExporterPDF::fontBytes(const std::string& utf8, const TextFont& font)
{
    if (font.codePage != kUtf8)
        return utf8ToCodePage(utf8, font.codePage, true).value_or(std::string());
    // UTF-8, with the stand-in code of each character beyond the basic plane.
    std::string bytes;
    for (const char32_t c : utf8ToUtf32(utf8)) {
        char32_t code = c;
        if (c > 0xFFFF && font.embedded != nullptr)
            if (const auto it = font.embedded->standIns.find(c); it != font.embedded->standIns.end())
                code = it->second.code;
        appendUtf8(bytes, code);
    }
    return bytes;
}

std::vector<ExporterPDF::TextRun> ExporterPDF::textRuns(const std::string& line, const TextFonts& fonts)
{
    std::vector<TextRun> runs;
    for (const char32_t c : utf8ToUtf32(line)) {
        const auto it = fonts.byCharacter.find(c);
        const TextFont& font = it != fonts.byCharacter.end() ? it->second : fonts.fallback;
        if (runs.empty() || runs.back().font.font != font.font || runs.back().font.codePage != font.codePage ||
            runs.back().characters.size() >= kRunCharacters)
            runs.push_back({font, {}, {}});
        runs.back().characters.push_back(c);
    }
    for (TextRun& run : runs)
        run.bytes = fontBytes(utf8Of(run.characters), run.font);
    return runs;
}

double ExporterPDF::runsWidth(const std::vector<TextRun>& runs, double size)
{
    double width = 0.0;
    for (const TextRun& run : runs) {
        // showRuns() passes over runs without a font as well, so the measured width agrees with
        // what is drawn.
        if (run.font.font == nullptr)
            continue;
        HPDF_UINT units = 0;
        if (run.font.embedded != nullptr) {
            HPDF_FontDef fontDef = static_cast<HPDF_FontAttr>(run.font.font->attr)->fontdef;
            for (const char32_t c : run.characters) {
                const auto standIn = run.font.embedded->standIns.find(c);
                units += static_cast<HPDF_UINT>(
                    standIn != run.font.embedded->standIns.end()
                        ? HPDF_TTFontDef_GetGidWidth(fontDef, standIn->second.glyph)
                        : HPDF_TTFontDef_GetCharWidth(fontDef, static_cast<HPDF_UINT16>(c)));
            }
        } else {
            units = HPDF_Font_TextWidth(run.font.font, reinterpret_cast<const HPDF_BYTE*>(run.bytes.c_str()),
                                        static_cast<HPDF_UINT>(run.bytes.size()))
                        .width;
        }
        // As the library measures a string on the page.
        width += units * static_cast<HPDF_REAL>(size) / 1000;
    }
    return width;
}

// Must be called between BeginText and EndText. The caller carries current from line to line so
// that the font is set only when it changes. The size is not compared, so current has to start as
// null whenever the size may differ.
void ExporterPDF::showRuns(double x, double y, const std::vector<TextRun>& runs, double size, HPDF_Font& current)
{
    bool first = true;
    for (const TextRun& run : runs) {
        if (run.font.font == nullptr)
            continue;
        if (run.font.font != current) {
            HPDF_Page_SetFontAndSize(page_, run.font.font, static_cast<HPDF_REAL>(size));
            current = run.font.font;
        }
        // The first run starts the line; the others go on where the one before ended.
        if (first)
            HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y), run.bytes.c_str());
        else
            HPDF_Page_ShowText(page_, run.bytes.c_str());
        first = false;
    }
}

bool ExporterPDF::finishEmbeddedFonts()
{
    for (EmbeddedFont* font : loadedFonts_) {
        if (!font->standIns.empty() &&
            (!mapStandIns(font->font, font->standIns) || !setIdentityToUnicode(font->font, font->standIns)))
            return false;
        markCompositeParts(static_cast<HPDF_FontAttr>(font->font->attr)->fontdef);
    }
    return true;
}

// Returns 0 when the file is written, 1 on failure and 2 when the user cancelled. The target file
// is touched only in saveDocument(), so cancelling leaves an existing file alone.
int ExporterPDF::write()
{
    if (doc_ == nullptr || pattern_ == nullptr)
        return 1;
    pdf_ = HPDF_New(pdfErrorHandler, nullptr);
    if (pdf_ == nullptr)
        return 1;
    // The font handles belong to one library document. A second call of write() starts a new one
    // and must not find handles of the freed one in the caches.
    embeddedFonts_.clear();
    loadedFonts_.clear();
    textFonts_.clear();
    cjkFonts_.clear();
    missing_.clear();
    utfEncodings_ = false;
    HPDF_SetCompressionMode(pdf_, HPDF_COMP_ALL);
    // Only the code page matters here; fontBytes() does not use the font itself for a national
    // code page.
    const TextFont winAnsi{nullptr, 1252};
    if (!doc_->author.empty())
        HPDF_SetInfoAttr(pdf_, HPDF_INFO_AUTHOR, fontBytes(doc_->author, winAnsi).c_str());
    if (!doc_->comment.empty())
        HPDF_SetInfoAttr(pdf_, HPDF_INFO_SUBJECT, fontBytes(doc_->comment, winAnsi).c_str());
    // Author and comment are extras: an error in setting them is cleared so that it does not block
    // the pages.
    HPDF_ResetError(pdf_);

    cancelled_ = false;
    bool ok = writePages();
    if (cancelled_) {
        HPDF_Free(pdf_);
        pdf_ = nullptr;
        // The pictures are found by the address of the library's image objects, which are gone
        // once the document is freed.
        kept_.pictures.clear();
        return 2;
    }
    ok = ok && finishEmbeddedFonts() && saveDocument();
    HPDF_Free(pdf_);
    pdf_ = nullptr;
    kept_.pictures.clear();
    if (!ok)
        return 1;
    if (!missing_.empty()) {
        // Each character as itself and by its number, which names it where no font shows it.
        std::string named;
        std::size_t count = 0;
        for (const char32_t c : missing_) {
            if (!named.empty())
                named += ", ";
            // After 20 characters the list ends with an ellipsis in place of the rest.
            if (++count > kNamedMissingCharacters) {
                named += "\u2026";
                break;
            }
            char number[16];
            std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(c));
            // Control characters are named by number alone, since they would disturb the message.
            if (c >= 0x20)
                appendUtf8(named, c);
            named += std::string(" (") + number + ")";
        }
        showMessage(610, MsgButtons::Ok, MsgIcon::Warning, {named});
    }
    return 0;
}

bool ExporterPDF::saveDocument()
{
    // Sets the hooks' pointer for the time of the save and clears it on every way out, so it
    // cannot outlast this exporter's pictures.
    struct Saving {
        explicit Saving(KeptPictures& kept) { t_savingPictures = &kept; }
        ~Saving() { t_savingPictures = nullptr; }
    };
    kept_.failed = false;
    {
        Saving saving(kept_);
        // The library serialises into its own memory stream here, and the picture hooks run during
        // this call. The target is opened only after it has succeeded.
        if (HPDF_SaveToStream(pdf_) != HPDF_OK || kept_.failed)
            return false;
    }
    // The file in pieces, straight from the library's stream.
    const HPDF_UINT32 size = HPDF_GetStreamSize(pdf_);
    HPDF_ResetStream(pdf_);
    AtomicFileWriter file(path_);
    if (!file.open())
        return false;
    std::vector<HPDF_BYTE> piece(1 << 20);
    std::size_t written = 0;
    // Copies up to 1 MiB per turn; a document of 2.5 MiB takes three turns. The end-of-stream
    // status can come together with the last valid bytes, so the piece is written before the loop
    // ends. Reading nothing counts as a failure, which also prevents an endless loop.
    while (written < size) {
        HPDF_UINT32 read = static_cast<HPDF_UINT32>(std::min<std::size_t>(piece.size(), size - written));
        const HPDF_STATUS status = HPDF_ReadFromStream(pdf_, piece.data(), &read);
        if ((status != HPDF_OK && status != HPDF_STREAM_EOF) || read == 0 || !file.write(piece.data(), read))
            return false;
        written += read;
        if (status == HPDF_STREAM_EOF)
            break;
    }
    // The file is committed only when every byte the library announced has been written.
    return written == size && file.commit();
}

// Returns false only when the library could not make the image. The library keeps its own copy of
// the pixels, so the caller may reuse rgb for the next tile.
bool ExporterPDF::addPagePicture(const std::vector<HPDF_BYTE>& rgb, int width, int height, HPDF_Image& image)
{
    image = HPDF_LoadRawImageFromMem(pdf_, rgb.data(), width, height, HPDF_CS_DEVICE_RGB, 8);
    if (image == nullptr)
        return false;
    KeptPicture picture;
    picture.rawSize = rgb.size();
    // compressBound gives the largest size the result can have, so the buffer cannot be too small;
    // it is cut to the real size afterwards.
    uLongf deflatedSize = compressBound(static_cast<uLong>(rgb.size()));
    picture.deflated.resize(deflatedSize);
    // Speed is preferred because this packing lives only in memory. The library deflates the
    // restored pixels itself when saving, so the file does not grow from it.
    if (compress2(picture.deflated.data(), &deflatedSize, rgb.data(), static_cast<uLong>(rgb.size()), Z_BEST_SPEED) !=
        Z_OK)
        return true; // the picture keeps its raw pixels in the document
    picture.deflated.resize(deflatedSize);
    picture.deflated.shrink_to_fit();
    kept_.pictures[image] = std::move(picture);
    // The raw pixels go only after the deflated copy is stored, and from here on the picture
    // depends on the hook to fill its stream again.
    HPDF_MemStream_FreeData(image->stream);
    image->before_write_fn = restorePicturePixels;
    image->after_write_fn = dropPicturePixels;
    return true;
}

bool ExporterPDF::writePages()
{
    // Must come first: it sets up the page list and the page count used by the progress display
    // and the loop.
    rebuildUsedPages(doc_);
    const CPaper& paper = doc_->settings.paper;
    OutputProgress progress(kExportingProgressTitle, usedPageCount);
    progress_ = &progress;
    // progress_ and lineIndex_ point to objects local to this method, so they are cleared on every
    // return, including cancelling and failing.
    struct Forget {
        OutputProgress*& progress;
        PatternLineIndex*& index;
        ~Forget()
        {
            progress = nullptr;
            index = nullptr;
        }
    } forget{progress_, lineIndex_};
    CPatternRenderer renderer(doc_);
    lineIndex_ = &renderer.lineIndex();
    const double reach = pagePartReach(doc_->settings.bleed);
    for (int n = 1; n <= usedPageCount; ++n) {
        if (!progress.step(n - 1)) {
            cancelled_ = true;
            return false;
        }
        // Also used by drawFoldLines(), so the raster background and the vector lines of a page
        // are made from the same parts.
        pageParts_ = partsReachingPage(*pattern_, paper, getUsedPage(n), reach);
        renderer.limitToParts(pageParts_);
        page_ = HPDF_AddPage(pdf_);
        if (page_ == nullptr)
            return false;
        HPDF_Page_SetHeight(page_, static_cast<HPDF_REAL>(paper.getPaperHeight() * k));
        HPDF_Page_SetWidth(page_, static_cast<HPDF_REAL>(paper.getPaperWidth() * k));
        const PageCell cell = getUsedPage(n);
        // The pattern point at the top-left corner of this page's printable area. With a printable
        // width of 200 mm, a page in column 1 and row 0 starts at (200, 0).
        originX_ = paper.getPrintableWidth() * cell.column;
        originY_ = paper.getPrintableHeight() * cell.row;
        // Comes before everything else on the page, because in a PDF later drawing covers earlier
        // drawing and the tiles are opaque. Cancelling during the tiles is reported through
        // cancelled_.
        drawRasterBackground(renderer);
        if (cancelled_)
            return false;
        if (bPrintTombo && usedPageCount != 1)
            drawPageJoinCrosses();
        if (bPrintPageNumber)
            drawPageNumber(n);
        // With bLineAlpha the lines are already part of the background picture, so they are not
        // drawn a second time as vectors.
        if (!printWithoutFoldLines && !bLineAlpha)
            drawFoldLines();
        if (bShowRegistrationMark)
            drawRegistrationMarks();
        if (!pattern_->texts.empty())
            drawTexts();
        if (doc_->settings.showEdgeIds)
            drawEdgeIds();
        if (doc_->settings.showFoldAngles)
            drawFoldAngles();
    }
    renderer.clearCaches();
    return true;
}

void ExporterPDF::drawRasterBackground(CPatternRenderer& renderer)
{
    const CPaper& paper = doc_->settings.paper;
    const double printW = paper.getPrintableWidth(), printH = paper.getPrintableHeight();
    const double sm = paper.marginSide, tm = paper.marginTop, PH = paper.getPaperHeight();
    // Whole pixels of the printable area at full resolution, then divided by 1, 2, 4 or 8. A width
    // of 200 mm gives 2267 pixels, and with divisor 4 it gives 566.
    int w = static_cast<int>(std::trunc(printW * 11.338582677165356));
    int h = static_cast<int>(std::trunc(printH * 11.338582677165356));
    const int divisor = iResolutionID == 1 ? 2 : iResolutionID == 2 ? 4 : iResolutionID == 3 ? 8 : 1;
    w /= divisor;
    h /= divisor;
    if (w < 1 || h < 1 || !(printW > 0.0))
        return;
    // Pixels per millimetre, taken from the rounded width so that the tiles span the printable
    // width exactly: 566 pixels over 200 mm are 2.83. The height uses the same scale, which keeps
    // the pixels square.
    const double s = w / printW;
    QImage tile(kTileSide, kTileSide, QImage::Format_RGB32);
    const bool linesInBitmap = bLineAlpha && !printWithoutFoldLines;
    std::vector<HPDF_BYTE> rgb;
    for (const Tile& t : bitmapTiles(w, h, kTileSide)) {
        if (progress_ != nullptr && !progress_->keepAlive()) {
            cancelled_ = true;
            return;
        }
        renderer.renderToImage(tile, s, {t.x / s + originX_, t.y / s + originY_}, false, linesInBitmap);
        // A full square is always rendered, but at the right and bottom edges only the part inside
        // the area is kept: with w = 2267 a tile at x = 2048 keeps 219 columns.
        const int tw = std::min(w - t.x, kTileSide), th = std::min(h - t.y, kTileSide);
        rgb.resize(static_cast<std::size_t>(tw) * th * 3);
        HPDF_BYTE* out = rgb.data();
        for (int y = 0; y < th; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(tile.constScanLine(y));
            for (int x = 0; x < tw; ++x) {
                *out++ = static_cast<HPDF_BYTE>(qRed(line[x]));
                *out++ = static_cast<HPDF_BYTE>(qGreen(line[x]));
                *out++ = static_cast<HPDF_BYTE>(qBlue(line[x]));
            }
        }
        HPDF_Image image = nullptr;
        if (!addPagePicture(rgb, tw, th, image)) {
            HPDF_ResetError(pdf_);
            continue;
        }
        // The library places a picture by its lower-left corner, measured from the bottom of the
        // page. A tile at t.y = 0 that is 50 mm high, on paper of 297 mm with a margin of 5 mm,
        // has its lower edge at 297 - 5 - 50 = 242 mm.
        HPDF_Page_DrawImage(page_, image, static_cast<HPDF_REAL>((t.x / s + sm) / 25.4 * 72),
                            static_cast<HPDF_REAL>((PH - 2 * tm + tm - (th / s + t.y / s)) / 25.4 * 72),
                            static_cast<HPDF_REAL>(tw / s / 25.4 * 72), static_cast<HPDF_REAL>(th / s / 25.4 * 72));
    }
}

void ExporterPDF::drawPageJoinCrosses()
{
    const CPaper& paper = doc_->settings.paper;
    const double sm = paper.marginSide, tm = paper.marginTop;
    const double PW = paper.getPaperWidth(), PH = paper.getPaperHeight();
    HPDF_Page_SetLineWidth(page_, static_cast<HPDF_REAL>(CutTomboThicknessMM * k));
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            // The four corners of the printable area, where neighbouring sheets meet. Each cross
            // reaches 20 mm to every side and so runs into the margin. The corners lie
            // symmetrically on the page, so y needs no flipping.
            const double xv = sm + i * (PW - 2 * sm), yv = tm + j * (PH - 2 * tm);
            HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>((xv - 20) * k), static_cast<HPDF_REAL>(yv * k));
            HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>((xv + 20) * k), static_cast<HPDF_REAL>(yv * k));
            HPDF_Page_Stroke(page_);
            HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(xv * k), static_cast<HPDF_REAL>((yv - 20) * k));
            HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(xv * k), static_cast<HPDF_REAL>((yv + 20) * k));
            HPDF_Page_Stroke(page_);
        }
    }
}

void ExporterPDF::drawPageNumber(int n)
{
    const std::string caption = pageCaption(n, usedPageCount, getUsedPage(n));
    const std::vector<TextRun> runs = textRuns(caption, textFonts(caption, "Helvetica", std::string()));
    // Without a font for the first run there is no cap height to place the caption by, so the page
    // goes without a number.
    if (runs.empty() || runs.front().font.font == nullptr)
        return;
    const double tm = doc_->settings.paper.marginTop;
    HPDF_Page_BeginText(page_);
    HPDF_Page_SetRGBFill(page_, 0, 0, 0);
    // Measured with the same runs and size that showRuns() draws, which is what centres the
    // caption. The baseline lies in the bottom margin, about 1 mm below the printable area.
    const double x = (HPDF_Page_GetWidth(page_) - runsWidth(runs, 12)) * 0.5;
    const double y = (tm - 1) * k - HPDF_Font_GetCapHeight(runs.front().font.font) / 1000.0;
    HPDF_Font current = nullptr;
    showRuns(x, y, runs, 12, current);
    HPDF_Page_EndText(page_);
}

void ExporterPDF::drawFoldLines()
{
    const CPaper& paper = doc_->settings.paper;
    const double sm = paper.marginSide, tm = paper.marginTop;
    const double PW = paper.getPaperWidth(), PH = paper.getPaperHeight();
    HPDF_Page_SetLineCap(page_, HPDF_ROUND_END);
    HPDF_Page_SetLineJoin(page_, HPDF_ROUND_JOIN);
    // The width is in points: ID 0 gives 0.2 and ID 4 gives 1.0.
    HPDF_Page_SetLineWidth(page_, static_cast<HPDF_REAL>((iLineWidthID + 1) * 0.2));
    const std::vector<HPDF_UINT16> mountain = pdfDashArray(doc_->settings.mountainDash);
    const std::vector<HPDF_UINT16> valley = pdfDashArray(doc_->settings.valleyDash);
    auto setDash = [&](const std::vector<HPDF_UINT16>& dash) {
        // An empty array switches dashing off, for a solid line.
        HPDF_Page_SetDash(page_, dash.empty() ? nullptr : dash.data(), static_cast<HPDF_UINT>(dash.size()), 0);
    };
    PatternLineList lines;
    buildPatternLines(pageParts_, lines, false, {}, lineIndex_);
    const double pageHeight = HPDF_Page_GetHeight(page_);
    for (const auto& line : lines) {
        // Pattern coordinates grow downwards and are relative to the whole pattern. Taking off the
        // page's origin and adding the margin puts them on this sheet, and y is then measured from
        // the bottom. With origin 200 and margin 5, x = 210 lands 15 mm from the left edge.
        const double x1 = (sm + line->start.x - originX_) * k, y1 = pageHeight - (tm + line->start.y - originY_) * k;
        const double x2 = (sm + line->end.x - originX_) * k, y2 = pageHeight - (tm + line->end.y - originY_) * k;
        if (qvx::distance(x1, y1, x2, y2) < 0.001)
            continue;
        qvx::Vec2 a, b;
        // Lines are cut to the printable area by calculation, so no clip path has to be set and
        // undone here. Lines wholly outside are skipped.
        if (!qvx::clipSegmentToRect(x1, y1, x2, y2, sm * k, (PW - 2 * sm + sm) * k, tm * k, (PH - 2 * tm + tm) * k, a, b))
            continue;
        auto stroke = [&] {
            HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(a.x), static_cast<HPDF_REAL>(a.y));
            HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(b.x), static_cast<HPDF_REAL>(b.y));
            HPDF_Page_Stroke(page_);
        };
        // A solid white line goes underneath so that the gaps between the dashes show white and
        // not the background. A solid line has no gaps and does not need it.
        if (doc_->settings.drawWhiteLineBefore && line->style != 0) {
            HPDF_Page_SetRGBStroke(page_, 1, 1, 1);
            setDash({});
            stroke();
        }
        HPDF_Page_SetRGBStroke(page_, line->r / 255.0f, line->g / 255.0f, line->b / 255.0f);
        if (line->style == 0)
            setDash({});
        else if (line->style == 2)
            setDash(valley);
        else if (line->style == 3)
            setDash(mountain);
        stroke();
    }
    // Colour and dash stay set on the page, and drawRegistrationMarks() strokes without setting
    // either. Without this reset its marks would take on those of the last fold line.
    HPDF_Page_SetRGBStroke(page_, 0, 0, 0);
    setDash({});
}

void ExporterPDF::drawRegistrationMarks()
{
    const CPaper& paper = doc_->settings.paper;
    const double PH = paper.getPaperHeight();
    RegistrationMarks marks;
    marks.build(paper.getPaperWidth(), PH);
    HPDF_Page_SetRGBFill(page_, 0, 0, 0);
    HPDF_Page_SetLineWidth(page_, static_cast<HPDF_REAL>(CutTomboThicknessMM * k));
    if (marks.hasSquare) {
        // The marks are measured from the top, but a rectangle is given by its lower-left corner,
        // so the size is added before flipping: at squareY 10 with size 5 on 297 mm paper it
        // starts at 282 mm.
        HPDF_Page_Rectangle(page_, static_cast<HPDF_REAL>(marks.squareX * k),
                            static_cast<HPDF_REAL>((PH - (marks.squareY + marks.squareSize)) * k),
                            static_cast<HPDF_REAL>(marks.squareSize * k), static_cast<HPDF_REAL>(marks.squareSize * k));
        HPDF_Page_Fill(page_);
    }
    // Each corner mark is one open path through three points, stroked in the colour that is
    // current on the page.
    for (const CornerMark& mark : marks.cornerMarks) {
        HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(mark.points[0].x * k),
                         static_cast<HPDF_REAL>((PH - mark.points[0].y) * k));
        for (int i = 1; i < 3; ++i)
            HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(mark.points[i].x * k),
                             static_cast<HPDF_REAL>((PH - mark.points[i].y) * k));
        HPDF_Page_Stroke(page_);
    }
}

void ExporterPDF::drawTexts()
{
    const CPaper& paper = doc_->settings.paper;
    const double sm = paper.marginSide, tm = paper.marginTop, PH = paper.getPaperHeight();
    // Fonts first, for all the lines of a text element together: a character has the same font
    // in every line.
    std::vector<const TextFonts*> fonts;
    for (const TKstring* text : pattern_->texts) {
        const char* standard = pdfStandardFontForFace(text->fontFace);
        std::string all;
        for (const std::string& line : text->lines)
            all += line;
        // One entry per text, including those skipped below for their size, because the drawing
        // loop finds the fonts by the text's index.
        fonts.push_back(&textFonts(all, standard != nullptr ? standard : "Helvetica", text->fontFace));
    }
    HPDF_Page_GSave(page_);
    clipToPrintableArea(page_, paper);
    HPDF_Page_BeginText(page_);
    for (std::size_t t = 0; t < pattern_->texts.size(); ++t) {
        const TKstring* text = pattern_->texts[t];
        if (text->fontSize <= 0)
            continue;
        setFill(page_, text->colour);
        // Reset for each text, since the next one may use the same font in another size, which
        // showRuns() would not notice.
        HPDF_Font current = nullptr;
        const double n = static_cast<double>(text->lines.size());
        const double sp = text->lineSpacing;
        // Divides the text's height among its lines after taking off the gaps. With height 34,
        // three lines and spacing 2, a line is (34 - 4) / 3 = 10 high, and the baselines below lie
        // 10, 22 and 34 under the top of the text. A text without lines avoids the division by
        // zero.
        const double lineHeight = n > 0 ? (text->height - sp * (n - 1)) / n : 0.0;
        for (std::size_t i = 0; i < text->lines.size(); ++i) {
            const double x = (text->x - originX_ + sm) * k;
            const double y = (PH - 2 * tm + tm - (text->y - originY_ + lineHeight + (sp + lineHeight) * double(i))) * k;
            showRuns(x, y, textRuns(text->lines[i], *fonts[t]), text->fontSize, current);
        }
    }
    HPDF_Page_EndText(page_);
    HPDF_Page_GRestore(page_);
}

void ExporterPDF::drawEdgeIds()
{
    // The labels of the whole pattern are handed over for every page; those that belong elsewhere
    // fall outside the clip set in drawLabels().
    drawLabels(collectEdgeIdLabels(*pattern_), false);
}

void ExporterPDF::drawFoldAngles()
{
    drawLabels(collectFoldAngleLabels(*pattern_, *doc_), true);
}

void ExporterPDF::drawLabels(const std::vector<EdgeLabel>& labels, bool foldAngles)
{
    HPDF_Font courier = standardFont("Courier");
    if (courier == nullptr)
        return;
    const CPaper& paper = doc_->settings.paper;
    const double sm = paper.marginSide, tm = paper.marginTop, PH = paper.getPaperHeight();
    HPDF_Page_GSave(page_);
    clipToPrintableArea(page_, paper);
    setFill(page_, getDisplayColor(10));
    HPDF_Page_SetFontAndSize(page_, courier, static_cast<HPDF_REAL>(iEdgeIDfontSizePoint));
    // The font size in points, plus 2 points of room, as the upper edge of the text box.
    const double top = iEdgeIDfontSizePoint * 0.352777778 * k + 2;
    for (const EdgeLabel& label : labels) {
        const double phi = labelAngleDegrees(label.a, label.b, true) * kPi / 180.0;
        const std::string text = foldAngles ? formatMessage(label.mountain ? "m%.1f" : "v%.1f", {label.foldAngle})
                                            : formatMessage("%d", {label.edgeId});
        // The middle of the edge relative to this page's origin; the label is turned about this
        // point.
        const double mx = (label.a.x + label.b.x) * 0.5 - originX_;
        const double my = (label.a.y + label.b.y) * 0.5 - originY_;
        // The transformation below adds to the one in force, so each label works on its own saved
        // state. Font and colour set before the loop carry over into it.
        HPDF_Page_GSave(page_);
        // Rotates by phi and moves the origin to the middle of the edge. This has to come before
        // BeginText, as the library does not accept it inside a text object.
        HPDF_Page_Concat(page_, static_cast<HPDF_REAL>(std::cos(phi)), static_cast<HPDF_REAL>(std::sin(phi)),
                         static_cast<HPDF_REAL>(-std::sin(phi)), static_cast<HPDF_REAL>(std::cos(phi)),
                         static_cast<HPDF_REAL>((mx + sm) * k), static_cast<HPDF_REAL>((PH - 2 * tm + tm - my) * k));
        HPDF_Page_BeginText(page_);
        // The box is 40 points wide and centred on the new origin, so the centred text sits over
        // the middle of the edge and follows its direction.
        HPDF_Page_TextRect(page_, -20, static_cast<HPDF_REAL>(top), 20, -5, text.c_str(), HPDF_TALIGN_CENTER, nullptr);
        HPDF_Page_EndText(page_);
        HPDF_Page_GRestore(page_);
    }
    HPDF_Page_GRestore(page_);
}
