/*
 * Builds keys that identify files, and compares or rewrites path text. fileKey asks the file
 * system, so its result can change when files or links do; the other functions work on the text
 * alone.
 */
#include "importers/files/ModelPaths.h"

#include <cctype>
#include <filesystem>
#include <system_error>

std::string fileKey(const std::string& file)
{
    // With an error code, canonical reports a missing file through ec instead of throwing, which
    // leads to the fallback below.
    std::error_code ec;
    const std::filesystem::path path(file);
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    if (!ec)
        return resolved.string();
    // A file that cannot be resolved itself (missing, or a loop of links) goes by its folder's
    // canonical path and its name.
    const std::filesystem::path folder = std::filesystem::canonical(path.has_parent_path() ? path.parent_path() : ".", ec);
    return ec ? file : (folder / path.filename()).string();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string forwardSlashes(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string collapseDoubleBackslashes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Pairs are taken from the left, so three backslashes become two, and four also become two.
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\')
            ++i;
    }
    return out;
}
