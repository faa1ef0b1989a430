/*
 * Builds the shell's small dialogs in code and runs the splash window and the About picture.
 * Control texts come from a lookup by dialog and control number, with an English text passed
 * along, and the same numbers form the object names. The two choice dialogs keep no result of
 * their own: their getters read the live controls. The splash window is reached through one global
 * pointer, which both its dismissal and its destructor clear.
 */
#include "app/AppDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ToolbarImages.h"
#include "core/ui/OutsideText.h"
#include "platform/Strings.h"

CSplashWnd* g_splashWnd = nullptr;
bool g_showSplash = true;

namespace {

QString ctl(int dialog, int control, const char* english)
{
    return QString::fromStdString(loadControlText(dialog, control, english));
}

QDialogButtonBox* okCancel(QDialog* dialog, QDialogButtonBox::StandardButtons which)
{
    auto* buttons = new QDialogButtonBox(which, dialog);
    // button() returns null for a button that `which` left out, so only the ones present get a
    // name.
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setObjectName(QStringLiteral("ctl_1"));
    if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) cancel->setObjectName(QStringLiteral("ctl_2"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// ---------------------------------------------------------------------------------------------

CSelectLanguageDialog::CSelectLanguageDialog(int current, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_426"));
    setWindowTitle(ctl(426, 0, "Select Language"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QComboBox(this);
    list_->setObjectName(QStringLiteral("ctl_1073"));
    list_->addItems({QStringLiteral("English"), QStringLiteral("日本語 (Japanese)"), QStringLiteral("中文 (Chinese)"),
                     QStringLiteral("Español (Spanish)"), QStringLiteral("Deutsch (German)"),
                     QStringLiteral("Français (French)"), QStringLiteral("Português (Portuguese)")});
    // The list order is the language number passed in and out, so entries must not be reordered.
    // With seven entries, 6 selects Portuguese, while 7 or -1 selects nothing.
    list_->setCurrentIndex(current >= 0 && current < list_->count() ? current : -1);
    layout->addWidget(list_);
    layout->addWidget(okCancel(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
}

// Reads the list as it stands, so after Cancel it still gives the last index picked; check the
// dialog's result first.
int CSelectLanguageDialog::chosenLanguage() const
{
    return list_->currentIndex();
}

// ---------------------------------------------------------------------------------------------

CLengthUnitDialog::CLengthUnitDialog(int unit, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_375"));
    setWindowTitle(ctl(375, 0, "Unit of Length"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(ctl(375, 65535, "Select the unit of length"), this));
    mm_ = new QRadioButton(ctl(375, 1276, "millimeter"), this);
    mm_->setObjectName(QStringLiteral("ctl_1276"));
    // Both radio buttons share one parent, which makes them exclusive: checking one clears the
    // other. Any unit but 1 starts as millimetres.
    inch_ = new QRadioButton(ctl(375, 1182, "inch"), this);
    inch_->setObjectName(QStringLiteral("ctl_1182"));
    (unit == 1 ? inch_ : mm_)->setChecked(true);
    layout->addWidget(mm_);
    layout->addWidget(inch_);
    layout->addWidget(okCancel(this, QDialogButtonBox::Ok));
}

int CLengthUnitDialog::unit() const
{
    return inch_->isChecked() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------

CSplashWnd* CSplashWnd::showSplash(QWidget* owner)
{
    if (g_splashWnd) return g_splashWnd;
    const QImage picture = loadPngResource(180);
    if (picture.isNull()) return nullptr;
    g_splashWnd = new CSplashWnd(picture, owner);
    g_splashWnd->show();
    g_splashWnd->repaint();
    return g_splashWnd;
}

CSplashWnd::CSplashWnd(const QImage& picture, QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint), picture_(picture), owner_(owner)
{
    setObjectName(QStringLiteral("splash"));
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    resize(picture_.size());
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // In an available area of 1920 x 1040 at the origin, a 400 x 300 picture goes to (959 - 199,
    // 519 - 149) = (760, 370).
    if (screen) move(screen->availableGeometry().center() - rect().center());
    qApp->installEventFilter(this);
    QTimer::singleShot(750, this, &CSplashWnd::dismiss);
}

CSplashWnd::~CSplashWnd()
{
    // Repeats the clean-up for a splash destroyed without dismiss(), for example along with its
    // owner. The comparison leaves the pointer alone when it names another window.
    qApp->removeEventFilter(this);
    if (g_splashWnd == this) g_splashWnd = nullptr;
}

void CSplashWnd::dismiss()
{
    // Closing only schedules the deletion, so the filter and the global pointer go first.
    // Otherwise further presses would still be swallowed and showSplash would return a window that
    // is about to vanish.
    qApp->removeEventFilter(this);
    if (g_splashWnd == this) g_splashWnd = nullptr;
    close();
    if (owner_) owner_->repaint();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

bool CSplashWnd::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        dismiss();
        return true; // the press only closes the splash window
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_100"));
    setWindowTitle(ctl(100, 0, "About Plivota Doderore"));
    auto* layout = new QVBoxLayout(this);
    // The picture area at the top (control 493), 297 pixels wide.
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("ctl_493"));
    area->setFixedSize(297, 148);
    // The hidden area keeps its place in the layout, so the dialog reserves 297 x 148 pixels that
    // paintEvent can draw on.
    QSizePolicy keep = area->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    area->setSizePolicy(keep);
    layout->addWidget(area);
    layout->addWidget(plainLabel(ctl(100, 65535, "Plivota Doderore Ver.6.3.7"), this));
    layout->addWidget(plainLabel(ctl(100, 65534, "Paper-craft pattern designer"), this));
    layout->addWidget(okCancel(this, QDialogButtonBox::Ok));
    picture_ = loadPngResource(494);
    area->hide();
}

QSize CAboutDlg::pictureSize(int w, int h, int areaWidth)
{
    if (w <= 0 || h <= 0) return QSize();
    // Integer division drops the fraction: 600 x 301 in 297 pixels gives a height of 301 * 297 /
    // 600 = 148, not 148.995.
    return QSize(areaWidth, h * areaWidth / w);
}

void CAboutDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (picture_.isNull()) return;
    // The area's geometry is in dialog coordinates, as the painter below needs. Reading it at each
    // paint makes the picture follow the layout.
    if (const QWidget* area = findChild<QWidget*>(QStringLiteral("ctl_493"))) pictureRect_ = area->geometry();
    const QSize size = pictureSize(picture_.width(), picture_.height(), pictureRect_.width());
    if (size.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRect(pictureRect_.topLeft(), size), picture_);
}

void showAboutDialog(QWidget* parent)
{
    CAboutDlg dialog(parent);
    dialog.exec();
}
