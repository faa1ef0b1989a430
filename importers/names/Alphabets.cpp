/*
 * Turns fontconfig's alphabets into one table per code page that maps a letter to a bit mask of
 * the languages writing it. The constructor walks each language's character set and passes its
 * characters to add, which drops those outside the table's range. languagesOf builds a table on
 * the first request for its code page and hands out the same one afterwards.
 */
#include "importers/names/Alphabets.h"

#include <fontconfig/fontconfig.h>

CodePageLanguages::CodePageLanguages(std::initializer_list<const char*> languages)
{
    // A language's bit follows its place in the list: in the 1250 table "cs" is 1, "sk" 2, "pl" 4.
    // Sixteen languages fit; a seventeenth would get 0.
    std::uint16_t bit = 1;
    for (const char* language : languages) {
        // The set belongs to fontconfig, so it is not destroyed here.
        if (const FcCharSet* alphabet = FcLangGetCharSet(reinterpret_cast<const FcChar8*>(language))) {
            // The alphabet's characters come a block of 256 at a time.
            FcChar32 map[FC_CHARSET_MAP_SIZE];
            // Holds fontconfig's place between calls, so it must reach FcCharSetNextPage
            // unchanged.
            FcChar32 next = 0;
            for (FcChar32 block = FcCharSetFirstPage(alphabet, map, &next);
                 block != FC_CHARSET_DONE && block < kFirst + kLetters; block = FcCharSetNextPage(alphabet, map, &next))
                for (FcChar32 k = 0; k < 256; ++k)
                    if ((map[k / 32] >> (k % 32)) & 1)
                        add(static_cast<char32_t>(block + k), bit);
        }
        // Shifts even when no alphabet was found, keeping later languages' bits in place.
        bit = static_cast<std::uint16_t>(bit << 1);
    }
}

// U+0218 also marks U+015E, and U+021A marks U+0162; the comma form keeps its own entry.
void CodePageLanguages::add(char32_t c, std::uint16_t language)
{
    // Romanian is written with s and t with a comma below where code page 1250 has them with
    // a cedilla.
    if (c >= 0x218 && c <= 0x21B)
        add(c < 0x21A ? c - 0xBA : c - 0xB8, language);
    if (c >= kFirst && c < kFirst + kLetters)
        writers_[c - kFirst] |= language;
}

const CodePageLanguages* languagesOf(int codePage)
{
    switch (codePage) {
    case 1250: {
        static const CodePageLanguages central{"cs", "sk", "pl", "hu", "sl", "hr", "ro", "sq"};
        return &central;
    }
    case 1251: {
        static const CodePageLanguages cyrillic{"ru", "uk", "be", "bg", "sr", "mk"};
        return &cyrillic;
    }
    case 1252: {
        static const CodePageLanguages western{"en", "fr", "de", "es", "pt", "it", "nl", "da", "nb", "sv", "fi", "is", "ca"};
        return &western;
    }
    case 1253: {
        static const CodePageLanguages greek{"el"};
        return &greek;
    }
    case 1254: {
        static const CodePageLanguages turkish{"tr", "az"};
        return &turkish;
    }
    case 1257: {
        static const CodePageLanguages baltic{"lt", "lv", "et"};
        return &baltic;
    }
    default: return nullptr;
    }
}
