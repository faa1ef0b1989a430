#pragma once

// Recognising the generation of a work file and reading it with the matching reader.
//
// The first line decides: when its first 9 characters are "version 3" the file is binary and the
// int32 after the line gives the format (4 or 5, 6; newer ones are refused with string 207);
// any other first line marks the old text form.

#include <filesystem>

class GFdoc;

// Reader kinds reported by openNativeByVersion (set only when a reader is started).
constexpr int kReaderKindTextForm = 2;
constexpr int kReaderKindFormat45 = 3;
constexpr int kReaderKindFormat6 = 4;

// True when the file at `path` starts as a work file of the binary generations: its first line
// begins with "version 3" and the int32 after it is a format from 4 on (formats past 6 too, so
// that their reader refuses them by name). This is what the desktop's file type recognises; the
// old text form has no fixed start and is known by the extension ".zdk" alone. Pipes, devices
// and unreadable files give false.
bool startsAsWorkFile(const std::filesystem::path& path);

// Reads the work file at `path` into `doc` (a new document) with the reader of its generation.
// Returns 0 read, 1 cannot be opened or read (the caller shows string 113), 3 refused after a
// message or cancelled. `readerKind` (may be null) receives the kind of the reader started.
int openNativeByVersion(const std::filesystem::path& path, GFdoc* doc, bool mergeFlag, int* readerKind);

// The lock rules of a file of format 4 or 5, applied after reading it: an unlocked file must hold
// the model digest of the empty text and 0 (else 1: the caller shows string 113); a locked file
// with a password asks for it (mode 3): a right password unlocks the document, Cancel gives 3 and
// "Open for Viewing Only" keeps the lock. When `merging`, a document that stays locked is refused
// with "This file cannot be merged." (result 3). Returns 0 when the caller may go on.
int applyOldFormatLockRules(GFdoc& doc, bool merging);

// Shows the message that refuses to merge a locked file.
void showCannotMergeMessage();
