#pragma once

#include <string>

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QImage>

// The MD5 of a picture's pixels as 32-bit RGB, row by row (for pictures pinned by their digest).
// Header-only: the shared test support does not link Qt's GUI module, the picture tests do.
inline std::string md5OfImage(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = 0; y < rgb.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 4));
    return hash.result().toHex().toStdString();
}
