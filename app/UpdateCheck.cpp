/*
 * Reads a small text document about program updates and decides what to tell the user.
 * UpdateInfoCollector gathers the received bytes up to a size limit, parseUpdateInfo turns the
 * text into an UpdateNotice, and interactiveReport or chooseSilentNotice compares that notice with
 * the running version. The first line gives the latest version; further sections count only after
 * an EXT line with a positive level. Web addresses from the sections pass through trustedNoticeUrl
 * before they are kept, and the first line's fallback address is checked when it is used.
 */
#include "app/UpdateCheck.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

#include "app/Language.h"
#include "platform/SettingsStore.h"
#include "platform/TextEncoding.h"

namespace {

const char* const kSettingsSection = "UpdateCheck";

bool isBlank(char c)
{
    // The cast is needed because isspace is undefined for negative char values, which bytes above
    // 127 can be.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string upperAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return out;
}

// A decimal integer read like the C library's strtol (leading blanks, sign, digits), limited
// to the range of int. `pos` moves past what was read; false when no digit was found.
bool scanInt(std::string_view text, size_t& pos, int& value)
{
    size_t p = pos;
    while (p < text.size() && isBlank(text[p])) ++p;
    bool negative = false;
    // Reads the sign and steps past it in one go; a plus sign is skipped as well.
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    // Leaves pos and value untouched, so callers can preset a default in value.
    if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p]))) return false;
    long long magnitude = 0;
    for (; p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])); ++p)
        magnitude = std::min<long long>(magnitude * 10 + (text[p] - '0'), 1LL << 40);
    const long long signedValue = negative ? -magnitude : magnitude;
    value = int(std::clamp<long long>(signedValue, INT_MIN, INT_MAX));
    pos = p;
    return true;
}

// A word of at most `width` non-blank characters after leading blanks; false when none.
bool scanWord(std::string_view text, size_t& pos, size_t width, std::string& word)
{
    size_t p = pos;
    while (p < text.size() && isBlank(text[p])) ++p;
    const size_t start = p;
    while (p < text.size() && !isBlank(text[p]) && p - start < width) ++p;
    if (p == start) return false;
    // A word longer than the width is cut there and pos stays inside it, so the next scan goes on
    // with its remainder.
    word.assign(text.substr(start, p - start));
    pos = p;
    return true;
}

// The lines of the document: split at LF, each without its trailing run of CR characters.
std::vector<std::string_view> documentLines(std::string_view document)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        const size_t lf = document.find('\n', start);
        std::string_view line = document.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    // There is at least one line, even for an empty document, so callers may use front(). Text
    // that ends in LF gives an empty last line.
    return lines;
}

// Reads the first line: format number, latest version, an unused word and the fallback address.
bool parseFirstLine(std::string_view line, UpdateNotice& notice)
{
    // Like the C library's scanning, the line ends at a zero byte.
    line = line.substr(0, line.find('\0'));
    size_t pos = 0;
    int format = 0;
    if (!scanInt(line, pos, format)) return false;
    int version = 0;
    if (!scanInt(line, pos, version)) return false;
    notice.latestVersion = version;
    std::string unused;
    // Both words are optional; a first line with just two numbers is complete.
    if (scanWord(line, pos, 255, unused)) {
        std::string fallback;
        if (scanWord(line, pos, 1023, fallback)) notice.fallbackUrl = fallback;
    }
    // The format is judged last, so the version and fallback address are already filled in when
    // this returns false for another format.
    return format == 1;
}

void readItem(const NoticeSection& section, std::string_view languageCode, std::string_view trustedDomain,
              NoticeItem& item)
{
    item.text = noticeItemText(section, "text", languageCode);
    item.title = noticeItemText(section, "title", languageCode);
    const std::string url = noticeItemText(section, "url", languageCode);
    // An address that does not pass the check is dropped, while text and title stay.
    if (isTrustedNoticeUrl(url, trustedDomain)) item.url = url;
}

// The text between "https://" and the first "/", "?" or "#".
std::string_view rawAuthority(std::string_view address)
{
    std::string_view rest = address.substr(8);
    return rest.substr(0, rest.find_first_of("/?#"));
}

DownloadLimits g_downloadLimits;

} // namespace

UpdateCheckSettings defaultUpdateCheckSettings()
{
    std::string host = kProductSiteHost;
    const std::string domain = host.rfind("www.", 0) == 0 ? host.substr(4) : host;
    return {"https://" + host + "/version/plivota6", domain};
}

UpdateCheckSettings updateCheckSettings()
{
    const UpdateCheckSettings defaults = defaultUpdateCheckSettings();
    // A stored setting takes precedence over the built-in default, each value on its own.
    return {GetProfileString(kSettingsSection, "InfoAddress", defaults.infoAddress),
            GetProfileString(kSettingsSection, "TrustedDomain", defaults.trustedDomain)};
}

bool parseUpdateInfo(std::string_view document, std::string_view languageCode, std::string_view trustedDomain,
                     UpdateNotice& notice)
{
    // Skips a UTF-8 byte order mark, which would otherwise make the number at the start of the
    // first line unreadable.
    if (document.size() > 2 && document.substr(0, 3) == "\xEF\xBB\xBF") document.remove_prefix(3);
    const std::vector<std::string_view> lines = documentLines(document);
    if (!parseFirstLine(lines.front(), notice)) return false;

    NoticeSection update;
    NoticeSection news;
    NoticeSection* current = nullptr; // the section entries go to; null outside UPDATE and NEWS
    bool searchingExt = true;
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::string_view line = trimmed(lines[n]);
        if (line.empty() || line.front() == '#') continue;
        if (searchingExt) {
            // Everything between the first line and the EXT line is passed over. The keyword is
            // case-sensitive and needs the space after it.
            if (line.substr(0, 4) != "EXT ") continue;
            size_t pos = 4;
            int level = 0;
            scanInt(line, pos, level);
            notice.extLevel = level;
            // Level 0, also the result when no number follows, keeps the search going. A positive
            // level opens the sections and a negative one ends the reading.
            if (level != 0) searchingExt = false;
            if (level < 0) break;
            continue;
        }
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // "[news]" gives "NEWS". An empty pair of brackets or a missing closing one gives an
            // empty name, and entries are then ignored until the next heading.
            const std::string name = close != std::string_view::npos && close > 1 ? upperAscii(line.substr(1, close - 1))
                                                                               : std::string();
            current = name == "UPDATE" ? &update : name == "NEWS" ? &news : nullptr;
            continue;
        }
        // Only the first equals sign splits, so values may contain more of them. "Text.DE = Hi" is
        // stored as "text.de" with "Hi", and a repeated key replaces the earlier value.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0 || !current) continue;
        (*current)[lowerAscii(trimmed(line.substr(0, equals)))] = std::string(trimmed(line.substr(equals + 1)));
    }

    // Without a positive level the version from the first line still counts, so this is a success.
    if (notice.extLevel <= 0) return true;
    if (!update.empty()) readItem(update, languageCode, trustedDomain, notice.update);
    // News needs an id, because chooseSilentNotice uses it to avoid showing the same item twice.
    if (auto id = news.find("id"); id != news.end() && !id->second.empty()) {
        notice.newsId = id->second;
        notice.newsMinVersion = noticeItemInt(news, "min");
        notice.newsMaxVersion = noticeItemInt(news, "max");
        readItem(news, languageCode, trustedDomain, notice.news);
        // An announcement without text, or whose address was dropped, is never shown.
        notice.news.valid = !notice.news.text.empty() && !notice.news.url.empty();
    }
    return true;
}

std::string noticeItemText(const NoticeSection& section, std::string_view key, std::string_view languageCode)
{
    // Keys are stored in lower case, so the key and language code must be passed in lower case to
    // be found.
    auto found = section.find(std::string(key) + "." + std::string(languageCode));
    if (found == section.end()) found = section.find(std::string(key) + ".default");
    // The default entry stands in only for a missing one; an entry that is not valid UTF-8 gives
    // an empty text.
    if (found == section.end() || !isValidUtf8(found->second)) return {};
    std::string text;
    const std::string& value = found->second;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash followed by n, two characters in the document, becomes a CR LF line break.
        // Any other backslash is copied as it is.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            text += "\r\n";
            ++i;
        } else {
            text += value[i];
        }
    }
    return text;
}

int noticeItemInt(const NoticeSection& section, std::string_view key)
{
    auto found = section.find(std::string(key));
    if (found == section.end()) return 0;
    const std::string_view value = std::string_view(found->second).substr(0, found->second.find('\0'));
    size_t pos = 0;
    int number = 0;
    return scanInt(value, pos, number) ? number : 0;
}

QUrl trustedNoticeUrl(std::string_view address, std::string_view trustedDomain)
{
    if (address.size() <= 8 || lowerAscii(address.substr(0, 8)) != "https://") return {};
    // No user name and no port, not even an empty one.
    const std::string_view authority = rawAuthority(address);
    // Checked on the raw text because QUrl reports no port for an empty one, so a bare colon after
    // the host would go unnoticed later.
    if (authority.empty() || authority.find_first_of("@:") != std::string_view::npos) return {};
    const QUrl url(QString::fromUtf8(address.data(), qsizetype(address.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty() || url.port() != -1)
        return {};
    const QString domain = QString::fromUtf8(trustedDomain.data(), qsizetype(trustedDomain.size())).toLower();
    if (domain.isEmpty()) return {};
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    // Both sides are compared in their ASCII-encoded form, so a domain with non-ASCII letters
    // matches its encoded host.
    const QString aceDomain = QString::fromLatin1(QUrl::toAce(domain));
    if (host.isEmpty() || aceDomain.isEmpty()) return {};
    // Accepts the domain itself or a name below it. The dot is part of the comparison: for "abc",
    // "x.abc" passes and "xabc" does not.
    if (host == aceDomain || (host.size() > aceDomain.size() + 1 && host.endsWith(QLatin1Char('.') + aceDomain)))
        return url;
    return {};
}

bool isTrustedNoticeUrl(std::string_view address, std::string_view trustedDomain)
{
    return !trustedNoticeUrl(address, trustedDomain).isEmpty();
}

std::string updatePageUrl(const UpdateNotice& notice, std::string_view trustedDomain)
{
    // The section's own address wins; it was checked when it was read. The fallback from the first
    // line has not been checked yet.
    if (!notice.update.url.empty()) return notice.update.url;
    if (isTrustedNoticeUrl(notice.fallbackUrl, trustedDomain)) return notice.fallbackUrl;
    return {};
}

InteractiveReport interactiveReport(const UpdateNotice& notice, std::string_view trustedDomain, int programVersion)
{
    InteractiveReport report;
    // An equal or older version gives the report in its default state.
    if (notice.latestVersion <= programVersion) return report;
    report.newVersion = true;
    report.text = notice.update.text;
    report.pageUrl = updatePageUrl(notice, trustedDomain);
    return report;
}

SilentNotice chooseSilentNotice(const UpdateNotice& notice, bool checkNewVersionAtStart, bool checkNewsAtStart,
                                const std::string& lastNoticeId, int programVersion)
{
    // A new version takes precedence over an announcement.
    if (checkNewVersionAtStart && notice.latestVersion > programVersion) return SilentNotice::Update;
    // Shows an item whose id differs from the last one shown and whose version range includes this
    // program. A maximum of 0 or less, as when the entry is missing, means no upper bound: minimum
    // 5 and maximum 0 fit version 7.
    if (checkNewsAtStart && notice.news.valid && !notice.newsId.empty() && notice.newsId != lastNoticeId &&
        notice.newsMinVersion <= programVersion &&
        (notice.newsMaxVersion <= 0 || notice.newsMaxVersion >= programVersion))
        return SilentNotice::Announcement;
    return SilentNotice::None;
}

void setUpdateDownloadLimits(const DownloadLimits& limits)
{
    g_downloadLimits = limits;
}

DownloadLimits updateDownloadLimits()
{
    return g_downloadLimits;
}

// Cuts incoming bytes into pieces of kPieceSize, so the result does not depend on how the data was
// split on arrival. The incomplete rest waits for the next call or for finish(). False means that
// no more data is wanted.
bool UpdateInfoCollector::add(std::string_view bytes)
{
    if (stopped_) return false;
    pending_.append(bytes);
    size_t used = 0;
    while (!stopped_ && pending_.size() - used >= kPieceSize) {
        takePiece(std::string_view(pending_).substr(used, kPieceSize));
        used += kPieceSize;
    }
    pending_.erase(0, used);
    if (stopped_) pending_.clear();
    return !stopped_;
}

std::string UpdateInfoCollector::finish()
{
    // The last piece may be shorter than kPieceSize and is taken here; after a stop nothing is
    // added.
    if (!stopped_ && !pending_.empty()) takePiece(pending_);
    pending_.clear();
    return text_;
}

void UpdateInfoCollector::takePiece(std::string_view piece)
{
    if (text_.size() + piece.size() <= kLimit) {
        // A zero byte drops the rest of its own piece only; the next piece is appended right
        // after.
        text_.append(piece.substr(0, piece.find('\0')));
        return;
    }
    stopped_ = true;
    const size_t lf = text_.find('\n');
    // Past the limit the text shrinks to its first line, which is enough to read the latest
    // version. If no line break has arrived yet, nothing is kept.
    text_ = lf == std::string::npos ? std::string() : text_.substr(0, lf);
}
