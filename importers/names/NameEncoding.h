#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

// How the names of a model file are written, judged once for the whole file: UTF-8, or the legacy
// code page whose reading of them is likeliest. The evidence comes from the rooms beside this one:
// the UTF-8 test (Utf8Names), the readings of each code page (CodePageReadings), the person's
// languages (PersonLanguage), and the cost of a reading (ReadingCost: how common its characters
// are in the code page's language, how its letters follow each other in the words of each of its
// languages (NameTables), whether its names are words (NameWords)).

// The code page number that stands for UTF-8.
inline constexpr int kUtf8CodePage = 65001;

// How the text of one model file is encoded, decided once for the whole file so that its names,
// however short, are all read alike: UTF-8, or one legacy Windows code page (874, 932 Shift-JIS,
// 936 GBK, 949, 950, 1250 to 1258).
// The Windows code pages legacy names are weighed in, in the order they are weighed.
inline constexpr int kLegacyCodePages[] = {1252, 932, 936, 949, 950, 1250, 1251, 1253, 1254, 1257, 874, 1255, 1256, 1258};

struct ModelTextEncoding {
    int codePage = kUtf8CodePage;
    // The legacy code page is the one the text's bytes read as (not the interface language's
    // taken because they could not tell).
    bool toldByBytes = false;
    // Most of the file's names are UTF-8 (a UTF-8 file with names that an older program wrote
    // in a legacy code page): a name that is valid UTF-8 stays so in a double-byte code page too.
    bool mostlyUtf8 = false;
    bool isUtf8() const { return codePage == kUtf8CodePage; }
};

// The encoding of a file's whole text: UTF-8 when the text is UTF-8 (textIsUtf8: also plain ASCII
// and anything after a UTF-8 byte-order mark); otherwise the legacy code page that its lines
// holding bytes above 127 are written in (legacyTextEncoding).
ModelTextEncoding textEncoding(std::string_view text);
// The legacy code page of text that is not UTF-8, judged once from all its lines holding bytes
// above 127 (a file is written in one code page): of the Windows code pages the bytes are valid in
// (874, 932 Shift-JIS, 936 GBK, 949, 950 Big5, 1250 to 1258), each with each of its languages, the
// one whose reading is likeliest (namesCost), with the person's languages (the interface
// language's, the locale's, and `leaning`, 0 none, the code page the file's writer leaned to)
// making theirs likelier. The readings are weighed over the first kJudgedSampleBytes of the
// sample; the code page taken reads the rest of the sample too. A single-byte code page that
// reads the text exactly as 1252 does gives 1252.
// Where no code page reads the bytes, the code page of the interface language (legacyTextCodePage).
ModelTextEncoding legacyTextEncoding(std::string_view text, int leaning = 0);
// The lines of `text` that hold bytes above 127, each with its line end; what encodings are
// found from (at most kEncodingSampleBytes of them, the first kJudgedSampleBytes of which are
// weighed: hundreds of names, far more than it needs).
std::string linesWithHighBytes(std::string_view text);
inline constexpr std::size_t kEncodingSampleBytes = std::size_t{64} << 10;
inline constexpr std::size_t kJudgedSampleBytes = std::size_t{8} << 10;
// Appends `line` to such a sample, ending it with a line feed. The sample stays within
// kEncodingSampleBytes: a line that would pass it is cut after its last byte below 128 before
// that (no character of an encoding the sample is tested for ends elsewhere), or left out.
void appendEncodingSampleLine(std::string& sample, std::string_view line);

inline constexpr std::size_t kFewShortUtf8Names = 8;
inline constexpr int kMostShortUtf8Characters = 4;

// The encoding of names read as bytes (those of a binary model file, or the names of a text
// file without its comments), found from all of them at once.
class NameEncoding {
public:
    // Notes a name as read; only names with bytes above 127 count, each once however often it is
    // noted (names are judged as distinct names), and only those that are not
    // UTF-8 names (isUtf8Name) go to the sample the legacy code page is found from (at most
    // kEncodingSampleBytes of them): UTF-8 names beside them would be read in a code page too.
    // A name that fills a field of `fieldBytes` (a 3DS object's ten bytes) may be cut inside its
    // last character: it is judged without that character where it is incomplete in a code page
    // (withoutCutCharacter), and that character decides nothing.
    void add(std::string_view name, std::size_t fieldBytes = 0);
    // The distinct names with bytes above 127 noted.
    std::size_t distinctNames() const { return noted_.size(); }
    // True when every name noted is plain ASCII (so all of them are UTF-8 as they stand).
    bool allAscii() const { return utf8Names_ == 0 && otherNames_ == 0; }
    // True when every name noted is a UTF-8 name.
    bool allUtf8() const { return otherNames_ == 0; }
    // True when further names cannot change the encoding found: one was not UTF-8 and the
    // sample is full.
    bool settled() const { return otherNames_ != 0 && full_; }
    // True while the names noted with bytes above 127, all UTF-8, are few and short (at most
    // kFewShortUtf8Names of them, each of at most kMostShortUtf8Characters letters of two bytes):
    // their bytes may as well be those of a few characters of a double-byte code page.
    bool mayBeLegacy() const { return otherNames_ == 0 && utf8Names_ != 0 && shortUtf8_; }
    // The encoding of the names noted: UTF-8 when every one of them is UTF-8 (but for a few short
    // ones whose reading in a legacy code page is likelier than their UTF-8 letters as words of
    // any language), else the legacy code page of the sample (legacyTextEncoding, leaning to
    // `leaning`), mostly UTF-8 when more of the names with bytes above 127 were valid UTF-8 than not.
    ModelTextEncoding encoding(int leaning = 0) const;
    // The encoding of names that come with a model (a material library) whose names were found
    // to be in `modelCodePage` (0 none): that code page where the names read as names in it (a
    // model and its library are written in one code page, however short the library's names);
    // else encoding().
    ModelTextEncoding encodingBeside(int modelCodePage) const;

private:
    std::string names_;
    std::string cutNames_; // the names that filled their field
    std::string shortUtf8Names_; // the UTF-8 names while they may be legacy ones
    std::unordered_set<std::string> noted_; // the names with bytes above 127 noted so far
    std::size_t utf8Names_ = 0;  // names with bytes above 127 that are valid UTF-8
    std::size_t otherNames_ = 0; // and those that are not
    bool full_ = false; // a name was left out of the sample, or cut, for want of room
    bool shortUtf8_ = true;
};

// A name that filled a field of fixed length, without its last character where that is incomplete
// in `codePage` (UTF-8 or a double-byte code page): the field's end cut it.
std::string_view withoutCutCharacter(std::string_view name, int codePage);

// A path written inside a model file in `encoding`: "\" separators become "/", but not the
// second byte of a double-byte character (0x5C in Shift-JIS, GBK, Big5).
std::string forwardSlashesInEncoding(std::string_view path, ModelTextEncoding encoding);

// Text taken from a model file as UTF-8: kept when the file is UTF-8, else converted from the
// file's code page (a sequence not valid in it becomes U+FFFD). A UTF-8 name (isUtf8Name) is
// kept as it is in a file of a single-byte code page too (where such byte pairs do not stand in
// names), and in one of a double-byte code page when it is not valid there or the file's names
// are mostly UTF-8 (a short name of a double-byte code page may be valid UTF-8 by chance).
std::string modelTextToUtf8(std::string_view text, ModelTextEncoding encoding);
// The same for readers that tell only whether the file is UTF-8: other text is read as code
// page 1252.
std::string modelTextToUtf8(std::string_view text, bool fileIsUtf8);
