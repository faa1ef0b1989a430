#include "core/ui/ProgressWindow.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/SettingsStore.h"
#include "platform/Strings.h"

namespace {

constexpr const char* kPositionSection = "Settings";

// The progress windows in the order they were made (an operation may run another within it).
QList<CProgressWnd*>& progressWindows()
{
    static QList<CProgressWnd*> windows;
    return windows;
}

QWidget* mainWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active->window();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QMainWindow"))
            return w;
    return nullptr;
}

} // namespace

CProgressWnd::CProgressWnd(QWidget* parent, const std::string& title)
    : QWidget(parent ? parent : mainWindow(),
              Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint),
      state_(title)
{
    owner_ = parentWidget();
    setWindowTitle(QString::fromStdString(state_.caption()));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::BusyCursor);

    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(false);
    message_->setMinimumWidth(280);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, state_.upper());
    bar_->setValue(0);
    bar_->setTextVisible(false);
    cancelButton_ = new QPushButton(QString::fromStdString(loadString(143)), this);
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, &CProgressWnd::onCancel);

    auto* row = new QHBoxLayout;
    row->setSpacing(15);
    row->addWidget(bar_, 1);
    row->addWidget(cancelButton_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(15);
    column->addWidget(message_);
    column->addLayout(row);
    setFixedWidth(310);

    progressWindows().append(this);
    qApp->installEventFilter(this);
    placeWindow();
    showWindow();
}

CProgressWnd::~CProgressWnd()
{
    qApp->removeEventFilter(this);
    progressWindows().removeOne(this);
    savePosition();
    endModal();
}

CProgressWnd* CProgressWnd::shownWindow()
{
    const QList<CProgressWnd*>& windows = progressWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

void CProgressWnd::placeWindow()
{
    adjustSize();
    const int x = GetProfileInt(kPositionSection, "X", -1);
    const int y = GetProfileInt(kPositionSection, "Y", -1);
    ScreenRect primary;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect g = screen->geometry();
        primary = {g.x(), g.y(), g.width(), g.height()};
    }
    if (savedProgressPositionUsable(x, y, primary)) {
        move(x, y);
        return;
    }
    QRect area = owner_ ? owner_->window()->frameGeometry()
                        : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                            : QRect());
    QRect frame = frameGeometry();
    move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void CProgressWnd::savePosition()
{
    // Both in one change of the settings file (one lock, one write to disk).
    const QPoint corner = frameGeometry().topLeft();
    const std::string key = std::string(kProductKey) + "\\" + kPositionSection;
    SettingsStore::user().transaction([&](SettingsStore& store) {
        store.writeValue(key, "X", RegValue::dword(static_cast<std::uint32_t>(corner.x())));
        store.writeValue(key, "Y", RegValue::dword(static_cast<std::uint32_t>(corner.y())));
        return true;
    });
}

void CProgressWnd::endModal()
{
    if (!state_.modal())
        return;
    state_.setModal(false);
    if (owner_)
        owner_->window()->setEnabled(true);
}

bool CProgressWnd::beginModal()
{
    if (owner_)
        owner_->window()->setEnabled(false);
    setEnabled(true);
    state_.setModal(true);
    return true;
}

void CProgressWnd::setRangeUpper(int upper)
{
    state_.setRangeUpper(upper);
    bar_->setRange(0, std::max(upper, 0));
}

int CProgressWnd::setPosition(int pos)
{
    showWindow();
    int previous = bar_->value();
    state_.setPosition(pos);
    // The caption changes only with the whole percentage.
    if (state_.lastPercent() != shownPercent_) {
        shownPercent_ = state_.lastPercent();
        setWindowTitle(QString::fromStdString(state_.caption()));
    }
    bar_->setValue(std::clamp(pos, bar_->minimum(), bar_->maximum()));
    return previous;
}

int CProgressWnd::offsetPosition(int delta)
{
    return setPosition(state_.position() + delta);
}

int CProgressWnd::stepIt()
{
    return setPosition(state_.position() + state_.step());
}

int CProgressWnd::setStep(int step)
{
    return state_.setStep(step);
}

void CProgressWnd::setMessageText(const std::string& text)
{
    state_.setMessageText(text);
    message_->setText(QString::fromStdString(state_.message()));
}

bool CProgressWnd::intervalPassed() const
{
    return !pumped_ || std::chrono::steady_clock::now() - lastPump_ >= kUpdateInterval;
}

bool CProgressWnd::updateDue()
{
    return intervalPassed();
}

void CProgressWnd::pumpMessages()
{
    // Shown since the last pump and not yet on the screen: drawn once the display has put it
    // there, whenever the last pump was.
    if (isVisible() && !testAttribute(Qt::WA_Mapped)) {
        waitUntilOnScreen();
        repaint();
    }
    // Letting events through (and with them the window's repaint and the display server's
    // round trips) is what costs; between two pumps the bar and the message only change their
    // widgets, which the next pump shows.
    if (!intervalPassed())
        return;
    if (state_.modal() && isVisible() && !isActiveWindow())
        activateWindow();
    if (!state_.cancelled())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastPump_ = std::chrono::steady_clock::now();
    pumped_ = true;
}

void CProgressWnd::reset()
{
    state_.reset();
    message_->clear();
    bar_->setValue(0);
    shownPercent_ = -1;
    setWindowTitle(QString::fromStdString(state_.caption()));
}

void CProgressWnd::showWindow()
{
    if (!isVisible()) {
        show();
        repaint();
    }
}

void CProgressWnd::waitUntilOnScreen()
{
    // A window is drawn once the display has put it on the screen, which it tells in an event
    // of its own; a short operation could end before its next pump lets that through, leaving
    // the window never drawn. So the first pump after a showing waits for it (only the display's
    // events and timers run meanwhile, no input).
    // (A window hidden a moment ago may still count as exposed until the display's word of the
    // hiding comes in; whether it was drawn on the screen since it showed is what counts.)
    if (windowHandle() == nullptr || testAttribute(Qt::WA_Mapped))
        return;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(kShowWait);
    showWait_ = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    showWait_ = nullptr;
}

void CProgressWnd::hideWindow()
{
    if (isVisible())
        hide();
}

void CProgressWnd::onCancel()
{
    if (state_.cancel())
        hideWindow();
}

bool CProgressWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (showWait_ != nullptr && event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed())
        showWait_->quit(); // the window is drawn as this event is handled, after the filter
    // Esc typed in any window of the program cancels, whichever window has the focus; but not
    // in a message asked over this window meanwhile, which Esc answers.
    const QWidget* modal = QApplication::activeModalWidget();
    const bool askedOverThis = modal != nullptr && modal->parentWidget() != nullptr && modal->parentWidget()->window() == this;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !askedOverThis) {
        onCancel();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
