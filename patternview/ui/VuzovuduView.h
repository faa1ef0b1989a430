#pragma once

// The 2D pattern view: the right pane of the main window. It keeps its picture in a QImage back
// buffer drawn through the painter seam and shows it with one drawImage per paint event; update
// hints and edits only schedule a repaint.

#include <string>

#include <QImage>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "patternview/PatternGestures.h"
#include "patternview/PatternViewState.h"
#include "patternview/ui/PatternViewDrawing.h"

class QMenu;
class TKimage;
class TKstring;
class ViewHost;

class CVuzovuduView : public QWidget {
    Q_OBJECT
public:
    explicit CVuzovuduView(ViewHost* host, QWidget* parent = nullptr);
    ~CVuzovuduView() override;

    PatternViewState& state() { return state_; }
    PatternViewDrawing& drawing() { return drawing_; }
    // Switches the 2D tool (the main window stores the number in g_editMode first).
    void setEditMode(int mode);
    // The last picture drawn.
    const QImage& backBuffer() const { return backBuffer_; }
    // Draws the picture into the back buffer now (paint events do this themselves).
    void renderBackBuffer();

    // The pattern view of the main window, null while none exists.
    static CVuzovuduView* instance();

    // --- mouse, keys and context menus (VuzovuduViewInput.cpp)
    PatternGestures& gestures() { return *gestures_; }
    // The context menu of a request, built afresh (null for none and for 119 without a host).
    QMenu* contextMenu(const ContextMenuRequest& request);
    // Runs a command of the view's context menus; false when it is not one of them or cannot run.
    bool runViewCommand(int commandId);
    // Installs the handler of a context-menu command that other parts of the view provide
    // (the image commands of menu 125, "D&uplicate" of menu 121).
    void setViewCommandHandler(int commandId, std::function<void()> handler);
    // The cursor the view shows now.
    ViewCursor currentCursorKind() const { return cursorKind_; }
    // --- pictures and texts on the sheets (VuzovuduViewElements.cpp)
    // Inserts a picture file, centred in the view and selected alone; null when it is unreadable.
    TKimage* insertImageFile(const std::string& path);
    // The image-menu operations and "Image Properties" on the selected picture.
    bool moveImageInList(int operation);
    bool editImageProperties();
    // Creates (text null) or edits a text through the text dialog.
    TKstring* editTextElement(TKstring* text, const QPoint& clientPoint);
    // A dropped text file, placed at the mouse cursor.
    bool dropTextFile(const std::string& path);
    // Ctrl+C and Ctrl+V: true when the key was used.
    bool copyElements();
    bool pasteElements();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void onUpdateHint(int hint);
    void setUpInput();
    unsigned eventFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const;
    void updateCursor(const QPoint& point);
    void showContextMenu(const ContextMenuRequest& request, const QPoint& point);
    // Ctrl+C and Ctrl+V before the window's shortcuts, the image and text commands of the
    // context menus and the text dialog of the mouse gestures.
    void setUpElements();

    ViewHost* host_;
    PatternViewState state_;
    PatternViewDrawing drawing_;
    QImage backBuffer_;
    int appliedEditMode_ = -1;
    std::unique_ptr<PatternGestures> gestures_;
    std::map<int, std::function<void()>> viewCommands_;
    std::unique_ptr<QMenu> menu_;
    ViewCursor cursorKind_ = ViewCursor::Default;
    bool keyXHeld_ = false;
    bool keyYHeld_ = false;
};
