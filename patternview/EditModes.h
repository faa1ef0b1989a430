#pragma once

// The 2D view's tools 2 to 8 behind one interface: the view forwards mouse, cursor and drawing
// events to the current tool object. A tool object is the interface pointer and nothing more;
// the state a tool keeps between events lives in the view's interaction state.

#include <memory>

#include <QPoint>

class PatternPainter;
class PatternViewState;

class IEditMode {
public:
    explicit IEditMode(PatternViewState* view) : view_(view) {}
    virtual ~IEditMode() = default;
    IEditMode(const IEditMode&) = delete;
    IEditMode& operator=(const IEditMode&) = delete;

    // flags: the mouse-button and key flags (kMouseFlag...); points are client pixels.
    virtual void onMouseMove(unsigned flags, const QPoint& point);
    virtual void onLButtonDown(unsigned flags, const QPoint& point);
    virtual void onReserved2();
    virtual void onClick(unsigned flags, const QPoint& point);
    virtual void onDragEnd(unsigned flags, const QPoint& point);
    virtual void onDoubleClick(unsigned flags, const QPoint& point);
    virtual void onReserved6();
    virtual void onReserved7();
    // Sets the cursor itself; hitTest and message describe the request.
    virtual void onSetCursor(int hitTest, int message);
    // Draws the tool's marks over the pattern (editing overlay, after the selection boxes).
    virtual void drawOverlay(PatternPainter& painter);

    PatternViewState* view() const { return view_; }

private:
    PatternViewState* view_;
};

// Mouse and key flags of the hooks.
enum : unsigned {
    kMouseFlagLeft = 0x0001,
    kMouseFlagRight = 0x0002,
    kMouseFlagShift = 0x0004,
    kMouseFlagControl = 0x0008,
    kMouseFlagMiddle = 0x0010,
};

// Tool 2: flaps.
class EditMode_Flap : public IEditMode {
public:
    using IEditMode::IEditMode;
    void onMouseMove(unsigned flags, const QPoint& point) override;
    void onLButtonDown(unsigned flags, const QPoint& point) override;
    void onClick(unsigned flags, const QPoint& point) override;
    void onDragEnd(unsigned flags, const QPoint& point) override;
    void onSetCursor(int hitTest, int message) override;
    void drawOverlay(PatternPainter& painter) override;
};

// Tool 3: rotate.
class EditMode_Rotate : public IEditMode {
public:
    using IEditMode::IEditMode;
    void onMouseMove(unsigned flags, const QPoint& point) override;
    void onLButtonDown(unsigned flags, const QPoint& point) override;
    void onClick(unsigned flags, const QPoint& point) override;
    void onDragEnd(unsigned flags, const QPoint& point) override;
    void onDoubleClick(unsigned flags, const QPoint& point) override;
    void drawOverlay(PatternPainter& painter) override;
};

// Tool 4: join and split parts.
class EditMode_JoinParts : public IEditMode {
public:
    using IEditMode::IEditMode;
    void onMouseMove(unsigned flags, const QPoint& point) override;
    void onLButtonDown(unsigned flags, const QPoint& point) override;
    void onClick(unsigned flags, const QPoint& point) override;
    void onDragEnd(unsigned flags, const QPoint& point) override;
    void drawOverlay(PatternPainter& painter) override;
};

// Tool 5: text.
class EditMode_Text : public IEditMode {
public:
    using IEditMode::IEditMode;
    void onLButtonDown(unsigned flags, const QPoint& point) override;
    void onClick(unsigned flags, const QPoint& point) override;
    void onDragEnd(unsigned flags, const QPoint& point) override;
    void onDoubleClick(unsigned flags, const QPoint& point) override;
    void onSetCursor(int hitTest, int message) override;
};

// Tool 6: part list and 2D/3D correspondence.
class EditMode_2D3D : public IEditMode {
public:
    using IEditMode::IEditMode;
    void onMouseMove(unsigned flags, const QPoint& point) override;
    void onDoubleClick(unsigned flags, const QPoint& point) override;
    void drawOverlay(PatternPainter& painter) override;
};

// Tool 7: edge colour.
class EditMode_EdgeColor : public IEditMode {
public:
    using IEditMode::IEditMode;
    void onMouseMove(unsigned flags, const QPoint& point) override;
    void onLButtonDown(unsigned flags, const QPoint& point) override;
    void onClick(unsigned flags, const QPoint& point) override;
    void onDragEnd(unsigned flags, const QPoint& point) override;
    void onSetCursor(int hitTest, int message) override;
    void drawOverlay(PatternPainter& painter) override;
};

// Tool 8: measure.
class EditMode_Measure : public IEditMode {
public:
    using IEditMode::IEditMode;
    void onMouseMove(unsigned flags, const QPoint& point) override;
    void onClick(unsigned flags, const QPoint& point) override;
    void drawOverlay(PatternPainter& painter) override;
};

// Tool objects carry no state of their own.
static_assert(sizeof(EditMode_Flap) == sizeof(IEditMode));
static_assert(sizeof(EditMode_Rotate) == sizeof(IEditMode));
static_assert(sizeof(EditMode_JoinParts) == sizeof(IEditMode));
static_assert(sizeof(EditMode_Text) == sizeof(IEditMode));
static_assert(sizeof(EditMode_2D3D) == sizeof(IEditMode));
static_assert(sizeof(EditMode_EdgeColor) == sizeof(IEditMode));
static_assert(sizeof(EditMode_Measure) == sizeof(IEditMode));

// The tool object of a mode (2 to 8); null for any other number.
std::unique_ptr<IEditMode> createEditMode(int mode, PatternViewState* view);
