#pragma once

#include <cstddef>
#include <string>

class ProgressSink;

// One long step of an operation as its loops report it to the progress window. A loop calls
// tick() once per item of work, which costs a counter; every `stride`-th tick asks the window
// whether it takes an update (a clock read) and only then shows the step's message with the
// count, lets events through and reads the user's Cancel. A stride keeps the items between two
// asks far below a tenth of a second of work. Without a window nothing is shown and nothing
// cancels.
class ProgressStep {
public:
    // Sets the bar's range to `total` and shows `message` (a count follows it in the updates).
    ProgressStep(ProgressSink* sink, std::string message, int total, int stride);

    // Counts one item / `items` more; true when the user cancelled.
    bool tick() { return ++sinceAsk_ >= stride_ && ask(position_ + sinceAsk_); }
    bool advance(std::size_t items)
    {
        sinceAsk_ += static_cast<int>(items);
        return sinceAsk_ >= stride_ && ask(position_ + sinceAsk_);
    }
    // Asks the window now with the step at `position`; true when the user cancelled.
    bool at(int position) { return sink_ != nullptr && ask(position); }
    int position() const { return position_ + sinceAsk_; }

private:
    bool ask(int position);

    ProgressSink* sink_;
    std::string message_;
    int total_;
    int stride_;
    int position_ = 0; // the items counted up to the last ask
    int sinceAsk_ = 0;
};
