#pragma once

#include <string>

// What the progress window shows and remembers, apart from the widgets: the bar range and
// position, the caption "<title> [<n>%]", the message line and the cancel flag.
class ProgressState {
public:
    // Longest message line kept, in characters.
    static constexpr int kMaxMessageChars = 511;

    explicit ProgressState(std::string title = {});

    const std::string& title() const { return title_; }
    // The caption: the bare title until a percentage was set, then "%s [%d%%]".
    const std::string& caption() const { return caption_; }
    const std::string& message() const { return message_; }

    int position() const { return position_; }
    int upper() const { return upper_; }
    int lower() const { return lower_; }
    int step() const { return step_; }
    int lastPercent() const { return lastPercent_; }
    bool cancelled() const { return cancelled_; }
    bool modal() const { return modal_; }

    void setModal(bool modal) { modal_ = modal; }
    // Range 0..upper; the step becomes 1.
    void setRangeUpper(int upper);
    // Moves to `pos` and updates the caption when the percentage changed; returns the previous
    // position.
    int setPosition(int pos);
    int offsetPosition(int delta) { return setPosition(position_ + delta); }
    int stepIt() { return setPosition(position_ + step_); }
    // Returns the previous step.
    int setStep(int step);
    // The message line, shown literally and cut to kMaxMessageChars characters.
    void setMessageText(const std::string& text);
    // Sets the cancel flag; false when it was already set (a second cancel changes nothing).
    bool cancel();
    // Empty message, position 0, cancel flag cleared.
    void reset();

    // Percentage of `pos` in lower..upper: truncated, at most 100, 0 for an empty range.
    static int percentOf(int pos, int lower, int upper);

private:
    std::string title_;
    std::string caption_;
    std::string message_;
    int position_ = 0;
    int lastPercent_ = 0;
    int step_ = 1;
    int upper_ = 100;
    int lower_ = 0;
    bool cancelled_ = false;
    bool modal_ = false;
};

// Screen rectangle in pixels.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// True when a saved window corner (x, y) lies on the primary screen; otherwise the window is
// centred over its owner. Unsaved positions are -1.
bool savedProgressPositionUsable(int x, int y, const ScreenRect& primaryScreen);
