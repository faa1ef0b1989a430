#pragma once

// Pictures of the toolbars and dialogs: PNG resources by number, the grey copy of disabled
// buttons and the button sizes for a screen resolution.

#include <QImage>
#include <QSize>

class QToolBar;

// The PNG resource `id` of the current language (a language folder beside the program may
// carry its own), else the program's own; a null image when there is none.
QImage loadPngResource(int id);
// Every pixel's red, green and blue become trunc(0.299 R + 0.587 G + 0.114 B); alpha stays.
QImage greyCopy(const QImage& image);
// The picture size of toolbar buttons: 20 x dpi / 96 within 20..40, times 1.5 for large ones.
int buttonImageSize(double dpi, bool large);
// The size of a toolbar button for a picture size at a screen resolution.
QSize toolButtonSize(int imageSize, double dpi);
// Sets the pictures of a toolbar's buttons from the strip `pngId` (pictures 40 pixels wide,
// scaled to `imageSize`), with grey copies for disabled buttons. Positions follow the bar's
// table; a missing strip leaves the buttons without pictures.
void loadToolbarImages(QToolBar* bar, int barId, int imageSize, double dpi);
