#include "importers/ImportFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <vector>

bool isReadableRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status))
        return false;
    auto bytes = std::filesystem::file_size(file, ec);
    return !ec && bytes <= maxBytes;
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

bool fileIsUtf8(const std::filesystem::path& file)
{
    std::uint64_t size = 0;
    std::FILE* f = openRegularFile(file, UINT64_MAX, &size);
    if (!f)
        return false;
    std::vector<unsigned char> block(65536);
    int expected = 0;
    bool first = true;
    bool valid = true;
    std::size_t got;
    while (valid && (got = std::fread(block.data(), 1, block.size(), f)) > 0) {
        if (first && got >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF) {
            std::fclose(f);
            return true;
        }
        first = false;
        for (std::size_t i = 0; i < got; ++i) {
            unsigned char b = block[i];
            if (expected == 0) {
                if (b < 0x80)
                    continue;
                if (b >= 0xC2 && b <= 0xDF)
                    expected = 1;
                else if (b >= 0xE0 && b <= 0xEF)
                    expected = 2;
                else if (b >= 0xF0 && b <= 0xF4)
                    expected = 3;
                else {
                    valid = false;
                    break;
                }
            } else if (b >= 0x80 && b <= 0xBF) {
                --expected;
            } else {
                valid = false;
                break;
            }
        }
    }
    std::fclose(f);
    return valid && expected == 0;
}

std::string modelTextToUtf8(std::string_view text, bool utf8)
{
    if (utf8)
        return std::string(text);
    // Code page 1252: Latin-1 with typographic characters in 0x80..0x9F.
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
