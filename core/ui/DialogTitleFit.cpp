#include "core/ui/DialogTitleFit.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>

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
                const int needed = std::min(dialogWidthForTitle(dialog->windowTitle()), dialog->maximumWidth());
                if (dialog->width() < needed)
                    dialog->resize(needed, dialog->height());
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
