// Names in legacy code pages that were once misread, each in the reader and under the setting
// (interface language and locale) where it was: a file's names are judged in every code page with
// its languages, a person's language leans but does not decide, and every reader hands the
// judgement the same thing, the names as whole characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ImportTestFiles.h"
#include "NamedModelFiles.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "importers/readers/Loader3DS.h"
#include "importers/readers/LoaderMQO.h"
#include "importers/readers/LoaderOBJ.h"
#include "platform/Strings.h"
#include "tests/support/TestEnv.h"

namespace {

Name gbk(const char* utf8) { return nameIn(utf8, 936); }
Name sjis(const char* utf8) { return nameIn(utf8, 932); }
Name korean(const char* utf8) { return nameIn(utf8, 949); }

} // namespace

// Each file, of one name or a few, is read as it was written.
TEST(NameFaults, NamesReadInTheirOwnCodePage)
{
    const struct {
        const char* what;
        int interface;
        const char* locale;
        unsigned readers;
        std::vector<std::vector<Name>> files; // each read alone
    } cases[] = {
        // Turkish letters that code page 1252 lacks (it reads ý, þ, ð) tell Turkish from Western
        // European, whatever the character set detector says.
        {"Turkish names alone", LangEnglish, "C.UTF-8", kAll,
         {{nameIn("sandık", 1254)}, {nameIn("kayık", 1254)}, {nameIn("kuş", 1254)}, {nameIn("ağız", 1254)},
          {nameIn("altın", 1254)}}},
        {"Turkish names under the German interface", LangGerman, "C.UTF-8", kAll,
         {{nameIn("sandık", 1254), nameIn("kayık", 1254), nameIn("kuş", 1254), nameIn("ağız", 1254),
           nameIn("altın", 1254)}}},
        {"Turkish names under a Turkish locale", LangEnglish, "tr_TR.UTF-8", kAll,
         {{nameIn("döşeme", 1254)}, {nameIn("kuş", 1254)}}},
        {"Lithuanian names alone", LangEnglish, "C.UTF-8", kAll,
         {{nameIn("šuo", 1257)}, {nameIn("žąsis", 1257)}, {nameIn("kėdė", 1257)}}},
        // The interface's language leans, but letters no word of it holds together outweigh it.
        {"Central European names under the German interface", LangGerman, "C.UTF-8", kAll,
         {{nameIn("dveře", 1250)}, {nameIn("kočka", 1250)}, {nameIn("ręka", 1250)}, {nameIn("ściana", 1250)},
          {nameIn("tető", 1250)}}},
        {"Central European names under the German interface and locale", LangGerman, "de_DE.UTF-8", kAll,
         {{nameIn("dveře", 1250)}, {nameIn("kočka", 1250)}, {nameIn("tető", 1250)}}},
        // A reading of signs (˜ ” “ Œ) does not win over one of the person's letters.
        {"Shift-JIS names of a kanji and a letter", LangEnglish, "C.UTF-8", kAll,
         {{sjis("腕L"), sjis("靴")}, {sjis("猫")}, {sjis("兎")}, {sjis("腕L")}}},
        {"Shift-JIS names of a kanji and a letter, Japanese interface and locale", LangJapanese, "ja_JP.UTF-8", kAll,
         {{sjis("腕L"), sjis("靴")}}},
        {"Greek", LangEnglish, "C.UTF-8", kAll, {{nameIn("θόλος", 1253)}}},
        {"Korean syllables", LangEnglish, "C.UTF-8", kAll, {{korean("곰")}}},
        {"GBK under the Japanese interface", LangJapanese, "C.UTF-8", kAll, {{gbk("车门")}}},
        // Signs among ASCII letters are the signs of the person's code page.
        {"German signs among ASCII letters", LangEnglish, "C.UTF-8", kAll,
         {{nameIn("Brett_½_Zoll", 1252), nameIn("Kantholz_2×4", 1252)}}},
        // Half-width katakana alone: every reader judges the bare name.
        {"half-width katakana alone", LangEnglish, "C.UTF-8", kAll, {{sjis("ﾎﾞﾀﾝ")}}},
        // Code page 1258 writes tone marks as marks after their letters: the reading is composed
        // before it is weighed, as Vietnamese words are written.
        {"Vietnamese tone marks", LangEnglish, "C.UTF-8", kAll,
         {{nameIn("Thỏ", 1258)}, {nameIn("gạch", 1258)}, {nameIn("Thỏ", 1258), nameIn("gạch", 1258)}}},
        {"Vietnamese tone marks under a Vietnamese locale", LangEnglish, "vi_VN.UTF-8", kAll,
         {{nameIn("Thỏ", 1258)}, {nameIn("gạch", 1258)}}},
        // The interface's language leans only to a reading of its own letters, and a short word no
        // dictionary of it holds (caprã) weighs less than one another language's dictionary holds.
        {"Names of other code pages under the Portuguese interface", LangPortuguese, "C.UTF-8", kAll,
         {{nameIn("capră", 1250)}, {nameIn("duş", 1254)}, {nameIn("Ćma", 1250), nameIn("Góra", 1250)}}},
        {"Polish names", LangEnglish, "C.UTF-8", kAll, {{nameIn("Ćma", 1250), nameIn("Góra", 1250)}}},
        // Single names that older versions read right: Serbian and Macedonian Cyrillic (code
        // page 1251, not Arabic or Hebrew signs), two GBK characters under a Chinese locale.
        {"Serbian and Macedonian names", LangEnglish, "C.UTF-8", kAll, {{nameIn("јеж", 1251)}, {nameIn("цреши", 1251)}}},
        {"GBK alone under a Chinese locale", LangEnglish, "zh_CN.UTF-8", kAll, {{gbk("蜥蜴")}}},
        // Languages of a code page beside those the person's interface names: Estonian õ and
        // š ž of code page 1257, Icelandic ð and ý of 1252, alone and in their own locale.
        {"Estonian names", LangEnglish, "C.UTF-8", kAll,
         {{nameIn("Võti", 1257)}, {nameIn("Lõvi", 1257)}, {nameIn("Bandžo", 1257)}}},
        {"Estonian names under an Estonian locale", LangEnglish, "et_EE.UTF-8", kAll,
         {{nameIn("Võti", 1257)}, {nameIn("Lõvi", 1257)}, {nameIn("Bandžo", 1257)}}},
        {"Icelandic names", LangEnglish, "C.UTF-8", kAll, {{nameIn("Jarðarber", 1252)}, {nameIn("Kýr", 1252)}}},
        {"Icelandic names under an Icelandic locale", LangEnglish, "is_IS.UTF-8", kAll,
         {{nameIn("Jarðarber", 1252)}, {nameIn("Kýr", 1252)}}},
        // Languages without a Hunspell dictionary, known by other word lists in their own letters:
        // Macedonian ѓ ќ ѕ of code page 1251 (not Hebrew or Arabic signs), Finnish ä ö of 1252,
        // Urdu ٹ ڈ ڑ ں ے of 1256 (which writes ی as ي), alone and in their own locale.
        {"Macedonian names", LangEnglish, "C.UTF-8", kAll,
         {{nameIn("ѕвезда", 1251)}, {nameIn("ќебе", 1251)}, {nameIn("веѓи", 1251)}, {nameIn("куќа", 1251)},
          {nameIn("ѕид", 1251)}, {nameIn("ѓердан", 1251), nameIn("вреќа", 1251)}}},
        {"Macedonian names under a Macedonian locale", LangEnglish, "mk_MK.UTF-8", kAll,
         {{nameIn("ѕвезда", 1251)}, {nameIn("ќебе", 1251)}, {nameIn("веѓи", 1251)}, {nameIn("ѕид", 1251)}}},
        {"Finnish names", LangEnglish, "C.UTF-8", kAll,
         {{nameIn("Pöytä", 1252)}, {nameIn("Mökki", 1252)}, {nameIn("Hämähäkki", 1252)},
          {nameIn("Jäätelö", 1252), nameIn("Käsi_L", 1252)}}},
        {"Finnish names under a Finnish locale", LangEnglish, "fi_FI.UTF-8", kAll,
         {{nameIn("Pöytä", 1252)}, {nameIn("Mökki", 1252)}, {nameIn("Hämähäkki", 1252)}}},
        {"Urdu names", LangEnglish, "C.UTF-8", kAll,
         {{nameIn("ٹوپي", 1256)}, {nameIn("ڈبہ", 1256)}, {nameIn("گاڑي", 1256)}, {nameIn("آنکھيں", 1256)},
          {nameIn("جوتے", 1256)}, {nameIn("گھوڑا", 1256), nameIn("پہيہ_L", 1256)}}},
        {"Urdu names under an Urdu locale", LangEnglish, "ur_PK.UTF-8", kAll,
         {{nameIn("ٹوپي", 1256)}, {nameIn("ڈبہ", 1256)}, {nameIn("گاڑي", 1256)}, {nameIn("آنکھيں", 1256)},
          {nameIn("جوتے", 1256)}}},
        // Kurdish (Kurmanji) ş of code page 1254 beside ê î û, which 1252 writes alike (not þ or ž).
        {"Kurdish names", LangEnglish, "C.UTF-8", kAll,
         {{nameIn("şêr", 1254)}, {nameIn("pişîk", 1254)}, {nameIn("kêvroşk", 1254)}, {nameIn("şûşe", 1254)},
          {nameIn("mêş", 1254)}, {nameIn("pîvaz", 1254)}, {nameIn("mişk", 1254), nameIn("kursî", 1254)}}},
        {"Kurdish names under a Kurdish locale", LangEnglish, "ku_TR.UTF-8", kAll,
         {{nameIn("şêr", 1254)}, {nameIn("pişîk", 1254)}, {nameIn("mêş", 1254)}, {nameIn("pîvaz", 1254)}}},
        // Hebrew names of three letters, which read as unlikely Cyrillic ones too: the words of
        // the Hebrew dictionary weigh as those of any other.
        {"Hebrew names of three letters", LangEnglish, "C.UTF-8", kAll,
         {{nameIn("זחל", 1255)}, {nameIn("אגס_A", 1255), nameIn("גמל", 1255)}}},
        {"Hebrew names of three letters under a Hebrew locale", LangEnglish, "he_IL.UTF-8", kAll,
         {{nameIn("זחל", 1255)}, {nameIn("אגס_A", 1255), nameIn("גמל", 1255)}}},
        // Inflected forms (plurals, cases), read in the speaker's own locale.
        {"Portuguese plural under a Portuguese locale", LangEnglish, "pt_PT.UTF-8", kAll, {{nameIn("feijões", 1252)}}},
        {"French plural under a French locale", LangEnglish, "fr_FR.UTF-8", kAll, {{nameIn("pâtes_R", 1252)}}},
        {"Slovene form under a Slovene locale", LangEnglish, "sl_SI.UTF-8", kAll, {{nameIn("sončnica", 1250)}}},
        // A Greek loanword no dictionary holds, which code page 1251 reads as Cyrillic letters
        // with a capital soft sign inside a word (ЧЬмуфес).
        {"Greek loanword", LangEnglish, "C.UTF-8", kAll, {{nameIn("mat_Χάμστερ", 1253)}}},
        {"Greek loanword under a Greek locale", LangEnglish, "el_GR.UTF-8", kAll, {{nameIn("mat_Χάμστερ", 1253)}}},
    };
    const std::filesystem::path folder = makeTempFolder("faults");
    for (const auto& c : cases) {
        InterfaceLanguage interface(c.interface, folder);
        ASSERT_TRUE(c.interface == LangEnglish || interface.ok());
        LocaleEnvironment locale(c.locale);
        std::string misread;
        for (const NamedReader& reader : kNamedReaders) {
            if (!(c.readers & reader.reader))
                continue;
            for (const std::vector<Name>& names : c.files) {
                const LoadedDocument l = loadWithEntry(reader.entry, reader.file(names), folder,
                                                       std::string("m") + reader.extension);
                const std::vector<std::string> read = objectNamesRead(l);
                if (read != textsOf(names))
                    misread += std::string("\n  ") + reader.extension + ": " + joined(textsOf(names), " ") + " as " + joined(read, " ");
            }
        }
        EXPECT_TRUE(misread.empty()) << c.what << ", misread:" << misread;
    }
}

// Short Korean names that the judgement still reads as Chinese characters (눈R as 传R, by less than
// a tenth of a nat) or, under the Japanese interface, as half-width katakana (뚜껑 as ｶﾑｲｱ, by a
// third of a nat): kept here, disabled, for the day the evidence tells them apart.
TEST(NameFaults, DISABLED_ShortKoreanNamesAgainstChineseAndKatakana)
{
    const std::filesystem::path folder = makeTempFolder("faults");
    const struct {
        int interface;
        Name name;
    } cases[] = {{LangEnglish, korean("눈R")}, {LangJapanese, korean("뚜껑")}};
    for (const auto& c : cases) {
        InterfaceLanguage interface(c.interface, folder);
        LocaleEnvironment locale("C.UTF-8");
        const LoadedDocument l = loadWithEntry(loadOBJ, objNamed({c.name}), folder, "m.obj");
        EXPECT_EQ(joined(objectNamesRead(l)), c.name.text) << "read as " << joined(objectNamesRead(l));
    }
}

// An OBJ file's materials are read as its objects are: the names, not the lines that hold them.
TEST(NameFaults, ObjMaterialsReadLikeItsObjects)
{
    const std::filesystem::path folder = makeTempFolder("faults");
    const Name board = nameIn("Brett_½_Zoll", 1252), beam = nameIn("Kantholz_2×4", 1252);
    writeAll(folder / "m.mtl", mtlNamed({beam}));
    const std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\no " + board.bytes + "\nf 1 2 3\no " + beam.bytes +
                            "\nusemtl " + beam.bytes + "\nf 1 2 3\n";
    const LoadedDocument l = loadWithEntry(loadOBJ, obj, folder, "m.obj");
    EXPECT_EQ(joined(objectNamesRead(l)), joined(textsOf({board, beam})));
    ASSERT_EQ(l.model().materials.size(), 1u);
    EXPECT_EQ(l.model().materials[0]->name, beam.text) << "material read as " << l.model().materials[0]->name;
}

// A Metasequoia file in GBK with one object name pasted in UTF-8: the legacy names of a file are
// one code page, the material's and the objects' alike, and a name that reads as a name in UTF-8
// stays so where its bytes would read as rarer characters in the file's code page.
TEST(NameFaults, LegacyNamesOfOneFileAreOneCodePage)
{
    const std::filesystem::path folder = makeTempFolder("faults");
    const Name material = gbk("材质");
    const std::vector<Name> files[] = {{utf8Name("头"), gbk("左臂")}, {gbk("头"), utf8Name("左臂")}};
    for (const std::vector<Name>& names : files) {
        const LoadedDocument l = loadWithEntry(loadMQO, mqoNamed(names, material.bytes), folder, "m.mqo");
        EXPECT_EQ(joined(objectNamesRead(l)), joined(textsOf(names))) << "objects read as " << joined(objectNamesRead(l));
        ASSERT_EQ(l.model().materials.size(), 1u);
        EXPECT_EQ(l.model().materials[0]->name, material.text) << "material read as " << l.model().materials[0]->name;
    }
}

// A 3DS name longer than the 255 bytes kept is cut before the character that would pass them, not
// in its middle: the file's other names still read as GBK.
TEST(NameFaults, LongThreeDsNameCutAtACharacter)
{
    const std::filesystem::path folder = makeTempFolder("faults");
    std::string longName;
    for (int i = 0; i < 128; ++i)
        longName += "左手";
    std::string kept; // 127 characters, 254 bytes
    for (int i = 0; i < 63; ++i)
        kept += "左手";
    kept += "左";
    const Name cut = gbk(longName.c_str());
    const LoadedDocument l = loadWithEntry(load3DS, tdsNamed({cut, gbk("左手"), gbk("右脚")}), folder, "m.3ds");
    const std::vector<std::string> read = objectNamesRead(l);
    EXPECT_EQ(read, (std::vector<std::string>{kept, "左手", "右脚"}))
        << "read as " << joined(std::vector<std::string>(read.begin() + (read.empty() ? 0 : 1), read.end()))
        << ", the long one " << (read.empty() ? std::string() : read[0].substr(0, 12)) << "...";
}

// 3DS keeps ten bytes of an object's name, and exporters cut a longer one there, inside a
// character of two bytes too. The half character is no evidence: the names read in their code
// page, the cut one without it.
TEST(NameFaults, ThreeDsNamesCutInsideACharacterAtTheirTenBytes)
{
    // `utf8` in `codePage`, its bytes kept to ten, and what is read of them.
    const auto cut = [](const char* utf8, int codePage, const char* read) {
        Name name = codePage == 65001 ? utf8Name(utf8) : nameIn(utf8, codePage);
        name.bytes.resize(std::min<std::size_t>(name.bytes.size(), 10));
        name.text = read;
        return name;
    };
    const struct {
        const char* what;
        int interface;
        const char* locale;
        std::vector<Name> names;
    } cases[] = {
        {"GBK", LangEnglish, "C.UTF-8", {cut("mat_红毛猩猩", 936, "mat_红毛猩"), cut("Body_郁金香", 936, "Body_郁金")}},
        {"GBK, Chinese interface", LangChinese, "zh_CN.UTF-8",
         {cut("mat_红毛猩猩", 936, "mat_红毛猩"), cut("Body_郁金香", 936, "Body_郁金")}},
        {"Shift-JIS", LangEnglish, "C.UTF-8",
         {cut("mat_バイソン", 932, "mat_バイソ"), cut("ヒマワリ_0", 932, "ヒマワリ_0"), cut("Body_落ち葉", 932, "Body_落ち")}},
        {"Shift-JIS, Japanese interface", LangJapanese, "ja_JP.UTF-8",
         {cut("mat_バイソン", 932, "mat_バイソ"), cut("ヒマワリ_0", 932, "ヒマワリ_0"), cut("Body_落ち葉", 932, "Body_落ち")}},
        {"Korean", LangEnglish, "C.UTF-8", {cut("mat_곰인형들", 949, "mat_곰인형"), cut("Body_머리카락", 949, "Body_머리")}},
        {"Big5", LangEnglish, "C.UTF-8", {cut("mat_紅毛猩猩", 950, "mat_紅毛猩"), cut("Body_鬱金香", 950, "Body_鬱金")}},
        {"UTF-8", LangEnglish, "C.UTF-8", {cut("mat_红毛", 65001, "mat_红毛"), cut("Body_郁金", 65001, "Body_郁")}},
        // Names of ten bytes of a single-byte code page whose last byte reads as a lead byte are
        // whole names.
        {"code page 1257", LangEnglish, "lt_LT.UTF-8", {cut("Akis_kairė", 1257, "Akis_kairė")}},
        {"code page 1252", LangEnglish, "de_DE.UTF-8", {cut("Winkel_90°", 1252, "Winkel_90°")}},
        {"code page 1250", LangEnglish, "hu_HU.UTF-8", {cut("Vagon_tető", 1250, "Vagon_tető")}},
    };
    const std::filesystem::path folder = makeTempFolder("faults");
    for (const auto& c : cases) {
        InterfaceLanguage interface(c.interface, folder);
        ASSERT_TRUE(c.interface == LangEnglish || interface.ok());
        LocaleEnvironment locale(c.locale);
        for (const Name& name : c.names)
            ASSERT_EQ(name.bytes.size(), 10u) << c.what;
        const LoadedDocument l = loadWithEntry(load3DS, tdsNamed(c.names), folder, "m.3ds");
        EXPECT_EQ(objectNamesRead(l), textsOf(c.names)) << c.what;
    }
}
