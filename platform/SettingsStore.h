#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A registry-like store: a tree of keys, each holding typed values. Key paths use "\" between
// their parts ("Software\quenbysoft\Plivota Doderore 6\MyOptions"); key and value names are
// compared without regard to ASCII case, as the desktop registry does.
//
// The store lives in one file. Every change is a read-modify-write of the whole file under an
// exclusive lock across processes; the new file is written to a temporary file in the same
// folder, flushed to disk and renamed over the old one, so a crash leaves either the old or the
// new store. A file that cannot be parsed is renamed aside ("<file>.damaged-<time>") and
// reported through lastError(); it is never silently emptied. A file that cannot be read is left
// as it is (readFailure()), and one this process may not write is not replaced.
enum class RegType : std::uint32_t {
    String = 1,        // REG_SZ: UTF-8 text in memory
    ExpandString = 2,  // REG_EXPAND_SZ: read like String, never expanded
    Binary = 3,        // REG_BINARY: bytes with their length
    Dword = 4,         // REG_DWORD: 32-bit little-endian number
};

struct RegValue {
    RegType type = RegType::Binary;
    std::vector<std::uint8_t> data; // String values: UTF-8 bytes without terminator

    static RegValue string(const std::string& s, RegType t = RegType::String);
    static RegValue binary(const void* bytes, size_t size);
    static RegValue dword(std::uint32_t v);
    std::string asString() const; // for String/ExpandString
};

class RegKeyData; // the in-memory tree (SettingsStore.cpp)

class SettingsStore {
public:
    explicit SettingsStore(std::filesystem::path file);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The per-user store: userConfigFolder()/registry.dat (mode 0600).
    static SettingsStore& user();
    // The machine-wide store; writes fail when the process may not write there.
    static SettingsStore& machine();
    // Re-reads the environment (XDG_CONFIG_HOME) for user(); used by tests.
    static void resetDefaultStores();

    const std::filesystem::path& file() const { return file_; }

    bool keyExists(const std::string& key) const;
    bool createKey(const std::string& key);
    std::optional<RegValue> readValue(const std::string& key, const std::string& name) const;
    bool writeValue(const std::string& key, const std::string& name, const RegValue& value);
    bool deleteValue(const std::string& key, const std::string& name);
    // Fails while the key has sub-keys, or when it does not exist.
    bool deleteKey(const std::string& key);
    // Deletes the key with everything below it. Fails when it does not exist.
    bool deleteTree(const std::string& key);
    std::vector<std::string> subKeys(const std::string& key) const;
    std::vector<std::string> valueNames(const std::string& key) const;

    // Several changes as one read-modify-write (one lock, one file write). The callback gets a
    // scratch store view; returning false discards the changes.
    bool transaction(const std::function<bool(SettingsStore& scratch)>& changes);

    // Text of the last failure ("" when none); a damaged file is reported here.
    std::string lastError() const;
    // The system error (errno) of the last failure, 0 when it had none.
    int lastErrorCode() const;

    // The system error of a read of the file that failed in this run (a file this process may
    // not read), 0 when none. From that read on, the store leaves its file as it is for the rest
    // of the run: every change fails, so that what the run could not read is never written over
    // with what it used instead.
    int readFailure() const;
    // The same, once: 0 after the first call (the failure is told once), readFailure() stays.
    int takeReadFailure();

    // Where a damaged file of this store was set aside ("" when none). The empty store that
    // takes its place notes it (kSetAsideNoteKey), so that the program that starts next learns
    // of it even when another process found the damage; taking the note removes it.
    std::string takeSetAsideNote();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::filesystem::path file_;
    SettingsStore(); // scratch view used by transaction()
};

// Typed helpers over the user store for the framework profile under the product key
// "Software\quenbysoft\Plivota Doderore 6\<section>".
extern const char* const kProductKey; // "Software\quenbysoft\Plivota Doderore 6"
// The value in which a fresh store notes where the damaged file it replaces was kept.
extern const char* const kSetAsideNoteKey;  // "<product key>\Settings"
extern const char* const kSetAsideNoteName; // "DamagedFileKeptAs"

int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue);
bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
std::string GetProfileString(const std::string& section, const std::string& entry, const std::string& defaultValue);
bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
std::optional<std::vector<std::uint8_t>> GetProfileBinary(const std::string& section, const std::string& entry);
bool WriteProfileBinary(const std::string& section, const std::string& entry, const std::vector<std::uint8_t>& data);
