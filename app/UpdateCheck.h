#pragma once

// The update and announcement check: the maker's server names the latest released version in a
// small text document, which may also carry an update notice and an announcement. The download,
// the document's parser and the rules that decide what is shown are plain functions here; the
// check itself runs them and talks to the user.

#include <QUrl>
#include <map>
#include <string>
#include <string_view>

class QWidget;

// The version of this program that the document is compared with.
inline constexpr int kProgramVersion = 337;

// Where the document comes from and which web domain its addresses must lie in. Both are
// program settings (profile section "UpdateCheck", values "InfoAddress" and "TrustedDomain")
// with built-in defaults.
struct UpdateCheckSettings {
    std::string infoAddress;
    std::string trustedDomain;
};
UpdateCheckSettings updateCheckSettings();
UpdateCheckSettings defaultUpdateCheckSettings();

// ---------------------------------------------------------------------------------------------
// The document

// Entries of one section of the document: lower-case key to value.
using NoticeSection = std::map<std::string, std::string>;

struct NoticeItem {
    bool valid = false;  // the announcement: it has a text and an accepted address
    std::string text;    // UTF-8
    std::string title;   // UTF-8
    std::string url;     // only an address isTrustedNoticeUrl accepted
};

struct UpdateNotice {
    int latestVersion = 0;
    std::string fallbackUrl;  // fourth word of the first line (at most 1023 characters)
    int extLevel = 0;         // sections are read only when greater than 0
    NoticeItem update;        // section "UPDATE"
    NoticeItem news;          // section "NEWS"
    std::string newsId;
    int newsMinVersion = 0;
    int newsMaxVersion = 0;
};

// Parses the downloaded document. False when its first line is refused (no format number 1
// followed by a version number); `notice` is then left as far as it was filled.
// `languageCode` is the two-letter code of the interface language ("de", "en", ...).
bool parseUpdateInfo(std::string_view document, std::string_view languageCode, std::string_view trustedDomain,
                     UpdateNotice& notice);

// The display text of `key`: the value of "<key>.<languageCode>", else of "<key>.default",
// else empty. A present value is used even when empty; invalid UTF-8 gives an empty text;
// every backslash followed by "n" becomes CR LF.
std::string noticeItemText(const NoticeSection& section, std::string_view key, std::string_view languageCode);
// The value of `key` read as a decimal integer the way the C library reads one (leading
// blanks, a sign, digits; anything else ends it); 0 when absent.
int noticeItemInt(const NoticeSection& section, std::string_view key);

// The address parsed strictly when it is one the program may open for the maker: valid, the
// https scheme, no user name, no port, and a host that is `trustedDomain` or one of its
// sub-domains. An empty QUrl otherwise. Callers open exactly the returned QUrl.
QUrl trustedNoticeUrl(std::string_view address, std::string_view trustedDomain);
bool isTrustedNoticeUrl(std::string_view address, std::string_view trustedDomain);

// The web page for an update: the update section's address, else the first line's address when
// it is accepted, else empty.
std::string updatePageUrl(const UpdateNotice& notice, std::string_view trustedDomain);

// ---------------------------------------------------------------------------------------------
// What is shown

// The interactive check's report of a read document.
struct InteractiveReport {
    bool newVersion = false;  // false: message 282, nothing to open
    std::string text;         // the update text; empty means message 289
    std::string pageUrl;      // opened after Yes when not empty
};
InteractiveReport interactiveReport(const UpdateNotice& notice, std::string_view trustedDomain,
                                    int programVersion = kProgramVersion);

// The silent check at start: the first rule that applies.
enum class SilentNotice { None, Update, Announcement };
SilentNotice chooseSilentNotice(const UpdateNotice& notice, bool checkNewVersionAtStart, bool checkNewsAtStart,
                                const std::string& lastNoticeId, int programVersion = kProgramVersion);

// ---------------------------------------------------------------------------------------------
// The download

// How long the download may take: each network operation (connecting, sending, each wait for
// data) and the whole download.
struct DownloadLimits {
    int operationTimeoutMs = 5000;
    int overallDeadlineMs = 20000;
};
// The limits the check uses (tests shorten them).
void setUpdateDownloadLimits(const DownloadLimits& limits);
DownloadLimits updateDownloadLimits();

// Collects the body of the answer the way the program reads it: in pieces of 4096 bytes, each
// piece taken up to its first zero byte, as long as the text so far and the piece's byte count
// stay within 65536 bytes. Once a piece would pass that, reading stops and only the text before
// the first LF of what was taken is kept (nothing when it holds no LF).
class UpdateInfoCollector {
public:
    static constexpr size_t kPieceSize = 4096;
    static constexpr size_t kLimit = 65536;

    // The next bytes of the body; false once reading must stop.
    bool add(std::string_view bytes);
    // The end of the body (the last short piece counts); returns the text.
    std::string finish();
    bool stopped() const { return stopped_; }

private:
    void takePiece(std::string_view piece);

    std::string pending_;
    std::string text_;
    bool stopped_ = false;
};

// One GET of `address` (https, or http to this machine only), no cache read or write, TLS
// verified, redirects followed only to https. The window keeps painting while it waits; user
// input waits. True when `out` holds a non-empty text; false on no connection, a time-out, a
// final status of 300 or more, a refused redirect or an empty body.
bool downloadUpdateInfo(const QUrl& address, std::string& out, const DownloadLimits& limits = updateDownloadLimits());

// ---------------------------------------------------------------------------------------------
// The check

// Runs the check with the program's settings: false when the download failed or the document
// was refused. Interactive: every outcome is reported (a failure only with `reportFailure`).
// Silent: only an update notice or an announcement, by the start-up options.
bool runUpdateCheck(QWidget* parent, bool interactive, bool reportFailure = true);
