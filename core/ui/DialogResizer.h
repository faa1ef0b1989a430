#pragma once

// Makes a tool window with fixed-position controls resizable: anchored controls move or stretch
// with the window's bottom and right edges, the window cannot shrink below its designed size
// (a stretching control may give up its height down to 40 pixels), and the size is kept in the
// settings store (section "Window", values <key>Width and <key>Height) between runs.
//
// Controls are found by their object names "ctl_<id>" (IDOK is "ctl_1"). Window sizes are the
// widget's own size (the window system adds its frame).

#include <string>
#include <vector>

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QPushButton;
class QTimer;
class QWidget;

// The controls of a fixed-position tool window: full-width controls at the left margin, then
// centred rows of buttons (a pair side by side, buttons as wide as the pair, the closing button).
struct CentredButtonRows {
    QList<QWidget*> fullWidth;
    QPushButton* pairLeft = nullptr;
    QPushButton* pairRight = nullptr;
    QList<QPushButton*> wide;
    QPushButton* close = nullptr;
};

// Widens the window and its controls so that each holds its text in the interface language and
// the application font: the pair shares one width, the wide buttons span at least the pair, every
// row stays centred and the window grows by what its widest row needs. Designed sizes are kept
// where the texts fit them. Called before DialogResizer::attach takes the geometry as the design.
void fitFixedLayoutToTexts(QWidget* window, const CentredButtonRows& rows);

class DialogResizer : public QObject {
public:
    enum Vertical { StayVertically = 0, MoveDown = 1, StretchDown = 2 };
    enum Horizontal { StayHorizontally = 0, MoveRight = 1, MoveRightByHalf = 2, StretchRight = 3 };

    DialogResizer();
    ~DialogResizer() override;

    void addAnchor(int controlId, int vertical, int horizontal);
    // Takes the dialog's current size and the anchored controls' rectangles as the design,
    // sets the minimum size and restores the saved size (within the available screen area).
    // Does nothing without a dialog.
    void attach(QWidget* dialog, const std::string& key);
    // Repositions the anchored controls for the dialog's current size.
    void relayout();
    // Writes the dialog's current size to the settings store.
    void saveSize();

    QSize minimumSize() const { return {minimumWidth_, minimumHeight_}; }
    QSize initialSize() const { return {initialWidth_, initialHeight_}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Anchor {
        int controlId;
        int vertical;
        int horizontal;
        QRect initial;
        QWidget* control = nullptr;
    };

    QWidget* dialog_ = nullptr;
    std::string key_;
    std::vector<Anchor> anchors_;
    int initialWidth_ = 0, initialHeight_ = 0;
    int minimumWidth_ = 0, minimumHeight_ = 0;
    int lastDx_ = 0, lastDy_ = 0;
    QTimer* saveTimer_ = nullptr;
};
