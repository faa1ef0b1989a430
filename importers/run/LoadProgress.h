#pragma once

#include <cstdint>
#include <memory>

#include "core/hooks/ProgressSink.h"

// The progress window of a loader: title "Loading", range 0..100, message "Loading...".
// The window is touched only when the whole-number percentage changes, and only then is the
// user's Cancel looked at.
class LoadProgress {
public:
    LoadProgress();
    ~LoadProgress();
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;

    // Shows `percent` when it differs from the last one shown (0 at the start) and lets window
    // events through; false when the user has cancelled.
    bool update(int percent);
    // update() with done * 100 / total (0 for an empty total).
    bool updateFraction(std::uint64_t done, std::uint64_t total);
    // Switches the message to "Loading Model..." before the window goes.
    void finishing();
    // Makes the bar count `total` steps (work whose parts are counted instead of measured).
    void countTo(int total);
    // Shows `done` of the counted steps and lets window events through; Cancel is not looked at.
    void showCount(int done);

private:
    std::unique_ptr<ProgressSink> sink_;
    int shown_ = 0;
};
