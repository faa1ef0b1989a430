#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QTemporaryDir;

// Reading zip archives (KMZ, MQOZ) in-process. Archives are outside input: every entry's name
// and size is checked before anything is written, and entries are written only below the
// destination folder, as regular files readable by the user alone.

// How entries are placed in the destination.
enum class ArchiveLayout {
    KeepFolders, // "a/b/c.dae" becomes destination/a/b/c.dae
    Flatten,     // every file lands in the destination under its bare name; a later entry of
                 // the same name replaces an earlier one
};

// Bounds of one extraction.
struct ArchiveLimits {
    std::uint64_t maxEntryBytes = 1ull << 30;  // unpacked size of one entry
    std::uint64_t maxTotalBytes = 4ull << 30;  // unpacked size of all entries written
    std::uint64_t maxEntries = 65536;          // entries listed in the archive
};

// The limits of unpacking a model archive: together its entries may unpack only so far beyond
// the archive's own size (see ImportBudget::unpackLimit).
ArchiveLimits archiveLimitsFor(const std::filesystem::path& archive);

enum class ArchiveStatus {
    Ok,          // every acceptable entry was written
    CannotOpen,  // not a regular readable file, or not a zip archive minizip can open
    Damaged,     // an entry could not be read (bad data, checksum, unknown method, encrypted)
    TooLarge,    // an entry or the whole would unpack beyond the limits, or too many entries
    WriteFailed, // a file or folder could not be created in the destination
};

// What an extraction did. On any status but Ok the extraction stopped at the entry that
// failed; the files written before it stay (the caller's temporary folder removes them).
struct ArchiveExtraction {
    ArchiveStatus status = ArchiveStatus::Ok;
    std::vector<std::string> written; // relative paths written, "/" separated, in archive order
    std::vector<std::string> refused; // entry names left out: absolute, "..", links, bad names
};

// The entry name as a safe relative path ("\" taken as a separator, "." parts dropped);
// empty when the name must not be written: absolute ("/x", "C:x"), a ".." part, empty.
// A name ending in a separator stays a folder name with its trailing "/".
std::string safeArchiveEntryPath(const std::string& name);

// Extracts the zip archive `archive` into the existing folder `destination`.
ArchiveExtraction extractArchive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                 ArchiveLayout layout, const ArchiveLimits& limits = {});

// A private temporary folder (mode 0700, a fresh name for every import) that is removed with
// everything in it when the object goes.
class UnpackFolder {
public:
    UnpackFolder();
    ~UnpackFolder();
    UnpackFolder(const UnpackFolder&) = delete;
    UnpackFolder& operator=(const UnpackFolder&) = delete;

    // False when the folder could not be created.
    bool valid() const;
    std::filesystem::path path() const;
    // extractArchive into this folder (CannotOpen when the folder is not valid).
    ArchiveExtraction extract(const std::filesystem::path& archive, ArchiveLayout layout,
                              const ArchiveLimits& limits = {});

private:
    std::unique_ptr<QTemporaryDir> dir_;
};
