// Writes the letters of languages as ICU's locale data lists them (their exemplar sets), for the
// name tables' build (scripts/name-letters), which takes a language's letters from them where its
// word list holds words of other languages too.
// Usage: exemplar_letters <output.txt> <language>...
// Each line of the output: the language, a tab, its standard letters, a tab, its auxiliary ones
// (the letters of its loanwords and of its rarer spellings), each as UTF-8 without separators;
// the letters that are sequences of characters are left out. Fails on a language ICU has no
// locale data of.

#include <unicode/ulocdata.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <string>

namespace {

bool append(std::string& out, const char* language, ULocaleDataExemplarSetType type)
{
    UErrorCode status = U_ZERO_ERROR;
    ULocaleData* data = ulocdata_open(language, &status);
    USet* set = uset_openEmpty();
    // Where ICU has no data of the language it falls back to its root locale's letters (English ones).
    const bool own = U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING && status != U_USING_FALLBACK_WARNING;
    ulocdata_getExemplarSet(data, set, 0, type, &status);
    const bool found = own && U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING && !uset_isEmpty(set);
    if (found) {
        for (int32_t range = 0; range < uset_getItemCount(set); ++range) {
            UChar32 first = 0, last = 0;
            UErrorCode itemStatus = U_ZERO_ERROR;
            if (uset_getItem(set, range, &first, &last, nullptr, 0, &itemStatus) != 0)
                continue; // a sequence
            for (UChar32 c = first; c <= last; ++c) {
                char bytes[U8_MAX_LENGTH];
                int32_t size = 0;
                U8_APPEND_UNSAFE(bytes, size, c);
                out.append(bytes, static_cast<std::size_t>(size));
            }
        }
    }
    uset_close(set);
    ulocdata_close(data);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: exemplar_letters <output.txt> <language>...\n");
        return 2;
    }
    std::string text;
    for (int i = 2; i < argc; ++i) {
        text += argv[i];
        text += '\t';
        if (!append(text, argv[i], ULOCDATA_ES_STANDARD)) {
            std::fprintf(stderr, "exemplar_letters: ICU has no letters of the language %s\n", argv[i]);
            return 1;
        }
        text += '\t';
        append(text, argv[i], ULOCDATA_ES_AUXILIARY);
        text += '\n';
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "exemplar_letters: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
