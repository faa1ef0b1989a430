#pragma once

#include <memory>

#include "core/hooks/ProgressSink.h"

class CPattern;
class GFdoc;

// Above these part counts a layout shows the progress window "Laying out...".
constexpr int kRectLayoutProgressAbove = 500;
// ... or when the parts of a layout on pages need more pages than this between them.
constexpr double kRectLayoutProgressAbovePages = 10000.0;
constexpr int kTightLayoutProgressAbove = 50;
// Most pages a layout on pages may make (RectPacker::pageRecordBound), with rectangles or tightly
// packed; more are refused with a message.
constexpr double kMaxLayoutPageRecords = 1000000.0;

// Places every part of a pattern on the grid of printable pages of the current document:
// decides which parts to turn by a quarter turn, packs their boxes (RectPacker) or, when asked,
// their shapes on a bitmap grid (TightPacker), and moves the parts to their places. Build it on
// the stack with the pattern and call layoutParts once.
class CLayouter2 {
public:
    explicit CLayouter2(CPattern* pattern);
    ~CLayouter2();
    CLayouter2(const CLayouter2&) = delete;
    CLayouter2& operator=(const CLayouter2&) = delete;

    // Lays the parts out; 0 when done (also without parts), 1 when the user cancelled or the
    // parts would need more pages than a layout holds (after a message), in which case every
    // part keeps its position and orientation. Without a document the current one
    // stands for it and bPackPartsTightly chooses the tight packing; a given document only
    // supplies the model size for the fit-to-one-page spacing (the pages always come from the
    // current document). With `shown`, the caller's progress window, the layout reports to it
    // whatever the number of parts and leaves the window and the message of a cancel to the
    // caller.
    int layoutParts(GFdoc* doc, ProgressSink* shown = nullptr);

    // The tight packing of the parts' shapes; 0 done, 1 cancelled (the parts are restored) or
    // refused for too many pages (nothing was moved).
    int packOnBitmapGrid();

    // Progress report of the rectangle packer; false when the user cancelled.
    bool UnfoldProgressCallback(int done, int count);

private:
    int setPartLayoutRectMethod(GFdoc* doc);

    // Makes the layout's own window when there is no caller's one and the layout is long.
    void openProgress(bool longLayout);
    void closeProgress();
    // Tells the user of a cancel, unless the caller's window was used.
    void reportCancel();

    std::unique_ptr<ProgressSink> ownWindow_; // only during a long run without the caller's window
    ProgressSink* shown_ = nullptr;           // the caller's window, not owned
    ProgressSink* progress = nullptr;         // the window reported to during a run, or null
    CPattern* pattern;                        // not owned
};
