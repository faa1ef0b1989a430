/*
 * Loads numbered PNG pictures and cuts toolbar strips into button icons. loadToolbarImages gets a
 * bar's strip through loadPngResource, scales it once, makes a grey twin with greyCopy and gives
 * each action its cell from both. The size functions turn a screen resolution into picture and
 * button sizes.
 */
#include "app/ToolbarImages.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/CommandTable.h"
#include "app/Language.h"
#include "core/paths/PathUtils.h"

// The pictures are compiled into the program's library; a static library needs them registered.
static void registerPictures()
{
    // The static makes the registration run once, at the first picture asked for. Q_INIT_RESOURCE
    // must not be used inside a namespace, so this function stands at file level.
    static const bool done = [] {
        Q_INIT_RESOURCE(plivota_images);
        return true;
    }();
    (void)done;
}

QImage loadPngResource(int id)
{
    registerPictures();
    const QString name = QStringLiteral("%1.png").arg(id);
    const std::string code = uiLanguageCode();
    if (code != "en") {
        // The directory is joined without a separator, so it has to end in one. Language "de" and
        // id 5 give "png_de/5.png" below it.
        const QString localized = QString::fromStdString(getModuleDirectory()) + QStringLiteral("png_") +
                                  QString::fromStdString(code) + QLatin1Char('/') + name;
        QImage image;
        // A localized file that is missing or does not decode falls through to the built-in
        // picture.
        if (QFile::exists(localized) && image.load(localized, "PNG")) return image;
    }
    QImage image;
    if (!image.load(QStringLiteral(":/png/") + name, "PNG")) return QImage();
    return image;
}

QImage greyCopy(const QImage& source)
{
    // This format stores each pixel as one QRgb, which the cast of the scan line below relies on.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Pure red (255, 0, 0) gives 76.
            const int grey = static_cast<int>(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
    return image;
}

int buttonImageSize(double dpi, bool large)
{
    float size = 20.0f * static_cast<float>(dpi / 96.0);
    // The limits apply before the enlargement, so a large picture can reach 60. At 120 dpi the
    // size is 25, or 37 when large (37.5 truncated).
    size = std::clamp(size, 20.0f, 40.0f);
    int pixels = static_cast<int>(size);
    if (large) pixels = static_cast<int>(pixels * 1.5);
    return pixels;
}

QSize toolButtonSize(int imageSize, double dpi)
{
    // At 120 dpi a 25 pixel picture gets a 33 x 35 button: 8.75 is cut to 8, and 10 stays.
    return QSize(imageSize + static_cast<int>(std::trunc(7.0 * dpi / 96.0)),
                 imageSize + static_cast<int>(std::trunc(8.0 * dpi / 96.0)));
}

void loadToolbarImages(QToolBar* bar, int barId, int imageSize, double dpi)
{
    bar->setIconSize(QSize(imageSize, imageSize));
    const QSize button = toolButtonSize(imageSize, dpi);
    const QImage strip = loadPngResource(toolbarPictureResource(barId));
    const int count = strip.isNull() ? 0 : strip.width() / 40;
    QImage scaled;
    if (count > 0)
        scaled = strip.convertToFormat(QImage::Format_ARGB32)
                     .scaled(count * imageSize, imageSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage grey = scaled.isNull() ? QImage() : greyCopy(scaled);
    for (const ToolbarButton& b : toolbarButtons(barId)) {
        if (b.commandId == 0) continue;
        QAction* action = bar->findChild<QAction*>(QStringLiteral("cmd_%1").arg(b.commandId));
        // The action may hang on the bar's parent instead of the bar.
        if (!action) action = bar->parentWidget()->findChild<QAction*>(QStringLiteral("cmd_%1").arg(b.commandId));
        if (!action) continue;
        // Done before the picture check, so buttons without a picture get the same size.
        if (QWidget* w = bar->widgetForAction(action)) w->setFixedSize(button);
        if (b.pictureOrWidth >= count) continue;
        QIcon icon;
        const QRect cell(b.pictureOrWidth * imageSize, 0, imageSize, imageSize);
        icon.addPixmap(QPixmap::fromImage(scaled.copy(cell)), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(grey.copy(cell)), QIcon::Disabled);
        action->setIcon(icon);
    }
}
