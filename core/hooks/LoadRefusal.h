#pragma once

// Why reading a file was refused, carried from the limit that tripped to the message the user
// sees. A reader that stops at one of its limits (element nesting, the size of a parsed tree, an
// archive that would unpack too far, the record or picture budget of a read, a link it may not
// follow) notes the reason where the limit trips, however deep in the reader that is; whoever
// reports the failed read shows the noted message in place of its bare failure message. The
// reporting happens after the reader has returned, so a reader's temporary files (an unpacked
// archive's folder) are gone before the message shows.

#include <initializer_list>
#include <optional>
#include <string>

#include "platform/Format.h"

struct LoadRefusal {
    int stringId = 0;  // the message's string number; 0 for a fixed text
    std::string text;  // the message as it is shown
};

// Forgets any note: called as a read starts.
void clearLoadRefusal();
// Notes string `stringId` formatted with `args` as the reason of the running read. The first
// note of a read counts; later ones are dropped. Safe from any thread.
void noteLoadRefusal(int stringId, std::initializer_list<FormatArg> args = {});
// Notes a fixed text (string number 0) as the reason.
void noteLoadRefusalText(std::string text);
// The note of the running read, which is forgotten; none when nothing was noted.
std::optional<LoadRefusal> takeLoadRefusal();

// Reports a failed read with the error icon: shows the noted reason when there is one, else
// string `fallbackId` (nothing when it is 0).
void reportLoadFailure(int fallbackId);
// For a loader's result: a failure (anything but 0 loaded, 2 cancelled, 3 reported) with a
// noted reason shows the reason (error icon) and becomes 3; any other result is returned as it is.
int reportNotedRefusal(int loaderResult);

// The string numbers of the refusals the readers note.
namespace refusal {
inline constexpr int kNestedTooDeep = 573;     // "%d" levels
inline constexpr int kTreeTooLarge = 574;      // "%d" MB
inline constexpr int kArchiveTooLarge = 575;   // "%d" MB, "%d" files
inline constexpr int kRecordBudget = 576;      // "%d" MB
inline constexpr int kPictureBudget = 577;     // "%d" MB
inline constexpr int kLinkOutside = 578;       // "%s" the link
inline constexpr int kLinkedFileMissing = 579; // "%s" the link
inline constexpr int kNoModelLink = 580;
inline constexpr int kTooManyRecords = 583;    // "%d" million vertices and corners
inline constexpr int kPolygonTooLarge = 584;   // "%d" corners, "%d" the most
inline constexpr int kCountTooLarge = 660;     // "%s" the count, "%d" the most
inline constexpr int kTooFewCorners = 661;     // "%d" corners of a triangle list
inline constexpr int kNoFacePlaced = 690;
inline constexpr int kTooManyNodePlacements = 692; // "%d" million placements
} // namespace refusal
