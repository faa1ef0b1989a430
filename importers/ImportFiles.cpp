#include "importers/ImportFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <mutex>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <uchardet/uchardet.h>

#include "core/RecordPool.h"
#include "core/LineFields.h"
#include "importers/CharacterFrequencies.h"
#include "importers/run/ParallelWork.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"

bool isReadableRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status))
        return false;
    auto bytes = std::filesystem::file_size(file, ec);
    return !ec && bytes <= maxBytes;
}

bool fileIsPresent(const std::filesystem::path& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 || errno == ELOOP;
}

std::string fileKey(const std::string& file)
{
    std::error_code ec;
    const std::filesystem::path path(file);
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    if (!ec)
        return resolved.string();
    // A file that cannot be resolved itself (missing, or a loop of links) goes by its folder's
    // canonical path and its name.
    const std::filesystem::path folder = std::filesystem::canonical(path.has_parent_path() ? path.parent_path() : ".", ec);
    return ec ? file : (folder / path.filename()).string();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string normalizeSeparators(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

namespace {

// Characters that names are not written in but that the byte pairs of a double-byte code page
// give when read as UTF-8 (see isUtf8Name).
bool isUnlikelyInNames(char32_t c)
{
    return (c >= 0x80 && c < 0xA0) || (c >= 0x180 && c <= 0x1CC) || (c >= 0x1DD && c <= 0x217) ||
           (c >= 0x21C && c <= 0x36F) || (c >= 0x370 && c <= 0x385) || (c >= 0x3CF && c <= 0x3FF) ||
           (c >= 0x460 && c <= 0x48F) || (c >= 0x591 && c <= 0x5CF) || (c >= 0x700 && c <= 0x7FF);
}

// Cyrillic letters no word starts with: the hard and soft signs and yery.
bool isNeverFirstInWords(char32_t c)
{
    return c == 0x42A || c == 0x42B || c == 0x42C || c == 0x44A || c == 0x44B || c == 0x44C;
}

bool isAsciiLetterOrDigit(unsigned char b)
{
    return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

// The UTF-8 test over bytes that may come in several pieces; it also notes whether a character
// of two bytes is one names are not written in, or a letter no word starts with at a word's start.
struct Utf8Check {
    // Bit k: lead byte 0xC0 + k starts a character isUnlikelyInNames or isNeverFirstInWords may
    // hold (0xC2, 0xC6 to 0xD2, 0xD6, 0xD7, 0xDC to 0xDF).
    static constexpr std::uint32_t kLeadsLookedAt = 0xF0C7FFC4u;
    int expected = 0;
    bool valid = true;
    bool unlikely = false;
    unsigned char twoByteLead = 0;  // the lead byte of the two-byte character being read
    bool twoByteAtWordStart = false; // no letter, digit or other character stands before it
    unsigned char lastByte = '\n';   // the last byte of the pieces fed before

    void feed(const unsigned char* bytes, std::size_t n)
    {
        std::size_t i = 0;
        while (valid && i < n) {
            if (expected == 0) {
                // Plain ASCII eight bytes at a time, up to the first byte above 127.
                while (i + 8 <= n) {
                    std::uint64_t word;
                    std::memcpy(&word, bytes + i, 8);
                    if (const std::uint64_t high = word & 0x8080808080808080ull) {
                        if constexpr (std::endian::native == std::endian::little)
                            i += static_cast<std::size_t>(std::countr_zero(high)) / 8;
                        break;
                    }
                    i += 8;
                }
                if (i >= n)
                    break;
            }
            const unsigned char b = bytes[i++];
            if (expected == 0) {
                if (b < 0x80)
                    continue;
                if (b >= 0xC2 && b <= 0xDF) {
                    expected = 1;
                    // Only the lead bytes of the characters looked for are looked at further.
                    twoByteLead = (kLeadsLookedAt >> (b - 0xC0)) & 1 ? b : 0;
                    if (twoByteLead != 0) {
                        const unsigned char before = i >= 2 ? bytes[i - 2] : lastByte;
                        twoByteAtWordStart = before < 0x80 && !isAsciiLetterOrDigit(before);
                    }
                } else if (b >= 0xE0 && b <= 0xEF) {
                    expected = 2;
                    twoByteLead = 0;
                } else if (b >= 0xF0 && b <= 0xF4) {
                    expected = 3;
                    twoByteLead = 0;
                } else {
                    valid = false;
                }
            } else if (b >= 0x80 && b <= 0xBF) {
                --expected;
                if (twoByteLead != 0) {
                    const auto c = static_cast<char32_t>((twoByteLead & 0x1F) << 6 | (b & 0x3F));
                    unlikely = unlikely || isUnlikelyInNames(c) || (twoByteAtWordStart && isNeverFirstInWords(c));
                    twoByteLead = 0;
                }
            } else {
                valid = false;
            }
        }
        if (n > 0)
            lastByte = bytes[n - 1];
    }
    bool result() const { return valid && expected == 0; }
};

bool startsWithByteOrderMark(const unsigned char* bytes, std::size_t n)
{
    return n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

} // namespace

bool fileIsUtf8(const std::filesystem::path& file)
{
    std::uint64_t size = 0;
    std::FILE* f = openRegularFile(file, UINT64_MAX, &size);
    if (!f)
        return false;
    std::vector<unsigned char> block(65536);
    Utf8Check check;
    bool first = true;
    std::size_t got;
    while (check.valid && (got = std::fread(block.data(), 1, block.size(), f)) > 0) {
        if (first && startsWithByteOrderMark(block.data(), got)) {
            std::fclose(f);
            return true;
        }
        first = false;
        check.feed(block.data(), got);
    }
    std::fclose(f);
    return check.result();
}

namespace {

// The UTF-8 test of text in memory; nothing for text that starts with the UTF-8 byte-order mark.
std::optional<Utf8Check> unmarkedTextCheck(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (startsWithByteOrderMark(bytes, text.size()))
        return std::nullopt;
    Utf8Check check;
    check.feed(bytes, text.size());
    return check;
}

} // namespace

bool textIsUtf8(std::string_view text)
{
    const std::optional<Utf8Check> check = unmarkedTextCheck(text);
    return !check || check->result();
}

bool textIsUtf8Names(std::string_view text)
{
    const std::optional<Utf8Check> check = unmarkedTextCheck(text);
    return !check || (check->result() && !check->unlikely);
}

FileBytes::~FileBytes()
{
    free();
}

void FileBytes::free()
{
    if (data_)
        recordpool::releaseTable(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

bool FileBytes::read(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    return readOpened(file, maxBytes, openRegularFile);
}

bool FileBytes::readText(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    return readOpened(file, maxBytes, openTextFile);
}

bool FileBytes::readOpened(const std::filesystem::path& file, std::uint64_t maxBytes,
                           std::FILE* (*open)(const std::filesystem::path&, std::uint64_t, std::uint64_t*))
{
    free();
    std::uint64_t bytes = 0;
    std::FILE* f = open(file, maxBytes, &bytes);
    if (!f)
        return false;
    bool ok = false;
    try {
        ok = readRest(f, bytes);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
    return ok;
}

namespace {

// Files from this size on are read in pieces on several threads: copying the file into fresh
// memory is mostly the clearing of that memory, which the threads share.
constexpr std::size_t kParallelReadBytes = std::size_t{8} << 20;
// The pieces start on large-page boundaries of the memory read into.
constexpr std::size_t kReadPieceAlign = std::size_t{2} << 20;

// Reads `bytes` bytes at file position `at` into `out`; stops early at the end of the file or
// at a read error. Returns how many it read.
std::size_t readAt(int fd, char* out, std::size_t bytes, std::uint64_t at)
{
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(fd, out + done, bytes - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace

bool FileBytes::readRest(std::FILE* file, std::uint64_t bytes)
{
    free();
    if (bytes > SIZE_MAX - 1)
        throw std::bad_alloc();
    if (bytes == 0)
        return true;
    capacity_ = static_cast<std::size_t>(bytes);
    data_ = static_cast<char*>(recordpool::allocateTable(capacity_));
    const off_t start = capacity_ >= kParallelReadBytes ? ::ftello(file) : -1;
    if (start < 0) {
        size_ = std::fread(data_, 1, capacity_, file);
        return true;
    }
    // Pieces read at their own file positions (the stream's buffer holds nothing the file does
    // not); what counts is what was read without a gap from the start, as a read in one go
    // would have stopped at the first short piece.
    const int fd = ::fileno(file);
    const unsigned threads = readerThreads();
    const std::size_t piece = std::max(kReadPieceAlign, (capacity_ / threads + kReadPieceAlign - 1) & ~(kReadPieceAlign - 1));
    const std::size_t pieces = (capacity_ + piece - 1) / piece;
    std::vector<std::size_t> got(pieces, 0);
    runTasks(pieces, threads, [&](std::size_t k) {
        const std::size_t begin = k * piece;
        const std::size_t length = std::min(piece, capacity_ - begin);
        got[k] = readAt(fd, data_ + begin, length, static_cast<std::uint64_t>(start) + begin);
    });
    size_ = 0;
    for (std::size_t k = 0; k < pieces; ++k) {
        size_ += got[k];
        if (got[k] < std::min(piece, capacity_ - k * piece))
            break;
    }
    // The stream goes on after what was read, as after a read in one go.
    ::fseeko(file, start + static_cast<off_t>(size_), SEEK_SET);
    return true;
}

namespace {

// Code page 1252: Latin-1 with typographic characters in 0x80..0x9F (the bytes it leaves
// undefined become U+FFFD).
std::string codePage1252ToUtf8(std::string_view text)
{
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char b = static_cast<unsigned char>(ch);
        char32_t cp = b < 0x80 ? b : (b < 0xA0 ? high[b - 0x80] : b);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The text reader's double-byte code pages: those where 0x81 opens a character of two bytes.
bool isDoubleByteCodePage(int codePage)
{
    return isDoubleByteLead(codePage, 0x81);
}

// The code page of a character set as the detector names it; 0 for one we do not read. A
// single-byte character set gives the Windows code page that writes the letters of its
// languages: Windows programs write these code pages, which the detector tells from their
// ISO, DOS and Mac kin only by a few bytes.
int codePageOfCharset(std::string_view charset)
{
    static const std::pair<std::string_view, int> kCharsets[] = {
        {"SHIFT_JIS", 932}, {"GB18030", 936}, {"GBK", 936}, {"GB2312", 936}, {"BIG5", 950}, {"EUC-KR", 949},
        {"UHC", 949},
        // Western Europe (ISO-8859-3 and -10 share its letters but for those of Maltese,
        // Esperanto and Sami).
        {"WINDOWS-1252", 1252}, {"ISO-8859-1", 1252}, {"ISO-8859-15", 1252}, {"ISO-8859-3", 1252},
        {"ISO-8859-10", 1252},
        // Central Europe.
        {"WINDOWS-1250", 1250}, {"ISO-8859-2", 1250}, {"ISO-8859-16", 1250}, {"IBM852", 1250},
        {"MAC-CENTRALEUROPE", 1250},
        // Cyrillic.
        {"WINDOWS-1251", 1251}, {"ISO-8859-5", 1251}, {"KOI8-R", 1251}, {"IBM855", 1251}, {"IBM866", 1251},
        {"MAC-CYRILLIC", 1251},
        {"WINDOWS-1253", 1253}, {"ISO-8859-7", 1253},
        {"WINDOWS-1254", 1254}, {"ISO-8859-9", 1254},
        {"WINDOWS-1255", 1255}, {"ISO-8859-8", 1255},
        {"WINDOWS-1256", 1256}, {"ISO-8859-6", 1256},
        {"WINDOWS-1257", 1257}, {"ISO-8859-13", 1257}, {"ISO-8859-4", 1257},
        {"WINDOWS-1258", 1258}, {"VISCII", 1258},
        {"TIS-620", 874}, {"ISO-8859-11", 874},
    };
    for (const auto& [name, codePage] : kCharsets)
        if (equalsIgnoringCase(charset, name))
            return codePage;
    return 0;
}

// The code page the character set detector finds in the text; 0 when it names none we read.
int detectedCodePage(std::string_view text)
{
    uchardet_t detector = uchardet_new();
    if (!detector)
        return 0;
    int codePage = 0;
    if (uchardet_handle_data(detector, text.data(), text.size()) == 0) {
        uchardet_data_end(detector);
        const char* charset = uchardet_get_charset(detector);
        codePage = charset ? codePageOfCharset(charset) : 0;
    }
    uchardet_delete(detector);
    return codePage;
}

// The code page a language is written in by Windows programs; 0 for English (whose names are
// ASCII) and for languages we hold no code page for. `name` is a locale name ("ko_KR.UTF-8").
int codePageOfLocale(std::string_view name)
{
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    const std::string_view region = name.size() > language.size() ? name.substr(language.size() + 1, 2) : "";
    static const std::pair<std::string_view, int> kLanguages[] = {
        {"ja", 932}, {"ko", 949}, {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"sr", 1251}, {"mk", 1251},
        {"el", 1253}, {"cs", 1250}, {"pl", 1250}, {"sk", 1250}, {"hu", 1250}, {"sl", 1250}, {"hr", 1250},
        {"ro", 1250}, {"tr", 1254}, {"et", 1257}, {"lv", 1257}, {"lt", 1257}, {"vi", 1258}, {"th", 874},
        {"he", 1255}, {"ar", 1256}, {"fa", 1256}, {"de", 1252}, {"fr", 1252}, {"es", 1252}, {"pt", 1252},
        {"it", 1252}, {"nl", 1252}, {"da", 1252}, {"sv", 1252}, {"nb", 1252}, {"nn", 1252}, {"fi", 1252},
        {"is", 1252}, {"ca", 1252},
    };
    if (language == "zh")
        return region == "TW" || region == "HK" || region == "MO" ? 950 : 936;
    for (const auto& [code, codePage] : kLanguages)
        if (language == code)
            return codePage;
    return 0;
}

// The language of the locale the program runs in, as the C library takes it from the environment.
int localeCodePage()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return codePageOfLocale(value);
    return 0;
}

// How much more likely the names of a file are in each code page before they are read (in nats,
// subtracted from its cost): Western code page 1252 first, then GBK and Shift-JIS, Big5, Central
// European and Cyrillic, Turkish and Baltic, Korean (whose syllables share their bytes with the commonest Chinese
// characters, the likelier where nothing tells), Greek and the rest last. The person's own
// languages (the interface language's and the locale's) come first, Big5 close after GBK under
// the Chinese interface; where they name none, a code page the file's writer leaned to comes a
// little earlier.
class CodePagePriors {
public:
    explicit CodePagePriors(int leaning)
    {
        switch (uiLanguage()) {
        case LangJapanese: favour(932, kOwnLanguage); break;
        case LangChinese:
            favour(936, kOwnLanguage);
            favour(950, kOwnLanguage / 2);
            break;
        case LangSpanish:
        case LangGerman:
        case LangFrench:
        case LangPortuguese: favour(1252, kOwnLanguage); break;
        default: break;
        }
        favour(localeCodePage(), kOwnLanguage);
        if (favoured_.empty())
            favour(leaning, kWriterLeaning);
    }
    double cost(int codePage) const
    {
        double base = 4;
        switch (codePage) {
        case 1252: base = 0; break;
        case 932: case 936: base = 1; break;
        case 950: base = 1.5; break;
        case 949: base = 2.5; break;
        case 1250: case 1251: base = 2; break;
        case 1254: case 1257: base = 3; break;
        case 1253: base = 3; break;
        default: break;
        }
        for (const auto& [page, bonus] : favoured_)
            if (page == codePage)
                base -= bonus;
        return base;
    }

private:
    static constexpr double kOwnLanguage = 6;
    static constexpr double kWriterLeaning = 1;
    void favour(int codePage, double bonus)
    {
        if (codePage == 0)
            return;
        for (auto& [page, given] : favoured_)
            if (page == codePage) {
                given = std::max(given, bonus);
                return;
            }
        favoured_.emplace_back(codePage, bonus);
    }
    std::vector<std::pair<int, double>> favoured_;
};

// The characters of the bytes from 0x80 on of the single-byte code pages whose bytes each stand
// for one character (U+FFFD for a byte the code page leaves undefined), made once, so that a
// name costs no conversion set up of its own. Code pages 1255 and 1258 are not among them: their
// converter joins letters with the marks after them.
class SingleByteTables {
public:
    static SingleByteTables& get()
    {
        static SingleByteTables tables;
        return tables;
    }
    // The table of the code page (made when first asked for); null when it has none.
    const char32_t* table(int codePage)
    {
        for (std::size_t i = 0; i < std::size(kCodePages); ++i)
            if (kCodePages[i] == codePage) {
                std::call_once(once_[i], [this, i] { make(i); });
                return made_[i] ? tables_[i].data() : nullptr;
            }
        return nullptr;
    }

private:
    static constexpr int kCodePages[] = {874, 1250, 1251, 1253, 1254, 1256, 1257, 437, 850, 852, 855, 857,
                                         860, 861, 863, 864, 865, 866, 869, kMacRomanCodePage};

    void make(std::size_t i)
    {
        std::string bytes;
        for (int b = 0x80; b < 0x100; ++b)
            bytes += static_cast<char>(b);
        const std::optional<std::string> utf8 = codePageToUtf8(bytes, kCodePages[i], true);
        const std::u32string chars = utf8 ? utf8ToUtf32(*utf8) : std::u32string();
        made_[i] = chars.size() == 128;
        if (made_[i])
            std::copy(chars.begin(), chars.end(), tables_[i].begin());
    }

    std::array<std::array<char32_t, 128>, std::size(kCodePages)> tables_ {};
    bool made_[std::size(kCodePages)] = {};
    std::once_flag once_[std::size(kCodePages)];
};

// Text of a single-byte code page as UTF-8 by its table.
std::string singleByteToUtf8(std::string_view text, const char32_t* table)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            appendUtf8(out, table[b - 0x80]);
    }
    return out;
}

// Whether every byte of `text` stands for a character in a single-byte code page of a table
// (or 1252); nothing for another code page.
std::optional<bool> definedInSingleByte(std::string_view text, int codePage)
{
    const char32_t* table = codePage == 1252 ? nullptr : SingleByteTables::get().table(codePage);
    if (codePage != 1252 && !table)
        return std::nullopt;
    return std::none_of(text.begin(), text.end(), [table](char c) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            return false;
        return table ? table[b - 0x80] == 0xFFFD : b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    });
}

// Whether every byte of `text` is part of a character in the code page.
bool definedIn(std::string_view text, int codePage)
{
    const std::optional<bool> singleByte = definedInSingleByte(text, codePage);
    return singleByte ? *singleByte : codePageToUtf8(text, codePage).has_value();
}

// Text in a legacy code page as UTF-8; nothing when a byte stands for no character in it. The
// single-byte code pages go through their tables.
std::optional<std::string> legacyReading(std::string_view text, int codePage)
{
    const std::optional<bool> singleByte = definedInSingleByte(text, codePage);
    if (!singleByte)
        return codePageToUtf8(text, codePage);
    if (!*singleByte)
        return std::nullopt;
    return codePage == 1252 ? codePage1252ToUtf8(text) : singleByteToUtf8(text, SingleByteTables::get().table(codePage));
}

} // namespace

std::string linesWithHighBytes(std::string_view text)
{
    std::string lines;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size() && lines.size() < kEncodingSampleBytes) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t lineStart = text.rfind('\n', i);
        const std::size_t begin = lineStart == std::string_view::npos ? 0 : lineStart + 1;
        std::size_t end = text.find('\n', i);
        end = end == std::string_view::npos ? text.size() : end + 1;
        appendEncodingSampleLine(lines, text.substr(begin, end - begin));
        i = end;
    }
    return lines;
}

void appendEncodingSampleLine(std::string& sample, std::string_view line)
{
    if (sample.size() >= kEncodingSampleBytes)
        return;
    const std::size_t room = kEncodingSampleBytes - sample.size() - 1; // and its line feed
    if (line.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && static_cast<unsigned char>(line[cut - 1]) >= 0x80)
            --cut;
        line = line.substr(0, cut);
    }
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (line.empty())
        return;
    sample.append(line);
    sample += '\n';
}

ModelTextEncoding legacyTextEncoding(std::string_view text, int leaning)
{
    const std::string sample = linesWithHighBytes(text);
    const int interfaceCodePage = legacyTextCodePage();
    if (sample.empty())
        return {interfaceCodePage};
    // The detector reads whole lines from the start of the sample.
    std::size_t detectorBytes = sample.size();
    if (detectorBytes > kDetectorSampleBytes) {
        const std::size_t lineEnd = sample.rfind('\n', kDetectorSampleBytes - 1);
        detectorBytes = lineEnd == std::string::npos ? kDetectorSampleBytes : lineEnd + 1;
    }
    const int detected = detectedCodePage(std::string_view(sample).substr(0, detectorBytes));
    // Every code page the names are valid in is weighed: how common the characters it reads are
    // in its language, how likely the person's languages make it, and whether the detector
    // named it. The likeliest reading is taken.
    const CodePagePriors priors(leaning);
    // The detector's answer counts the more the more bytes above 127 it had to go on.
    const auto highBytes = static_cast<double>(std::count_if(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(detectorBytes),
                                                             [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    const double detectorSays = std::min(2.5 + highBytes / 4, 3.5);
    // The readings are weighed over the detector's part of the sample, as many names as tell a
    // code page apart; the one taken must read the rest of the sample too. A reading is given up
    // once it costs more than the likeliest so far.
    const std::string_view judged = std::string_view(sample).substr(0, detectorBytes);
    const std::string_view rest = std::string_view(sample).substr(detectorBytes);
    int candidates[] = {1252, 932, 936, 949, 950, 1250, 1251, 1253, detected};
    int best = 0;
    for (;;) {
        best = 0;
        double bestCost = 0;
        for (std::size_t i = 0; i < std::size(candidates); ++i) {
            const int codePage = candidates[i];
            if (codePage == 0 || std::find(candidates, candidates + i, codePage) != candidates + i)
                continue;
            const std::optional<std::string> utf8 = legacyReading(judged, codePage);
            if (!utf8)
                continue;
            const double others = priors.cost(codePage) - (codePage == detected ? detectorSays : 0);
            const std::optional<double> names = namesCost(*utf8, codePage, best == 0 ? kNoCostLimit : bestCost - others);
            if (!names)
                continue;
            const double cost = *names + others;
            if (best == 0 || cost < bestCost) {
                best = codePage;
                bestCost = cost;
            }
        }
        if (best == 0 || rest.empty() || definedIn(rest, best))
            break;
        std::replace(std::begin(candidates), std::end(candidates), best, 0);
    }
    if (best == 0)
        return {interfaceCodePage};
    // Where code page 1252 reads the very same text (a name of letters that several single-byte
    // code pages share), it is the one taken, as it always was; the bytes did not tell which of
    // them it is.
    if (best != 1252 && !isDoubleByteCodePage(best) && legacyReading(sample, 1252) == legacyReading(sample, best))
        return {1252, false};
    return {best, true};
}

bool isUtf8Name(std::string_view name)
{
    Utf8Check check;
    check.feed(reinterpret_cast<const unsigned char*>(name.data()), name.size());
    return check.result() && !check.unlikely;
}

void NameEncoding::add(std::string_view name)
{
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (!noted_.emplace(name).second)
                return;
            if (isUtf8Name(name)) {
                ++utf8Names_;
                return;
            }
            ++otherNames_;
            if (!name.empty() && name.back() == '\n')
                name.remove_suffix(1);
            const std::size_t before = names_.size();
            appendEncodingSampleLine(names_, name);
            full_ = full_ || names_.size() - before < name.size() + 1;
            return;
        }
    }
}

ModelTextEncoding NameEncoding::encoding(int leaning) const
{
    if (allUtf8())
        return ModelTextEncoding{};
    ModelTextEncoding found = legacyTextEncoding(names_, leaning);
    found.mostlyUtf8 = utf8Names_ > otherNames_;
    return found;
}

ModelTextEncoding NameEncoding::encodingBeside(int modelCodePage) const
{
    if (allUtf8() || modelCodePage == 0 || modelCodePage == kUtf8CodePage)
        return encoding();
    const std::optional<std::string> utf8 = legacyReading(names_, modelCodePage);
    if (!utf8 || !namesCost(*utf8, modelCodePage))
        return encoding();
    ModelTextEncoding found{modelCodePage, true};
    found.mostlyUtf8 = utf8Names_ > otherNames_;
    return found;
}

ModelTextEncoding textEncoding(std::string_view text)
{
    return textIsUtf8(text) ? ModelTextEncoding{} : legacyTextEncoding(text);
}

std::string normalizeSeparators(std::string_view path, ModelTextEncoding encoding)
{
    if (!isDoubleByteCodePage(encoding.codePage))
        return normalizeSeparators(path);
    std::string out(path);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (isDoubleByteLead(encoding.codePage, static_cast<unsigned char>(out[i])))
            ++i; // its second byte is part of the character
        else if (out[i] == '\\')
            out[i] = '/';
    }
    return out;
}

namespace {


// Text of a file in a legacy code page as UTF-8 (see modelTextToUtf8); kept out of line, so
// that the UTF-8 case costs no more than a copy.
[[gnu::noinline]] std::string legacyModelTextToUtf8(std::string_view text, ModelTextEncoding encoding)
{
    const int codePage = encoding.codePage;
    const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (std::none_of(text.begin(), text.end(), high))
        return std::string(text);
    if (isUtf8Name(text) && (encoding.mostlyUtf8 || !isDoubleByteCodePage(codePage) ||
                             !codePageToUtf8(text, codePage).has_value()))
        return std::string(text);
    if (codePage == 1252)
        return codePage1252ToUtf8(text);
    if (const char32_t* table = SingleByteTables::get().table(codePage))
        return singleByteToUtf8(text, table);
    return codePageToUtf8(text, codePage, true).value_or(std::string());
}

} // namespace

std::string modelTextToUtf8(std::string_view text, ModelTextEncoding encoding)
{
    if (encoding.isUtf8())
        return std::string(text);
    return legacyModelTextToUtf8(text, encoding);
}

std::string modelTextToUtf8(std::string_view text, bool utf8)
{
    return utf8 ? std::string(text) : codePage1252ToUtf8(text);
}

std::string collapseDoubleBackslashes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\')
            ++i;
    }
    return out;
}
