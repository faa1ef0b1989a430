#pragma once

#include <cstdint>

// The eleven display colours of the "Color" settings page (COLORREF 0x00BBGGRR):
// 0 faces without material, 1 mountain edge, 2 valley edge, 3 single-sided edge, 4 user-specified
// open edge, 5 and 6 kept for files only, 7 and 8 the model window background (top, bottom),
// 9 edit handles, 10 edge IDs. Stored as "color_%d".
constexpr int kDisplayColorCount = 11;

extern std::uint32_t g_displayColors[kDisplayColorCount];
extern const std::uint32_t g_defaultDisplayColors[kDisplayColorCount];

// Where colour 0 goes besides the table: the built-in material (for faces without a material) of
// the current document's model. Installed by the document layer; returns the sink it replaces.
using FaceColorSink = void (*)(std::uint32_t color);
FaceColorSink setFaceColorSink(FaceColorSink sink);

// Thin holder of the table, as the settings pages and views know it. An index outside 0..10
// reads as black and is not written.
class CColorHolder {
public:
    virtual ~CColorHolder() = default;

    static std::uint32_t getDisplayColor(int index);
    static std::uint32_t getDefaultDisplayColor(int index);
    // Stores the colour; colour 0 also goes to the current model's built-in material.
    static void setDisplayColor(int index, std::uint32_t color);
    // Restores all eleven defaults; the model's built-in material becomes white.
    static void resetDisplayColors();
    // Sets the current OpenGL colour from an entry (alpha 255, or 128 for the Alpha form).
    static void glColorByIndex(int index);
    static void glColorByIndexAlpha(int index);
};

inline std::uint32_t getDisplayColor(int index) { return CColorHolder::getDisplayColor(index); }
inline std::uint32_t getDefaultDisplayColor(int index) { return CColorHolder::getDefaultDisplayColor(index); }
inline void setDisplayColor(int index, std::uint32_t color) { CColorHolder::setDisplayColor(index, color); }
inline void resetDisplayColors() { CColorHolder::resetDisplayColors(); }

// Channels of a COLORREF.
inline std::uint8_t colorRed(std::uint32_t c) { return static_cast<std::uint8_t>(c & 0xFF); }
inline std::uint8_t colorGreen(std::uint32_t c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
inline std::uint8_t colorBlue(std::uint32_t c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

// A line or text colour as the screen shows it on the dark backgrounds of Dark Mode: a colour
// too dark to read there gets the opposite lightness with the same hue and chroma (black becomes
// white, dark red light red); a light colour stays. Printing and export keep the stored colours.
std::uint32_t readableOnDark(std::uint32_t color);
