#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/FileAccess.h" // openRegularFile

// How the model readers read files. Model files, their material libraries and textures are
// outside input: only regular files are opened (never devices, pipes or folders), and each kind
// of file has a size limit.

// Largest material library read.
inline constexpr std::uint64_t kMaxLibraryFileBytes = 256ull << 20;
// Largest texture file handed to the image decoder.
inline constexpr std::uint64_t kMaxTextureFileBytes = 1ull << 30;

// The whole content of a regular file, read in one go (a large file in pieces on several
// threads). The memory comes from the storage of large working tables and is not cleared before
// the read.
class FileBytes {
public:
    FileBytes() = default;
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // Reads a regular file (no devices, pipes or folders) of at most `maxBytes` bytes; false when
    // it cannot be opened. Reading stops at a read error or at the end of a file that shrank,
    // keeping what was read (size() tells how much).
    bool read(const std::filesystem::path& file, std::uint64_t maxBytes = UINT64_MAX);
    // The same for a text file: one in UTF-16 is read as its UTF-8 text (openTextFile).
    bool readText(const std::filesystem::path& file, std::uint64_t maxBytes = UINT64_MAX);
    // The same for the rest of an open file that was measured `bytes` long.
    bool readRest(std::FILE* file, std::uint64_t bytes);

    std::string_view view() const { return {data_, size_}; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void free();
    // Reads the file that `open` opens (openRegularFile or openTextFile).
    bool readOpened(const std::filesystem::path& file, std::uint64_t maxBytes,
                    std::FILE* (*open)(const std::filesystem::path&, std::uint64_t, std::uint64_t*));

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// True when the path names a regular file (links followed) of at most maxBytes bytes.
bool isReadableRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes);
// True when something stands at the path, whatever it is (a regular file, a folder, a pipe, a
// device, a loop of symbolic links): a file a model names that is there but cannot be read is
// named in a message, while one that is not there at all is passed over without a word. Nothing
// is opened.
bool fileIsPresent(const std::filesystem::path& file);
