#include "core/ImageCodec.h"

#include <algorithm>
#include <cctype>
#include <new>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

namespace {

// Decoded pictures may take up to this much memory (MiB); Qt's default is 256.
constexpr int kDecodeAllocationLimitMiB = 2048;

QString toQString(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

QImage createBitmapFromRGB(const CRGBImage& image)
{
    if (image.empty() || image.pixels.size() < image.byteCount())
        return QImage();
    QImage out(image.width, image.height, QImage::Format_RGB888);
    if (out.isNull())
        return QImage();
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.pixel(0, y), rowBytes, out.scanLine(y));
    return out;
}

bool readBitmapPixels(const QImage& bitmap, CRGBImage& target)
{
    if (bitmap.isNull())
        return false;
    const QImage rgb = bitmap.format() == QImage::Format_RGB888 ? bitmap : bitmap.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return false;
    target = CRGBImage(rgb.width(), rgb.height());
    const std::size_t rowBytes = static_cast<std::size_t>(rgb.width()) * 3;
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), rowBytes, target.pixel(0, y));
    return true;
}

LoadedImage loadImageFile(const std::filesystem::path& path, int sideLimit)
{
    LoadedImage result;
    QImageReader reader(toQString(path));
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kDecodeAllocationLimitMiB);
    if (!reader.canRead()) {
        result.status = ImageLoadStatus::CannotOpen;
        return result;
    }
    QImage image;
    try {
        image = reader.read();
    } catch (const std::bad_alloc&) {
        result.status = ImageLoadStatus::NoMemory;
        return result;
    }
    if (image.isNull()) {
        result.status = ImageLoadStatus::CannotDecode;
        return result;
    }
    int w = image.width();
    int h = image.height();
    limitImageSize(w, h, sideLimit);
    if (w != image.width() || h != image.height()) {
        CRGBImage full;
        if (!readBitmapPixels(image, full)) {
            result.status = ImageLoadStatus::NoMemory;
            return result;
        }
        image = QImage();
        image = createBitmapFromRGB(resampleNearest(full, w, h));
        if (image.isNull()) {
            result.status = ImageLoadStatus::NoMemory;
            return result;
        }
        result.downsampled = true;
    }
    result.status = ImageLoadStatus::Ok;
    result.image = std::move(image);
    return result;
}

std::string imageMimeTypeForPath(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "png")
        return "image/png";
    if (ext == "bmp")
        return "image/bmp";
    if (ext == "gif")
        return "image/gif";
    if (ext == "tif" || ext == "tiff")
        return "image/tiff";
    return {};
}

bool encodeBitmapForPath(const QImage& bitmap, const std::filesystem::path& path, QByteArray& bytes)
{
    const std::string mime = imageMimeTypeForPath(path.string());
    if (mime.empty() || bitmap.isNull())
        return false;
    const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(QByteArray::fromStdString(mime));
    if (formats.isEmpty())
        return false;
    bytes.clear();
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&buffer, formats.front());
    return writer.write(bitmap);
}

bool saveBitmapToFile(const QImage& bitmap, const std::filesystem::path& path)
{
    const std::string mime = imageMimeTypeForPath(path.string());
    if (mime.empty() || bitmap.isNull())
        return false;
    QByteArray format;
    for (const QByteArray& candidate : QImageWriter::imageFormatsForMimeType(QByteArray::fromStdString(mime))) {
        format = candidate;
        break;
    }
    if (format.isEmpty())
        return false;
    QImageWriter writer(toQString(path), format);
    return writer.write(bitmap);
}
