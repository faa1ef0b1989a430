#pragma once

#include <filesystem>

// Writes a file by way of a temporary file in the target's folder: every write is checked, and
// only commit() (flush to disk, checked close, rename) replaces the target. A writer destroyed
// without a successful commit removes its temporary file and leaves the target untouched.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file; false when the folder is not writable.
    bool open();
    // Writes all `size` bytes; false on any error (the writer then stays failed).
    bool write(const void* data, size_t size);
    // Flushes, closes and renames the temporary file over the target.
    bool commit();

private:
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool failed_ = false;
};
