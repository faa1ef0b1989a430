#pragma once

// A text file written for an exporter: every "\n" becomes CR LF, numbers are formatted as in the
// C locale, and the file replaces its target only when every write and the close succeeded.

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Format.h"
#include "workfile/AtomicFile.h"

class PendingFiles;

class ExportTextFile {
public:
    explicit ExportTextFile(std::filesystem::path target);
    ExportTextFile(const ExportTextFile&) = delete;
    ExportTextFile& operator=(const ExportTextFile&) = delete;

    // Creates the temporary file beside the target; false when that is impossible.
    bool open();
    // Appends text; each "\n" is written as CR LF.
    void put(std::string_view text);
    // Appends formatMessage(format, args) (printf conversions, C locale).
    void print(std::string_view format, std::initializer_list<FormatArg> args);
    // "%f" (six decimals) or "%.<decimals>f".
    void putFixed(double value, int decimals = 6);
    // Writes out what is buffered, closes and renames over the target. False when any write,
    // the close or the rename failed; the target is then unchanged.
    bool commit();
    // Without a series: commit(). With one (a series whose files get their names together):
    // writes out what is buffered and hands the complete file over to it unnamed. False when any
    // write, the close or the rename failed.
    bool completeInto(PendingFiles* series);

private:
    void flush();

    std::unique_ptr<AtomicFileWriter> file_;
    std::string buffer_;
    bool ok_ = true;
};

// Text as UTF-16 code units (U+FEFF skipped), each written as four upper-case hexadecimal
// digits between "<" and ">": the string form of PostScript CID fonts.
std::string toPostScriptHexString(std::string_view utf8);
// Text as one ISO 8859-1 byte per character ("?" for characters beyond U+00FF, U+FEFF skipped),
// two hexadecimal digits each, between "<" and ">".
std::string toPostScriptLatin1HexString(std::string_view utf8);
// Text for XML: "&", "<", ">" (and with `attribute` '"') as entities; characters that XML 1.0
// does not allow are dropped.
std::string escapeXmlText(std::string_view utf8, bool attribute);
