// The pattern view's pictures and texts: the image and text commands, dropped files and the
// clipboard keys.

#include <QCursor>
#include <QEvent>
#include <QKeyEvent>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/ui/Clipboard.h"
#include "patternview/ImageElements.h"
#include "patternview/TextElements.h"
#include "patternview/ui/ImageSizeDialog.h"
#include "patternview/ui/TextInputDialog.h"
#include "patternview/ui/VuzovuduView.h"

namespace {

constexpr int kDuplicateTextCommand = 32905;
constexpr int kImagePropertiesCommand = 32922;
constexpr int kImageMenuCommands[] = {32803, 32808, 32795, 32798, 32797, 32800, 32801};

// Ctrl+C and Ctrl+V (Shift and Alt do not matter) are offered to the view before the window's
// shortcuts see them; a key the view does not use goes on as usual.
class ClipboardKeys : public QObject {
public:
    // The view is the parent, so the filter is deleted together with the view it points to.
    explicit ClipboardKeys(CVuzovuduView* view) : QObject(view), view_(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool override = event->type() == QEvent::ShortcutOverride;
        if (watched != view_ || (!override && event->type() != QEvent::KeyPress))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::ControlModifier) || (key->key() != Qt::Key_C && key->key() != Qt::Key_V))
            return false;
        if (override) {
            // The shortcut check comes first: the key is used here, and its key press is then
            // swallowed, or it is left to the shortcuts.
            pendingKey_ = key->key();
            pendingUsed_ = run(key->key());
            if (pendingUsed_)
                event->accept();
            return pendingUsed_;
        }
        // The key press after a shortcut check only repeats the stored answer; running the command
        // again would paste twice. Clearing pendingKey_ lets a later press that comes without a
        // check run the command itself.
        if (pendingKey_ == key->key()) {
            pendingKey_ = 0;
            return pendingUsed_;
        }
        return run(key->key());
    }

private:
    bool run(int key) { return key == Qt::Key_C ? view_->copyElements() : view_->pasteElements(); }

    CVuzovuduView* view_;
    int pendingKey_ = 0;
    bool pendingUsed_ = false;
};

} // namespace

void CVuzovuduView::setUpElements()
{
    installEventFilter(new ClipboardKeys(this));
    // The id is captured by value, since the loop variable is gone by the time the command runs.
    for (int id : kImageMenuCommands)
        setViewCommandHandler(id, [this, id] { moveImageInList(imageOperationOfCommand(id)); });
    setViewCommandHandler(kImagePropertiesCommand, [this] { editImageProperties(); });
    setViewCommandHandler(kDuplicateTextCommand, [this] { duplicateSelectedText(state_); });
    // Without this callback the "Edit" entry of the text menu stays disabled.
    gestures_->editTextElement = [this](TKstring* text, const QPoint& point) { editTextElement(text, point); };
}

TKimage* CVuzovuduView::insertImageFile(const std::string& path)
{
    return addImageElementFromBitmap(state_, path, nullptr, nullptr);
}

bool CVuzovuduView::moveImageInList(int operation)
{
    // The leading :: reaches the free function; the plain name would find this member, which hides
    // it.
    return ::moveImageInList(state_, operation);
}

bool CVuzovuduView::editImageProperties()
{
    return ::editImageProperties(state_, this);
}

TKstring* CVuzovuduView::editTextElement(TKstring* text, const QPoint& clientPoint)
{
    return ::editTextElement(state_, text, clientPoint, this);
}

bool CVuzovuduView::dropTextFile(const std::string& path)
{
    // The drop brings no position, so the global mouse position is converted to client coordinates
    // here.
    const bool placed = placeTextFileAtCursor(state_, path, mapFromGlobal(QCursor::pos()), this);
    update();
    return placed;
}

bool CVuzovuduView::copyElements()
{
    return copyElementsToClipboard(viewerMode);
}

bool CVuzovuduView::pasteElements()
{
    const QPoint centre(state_.clientWidth / 2, state_.clientHeight / 2);
    PasteView paste;
    paste.viewerMode = viewerMode;
    // The two opposite corners are mapped first and averaged afterwards, so nothing is rounded to
    // whole pixels. With a width of 801, centre.x() is 400 by integer division, while this mean
    // uses 0 and 801.
    paste.visibleCentre = (state_.screenToPage(QPoint(0, 0)) +
                           state_.screenToPage(QPoint(state_.clientWidth, state_.clientHeight))) * 0.5;
    paste.clientCentre = state_.screenToPage(centre);
    // The page position handed in is ignored: a pasted text is placed by the client centre,
    // captured by value.
    paste.makeText = [this, centre](const std::string& text, const qvx::Vec2&) -> TKelement* {
        return makeTextElementFromText(state_, text, centre, this);
    };
    // False tells the key filter that nothing was pasted, and the key goes on to the window's
    // shortcuts. After a paste the cached textures are dropped, because a new picture may be among
    // the elements.
    if (!pasteFromClipboard(paste))
        return false;
    drawing_.invalidateTextures();
    state_.requestRepaint();
    return true;
}
