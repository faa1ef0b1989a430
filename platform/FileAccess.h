#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileReasons.h" // the reasons its failures are told by

// Reading files that come from outside (work files, settings files, the settings store, model
// files). Such a path may name a pipe, a device or a folder: the file is opened without
// blocking and its type checked on the opened descriptor (so it cannot be swapped in between);
// only a regular file within the size limit is read.

// Opens a regular file of at most maxBytes bytes for reading (blocking mode restored, close on
// exec). Returns the descriptor, or -1 with errno set: ENOENT and the like from the system,
// EISDIR for a folder, EINVAL for a pipe, device or socket, EFBIG beyond the limit. `size`
// receives the file size.
int openRegularFileDescriptor(const std::filesystem::path& file, std::uint64_t maxBytes, std::uint64_t* size);

// The same as a stdio stream for binary reading; null with errno set.
std::FILE* openRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes, std::uint64_t* size);

// The same for a text file. One in UTF-16 (either byte order) behind its byte-order mark, as
// Windows Notepad saves "Unicode", or without the mark, as its first bytes show it (an ASCII
// character beside a zero byte, no character of zero among the first 256), and one in UTF-32
// (either byte order) behind its byte-order mark, is read whole and
// given as its text in UTF-8 behind the UTF-8 byte-order mark, which the text readers take as the
// sign of UTF-8, from a stream in memory; any other file as it stands. `size` receives the size of what the stream gives; maxBytes
// bounds the file and that text.
std::FILE* openTextFile(const std::filesystem::path& file, std::uint64_t maxBytes, std::uint64_t* size);

// Reads the whole regular file into `bytes`; false with errno set when it cannot be opened (as
// above) or a read fails or comes up short.
bool readRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes);

// Reads exactly `size` bytes from the descriptor (retrying short reads); false with errno set
// on an error or an early end (EIO).
bool readFully(int fd, void* data, std::size_t size);
