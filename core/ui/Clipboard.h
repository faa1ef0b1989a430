#pragma once

// The element clipboard on the desktop's clipboard: the program's own block under a private
// MIME type; pasting also accepts a picture and plain text.

#include <functional>
#include <string>

#include "core/geometry/Geometry.h"

class TKelement;

// The private MIME type of the element block.
inline constexpr char kElementClipboardMimeType[] = "application/x-plivota6-myobject";

// What pasting needs of the 2D view.
struct PasteView {
    bool viewerMode = false;
    qvx::Vec2 visibleCentre; // page point (mm) at the centre of the visible sheets: pasted pictures
    qvx::Vec2 clientCentre;  // page point (mm) under the centre of the client area: pasted text
    // The view's text insertion; when empty, a text element with the current text settings
    // measured with the screen's font metrics.
    std::function<TKelement*(const std::string& text, const qvx::Vec2& pagePoint)> makeText;
};

// Puts the selected texts and images of the current document on the clipboard. True when the
// clipboard holds them afterwards; false when there was nothing to copy or the clipboard could
// not be written.
bool copyElementsToClipboard(bool viewerMode);
// Inserts what the clipboard holds: a picture, else text, else the element block. True when
// at least one element was inserted; the new elements are then the selection and one undo
// step was recorded.
bool pasteFromClipboard(const PasteView& view);
// A text element at `pagePoint` with the current text settings, one line per line feed; its
// box measured with the screen's font metrics. Records no undo step.
TKelement* makePlainTextElement(const std::string& text, const qvx::Vec2& pagePoint);
