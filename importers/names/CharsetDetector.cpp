#include "importers/names/CharsetDetector.h"

#include <utility>

#include <uchardet/uchardet.h>

#include "importers/files/ModelPaths.h"

namespace {

// The code page of a character set as the detector names it; 0 for one we do not read. A
// single-byte character set gives the Windows code page that writes the letters of its
// languages: Windows programs write these code pages, which the detector tells from their
// ISO, DOS and Mac kin only by a few bytes.
int codePageOfCharset(std::string_view charset)
{
    static const std::pair<std::string_view, int> kCharsets[] = {
        {"SHIFT_JIS", 932}, {"GB18030", 936}, {"GBK", 936}, {"GB2312", 936}, {"BIG5", 950}, {"EUC-KR", 949},
        {"UHC", 949},
        // Western Europe (ISO-8859-3 and -10 share its letters but for those of Maltese,
        // Esperanto and Sami).
        {"WINDOWS-1252", 1252}, {"ISO-8859-1", 1252}, {"ISO-8859-15", 1252}, {"ISO-8859-3", 1252},
        {"ISO-8859-10", 1252},
        // Central Europe.
        {"WINDOWS-1250", 1250}, {"ISO-8859-2", 1250}, {"ISO-8859-16", 1250}, {"IBM852", 1250},
        {"MAC-CENTRALEUROPE", 1250},
        // Cyrillic.
        {"WINDOWS-1251", 1251}, {"ISO-8859-5", 1251}, {"KOI8-R", 1251}, {"IBM855", 1251}, {"IBM866", 1251},
        {"MAC-CYRILLIC", 1251},
        {"WINDOWS-1253", 1253}, {"ISO-8859-7", 1253},
        {"WINDOWS-1254", 1254}, {"ISO-8859-9", 1254},
        {"WINDOWS-1255", 1255}, {"ISO-8859-8", 1255},
        {"WINDOWS-1256", 1256}, {"ISO-8859-6", 1256},
        {"WINDOWS-1257", 1257}, {"ISO-8859-13", 1257}, {"ISO-8859-4", 1257},
        {"WINDOWS-1258", 1258}, {"VISCII", 1258},
        {"TIS-620", 874}, {"ISO-8859-11", 874},
    };
    for (const auto& [name, codePage] : kCharsets)
        if (equalsIgnoringCase(charset, name))
            return codePage;
    return 0;
}

} // namespace

// The code page the character set detector finds in the text; 0 when it names none we read.
int detectedCodePage(std::string_view text)
{
    uchardet_t detector = uchardet_new();
    if (!detector)
        return 0;
    int codePage = 0;
    if (uchardet_handle_data(detector, text.data(), text.size()) == 0) {
        uchardet_data_end(detector);
        const char* charset = uchardet_get_charset(detector);
        codePage = charset ? codePageOfCharset(charset) : 0;
    }
    uchardet_delete(detector);
    return codePage;
}
