#pragma once

#include <string>
#include <string_view>
#include <vector>

// The person's languages, which make the code pages they write likelier before a file's names are
// read: the interface language's and the locale's.

// The code page a language is written in by Windows programs; 0 for English (whose names are
// ASCII) and for languages we hold no code page for. `name` is a locale name ("ko_KR.UTF-8").
int codePageOfLocale(std::string_view name);
// The language of the locale the program runs in, as the C library takes it from the environment.
int localeCodePage();

// The language of the locale the program runs in ("cs", "pt"; Norwegian as "nb"), as the C
// library takes it from the environment; empty for none.
std::string localeLanguage();

// How much more likely the names of a file are in each code page, and each language of it, before
// they are read (in nats, subtracted from its cost): Western code page 1252 first, then GBK and
// Shift-JIS, Big5, Central European and Cyrillic, Korean (whose syllables share their bytes with
// the commonest Chinese characters), Turkish, Baltic and Greek, the rest last. The person's own
// languages (the interface language's, then the locale's) lean further, each its own language
// (German, not every language of code page 1252), Big5 half as far as GBK under the Chinese
// interface, the locale's further under the English interface (which tells nothing of the
// person's language): a lean that letters clearly of another language outweigh. Where they name none, a
// code page the file's writer leaned to leans a little.
class CodePagePriors {
public:
    explicit CodePagePriors(int leaning);
    // The cost of names in `codePage` before they are read, written in `language` (a language of
    // a single-byte code page, "de"; empty for a double-byte code page's own): the code page's
    // less the person's lean to it.
    double cost(int codePage, std::string_view language = {}) const { return codePageCost(codePage) - lean(codePage, language); }
    // The code page's cost alone, and how far the person's languages lean to `language` of it (a
    // reading of letters the language does not write, such as the þ of "duş" read in code page
    // 1252, is no reading of the person's language, and the lean is not for it).
    static double codePageCost(int codePage);
    double lean(int codePage, std::string_view language = {}) const;

private:
    static constexpr double kOwnLanguage = 5;
    static constexpr double kLocaleAlone = 7;
    static constexpr double kWriterLeaning = 1;
    struct Lean {
        int codePage;
        std::string language; // empty: every language of the code page
        double bonus;
    };
    void addLean(int codePage, std::string language, double bonus);
    std::vector<Lean> leans_;
};
