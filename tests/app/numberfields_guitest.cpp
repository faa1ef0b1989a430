// The number fields of the dialogs, typed into and confirmed with OK as a user would, in English
// and in French: each reads the point and the language's decimal comma alike and refuses other
// text with a message that names the field, the error icon, the focus back on the field and the
// dialog still open. Failed reads show the error icon.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandHandlers.h"
#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/settings/Paper.h"
#include "core/ui/NumberField.h"
#include "core/ui/ShellHooks.h"
#include "output/PrintSettingsValues.h"
#include "output/ui/PatternExportCommands.h"
#include "output/ui/PrintSettingsCommands.h"
#include "output/ui/PrintSettingsDialogs.h"
#include "patternview/PatternViewState.h"
#include "patternview/TextElements.h"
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
         [](QDialog& d) { return as<CConfigPageDialog>(d).values().sideMarginMM; }, FieldNumber::Whole},
        {"top margin", pageDialog, "ctl_1013", 141, 65531, "Top && Bottom",
         [](QDialog& d) { return as<CConfigPageDialog>(d).values().topMarginMM; }, FieldNumber::Whole},
        {"image width", imageDialog, "ctl_1016", 312, -1, "Width",
         [](QDialog& d) { return as<CImageSizeDialog>(d).form().width; }},
        {"image height", imageDialog, "ctl_1021", 312, -1, "Height",
         [](QDialog& d) { return as<CImageSizeDialog>(d).form().height; }},
        {"text size", textDialog, "ctl_1137", 107, -2, "Size(pt)",
         [](QDialog& d) { return parseUiNumber(as<CTextInputDialog>(d).values().sizeText).value_or(-1); },
         FieldNumber::Whole, 5.0},
        {"line spacing", textDialog, "ctl_1000", 107, -4, "Line Spacing",
         [](QDialog& d) { return parseUiNumber(as<CTextInputDialog>(d).values().spacingText).value_or(-1); },
         FieldNumber::Whole},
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

// A number outside what a field takes keeps the field's own message, with the error icon; a
// field without one of its own names itself and its range, the ends in the language's style.
TEST_F(NumberFields, RangeRefusalsKeepTheirMessageWithTheErrorIcon)
{
    const struct {
        const char* what;
        const char* typed;
        int message;
        const char* low = nullptr; // the ends the message names (messages 1110 and 1111)
        const char* high = nullptr;
    } cases[] = {
        {"paper width", "49", 383},
        {"text size", "4", 120},
        {"join threshold", "10,5", 313},
        {"picture width", "9999", 199},
        {"Length", "25", 1110, "5", "20"},
        {"Length", "4,99", 1110, "5", "20"},
        {"Thickness", "0,1", 1110, "0,2", "2"},
        {"Bottom Inset", "0,25", 1110, "5", "300"},
        {"Left Inset", "300,5", 1110, "5", "300"},
        {"Gap (mm)", "150", 1110, "0", "100"},
        {"line spacing", "1001", 1111, "0", "1000"},
        {"margin between parts", "-1", 1110, "0", "1000"},
        {"custom flap height", "-5", 1110, "0", "1000"},
        {"custom flap height", "1000,5", 1110, "0", "1000"},
    };
    ASSERT_EQ(setUiLanguage(LangFrench, catalogFolder()), LangFrench);
    const std::vector<FieldCase> fields = fieldCases();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " '" + c.typed + "'");
        const std::string name = c.what;
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const FieldCase& f) { return f.what == name; });
        ASSERT_NE(field, fields.end());
        const Outcome outcome = typeAndConfirm(*field, QString::fromUtf8(c.typed));
        EXPECT_FALSE(outcome.accepted);
        EXPECT_TRUE(outcome.stillOpen);
        ASSERT_EQ(outcome.messages.size(), 1u);
        EXPECT_EQ(outcome.messages[0].stringId, c.message);
        EXPECT_EQ(outcome.messages[0].icon, MsgIcon::Error);
        if (c.low == nullptr)
            continue;
        EXPECT_TRUE(outcome.fieldHasFocus);
        const std::string label = fieldName(QString::fromStdString(loadControlText(field->labelDialog, field->labelControl,
                                                                                   field->labelEnglish))).toStdString();
        EXPECT_EQ(outcome.messages[0].text, formatString(c.message, {label, std::string(c.low), std::string(c.high)}));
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
        {LangFrench, "2,5", 2.5, "2,5"},
        {LangFrench, "1.5", 1.5, "1,5"},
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

namespace {

// The text a user types into a field in `language`: the decimal comma in French.
QString typedIn(int language, const char* text)
{
    QString typed = QString::fromUtf8(text);
    if (language == LangFrench)
        typed.replace(QLatin1Char('.'), QLatin1Char(','));
    return typed;
}

// What the program did with a text typed into a field of a dialog as a command opens it.
struct Kept {
    bool refused = false;
    std::vector<RecordingCoreUi::Message> messages;
    QString shownAgain; // the field's text when the dialog is opened again
};

// Runs `open` (a command that shows the dialog modally) twice: first `typed` goes into `field`
// and OK is pressed (Cancel follows where the dialog stays open), then the field is read.
Kept typeConfirmAndReopen(const std::function<void()>& open, const QString& field, const QString& typed)
{
    RecordingCoreUi ui;
    Kept kept;
    onNextModal([&](QDialog* dialog) {
        QLineEdit* edit = typingEdit(dialog->findChild<QWidget*>(field));
        if (edit == nullptr) {
            ADD_FAILURE() << "no field " << field.toStdString();
            dialog->reject();
            return;
        }
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        if (typed.isEmpty())
            edit->clear();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
        kept.refused = dialog->isVisible();
        if (kept.refused)
            dialog->reject();
    });
    open();
    kept.messages = ui.messages;
    onNextModal([&](QDialog* dialog) {
        if (QLineEdit* edit = typingEdit(dialog->findChild<QWidget*>(field)))
            kept.shownAgain = edit->text();
        dialog->reject();
    });
    open();
    return kept;
}

class NumberFieldsOfTheProgram : public NumberFields {
protected:
    void SetUp() override
    {
        NumberFields::SetUp();
        folder = makeTempFolder("keptnumbers");
        frame = std::make_unique<CMainFrame>();
        frame->show();
        ASSERT_TRUE(frame->document().openDocumentPath(writeUnitCubeObj(folder).string()));
        frame->findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
        frame->updateCommandStates();
        ASSERT_TRUE(frame->runCommand(32781));
        ASSERT_NE(g_pGFdoc->pattern, nullptr);
        setSizeSetDialog(runSetScaleDialog);
    }
    void TearDown() override
    {
        setSizeSetDialog({});
        frame.reset();
        NumberFields::TearDown();
    }
    std::function<void()> command(int id)
    {
        return [this, id] {
            frame->updateCommandStates();
            EXPECT_TRUE(frame->runCommand(id)) << id;
        };
    }
    std::filesystem::path folder;
    std::unique_ptr<CMainFrame> frame;
    PatternViewState view;    // the pattern view's state, as the text commands pass it
    TKstring* text = nullptr; // the text the text dialog made
};

} // namespace

// Every number field keeps the number it takes and shows it in the interface language's style
// when its dialog is opened again; a field whose value is whole by nature refuses a fraction with
// its whole-number message and keeps what it had. Prints the table of what it saw.
TEST_F(NumberFieldsOfTheProgram, EveryFieldKeepsWhatItTookAndShowsItSoWhenOpenedAgain)
{
    static double dashes[6] = {2.0, 1.0, -1.0, -1.0, -1.0, -1.0};
    const auto textDialog = [this] {
        editTextElement(view, text, QPoint(20, 20), frame.get());
    };
    struct Case {
        const char* what;
        std::function<void()> open;
        const char* field;
        const char* typed;                    // with a point; French types the comma
        std::function<double()> stored;
        std::optional<double> keeps;          // none: refused with `refusal`, the value unchanged
        const char* shown;                    // when opened again, with a point; French shows the comma
        int refusal = 821;
    };
    const auto marks = [this] { runRegistrationMarkSettings(frame.get()); };
    const auto dashDialog = [this] { editDashPattern(frame.get(), dashes, nullptr, {2, 1, -1, -1, -1, -1}); };
    // Line spacing where lengths are shown in inches: typed in whole points, kept in whole millimetres.
    const auto inchTextDialog = [textDialog] {
        iLengthUnitID = 1;
        textDialog();
        iLengthUnitID = 0;
    };
    const std::vector<Case> cases = {
        {"page side margin", command(32846), "ctl_1012", "12.5", [] { return double(g_pGFdoc->settings.paper.marginSide); },
         std::nullopt, "15"},
        {"page side margin", command(32846), "ctl_1012", "12", [] { return double(g_pGFdoc->settings.paper.marginSide); },
         12.0, "12"},
        {"page top margin", command(32846), "ctl_1013", "7.5", [] { return double(g_pGFdoc->settings.paper.marginTop); },
         std::nullopt, "15"},
        {"custom paper width", command(32846), "ctl_1027", "300.5", [] { return g_pGFdoc->settings.paper.customWidth; },
         300.5, "300.5"},
        {"custom paper height", command(32846), "ctl_1041", "400.25", [] { return g_pGFdoc->settings.paper.customHeight; },
         400.25, "400.25"},
        {"margin between parts", command(32827), "ctl_1284", "12.5", [] { return dPartsLayoutSpaceMM; }, 12.5, "12.5"},
        {"flap height", command(32827), "ctl_1290", "2.5", [] { return g_pGFdoc->settings.defaultFlapHeightMM; }, 2.5, "2.5"},
        {"flap height", command(32827), "ctl_1290", "2.25", [] { return g_pGFdoc->settings.defaultFlapHeightMM; }, 2.25, "2.25"},
        {"set scale", command(32876), "ctl_1020", "2.5", [] { return g_pGFdoc->modelScale; }, 2.5, "2.5"},
        {"join threshold", command(32899), "ctl_1190", "0.125", [] { return dMergeNearEdgeOnVuzovuduEPSMMByDialog; }, 0.125,
         "0.125"},
        {"mark length", marks, "ctl_1177", "12.5", [] { return CutTomboSizeMM; }, 12.5, "12.5"},
        {"mark length", marks, "ctl_1177", "25", [] { return CutTomboSizeMM; }, std::nullopt, "12.5", 1110},
        {"mark thickness", marks, "ctl_1178", "0.1", [] { return CutTomboThicknessMM; }, std::nullopt, "0.5", 1110},
        {"mark bottom inset", marks, "ctl_1169", "0.25", [] { return CutTomboButtomMM; }, std::nullopt, "10", 1110},
        {"mark bottom inset", marks, "ctl_1169", "7.25", [] { return CutTomboButtomMM; }, 7.25, "7.25"},
        {"dash line", dashDialog, "ctl_1056", "2.5", [] { return dashes[0]; }, 2.5, "2.5"},
        {"dash line", dashDialog, "ctl_1056", "0.25", [] { return dashes[0]; }, 0.25, "0.25"},
        {"dash gap", dashDialog, "ctl_1061", "2.25", [] { return dashes[1]; }, 2.25, "2.25"},
        {"dash gap", dashDialog, "ctl_1061", "150", [] { return dashes[1]; }, std::nullopt, "2.25", 1110},
        {"text size", textDialog, "ctl_1137", "12.5", [this] { return double(text->fontSize); }, std::nullopt, "10"},
        {"text size", textDialog, "ctl_1137", "14", [this] { return double(text->fontSize); }, 14.0, "14"},
        {"text line spacing", textDialog, "ctl_1000", "1.5", [this] { return double(text->lineSpacing); }, std::nullopt, "2"},
        {"text line spacing", textDialog, "ctl_1000", "3", [this] { return double(text->lineSpacing); }, 3.0, "3"},
        // 14 pt is 4.94 mm: kept as 5 mm, shown again as 5 mm in points; that text keeps 5 mm.
        {"text line spacing in points", inchTextDialog, "ctl_1000", "14", [this] { return double(text->lineSpacing); }, 5.0,
         "14.173228"},
        {"text line spacing in points", inchTextDialog, "ctl_1000", "14.173228", [this] { return double(text->lineSpacing); },
         5.0, "14.173228"},
        {"text line spacing in points", inchTextDialog, "ctl_1000", "8", [this] { return double(text->lineSpacing); }, 3.0,
         "8.503937"},
    };
    for (int language : {LangEnglish, LangFrench}) {
        ASSERT_EQ(setUiLanguage(language, catalogFolder()), language);
        // The same start in both languages: margins of 15 mm, a custom paper, flaps of a typed height.
        CPaper& paper = g_pGFdoc->settings.paper;
        paper.paperType = kPaperTypeCustom;
        paper.customWidth = 210.0;
        paper.customHeight = 297.0;
        paper.marginSide = paper.marginTop = 15;
        g_pGFdoc->settings.drawFlaps = true;
        bCalcFlapSizeAuto = false;
        // Registration marks 0.5 mm thick, 10 mm above the bottom edge.
        CutTomboThicknessMM = 0.5;
        CutTomboButtomMM = 10.0;
        dashes[0] = 2.0;
        dashes[1] = 1.0;
        // A text of 10 pt with lines 2 mm apart.
        iLastTextFontSize = 10;
        iLastTextLineSpaceMM = 2;
        text = nullptr;
        for (const Case& c : cases) {
            const QString typed = typedIn(language, c.typed);
            SCOPED_TRACE(std::string(languageCatalogName(language)) + " " + c.what + " '" + typed.toStdString() + "'");
            if (c.what == std::string_view("text size") && text == nullptr)
                text = makeTextElementFromText(view, "label", QPoint(20, 20), nullptr);
            const double before = c.stored();
            const Kept kept = typeConfirmAndReopen(c.open, QString::fromUtf8(c.field), typed);
            const double after = c.stored();
            std::cout << (language == LangFrench ? "French" : "English") << " | " << c.what << " | typed \"" << typed.toStdString()
                      << "\" | " << (kept.refused ? "refused, " : "") << "stored " << after << " | shown again \""
                      << kept.shownAgain.toStdString() << "\"\n";
            if (c.keeps) {
                EXPECT_FALSE(kept.refused);
                EXPECT_TRUE(kept.messages.empty());
                EXPECT_DOUBLE_EQ(after, *c.keeps);
            } else {
                EXPECT_TRUE(kept.refused);
                EXPECT_EQ(after, before);
                EXPECT_EQ(kept.messages.size(), 1u);
                if (!kept.messages.empty()) {
                    EXPECT_EQ(kept.messages[0].stringId, c.refusal);
                }
            }
            if (c.shown != nullptr) {
                EXPECT_EQ(kept.shownAgain.toStdString(), typedIn(language, c.shown).toStdString());
            }
        }
    }
}

// The flat-edge threshold of the Display Options bar keeps whole degrees from 0 to 180. In German
// its edit keeps what is typed, and a fraction with either decimal sign, a number outside the range
// or other text is refused by name, on Enter and on leaving the edit alike; the threshold stays and
// the edit keeps the refused text.
TEST_F(NumberFieldsOfTheProgram, ThresholdKeepsWholeDegreesAndRefusesTheRestByName)
{
    ASSERT_EQ(setUiLanguage(LangGerman, catalogFolder()), LangGerman);
    auto* spin = frame->dialogBar(1005)->findChild<QSpinBox*>(QStringLiteral("ctl_1301"));
    auto* edit = frame->dialogBar(1005)->findChild<QLineEdit*>(QStringLiteral("ctl_1052"));
    ASSERT_TRUE(spin && edit);
    frame->updateCommandStates();
    ASSERT_TRUE(spin->isEnabled());
    frame->activateWindow();
    QApplication::setActiveWindow(frame.get());
    const std::string name = fieldName(QString::fromStdString(loadControlText(506, 1053, "Threshold (deg.)"))).toStdString();
    ASSERT_EQ(name, "Schwellenwert (Grad)");
    const struct {
        const char* typed;
        bool enter;               // Enter, else the focus leaves the edit
        std::optional<int> keeps; // none: refused, 175 stays
        int message = 0;
    } cases[] = {
        {"172,5", true, std::nullopt, 821}, {"172.5", true, std::nullopt, 821}, {"17,5", false, std::nullopt, 821},
        {"abc", true, std::nullopt, 821},   {"250", true, std::nullopt, 1111},  {"-5", false, std::nullopt, 1111},
        {"181", false, std::nullopt, 1111}, {"90", true, 90},                   {"120", false, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.typed + (c.enter ? "' Enter" : "' leaving"));
        applyFlatFoldThreshold(*frame, 175);
        RecordingCoreUi ui;
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(spin, Qt::Key_Backspace);
        QTest::keyClicks(spin, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text().toStdString(), c.typed);
        if (c.enter) {
            QTest::keyClick(spin, Qt::Key_Return);
        } else {
            frame->pane(1)->setFocus();
            if (!c.keeps) {
                EXPECT_TRUE(QTest::qWaitFor([&ui] { return !ui.messages.empty(); }, kEventWaitMs));
            }
        }
        std::cout << "German | threshold | typed \"" << c.typed << "\" | " << (c.keeps ? "" : "refused, ") << "kept "
                  << g_pGFdoc->settings.flatEdgeAngle << " | shown \"" << edit->text().toStdString() << "\"\n";
        if (c.keeps) {
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(g_pGFdoc->settings.flatEdgeAngle, *c.keeps);
            EXPECT_EQ(iFlatEdgeAngle, *c.keeps);
            EXPECT_EQ(edit->text().toStdString(), std::to_string(*c.keeps));
            continue;
        }
        EXPECT_EQ(g_pGFdoc->settings.flatEdgeAngle, 175);
        EXPECT_EQ(spin->value(), 175);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].stringId, c.message);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(ui.messages[0].text, c.message == 821 ? formatString(821, {name}) : formatString(1111, {name, "0", "180"}));
        EXPECT_TRUE(spin->hasFocus() || edit->hasFocus()) << "the edit has the focus back";
        // With the refused text selected for correction, as every field keeps it.
        EXPECT_EQ(edit->text().toStdString(), c.typed);
        EXPECT_EQ(edit->selectedText().toStdString(), c.typed);
    }
}

// Where lengths are shown in inches, a margin (kept in whole millimetres) and the custom paper size
// come back unchanged from a dialog confirmed as it opened.
TEST_F(NumberFieldsOfTheProgram, InchFieldsConfirmedUnchangedKeepTheirMillimetres)
{
    ASSERT_EQ(setUiLanguage(LangFrench, catalogFolder()), LangFrench);
    iLengthUnitID = 1;
    CPaper& paper = g_pGFdoc->settings.paper;
    paper.paperType = kPaperTypeCustom;
    paper.customWidth = 210.0;
    paper.customHeight = 297.0;
    paper.marginSide = 15;
    paper.marginTop = 7;
    QString shown;
    for (int run = 0; run < 2; ++run) {
        onNextModal([&](QDialog* dialog) {
            shown = dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1012"))->text();
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
        });
        command(32846)();
    }
    iLengthUnitID = 0;
    EXPECT_EQ(shown.toStdString(), "0,590551"); // 15 mm
    EXPECT_EQ(paper.marginSide, 15);
    EXPECT_EQ(paper.marginTop, 7);
    EXPECT_NEAR(paper.customWidth, 210.0, 1e-4);
    EXPECT_NEAR(paper.customHeight, 297.0, 1e-4);
}

// Set Scale's sizes follow the scale only while it is a number OK takes: on "1.2,5" they are
// empty, not the sizes of 1.2, and OK names the scale.
TEST_F(NumberFieldsOfTheProgram, SetScalesPreviewShowsOnlyWhatOkTakes)
{
    for (int language : {LangEnglish, LangFrench}) {
        ASSERT_EQ(setUiLanguage(language, catalogFolder()), language);
        SCOPED_TRACE(languageCatalogName(language));
        g_pGFdoc->modelScale = 1.0;
        RecordingCoreUi ui;
        QStringList heights;
        bool open = false;
        onNextModal([&](QDialog* dialog) {
            auto* scale = dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1020"));
            auto* height = dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1040"));
            heights << scale->text() << height->text();
            scale->selectAll();
            QTest::keyClicks(scale, QStringLiteral("1.2"));
            heights << height->text();
            QTest::keyClicks(scale, QStringLiteral(",5"));
            heights << height->text();
            std::cout << (language == LangFrench ? "French" : "English") << " | set scale | scale \"" << scale->text().toStdString()
                      << "\" | height shown \"" << height->text().toStdString() << "\"\n";
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
            open = dialog->isVisible();
            if (open)
                dialog->reject();
        });
        frame->updateCommandStates();
        ASSERT_TRUE(frame->runCommand(32876));
        // Opened: scale 1 and the unit cube's height of 1 mm; after "1.2": 1.2 mm; after "1.2,5": nothing.
        EXPECT_EQ(heights.join(QLatin1Char('|')).toStdString(), "1|1|" + typedIn(language, "1.2").toStdString() + "|");
        EXPECT_TRUE(open);
        EXPECT_EQ(g_pGFdoc->modelScale, 1.0);
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string name = fieldName(QString::fromStdString(loadControlText(371, -1, "1 unit in the original data ="))).toStdString();
        EXPECT_EQ(ui.messages[0].text, formatString(820, {name}));
    }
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
