// The fonts of the shipped quick-start guides, as an open checks them: the fonts the package
// depends on are found under every interface language and every locale (CTest runs this program
// under a Japanese locale too, where Qt lists some families by their Japanese names), while a
// person's own work file that names a font the system lacks is still told so.

#include <QFontDatabase>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "platform/Strings.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "workfile/ZdkWriter.h"

namespace fs = std::filesystem;

namespace {

const fs::path kShippedTemplates = fs::path(PLIVOTA_TEST_DATA) / ".." / ".." / "app" / "templates";

bool japaneseLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return std::string(value).rfind("ja", 0) == 0;
    }
    return false;
}

class GuideFontsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        folder = makeTempFolder("guides");
        for (const char* guide : {"quick_start_guide_en.zdk", "quick_start_guide_ja.zdk"})
            fs::copy_file(kShippedTemplates / guide, folder / guide);
    }
    void TearDown() override
    {
        setUiLanguage(LangEnglish);
        resetShellState();
    }
    fs::path folder;
    RecordingCoreUi ui;
};

} // namespace

TEST_F(GuideFontsTest, ShippedGuidesOpenWithoutAFontWarning)
{
    // Under a Japanese locale IPA Gothic is listed by its Japanese name only: the case that needs
    // the other names of a family.
    if (japaneseLocale()) {
        EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("IPAゴシック")));
        EXPECT_FALSE(QFontDatabase::families().contains(QStringLiteral("IPAGothic")));
    }
    struct {
        const char* guide;
        const char* font;
    } guides[] = {{"quick_start_guide_en.zdk", "DejaVu Sans"}, {"quick_start_guide_ja.zdk", "IPAGothic"}};
    CMainFrame frame;
    for (int language = 0; language <= 6; ++language) {
        ASSERT_EQ(setUiLanguage(language, catalogFolder()), language);
        for (const auto& g : guides) {
            SCOPED_TRACE(std::to_string(language) + " " + g.guide);
            ui.messages.clear();
            ASSERT_TRUE(frame.document().openDocumentPath((folder / g.guide).string()));
            EXPECT_EQ(ui.count(186), 0);
            ASSERT_NE(g_pGFdoc->pattern, nullptr);
            ASSERT_FALSE(g_pGFdoc->pattern->texts.empty());
            for (const TKstring* text : g_pGFdoc->pattern->texts) EXPECT_EQ(text->fontFace, g.font);
        }
    }

    // A work file of the person's own whose text names a font the system lacks: told once, and
    // the text takes the language's default font.
    setUiLanguage(LangEnglish);
    ASSERT_TRUE(frame.document().openDocumentPath((folder / "quick_start_guide_ja.zdk").string()));
    g_pGFdoc->pattern->texts.front()->fontFace = "Plivota Missing Sans";
    const fs::path own = folder / "own.zdk";
    ASSERT_EQ(ZdkWriter(*g_pGFdoc, own).write(), 0);
    for (int language : {0, 1, 4}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(setUiLanguage(language, catalogFolder()), language);
        ui.messages.clear();
        ASSERT_TRUE(frame.document().openDocumentPath(own.string()));
        EXPECT_EQ(ui.count(186), 1);
        EXPECT_EQ(g_pGFdoc->pattern->texts.front()->fontFace, loadString(158));
        EXPECT_EQ(g_pGFdoc->pattern->texts.back()->fontFace, "IPAGothic");
    }
}
