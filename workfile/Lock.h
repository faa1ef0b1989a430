#pragma once

// The document lock of read-only work files.
//
// A locked file opens in viewer mode. The lock is a convention of the program, not a
// protection: the file is not encrypted, and the stored digest is plain MD5 because the file
// format requires it.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class CModel;
class GFdoc;

// Lock states (GFdoc::lockState).
constexpr int kLockNone = 0;
constexpr int kLockTextureChangesAllowed = 1;
constexpr int kLockFull = 2;

// Modes of the release dialog: the digest rule of formats 4 and 5, or that of format 6.
constexpr int kLockReleaseModeModel = 3;
constexpr int kLockReleaseModePassword = 4;

// Longest password the lock dialogs take.
constexpr int kMaxLockPasswordLength = 16;

// Number of filler values written after the lock digest of a locked file. Readers skip any
// count from 1 to 32; a constant keeps the password out of the file layout.
constexpr int kLockFillerCount = 16;

// Results of the release dialog.
enum class LockReleaseResult { Unlocked = 1, Cancelled = 2, ViewOnly = 100 };

// The password as the digests see it: its bytes in the system code page (UTF-8 here).
std::string lockPasswordBytes(std::string_view password);

// MD5 (hex) of "<password><lockState>": the lock digest of format 6.
std::string lockPasswordDigest(std::string_view password, int lockState);
// MD5 (hex) of "<faces + edges of all objects><text><number>": the lock digest of formats 4 and 5.
std::string modelLockDigest(const CModel& model, std::string_view text, int number);
// Compares two digests in time independent of where they differ.
bool digestsEqual(std::string_view a, std::string_view b);

// True when `password` opens the document's lock in the given mode (kLockReleaseModeModel or
// kLockReleaseModePassword), compared with the document's stored lockDigest.
bool lockPasswordMatches(const GFdoc& doc, int mode, std::string_view password);

// Asks the user for the password of a locked document. The program installs the release
// dialog; without one the password is asked through CoreUi::askPassword: a cancelled prompt
// cancels, an empty answer opens for viewing only, a wrong password shows string 179 and asks
// again. Unlocked means that the password matched; the caller then clears the lock.
using LockReleasePrompt = std::function<LockReleaseResult(GFdoc& doc, int mode)>;
// Installs `prompt` (empty: the CoreUi prompt); returns the previous one.
LockReleasePrompt setLockReleasePrompt(LockReleasePrompt prompt);
LockReleaseResult askLockRelease(GFdoc& doc, int mode);

// Turns the lock off after the password was accepted. The typed password is not kept, so no
// later save can write a digest made from it.
void releaseLock(GFdoc& doc);

// The choices of the export dialog.
struct ReadOnlyExportChoice {
    bool allowTextureChanges = false; // lock state 1 instead of 2
    bool withPassword = true;         // false: nobody can unlock the file
    std::string password;             // used when withPassword is set
    bool showAuthor = false;          // show author and comments when the file is opened
};

// Writes a locked copy of the document to `path`. The open document keeps its path, modified
// state and lock fields (it is unlocked before and after); no backup is made. Returns the
// writer's result: 0 written, 1 failed.
int exportReadOnlyCopy(GFdoc& doc, const std::filesystem::path& path, const ReadOnlyExportChoice& choice);
