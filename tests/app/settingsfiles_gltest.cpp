// The settings a person brings into the program window and keeps: a settings file imported
// through Settings > Import Settings and the settings store read at the start take no value
// outside the limits the dialogs keep, and name each value they leave out; a settings file the
// program may not read is said and left as it is, and one it cannot write is said once at close.
// In English and in German.

#include <QFileDialog>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

#include "app/RecentFiles.h"
#include "core/settings/Options.h"
#include "platform/FileReasons.h"
#include "platform/Numbers.h"
#include "platform/SettingsStore.h"
#include "platform/Strings.h"
#include "tests/app/AppDialogDriver.h"
#include "tests/app/ProgramWindowTest.h"
#include "tests/support/OrdinaryFileAccess.h"

namespace {

namespace fs = std::filesystem;

// The two languages of these tests, with the start of each message in them.
struct Language {
    int number;
    const char* leftOutStart;
    const char* unreadableStart;
    const char* notSavedStart;
};
const Language kLanguages[] = {
    {LangEnglish, "The settings file holds values that this program does not take.", "The settings file ",
     "The settings could not be saved in the settings file "},
    {LangGerman, "Die Einstellungsdatei enthält Werte, die dieses Programm nicht übernehmen kann.",
     "Die Einstellungsdatei ", "Die Einstellungen konnten nicht in der Einstellungsdatei "},
};

// Each option whose dialog field keeps it within limits: the numbers just outside and at its
// ends, as a settings file writes them (whole numbers, or six decimals).
struct Limited {
    const char* name;
    std::variant<int*, double*> option;
    const char* below;
    const char* low;
    const char* high;
    const char* above;
};
const std::vector<Limited>& limitedOptions()
{
    static const std::vector<Limited> table = {
        // Settings > Advanced
        {"iEdgeIDfontSizePoint", &iEdgeIDfontSizePoint, "3", "4", "50", "51"},
        {"iOpacityOfUnselectedParts", &iOpacityOfUnselectedParts, "-1", "0", "100", "101"},
        {"iMaxFlapBaseAngle", &iMaxFlapBaseAngle, "29", "30", "90", "91"},
        {"dGridSizeMM", &dGridSizeMM, "0.090000", "0.100000", "1000.000000", "1000.500000"},
        {"iVirtualFlapHeightMM", &iVirtualFlapHeightMM, "0.050000", "0.100000", "100.000000", "100.500000"},
        {"dMergeNearEdgeOnVuzovuduEPSMM", &dMergeNearEdgeOnVuzovuduEPSMM, "-0.500000", "0.000000", "100.000000",
         "100.500000"},
        // Registration marks
        {"CutTomboSizeMM", &CutTomboSizeMM, "4.900000", "5.000000", "20.000000", "20.100000"},
        {"CutTomboThicknessMM", &CutTomboThicknessMM, "0.100000", "0.200000", "2.000000", "2.100000"},
        {"CutTomboLeftMM", &CutTomboLeftMM, "4.000000", "5.000000", "300.000000", "301.000000"},
        {"CutTomboTopMM", &CutTomboTopMM, "4.000000", "5.000000", "300.000000", "301.000000"},
        {"CutTomboRightMM", &CutTomboRightMM, "4.000000", "5.000000", "300.000000", "301.000000"},
        {"CutTomboButtomMM", &CutTomboButtomMM, "4.000000", "5.000000", "300.000000", "301.000000"},
        // The flat-fold threshold of the Display Options bar
        {"iFlatEdgeAngle", &iFlatEdgeAngle, "-1", "0", "180", "181"},
        // Dashed line styles (-1: a member not used)
        {"dMountainDot0", &dMountainDot[0], "-1.500000", "-1.000000", "100.000000", "100.500000"},
        {"dValleyDot5", &dValleyDot[5], "-1.500000", "-1.000000", "100.000000", "100.500000"},
        // The text dialog
        {"iLastTextFontSize", &iLastTextFontSize, "4", "5", "1000", "1001"},
        {"iLastTextLineSpaceMM", &iLastTextLineSpaceMM, "-1", "0", "1000", "1001"},
    };
    return table;
}

double numberIn(const char* text)
{
    return parseDouble(text).value();
}

// The numbers an option takes, as the message of the values left out gives them: its ends
// without trailing zeros ("0.1 - 1000").
std::string rangeOf(const Limited& l)
{
    auto shortest = [](std::string number) {
        if (number.find('.') != std::string::npos) {
            number.erase(number.find_last_not_of('0') + 1);
            if (number.back() == '.') number.pop_back();
        }
        return number;
    };
    return " (" + shortest(l.low) + " - " + shortest(l.high) + ")";
}

double valueOf(const Limited& l)
{
    return std::visit([](auto* option) { return static_cast<double>(*option); }, l.option);
}

std::vector<double> currentValues()
{
    std::vector<double> values;
    for (const Limited& l : limitedOptions()) values.push_back(valueOf(l));
    return values;
}

enum class Column { Below, Low, High, Above };

const char* textIn(const Limited& l, Column c)
{
    switch (c) {
    case Column::Below: return l.below;
    case Column::Low: return l.low;
    case Column::High: return l.high;
    case Column::Above: return l.above;
    }
    return "";
}

class SettingsFiles : public ProgramWindowTest {
protected:
    SettingsFiles() : ProgramWindowTest("settingsfiles") {}

    void TearDown() override
    {
        ProgramWindowTest::TearDown();
        setUiLanguage(LangEnglish);
    }

    // Settings > Import Settings with `text` as the chosen file, through the window's open dialog.
    void importThroughTheWindow(const std::string& text)
    {
        const fs::path file = folder / "chosen.settings";
        writeAll(file, text);
        answerer.enabled = false;
        onNextModal([file](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            files->selectFile(QString::fromStdString(file.string()));
            dialog->accept();
        });
        ASSERT_TRUE(frame->runCommand(33003));
        answerer.enabled = true;
    }

    // A new program window over the settings store as it stands (its file read afresh).
    void newWindowOverTheStore()
    {
        frame.reset();
        SettingsStore::resetDefaultStores();
        resetOptionsToDefaults();
        iLengthUnitID = 0; // no unit question
        frame = createProgramWindow();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }

    // The one message that lists left-out values, in `language`; it names exactly `lines`.
    void expectLeftOut(const Language& language, const std::vector<std::string>& lines)
    {
        ASSERT_EQ(ui.messages.size(), 1u);
        const RecordingCoreUi::Message& m = ui.messages[0];
        EXPECT_EQ(m.stringId, 1113);
        EXPECT_EQ(m.icon, MsgIcon::Warning);
        EXPECT_EQ(m.text.rfind(language.leftOutStart, 0), 0u) << m.text;
        const std::string start = formatString(1113, {std::string()});
        ASSERT_EQ(m.text.rfind(start, 0), 0u) << m.text;
        const std::string listed = m.text.substr(start.size());
        std::vector<std::string> named;
        for (size_t at = 0; at < listed.size();) {
            const size_t end = std::min(listed.find('\n', at + 1), listed.size());
            named.push_back(listed.substr(at + 1, end - at - 1));
            at = end;
        }
        std::vector<std::string> wanted = lines;
        std::sort(named.begin(), named.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(named, wanted);
    }
};

// Every option with limits, imported below, at and above each end: the ends are taken without a
// word; a value outside is named as the file wrote it and the option keeps its value.
TEST_F(SettingsFiles, ImportTakesOnlyValuesWithinTheDialogsLimits)
{
    g_textSettingsUsed = true; // the text tool's settings are imported once it used them
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.number);
        ASSERT_EQ(setUiLanguage(language.number, catalogFolder()), language.number);
        for (const Column end : {Column::Low, Column::High}) {
            std::string file = "version=1\n";
            for (const Limited& l : limitedOptions()) file += std::string(l.name) + "=" + textIn(l, end) + "\n";
            ui.messages.clear();
            importThroughTheWindow(file);
            EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
            for (const Limited& l : limitedOptions()) EXPECT_EQ(valueOf(l), numberIn(textIn(l, end))) << l.name;
        }
        for (const Column outside : {Column::Below, Column::Above}) {
            const std::vector<double> before = currentValues();
            std::string file = "version=1\n";
            std::vector<std::string> lines;
            for (const Limited& l : limitedOptions()) {
                file += std::string(l.name) + "=" + textIn(l, outside) + "\n";
                lines.push_back(std::string(l.name) + "=" + textIn(l, outside) + rangeOf(l));
            }
            // Beside them, values an index option does not know, as a person may have typed them.
            for (const auto& [typed, range] : {std::pair{"iPaperType=77", " (0 - 11)"}, {"iLineWidthID= 99 ", " (0 - 9)"},
                                               {"iPaperLayout=7x", " (0 - 1)"}}) {
                file += std::string(typed) + "\n";
                lines.push_back(std::string(typed) + range);
            }
            file += "dPartsLayoutSpaceMM=7.5\n";
            ui.messages.clear();
            importThroughTheWindow(file);
            expectLeftOut(language, lines);
            EXPECT_EQ(currentValues(), before);
            EXPECT_EQ(dPartsLayoutSpaceMM, 7.5); // the rest is taken
        }
    }
}

// The same limits hold for the settings store read at the start: a stored value outside them is
// named once the window is up, and the option keeps its default.
TEST_F(SettingsFiles, StartTakesOnlyStoredValuesWithinTheDialogsLimits)
{
    SettingsStore& store = SettingsStore::user();
    const std::string& key = CRegistryPaths::optionsKey();
    const std::vector<double> defaults = currentValues();
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.number);
        ASSERT_EQ(setUiLanguage(language.number, catalogFolder()), language.number);
        for (const Column column : {Column::Below, Column::Low, Column::High, Column::Above}) {
            writeRegBool(store, key, "bLoadLastTextInfo", true);
            writeRegBool(store, key, "bFirstLaunch", false);
            std::vector<std::string> lines;
            for (const Limited& l : limitedOptions()) {
                if (std::holds_alternative<int*>(l.option))
                    writeRegInt(store, key, l.name, static_cast<int>(numberIn(textIn(l, column))));
                else
                    writeRegDouble(store, key, l.name, numberIn(textIn(l, column)));
                lines.push_back(std::string(l.name) + "=" + textIn(l, column) + rangeOf(l));
            }
            newWindowOverTheStore();
            ui.messages.clear();
            runStartupQuestionsAndOpen(*frame, "");
            if (column == Column::Below || column == Column::Above) {
                expectLeftOut(language, lines);
                EXPECT_EQ(currentValues(), defaults);
            } else {
                EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
                for (const Limited& l : limitedOptions()) EXPECT_EQ(valueOf(l), numberIn(textIn(l, column))) << l.name;
            }
            // Once.
            ui.messages.clear();
            runStartupQuestionsAndOpen(*frame, "");
            EXPECT_TRUE(ui.messages.empty());
        }
    }
}

// What an earlier run kept in a fresh settings store: an option and a recent file.
std::string keepEarlierRun(const fs::path& folder)
{
    writeRegInt(SettingsStore::user(), CRegistryPaths::optionsKey(), "iOpacityOfUnselectedParts", 33);
    writeRegBool(SettingsStore::user(), CRegistryPaths::optionsKey(), "bFirstLaunch", false);
    addToRecentFileList((folder / "kept.zdk").string());
    return readAll(SettingsStore::user().file());
}

// A settings file this user may not read (mode 000, or another user's after a start with sudo):
// the start says so, naming the file and why; the run uses the defaults, and its close leaves the
// file as it is, also when the file can be read again by then.
TEST_F(SettingsFiles, AnUnreadableSettingsFileIsSaidAndLeftAsItIs)
{
    struct Cause {
        const char* name;
        mode_t mode;
        uid_t owner;
    } const causes[] = {{"mode 000", 0, 0}, {"another user's", 0600, 65534}};
    for (const Language& language : kLanguages) {
        for (const Cause& cause : causes) {
            for (const bool readableAgain : {false, true}) {
                SCOPED_TRACE(std::string(cause.name) + (readableAgain ? ", readable again at close" : "") + " in " +
                             std::to_string(language.number));
                frame.reset();
                resetShellState();
                ASSERT_EQ(setUiLanguage(language.number, catalogFolder()), language.number);
                const std::string kept = keepEarlierRun(folder);
                const fs::path file = SettingsStore::user().file();
                ASSERT_EQ(::chown(file.c_str(), cause.owner, cause.owner), 0);
                ASSERT_EQ(::chmod(file.c_str(), cause.mode), 0);
                {
                    OrdinaryFileAccess asAUser;
                    ASSERT_FALSE(std::ifstream(file).is_open()) << "the file can still be read";
                    newWindowOverTheStore();
                    EXPECT_EQ(iOpacityOfUnselectedParts, 70);
                    EXPECT_TRUE(recentFileList().empty());
                    ui.messages.clear();
                    ui.answers = {MsgResult::Ok, MsgResult::No}; // the note, then a first start's update question
                    runStartupQuestionsAndOpen(*frame, "");
                    ASSERT_FALSE(ui.messages.empty());
                    const RecordingCoreUi::Message& note = ui.messages[0];
                    EXPECT_EQ(note.stringId, 1140);
                    EXPECT_EQ(note.icon, MsgIcon::Warning);
                    EXPECT_EQ(note.text, formatString(1140, {file.string(), systemErrorReason(EACCES)}));
                    EXPECT_EQ(note.text.rfind(language.unreadableStart + file.string(), 0), 0u) << note.text;

                    // The run changes a setting and opens a file; nothing of it reaches the file.
                    iOpacityOfUnselectedParts = 50;
                    addToRecentFileList((folder / "new.zdk").string());
                    if (readableAgain) {
                        ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
                        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
                    }
                    ui.messages.clear();
                    EXPECT_TRUE(frame->close());
                    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text; // said at the start already
                }
                ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
                ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
                EXPECT_EQ(readAll(file), kept);
            }
        }
    }
}

// A settings file that cannot be written at close (a read-only file, or a file in a read-only
// folder) is said once, naming the file and why, and keeps what it held.
TEST_F(SettingsFiles, ASettingsFileThatCannotBeWrittenIsSaidOnceAtClose)
{
    struct Cause {
        const char* name;
        bool folder;
        mode_t mode;
    } const causes[] = {{"read-only file", false, 0400}, {"read-only folder", true, 0500}};
    for (const Language& language : kLanguages) {
        for (const Cause& cause : causes) {
            SCOPED_TRACE(std::string(cause.name) + " in " + std::to_string(language.number));
            frame.reset();
            resetShellState();
            ASSERT_EQ(setUiLanguage(language.number, catalogFolder()), language.number);
            const std::string kept = keepEarlierRun(folder);
            const fs::path file = SettingsStore::user().file();
            const fs::path readOnly = cause.folder ? file.parent_path() : file;
            const mode_t writable = cause.folder ? 0700 : 0600;
            ASSERT_EQ(::chmod(readOnly.c_str(), cause.mode), 0);
            {
                OrdinaryFileAccess asAUser;
                newWindowOverTheStore();
                EXPECT_EQ(iOpacityOfUnselectedParts, 33);
                ui.messages.clear();
                runStartupQuestionsAndOpen(*frame, "");
                EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;

                // A close the save question stops, then the close that ends the program.
                iOpacityOfUnselectedParts = 50;
                setModifiedFlag(true);
                ui.answers = {MsgResult::Ok, MsgResult::Cancel};
                EXPECT_FALSE(frame->close());
                ASSERT_EQ(ui.messages.size(), 2u);
                const RecordingCoreUi::Message& note = ui.messages[0];
                EXPECT_EQ(note.stringId, 1141);
                EXPECT_EQ(note.icon, MsgIcon::Warning);
                EXPECT_EQ(note.text, formatString(1141, {file.string(), systemErrorReason(EACCES)}));
                EXPECT_EQ(note.text.rfind(language.notSavedStart + file.string(), 0), 0u) << note.text;
                EXPECT_EQ(ui.messages[1].stringId, 221);
                ui.messages.clear();
                ui.answers = {MsgResult::No};
                EXPECT_TRUE(frame->close());
                ASSERT_EQ(ui.messages.size(), 1u);
                EXPECT_EQ(ui.messages[0].stringId, 221);
            }
            ASSERT_EQ(::chmod(readOnly.c_str(), writable), 0);
            EXPECT_EQ(readAll(file), kept);
        }
    }
}

} // namespace
