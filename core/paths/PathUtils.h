#pragma once

#include <cstdint>
#include <string>

// Helpers on file paths and files. Both "/" and "\" count as separators, so that paths written
// into files on other systems are understood; results use "/". A leading drive ("C:") or a
// "\\server" prefix is taken as the root of such a path. Failures show in the result only.

// Last-write time of the file in nanoseconds since the epoch; 0 when it cannot be read.
std::int64_t getFileWriteTime(const std::string& path);
// The extension with its dot (the text from the last "." of the last component), or "".
std::string getFileExtension(const std::string& path);
// True for a path from the root: a leading separator, a drive ("C:") or a "\\server" prefix.
bool isAbsolutePath(const std::string& path);
// True when the file's bytes are UTF-8 (a UTF-8 byte-order mark decides at once); an empty file
// is UTF-8, an unreadable one is not.
bool isUtf8File(const std::string& path);
// The folder of the path with a trailing "/" ("" for a bare file name).
std::string getDirectoryPart(const std::string& path);
// The file name without its extension.
std::string getFileNamePart(const std::string& path);
// The folder of the program's catalogs and templates (programDataFolder) with a trailing "/".
std::string getModuleDirectory();
// A relative `path` joined to the folder of the file `base`; an absolute one unchanged.
std::string makeAbsolutePath(const std::string& base, const std::string& path);
// True when something exists at the path (file or folder).
bool fileExists(const std::string& path);
// The temporary folder with a trailing "/".
std::string getTempDirectory();
// Deletes a folder with everything in it, read-only entries included. Refuses (false, nothing
// deleted) anything but a real folder: a file, a symbolic link, a mount point, a missing path.
bool deleteDirectoryTree(const std::string& path);
