#include "core/pictures/ImageCodec.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <new>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include "core/pictures/JpegRows.h"
#include "core/pictures/PngRows.h"
#include "platform/FileAccess.h"
#include "platform/FileReasons.h"
#include "platform/Format.h"
#include "platform/Strings.h"

namespace {

// Qt's readers may take a little more than the bound (MiB), which a picture's header has been
// checked against: this catches a reader that builds another kind of picture than it announced.
constexpr int kDecodeAllocationLimitMiB = static_cast<int>(kMaxDecodeWorkBytes >> 20) + 1;

// "The file is not a picture of a known format."
constexpr int kUnknownFormatString = 923;
// "The picture data is damaged or cut short." (a format the reader cannot name)
constexpr int kDamagedUnnamedDataString = 982;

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

// Refuses a stored picture of `w` x `h` pixels beyond the bound or not admitted by `limits`,
// before any of its pixels is decoded: true (with `result` filled in) when refused.
bool refuseStoredPicture(int w, int h, const PictureLimits& limits, DecodedPicture& result)
{
    if (!sourcePictureFits(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) {
        result.status = ImageLoadStatus::TooLarge;
        result.reason = pictureTooLargeReason(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h));
        return true;
    }
    if (limits.admitStored) {
        result.reason = limits.admitStored(w, h);
        if (!result.reason.empty()) {
            result.status = ImageLoadStatus::Refused;
            return true;
        }
    }
    return false;
}

namespace {

// The decoded picture as RGB rows of tw x th, sampled nearest-neighbour when it is larger. A band
// of rows is converted at a time, so the conversion never holds a second copy of the picture.
std::unique_ptr<CRGBImage> rowsFromImage(const QImage& image, int tw, int th, bool rawChannels)
{
    const int w = image.width();
    const int h = image.height();
    const bool sampled = tw != w || th != h;
    auto out = std::make_unique<CRGBImage>();
    out->width = tw;
    out->height = th;
    out->pixels.reserve(out->byteCount());
    std::vector<int> columns(static_cast<std::size_t>(tw));
    for (int x = 0; x < tw; ++x)
        columns[static_cast<std::size_t>(x)] = sampled ? nearestSourceIndex(x, tw, w) : x;
    constexpr int kBandRows = 64;
    QImage band;
    int bandStart = -1;
    for (int ty = 0; ty < th; ++ty) {
        const int sy = sampled ? nearestSourceIndex(ty, th, h) : ty;
        if (bandStart < 0 || sy < bandStart || sy >= bandStart + band.height()) {
            bandStart = sy;
            band = image.copy(0, sy, w, std::min(kBandRows, h - sy));
            if (rawChannels && band.format() == QImage::Format_ARGB32)
                band.reinterpretAsFormat(QImage::Format_RGB32); // the colour as stored, alpha ignored
            band = band.convertToFormat(QImage::Format_RGB888);
            if (band.isNull())
                return nullptr;
        }
        const std::uint8_t* row = band.constScanLine(sy - bandStart);
        const std::size_t at = out->pixels.size();
        out->pixels.resize(at + static_cast<std::size_t>(tw) * 3);
        std::uint8_t* dst = out->pixels.data() + at;
        if (!sampled) {
            std::copy_n(row, static_cast<std::size_t>(tw) * 3, dst);
            continue;
        }
        for (int x = 0; x < tw; ++x, dst += 3)
            std::copy_n(row + static_cast<std::size_t>(columns[static_cast<std::size_t>(x)]) * 3, 3, dst);
    }
    return out;
}

// Qt's readers build the picture whole (at the scaled size where they can scale while decoding)
// before it is sampled into its kept size. Refuses, before any pixel is read, a picture whose
// whole form would take more than kMaxDecodeWorkBytes: true (with `result` filled in) when refused.
bool refuseForReaderMemory(const QImageReader& reader, QSize stored, DecodedPicture& result)
{
    const QSize built = reader.scaledSize().isValid() ? reader.scaledSize() : stored;
    const QImage::Format format = reader.imageFormat();
    // A reader that does not say builds 32-bit pixels, as most do.
    const int bitsPerPixel = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(built.width()) * static_cast<std::uint64_t>(bitsPerPixel) + 31) / 32 * 4;
    const std::uint64_t bytes = rowBytes * static_cast<std::uint64_t>(built.height());
    if (bytes <= kMaxDecodeWorkBytes)
        return false;
    result.status = ImageLoadStatus::TooLarge;
    result.reason = decodeMemoryReason(static_cast<std::uint64_t>(stored.width()), static_cast<std::uint64_t>(stored.height()), bytes);
    return true;
}

// Decodes with Qt's readers. Where the reader can scale while decoding it is asked to.
DecodedPicture decodeWithQt(QIODevice& device, const QByteArray& formatHint, const PictureLimits& limits)
{
    DecodedPicture result;
    // The format as the messages name it, from the hint or else the data.
    const QByteArray kind = (formatHint.isEmpty() ? QImageReader::imageFormat(&device) : formatHint).toUpper();
    QImageReader reader(&device, formatHint);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kDecodeAllocationLimitMiB);
    if (!reader.canRead()) {
        result.status = ImageLoadStatus::CannotOpen;
        result.reason = loadString(kUnknownFormatString);
        return result;
    }
    const QSize size = reader.size();
    int tw = size.width();
    int th = size.height();
    bool admitted = false;
    if (size.isValid() && !size.isEmpty()) {
        result.sourceWidth = size.width();
        result.sourceHeight = size.height();
        fitPictureToLimits(tw, th, limits);
        if ((tw != size.width() || th != size.height()) && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(QSize(tw, th));
        if (sourcePictureFits(static_cast<std::uint64_t>(size.width()), static_cast<std::uint64_t>(size.height())) &&
            refuseForReaderMemory(reader, size, result))
            return result;
        if (refuseStoredPicture(size.width(), size.height(), limits, result))
            return result;
        if (limits.admit) {
            result.reason = limits.admit(tw, th);
            if (!result.reason.empty()) {
                result.status = ImageLoadStatus::Refused;
                return result;
            }
        }
        admitted = true;
    }
    QImage image;
    try {
        image = reader.read();
    } catch (const std::bad_alloc&) {
        result.status = ImageLoadStatus::NoMemory;
        result.reason = formatString(kNoMemoryForPictureString, {tw, th});
        return result;
    }
    if (image.isNull()) {
        // The reader's own words are English and of no use to the person: the format is named.
        result.status = ImageLoadStatus::CannotDecode;
        result.reason = kind.isEmpty() ? loadString(kDamagedUnnamedDataString)
                                       : formatString(kDamagedDataString, {kind.toStdString()});
        return result;
    }
    if (!admitted) {
        result.sourceWidth = tw = image.width();
        result.sourceHeight = th = image.height();
        if (refuseStoredPicture(tw, th, limits, result))
            return result;
        fitPictureToLimits(tw, th, limits);
        if (limits.admit) {
            result.reason = limits.admit(tw, th);
            if (!result.reason.empty()) {
                result.status = ImageLoadStatus::Refused;
                return result;
            }
        }
    }
    try {
        result.image = rowsFromImage(image, tw, th, limits.rawChannels);
    } catch (const std::bad_alloc&) {
        result.image.reset();
    }
    if (!result.image) {
        result.status = ImageLoadStatus::NoMemory;
        result.reason = formatString(kNoMemoryForPictureString, {tw, th});
        return result;
    }
    result.status = ImageLoadStatus::Ok;
    result.downsampled = tw != result.sourceWidth || th != result.sourceHeight;
    return result;
}

} // namespace

DecodedPicture decodePictureFile(const std::filesystem::path& path, const PictureLimits& limits)
{
    DecodedPicture result;
    std::uint64_t bytes = 0;
    std::FILE* opened = openRegularFile(path, kMaxPictureFileBytes, &bytes);
    if (opened == nullptr) {
        result.status = ImageLoadStatus::CannotOpen;
        result.reason = openFailureReason(errno, kMaxPictureFileBytes);
        return result;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(opened, std::fclose);
    std::uint8_t head[8] = {};
    const std::size_t headBytes = std::fread(head, 1, sizeof head, file.get());
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
        result.status = ImageLoadStatus::CannotOpen;
        result.reason = systemErrorReason(errno);
        return result;
    }
    if (hasPngSignature({head, headBytes}))
        return decodePngPicture(file.get(), {}, limits);
    if (hasJpegSignature({head, headBytes}))
        return decodeJpegPicture(file.get(), {}, limits);
    // Named after the path, so the reader picks its handler by the extension as it does for a
    // file name, but reading the descriptor checked above.
    QFile device(QString::fromStdString(path.string()));
    errno = 0;
    if (!device.open(fileno(file.get()), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        result.status = ImageLoadStatus::CannotOpen;
        result.reason = systemErrorReason(errno != 0 ? errno : EIO);
        return result;
    }
    return decodeWithQt(device, QByteArray(), limits);
}

QSize pictureFileSize(const std::filesystem::path& path)
{
    std::uint64_t bytes = 0;
    const int fd = openRegularFileDescriptor(path, kMaxPictureFileBytes, &bytes);
    if (fd < 0)
        return {};
    // Named after the path, so the reader picks its handler by the extension as it does for a
    // file name (TGA has no signature), but reading the descriptor checked above.
    QFile device(QString::fromStdString(path.string()));
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return QImageReader(&device).size();
}

DecodedPicture decodePictureBytes(std::span<const std::uint8_t> bytes, const std::string& formatHint,
                                  const PictureLimits& limits)
{
    if (hasPngSignature(bytes))
        return decodePngPicture(nullptr, bytes, limits);
    if (hasJpegSignature(bytes))
        return decodeJpegPicture(nullptr, bytes, limits);
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return decodeWithQt(buffer, QByteArray::fromStdString(formatHint), limits);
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
