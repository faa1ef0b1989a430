#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "importers/names/NameEncoding.h"

// How the names of a DXF file (its layers and blocks) are read as text: in the code page its
// header names ($DWGCODEPAGE: "ANSI_1252", "dos850", "mac-roman", "big5", "ksc5601", "johab",
// "gb2312" and the like), as written before the 2007 format; as UTF-8 from that format on
// ($ACADVER AC1021); by the bytes of the file's distinct names when the header names no code page
// we read (as the other readers judge names). Letters written as "\U+XXXX" (those the code page lacks) are decoded.
// DXF files of this size or more are not read (positions are 32-bit in the format's tools).
inline constexpr std::uint64_t kMaxDxfFileBytes = (std::uint64_t(1) << 31) - 1;

class DxfNames {
public:
    // The names of the file at `file`, which outlives this.
    explicit DxfNames(const std::filesystem::path& file) : file_(file) {}

    // True for the header variables that tell how names are written ("$DWGCODEPAGE", "$ACADVER").
    static bool tellsNames(std::string_view variable);
    // Notes such a header variable (its name, and its value).
    void noteHeaderVariable(std::string_view name, std::string_view value);
    // The name written as `bytes`, as UTF-8 text.
    std::string text(const std::string& bytes);

private:
    // The distinct names of the file, from which their encoding is found.
    struct DistinctNames {
        NameEncoding encoding;
        // Notes the values of the name groups in `lines` (whole lines, the file's last ones when
        // `atEnd`); gives how many bytes were looked at (those of a group whose value is not
        // whole yet were not).
        std::size_t addFrom(std::string_view lines, bool atEnd);
        void add(std::string_view name);

    private:
        std::unordered_set<std::string> seen_;
        std::string last_; // entities in a row mostly name one layer
    };

    std::string decode(const std::string& bytes);
    // The encoding of the names for those that need one: the header's code page before the 2007
    // format, else the one found from the names of the whole file.
    ModelTextEncoding encodingOfNames() const;

    const std::filesystem::path& file_;
    int headerCodePage_ = 0; // 0 none
    bool utf8Version_ = false;
    std::optional<ModelTextEncoding> encoding_; // found when a name first needs it
    std::string lastBytes_, lastText_;          // the name decoded last
};

// Letters written as "\U+XXXX" become those letters; an escape of a control character or of
// half a surrogate pair stays as written.
std::string decodeUnicodeEscapes(const std::string& text);
