#include "core/ui/OutsideText.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

namespace {

// Room kept free around a window for its frame and the desktop's panels.
constexpr int kFrameMargin = 64;
// The widest a message's text is let to wrap in, as the message box itself limits it.
constexpr int kMessageWidth = 1000;

} // namespace

QSize windowRoom(const QWidget* near)
{
    QScreen* screen = near ? near->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    return QSize(std::max(200, available.width() - kFrameMargin), std::max(150, available.height() - kFrameMargin));
}

QString elideOneLine(const QString& text, const QFont& font, int width)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return QFontMetrics(font).elidedText(line, Qt::ElideRight, std::max(1, width));
}

QString fitMessageText(const QString& text, const QFont& font, QSize room, bool* cut)
{
    const QFontMetrics metrics(font);
    // The message box's own width limit; it breaks a line anywhere rather than pass it.
    const int width = std::min(kMessageWidth, std::max(room.width() / 2, room.width() - 480));
    const int height = room.height() / 2;
    // Measuring a very long text costs more than cutting it: only a text that could fit is measured.
    const qsizetype mostCharacters = qsizetype(width / std::max(1, metrics.averageCharWidth()) + 1) *
                                     qsizetype(height / std::max(1, metrics.lineSpacing()) + 1);
    if (text.size() <= mostCharacters) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
        if (needed.height() <= height) {
            if (cut) *cut = false;
            return text;
        }
    }
    if (cut) *cut = true;
    const int lines = std::max(1, height / std::max(1, metrics.lineSpacing()) - 1);
    QStringList shown;
    qsizetype from = 0;
    while (shown.size() < lines && from <= text.size()) {
        qsizetype to = text.indexOf(QLatin1Char('\n'), from);
        if (to < 0) to = text.size();
        // A line is elided from at most what the width could show, not from all of it.
        const QString line = text.mid(from, std::min<qsizetype>(to - from, 4 * mostCharacters / lines + 8));
        shown << metrics.elidedText(line, Qt::ElideRight, width);
        if (to >= text.size()) break;
        from = to + 1;
    }
    shown << QStringLiteral("\u2026");
    return shown.join(QLatin1Char('\n'));
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
