#pragma once

#include <string>

// The progress window as long operations see it. The operation runs on the user-interface
// thread and calls these between its steps; pump() lets pending window events through, and
// cancelled() reports the user's Cancel (or Esc).
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    // Makes the window modal over the main window.
    virtual bool beginModal() = 0;
    // Range 0..upper of the bar.
    virtual void setRangeUpper(int upper) = 0;
    // Moves the bar; returns the previous position.
    virtual int setPosition(int pos) = 0;
    // One line of message text, shown literally (never used as a format).
    virtual void setMessageText(const std::string& text) = 0;
    virtual void pumpMessages() = 0;
    virtual bool cancelled() const = 0;
    // Clears the message, the position and the cancel flag.
    virtual void reset() = 0;
    // Whether the window would show an update now. A window on the screen shows one at most
    // every so often (by the clock); an operation that reports every small step asks first and
    // skips the steps that would not show, so that reporting costs it nothing. The user's Cancel
    // reaches the operation only through a pump, so a skipped step misses no cancel.
    virtual bool updateDue() { return true; }
};
