/*
 * Checks the stages of the update check that need neither window nor server. Downloaded bytes go
 * through UpdateInfoCollector, parseUpdateInfo turns the resulting text into an UpdateNotice, and
 * interactiveReport or chooseSilentNotice decides from that what the user gets to see. The
 * decision tests build their notices with the real parser, so a parser error can show up there
 * too. Throughout, 337 acts as the running version: 338 is newer, 337 is not. The tests share only
 * constants and helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/UpdateCheck.h"

using namespace std::string_literals;

namespace {

const char* const kDomain = "example.test";

// For documents that must be readable. It uses EXPECT because ASSERT cannot return from a function
// with a result; on failure the notice is returned as far as it was filled.
UpdateNotice parsed(const std::string& document, const char* language = "en")
{
    UpdateNotice notice;
    EXPECT_TRUE(parseUpdateInfo(document, language, kDomain, notice)) << document;
    return notice;
}

// A document with one announcement whose "min" and "max" lines are given.
std::string newsDocument(const std::string& versionLine, const std::string& limits, const std::string& id = "n1")
{
    // The limits are pasted directly before text.default, so they must be empty or end with a line
    // break, as in "min=337\nmax=337\n".
    return versionLine + "\nEXT 1\n[NEWS]\nid=" + id + "\n" + limits +
           "text.default=Hello\nurl.default=https://www.example.test/news\n";
}

} // namespace

// The first line holds the format, the version, a word that is skipped and an address, split at
// blanks. Only format 1 with a version number is readable; the rest may be absent, and words after
// the address are ignored.
TEST(UpdateDocument, FirstLine)
{
    struct Case {
        // The byte order mark is written as a literal of its own, because a hex escape takes in
        // all hex digits that follow and would swallow the "1".
        std::string document;
        bool readable;
        int version;
        std::string fallback;
    } cases[] = {
        {"1 338 x https://www.example.test/dl", true, 338, "https://www.example.test/dl"},
        {"1 337", true, 337, ""},
        {"1 338 x", true, 338, ""},
        {"\xEF\xBB\xBF" "1 338 x y\r\r\n", true, 338, "y"},
        {"  1\t340   word   https://www.example.test/a  extra\r", true, 340, "https://www.example.test/a"},
        {"1 338 x y\n# the rest is not needed", true, 338, "y"},
        {"2 400 x y", false, 0, ""},
        {"1", false, 0, ""},
        {"1 x", false, 0, ""},
        {"", false, 0, ""},
        {"\xEF\xBB\xBF", false, 0, ""},
        {"\n1 338", false, 0, ""},
        {"one 338", false, 0, ""},
        {"1,338", false, 0, ""},
        {"1 -5", true, -5, ""},
    };
    for (const Case& c : cases) {
        UpdateNotice notice;
        EXPECT_EQ(parseUpdateInfo(c.document, "en", kDomain, notice), c.readable) << c.document;
        // For a refused document only the return value counts; the version and address in those
        // rows are fillers and are not compared.
        if (!c.readable) continue;
        EXPECT_EQ(notice.latestVersion, c.version) << c.document;
        EXPECT_EQ(notice.fallbackUrl, c.fallback) << c.document;
    }
    // The third word keeps at most 255 characters and the address at most 1023: the rest of a
    // longer word is what the next field would read.
    const std::string longWord(300, 'w');
    // Of 300 letters 255 go to the third word. The remaining 45 are read as the address, so the
    // "y" after them is not reached.
    EXPECT_EQ(parsed("1 338 " + longWord + " y").fallbackUrl, std::string(45, 'w'));
    const std::string longAddress = "https://www.example.test/" + std::string(1100, 'a');
    // The address has 25 + 1,100 = 1,125 characters, of which the last 102 are dropped.
    EXPECT_EQ(parsed("1 338 x " + longAddress).fallbackUrl, longAddress.substr(0, 1023));
}

TEST(UpdateDocument, SectionsAndExtLine)
{
    // The section names are in unusual case on purpose: they must be recognised all the same.
    const std::string sections = "[update]\ntext.default=Update text\n[NeWs]\nid=n1\ntext.default=News\n"
                                 "url.default=https://www.example.test/n\n";
    struct Case {
        std::string body;  // after the first line
        // Number of the first EXT line that is not 0, or 0 if there is none. "EXT 0" followed by
        // "EXT 2" gives 2.
        int extLevel;
        // Needs a positive level and sections that come after the EXT line. With the sections
        // placed before it the level is still 1, but nothing is read from them.
        bool sectionsRead;
    } cases[] = {
        {"EXT 1\n" + sections, 1, true},
        {"EXT 0\nEXT 2\n" + sections, 2, true},   // 0 keeps the search going
        {"EXT -1\nEXT 1\n" + sections, -1, false}, // a negative number ends it
        {"ext 1\n" + sections, 0, false},          // upper case only
        {"EXTRA 1\n" + sections, 0, false},
        {"  EXT 3  \r\n" + sections, 3, true},     // lines are trimmed
        {sections + "EXT 1\n", 1, false},          // sections before the EXT line do not count
        {"# EXT 1\n" + sections, 0, false},
        {"EXT x\n" + sections, 0, false},
    };
    for (const Case& c : cases) {
        const UpdateNotice notice = parsed("1 338 x y\n" + c.body);
        EXPECT_EQ(notice.extLevel, c.extLevel) << c.body;
        EXPECT_EQ(notice.update.text, c.sectionsRead ? "Update text" : "") << c.body;
        EXPECT_EQ(notice.newsId, c.sectionsRead ? "n1" : "") << c.body;
        EXPECT_EQ(notice.news.valid, c.sectionsRead) << c.body;
    }
}

TEST(UpdateDocument, Entries)
{
    // One document gathers the odd lines a server might send. Only the entries under "[Update]
    // anything after" belong to the update section: text after the bracket is ignored, while
    // blanks inside the brackets make it a different name.
    const UpdateNotice notice = parsed("1 338 x y\n"
                                       "EXT 1\n"
                                       "text.default=before any section\n"
                                       "[UPDATE\n"                   // no "]": the empty name
                                       "title.default=unnamed\n"
                                       "[other]\n"
                                       "text.default=other section\n"
                                       "[ update ]\n"                // blanks are part of the name
                                       "text.default=spaced name\n"
                                       "[Update] anything after\n"
                                       "  TEXT.Default  =  first  \n"
                                       "text.default=second\n"       // the last value wins
                                       "=no key\n"
                                       "no equals sign\n"
                                       "\n"
                                       "#title.default=comment\n"
                                       "title.default=a=b\n"          // the first "=" splits
                                       "url.default=https://www.example.test/u\n"
                                       "[news]\n"
                                       "id=\n"                        // an empty id: no announcement
                                       "text.default=News\n"
                                       "url.default=https://www.example.test/n\n");
    EXPECT_EQ(notice.update.text, "second");
    // Splitting at the first "=" leaves title.default as the key and "a=b" as the value.
    EXPECT_EQ(notice.update.title, "a=b");
    EXPECT_EQ(notice.update.url, "https://www.example.test/u");
    // The empty id discards the announcement as a whole: its text stays empty too, although a text
    // and an accepted address are there.
    EXPECT_TRUE(notice.newsId.empty());
    EXPECT_FALSE(notice.news.valid);
    EXPECT_TRUE(notice.news.text.empty());

    // An announcement needs both a text and an accepted address; an update keeps its text
    // without one, and a refused address is dropped.
    struct Case {
        std::string news;
        bool valid;
    } cases[] = {
        {"id=n\ntext.default=T\nurl.default=https://www.example.test/n\n", true},
        {"id=n\nurl.default=https://www.example.test/n\n", false},
        {"id=n\ntext.default=T\n", false},
        {"id=n\ntext.default=T\nurl.default=http://www.example.test/n\n", false},
    };
    for (const Case& c : cases) {
        // The update part is the same in every row and has an address outside example.test. That
        // address must vanish while the text stays, whatever becomes of the announcement.
        const UpdateNotice n = parsed("1 338 x y\nEXT 1\n[UPDATE]\ntext.default=U\nurl.default=https://evil.test/\n"
                                      "[NEWS]\n" + c.news);
        EXPECT_EQ(n.news.valid, c.valid) << c.news;
        EXPECT_EQ(n.update.text, "U");
        EXPECT_TRUE(n.update.url.empty());
    }
}

TEST(UpdateDocument, ItemTextAndNumbers)
{
    // Keys have the form item.language, with item.default used when the language has no entry. The
    // numbers have keys without a language.
    const NoticeSection section = {
        {"text.de", "Deutsch\\nzweite Zeile"}, {"text.default", "Default"}, {"title.de", ""},
        {"title.default", "Default title"},    {"bad.default", "ok \xC3\x28"}, {"over.default", "\xC0\xAF"},
        {"surrogate.default", "\xED\xA0\x80"}, {"cut.default", "\xE3\x81"},   {"ok.default", "\xE2\x82\xAC \\\\n \\"},
        {"min", "  -12abc"}, {"plus", "+7"}, {"none", "x5"}, {"huge", "99999999999"},
    };
    // Backslash and n become CR LF here, while the dialog tests see a plain line feed for the same
    // kind of text.
    EXPECT_EQ(noticeItemText(section, "text", "de"), "Deutsch\r\nzweite Zeile");
    EXPECT_EQ(noticeItemText(section, "text", "fr"), "Default");
    EXPECT_EQ(noticeItemText(section, "title", "de"), "") << "an empty language entry does not fall back";
    EXPECT_EQ(noticeItemText(section, "title", "en"), "Default title");
    EXPECT_EQ(noticeItemText(section, "missing", "en"), "");
    // These values are not valid UTF-8. The whole value is dropped and not just the bad bytes:
    // "bad" begins with readable letters and still gives an empty text.
    for (const char* invalid : {"bad", "over", "surrogate", "cut"})
        EXPECT_EQ(noticeItemText(section, invalid, "en"), "") << invalid;
    // Only the pair backslash-n is replaced. Of two backslashes before the n, the first stays and
    // the second forms the break; a single one at the end stays as well. There is thus no way to
    // escape a backslash.
    EXPECT_EQ(noticeItemText(section, "ok", "en"), "\xE2\x82\xAC \\\r\n \\");

    // Leading blanks are skipped and reading ends at the first character that is no digit, so "
    // -12abc" gives -12.
    EXPECT_EQ(noticeItemInt(section, "min"), -12);
    EXPECT_EQ(noticeItemInt(section, "plus"), 7);
    EXPECT_EQ(noticeItemInt(section, "none"), 0);
    EXPECT_EQ(noticeItemInt(section, "absent"), 0);
    // Too large a number is held at the greatest 32-bit value instead of wrapping round. Text
    // without a leading number, like an absent key, gives 0.
    EXPECT_EQ(noticeItemInt(section, "huge"), 2147483647);
    EXPECT_EQ(noticeItemInt(section, "text.de"), 0);

    // The document's language decides which text is read.
    const std::string document = "1 338 x y\nEXT 1\n[UPDATE]\ntext.de=Neu\ntext.default=New\ntitle.de=\n"
                                 "title.default=T\n";
    EXPECT_EQ(parsed(document, "de").update.text, "Neu");
    // The German title exists but is empty, and that counts as an answer: the default "T" is not
    // used.
    EXPECT_EQ(parsed(document, "de").update.title, "");
    EXPECT_EQ(parsed(document, "en").update.text, "New");
    EXPECT_EQ(parsed(document, "en").update.title, "T");
}

TEST(UpdateDocument, TrustedAddresses)
{
    // Accepted are https addresses whose host is the domain itself or ends in a dot and the
    // domain, in any letter case. User names, ports, even an empty one, and blanks lead to
    // refusal. "evilexample.test" fails for want of the dot, "example.test.evil.test" because the
    // domain is not at the end.
    struct Case {
        const char* address;
        bool trusted;
    } cases[] = {
        {"https://example.test/", true},
        {"https://www.example.test/dl", true},
        {"HTTPS://WWW.EXAMPLE.TEST/dl?x=1#top", true},
        {"https://a.b.example.test", true},
        {"https://example.test?x", true},
        {"http://www.example.test/", false},
        {"ftp://www.example.test/", false},
        {"https://", false},
        {"https://x", false},
        {"https:///path", false},
        {"https:www.example.test/", false},
        {"https://example.test.evil.test/", false},
        {"https://evilexample.test/", false},
        {"https://.example.test/", false},
        {"https://user@www.example.test/", false},
        {"https://@www.example.test/", false},
        {"https://www.example.test:443/", false},
        {"https://www.example.test:/", false},
        {"https://evil.test\\.example.test/", false},   // browsers go to evil.test
        {"https://evil.test%2F.example.test/", false},
        {"https://evil.test%5C.example.test/", false},
        {"https://www.example.test./", false},
        {"https://www.example.test/a b", false},
        {" https://www.example.test/", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isTrustedNoticeUrl(c.address, kDomain), c.trusted) << c.address;
        // An accepted address must also come through the conversion to QUrl unchanged.
        if (c.trusted) {
            EXPECT_EQ(trustedNoticeUrl(c.address, kDomain), QUrl(QString::fromUtf8(c.address)));
        }
    }
    // An empty domain accepts no address at all; as a mere suffix it would match every host.
    EXPECT_FALSE(isTrustedNoticeUrl("https://www.example.test/", ""));
    EXPECT_TRUE(isTrustedNoticeUrl("https://www.Example.Test/", "EXAMPLE.test"));
}

TEST(UpdateDocument, Collector)
{
    // Bodies up to the limit are kept whole, fed in any chunks.
    struct Case {
        std::string body;
        std::string kept;
    };
    const std::string line = "1 338 x https://www.example.test/dl\n";
    // The line has 36 bytes including its LF, so 65,500 letters bring the body to exactly 65,536,
    // the largest size that is kept whole.
    const std::string full = line + std::string(65536 - line.size(), 'a');
    // 10 + 1 + 4,085 bytes make one piece of 4,096, and "CCC" starts the next. The zero drops the
    // rest of its own piece only, so 13 characters remain.
    std::string zeroInFirst = std::string(10, 'A') + '\0' + std::string(4096 - 11, 'B') + "CCC";
    const Case cases[] = {
        {full, full},
        {full + "b", line.substr(0, line.size() - 1)},            // one byte over: the first line only
        {std::string(70000, 'x'), ""},                            // over without any LF: nothing
        {zeroInFirst, std::string(10, 'A') + "CCC"},              // a zero ends its piece's take
        {line + '\0' + "rest", line},
        {"", ""},
    };
    for (const Case& c : cases) {
        // 1,000 does not divide 4,096, 4,096 matches a piece, and 100,000 is longer than any body
        // here. Equal results show that the collector cuts its own pieces, whatever the size of
        // the chunks it is fed.
        for (size_t chunk : {size_t(1000), size_t(4096), size_t(100000)}) {
            UpdateInfoCollector collector;
            // Feeding ends with the body or as soon as add() returns false. substr shortens the
            // last chunk by itself.
            for (size_t at = 0; at < c.body.size() && collector.add(std::string_view(c.body).substr(at, chunk));)
                at += chunk;
            EXPECT_EQ(collector.finish(), c.kept) << c.body.size() << " bytes in chunks of " << chunk;
        }
    }
    // Reading stops as soon as the limit would be passed.
    UpdateInfoCollector collector;
    // The limit is inclusive: a full body is still taken, and only the data after it makes add()
    // return false.
    EXPECT_TRUE(collector.add(full));
    EXPECT_FALSE(collector.add(std::string(4096, 'z')));
    EXPECT_TRUE(collector.stopped());
}

TEST(UpdateDecision, Interactive)
{
    struct Case {
        std::string document;
        bool newVersion;
        // Empty when the server sends no update text; the interactive check then asks with the
        // program's own wording.
        std::string text;
        std::string page;
    } cases[] = {
        {"1 337 x https://www.example.test/dl", false, "", ""},
        {"1 100", false, "", ""},
        {"1 338 x https://www.example.test/dl", true, "", "https://www.example.test/dl"},
        {"1 338 x http://www.example.test/dl", true, "", ""},
        {"1 338 x https://www.example.test/dl\nEXT 1\n[UPDATE]\ntext.default=Get it\nurl.default=https://example.test/u",
         true, "Get it", "https://example.test/u"},
        {"1 338 x https://www.example.test/dl\nEXT 1\n[UPDATE]\nurl.default=https://other.test/u", true, "",
         "https://www.example.test/dl"},
        {"1 338 x https://www.example.test/dl\nEXT 1\n[NEWS]\nid=n\ntext.default=N\nurl.default=https://example.test/n",
         true, "", "https://www.example.test/dl"},
    };
    for (const Case& c : cases) {
        // The parser stores the first line's address unchecked, so the domain rule is applied to
        // it here: the http address still reports a new version but leaves the page empty.
        const InteractiveReport report = interactiveReport(parsed(c.document), kDomain);
        EXPECT_EQ(report.newVersion, c.newVersion) << c.document;
        EXPECT_EQ(report.text, c.text) << c.document;
        EXPECT_EQ(report.pageUrl, c.page) << c.document;
    }
}

TEST(UpdateDecision, Silent)
{
    using S = SilentNotice;
    struct Case {
        std::string document;
        // Switches the update notice only. With it off, a newer version no longer hides an
        // announcement that is due.
        bool checkVersion;
        bool checkNews;
        // Id of the announcement shown last. It is compared exactly, so "N1" does not count as
        // "n1" and the announcement shows.
        std::string lastId;
        // An announcement must also fit the running version 337. Both limits are inclusive:
        // min=337 with max=337 fits, min=338 or max=336 does not. A max of 0 or below means no
        // upper limit.
        SilentNotice expected;
    } cases[] = {
        {"1 337", true, true, "", S::None},
        {"1 338", true, true, "", S::Update},
        {"1 338", false, true, "", S::None},
        {newsDocument("1 338", ""), true, true, "", S::Update},  // the update notice comes first
        {newsDocument("1 338", ""), false, true, "", S::Announcement},
        {newsDocument("1 337", ""), true, true, "", S::Announcement},
        {newsDocument("1 337", ""), true, false, "", S::None},
        {newsDocument("1 337", ""), true, true, "n1", S::None},   // shown once per id
        {newsDocument("1 337", ""), true, true, "N1", S::Announcement},
        {newsDocument("1 337", "", "n2"), true, true, "n1", S::Announcement},
        {newsDocument("1 337", "min=337\nmax=337\n"), true, true, "", S::Announcement},
        {newsDocument("1 337", "min=338\n"), true, true, "", S::None},
        {newsDocument("1 337", "max=300\n"), true, true, "", S::None},
        {newsDocument("1 337", "max=336\n"), true, true, "", S::None},
        {newsDocument("1 337", "max=0\n"), true, true, "", S::Announcement},
        {newsDocument("1 337", "max=-4\n"), true, true, "", S::Announcement},
        {newsDocument("1 337", "max=1000\n"), true, true, "", S::Announcement},
        {"1 337\nEXT 1\n[NEWS]\nid=n1\ntext.default=Hello\n", true, true, "", S::None},  // no address
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseSilentNotice(parsed(c.document), c.checkVersion, c.checkNews, c.lastId), c.expected)
            << c.document << " / " << c.checkVersion << c.checkNews << " last " << c.lastId;
    }
}

TEST(UpdateDecision, DefaultSettings)
{
    const UpdateCheckSettings defaults = defaultUpdateCheckSettings();
    EXPECT_TRUE(defaults.infoAddress.rfind("https://", 0) == 0);
    EXPECT_EQ(QUrl(QString::fromStdString(defaults.infoAddress)).path(), QStringLiteral("/version/plivota6"));
    // The built-in address has to pass the rule for the built-in domain, so the two defaults must
    // be changed together.
    EXPECT_TRUE(isTrustedNoticeUrl(defaults.infoAddress, defaults.trustedDomain));
}
