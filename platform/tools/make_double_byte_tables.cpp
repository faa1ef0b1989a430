// Writes the tables by which the double-byte Windows code pages (932 Shift-JIS, 936 GBK, 949,
// 950 Big5) are read (platform/DoubleByteTables.h), from the system's iconv converters at build
// time, so that the program reads these code pages as those converters do without loading them.
// Usage: make_double_byte_tables <output.cpp>
// Fails where a converter does what the tables cannot repeat: a byte below 128 read as another
// character, a character beyond the Basic Multilingual Plane, a byte pair read as two characters,
// a byte that is a character alone and starts a pair too, a second byte below 0x40.

#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The characters of `bytes` in the converter (reset first); false where it refuses them.
bool decode(iconv_t converter, const unsigned char* bytes, std::size_t size, std::u32string& out)
{
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char32_t buffer[8];
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    std::size_t inLeft = size;
    char* outAt = reinterpret_cast<char*>(buffer);
    std::size_t outLeft = sizeof buffer;
    if (iconv(converter, &in, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(converter, nullptr, nullptr, &outAt, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    out.assign(buffer, reinterpret_cast<char32_t*>(outAt));
    return true;
}

bool fail(const char* what, int codePage, int b1, int b2)
{
    std::fprintf(stderr, "make_double_byte_tables: code page %d, bytes %02X %02X: %s\n", codePage, b1, b2, what);
    return false;
}

// The code page's tables as C++: its single bytes, which lead bytes open a row of pairs, its rows.
bool writeCodePage(std::FILE* out, int codePage)
{
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t converter = iconv_open("UTF-32LE", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return fail("no converter", codePage, 0, 0);
    std::u32string read;
    for (int b = 0; b < 0x80; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        if (!decode(converter, &byte, 1, read) || read != std::u32string(1, static_cast<char32_t>(b)))
            return fail("a byte below 128 is not itself", codePage, b, 0);
    }
    std::vector<unsigned> singles(128, 0), rowOf(128, 0);
    std::vector<std::vector<unsigned>> rows;
    for (int b1 = 0x80; b1 <= 0xFF; ++b1) {
        unsigned char pair[2] = {static_cast<unsigned char>(b1), 0};
        const bool single = decode(converter, pair, 1, read);
        if (single) {
            if (read.size() != 1 || read[0] > 0xFFFF || read[0] == 0)
                return fail("a single byte is not one character of the plane", codePage, b1, 0);
            singles[b1 - 0x80] = read[0];
        }
        std::vector<unsigned> row(192, 0);
        bool any = false;
        for (int b2 = 0; b2 <= 0xFF; ++b2) {
            pair[1] = static_cast<unsigned char>(b2);
            if (!decode(converter, pair, 2, read))
                continue;
            if (single) {
                std::u32string second;
                const unsigned char trail = pair[1];
                if (!decode(converter, &trail, 1, second) || read != std::u32string(1, singles[b1 - 0x80]) + second)
                    return fail("a single byte starts a pair", codePage, b1, b2);
                continue;
            }
            if (b2 < 0x40)
                return fail("a second byte below 0x40", codePage, b1, b2);
            if (read.size() != 1 || read[0] > 0xFFFF || read[0] == 0)
                return fail("a pair is not one character of the plane", codePage, b1, b2);
            row[b2 - 0x40] = read[0];
            any = true;
        }
        if (any) {
            rows.push_back(row);
            rowOf[b1 - 0x80] = static_cast<unsigned>(rows.size());
        }
    }
    iconv_close(converter);

    std::fprintf(out, "const char16_t kRows%d[][192] = {\n", codePage);
    for (const std::vector<unsigned>& row : rows) {
        std::fputs("    {", out);
        for (std::size_t k = 0; k < row.size(); ++k)
            std::fprintf(out, "%s0x%X", k == 0 ? "" : (k % 16 == 0 ? ",\n     " : ","), row[k]);
        std::fputs("},\n", out);
    }
    std::fputs("};\n", out);
    std::fprintf(out, "constexpr DoubleByteCodePage kPage%d = {%d,\n    {", codePage, codePage);
    for (std::size_t k = 0; k < 128; ++k)
        std::fprintf(out, "%s0x%X", k == 0 ? "" : (k % 16 == 0 ? ",\n     " : ","), singles[k]);
    std::fputs("},\n    {", out);
    for (std::size_t k = 0; k < 128; ++k)
        std::fprintf(out, "%s%u", k == 0 ? "" : (k % 32 == 0 ? ",\n     " : ","), rowOf[k]);
    std::fprintf(out, "},\n    kRows%d};\n\n", codePage);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_double_byte_tables <output.cpp>\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    const std::string temporary = path + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return 1;
    std::fputs("// Made by platform/tools/make_double_byte_tables from the system's iconv converters.\n"
               "#include \"platform/DoubleByteTables.h\"\n\nnamespace {\n\n", out);
    bool made = true;
    for (const int codePage : {932, 936, 949, 950})
        made = made && writeCodePage(out, codePage);
    std::fputs("} // namespace\n\n"
               "const DoubleByteCodePage* doubleByteCodePage(int codePage)\n{\n"
               "    switch (codePage) {\n"
               "    case 932: return &kPage932;\n    case 936: return &kPage936;\n"
               "    case 949: return &kPage949;\n    case 950: return &kPage950;\n"
               "    default: return nullptr;\n    }\n}\n", out);
    made = std::fclose(out) == 0 && made;
    if (!made || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
