// Names in legacy code pages judged without the name tables beside the program (a program whose
// plivota6_names.dat is missing): every reader still opens every file, and names whose characters
// alone tell their code page are read right. This program is built into a folder of its own,
// where no name tables lie.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImportTestFiles.h"
#include "NamedModelFiles.h"
#include "importers/names/NameTables.h"
#include "tests/support/TestEnv.h"

TEST(NamesWithoutTables, EveryReaderOpensEveryFileAndCharactersStillTell)
{
    ASSERT_TRUE(NameTables::get().languages().empty()) << "the name tables were found beside the test";
    const std::vector<std::vector<Name>> files = {
        {nameIn("ロボット_頭部_装甲", 932), nameIn("左腕_外側_前", 932)},
        {nameIn("背部_表面", 936), nameIn("左臂", 936)},
        {nameIn("로봇_머리_장갑", 949), nameIn("몸통", 949)},
        {nameIn("Würfel", 1252), nameIn("Straße", 1252)},
        // Names that only the tables tell apart (Cyrillic reads as code page 1252 without them):
        // read somehow, never a failed file.
        {nameIn("Стена_кухни", 1251), nameIn("Крыша_дома", 1251)}, {nameIn("dveře", 1250)}, {nameIn("sandık", 1254)}, {nameIn("뚜껑", 949)}, {{"\x81", "\x81"}},
    };
    const std::filesystem::path folder = makeTempFolder("notables");
    for (const NamedReader& reader : kNamedReaders)
        for (std::size_t k = 0; k < files.size(); ++k) {
            SCOPED_TRACE(std::string(reader.extension) + " file " + std::to_string(k));
            const LoadedDocument l = loadWithEntry(reader.entry, reader.file(files[k]), folder, std::string("m") + reader.extension);
            ASSERT_EQ(l.result, 0);
            const std::vector<std::string> read = objectNamesRead(l);
            ASSERT_EQ(read.size(), files[k].size());
            if (k >= 4)
                continue;
            for (std::size_t i = 0; i < read.size(); ++i) {
                EXPECT_EQ(read[i], files[k][i].text);
            }
        }
}
