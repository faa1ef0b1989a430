#pragma once

// A COLORREF (0x00BBGGRR, as the options, display colours and pattern records keep colours) as
// Qt's QColor and back.

#include <cstdint>

#include <QColor>

// The COLORREF as a QColor of `alpha`.
inline QColor qColorFromColorRef(std::uint32_t c, int alpha = 255)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF),
                  alpha);
}

// The colour's red, green and blue as a COLORREF (its alpha is left out).
inline std::uint32_t colorRefFromQColor(const QColor& c)
{
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}
