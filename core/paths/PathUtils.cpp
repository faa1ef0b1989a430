/*
 * Takes paths apart and joins them as plain text, and asks the file system only about real files
 * and folders. The text functions share rootLength and lastComponentStart, so they agree on where
 * the root ends and the last component begins. Folder results pass through withTrailingSlash, so a
 * name can be appended directly. Deleting a tree first checks the folder, then unlocks its
 * entries, and only then removes anything.
 */
#include "core/paths/PathUtils.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

bool isSeparator(char ch) { return ch == '/' || ch == '\\'; }

// Only ASCII letters count, whatever the locale. The colon is enough: "C:file" has a drive too.
bool hasDrive(const std::string& path)
{
    return path.size() >= 2 && path[1] == ':'
        && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Length of the root name: a drive ("C:") or a "\\server" prefix; 0 when none.
size_t rootNameLength(const std::string& path)
{
    if (hasDrive(path))
        return 2;
    // Exactly two leading separators mark a server: "\\server\share" gives 8, while "///x" gives 0
    // and is an ordinary rooted path.
    if (path.size() > 2 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2])) {
        size_t end = 2;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        return end;
    }
    return 0;
}

// Length of the root: the root name and the separators that follow it.
size_t rootLength(const std::string& path)
{
    // "C:/dir" gives 3, "/usr" gives 1 and a relative path 0.
    size_t end = rootNameLength(path);
    while (end < path.size() && isSeparator(path[end]))
        ++end;
    return end;
}

// Start of the last component.
size_t lastComponentStart(const std::string& path)
{
    // The scan stops at the root, so in "C:file" the component starts at 2. A path ending in a
    // separator has an empty last component, and the result is then path.size().
    size_t root = rootLength(path);
    size_t start = path.size();
    while (start > root && !isSeparator(path[start - 1]))
        --start;
    return start;
}

// An empty folder stays empty; a slash there would turn "no folder" into the file system's root.
std::string withTrailingSlash(std::string folder)
{
    if (!folder.empty() && !isSeparator(folder.back()))
        folder += '/';
    return folder;
}

} // namespace

std::int64_t getFileWriteTime(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    // Full resolution: two writes within one second still differ.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string getFileExtension(const std::string& path)
{
    // Cutting to the last component first keeps a dot in a folder name out of the search: "a.b/c"
    // has no extension.
    std::string name = path.substr(lastComponentStart(path));
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool isAbsolutePath(const std::string& path)
{
    return (!path.empty() && isSeparator(path[0])) || hasDrive(path);
}

bool isUtf8File(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    static constexpr size_t kBlock = 65536;
    std::string block(kBlock, '\0');
    // Lives outside the read loop, so a character split between two blocks is still checked as
    // one. The bytes C3 A9 set it to 1 and back to 0; E9 followed by "t" fails, as "t" is no
    // continuation byte.
    int pending = 0; // continuation bytes still expected
    bool first = true, valid = true;
    size_t n;
    while (valid && (n = std::fread(block.data(), 1, kBlock, f)) > 0) {
        if (first && n >= 3 && block.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            std::fclose(f);
            return true;
        }
        first = false;
        for (size_t i = 0; i < n && valid; ++i) {
            unsigned char b = static_cast<unsigned char>(block[i]);
            if (pending > 0) {
                if (b >= 0x80 && b <= 0xBF) --pending;
                else valid = false;
            } else if (b < 0x80) {
            } else if (b >= 0xC2 && b <= 0xDF) {
                // C0 and C1 are left out because they could only start overlong forms; lead bytes
                // above F4 would pass the end of Unicode.
                pending = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                pending = 2;
            } else if (b >= 0xF0 && b <= 0xF4) {
                pending = 3;
            } else {
                valid = false;
            }
        }
    }
    // fread returns 0 at a read error as well as at the end, so ferror must be asked before the
    // file is closed. A file that ends inside a character leaves pending above 0 and is rejected.
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    return valid && !readError && pending == 0;
}

std::string getDirectoryPart(const std::string& path)
{
    const size_t root = rootLength(path);
    size_t end = lastComponentStart(path);
    // Drops the separators before the last component but never those of the root: "/a//b" gives
    // "/a/", and "/b" gives "/". "a/b/" names a folder already and comes back unchanged.
    while (end > root && isSeparator(path[end - 1]))
        --end;
    return withTrailingSlash(path.substr(0, end));
}

std::string getFileNamePart(const std::string& path)
{
    std::string name = path.substr(lastComponentStart(path));
    if (name == "." || name == "..")
        return name;
    size_t dot = name.rfind('.');
    // A dot in first place belongs to the name, so ".profile" stays whole; "a.tar.gz" loses only
    // ".gz".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string getModuleDirectory()
{
    return withTrailingSlash(programDataFolder().string());
}

std::string makeAbsolutePath(const std::string& base, const std::string& path)
{
    if (isAbsolutePath(path))
        return path;
    // The result is only as absolute as base: a bare file name there adds nothing. "/m/x.txt" with
    // "t/a.png" gives "/m/t/a.png", and ".." parts are not resolved.
    return getDirectoryPart(base) + path;
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    // The error_code form makes a failed query count as missing instead of throwing.
    return !path.empty() && fs::exists(fs::path(path), ec);
}

std::string getTempDirectory()
{
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    // Callers must check for "", or a name appended to it would land in the current folder.
    return ec ? std::string() : withTrailingSlash(temp.string());
}

bool deleteDirectoryTree(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat st, parent;
    // lstat looks at the entry itself, where stat would report the folder a symbolic link points
    // to.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // A mount point lies on another device than its parent, or is the root itself.
    const std::string up = path + "/..";
    if (::stat(up.c_str(), &parent) != 0 || parent.st_dev != st.st_dev
        || (parent.st_ino == st.st_ino && parent.st_dev == st.st_dev))
        return false;

    // Make every folder writable and searchable so that read-only entries can be removed.
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    if (ec)
        return false;
    // An entry is visited before increment descends into it, so a locked folder is opened up in
    // time. Any error ends the walk before the removal starts, though permissions already added
    // remain.
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        // Links are removed as links; their targets are never touched.
        const fs::file_type type = it->symlink_status(ec).type();
        if (!ec && type == fs::file_type::directory)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        else if (!ec && type == fs::file_type::regular)
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
        if (ec)
            break;
    }
    if (ec)
        return false;
    // A failure here can come after some entries are gone, so false from this point does not mean
    // an intact tree.
    fs::remove_all(path, ec);
    return !ec;
}
