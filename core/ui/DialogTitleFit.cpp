#include "core/ui/DialogTitleFit.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "core/ui/OutsideText.h"

namespace {

// Room for the window menu, the close box and the frame around the title.
constexpr int kTitleFrameAllowance = 120;

class TitleFit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog != nullptr && dialog->isWindow() && !dialog->property("titleFitDone").toBool()) {
                dialog->setProperty("titleFitDone", true);
                // Never wider than the screen, whatever the title holds.
                const int needed = std::min(dialogWidthForTitle(dialog->windowTitle()), windowRoom(dialog).width());
                auto* grid = qobject_cast<QMessageBox*>(dialog) ? qobject_cast<QGridLayout*>(dialog->layout()) : nullptr;
                if (grid != nullptr) {
                    // A message box sizes itself to its layout when it shows: a strut widens it.
                    grid->addItem(new QSpacerItem(needed - 2 * grid->contentsMargins().left(), 0, QSizePolicy::Minimum,
                                                  QSizePolicy::Minimum),
                                  grid->rowCount(), 0, 1, grid->columnCount());
                } else if (dialog->width() < std::min(needed, dialog->maximumWidth())) {
                    dialog->resize(std::min(needed, dialog->maximumWidth()), dialog->height());
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int dialogWidthForTitle(const QString& title)
{
    // The title bar's font is the window system's; the application's bold font is a close match.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleFrameAllowance;
}

void installDialogTitleFit(QApplication& app)
{
    app.installEventFilter(new TitleFit(&app));
}
