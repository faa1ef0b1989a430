// Models whose objects share one name: exporters that call every object "default" or "Mesh" are
// common, and naming them apart must cost the same per object whatever the names are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BinaryModelFiles.h"
#include "DaeTestFiles.h"
#include "GltfFiles.h"
#include "ImportTestFiles.h"
#include "NamedModelFiles.h"
#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pictures/RGBImage.h"
#include "importers/ImportFormats.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/PngFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr int kObjects = 20'000;

std::string objOfOneName(int objects)
{
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < objects; ++i)
        text += "o A\nf 1 2 3\n";
    return text;
}

std::string daeOfOneName(int objects)
{
    std::string nodes;
    for (int i = 0; i < objects; ++i)
        nodes += daeNode("A"); // a placed geometry takes the name of the geometry
    return collada(daeGeometries(daeGeometry("A", "0 0 0 1 0 0 0 1 0", daeTriangles("A", "m", 1, "0 1 2"))) +
                   daeScene(nodes));
}

std::string glbOfOneName(int objects)
{
    GltfBuilder b;
    const int positions = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    const int indices = b.indices({0, 1, 2});
    std::string nodes, roots;
    for (int i = 0; i < objects; ++i) {
        nodes += std::string(i ? "," : "") + "{\"name\": \"A\", \"mesh\": 0}";
        roots += (i ? "," : "") + std::to_string(i);
    }
    return b.glb("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": " + std::to_string(positions) +
                 "}, \"indices\": " + std::to_string(indices) + "}]}], \"nodes\": [" + nodes +
                 "], \"scenes\": [{\"nodes\": [" + roots + "]}], \"scene\": 0");
}

std::string mqoOfOneName(int objects)
{
    std::string text = "Metasequoia Document\nFormat Text Ver 1.0\n\n";
    for (int i = 0; i < objects; ++i)
        text += "Object \"A\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
                "\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n";
    return text + "Eof\n";
}

std::string tdsOfOneName(int objects)
{
    const std::string mesh = tdsMesh(tdsVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + tdsFaces({{0, 1, 2}}));
    std::string editor;
    for (int i = 0; i < objects; ++i)
        editor += tdsObject("A", mesh);
    return tdsFile(editor);
}

} // namespace

// Every reader gives each object of the shared name a name of its own, "A", "A-2", "A-3", ... in
// the order of the file, within a few seconds for twenty thousand objects (this took minutes when
// each name was looked for in the list of the names given before it).
TEST(ObjectNames, ManyObjectsOfOneNameAreNamedApartInLinearTime)
{
    struct Case {
        const char* file;
        std::string (*content)(int);
    };
    const Case cases[] = {{"one.obj", objOfOneName},
                          {"one.dae", daeOfOneName},
                          {"one.glb", glbOfOneName},
                          {"one.mqo", mqoOfOneName},
                          {"one.3ds", tdsOfOneName}};
    const std::filesystem::path folder = makeTempFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path file = writeTestFile(folder, c.file, c.content(kObjects));
        expectWithinCpuSeconds(30, [&] {
            GFdoc doc;
            doc.model = new CModel(&doc);
            doc.documentPath = file.string();
            if (importModelFile(file, &doc, false) != 0 || doc.model->objects.size() != kObjects)
                return false;
            const std::vector<CModelObject*>& objects = doc.model->objects;
            if (objects[0]->name != "A")
                return false;
            for (int i = 1; i < kObjects; ++i)
                if (objects[static_cast<std::size_t>(i)]->name != "A-" + std::to_string(i + 1))
                    return false;
            return true;
        });
    }
}

// Names come in as their bytes were meant in every reader that reads them: UTF-8 names beside
// one of a legacy code page, and legacy names beside one in UTF-8, each in its own encoding (also
// the material and texture path of a Metasequoia file); short Korean names in code page 949 (on
// which the character set detector guesses Greek or Western, and which read as Chinese too); the
// names of a DXF file in the code page its header names, by any of the names it may give.
TEST(ObjectNames, NamesInTheirEncodingInEveryReader)
{
    const struct {
        const char* what;
        unsigned readers;
        std::vector<Name> names;
        std::string dxfCodePage; // the DXF header's
        std::optional<Name> material, texture; // of the Metasequoia file
    } cases[] = {
        {"UTF-8 with one code page 1252 name", kAll,
         {utf8Name("Würfel"), nameIn("Straße", 1252), utf8Name("Kegel")}, "", utf8Name("Grün"), utf8Name("grün_holz.png")},
        {"UTF-8 with one Shift-JIS name", kAll,
         {utf8Name("Würfel"), nameIn("立方体", 932), utf8Name("Käfig"), utf8Name("Kegel")}, "", std::nullopt, std::nullopt},
        {"Shift-JIS with one UTF-8 name", kAll,
         {nameIn("立方体", 932), nameIn("地面", 932), utf8Name("屋根"), nameIn("窓枠", 932)}, "", nameIn("木目", 932), nameIn("木目.png", 932)},
        {"two short Korean names", kAll, {nameIn("정육면체", 949), nameIn("지붕", 949)}, "", std::nullopt, std::nullopt},
        {"one Korean name of two syllables", kAll, {nameIn("상자", 949)}, "", std::nullopt, std::nullopt},
        {"two Korean names of one syllable", kAll, {nameIn("벽", 949), nameIn("문", 949)}, "", std::nullopt, std::nullopt},
        // A file is written in one code page: long names and short ones are read alike.
        {"long and short Shift-JIS names", kAll,
         {nameIn("ロボット_頭部_装甲", 932), nameIn("左腕_外側_前", 932), nameIn("胴体", 932), nameIn("顔", 932), nameIn("ｶﾞﾝﾀﾞﾑ", 932),
          nameIn("ｽｶｰﾄ", 932)}, "", std::nullopt, std::nullopt},
        {"long and short Korean names", kAll,
         {nameIn("로봇_머리_장갑", 949), nameIn("왼팔_바깥쪽_앞", 949), nameIn("몸통", 949), nameIn("머리", 949), nameIn("몸", 949),
          nameIn("빨강", 949)}, "", std::nullopt, std::nullopt},
        // Chinese names whose bytes pair as Hangul syllables would, the material and its picture too.
        {"GBK Metasequoia", kAll, {nameIn("背部", 936), nameIn("黄", 936), nameIn("脚", 936)}, "", nameIn("红", 936), nameIn("蓝.png", 936)},
        // Metasequoia files that name no code page were written in the system's, mostly Shift-JIS:
        // a short half-width name does not turn the others, and the material's picture is found.
        {"Shift-JIS Metasequoia with half-width names", kMqo, {nameIn("ロボット本体", 932), nameIn("ｱｼ", 932)}, "", std::nullopt,
         std::nullopt},
        {"Shift-JIS Metasequoia with a half-width name after a long one", kMqo, {nameIn("ロボット本体", 932), nameIn("ﾀｲﾔ", 932)},
         "", std::nullopt, std::nullopt},
        // Names taken as UTF-8 from the first many of them: a later one that is not is read in its
        // own code page.
        {"UTF-8 Metasequoia with a Shift-JIS name after many", kMqo,
         [] {
             std::vector<Name> names;
             for (int i = 0; i < 80; ++i)
                 names.push_back(utf8Name("部品_" + std::to_string(i)));
             names.push_back(nameIn("装甲", 932));
             return names;
         }(),
         "", std::nullopt, std::nullopt},
        {"Shift-JIS Metasequoia of a textured figure", kMqo,
         {nameIn("顔", 932), nameIn("髪", 932), utf8Name("body"), nameIn("ｽｶｰﾄ", 932)}, "", nameIn("肌", 932), nameIn("肌.png", 932)},
        {"dos437", kDxf, {nameIn("Wände_Außen", 437)}, "dos437", std::nullopt, std::nullopt},
        {"DOS850", kDxf, {nameIn("Wände_Außen", 850)}, "DOS850", std::nullopt, std::nullopt},
        {"dos852", kDxf, {nameIn("Stěna_hlavní", 852)}, "dos852", std::nullopt, std::nullopt},
        {"dos855", kDxf, {nameIn("Стена", 855)}, "dos855", std::nullopt, std::nullopt},
        {"dos857", kDxf, {nameIn("Duvar_dış", 857)}, "dos857", std::nullopt, std::nullopt},
        {"dos860", kDxf, {nameIn("Paredão", 860)}, "dos860", std::nullopt, std::nullopt},
        {"dos861", kDxf, {nameIn("Veggur_þak", 861)}, "dos861", std::nullopt, std::nullopt},
        {"dos863", kDxf, {nameIn("Mur_extérieur", 863)}, "dos863", std::nullopt, std::nullopt},
        // Code page 864 holds the letters of Arabic in their written forms.
        {"dos864", kDxf, {{"\xC7\xE4\xC7\xD1", "\uFE8D\uFEDF\uFE8D\uFEAD"}}, "dos864", std::nullopt, std::nullopt},
        {"dos865", kDxf, {nameIn("Vægg_ø", 865)}, "dos865", std::nullopt, std::nullopt},
        {"Dos866", kDxf, {nameIn("Стена", 866)}, "Dos866", std::nullopt, std::nullopt},
        {"dos869", kDxf, {nameIn("Τοίχος", 869)}, "dos869", std::nullopt, std::nullopt},
        {"dos932", kDxf, {nameIn("外壁", 932)}, "dos932", std::nullopt, std::nullopt},
        {"Mac-Roman", kDxf, {nameIn("Wände", kMacRomanCodePage)}, "Mac-Roman", std::nullopt, std::nullopt},
        {"big5", kDxf, {nameIn("牆壁", 950)}, "big5", std::nullopt, std::nullopt},
        {"KSC5601", kDxf, {nameIn("벽_일층", 949)}, "KSC5601", std::nullopt, std::nullopt},
        {"johab", kDxf, {nameIn("벽_일층", kJohabCodePage)}, "johab", std::nullopt, std::nullopt},
        {"gb2312", kDxf, {nameIn("墙体", 936)}, "gb2312", std::nullopt, std::nullopt},
        {"a code page the reader does not know", kDxf, {nameIn("Стена_кухни", 1251), nameIn("Крыша_дома", 1251)}, "dos999",
         std::nullopt, std::nullopt},
    };
    const std::filesystem::path folder = makeTempFolder("names");
    InterfaceLanguage english(LangEnglish, folder);
    for (const auto& c : cases) {
        const std::string material = c.material ? c.material->bytes : std::string();
        const std::string texture = c.texture ? c.texture->bytes : std::string();
        for (const NamedReader& f : kNamedReaders) {
            if (!(c.readers & f.reader))
                continue;
            SCOPED_TRACE(std::string(c.what) + " in " + f.extension);
            // The Metasequoia file with the case's material and texture, the DXF file with its code page.
            const std::string file = f.reader == kMqo   ? mqoNamed(c.names, material, texture)
                                     : f.reader == kDxf ? dxfNamed(c.names, c.dxfCodePage)
                                                        : f.file(c.names);
            const std::filesystem::path place = makeTempFolder("names");
            if (c.texture)
                writeTestFile(place, c.texture->text, bandedPng(2, 2, false));
            RecordingCoreUi ui;
            const LoadedDocument l = loadWithEntry(f.entry, file, place, std::string("m") + f.extension);
            ASSERT_EQ(l.result, 0);
            EXPECT_EQ(objectNamesRead(l), textsOf(c.names));
            if (f.reader == kMqo && c.material) {
                ASSERT_EQ(l.model().materials.size(), 1u);
                const CMaterial& m = *l.model().materials[0];
                EXPECT_EQ(m.name, c.material->text);
                EXPECT_EQ(std::filesystem::path(m.texturePath).filename().string(), c.texture->text);
                EXPECT_TRUE(m.textureImage);
            }
        }
    }
}

namespace {

// Common part names of each language, written by its Windows exporters in its code page.
struct Language {
    const char* what;
    int codePage;
    const char* names; // UTF-8, separated by spaces
    // The interface language and the locale under which all of them must be read right.
    int ownInterface;
    const char* ownLocale;
};

const Language kLanguages[] = {
    {"Chinese GBK", 936,
     "背部 表面 脸 脚 黄 零件 部件1 头 墙 前 纸 身体 门 椅子 正面 红 蓝 皮 手 腿 眼睛 嘴 鼻子 耳朵 头发 帽子 衣服 裤子 鞋 裙子 "
     "上衣 手臂 左臂 右臂 左腿 右腿 底座 顶部 底部 侧面 后面 屋顶 窗户 车轮 车身 轮子 机身 机翼 尾翼 箱子 盖子 桌子 地面 天空 树 "
     "叶子 花 草 石头 水",
     LangChinese, "C"},
    {"Chinese Big5", 950,
     "眼睛 頂部 黃 骨 身體 藍色 頭 零件 背部 表面 臉 腳 牆 前 紙 門 椅子 正面 紅 皮 手 腿 嘴 鼻子 耳朵 頭髮 帽子 衣服 褲子 鞋 "
     "裙子 上衣 手臂 左臂 右臂 左腿 右腿 底座 底部 側面 後面 屋頂 窗戶 車輪 車身 輪子 機身 機翼 尾翼 箱子 蓋子 桌子 地面 天空 "
     "樹 葉子 花 草 石頭 水",
     LangEnglish, "zh_TW.UTF-8"},
    {"Japanese Shift-JIS", 932,
     "ｽｶｰﾄ ｱｼ ｺｱ ｶｻ 顔 手 髪 肌 布 胴体 頭部 装甲 左腕 右腕 左脚 右脚 本体 目 口 耳 鼻 首 腰 胸 背中 足 靴 帽子 服 上着 ズボン "
     "スカート シャツ ボタン ロボット タイヤ ボディ ドア 窓 屋根 壁 床 机 椅子 車輪 翼 尾 箱 ふた かさ あし うで まど やね "
     "ｶﾞﾝﾀﾞﾑ ﾀｲﾔ ﾄﾞｱ ﾎﾞﾃﾞｨ ﾒｶﾞﾈ ｸﾂ",
     LangJapanese, "C"},
    {"Korean cp949", 949,
     "로봇 머리 장갑 몸통 몸 빨강 파랑 노랑 얼굴 눈 코 입 귀 팔 다리 손 발 목 어깨 가슴 등 배 허리 머리카락 모자 옷 바지 치마 "
     "신발 상의 왼팔 오른팔 바퀴 차체 날개 꼬리 문 창문 지붕 벽 바닥 의자 책상 상자 뚜껑 나무 잎 꽃 풀 돌 물 하늘 땅 앞 뒤 옆 "
     "위 아래 부품 본체",
     LangEnglish, "ko_KR.UTF-8"},
    {"Russian cp1251", 1251,
     "Стол Стул Окно Пол Рука Нога Глаз Нос Рот Ухо Лицо Шея Тело Кожа Дом Кот Лес Бак Бок Верх Низ Зад Лист Куб Шар Руль "
     "Ось Мост Борт Ёлка Щит Шлем Меч Лук Пояс Юбка Шуба Ящик Крюк Диск Винт Блок Рама Фара Дно Дуга Зуб Лоб Люк Трос Пень "
     "Сад Мяч Шов Кран Ключ Щека Ива Гора Вал",
     LangEnglish, "ru_RU.UTF-8"},
    {"Greek cp1253", 1253,
     "Χέρι Πόδι Μάτι Μύτη Αυτί Κάρα Σώμα Ρόδα Ουρά Πάνω Κάτω Πίσω Δεξί Ώμος Μέση Γη Φως Νερό Βάση Ζώνη Όπλο Βίδα Ζώο Όρος "
     "Ψάρι Πόλη Οδός Ναός Γάτα Μέλι Λαός Κερί Τόξο Ξύλο Ράφι Ποτό Ώρα Μήλο Ρύζι Τυρί Κόμη Γόνυ Νύχι Γένι Πηγή Λάδι Θήκη "
     "Λαβή Άκρο Πάτο Τρία Ένα Δύο Άνω Ίσιο Πανί Δέμα Ρίζα Καπό Φάρο",
     LangEnglish, "el_GR.UTF-8"},
    {"Czech cp1250", 1250,
     "Kůň Díl Čelo Ruka Noha Oko Ústa Ucho Tělo Krk Dům Stůl Zeď Kolo Víko Dno Bok Vrch Šaty Boty Pás Meč Štít Vůz Rám Osa "
     "Kříž List Květ Voda Nebe Země Díra Síť Kůra Šíp Růže Dým Hůl Nůž Klíč Zář Čaj Kýl Pes Míč Sýr Hřeb Řez Úhel Tyč Líc Hák "
     "Úl Řeka Měď Žár Čep Řád Ďas",
     LangEnglish, "cs_CZ.UTF-8"},
    {"Polish cp1250", 1250,
     "Ręka Noga Oko Usta Ucho Żyła Dom Stół Okno Dach Koło Ogon Dno Bok Góra Dół Próg Tył Lewa Buty Pas Maść Hełm Wóz Rama "
     "Oś Śrut Kula Liść Woda Sęk Łódź Żar Żuk Łuk Łoże Łan Róża Nóż Lód Pęd Ślad Pięć Łój Głaz Mąka Ząb Brąz Więź Gęś Kłos "
     "Sień Płot Ław Łata Żubr Kość Głos Cień Włos",
     LangEnglish, "pl_PL.UTF-8"},
    {"German cp1252", 1252,
     "Tür Öl Bär Fuß Ähre Maß Tüte Hüte Öse Äste Düse Rübe Löwe Säge Höhe Möwe Kühe Süd Öfen Öhr Käse Kür Stör Bö Öde Ära "
     "Füße Ösen Düne Büro Müll Floß Süß Fön Föhn Töne Kopf Hand Bein Auge Mund Nase Ohr Haut Hals Haar Dach Wand Rad Heck "
     "Bug Deck Mast Rock Hose Helm Baum Gras Tor Grün",
     LangGerman, "C"},
    {"French cp1252", 1252,
     "Tête Bras Pied Œil Nez Cœur Dos Main Cou Mur Sol Roue Aile Côté Robe Jupe Gant Épée Axe Vis Été Rôle Île Mât Pôle Gué "
     "Clé Fût Pâte Fée Thé Rêve Âme Bâti Dé Blé Pré Côte Fête Bête Dôme Tôle Épi Rôti Pâle Pâté Élan Écu Âne Âge Sœur Œuf "
     "Bœuf Nœud Père Goût Sève Août Mûr Gîte",
     LangFrench, "C"},
};

std::vector<Name> namesOf(const Language& language)
{
    std::vector<Name> names;
    const std::string_view text = language.names;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string name(text.substr(at, end - at));
        names.push_back(nameIn(name, language.codePage));
        at = end + 1;
    }
    return names;
}

// The names of a file of `names` (written into `place`) as `reader` reads them that are not the
// names meant.
std::vector<std::string> misread(const NamedReader& reader, const std::vector<Name>& names,
                                 const std::filesystem::path& place)
{
    const std::vector<std::string> read =
        objectNamesRead(loadWithEntry(reader.entry, reader.file(names), place, std::string("m") + reader.extension));
    std::vector<std::string> wrong;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (i >= read.size() || read[i] != names[i].text)
            wrong.push_back(names[i].text + " as " + (i < read.size() ? read[i] : std::string("nothing")));
    return wrong;
}

} // namespace

// Sixty common part names of each language, written in its code page with no code page named
// anywhere, each alone in a file and in files of four and eight, in every reader (OBJ, Metasequoia,
// LightWave, 3DS, DXF layers), under the English, Japanese and Chinese interfaces: a file of eight
// names is read right everywhere, a name alone and a file of four as often as the table says;
// under the interface or locale of the names' own language every name and file is read right.
TEST(ObjectNames, CommonNamesOfEveryLanguageInEveryReader)
{
    // Under each interface: the names right of sixty when each is alone in a file (in every
    // reader), and the files of four names at most misread of fifteen. A name alone, and a few
    // short ones, can read as common characters of another language too: the interface's decides.
    const struct {
        int english, japanese, chinese;
        int fourEnglish, fourJapanese, fourChinese;
    } counts[] = {
        {56, 50, 60, 0, 0, 0}, // GBK
        {49, 49, 54, 0, 0, 0}, // Big5
        {55, 60, 51, 0, 0, 0}, // Shift-JIS
        {49, 43, 28, 0, 0, 1}, // cp949
        {54, 54, 54, 0, 0, 0}, // cp1251
        {56, 56, 55, 0, 0, 0}, // cp1253
        {54, 52, 54, 0, 0, 0}, // Czech
        {56, 56, 56, 0, 0, 0}, // Polish
        {60, 60, 60, 0, 0, 0}, // German
        {57, 57, 57, 0, 0, 0}, // French
    };
    static_assert(std::size(counts) == std::size(kLanguages));
    const std::filesystem::path folder = makeTempFolder("common");
    const struct {
        const char* what;
        int language;
        int own; // 0 English, 1 Japanese, 2 Chinese, -1 the names' own interface and locale
    } persons[] = {
        {"English", LangEnglish, 0}, {"Japanese", LangJapanese, 1}, {"Chinese", LangChinese, 2}, {"own", -1, -1}};
    for (const auto& person : persons) {
        for (std::size_t k = 0; k < std::size(kLanguages); ++k) {
            const Language& language = kLanguages[k];
            const bool own = person.own < 0;
            InterfaceLanguage interface(own ? language.ownInterface : person.language, folder);
            ASSERT_TRUE(interface.ok());
            LocaleEnvironment locale(own ? language.ownLocale : "C");
            const std::vector<Name> names = namesOf(language);
            ASSERT_EQ(names.size(), 60u) << language.what;
            for (const NamedReader& reader : kNamedReaders) {
                SCOPED_TRACE(std::string(language.what) + " in " + reader.extension + " under the " + person.what +
                             " interface");
                std::vector<std::string> wrong;
                for (const Name& name : names)
                    for (std::string& misreading : misread(reader, {name}, folder))
                        wrong.push_back(std::move(misreading));
                const int right = 60 - static_cast<int>(wrong.size());
                const int least = own ? 60 : person.own == 0 ? counts[k].english : person.own == 1 ? counts[k].japanese
                                                                                                  : counts[k].chinese;
                EXPECT_GE(right, least) << "alone, misread: " << joined(wrong);
                const int fourMisread = own ? 0 : person.own == 0 ? counts[k].fourEnglish
                                                : person.own == 1 ? counts[k].fourJapanese
                                                                  : counts[k].fourChinese;
                std::vector<std::string> misreadFours;
                for (const std::size_t size : {std::size_t{4}, std::size_t{8}})
                    for (std::size_t at = 0; at + size <= names.size(); at += size) {
                        const std::vector<Name> group(names.begin() + static_cast<std::ptrdiff_t>(at),
                                                      names.begin() + static_cast<std::ptrdiff_t>(at + size));
                        const std::string misreading = joined(misread(reader, group, folder));
                        if (size == 8)
                            EXPECT_EQ(misreading, "") << "a file of eight names";
                        else if (!misreading.empty())
                            misreadFours.push_back("(" + misreading + ")");
                    }
                EXPECT_LE(static_cast<int>(misreadFours.size()), fourMisread)
                    << "files of four names misread: " << joined(misreadFours);
            }
        }
    }
}

// Odd names, one rule in every reader. Two names of other bytes are two objects, even where they
// read alike (a UTF-8 name beside its code page 1252 twin). A name ends at a NUL byte, as the
// names of the binary formats do (whose names cannot hold one): the text readers read a name with
// a NUL as the name cut there, an empty one as they read an empty name, and the file opens.
TEST(ObjectNames, OddNamesOneRuleInEveryReader)
{
    const std::string nul(1, '\0');
    const struct {
        const char* what;
        unsigned readers;
        std::vector<Name> names;
        std::vector<Name> readAs; // the names these files are read as
    } cases[] = {
        {"alike in UTF-8 and code page 1252", kAll, {utf8Name("Würfel"), nameIn("Würfel", 1252)},
         {utf8Name("Würfel"), nameIn("Würfel", 1252)}},
        {"alike in UTF-8 and code page 1252, one Japanese name beside them", kAll,
         {utf8Name("Würfel"), nameIn("Würfel", 1252), utf8Name("立方体")}, {utf8Name("Würfel"), nameIn("Würfel", 1252), utf8Name("立方体")}},
        {"a NUL inside", kObj | kMqo | kDxf, {{"Wand" + nul + "Nord", "Wand"}, utf8Name("Dach")}, {utf8Name("Wand"), utf8Name("Dach")}},
        {"a NUL inside a legacy name", kObj | kMqo | kDxf, {{nameIn("Wände", 1252).bytes + nul + "x", "Wände"}, nameIn("Straße", 1252)},
         {nameIn("Wände", 1252), nameIn("Straße", 1252)}},
        {"a NUL alone", kObj | kMqo | kDxf, {{nul, ""}, utf8Name("Dach")}, {{"", ""}, utf8Name("Dach")}},
        {"a NUL first", kObj | kMqo | kDxf, {{nul + "Nord", ""}, utf8Name("Dach")}, {{"", ""}, utf8Name("Dach")}},
    };
    const std::filesystem::path folder = makeTempFolder("odd");
    InterfaceLanguage english(LangEnglish, folder);
    for (const auto& c : cases) {
        for (const NamedReader& f : kNamedReaders) {
            if (!(c.readers & f.reader))
                continue;
            SCOPED_TRACE(std::string(c.what) + ", " + f.key);
            const LoadedDocument odd = loadWithEntry(f.entry, f.file(c.names), folder, std::string("odd") + f.extension);
            const LoadedDocument plain = loadWithEntry(f.entry, f.file(c.readAs), folder, std::string("plain") + f.extension);
            ASSERT_EQ(odd.result, 0);
            ASSERT_EQ(plain.result, 0);
            EXPECT_EQ(objectNamesRead(odd), objectNamesRead(plain));
            EXPECT_EQ(objectNamesRead(odd).size(), c.names.size());
            if (std::string(c.what).find("NUL") == std::string::npos) {
                EXPECT_EQ(objectNamesRead(odd), textsOf(c.names));
            }
        }
    }
}
