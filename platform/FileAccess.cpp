#include "platform/FileAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/TextEncoding.h"


int openRegularFileDescriptor(const std::filesystem::path& file, std::uint64_t maxBytes, std::uint64_t* size)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode) || st.st_size < 0)
        error = EINVAL;
    else if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        error = EFBIG;
    if (error == 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

std::FILE* openRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes, std::uint64_t* size)
{
    const int fd = openRegularFileDescriptor(file, maxBytes, size);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

namespace {

// A stream over `text` in memory (an anonymous file of the system's), at its start.
std::FILE* memoryStream(const std::string& text)
{
    const int fd = ::memfd_create("text", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            const int error = wrote < 0 ? errno : EIO;
            ::close(fd);
            errno = error;
            return nullptr;
        }
        done += static_cast<std::size_t>(wrote);
    }
    std::FILE* stream = ::lseek(fd, 0, SEEK_SET) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!stream) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

// How the first bytes of a text file show UTF-16 or UTF-32.
struct UnicodeStart {
    std::size_t unitBytes = 0; // 2 UTF-16, 4 UTF-32, 0 neither
    bool bigEndian = false;
    std::size_t markBytes = 0;
};

// UTF-32 behind its byte-order mark (FF FE 00 00 or 00 00 FE FF); UTF-16 behind its mark, or
// without one: an ASCII character with a zero byte on one side first (text of single bytes holds
// no zero byte), and no character of zero among the first ones (as UTF-32 and binary data have).
UnicodeStart unicodeStart(const unsigned char* bytes, std::size_t n)
{
    if (n >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF)
        return {4, true, 4};
    if (n >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0 && bytes[3] == 0)
        return {4, false, 4};
    if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return {2, true, 2};
    if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return {2, false, 2};
    const auto asciiText = [](unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F); };
    if (n < 2 || (bytes[0] == 0) == (bytes[1] == 0))
        return {};
    const bool bigEndian = bytes[0] == 0;
    if (!asciiText(bytes[bigEndian ? 1 : 0]))
        return {};
    for (std::size_t i = 0; i + 1 < n; i += 2)
        if (bytes[i] == 0 && bytes[i + 1] == 0)
            return {};
    return {2, bigEndian, 0};
}

} // namespace

std::FILE* openTextFile(const std::filesystem::path& file, std::uint64_t maxBytes, std::uint64_t* size)
{
    std::uint64_t bytes = 0;
    const int fd = openRegularFileDescriptor(file, maxBytes, &bytes);
    if (fd < 0)
        return nullptr;
    unsigned char start[512];
    const ssize_t got = bytes >= 2 ? ::pread(fd, start, sizeof start, 0) : 0;
    const UnicodeStart unicode = unicodeStart(start, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (unicode.unitBytes == 0) {
        std::FILE* stream = ::fdopen(fd, "rb");
        if (!stream) {
            const int error = errno;
            ::close(fd);
            errno = error;
        } else if (size) {
            *size = bytes;
        }
        return stream;
    }
    std::FILE* stream = nullptr;
    int error = 0;
    try {
        std::string raw(static_cast<std::size_t>(bytes), '\0');
        if (!readFully(fd, raw.data(), raw.size())) {
            error = errno;
        } else {
            const auto* units = reinterpret_cast<const std::uint8_t*>(raw.data()) + unicode.markBytes;
            const std::size_t unitBytes = raw.size() - unicode.markBytes;
            const std::string text = "\xEF\xBB\xBF" + (unicode.unitBytes == 4
                                                             ? utf32BytesToUtf8(units, unitBytes, unicode.bigEndian)
                                                             : utf16BytesToUtf8(units, unitBytes, unicode.bigEndian));
            if (text.size() > maxBytes)
                error = EFBIG;
            else if (!(stream = memoryStream(text)))
                error = errno;
            else if (size)
                *size = text.size();
        }
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    ::close(fd);
    errno = error;
    return stream;
}

bool readFully(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0) {
            errno = EIO;
            return false;
        }
        bytes += got;
        size -= std::size_t(got);
    }
    return true;
}

bool readRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes)
{
    std::uint64_t size = 0;
    const int fd = openRegularFileDescriptor(file, maxBytes, &size);
    if (fd < 0)
        return false;
    bool ok = true;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        ok = false;
    }
    ok = ok && readFully(fd, bytes.data(), bytes.size());
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}
