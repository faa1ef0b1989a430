#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

// Writes a file so that the target is either the old file or the complete new one, whatever
// happens during the write: every write is checked, and only commit() (flush to disk, checked
// close, rename, flush of the folder) replaces the target.
//
// The data goes to an unnamed file in the target's folder (O_TMPFILE), which the system frees
// by itself when the writer dies part-way; it gets a name only just before the rename. Where the
// file system lacks unnamed files a hidden named temporary file is used instead. A writer
// destroyed without a successful commit removes what it made and leaves the target untouched.
//
// A target that is a symbolic link keeps the link: the real file it leads to is replaced, in
// its own folder. A replaced file keeps its mode; a new file gets 0666 less the umask, or the
// mode given to the constructor.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path target, std::optional<mode_t> mode = std::nullopt);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file; false when the folder is not writable.
    bool open();
    // Writes all `size` bytes; false on any error (the writer then stays failed).
    bool write(const void* data, size_t size);
    // Flushes, closes and renames the temporary file over the target.
    bool commit();
    // Lets a complete file wait for its commit without holding a descriptor: flushed, given a
    // hidden temporary name beside the target and closed; commit() then only renames it. For a
    // series of more files than a process may keep open. False on any error (the writer is then
    // failed); a parked file that is never committed is removed with the writer.
    bool park();
    // The system error of the last failure (0 when none).
    int error() const { return error_; }
    // The file that commit() replaces: the target with its symbolic links resolved.
    const std::filesystem::path& realTarget() const { return realTarget_; }

    // True when the last open() used an unnamed temporary file.
    bool usesUnnamedFile() const { return unnamed_; }

private:
    bool fail();
    void discard();
    bool openNamed(mode_t mode);
    bool giveName();

    std::filesystem::path target_;
    std::optional<mode_t> mode_;
    std::filesystem::path realTarget_;
    std::filesystem::path temp_; // the named temporary file, once it has a name
    int fd_ = -1;
    bool unnamed_ = false;
    bool parked_ = false;
    bool failed_ = false;
    int error_ = 0;
};

// True when `name` is a temporary name the writer gives beside `target` (one left behind by a
// writer killed between naming its file and the rename, or by the named fallback).
bool isAtomicWriterTemporary(const std::filesystem::path& target, const std::string& name);

// Follows symbolic links from `path` to the file they lead to (which need not exist); the path
// itself when it is no link, or when the links loop or run too deep.
std::filesystem::path resolveSymbolicLinks(const std::filesystem::path& path);
