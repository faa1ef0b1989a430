#pragma once

// The progress window of a long output (printing, print preview, PDF, pictures, vector files):
// one step per page, tile or part, and Cancel stops the output. The window comes from coreUi();
// the output runs on the user-interface thread and lets window events through between its steps,
// so the windows keep repainting. A step shows (and lets events through) only when the window
// takes an update (ProgressSink::updateDue), so outputs of many small steps report each one; a
// step that did not show is shown by the next keepAlive that finds an update due.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/pattern/PatternLines.h"

class ProgressSink;

// Titles of the outputs' progress windows.
inline constexpr const char* kPrintingProgressTitle = "Printing...";
inline constexpr const char* kExportingProgressTitle = "Exporting...";

class OutputProgress {
public:
    // Shows the window, modal over the main window, with a bar of `steps` steps.
    OutputProgress(const std::string& title, int steps);
    ~OutputProgress();
    OutputProgress(const OutputProgress&) = delete;
    OutputProgress& operator=(const OutputProgress&) = delete;

    // Sets the number of steps (when the output learns it after the window is up).
    void setSteps(int steps);
    // Step `done` of the total begins: bar, message "done/steps", window events when an update
    // is due; false once the user has cancelled.
    bool step(int done);
    // Lets window events through within a step; false once the user has cancelled.
    bool keepAlive();
    bool cancelled() const;

    // One step per part while the pattern's lines are built (none when `progress` is null).
    static PatternLinesProgress partSteps(OutputProgress* progress);
    // Window events and a Cancel check per part, without steps of its own (the lines of one
    // file of a series whose steps are its files; none when `progress` is null).
    static PatternLinesProgress partChecks(OutputProgress* progress);
    // The same as a plain function (within a part's lines); none when `progress` is null.
    static std::function<bool()> checks(OutputProgress* progress);

private:
    void show(int done);

    std::unique_ptr<ProgressSink> sink_;
    std::optional<int> pending_; // a step not shown yet (no update was due)
    int steps_ = 0;
};
