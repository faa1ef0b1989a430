#include "core/ui/DialogTitleFit.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QBoxLayout>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// Room for the window menu, the close box and the frame around the title.
constexpr int kTitleFrameAllowance = 120;

// Makes the dialog at least `needed` wide. A layout that sizes the dialog (a message box, a
// tool window of fixed size) gets a strut of that width; a dialog of fixed size without one
// gets the wider fixed width.
void widenForTitle(QDialog& dialog, int needed)
{
    if (dialog.width() >= needed)
        return;
    QLayout* layout = dialog.layout();
    const bool layoutSizes = layout != nullptr && (qobject_cast<QMessageBox*>(&dialog) != nullptr ||
                                                   layout->sizeConstraint() == QLayout::SetFixedSize ||
                                                   layout->sizeConstraint() == QLayout::SetMinAndMaxSize);
    if (layoutSizes) {
        const QMargins m = layout->contentsMargins();
        const int strut = needed - m.left() - m.right();
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            grid->addItem(new QSpacerItem(strut, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                          grid->columnCount());
            return;
        }
        if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
            if (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)
                box->addStrut(strut);
            else
                box->addSpacing(needed - dialog.width());
            return;
        }
    }
    if (dialog.minimumWidth() == dialog.maximumWidth() && dialog.maximumWidth() < needed)
        dialog.setFixedWidth(needed); // a fixed size set by hand: its children keep their places
    dialog.resize(std::min(needed, dialog.maximumWidth()), dialog.height());
}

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
                widenForTitle(*dialog, dialogWidthForTitle(dialog->windowTitle()));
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
