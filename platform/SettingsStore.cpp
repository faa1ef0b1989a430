#include "platform/SettingsStore.h"

#include "platform/AtomicFile.h"
#include "platform/FileAccess.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// File layout (text, one record per line, "\n" line ends):
//
//   plivota-settings 1
//   k <key path>                     selects (and creates) a key; "k " alone is the root
//   v <type> <value name> <hex data> a value of the selected key
//   end
//
// Key paths are the key names joined with "\"; names are written with bytes below 0x21, 0x7F,
// '%' and '\' as "%XX" so that every field is one space-free token (an empty name is an empty
// token). Data is lower-case hex. A file without the header or the "end" line is damaged.

const char* const kProductKey = "Software\\quenbysoft\\Plivota Doderore 6";
const char* const kSetAsideNoteKey = "Software\\quenbysoft\\Plivota Doderore 6\\Settings";
const char* const kSetAsideNoteName = "DamagedFileKeptAs";

namespace {

constexpr const char* kHeader = "plivota-settings 1";
constexpr size_t kMaxFileSize = 16u << 20;  // a store file larger than this is not read or written
constexpr size_t kMaxNameLength = 255;      // key and value names, in bytes
constexpr size_t kMaxValueSize = 1u << 20;  // data of one value
constexpr size_t kMaxDepth = 128;           // key nesting below the root

char foldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(const std::string& name)
{
    std::string out = name;
    for (char& c : out) c = foldAscii(c);
    return out;
}

bool validName(const std::string& name, bool isKey)
{
    if (name.size() > kMaxNameLength) return false;
    if (isKey && name.empty()) return false;
    for (char c : name) {
        if (c == '\0') return false;
        if (isKey && c == '\\') return false;
    }
    return true;
}

// Splits "A\B\C" into its names; a leading or trailing "\" is allowed, an empty name inside is not.
std::optional<std::vector<std::string>> splitKeyPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t begin = 0, end = path.size();
    if (begin < end && path[begin] == '\\') ++begin;
    if (end > begin && path[end - 1] == '\\') --end;
    if (begin == end) return parts;
    while (true) {
        size_t sep = path.find('\\', begin);
        if (sep == std::string::npos || sep > end) sep = end;
        std::string name = path.substr(begin, sep - begin);
        if (!validName(name, true)) return std::nullopt;
        parts.push_back(std::move(name));
        if (parts.size() > kMaxDepth) return std::nullopt;
        if (sep == end) break;
        begin = sep + 1;
    }
    return parts;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char kHex[] = "0123456789abcdef";

void appendEscaped(std::string& out, const std::string& name)
{
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || c == '%' || c == '\\') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
}

std::optional<std::string> unescape(std::string_view token)
{
    std::string out;
    for (size_t i = 0; i < token.size(); ++i) {
        auto c = static_cast<unsigned char>(token[i]);
        if (c == '%') {
            if (i + 2 >= token.size()) return std::nullopt;
            int hi = hexDigit(token[i + 1]), lo = hexDigit(token[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c <= 0x20 || c == 0x7F) {
            return std::nullopt;
        } else {
            out += static_cast<char>(c);
        }
        if (out.size() > kMaxNameLength) return std::nullopt;
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> unhex(std::string_view token)
{
    if (token.size() % 2 != 0 || token.size() / 2 > kMaxValueSize) return std::nullopt;
    std::vector<std::uint8_t> out(token.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = hexDigit(token[2 * i]), lo = hexDigit(token[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

std::string errnoText(const char* what, const std::filesystem::path& path, int err)
{
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

// An open file descriptor that closes itself.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Identity of a store file as last read; equal stamps mean the parsed tree can be reused.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    long long ctimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const struct stat& st)
{
    Stamp s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return s;
}

// Creates the missing folders of `dir` with mode 0700.
bool makeFolders(const std::filesystem::path& dir)
{
    std::error_code ec;
    if (dir.empty() || std::filesystem::is_directory(dir, ec)) return true;
    if (!makeFolders(dir.parent_path())) return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The in-memory tree

class RegKeyData {
public:
    struct NamedValue {
        std::string name;
        RegValue value;
    };
    std::string name;
    std::map<std::string, NamedValue> values;                    // by folded name
    std::map<std::string, std::unique_ptr<RegKeyData>> children; // by folded name

    std::unique_ptr<RegKeyData> clone() const
    {
        auto copy = std::make_unique<RegKeyData>();
        copy->name = name;
        copy->values = values;
        for (const auto& [k, child] : children) copy->children.emplace(k, child->clone());
        return copy;
    }

    RegKeyData* child(const std::string& childName) const
    {
        auto it = children.find(folded(childName));
        return it == children.end() ? nullptr : it->second.get();
    }

    RegKeyData* find(const std::vector<std::string>& path)
    {
        return const_cast<RegKeyData*>(std::as_const(*this).find(path));
    }

    const RegKeyData* find(const std::vector<std::string>& path) const
    {
        const RegKeyData* key = this;
        for (const auto& part : path) {
            key = key->child(part);
            if (!key) return nullptr;
        }
        return key;
    }

    RegKeyData* create(const std::vector<std::string>& path)
    {
        RegKeyData* key = this;
        for (const auto& part : path) {
            RegKeyData* next = key->child(part);
            if (!next) {
                auto made = std::make_unique<RegKeyData>();
                made->name = part;
                next = made.get();
                key->children.emplace(folded(part), std::move(made));
            }
            key = next;
        }
        return key;
    }
};

namespace {

void writeKey(std::string& out, const RegKeyData& key, std::string& path, bool isRoot)
{
    if (!isRoot || !key.values.empty()) {
        out += "k ";
        out += path;
        out += '\n';
        for (const auto& [k, nv] : key.values) {
            out += "v ";
            out += std::to_string(static_cast<unsigned>(nv.value.type));
            out += ' ';
            appendEscaped(out, nv.name);
            out += ' ';
            for (std::uint8_t b : nv.value.data) {
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
            out += '\n';
        }
    }
    for (const auto& [k, child] : key.children) {
        size_t mark = path.size();
        if (!isRoot) path += '\\';
        appendEscaped(path, child->name);
        writeKey(out, *child, path, false);
        path.resize(mark);
    }
}

std::string serialize(const RegKeyData& root)
{
    std::string out = kHeader;
    out += '\n';
    std::string path;
    writeKey(out, root, path, true);
    out += "end\n";
    return out;
}

std::unique_ptr<RegKeyData> parseStore(std::string_view text, std::string& error)
{
    auto fail = [&](size_t lineNo, const char* why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return nullptr;
    };
    auto root = std::make_unique<RegKeyData>();
    RegKeyData* current = nullptr;
    size_t pos = 0, lineNo = 0;
    bool ended = false;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return fail(lineNo + 1, "unterminated line");
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        if (ended) return fail(lineNo, "text after the end");
        if (lineNo == 1) {
            if (line != kHeader) return fail(lineNo, "not a settings store of a known version");
            continue;
        }
        if (line == "end") {
            ended = true;
            continue;
        }
        if (line.substr(0, 2) == "k ") {
            std::string_view rest = line.substr(2);
            std::vector<std::string> parts;
            while (!rest.empty()) {
                size_t sep = rest.find('\\');
                auto name = unescape(rest.substr(0, sep));
                if (!name || !validName(*name, true)) return fail(lineNo, "bad key name");
                parts.push_back(std::move(*name));
                if (parts.size() > kMaxDepth) return fail(lineNo, "keys nested too deeply");
                if (sep == std::string_view::npos) break;
                rest = rest.substr(sep + 1);
                if (rest.empty()) return fail(lineNo, "bad key name");
            }
            current = root->create(parts);
            continue;
        }
        if (line.substr(0, 2) == "v ") {
            if (!current) return fail(lineNo, "value outside a key");
            std::string_view rest = line.substr(2);
            size_t s1 = rest.find(' ');
            size_t s2 = s1 == std::string_view::npos ? s1 : rest.find(' ', s1 + 1);
            if (s2 == std::string_view::npos || rest.find(' ', s2 + 1) != std::string_view::npos)
                return fail(lineNo, "bad value line");
            std::string_view typeText = rest.substr(0, s1);
            if (typeText.size() != 1 || typeText[0] < '1' || typeText[0] > '4') return fail(lineNo, "bad value type");
            auto name = unescape(rest.substr(s1 + 1, s2 - s1 - 1));
            if (!name || !validName(*name, false)) return fail(lineNo, "bad value name");
            auto data = unhex(rest.substr(s2 + 1));
            if (!data) return fail(lineNo, "bad value data");
            RegValue value;
            value.type = static_cast<RegType>(typeText[0] - '0');
            value.data = std::move(*data);
            std::string key = folded(*name);
            current->values[key] = RegKeyData::NamedValue{std::move(*name), std::move(value)};
            continue;
        }
        return fail(lineNo, "unknown record");
    }
    if (!ended) return fail(lineNo + 1, "the end record is missing");
    return root;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RegValue

RegValue RegValue::string(const std::string& s, RegType t)
{
    RegValue v;
    v.type = t;
    v.data.assign(s.begin(), s.end());
    return v;
}

RegValue RegValue::binary(const void* bytes, size_t size)
{
    RegValue v;
    v.type = RegType::Binary;
    if (bytes && size) {
        auto p = static_cast<const std::uint8_t*>(bytes);
        v.data.assign(p, p + size);
    }
    return v;
}

RegValue RegValue::dword(std::uint32_t x)
{
    RegValue v;
    v.type = RegType::Dword;
    v.data = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(x >> 16),
              static_cast<std::uint8_t>(x >> 24)};
    return v;
}

std::string RegValue::asString() const
{
    std::string s(data.begin(), data.end());
    size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

// ---------------------------------------------------------------------------------------------
// The store

struct SettingsStore::Impl {
    bool scratch = false;
    std::mutex mutex;
    std::unique_ptr<RegKeyData> tree; // the cached tree (the working tree of a scratch store)
    Stamp stamp;                      // identity of the file `tree` was read from
    bool cacheValid = false;
    std::string lastError;
    int lastErrorCode = 0;      // errno of the last failure
    int readError = 0;          // errno of the last failed readFile()
    int readFailure = 0;        // errno of the first failed read of this run: the file is left as it is
    bool readFailureTold = false;

    void fail(std::string text, int code)
    {
        lastError = std::move(text);
        lastErrorCode = code;
    }

    // A read failed: the file stays as it is for the rest of the run.
    void failedToRead(const std::string& why)
    {
        fail(why, readError);
        if (readFailure == 0) readFailure = readError != 0 ? readError : EIO;
    }

    enum class Load { Ok, Damaged, Failed };

    // Reads and parses the store file into `out`. The caller holds the lock file (shared or
    // exclusive). A missing file is an empty store.
    Load readFile(const std::filesystem::path& file, std::unique_ptr<RegKeyData>& out, Stamp& st, std::string& why)
    {
        std::uint64_t size = 0;
        Fd fd(openRegularFileDescriptor(file, kMaxFileSize, &size));
        if (fd.fd < 0) {
            switch (errno) {
            case ENOENT:
                out = std::make_unique<RegKeyData>();
                st = Stamp{};
                return Load::Ok;
            case EISDIR:
            case EINVAL:
                why = "not a regular file: " + file.string();
                return Load::Damaged;
            case EFBIG:
                why = "settings store too large: " + file.string();
                return Load::Damaged;
            default:
                readError = errno;
                why = errnoText("cannot open", file, readError);
                return Load::Failed;
            }
        }
        struct stat info{};
        if (::fstat(fd.fd, &info) != 0) {
            readError = errno;
            why = errnoText("cannot read", file, readError);
            return Load::Failed;
        }
        std::string text(static_cast<size_t>(size), '\0');
        if (!readFully(fd.fd, text.data(), text.size())) {
            readError = errno;
            why = readError == EIO ? "short read of " + file.string() : errnoText("cannot read", file, readError);
            return Load::Failed;
        }
        std::string parseError;
        auto tree = parseStore(text, parseError);
        if (!tree) {
            why = "damaged settings store " + file.string() + " (" + parseError + ")";
            return Load::Damaged;
        }
        out = std::move(tree);
        st = stampOf(info);
        return Load::Ok;
    }

    // Moves a damaged file aside so that it is kept for inspection, and gives the empty tree that
    // takes its place, noting where it was kept; nothing where it cannot be moved. Needs the
    // exclusive lock.
    std::unique_ptr<RegKeyData> setAside(const std::filesystem::path& file, const std::string& why)
    {
        char stamp[32];
        std::time_t now = std::time(nullptr);
        struct tm tmNow{};
        gmtime_r(&now, &tmNow);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmNow);
        std::string base = file.string() + ".damaged-" + stamp;
        std::string target = base;
        for (int i = 1; ::access(target.c_str(), F_OK) == 0 && i < 1000; ++i) target = base + "-" + std::to_string(i);
        if (::rename(file.c_str(), target.c_str()) != 0) {
            const int error = errno;
            fail(why + "; " + errnoText("cannot set it aside as", target, error), error);
            return nullptr;
        }
        lastError = why + "; set aside as " + target;
        auto root = std::make_unique<RegKeyData>();
        RegKeyData* note = root->create(*splitKeyPath(kSetAsideNoteKey));
        note->values[folded(kSetAsideNoteName)] = {kSetAsideNoteName, RegValue::string(target)};
        return root;
    }

    // Opens (creating when possible) the lock file beside the store and locks it.
    static int lockFile(const std::filesystem::path& file, int how, bool create)
    {
        std::string lockPath = file.string() + ".lock";
        // Never blocks on a pipe put in the lock file's place.
        int fd = ::open(lockPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (fd < 0) fd = ::open(lockPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -1;
        while (::flock(fd, how) != 0) {
            if (errno != EINTR) {
                ::close(fd);
                return -1;
            }
        }
        return fd;
    }

    // The current tree for reading; null when the file cannot be read.
    const RegKeyData* current(const std::filesystem::path& file)
    {
        if (scratch) return tree.get();
        // A missing folder means an empty store; readers never create anything.
        Fd lock(lockFile(file, LOCK_SH, false));
        struct stat info{};
        Stamp now;
        if (::stat(file.c_str(), &info) == 0) now = stampOf(info);
        if (cacheValid && tree && now == stamp) return tree.get();

        std::unique_ptr<RegKeyData> fresh;
        Stamp freshStamp;
        std::string why;
        Load result = readFile(file, fresh, freshStamp, why);
        if (result == Load::Damaged) {
            // Setting the file aside is a change: redo the read under the exclusive lock.
            // The store's folder exists (the damaged file is in it): the lock file may be made.
            if (lock.fd >= 0)
                ::flock(lock.fd, LOCK_EX);
            else
                lock.fd = lockFile(file, LOCK_EX, true);
            result = readFile(file, fresh, freshStamp, why);
            if (result == Load::Damaged) {
                if (auto kept = setAside(file, why)) {
                    fresh = std::move(kept);
                    freshStamp = Stamp{};
                    result = Load::Ok;
                    // Under the exclusive lock the note is written at once, so that it reaches
                    // whichever program reads the store next; otherwise this process keeps it.
                    struct stat written{};
                    if (lock.fd >= 0 && writeFile(file, *fresh) && ::stat(file.c_str(), &written) == 0)
                        freshStamp = stampOf(written);
                } else {
                    // Keep the damaged file and show an empty store; writes will fail.
                    cacheValid = false;
                    tree = std::make_unique<RegKeyData>();
                    return tree.get();
                }
            }
        }
        if (result != Load::Ok) {
            failedToRead(why);
            cacheValid = false;
            return nullptr;
        }
        tree = std::move(fresh);
        stamp = freshStamp;
        cacheValid = true;
        return tree.get();
    }

    // Writes `root` to the store file through a temporary file. Needs the exclusive lock.
    bool writeFile(const std::filesystem::path& file, const RegKeyData& root)
    {
        std::string text = serialize(root);
        if (text.size() > kMaxFileSize) {
            fail("settings store would exceed its size limit: " + file.string(), EFBIG);
            return false;
        }
        // The new file is renamed over the old one, which the folder allows whatever the old
        // file's mode: a file this process may not write is not replaced.
        if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
            const int error = errno;
            fail(errnoText("may not write", file, error), error);
            return false;
        }
        AtomicFileWriter writer(file, 0600);
        if (!writer.open()) {
            fail(errnoText("cannot create a temporary file beside", file, writer.error()), writer.error());
            return false;
        }
        if (!writer.write(text.data(), text.size()) || !writer.commit()) {
            fail(errnoText("cannot write", file, writer.error()), writer.error());
            return false;
        }
        return true;
    }

    // Temporary files left by a writer that died; only called under the exclusive lock.
    static void removeStaleTemporaries(const std::filesystem::path& file)
    {
        std::error_code ec;
        std::string prefix = file.filename().string() + ".tmp";
        std::filesystem::directory_iterator it(file.parent_path(), ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if ((name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) ||
                isAtomicWriterTemporary(file, name))
                std::filesystem::remove(it->path(), ec);
        }
    }

    // One read-modify-write: `change` edits the freshly read tree and returns false to cancel.
    bool modify(const std::filesystem::path& file, const std::function<bool(RegKeyData&)>& change)
    {
        if (scratch) return change(*tree);
        if (readFailure != 0) {
            fail(file.string() + " could not be read in this run and is left as it is", readFailure);
            return false;
        }
        cacheValid = false;
        if (!makeFolders(file.parent_path())) {
            const int error = errno;
            fail(errnoText("cannot create the folder", file.parent_path(), error), error);
            return false;
        }
        Fd lock(lockFile(file, LOCK_EX, true));
        if (lock.fd < 0) {
            const int error = errno;
            fail(errnoText("cannot lock", file.string() + ".lock", error), error);
            return false;
        }
        std::unique_ptr<RegKeyData> root;
        Stamp unused;
        std::string why;
        Load result = readFile(file, root, unused, why);
        if (result == Load::Damaged) {
            auto kept = setAside(file, why);
            if (!kept) return false;
            root = std::move(kept);
            result = Load::Ok;
        }
        if (result != Load::Ok) {
            failedToRead(why);
            return false;
        }
        if (!change(*root)) return false;
        removeStaleTemporaries(file);
        if (!writeFile(file, *root)) return false;
        struct stat info{};
        if (::stat(file.c_str(), &info) == 0) {
            tree = std::move(root);
            stamp = stampOf(info);
            cacheValid = true;
        }
        return true;
    }
};

SettingsStore::SettingsStore(std::filesystem::path file) : impl_(std::make_unique<Impl>()), file_(std::move(file)) {}

SettingsStore::SettingsStore() : impl_(std::make_unique<Impl>())
{
    impl_->scratch = true;
    impl_->tree = std::make_unique<RegKeyData>();
}

SettingsStore::~SettingsStore() = default;

namespace {

std::filesystem::path userStorePath()
{
    return userConfigFolder() / "registry.dat";
}

std::filesystem::path machineStorePath()
{
    const char* env = std::getenv("PLIVOTA_MACHINE_STORE");
    if (env && *env) return env;
    return "/etc/xdg/quenbysoft/registry.dat";
}

} // namespace

SettingsStore& SettingsStore::user()
{
    static SettingsStore store(userStorePath());
    return store;
}

SettingsStore& SettingsStore::machine()
{
    static SettingsStore store(machineStorePath());
    return store;
}

void SettingsStore::resetDefaultStores()
{
    // The objects stay (callers may hold references); only their files and caches change.
    for (auto [store, path] : {std::pair{&user(), userStorePath()}, std::pair{&machine(), machineStorePath()}}) {
        std::lock_guard guard(store->impl_->mutex);
        store->file_ = path;
        store->impl_->cacheValid = false;
        store->impl_->tree.reset();
        store->impl_->fail({}, 0);
        store->impl_->readFailure = 0;
        store->impl_->readFailureTold = false;
    }
}

bool SettingsStore::keyExists(const std::string& key) const
{
    auto path = splitKeyPath(key);
    if (!path) return false;
    std::lock_guard guard(impl_->mutex);
    const RegKeyData* root = impl_->current(file_);
    return root && root->find(*path) != nullptr;
}

bool SettingsStore::createKey(const std::string& key)
{
    std::lock_guard guard(impl_->mutex);
    auto path = splitKeyPath(key);
    if (!path) {
        impl_->fail("invalid key name: " + key, EINVAL);
        return false;
    }
    {
        // Nothing to write when the key is already there.
        const RegKeyData* root = impl_->current(file_);
        if (root && root->find(*path)) return true;
    }
    return impl_->modify(file_, [&](RegKeyData& root) {
        root.create(*path);
        return true;
    });
}

std::optional<RegValue> SettingsStore::readValue(const std::string& key, const std::string& name) const
{
    auto path = splitKeyPath(key);
    if (!path || !validName(name, false)) return std::nullopt;
    std::lock_guard guard(impl_->mutex);
    const RegKeyData* root = impl_->current(file_);
    if (!root) return std::nullopt;
    const RegKeyData* k = root->find(*path);
    if (!k) return std::nullopt;
    auto it = k->values.find(folded(name));
    if (it == k->values.end()) return std::nullopt;
    return it->second.value;
}

bool SettingsStore::writeValue(const std::string& key, const std::string& name, const RegValue& value)
{
    std::lock_guard guard(impl_->mutex);
    auto path = splitKeyPath(key);
    if (!path || !validName(name, false)) {
        impl_->fail("invalid key or value name: " + key + " / " + name, EINVAL);
        return false;
    }
    if (value.data.size() > kMaxValueSize) {
        impl_->fail("value too large: " + name, EINVAL);
        return false;
    }
    if (value.type < RegType::String || value.type > RegType::Dword) {
        impl_->fail("unknown value type: " + name, EINVAL);
        return false;
    }
    return impl_->modify(file_, [&](RegKeyData& root) {
        RegKeyData* k = root.create(*path);
        auto& slot = k->values[folded(name)];
        if (slot.name.empty()) slot.name = name; // a rewrite keeps the stored spelling
        slot.value = value;
        return true;
    });
}

bool SettingsStore::deleteValue(const std::string& key, const std::string& name)
{
    auto path = splitKeyPath(key);
    if (!path || !validName(name, false)) return false;
    std::lock_guard guard(impl_->mutex);
    return impl_->modify(file_, [&](RegKeyData& root) {
        RegKeyData* k = root.find(*path);
        return k && k->values.erase(folded(name)) > 0;
    });
}

namespace {

// Removes the key at `path`; without `withSubKeys` only a key that has no sub-keys.
bool removeKey(RegKeyData& root, const std::vector<std::string>& path, bool withSubKeys)
{
    if (path.empty()) return false; // the root itself is never deleted
    std::vector<std::string> parentPath(path.begin(), path.end() - 1);
    RegKeyData* parent = root.find(parentPath);
    if (!parent) return false;
    auto it = parent->children.find(folded(path.back()));
    if (it == parent->children.end()) return false;
    if (!withSubKeys && !it->second->children.empty()) return false;
    parent->children.erase(it);
    return true;
}

} // namespace

bool SettingsStore::deleteKey(const std::string& key)
{
    auto path = splitKeyPath(key);
    if (!path) return false;
    std::lock_guard guard(impl_->mutex);
    return impl_->modify(file_, [&](RegKeyData& root) { return removeKey(root, *path, false); });
}

bool SettingsStore::deleteTree(const std::string& key)
{
    auto path = splitKeyPath(key);
    if (!path) return false;
    std::lock_guard guard(impl_->mutex);
    return impl_->modify(file_, [&](RegKeyData& root) { return removeKey(root, *path, true); });
}

std::vector<std::string> SettingsStore::subKeys(const std::string& key) const
{
    std::vector<std::string> names;
    auto path = splitKeyPath(key);
    if (!path) return names;
    std::lock_guard guard(impl_->mutex);
    const RegKeyData* root = impl_->current(file_);
    const RegKeyData* k = root ? root->find(*path) : nullptr;
    if (k)
        for (const auto& [f, child] : k->children) names.push_back(child->name);
    return names;
}

std::vector<std::string> SettingsStore::valueNames(const std::string& key) const
{
    std::vector<std::string> names;
    auto path = splitKeyPath(key);
    if (!path) return names;
    std::lock_guard guard(impl_->mutex);
    const RegKeyData* root = impl_->current(file_);
    const RegKeyData* k = root ? root->find(*path) : nullptr;
    if (k)
        for (const auto& [f, nv] : k->values) names.push_back(nv.name);
    return names;
}

bool SettingsStore::transaction(const std::function<bool(SettingsStore& scratch)>& changes)
{
    std::lock_guard guard(impl_->mutex);
    return impl_->modify(file_, [&](RegKeyData& root) {
        SettingsStore scratch;
        scratch.impl_->tree = root.clone();
        if (!changes(scratch)) return false;
        root = std::move(*scratch.impl_->tree);
        return true;
    });
}

std::string SettingsStore::takeSetAsideNote()
{
    const std::optional<RegValue> note = readValue(kSetAsideNoteKey, kSetAsideNoteName);
    if (!note || (note->type != RegType::String && note->type != RegType::ExpandString)) return {};
    deleteValue(kSetAsideNoteKey, kSetAsideNoteName);
    return note->asString();
}

std::string SettingsStore::lastError() const
{
    std::lock_guard guard(impl_->mutex);
    return impl_->lastError;
}

int SettingsStore::lastErrorCode() const
{
    std::lock_guard guard(impl_->mutex);
    return impl_->lastErrorCode;
}

int SettingsStore::readFailure() const
{
    std::lock_guard guard(impl_->mutex);
    return impl_->readFailure;
}

int SettingsStore::takeReadFailure()
{
    std::lock_guard guard(impl_->mutex);
    if (impl_->readFailureTold) return 0;
    impl_->readFailureTold = impl_->readFailure != 0;
    return impl_->readFailure;
}

// ---------------------------------------------------------------------------------------------
// Framework profile helpers

namespace {

std::string sectionKey(const std::string& section)
{
    return std::string(kProductKey) + "\\" + section;
}

} // namespace

int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue)
{
    auto v = SettingsStore::user().readValue(sectionKey(section), entry);
    if (!v || v->type != RegType::Dword || v->data.size() != 4) return defaultValue;
    std::uint32_t x = v->data[0] | (v->data[1] << 8) | (v->data[2] << 16) | (static_cast<std::uint32_t>(v->data[3]) << 24);
    return static_cast<int>(x);
}

bool WriteProfileInt(const std::string& section, const std::string& entry, int value)
{
    return SettingsStore::user().writeValue(sectionKey(section), entry, RegValue::dword(static_cast<std::uint32_t>(value)));
}

std::string GetProfileString(const std::string& section, const std::string& entry, const std::string& defaultValue)
{
    auto v = SettingsStore::user().readValue(sectionKey(section), entry);
    if (!v || (v->type != RegType::String && v->type != RegType::ExpandString)) return defaultValue;
    return v->asString();
}

bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value)
{
    return SettingsStore::user().writeValue(sectionKey(section), entry, RegValue::string(value));
}

std::optional<std::vector<std::uint8_t>> GetProfileBinary(const std::string& section, const std::string& entry)
{
    auto v = SettingsStore::user().readValue(sectionKey(section), entry);
    if (!v || v->type != RegType::Binary) return std::nullopt;
    return v->data;
}

bool WriteProfileBinary(const std::string& section, const std::string& entry, const std::vector<std::uint8_t>& data)
{
    return SettingsStore::user().writeValue(sectionKey(section), entry, RegValue::binary(data.data(), data.size()));
}
