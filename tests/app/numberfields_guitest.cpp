// The number fields of the dialogs, typed into and confirmed with OK as a user would, in English
// and in French: each reads the point and the language's decimal comma alike and refuses other
// text with a message that names the field, the error icon, the focus back on the field and the
// dialog still open. Failed reads show the error icon.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "core/Document.h"
#include "core/Options.h"
#include "core/ui/NumberField.h"
#include "core/ui/ShellHooks.h"
#include "output/PrintSettingsValues.h"
#include "output/ui/PatternExportCommands.h"
#include "output/ui/PrintSettingsDialogs.h"
#include "patternview/ui/EdgeMergeDialog.h"
#include "patternview/ui/ImageSizeDialog.h"
#include "patternview/ui/TextInputDialog.h"
#include "platform/MessageNumbers.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "tests/app/AppDialogDriver.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "unfold/ui/UnfoldDialogs.h"
#include "view3d/ReferenceModel.h"
#include "view3d/SizeSetDialog.h"

namespace {

std::filesystem::path catalogFolder()
{
    return testDataFolder() / ".." / ".." / "app" / "resources" / "lang";
}

// One number field of a dialog.
struct FieldCase {
    const char* what;
    std::function<std::unique_ptr<QDialog>()> make;
    std::string field;         // objectName of the edit (or editable combo box)
    int labelDialog;           // the label the message names: dialog, control and English text
    int labelControl;
    const char* labelEnglish;
    std::function<double(QDialog&)> value; // what the dialog gives back after OK
    FieldNumber kind = FieldNumber::Decimal;
    double scale = 1.0;        // the typed number is 2.5 times this (25 for whole numbers)
    bool emptyTaken = false;   // an empty field means "none" (a dash pair not used)
};

template <typename D>
D& as(QDialog& dialog)
{
    return static_cast<D&>(dialog);
}

std::unique_ptr<QDialog> layoutDialog()
{
    CLayoutSettingDialog::Values values;
    values.autoFlapHeight = false; // the custom height is typed
    return std::make_unique<CLayoutSettingDialog>(values, true, false);
}

std::unique_ptr<QDialog> pageDialog()
{
    CConfigPageDialog::Values values;
    values.paperType = kPaperTypeCustom;
    values.customWidthMM = 300;
    values.customHeightMM = 400;
    return std::make_unique<CConfigPageDialog>(values, false, false);
}

std::unique_ptr<QDialog> imageDialog()
{
    ImageSizeForm form;
    form.pixelWidth = form.pixelHeight = 100;
    form.width = form.height = 50;
    return std::make_unique<CImageSizeDialog>(form);
}

std::unique_ptr<QDialog> textDialog()
{
    TextDialogData data;
    data.text = "label";
    data.face = "Sans";
    data.sizeText = "10";
    data.spacingText = "2";
    return std::make_unique<CTextInputDialog>(data, QStringList{QStringLiteral("Sans")});
}

std::unique_ptr<QDialog> exportSizeDialog()
{
    ImageSizeFields fields;
    fields.width = fields.height = fields.referenceWidth = 100;
    fields.resolution = 72.0;
    return std::make_unique<CBmpSizeDialog>(fields);
}

std::unique_ptr<QDialog> referenceModelDialog()
{
    auto dialog = std::make_unique<CRefModelLoadDialog>();
    dialog->prepare();
    return dialog;
}

// Filled from the options, as the command fills it.
std::unique_ptr<QDialog> marksDialog()
{
    auto dialog = std::make_unique<CConfigCutTombo>();
    const MarkSettingsFields fields = markSettingsFromOptions();
    const int ids[6] = {1177, 1178, 1175, 1167, 1172, 1169};
    for (int i = 0; i < 6; ++i)
        dialog->setText(ids[i], QString::fromStdString(fields.texts[static_cast<std::size_t>(i)]));
    return dialog;
}

std::vector<FieldCase> fieldCases()
{
    std::vector<FieldCase> cases = {
        {"margin between parts", layoutDialog, "ctl_1284", 501, 65535, "Margin between parts:",
         [](QDialog& d) { return as<CLayoutSettingDialog>(d).values().spacingMM; }},
        {"custom flap height", layoutDialog, "ctl_1290", 501, 65534, "Flap height",
         [](QDialog& d) { return as<CLayoutSettingDialog>(d).values().flapHeightMM; }},
        {"paper width", pageDialog, "ctl_1027", 141, 65534, "Width",
         [](QDialog& d) { return as<CConfigPageDialog>(d).values().customWidthMM; }, FieldNumber::Decimal, 100.0},
        {"paper height", pageDialog, "ctl_1041", 141, 65533, "Height",
         [](QDialog& d) { return as<CConfigPageDialog>(d).values().customHeightMM; }, FieldNumber::Decimal, 100.0},
        {"side margin", pageDialog, "ctl_1012", 141, 65532, "Left && Right",
         [](QDialog& d) { return as<CConfigPageDialog>(d).values().sideMarginMM; }},
        {"top margin", pageDialog, "ctl_1013", 141, 65531, "Top && Bottom",
         [](QDialog& d) { return as<CConfigPageDialog>(d).values().topMarginMM; }},
        {"image width", imageDialog, "ctl_1016", 312, -1, "Width",
         [](QDialog& d) { return as<CImageSizeDialog>(d).form().width; }},
        {"image height", imageDialog, "ctl_1021", 312, -1, "Height",
         [](QDialog& d) { return as<CImageSizeDialog>(d).form().height; }},
        {"text size", textDialog, "ctl_1137", 107, -2, "Size(pt)",
         [](QDialog& d) { return parseUiNumber(as<CTextInputDialog>(d).values().sizeText).value_or(-1); },
         FieldNumber::Decimal, 5.0},
        {"line spacing", textDialog, "ctl_1000", 107, -4, "Line Spacing",
         [](QDialog& d) { return parseUiNumber(as<CTextInputDialog>(d).values().spacingText).value_or(-1); }},
        {"join threshold", [] { return std::make_unique<CEdgeMergeEPSInputDialog>(); }, "ctl_1190", 281, -2,
         "Threshold", [](QDialog& d) { return as<CEdgeMergeEPSInputDialog>(d).value(); }},
        {"picture width", exportSizeDialog, "ctl_1016", 106, -1, "Width",
         [](QDialog& d) { return double(as<CBmpSizeDialog>(d).fields().width); }, FieldNumber::Whole},
        {"picture height", exportSizeDialog, "ctl_1021", 106, -1, "Height",
         [](QDialog& d) { return double(as<CBmpSizeDialog>(d).fields().height); }, FieldNumber::Whole},
        {"picture resolution", exportSizeDialog, "ctl_1025", 106, -1, "Resolution",
         [](QDialog& d) { return as<CBmpSizeDialog>(d).fields().resolution; }, FieldNumber::Decimal, 10.0},
        {"body height", referenceModelDialog, "ctl_1304", 507, 1309, "Body height (cm):",
         [](QDialog& d) { return double(as<CRefModelLoadDialog>(d).heightCM); }, FieldNumber::Whole, 4.0},
        {"reference opacity", [] { return std::make_unique<CRefModelOpacityDialog>(20); }, "ctl_1302", 512, -1,
         "Opacity (%):", [](QDialog&) { return double(iRefModelOpacityPercent); }, FieldNumber::Whole},
    };
    // Registration marks: length 5-20 mm, thickness 0.2-2 mm, insets 5-300 mm.
    const struct {
        int id;
        const char* caption;
        double scale;
    } marks[] = {{1177, "Length", 4.0}, {1178, "Thickness", 0.4}, {1175, "Left Inset", 4.0},
                 {1167, "Top Inset", 4.0}, {1172, "Right Inset", 4.0}, {1169, "Bottom Inset", 4.0}};
    for (const auto& mark : marks) {
        const int id = mark.id;
        cases.push_back({mark.caption, marksDialog,
                         "ctl_" + std::to_string(id), 211, -1, mark.caption,
                         [id](QDialog& d) { return readFieldNumber(as<CConfigCutTombo>(d).text(id).toStdString()); },
                         FieldNumber::Decimal, mark.scale});
    }
    const int dashIds[6] = {1056, 1061, 1064, 1067, 1070, 1072};
    const char* dashCaptions[6] = {"Line", "Gap", "Line", "Gap", "Line", "Gap (mm)"};
    for (std::size_t i = 0; i < 6; ++i) {
        cases.push_back({dashCaptions[i], [] { return std::make_unique<CConfigDotLineDialog>(); },
                         "ctl_" + std::to_string(dashIds[i]), 159, -1,
                         dashCaptions[i],
                         [i](QDialog& d) { return readFieldNumber(as<CConfigDotLineDialog>(d).values()[i].toStdString()); },
                         FieldNumber::Decimal, 1.0, true});
    }
    return cases;
}

// The line edit a user types into: the field itself or the edit of its combo box.
QLineEdit* typingEdit(QWidget* field)
{
    if (auto* box = qobject_cast<QComboBox*>(field))
        return box->lineEdit();
    return qobject_cast<QLineEdit*>(field);
}

// What OK did with one text typed into one field.
struct Outcome {
    bool accepted = false;
    bool stillOpen = false;
    bool fieldHasFocus = false;
    double value = 0.0;
    std::vector<RecordingCoreUi::Message> messages;
};

Outcome typeAndConfirm(const FieldCase& c, const QString& text)
{
    RecordingCoreUi ui;
    std::unique_ptr<QDialog> dialog = c.make();
    dialog->show();
    auto* field = dialog->findChild<QWidget*>(QString::fromStdString(c.field));
    QLineEdit* edit = field ? typingEdit(field) : nullptr;
    if (edit == nullptr) {
        ADD_FAILURE() << "no field " << c.field;
        return {};
    }
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
    // Another field has the focus as OK is pressed, so that a refusal must give it back.
    dialog->findChild<QPushButton*>(QStringLiteral("ctl_1"))->setFocus();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
    Outcome outcome;
    outcome.accepted = dialog->result() == QDialog::Accepted;
    outcome.stillOpen = dialog->isVisible();
    // The focus within the dialog, whether or not the test's window is the active one.
    outcome.fieldHasFocus = dialog->focusWidget() == field || dialog->focusWidget() == edit;
    outcome.value = c.value(*dialog);
    outcome.messages = ui.messages;
    return outcome;
}

class NumberFields : public ::testing::Test {
protected:
    void SetUp() override { resetShellState(); }
    void TearDown() override
    {
        setUiLanguage(LangEnglish);
        resetShellState();
    }
};

} // namespace

TEST_F(NumberFields, EveryFieldTakesThePointAndTheLanguagesDecimalCommaAndNamesItselfWhenItTakesNeither)
{
    for (int language : {LangEnglish, LangFrench}) {
        ASSERT_EQ(setUiLanguage(language, catalogFolder()), language);
        const bool comma = language == LangFrench;
        for (const FieldCase& c : fieldCases()) {
            const bool whole = c.kind == FieldNumber::Whole;
            const double number = whole ? 25.0 * c.scale : 2.5 * c.scale;
            const QString point = QString::fromStdString(formatFixed(number, whole ? 0 : 2));
            QString decimalComma = point;
            decimalComma.replace(QLatin1Char('.'), QLatin1Char(','));
            struct Typed {
                QString text;
                std::optional<double> taken; // the value the dialog gives, none when refused
            };
            std::vector<Typed> typed = {{point, number}, {QStringLiteral("abc"), {}}, {QStringLiteral("1.2,5"), {}}};
            typed.push_back({QString(), c.emptyTaken ? std::optional<double>(0.0) : std::nullopt});
            if (whole)
                typed.push_back({QStringLiteral("2,5"), {}});
            else
                typed.push_back({decimalComma, comma ? std::optional<double>(number) : std::nullopt});
            const int messageId = whole ? 821 : 820;
            const QString name =
                fieldName(QString::fromStdString(loadControlText(c.labelDialog, c.labelControl, c.labelEnglish)));
            const std::string refusal = formatString(messageId, {name.toStdString()});
            for (const Typed& t : typed) {
                SCOPED_TRACE(std::string(languageCatalogName(language)) + " " + c.what + " '" + t.text.toStdString() + "'");
                const Outcome outcome = typeAndConfirm(c, t.text);
                if (t.taken) {
                    EXPECT_TRUE(outcome.accepted);
                    EXPECT_DOUBLE_EQ(outcome.value, *t.taken);
                    EXPECT_TRUE(outcome.messages.empty());
                    continue;
                }
                EXPECT_FALSE(outcome.accepted);
                EXPECT_TRUE(outcome.stillOpen);
                EXPECT_TRUE(outcome.fieldHasFocus);
                EXPECT_EQ(outcome.messages.size(), 1u);
                if (outcome.messages.size() != 1u)
                    continue;
                EXPECT_EQ(outcome.messages[0].stringId, messageId);
                EXPECT_EQ(outcome.messages[0].text, refusal);
                EXPECT_EQ(outcome.messages[0].icon, MsgIcon::Error);
            }
        }
    }
}

TEST_F(NumberFields, TheMessageNamesTheFieldInTheInterfaceLanguage)
{
    const FieldCase flapHeight = fieldCases()[1];
    const std::pair<int, const char*> expected[] = {
        {LangEnglish, "Flap height: enter a number such as 2.5."},
        {LangFrench, "Hauteur des languettes : saisissez un nombre, par exemple 2,5."},
        {LangGerman, nullptr},
    };
    for (const auto& [language, text] : expected) {
        ASSERT_EQ(setUiLanguage(language, catalogFolder()), language);
        const Outcome outcome = typeAndConfirm(flapHeight, QStringLiteral("2 cm"));
        ASSERT_EQ(outcome.messages.size(), 1u);
        if (text != nullptr)
            EXPECT_EQ(outcome.messages[0].text, text);
        else // German: the field's own German name, and the German decimal comma
            EXPECT_NE(outcome.messages[0].text.find(loadControlText(501, 65534, "Flap height") + ": "), std::string::npos)
                << outcome.messages[0].text;
    }
}

// A number outside what a field takes keeps the field's own message, with the error icon.
TEST_F(NumberFields, RangeRefusalsKeepTheirMessageWithTheErrorIcon)
{
    const std::pair<const char*, std::pair<const char*, int>> cases[] = {
        {"paper width", {"49", 383}},
        {"text size", {"4", 120}},
        {"join threshold", {"10,5", 313}},
        {"picture width", {"9999", 199}},
    };
    ASSERT_EQ(setUiLanguage(LangFrench, catalogFolder()), LangFrench);
    const std::vector<FieldCase> fields = fieldCases();
    for (const auto& [what, typed] : cases) {
        SCOPED_TRACE(what);
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const FieldCase& c) { return c.what == std::string(what); });
        ASSERT_NE(field, fields.end());
        const Outcome outcome = typeAndConfirm(*field, QString::fromUtf8(typed.first));
        EXPECT_FALSE(outcome.accepted);
        ASSERT_EQ(outcome.messages.size(), 1u);
        EXPECT_EQ(outcome.messages[0].stringId, typed.second);
        EXPECT_EQ(outcome.messages[0].icon, MsgIcon::Error);
    }
}

// Set Scale through the main window, as the program runs it: in French "2,5" is two and a half
// millimetres per unit, and a text that is not a number is refused with the field's name, not with
// the size limit.
TEST_F(NumberFields, SetScaleTakesTheDecimalCommaOfTheLanguage)
{
    const std::filesystem::path folder = makeTempFolder("numberfields");
    RecordingCoreUi ui;
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    setSizeSetDialog(runSetScaleDialog);
    struct Case {
        int language;
        const char* typed;
        std::optional<double> scale; // the scale after OK, none when refused
        const char* shownHeight;     // the height the dialog shows once the scale is typed
    };
    const Case cases[] = {
        {LangFrench, "2,5", 2.5, "2.5"},
        {LangFrench, "1.5", 1.5, "1.5"},
        {LangFrench, "abc", std::nullopt, nullptr},
        {LangEnglish, "2,5", std::nullopt, nullptr},
        {LangEnglish, "3.5", 3.5, "3.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(languageCatalogName(c.language)) + " '" + c.typed + "'");
        ASSERT_EQ(setUiLanguage(c.language, catalogFolder()), c.language);
        ui.messages.clear();
        const double before = g_pGFdoc->modelScale;
        QString shownHeight;
        bool open = false, focused = false;
        onNextModal([&](QDialog* dialog) {
            auto* scale = dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1020"));
            scale->clear();
            QTest::keyClicks(scale, QString::fromUtf8(c.typed));
            shownHeight = dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1040"))->text();
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
            open = dialog->isVisible();
            focused = dialog->focusWidget() == scale;
            if (open)
                dialog->reject();
        });
        frame.updateCommandStates();
        ASSERT_TRUE(frame.runCommand(32876));
        if (c.scale) {
            EXPECT_FALSE(open);
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_DOUBLE_EQ(g_pGFdoc->modelScale, *c.scale);
            EXPECT_EQ(shownHeight.toStdString(), c.shownHeight);
            continue;
        }
        EXPECT_TRUE(open);
        EXPECT_TRUE(focused);
        EXPECT_EQ(g_pGFdoc->modelScale, before);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].stringId, 820);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
        const std::string name = fieldName(QString::fromStdString(loadControlText(371, -1, "1 unit in the original data ="))).toStdString();
        EXPECT_EQ(ui.messages[0].text, formatString(820, {name}));
    }
    setSizeSetDialog({});
}

// A file that cannot be opened is reported in a box with the error icon, whatever the reason:
// a reader's own refusal, a format that is not read, a file that is not there.
TEST_F(NumberFields, FailedOpensShowTheErrorIcon)
{
    const std::filesystem::path folder = makeTempFolder("failedopen");
    writeAll(folder / "empty.dae",
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
             "<library_geometries><geometry id=\"g\"/></library_geometries>\n"
             "<library_visual_scenes><visual_scene id=\"scene\"><node><instance_geometry url=\"#g\"/></node>"
             "</visual_scene></library_visual_scenes>\n</COLLADA>\n");
    writeAll(folder / "notes.xyz", "not a model\n");
    RecordingCoreUi ui;
    CMainFrame frame;
    const std::pair<const char*, int> cases[] = {{"empty.dae", 690}, {"notes.xyz", 189}, {"missing.obj", 195}};
    for (const auto& [file, id] : cases) {
        SCOPED_TRACE(file);
        ui.messages.clear();
        EXPECT_FALSE(frame.document().openDocumentPath((folder / file).string()));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].stringId, id);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
    }
}
