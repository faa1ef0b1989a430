#pragma once

// The progress window of a long output (printing, print preview, PDF, pictures): one step per
// page or tile, and Cancel stops the output. The window comes from coreUi(); the output runs on
// the user-interface thread and lets window events through between its steps, so the windows
// keep repainting.

#include <memory>
#include <string>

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

    // Step `done` of the total begins: bar, message "done/steps", window events; false once the
    // user has cancelled.
    bool step(int done);
    // Lets window events through within a step; false once the user has cancelled.
    bool keepAlive();
    bool cancelled() const;

private:
    std::unique_ptr<ProgressSink> sink_;
    int steps_ = 0;
};
