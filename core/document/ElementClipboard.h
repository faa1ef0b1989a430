#pragma once

// Copying, pasting and duplicating the texts and images of the pattern: the document side of
// the clipboard commands. The clipboard itself is reached by core/ui/Clipboard.h; parts and
// groups are never copied.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/document/ClipboardFormat.h"
#include "core/geometry/Geometry.h"

class GFdoc;
class TKelement;
class TKimage;

// Pasted and duplicated elements land this far right of and below their sources (mm).
constexpr double kPasteOffsetMM = 5.0;
// Pasted pictures of the element block land this far below their sources (mm).
constexpr double kPictureDropMM = 10.0;

// The clipboard block of the selected texts and images; nothing in viewer mode, without a
// document or pattern, or when no text or image is selected.
std::optional<std::vector<std::uint8_t>> elementBlockForCopy(const GFdoc* doc, bool viewerMode);
// Adds an image element in front of the pattern with a new material holding `picture`, sized at
// 72 dots per inch (at most the printable width, height by the aspect ratio) and centred on
// the page point `centre`. Records no undo step and changes no selection.
TKimage* addImageElement(GFdoc& doc, std::shared_ptr<const CRGBImage> picture, const qvx::Vec2& centre);
// Inserts the block's texts and images: texts moved by the paste offset from their stored box,
// images by the paste offset to the right and kPictureDropMM down; all images go in front of
// the pattern. Appends the new elements to `newElements`.
void insertClipboardBlock(GFdoc& doc, const ClipboardBlock& block, std::vector<TKelement*>& newElements);
// After elements were inserted: the document is marked modified, the page grid follows, one
// undo step is recorded and the new elements become the selection, in order. Nothing when the list is empty.
void finishInsertedElements(GFdoc& doc, const std::vector<TKelement*>& newElements);
// Copies the selected texts and images in place (moved by the paste offset; images stay in
// their list) and selects the copies. False in viewer mode, without a pattern, with an empty
// selection or when nothing could be duplicated.
bool duplicateSelectedElements(GFdoc* doc, bool viewerMode);
