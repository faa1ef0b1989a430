// Every dialog and tool window of the designer and of the launcher, in each interface language,
// in the fonts the program draws with on a desktop, at the size it opens with and at its smallest
// size: no control covers another and every button, check box, radio button, label, box title
// and list has room for its whole text. The longest translation of a control decides its room,
// so each dialog is laid out with every catalog in turn. Tab walks every dialog's controls in the
// order they are drawn.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QFontDatabase>
#include <QScreen>
#include <QSet>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QHeaderView>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "app/AppDialogs.h"
#include "app/DocumentInfoDialogs.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/NewVersionNoticeDialog.h"
#include "app/SettingsSheet.h"
#include "app/ViewPanes.h"
#include "core/document/Document.h"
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

// The font a desktop gives the program: Qt's desktop themes ask for "Sans Serif" at 9 points,
// which fontconfig resolves to DejaVu Sans; Japanese and Chinese take their characters from the
// CJK fonts the package installs with it.
QFont desktopFont(int language)
{
    QStringList families{QStringLiteral("DejaVu Sans")};
    if (language == LangJapanese) families << QStringLiteral("IPAGothic");
    if (language == LangChinese) families << QStringLiteral("WenQuanYi Micro Hei");
    QFont font;
    font.setFamilies(families);
    font.setPointSize(9);
    return font;
}

// Sets the desktop's font for a language; the fonts must be there to measure with.
void useDesktopFont(int language)
{
    const QFont font = desktopFont(language);
    for (const QString& family : font.families())
        ASSERT_TRUE(QFontDatabase::hasFamily(family)) << family.toStdString() << " is not installed";
    QApplication::setFont(font);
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
    if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
        if (box->title().isEmpty()) return 0;
        QString shown = box->title();
        shown.remove(QLatin1Char('&'));
        return box->fontMetrics().horizontalAdvance(shown) + 12;
    }
    // A list of choices shows the chosen one whole (an editable box scrolls what is typed in it).
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        if (combo->isEditable() || combo->currentText().isEmpty()) return 0;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const QSize text(combo->fontMetrics().horizontalAdvance(combo->currentText()), combo->fontMetrics().height());
        return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, combo).width();
    }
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

void checkChildren(QWidget* parent, const QWidget* window, const QString& where, QStringList& faults)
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
        QWidget* a = shown[i];
        if (!inside.contains(a->geometry()))
            faults << where + QStringLiteral(": %1 reaches outside its window or box").arg(nameOf(a));
        for (int j = i + 1; j < shown.size(); ++j) {
            const QWidget* b = shown[j];
            if (a->geometry().intersects(b->geometry()) && !holds(a, b) && !holds(b, a))
                faults << where + QStringLiteral(": %1 and %2 overlap").arg(nameOf(a), nameOf(b));
        }
        if (const int room = roomForText(a); room > a->width())
            faults << where + QStringLiteral(": %1 is %2 wide, its text needs %3").arg(nameOf(a)).arg(a->width()).arg(room);
        // A tree shows each column's texts whole, every branch open, without scrolling sideways.
        if (auto* tree = qobject_cast<QTreeView*>(a)) {
            tree->expandAll();
            for (int column = 0; column + 1 < tree->header()->count(); ++column)
                if (const int needed = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column);
                    needed > tree->columnWidth(column))
                    faults << where + QStringLiteral(": %1 column %2 is %3 wide, its texts need %4")
                                          .arg(nameOf(a))
                                          .arg(column)
                                          .arg(tree->columnWidth(column))
                                          .arg(needed);
            if (tree->header()->length() > tree->viewport()->width())
                faults << where + QStringLiteral(": %1 columns are %2 wide, the view %3")
                                      .arg(nameOf(a))
                                      .arg(tree->header()->length())
                                      .arg(tree->viewport()->width());
            tree->collapseAll();
        }
        // A wrapped label has room for all its lines.
        if (const auto* l = qobject_cast<const QLabel*>(a); l && l->wordWrap() && !l->text().isEmpty())
            if (const int needed = l->heightForWidth(l->width()); needed > l->height())
                faults << where + QStringLiteral(": %1 is %2 high, its lines need %3").arg(nameOf(a)).arg(a->height()).arg(needed);
        if (!drawsItsOwnParts(a)) checkChildren(a, window, where + '/' + nameOf(a), faults);
    }
}

void settle()
{
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
}

// Shows the window, lets its layouts settle and checks every level of controls at the size the
// window opens with and at the smallest size it can be given.
void checkWindow(QWidget* window, const QString& where, QStringList& faults)
{
    window->show();
    settle();
    const QSize opened = window->size();
    checkChildren(window, window, where, faults);
    window->resize(1, 1);
    settle();
    if (window->size() != opened) checkChildren(window, window, where + QStringLiteral(" (smallest)"), faults);
    window->resize(opened);
    settle();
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

// Every window of the program, shown in turn and hidden again: the tool windows the main window
// keeps, the lock release dialog and the dialogs of the table.
void forEveryWindow(CMainFrame& frame, const std::function<void(QWidget*, const QString&)>& visit)
{
    for (QWidget* w : frame.findChildren<QWidget*>()) {
        if (!w->isWindow() || !w->objectName().startsWith(QStringLiteral("dlg_"))) continue;
        visit(w, w->objectName());
        w->hide();
    }
    GFdoc doc;
    doc.lockState = kLockFull;
    doc.lockHasPassword = true;
    CLockReleaseDialog release(&doc, kLockReleaseModePassword, &frame);
    visit(&release, QStringLiteral("lock release"));
    release.hide();
    for (const DialogCase& c : dialogCases()) {
        std::unique_ptr<QWidget> dialog = c.factory(&frame);
        visit(dialog.get(), QString::fromLatin1(c.name) + ' ' + dialog->objectName());
        dialog->hide();
    }
}

// --- Tab order

// The control a focus stop belongs to (a spin box's or combo box's line edit is its box).
QWidget* controlOf(QWidget* w, const QWidget* window)
{
    for (QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget())
        if (qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p)) w = p;
    return w;
}

// Whether `b` is drawn after `a`: in a lower row, or in the same row further right. The two are
// compared where their containers part (two group boxes side by side: the left box first).
bool drawnAfter(const QWidget* a, const QWidget* b)
{
    QList<const QWidget*> chainA, chainB;
    for (const QWidget* w = a; w != nullptr; w = w->parentWidget()) chainA.prepend(w);
    for (const QWidget* w = b; w != nullptr; w = w->parentWidget()) chainB.prepend(w);
    qsizetype i = 0;
    while (i < chainA.size() && i < chainB.size() && chainA[i] == chainB[i]) ++i;
    if (i == chainA.size() || i == chainB.size()) return true;
    const QRect ra = chainA[i]->geometry();
    const QRect rb = chainB[i]->geometry();
    const auto within = [](int y, const QRect& r) { return y >= r.top() && y <= r.bottom(); };
    const bool sameRow = within(ra.center().y(), rb) || within(rb.center().y(), ra);
    return sameRow ? rb.left() >= ra.left() : rb.center().y() > ra.center().y();
}

// An unchecked button of an exclusive group: Tab stops at the group's checked button, the arrow
// keys move within the group.
bool reachedByArrowKeys(const QWidget* w)
{
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    if (button == nullptr || !button->isCheckable() || button->isChecked()) return false;
    return button->autoExclusive() || (button->group() != nullptr && button->group()->exclusive());
}

// The controls Tab must reach: shown, enabled, taking focus by Tab.
QList<QWidget*> tabStops(QWidget* window)
{
    QList<QWidget*> stops;
    for (QWidget* w : window->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr && w->window() == window &&
            w->isVisibleTo(window) && w->isEnabled() && !reachedByArrowKeys(w) && !stops.contains(controlOf(w, window)))
            stops << controlOf(w, window);
    return stops;
}

// Walks the window's controls with Tab from the focused one round to it again: the walk reaches
// every control and goes back up once only, from the last control to the first.
void checkTabOrder(QWidget* window, const QString& where, QStringList& faults)
{
    const QList<QWidget*> stops = tabStops(window);
    if (stops.size() < 2) return;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        faults << where + QStringLiteral(": the window does not become active");
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != window) {
        stops.front()->setFocus(Qt::TabFocusReason);
        focus = QApplication::focusWidget();
    }
    QList<QWidget*> walk;
    while (focus != nullptr && !walk.contains(controlOf(focus, window)) && walk.size() < 500) {
        walk << controlOf(focus, window);
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
    }
    QStringList order;
    for (const QWidget* w : walk) order << nameOf(w);
    for (QWidget* stop : stops)
        if (!walk.contains(stop))
            faults << where + QStringLiteral(": Tab never reaches %1 (%2)").arg(nameOf(stop), order.join(QStringLiteral(", ")));
    int upward = 0;
    for (qsizetype i = 0; i < walk.size(); ++i)
        if (!drawnAfter(walk[i], walk[(i + 1) % walk.size()])) ++upward;
    if (upward > 1)
        faults << where + QStringLiteral(": Tab goes against the drawn order: %1").arg(order.join(QStringLiteral(", ")));
}

// Checks each page of every tab widget in turn, every control enabled once shown (the order is
// the same whatever the document allows) and a multi-line text passing Tab on.
void checkTabOrderOfPages(QWidget* window, const QString& where, QStringList& faults)
{
    window->show();
    settle();
    for (QWidget* w : window->findChildren<QWidget*>()) w->setEnabled(true);
    for (QPlainTextEdit* text : window->findChildren<QPlainTextEdit*>()) text->setTabChangesFocus(true);
    const QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
    if (tabs.isEmpty()) {
        checkTabOrder(window, where, faults);
        return;
    }
    for (QTabWidget* t : tabs)
        for (int page = 0; page < t->count(); ++page) {
            t->setCurrentIndex(page);
            settle();
            checkTabOrder(window, where + QStringLiteral(" page %1").arg(page), faults);
        }
}

class DialogLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As the program has them: its tool windows, and dialogs wide enough for their titles.
        installProgramToolWindows();
        installDialogTitleFit(*qApp);
    }
    void SetUp() override
    {
        resetShellState();
        offscreenFont_ = QApplication::font();
    }
    void TearDown() override
    {
        QApplication::setFont(offscreenFont_);
        setUiLanguage(LangEnglish);
        resetShellState();
    }
    // Sets the language and the desktop's font for it.
    void useLanguage(int language)
    {
        ASSERT_EQ(setUiLanguage(language, catalogFolder()), language);
        useDesktopFont(language);
    }

private:
    QFont offscreenFont_;
};

} // namespace

TEST_F(DialogLayout, NoControlCoversAnotherInAnyLanguage)
{
    // Points become pixels as on a desktop screen.
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96);
    QStringList faults;
    for (int language = LangEnglish; language < LangCount; ++language) {
        ASSERT_NO_FATAL_FAILURE(useLanguage(language));
        const QString lang = QString::number(language);
        CMainFrame frame;
        forEveryWindow(frame, [&](QWidget* window, const QString& name) {
            checkWindowAndPages(window, lang + ' ' + name, faults);
        });
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DialogLayout, TabFollowsTheControlsAsTheyAreDrawn)
{
    ASSERT_NO_FATAL_FAILURE(useLanguage(LangEnglish));
    QStringList faults;
    CMainFrame frame;
    forEveryWindow(frame, [&](QWidget* window, const QString& name) { checkTabOrderOfPages(window, name, faults); });
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

// Settings > Line Style: a fold line's dash preview and its Edit button belong to "Dashed".
TEST_F(DialogLayout, DashPreviewSitsOnTheDashedRow)
{
    const struct {
        int none, dashed, preview, edit;
    } folds[] = {{1093, 1096, 1098, 1101}, {1108, 1110, 1112, 1114}};
    for (int language = LangEnglish; language < LangCount; ++language) {
        ASSERT_NO_FATAL_FAILURE(useLanguage(language));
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
    ASSERT_EQ(list->count(), LangCount);
    for (int language = 0; language < list->count(); ++language) {
        ASSERT_NO_FATAL_FAILURE(useDesktopFont(language));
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

// In German every text a window shows (its title, labels, buttons, box titles, tabs and column
// headers) is a text of the German catalog: none is left in English in the code.
TEST_F(DialogLayout, EveryShownTextComesFromTheCatalogInGerman)
{
    ASSERT_NO_FATAL_FAILURE(useLanguage(LangGerman));
    const std::filesystem::path file = catalogFolder() / "plivota6_German.lang";
    const std::optional<StringCatalog> catalog = StringCatalog::load(file);
    ASSERT_TRUE(catalog.has_value());
    QSet<QString> german;
    std::istringstream lines(readAll(file));
    for (std::string line; std::getline(lines, line);)
        if (const size_t tab = line.find('\t'); !line.empty() && line[0] != '#' && tab != std::string::npos)
            if (const std::optional<std::string> text = catalog->find(line.substr(0, tab)))
                german.insert(QString::fromStdString(*text));
    ASSERT_GT(german.size(), 700);

    // Qt's standard buttons speak the language through Qt's translations, as in the program.
    ASSERT_TRUE(installQtTranslations());

    QStringList faults;
    const auto check = [&](const QString& where, const QString& text) {
        // Numbers and signs are no language's; every other text is the catalog's (a label shows a
        // catalog's "&&" as "&").
        const bool words = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
        QString doubled = text;
        doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (words && !german.contains(text) && !german.contains(doubled))
            faults << where + QStringLiteral(": \"") + text + '"';
    };
    // The shown controls of a window, every page of its tabs in turn.
    const auto scan = [&](QWidget* window, const QString& name) {
        check(name + QStringLiteral(" title"), window->windowTitle());
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window)) continue;
            const QString where = name + '/' + w->objectName();
            // The face fit warning shows the text it is given: here the test's own.
            if (auto* label = qobject_cast<QLabel*>(w); label && label->objectName() != QStringLiteral("facefit_text"))
                check(where, label->text());
            if (auto* button = qobject_cast<QAbstractButton*>(w)) check(where, button->text());
            if (auto* box = qobject_cast<QGroupBox*>(w)) check(where, box->title());
            if (auto* tabs = qobject_cast<QTabWidget*>(w))
                for (int i = 0; i < tabs->count(); ++i) check(where, tabs->tabText(i));
            if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model())
                for (int i = 0; i < header->count(); ++i)
                    check(where, header->model()->headerData(i, header->orientation()).toString());
        }
    };
    CMainFrame frame;
    forEveryWindow(frame, [&](QWidget* window, const QString& name) {
        window->show();
        settle();
        scan(window, name);
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
            for (int page = 0; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                settle();
                scan(window, name + QStringLiteral(" page %1").arg(page));
            }
    });
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    faults.removeDuplicates();
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " English texts:\n" << faults.join(QLatin1Char('\n')).toStdString();
}
