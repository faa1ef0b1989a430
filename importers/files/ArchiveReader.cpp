/*
 * Unpacks a zip archive through minizip into a destination folder, holding to limits on entry
 * count, entry size and total size. Control goes from extractArchive to a fresh Extractor, whose
 * run walks the entries; entry turns each name into a relative path or refuses it, and writeEntry
 * checks the claimed sizes before it copies the data. A refused name only skips its entry, while
 * any status but Ok ends the walk. UnpackFolder supplies a temporary destination and removes it in
 * its destructor, so extracted files must be used while that object lives.
 */
#include "importers/files/ArchiveReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <unzip.h>

#include "importers/files/FileBytes.h"
#include "importers/files/ModelPaths.h"
#include "importers/run/ImportBudget.h"

namespace {

// Deflate cannot expand one compressed byte to more than 1032 bytes.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// The name length comes from the archive and sizes a string in entry, so it is capped first.
constexpr std::uint64_t kMaxEntryNameBytes = 4096;

// minizip's stdio functions, but the archive is opened as a regular file only.
voidpf openArchiveFile(voidpf, const void* filename, int mode)
{
    // Only a pure read mode passes; a mode that includes writing gets null, which minizip takes as
    // a failed open.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !filename)
        return nullptr;
    return openRegularFile(static_cast<const char*>(filename), UINT64_MAX, nullptr);
}

zlib_filefunc64_def archiveFileFunctions()
{
    // All stdio functions are filled in first and the open function replaced afterwards; the other
    // order would put minizip's own open back.
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = openArchiveFile;
    return functions;
}

// True when the entry's Unix mode bits (upper half of the external attributes) say link.
bool isLinkEntry(const unz_file_info64& info)
{
    // Attributes of 0xA1FF0000 shift to 0xA1FF, and the mask leaves 0xA000, which is octal
    // 0120000, a symbolic link.
    const unsigned long mode = (info.external_fa >> 16) & 0170000;
    return mode == 0120000;
}

// Creates every folder of `relative` (a safe "/" separated path) below `destination`.
bool makeFolders(const std::filesystem::path& destination, const std::string& relative)
{
    // Only parts followed by a "/" become folders: "a/b/c.dae" makes a and a/b, "a/b/" makes the
    // same two, and "c.dae" makes none.
    std::filesystem::path folder = destination;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            return true;
        folder /= relative.substr(start, slash - start);
        if (::mkdir(folder.c_str(), 0700) != 0) {
            struct stat st {};
            // A folder that already exists is fine. lstat does not follow links, so a link
            // standing in a folder's place fails here instead of leading out of the destination.
            if (errno != EEXIST || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return false;
        }
        start = slash + 1;
    }
}

// Serves one extraction: total_ and result_ build up over the entries and are not reset by run.
class Extractor {
public:
    Extractor(const std::filesystem::path& destination, ArchiveLayout layout, const ArchiveLimits& limits)
        : destination_(destination), layout_(layout), limits_(limits), buffer_(1 << 16) {}

    ArchiveExtraction run(const std::filesystem::path& archive);

private:
    ArchiveStatus entry(unzFile zip);
    ArchiveStatus writeEntry(unzFile zip, const unz_file_info64& info, const std::string& relative);

    std::filesystem::path destination_;
    ArchiveLayout layout_;
    ArchiveLimits limits_;
    std::vector<char> buffer_;
    // Grows only by entries that passed the limit check and were written whole, so it stays within
    // maxTotalBytes and the subtraction in writeEntry cannot wrap.
    std::uint64_t total_ = 0;
    ArchiveExtraction result_;
};

ArchiveExtraction Extractor::run(const std::filesystem::path& archive)
{
    zlib_filefunc64_def functions = archiveFileFunctions();
    unzFile zip = unzOpen2_64(archive.c_str(), &functions);
    if (!zip) {
        result_.status = ArchiveStatus::CannotOpen;
        return result_;
    }
    unz_global_info64 global {};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        result_.status = ArchiveStatus::Damaged;
    } else if (global.number_entry > limits_.maxEntries) {
        result_.status = ArchiveStatus::TooLarge;
    } else {
        std::uint64_t seen = 0;
        int step = unzGoToFirstFile(zip);
        while (step == UNZ_OK) {
            // The walk is counted on its own, so the limit does not rest on the number the archive
            // declares.
            if (++seen > limits_.maxEntries) {
                result_.status = ArchiveStatus::TooLarge;
                break;
            }
            result_.status = entry(zip);
            if (result_.status != ArchiveStatus::Ok)
                break;
            step = unzGoToNextFile(zip);
        }
        // A walk that stopped for any reason but the end of the list did not see all entries. A
        // failure reported by entry keeps its own status.
        if (result_.status == ArchiveStatus::Ok && step != UNZ_END_OF_LIST_OF_FILE)
            result_.status = ArchiveStatus::Damaged;
    }
    unzClose(zip);
    return result_;
}

ArchiveStatus Extractor::entry(unzFile zip)
{
    unz_file_info64 info {};
    // The first call only fetches the name's length; the second fills a string of exactly that
    // size, so zero bytes inside the name are kept for safeArchiveEntryPath to refuse.
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return ArchiveStatus::Damaged;
    if (info.size_filename > kMaxEntryNameBytes) {
        result_.refused.emplace_back("(name too long)");
        return ArchiveStatus::Ok;
    }
    std::string name(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
        return ArchiveStatus::Damaged;

    std::string relative = safeArchiveEntryPath(name);
    // The full name is judged before flattening, so "../x.dae" is refused under either layout.
    if (relative.empty() || isLinkEntry(info)) {
        result_.refused.push_back(name);
        return ArchiveStatus::Ok;
    }
    const bool folder = relative.back() == '/';
    if (layout_ == ArchiveLayout::Flatten) {
        if (folder)
            return ArchiveStatus::Ok;
        // "a/b/c.dae" becomes "c.dae". Without a slash rfind gives npos, and npos + 1 wraps to 0,
        // which keeps the whole name.
        relative = relative.substr(relative.rfind('/') + 1);
    }
    if (folder)
        return makeFolders(destination_, relative) ? ArchiveStatus::Ok : ArchiveStatus::WriteFailed;
    return writeEntry(zip, info, relative);
}

ArchiveStatus Extractor::writeEntry(unzFile zip, const unz_file_info64& info, const std::string& relative)
{
    const std::uint64_t size = info.uncompressed_size;
    // Compared by subtraction, since total_ + size could overflow with a huge claimed size.
    if (size > limits_.maxEntryBytes || size > limits_.maxTotalBytes - total_)
        return ArchiveStatus::TooLarge;
    // Method 0 is stored data, whose packed and unpacked sizes must agree.
    if (info.compression_method == 0 && size != info.compressed_size)
        return ArchiveStatus::Damaged;
    // Dividing avoids an overflow, and the + 1 leaves room for rounding. With 10 packed bytes,
    // 12383 unpacked bytes pass (11 > 11 is false) and 12384 are refused (12 > 11).
    if (info.compression_method != 0 && size / kMaxDeflateRatio > info.compressed_size + 1)
        return ArchiveStatus::TooLarge;
    if (!makeFolders(destination_, relative))
        return ArchiveStatus::WriteFailed;
    // Opened before the target is created, so an entry minizip cannot open leaves no empty file
    // behind.
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return ArchiveStatus::Damaged;

    const std::filesystem::path target = destination_ / relative;
    // O_TRUNC lets a later entry of the same name replace the earlier file; O_NOFOLLOW makes the
    // open fail when the target itself is a link.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        unzCloseCurrentFile(zip);
        return ArchiveStatus::WriteFailed;
    }
    ArchiveStatus status = ArchiveStatus::Ok;
    std::uint64_t done = 0;
    for (;;) {
        int got = unzReadCurrentFile(zip, buffer_.data(), static_cast<unsigned>(buffer_.size()));
        if (got < 0) {
            status = ArchiveStatus::Damaged;
            break;
        }
        if (got == 0)
            break;
        done += static_cast<std::uint64_t>(got);
        // Tested before writing, so the file never grows past the claimed size that the limits
        // were checked against.
        if (done > size) {
            status = ArchiveStatus::Damaged;
            break;
        }
        const char* from = buffer_.data();
        std::size_t left = static_cast<std::size_t>(got);
        // write may take only part of the data, so the rest is offered again until nothing is
        // left.
        while (left > 0) {
            ssize_t put = ::write(fd, from, left);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                status = ArchiveStatus::WriteFailed;
                break;
            }
            from += put;
            left -= static_cast<std::size_t>(put);
        }
        // The break above leaves only the write loop; this one ends the reading too.
        if (status != ArchiveStatus::Ok)
            break;
    }
    // A delayed write error may show up only at close. Here and below the status changes only
    // while it is Ok, so the first failure is the one reported.
    if (::close(fd) != 0 && status == ArchiveStatus::Ok)
        status = ArchiveStatus::WriteFailed;
    // Closing checks the checksum once the whole entry has been read.
    if (unzCloseCurrentFile(zip) != UNZ_OK && status == ArchiveStatus::Ok)
        status = ArchiveStatus::Damaged;
    // Data that ends before the claimed size counts as damage too.
    if (status == ArchiveStatus::Ok && done != size)
        status = ArchiveStatus::Damaged;
    if (status != ArchiveStatus::Ok) {
        ::unlink(target.c_str());
        return status;
    }
    total_ += done;
    result_.written.push_back(relative);
    return ArchiveStatus::Ok;
}

} // namespace

std::string safeArchiveEntryPath(const std::string& name)
{
    // A zero byte would cut the name short once it is passed on as a C string, so the path opened
    // would differ from the one checked.
    if (name.empty() || name.find('\0') != std::string::npos)
        return {};
    std::string path = forwardSlashes(name);
    if (path.front() == '/' || (path.size() >= 2 && path[1] == ':'))
        return {};
    std::string out;
    std::size_t start = 0;
    // "a//./b/" gives the parts "a", "", ".", "b" and "", which join to "a/b"; the trailing "/" is
    // put back at the end.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (part == "..")
            return {};
        if (!part.empty() && part != ".") {
            if (!out.empty())
                out += '/';
            out += part;
        }
        start = slash + 1;
    }
    // Names such as "./" have no part left and are refused.
    if (out.empty())
        return {};
    if (path.back() == '/')
        out += '/';
    return out;
}

ArchiveExtraction extractArchive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                 ArchiveLayout layout, const ArchiveLimits& limits)
{
    return Extractor(destination, layout, limits).run(archive);
}

ArchiveLimits archiveLimitsFor(const std::filesystem::path& archive)
{
    ArchiveLimits limits;
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(archive, error);
    // An archive whose size cannot be read counts as 0 bytes. min can only lower the default
    // limits.
    limits.maxTotalBytes = std::min(limits.maxTotalBytes, ImportBudget::unpackLimit(error ? 0 : bytes));
    limits.maxEntryBytes = std::min(limits.maxEntryBytes, limits.maxTotalBytes);
    return limits;
}

UnpackFolder::UnpackFolder()
    : dir_(std::make_unique<QTemporaryDir>())
{
}

UnpackFolder::~UnpackFolder()
{
    // Removed by the bytes of the names: Qt's own removal cannot reach entries whose names are
    // not UTF-8, which an archive may well hold.
    if (valid()) {
        // Runs before dir_ is destroyed, while path() still works. With the error code, a file
        // that cannot be removed does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path(), ec);
    }
}

bool UnpackFolder::valid() const
{
    return dir_->isValid();
}

std::filesystem::path UnpackFolder::path() const
{
    return std::filesystem::path(QFile::encodeName(dir_->path()).toStdString());
}

ArchiveExtraction UnpackFolder::extract(const std::filesystem::path& archive, ArchiveLayout layout,
                                        const ArchiveLimits& limits)
{
    if (!valid()) {
        ArchiveExtraction failed;
        failed.status = ArchiveStatus::CannotOpen;
        return failed;
    }
    return extractArchive(archive, path(), layout, limits);
}
