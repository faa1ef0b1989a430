// Every dialog and tool window of the designer and of the launcher, in each interface language:
// no control covers another and every button, check box, radio button and one-line label has
// room for its whole text. The longest translation of a control decides its room, so each
// dialog is laid out with every catalog in turn.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/AppDialogs.h"
#include "app/DocumentInfoDialogs.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/NewVersionNoticeDialog.h"
#include "app/SettingsSheet.h"
#include "core/Document.h"
#include "core/ui/DialogTitleFit.h"
#include "importers/ui/STLFormatSelectDialog.h"
#include "launcher/LauncherDialog.h"
#include "output/RasterExport.h"
#include "output/ui/OutputDialogs.h"
#include "output/ui/PatternExportCommands.h"
#include "output/ui/PrintSettingsDialogs.h"
#include "patternview/ui/DialogTextFind.h"
#include "patternview/ui/EdgeMergeDialog.h"
#include "patternview/ui/ImageSizeDialog.h"
#include "patternview/ui/NumberInputDlg.h"
#include "patternview/ui/PartsListDialog.h"
#include "patternview/ui/TextInputDialog.h"
#include "platform/Strings.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/TestEnv.h"
#include "unfold/ui/UnfoldDialogs.h"
#include "view3d/CoordinatesWizard.h"
#include "view3d/ReferenceModel.h"
#include "view3d/SizeSetDialog.h"
#include "workfile/Lock.h"
#include "workfile/ui/LockPassInputDialog.h"
#include "workfile/ui/LockReleaseDialog.h"

namespace {

std::filesystem::path catalogFolder()
{
    return testDataFolder() / ".." / ".." / "app" / "resources" / "lang";
}

// Controls whose children are their own parts (a spin box's line edit, a list's scroll bars).
bool drawsItsOwnParts(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const QLabel*>(w);
}

QString nameOf(const QWidget* w)
{
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return name + QStringLiteral(" \"") + b->text() + '"';
    if (const auto* l = qobject_cast<const QLabel*>(w)) return name + QStringLiteral(" \"") + l->text() + '"';
    return name;
}

// The room a control's text needs, 0 when any width shows it (or it shows no text of its own).
int roomForText(const QWidget* w)
{
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
        return static_cast<const QAbstractButton*>(w)->text().isEmpty() ? 0 : w->sizeHint().width();
    if (const auto* b = qobject_cast<const QPushButton*>(w)) {
        if (b->text().isEmpty()) return 0;
        QString shown = b->text();
        shown.remove(QLatin1Char('&'));
        return b->fontMetrics().horizontalAdvance(shown) + 6;
    }
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull()) return 0;
        return l->sizeHint().width();
    }
    return 0;
}

// A group box (or another framed container) may hold controls laid over it.
bool holds(const QWidget* container, const QWidget* inner)
{
    return qobject_cast<const QGroupBox*>(container) && container->geometry().contains(inner->geometry());
}

void checkChildren(const QWidget* parent, const QWidget* window, const QString& where, QStringList& faults)
{
    if (const auto* tabs = qobject_cast<const QTabWidget*>(parent)) {
        if (QWidget* page = tabs->currentWidget()) checkChildren(page, window, where + '/' + nameOf(page), faults);
        return;
    }
    QList<QWidget*> shown;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child->isVisibleTo(window) && !child->geometry().isEmpty()) shown << child;
    const QRect inside = parent->rect();
    for (int i = 0; i < shown.size(); ++i) {
        const QWidget* a = shown[i];
        if (!inside.contains(a->geometry()))
            faults << where + QStringLiteral(": %1 reaches outside its window or box").arg(nameOf(a));
        for (int j = i + 1; j < shown.size(); ++j) {
            const QWidget* b = shown[j];
            if (a->geometry().intersects(b->geometry()) && !holds(a, b) && !holds(b, a))
                faults << where + QStringLiteral(": %1 and %2 overlap").arg(nameOf(a), nameOf(b));
        }
        if (const int room = roomForText(a); room > a->width())
            faults << where + QStringLiteral(": %1 is %2 wide, its text needs %3").arg(nameOf(a)).arg(a->width()).arg(room);
        if (!drawsItsOwnParts(a)) checkChildren(a, window, where + '/' + nameOf(a), faults);
    }
}

// Shows the window, lets its layouts settle and checks every level of controls.
void checkWindow(QWidget* window, const QString& where, QStringList& faults)
{
    window->show();
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
    checkChildren(window, window, where, faults);
}

// Checks each page of every tab widget in turn.
void checkWindowAndPages(QWidget* window, const QString& where, QStringList& faults)
{
    window->show();
    QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
    if (tabs.isEmpty()) {
        checkWindow(window, where, faults);
        return;
    }
    for (QTabWidget* t : tabs)
        for (int page = 0; page < t->count(); ++page) {
            t->setCurrentIndex(page);
            checkWindow(window, where + QStringLiteral(" page %1").arg(page), faults);
        }
}

using Factory = std::function<std::unique_ptr<QWidget>(QWidget* owner)>;

template <class Dialog, class... Args>
Factory make(Args... args)
{
    return [=](QWidget* owner) -> std::unique_ptr<QWidget> { return std::make_unique<Dialog>(args..., owner); };
}

struct DialogCase {
    const char* name;
    Factory factory;
};

std::vector<DialogCase> dialogCases()
{
    CLayoutSettingDialog::Values layout;
    CConfigPageDialog::Values page;
    ImageSizeFields bitmap;
    bitmap.width = 800;
    bitmap.height = 600;
    bitmap.resolution = 72.0;
    ImageSizeForm picture;
    picture.pixelWidth = 64;
    picture.pixelHeight = 48;
    picture.width = 20.0;
    picture.height = 15.0;
    TextDialogData text;
    text.face = "DejaVu Sans";
    text.sizeText = "12";
    text.spacingText = "0.00";
    std::vector<DialogCase> cases = {
        {"STL import options", make<CSTLFormatSelectDialog>()},
        {"language", make<CSelectLanguageDialog>(0)},
        {"length unit", make<CLengthUnitDialog>(0)},
        {"about", make<CAboutDlg>()},
        {"document info", make<CDocumentInfoDialog>()},
        {"properties", make<CPropertyDialog>()},
        {"new version notice", [](QWidget*) { return std::make_unique<CNewVersionNoticeDialog>(1); }},
        {"settings", [](QWidget* owner) { return std::make_unique<CSettingPropertySheet>(340, owner, 0); }},
        {"undo unfold", make<CUnfoldUndoDialog>(true)},
        {"layout settings", make<CLayoutSettingDialog>(layout, true, false)},
        {"page settings", make<CConfigPageDialog>(page, false, false)},
        {"face fit warning", make<CFaceFitWarning>(QStringLiteral("Some faces do not fit."))},
        {"EPS export", make<CExportEPSDialog>()},
        {"cutter scale", make<CScaleForVANTODialog>()},
        {"print settings", make<CConfigPrintDailog>()},
        {"registration marks", make<CConfigCutTombo>()},
        {"dash pattern", make<CConfigDotLineDialog>()},
        {"picture size", make<CBmpSizeDialog>(bitmap)},
        {"find text", make<CDialogTextFind>()},
        {"join nearby edges", make<CEdgeMergeEPSInputDialog>()},
        {"image size", make<CImageSizeDialog>(picture)},
        {"number input", make<CNumberInputDlg>()},
        {"object name", make<CInputObjNameDialog>()},
        {"part names", make<CPartsNameChangeDialog>()},
        {"text input", make<CTextInputDialog>(text, QStringList{QStringLiteral("DejaVu Sans")})},
        {"set scale", make<CSizeSetDialog>()},
        {"reference model", make<CRefModelLoadDialog>()},
        {"reference opacity", make<CRefModelOpacityDialog>(20)},
        {"lock password", make<CLockPassInputDialog>()},
    };
    for (int page = 0; page < 4; ++page)
        cases.push_back({"coordinates wizard", make<CAxisChangePage>(page)});
    return cases;
}

class DialogLayout : public ::testing::Test {
protected:
    void SetUp() override { resetShellState(); }
    void TearDown() override
    {
        setUiLanguage(LangEnglish);
        resetShellState();
    }
};

} // namespace

TEST_F(DialogLayout, NoControlCoversAnotherInAnyLanguage)
{
    QStringList faults;
    for (int language = LangEnglish; language < LangCount; ++language) {
        ASSERT_EQ(setUiLanguage(language, catalogFolder()), language);
        const QString lang = QString::number(language);
        CMainFrame frame;
        // The tool windows the main window keeps.
        for (QWidget* w : frame.findChildren<QWidget*>()) {
            if (!w->isWindow() || !w->objectName().startsWith(QStringLiteral("dlg_"))) continue;
            checkWindowAndPages(w, lang + ' ' + w->objectName(), faults);
            w->hide();
        }
        GFdoc doc;
        doc.lockState = kLockFull;
        doc.lockHasPassword = true;
        CLockReleaseDialog release(&doc, kLockReleaseModePassword, &frame);
        checkWindow(&release, lang + QStringLiteral(" lock release"), faults);
        for (const DialogCase& c : dialogCases()) {
            std::unique_ptr<QWidget> dialog = c.factory(&frame);
            checkWindowAndPages(dialog.get(), lang + ' ' + QString::fromLatin1(c.name) + ' ' + dialog->objectName(),
                                faults);
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

// Settings > Line Style: a fold line's dash preview and its Edit button belong to "Dashed".
TEST_F(DialogLayout, DashPreviewSitsOnTheDashedRow)
{
    const struct {
        int none, dashed, preview, edit;
    } folds[] = {{1093, 1096, 1098, 1101}, {1108, 1110, 1112, 1114}};
    for (int language = LangEnglish; language < LangCount; ++language) {
        ASSERT_EQ(setUiLanguage(language, catalogFolder()), language);
        CMainFrame frame;
        CSettingPropertySheet sheet(340, &frame, 0);
        sheet.show();
        QCoreApplication::processEvents();
        auto control = [&sheet](int id) { return sheet.findChild<QWidget*>(QStringLiteral("ctl_%1").arg(id)); };
        for (const auto& f : folds) {
            QWidget* none = control(f.none);
            QWidget* dashed = control(f.dashed);
            ASSERT_TRUE(none && dashed && control(f.preview) && control(f.edit));
            for (int id : {f.preview, f.edit}) {
                QWidget* w = control(id);
                const int middle = w->mapTo(&sheet, w->rect().center()).y();
                const int top = dashed->mapTo(&sheet, QPoint(0, 0)).y();
                EXPECT_GE(middle, top) << language << " ctl_" << id;
                EXPECT_LT(middle, top + dashed->height()) << language << " ctl_" << id;
                EXPECT_GE(w->mapTo(&sheet, QPoint(0, 0)).y(), none->mapTo(&sheet, QPoint(0, none->height())).y())
                    << language << " ctl_" << id << " reaches the None row";
            }
        }
    }
}

// The launcher speaks the language chosen in its list.
TEST_F(DialogLayout, LauncherHasRoomForEveryLanguage)
{
    LauncherDialog dialog(QStringLiteral("en_US"));
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("languageList"));
    ASSERT_NE(list, nullptr);
    QStringList faults;
    for (int language = 0; language < list->count(); ++language) {
        list->setCurrentIndex(language);
        checkWindow(&dialog, QStringLiteral("launcher %1").arg(language), faults);
        // The title in full beside the frame's buttons.
        if (dialog.width() < dialogWidthForTitle(dialog.windowTitle()))
            faults << QStringLiteral("launcher %1: %2 wide, the title \"%3\" needs %4")
                          .arg(language)
                          .arg(dialog.width())
                          .arg(dialog.windowTitle())
                          .arg(dialogWidthForTitle(dialog.windowTitle()));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}
