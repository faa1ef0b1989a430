#pragma once

// Text from outside the program (server answers, file contents, catalog entries) in windows that
// fit the screen: a window shows such text within the screen's room, long text scrolls or is cut
// to what fits, and a one-line place (a window title) gets the text elided.

#include <QSize>
#include <QString>

class QFont;
class QWidget;

// The room a window may take on the screen `near` is on (the primary screen without one): the
// screen's available area less a margin for the window frame.
QSize windowRoom(const QWidget* near = nullptr);

// `text` on one line (line breaks as spaces), elided at its end to at most `width` pixels in
// `font`.
QString elideOneLine(const QString& text, const QFont& font, int width);

// What a message shows of `text` in a window of at most `room`: the text as it is when it fits
// with its lines wrapped; otherwise its first lines, each elided to the width, that fill about
// half the height, followed by an ellipsis line. `cut` tells whether the text was shortened.
QString fitMessageText(const QString& text, const QFont& font, QSize room, bool* cut = nullptr);


class QLabel;

// A label that shows `text` as plain text, whatever it holds: the program's labels show texts
// from the language catalogs, files and the server, never markup, pictures or links.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

// `text` as a tool tip shows it: the window system's tool tips take text that looks like markup
// as markup, so such a text is given to them escaped; any other text stays as it is.
QString plainToolTip(const QString& text);
