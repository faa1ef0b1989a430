/*
 * Replaces a file in one step, so that a reader finds either the old content or the complete new
 * one. open() creates a temporary file in the target's folder, write() fills it, park() flushes it
 * and makes sure it has a name, and commit() renames it over the target. Until the rename the
 * target is untouched, and a failed write, flush or rename removes the temporary. commit() parks
 * by itself, so calling park() earlier is optional.
 */
#include "platform/AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links followed before giving up, as the system does.
constexpr int kMaxLinkSteps = 40;

// A bare name such as "a.txt" has an empty parent, which cannot be opened as a folder, so "."
// stands in for it.
std::filesystem::path folderOf(const std::filesystem::path& file)
{
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

constexpr std::size_t kTemporarySuffixDigits = 16;

// A fresh hidden name beside the target: "." name "." 16 hex digits ".tmp".
std::filesystem::path temporaryName(const std::filesystem::path& target, std::mt19937_64& random)
{
    // 22 characters are needed: a dot, 16 digits, ".tmp" and the closing zero.
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    return folderOf(target) / ("." + target.filename().string() + suffix);
}

// Flushes the folder's entry list, so that the rename itself survives a crash.
bool syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // nothing to flush through
    // EINVAL and EROFS count as success, because such a file system has no folder flush to offer.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return ok;
}

} // namespace

bool isAtomicWriterTemporary(const std::filesystem::path& target, const std::string& name)
{
    const std::string prefix = "." + target.filename().string() + ".";
    const std::string ending = ".tmp";
    // The length is compared first, which keeps the subtraction and the digit loop inside the
    // name. For "a.txt" a match has 7 + 16 + 4 = 27 characters.
    if (name.size() != prefix.size() + kTemporarySuffixDigits + ending.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < prefix.size() + kTemporarySuffixDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

std::filesystem::path resolveSymbolicLinks(const std::filesystem::path& path)
{
    std::filesystem::path current = path;
    for (int step = 0; step < kMaxLinkSteps; ++step) {
        std::error_code ec;
        // A path that does not exist ends the walk too, so a link to a missing file yields the
        // file to be created.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec)) || ec)
            return current;
        const std::filesystem::path next = std::filesystem::read_symlink(current, ec);
        if (ec)
            return path;
        // A relative link counts from the folder that holds it: /a/link pointing to ../b/f becomes
        // /a/../b/f.
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return path;
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, std::optional<mode_t> mode)
    : target_(std::move(target)), mode_(mode)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

void AtomicFileWriter::discard()
{
    parked_ = false;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
        temp_.clear();
    }
}

bool AtomicFileWriter::fail()
{
    // The error is stored before discard(), whose own calls may change errno, and an earlier error
    // is kept.
    if (error_ == 0)
        error_ = errno != 0 ? errno : EIO;
    failed_ = true;
    discard();
    return false;
}

bool AtomicFileWriter::openNamed(mode_t mode)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = temporaryName(realTarget_, random);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = candidate;
            return true;
        }
        // O_EXCL refuses a name already in use; only that case is worth another random name.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool AtomicFileWriter::open()
{
    discard();
    failed_ = false;
    error_ = 0;
    unnamed_ = false;
    realTarget_ = resolveSymbolicLinks(target_);
    const std::filesystem::path folder = folderOf(realTarget_);
    // Keep the mode of a file that is replaced; a new file gets the given mode or 0666, both
    // less the umask.
    mode_t mode = mode_.value_or(0666);
    bool keepMode = false;
    struct stat existing {};
    // A mode given by the caller wins over that of the existing file. The mask drops the file type
    // bits.
    if (!mode_ && ::stat(realTarget_.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
        keepMode = true;
    }
    // A nameless file vanishes by itself if the process dies. Where this fails, a named temporary
    // is used. Both live in the target's folder, as a rename cannot cross file systems.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0) {
        unnamed_ = true;
    } else if (!openNamed(mode)) {
        error_ = errno;
        failed_ = true;
        return false;
    }
    // The umask does not apply to a mode that is kept or asked for.
    if (keepMode || mode_)
        ::fchmod(fd_, mode);
    return true;
}

bool AtomicFileWriter::write(const void* data, size_t size)
{
    if (fd_ < 0 || failed_)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // The system may take less than asked: if 60 of 100 bytes are written, the next round
        // sends the other 40.
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return fail();
        }
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

bool AtomicFileWriter::giveName()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::string viaProc = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = temporaryName(realTarget_, random);
        // AT_EMPTY_PATH needs a privilege; the descriptor's /proc entry does not.
        if (::linkat(fd_, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0 ||
            ::linkat(AT_FDCWD, viaProc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool AtomicFileWriter::park()
{
    if (parked_)
        return true;
    if (fd_ < 0 || failed_) {
        discard();
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (::fsync(fd_) != 0)
        return fail();
    if (unnamed_ && !giveName())
        return fail();
    const int fd = fd_;
    // Forgotten before closing, so that discard() does not close the same descriptor again when
    // close reports an error.
    fd_ = -1;
    if (::close(fd) != 0)
        return fail();
    parked_ = true;
    return true;
}

bool AtomicFileWriter::commit()
{
    if (!park())
        return false;
    parked_ = false;
    if (::rename(temp_.c_str(), realTarget_.c_str()) != 0)
        return fail();
    // The temporary name no longer exists after the rename, so discard() must not try to remove
    // it.
    temp_.clear();
    // The target already has its new content here; false then means only that the rename may not
    // survive a crash.
    if (!syncFolder(folderOf(realTarget_))) {
        error_ = errno;
        return false;
    }
    return true;
}
