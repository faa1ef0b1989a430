#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ImportTestFiles.h"
#include "importers/names/NameEncoding.h"
#include "importers/names/Utf8Names.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"
#include "tests/support/TestEnv.h"

// How the text of a model file is written: UTF-8, or which legacy code page.

// A file's text is UTF-8 when it is; otherwise its code page is found from its bytes, and only
// where they cannot tell does the interface language decide.
TEST(ModelText, EncodingOfModelText)
{
    const struct Case {
        const char* what;
        std::string text;
        int english;  // code page found in the English interface
        int japanese; // and in the Japanese one
    } cases[] = {
        {"plain ASCII", "o cube\nusemtl wood\n", 65001, 65001},
        {"UTF-8", "o \xE7\xAB\x8B\xE6\x96\xB9\xE4\xBD\x93\n", 65001, 65001},
        {"Shift-JIS names", "o \x97\xA7\x95\xFB\x91\xCC\nusemtl \x96\xD8\x96\xDA\n", 932, 932},
        {"Shift-JIS library", "newmtl \x96\xD8\x96\xDA\nKd 1 1 1\nmap_Kd \x96\xD8\x96\xDA.png\n", 932, 932},
        {"Shift-JIS katakana", "o \x83\x65\x83\x4E\x83\x58\x83\x60\x83\x83\n", 932, 932},
        {"GBK names", "o \xC1\xA2\xB7\xBD\xCC\xE5\n", 936, 936},
        {"GBK library", "newmtl \xC4\xBE\xCE\xC6\xB2\xC4\xD6\xCA\nmap_Kd \xC4\xBE\xCE\xC6.png\n", 936, 936},
        {"code page 1252", "o W\xFCrfel\nusemtl Caf\xE9\n", 1252, 1252},
        {"code page 1252, one short name", "g caf\xE9\n", 1252, 1252},
        {"code page 1251", "o \xCA\xF3\xE1\xE8\xEA\n", 1251, 1251},
        {"bytes that tell nothing", "o \x83\n", 1252, 932},
    };
    const std::filesystem::path folder = makeTempFolder("encoding");
    for (const Case& c : cases)
        EXPECT_EQ(textEncoding(c.text).codePage, c.english) << c.what;
    InterfaceLanguage japanese(LangJapanese, folder);
    ASSERT_TRUE(japanese.ok());
    for (const Case& c : cases)
        EXPECT_EQ(textEncoding(c.text).codePage, c.japanese) << c.what << " (Japanese interface)";

    // Names decoded in the file's code page; 1252 as before.
    EXPECT_EQ(modelTextToUtf8("caf\xE9 \x80", false), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(modelTextToUtf8("\x97\xA7\x95\xFB\x91\xCC", ModelTextEncoding{932}), "\xE7\xAB\x8B\xE6\x96\xB9\xE4\xBD\x93");
    EXPECT_EQ(modelTextToUtf8("caf\xE9 \x80\x81", ModelTextEncoding{1252}), "caf\xC3\xA9 \xE2\x82\xAC\xEF\xBF\xBD");
    EXPECT_EQ(modelTextToUtf8("caf\xC3\xA9", ModelTextEncoding{}), "caf\xC3\xA9");
    // Binary names are decoded together: ASCII ones need nothing.
    NameEncoding names;
    names.add("Box");
    EXPECT_TRUE(names.allAscii());
    names.add("\x96\xD8\x96\xDA");
    names.add("\x97\xA7\x95\xFB\x91\xCC");
    EXPECT_FALSE(names.allAscii());
    EXPECT_EQ(names.encoding().codePage, 932);
}

// Names in the single-byte code pages read as the system's converter reads them, byte for byte.
TEST(ModelText, SingleByteCodePagesReadAsTheConverterReadsThem)
{
    std::string bytes = "x";
    for (int b = 0x80; b < 0x100; ++b)
        bytes += static_cast<char>(b);
    for (int codePage : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258})
        EXPECT_EQ(modelTextToUtf8(bytes, ModelTextEncoding{codePage}), codePageToUtf8(bytes, codePage, true).value())
            << codePage;
}

TEST(ModelText, FilesOfUtf8Text)
{
    std::filesystem::path folder = makeTempFolder();
    EXPECT_TRUE(fileIsUtf8(writeTestFile(folder, "ascii", "plain text")));
    EXPECT_TRUE(fileIsUtf8(writeTestFile(folder, "empty", "")));
    EXPECT_TRUE(fileIsUtf8(writeTestFile(folder, "utf8", "caf\xC3\xA9")));
    EXPECT_FALSE(fileIsUtf8(writeTestFile(folder, "latin", "caf\xE9")));
    EXPECT_FALSE(fileIsUtf8(writeTestFile(folder, "cut", "caf\xC3")));
    EXPECT_TRUE(fileIsUtf8(writeTestFile(folder, "bom", "\xEF\xBB\xBF\xE9")));
    EXPECT_FALSE(fileIsUtf8(folder / "missing"));
}
