/*
 * Chooses the reader for a work file from its opening bytes and applies the lock rules that go
 * with the older binary formats. The first line and the integers behind it are read from one
 * handle, so the order of the reads matters. That handle is closed before a loader starts, because
 * a loader is given the path and not the handle. The lock rules work on a document that is already
 * loaded.
 */
#include "workfile/OpenByVersion.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "platform/FileAccess.h"
#include "workfile/LoaderWorkInfoV2.h"
#include "workfile/LoaderWorkInfoV3.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/Lock.h"

namespace {

constexpr size_t kMaxFirstLine = 511;

// Reads the first line as the C library's line reader does: at most 511 bytes, up to and
// including the first line feed. Returns the number of bytes read.
size_t readFirstLine(std::FILE* file, char* line)
{
    size_t length = 0;
    while (length < kMaxFirstLine) {
        // Kept as an int so that a byte of 0xFF stays distinct from EOF.
        const int c = std::fgetc(file);
        if (c == EOF)
            break;
        line[length++] = char(c);
        if (c == '\n')
            break;
    }
    return length;
}

// Builds the value from bytes, lowest first, so the machine's byte order does not matter: 06 00 00
// 00 gives 6. On a short read `value` keeps what it held.
bool readInt32(std::FILE* file, std::int32_t& value)
{
    std::uint8_t b[4];
    if (std::fread(b, 1, 4, file) != 4)
        return false;
    value = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                         std::uint32_t(b[3]) << 24);
    return true;
}

bool isBinaryHeader(const char* line, size_t length)
{
    // The length test comes first because the buffer is not set past `length`.
    return length >= 9 && std::memcmp(line, "version 3", 9) == 0;
}

} // namespace

bool startsAsWorkFile(const std::filesystem::path& path)
{
    std::FILE* file = openRegularFile(path, UINT64_MAX, nullptr);
    if (!file)
        return false;
    char line[kMaxFirstLine + 1];
    const size_t length = readFirstLine(file, line);
    std::int32_t format = 0;
    // The format is read only after the header matches, and directly behind the line feed where
    // readFirstLine stopped.
    const bool known = isBinaryHeader(line, length) && readInt32(file, format) && format >= 4;
    std::fclose(file);
    return known;
}

int openNativeByVersion(const std::filesystem::path& path, GFdoc* doc, bool mergeFlag, int* readerKind)
{
    // Pipes and devices are refused here, before any reader waits on them.
    std::FILE* file = openRegularFile(path, UINT64_MAX, nullptr);
    if (!file)
        return 1;
    char line[kMaxFirstLine + 1];
    const size_t length = readFirstLine(file, line);
    if (length == 0) {
        std::fclose(file);
        return 1;
    }
    if (!isBinaryHeader(line, length)) {
        std::fclose(file);
        if (readerKind)
            *readerKind = kReaderKindTextForm;
        return loadWorkFileV2(path, doc, mergeFlag);
    }
    std::int32_t version = 0, minor = 0;
    const bool complete = readInt32(file, version) && readInt32(file, minor);
    std::fclose(file);
    if (!complete)
        return 1;
    if (version == 4 || version == 5) {
        if (readerKind)
            *readerKind = kReaderKindFormat45;
        return loadWorkFileV3(path, doc, mergeFlag);
    }
    if (version == 6) {
        if (readerKind)
            *readerKind = kReaderKindFormat6;
        return loadWorkFileV4(path, doc, mergeFlag ? 1 : 0);
    }
    if (version > 6) {
        showMessage(207, MsgButtons::Ok);
        return 3;
    }
    // A format below 4 ends here without a message of its own.
    return 1;
}

void showCannotMergeMessage()
{
    coreUi().message(0, "This file cannot be merged.", MsgButtons::Ok, MsgIcon::None);
}

int applyOldFormatLockRules(GFdoc& doc, bool merging)
{
    if (doc.lockState == kLockNone) {
        // An unlocked file carries the digest of its model; anything else was changed by hand.
        if (!doc.model || !digestsEqual(doc.lockDigest, modelLockDigest(*doc.model, "", 0)))
            return 1;
        return 0;
    }
    // A lock without a password has nothing to ask for, so it goes straight to the view-only case.
    LockReleaseResult answer = LockReleaseResult::ViewOnly;
    if (doc.lockHasPassword)
        answer = askLockRelease(doc, kLockReleaseModeModel);
    switch (answer) {
    case LockReleaseResult::Cancelled:
        return 3;
    case LockReleaseResult::Unlocked:
        releaseLock(doc);
        return 0;
    case LockReleaseResult::ViewOnly:
        break;
    }
    if (merging) {
        showCannotMergeMessage();
        return 3;
    }
    return 0;
}
