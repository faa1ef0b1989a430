#pragma once

#include <string_view>
#include <utility>
#include <vector>

// The person's languages, which make the code pages they write likelier before a file's names are
// read: the interface language's and the locale's.

// The code page a language is written in by Windows programs; 0 for English (whose names are
// ASCII) and for languages we hold no code page for. `name` is a locale name ("ko_KR.UTF-8").
int codePageOfLocale(std::string_view name);
// The language of the locale the program runs in, as the C library takes it from the environment.
int localeCodePage();

// How much more likely the names of a file are in each code page before they are read (in nats,
// subtracted from its cost): Western code page 1252 first, then GBK and Shift-JIS, Big5, Central
// European and Cyrillic, Turkish and Baltic, Korean (whose syllables share their bytes with the commonest Chinese
// characters, the likelier where nothing tells), Greek and the rest last. The person's own
// languages (the interface language's and the locale's) come first, Big5 close after GBK under
// the Chinese interface; where they name none, a code page the file's writer leaned to comes a
// little earlier.
class CodePagePriors {
public:
    explicit CodePagePriors(int leaning);
    // The code page's cost before the names are read.
    double cost(int codePage) const;

private:
    static constexpr double kOwnLanguage = 6;
    static constexpr double kWriterLeaning = 1;
    void favour(int codePage, double bonus);
    std::vector<std::pair<int, double>> favoured_;
};
