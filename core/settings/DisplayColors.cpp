#include "core/settings/DisplayColors.h"

#include <GL/gl.h>

#include <algorithm>


const std::uint32_t g_defaultDisplayColors[kDisplayColorCount] = {
    0xFFFFFF, // faces without material
    0xFF0000, // mountain edge (blue)
    0xFFFF00, // valley edge (cyan)
    0x0000FF, // single-sided edge (red)
    0x0064FF, // user-specified open edge (orange)
    0x00D9D9, // kept for files
    0x0000FF, // kept for files
    0xFFFFFF, // model window background, top
    0xC8DCDC, // model window background, bottom
    0x0000FF, // edit handles
    0x000000, // edge ID
};

std::uint32_t g_displayColors[kDisplayColorCount] = {
    0xFFFFFF, 0xFF0000, 0xFFFF00, 0x0000FF, 0x0064FF, 0x00D9D9, 0x0000FF, 0xFFFFFF, 0xC8DCDC, 0x0000FF, 0x000000,
};

namespace {

FaceColorSink g_faceColorSink = nullptr;

bool validIndex(int index) { return index >= 0 && index < kDisplayColorCount; }

void sendFaceColor(std::uint32_t color)
{
    if (g_faceColorSink != nullptr)
        g_faceColorSink(color);
}

} // namespace

FaceColorSink setFaceColorSink(FaceColorSink sink)
{
    FaceColorSink old = g_faceColorSink;
    g_faceColorSink = sink;
    return old;
}

std::uint32_t CColorHolder::getDisplayColor(int index)
{
    return validIndex(index) ? g_displayColors[index] : 0;
}

std::uint32_t CColorHolder::getDefaultDisplayColor(int index)
{
    return validIndex(index) ? g_defaultDisplayColors[index] : 0;
}

void CColorHolder::setDisplayColor(int index, std::uint32_t color)
{
    if (!validIndex(index))
        return;
    g_displayColors[index] = color;
    if (index == 0)
        sendFaceColor(color);
}

void CColorHolder::resetDisplayColors()
{
    for (int i = 0; i < kDisplayColorCount; ++i)
        g_displayColors[i] = g_defaultDisplayColors[i];
    sendFaceColor(0xFFFFFF);
}

void CColorHolder::glColorByIndex(int index)
{
    std::uint32_t c = getDisplayColor(index);
    glColor3ub(colorRed(c), colorGreen(c), colorBlue(c));
}

void CColorHolder::glColorByIndexAlpha(int index)
{
    std::uint32_t c = getDisplayColor(index);
    glColor4ub(colorRed(c), colorGreen(c), colorBlue(c), 128);
}

std::uint32_t readableOnDark(std::uint32_t color)
{
    const int r = colorRed(color), g = colorGreen(color), b = colorBlue(color);
    // Relative luminance (Rec. 709 weights) on the 0..255 scale.
    const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    if (luminance >= 96.0)
        return color;
    // max + min = 2 x lightness: shifting every channel by 255 - max - min mirrors the lightness
    // and keeps max - min (the chroma) and the hue.
    const int shift = 255 - std::max({r, g, b}) - std::min({r, g, b});
    const auto channel = [shift](int c) { return static_cast<std::uint32_t>(std::clamp(c + shift, 0, 255)); };
    return channel(r) | channel(g) << 8 | channel(b) << 16;
}
