/*
 * Turns the selected texts and images of a pattern into a byte block, and parses such a block back
 * into plain structs. Copying runs from clipboardBlockFromSelection, which takes the fields out of
 * the pattern, to writeClipboardBlock, which stores them one after another. Reading runs through a
 * single Reader whose position is shared by the read helpers. They take the fields in exactly the
 * order the writer puts them, so a change on one side needs the same change on the other. The
 * first read that fails ends the parse and drops everything read until then.
 */
#include "core/document/ClipboardFormat.h"

#include <cmath>
#include <cstring>

#include "core/model/Material.h"
#include "core/pattern/Pattern.h"
#include "platform/TextEncoding.h"

namespace {

// Smallest possible records: a text with empty strings and no line, an image of 0 x 0.
constexpr std::size_t kMinTextRecord = 4 * 8 + 4 + 1 + 4 + 4 + 4;
// Four doubles and two 32-bit sizes make 40 bytes. The text minimum above comes to 49, its single
// byte being the length of an empty face name.
constexpr std::size_t kMinImageRecord = 4 * 8 + 4 + 4;

void putU8(std::vector<std::uint8_t>& out, std::uint8_t v)
{
    out.push_back(v);
}

// The width of the stored field is the width of T, so callers cast the value or name T where the
// field size must be fixed.
template <typename T>
void putLE(std::vector<std::uint8_t>& out, T v)
{
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    // Stored little-endian whatever the host; the program runs on little-endian machines.
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void putDouble(std::vector<std::uint8_t>& out, double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    putLE(out, bits);
}

// A cursor over a buffer that the caller owns. Every advance is checked against remaining() first,
// so pos_ never passes size_ and the subtraction there cannot wrap. A read that runs short leaves
// the position where it was.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t remaining() const { return size_ - pos_; }

    template <typename T>
    bool get(T& v)
    {
        if (remaining() < sizeof(T))
            return false;
        std::memcpy(&v, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }

    // Also fails on NaN and infinity, after the eight bytes are consumed, so the boxes of an
    // accepted block hold finite numbers only.
    bool getDouble(double& v)
    {
        std::uint64_t bits = 0;
        if (!get(bits))
            return false;
        std::memcpy(&v, &bits, sizeof v);
        return std::isfinite(v);
    }

    // Hands out a pointer into the buffer without copying, so it is valid only as long as the
    // caller's data.
    bool getBytes(std::size_t n, const std::uint8_t*& out)
    {
        if (remaining() < n)
            return false;
        out = data_ + pos_;
        pos_ += n;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The framework's length prefix; `wide` is set when the Unicode marker precedes it.
bool readStringLength(Reader& r, std::uint64_t& length, bool& wide)
{
    wide = false;
    // Two rounds at most: the first may find the wide marker, the second must then find the
    // length. The bytes FF FE FF 03 give a wide string of 3 units; FF 2C 01 gives a narrow one of
    // 300 bytes.
    for (int markers = 0; markers < 2; ++markers) {
        std::uint8_t b = 0;
        if (!r.get(b))
            return false;
        if (b < 0xFF) {
            length = b;
            return true;
        }
        std::uint16_t w = 0;
        if (!r.get(w))
            return false;
        if (w == 0xFFFE) {
            if (wide)
                return false; // a second marker is not a length
            wide = true;
            continue;
        }
        if (w < 0xFFFF) {
            length = w;
            return true;
        }
        std::uint32_t d = 0;
        if (!r.get(d))
            return false;
        if (d < 0xFFFFFFFFu) {
            length = d;
            return true;
        }
        return r.get(length);
    }
    return false;
}

bool readString(Reader& r, std::string& out, int codePage)
{
    std::uint64_t length = 0;
    bool wide = false;
    if (!readStringLength(r, length, wide))
        return false;
    const std::uint64_t bytes = wide ? length * 2 : length;
    // The length is compared before doubling as well, because length * 2 can wrap: a wide length
    // of 2^63 gives 0 bytes and would pass the second test alone.
    if ((wide && length > r.remaining() / 2) || bytes > r.remaining())
        return false;
    const std::uint8_t* p = nullptr;
    if (!r.getBytes(static_cast<std::size_t>(bytes), p))
        return false;
    if (wide) {
        out = utf16leToUtf8(p, static_cast<std::size_t>(bytes));
        return true;
    }
    const std::string_view narrow(reinterpret_cast<const char*>(p), static_cast<std::size_t>(bytes));
    std::optional<std::string> text = codePageToUtf8(narrow, codePage, true);
    // Text that does not convert from the given code page gets a second try as UTF-8 before the
    // block is rejected.
    if (!text)
        text = codePageToUtf8(narrow, 65001, true);
    if (!text)
        return false;
    out = std::move(*text);
    return true;
}

bool readBox(Reader& r, double& x, double& y, double& w, double& h)
{
    return r.getDouble(x) && r.getDouble(y) && r.getDouble(w) && r.getDouble(h);
}

// A count that must be non-negative and fit records of at least `minRecord` bytes each.
bool checkCount(std::int32_t count, std::size_t remaining, std::size_t minRecord)
{
    // Callers test a count here before they resize, so a count far beyond the data cannot cause a
    // huge allocation. With 100 bytes left and records of at least 49 bytes, a count of 2 passes
    // and 3 fails.
    return count >= 0 && static_cast<std::size_t>(count) <= remaining / minRecord;
}

bool readText(Reader& r, ClipboardText& t, int codePage)
{
    std::int32_t lineCount = 0;
    // The chained conditions run in stored order and stop at the first failure. Each line takes at
    // least the one byte of its length, hence the minimum of 1 for lineCount.
    if (!readBox(r, t.x, t.y, t.width, t.height) || !r.get(t.colour) || !readString(r, t.fontFace, codePage) ||
        !r.get(t.fontSize) || !r.get(t.lineSpacing) || !r.get(lineCount) || !checkCount(lineCount, r.remaining(), 1))
        return false;
    t.lines.resize(static_cast<std::size_t>(lineCount));
    for (std::string& line : t.lines)
        if (!readString(r, line, codePage))
            return false;
    return true;
}

bool readImage(Reader& r, ClipboardImage& image)
{
    std::int32_t w = 0, h = 0;
    if (!readBox(r, image.x, image.y, image.width, image.height) || !r.get(w) || !r.get(h))
        return false;
    if (w < 0 || h < 0 || w > kMaxClipboardImageSide || h > kMaxClipboardImageSide)
        return false;
    // Widened before multiplying: 32768 x 32768 x 3 is 3,221,225,472, more than a signed 32-bit
    // product can hold.
    const std::uint64_t bytes = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 3;
    const std::uint8_t* p = nullptr;
    if (bytes > r.remaining() || !r.getBytes(static_cast<std::size_t>(bytes), p))
        return false;
    image.picture.width = w;
    image.picture.height = h;
    image.picture.pixels.assign(p, p + bytes);
    return true;
}

void writeBox(std::vector<std::uint8_t>& out, double x, double y, double w, double h)
{
    putDouble(out, x);
    putDouble(out, y);
    putDouble(out, w);
    putDouble(out, h);
}

} // namespace

void appendClipboardString(std::vector<std::uint8_t>& out, std::string_view utf8)
{
    const std::vector<std::uint8_t> units = utf8ToUtf16le(utf8);
    // The length counts UTF-16 units, so a character stored as a surrogate pair counts as two.
    const std::uint64_t n = units.size() / 2;
    putU8(out, 0xFF);
    putLE<std::uint16_t>(out, 0xFFFE);
    // "abc" becomes FF FE FF 03 followed by 61 00 62 00 63 00.
    if (n < 0xFF) {
        putU8(out, static_cast<std::uint8_t>(n));
    } else {
        putU8(out, 0xFF);
        // A length of 0xFFFE already takes the 32-bit form, because readStringLength would take
        // that 16-bit value for the wide marker.
        if (n < 0xFFFE) {
            putLE<std::uint16_t>(out, static_cast<std::uint16_t>(n));
        } else {
            putLE<std::uint16_t>(out, 0xFFFF);
            if (n < 0xFFFFFFFFu) {
                putLE<std::uint32_t>(out, static_cast<std::uint32_t>(n));
            } else {
                putLE<std::uint32_t>(out, 0xFFFFFFFFu);
                putLE<std::uint64_t>(out, n);
            }
        }
    }
    out.insert(out.end(), units.begin(), units.end());
}

std::vector<std::uint8_t> writeClipboardBlock(const ClipboardBlock& block)
{
    std::vector<std::uint8_t> out;
    out.reserve(1024);
    putLE(out, static_cast<std::int32_t>(block.texts.size()));
    for (const ClipboardText& t : block.texts) {
        writeBox(out, t.x, t.y, t.width, t.height);
        putLE(out, t.colour);
        appendClipboardString(out, t.fontFace);
        putLE(out, t.fontSize);
        putLE(out, t.lineSpacing);
        putLE(out, static_cast<std::int32_t>(t.lines.size()));
        for (const std::string& line : t.lines)
            appendClipboardString(out, line);
    }
    const auto total = static_cast<std::int32_t>(block.images.size());
    // Clamped so that neither count is negative and both add up to the images written below: a
    // frontCount of 5 with 3 images is stored as 3 and 0.
    const std::int32_t front = block.frontCount < 0 ? 0 : block.frontCount > total ? total : block.frontCount;
    putLE(out, front);
    putLE(out, static_cast<std::int32_t>(total - front));
    for (const ClipboardImage& image : block.images) {
        writeBox(out, image.x, image.y, image.width, image.height);
        // A picture with fewer bytes than its size calls for is stored as 0 x 0 and keeps only its
        // box. Surplus bytes are left out, since the reader works out the pixel length from width
        // and height alone.
        const bool whole = image.picture.width > 0 && image.picture.height > 0 &&
                           image.picture.pixels.size() >= image.picture.byteCount();
        putLE<std::int32_t>(out, whole ? image.picture.width : 0);
        putLE<std::int32_t>(out, whole ? image.picture.height : 0);
        if (whole)
            out.insert(out.end(), image.picture.pixels.begin(),
                       image.picture.pixels.begin() + static_cast<std::ptrdiff_t>(image.picture.byteCount()));
    }
    return out;
}

std::optional<ClipboardBlock> readClipboardBlock(const std::uint8_t* data, std::size_t size, int codePage)
{
    if (data == nullptr || size > kMaxClipboardBlockBytes)
        return std::nullopt;
    Reader r(data, size);
    ClipboardBlock block;
    std::int32_t textCount = 0;
    if (!r.get(textCount) || !checkCount(textCount, r.remaining(), kMinTextRecord))
        return std::nullopt;
    block.texts.resize(static_cast<std::size_t>(textCount));
    for (ClipboardText& t : block.texts)
        if (!readText(r, t, codePage))
            return std::nullopt;
    std::int32_t front = 0, back = 0;
    // Each count may fit alone while both together do not, so the sum is checked too. It cannot
    // overflow: by then each count is at most 2^30 / 40, about 26.8 million.
    if (!r.get(front) || !r.get(back) || !checkCount(front, r.remaining(), kMinImageRecord) ||
        !checkCount(back, r.remaining(), kMinImageRecord) ||
        !checkCount(front + back, r.remaining(), kMinImageRecord))
        return std::nullopt;
    block.frontCount = front;
    block.images.resize(static_cast<std::size_t>(front) + static_cast<std::size_t>(back));
    for (ClipboardImage& image : block.images)
        if (!readImage(r, image))
            return std::nullopt;
    // Bytes after the last image are ignored, so a buffer longer than its block is accepted.
    return block;
}

ClipboardBlock clipboardBlockFromSelection(const CPattern& pattern)
{
    ClipboardBlock block;
    for (const TKstring* s : pattern.texts) {
        if (!s->selected)
            continue;
        ClipboardText t;
        t.x = s->x;
        t.y = s->y;
        t.width = s->width;
        t.height = s->height;
        t.colour = s->colour;
        t.fontFace = s->fontFace;
        t.fontSize = s->fontSize;
        t.lineSpacing = s->lineSpacing;
        t.lines = s->lines;
        block.texts.push_back(std::move(t));
    }
    auto addImages = [&block](const std::vector<TKimage*>& list) {
        std::int32_t n = 0;
        for (const TKimage* element : list) {
            if (!element->selected)
                continue;
            ClipboardImage image;
            image.x = element->x;
            image.y = element->y;
            image.width = element->width;
            image.height = element->height;
            if (element->material != nullptr && element->material->textureImage)
                image.picture = *element->material->textureImage;
            block.images.push_back(std::move(image));
            ++n;
        }
        return n;
    };
    // The front list has to be added first: its count marks where the front images end in the
    // shared list. The count of the back images follows from the total.
    block.frontCount = addImages(pattern.imagesInFront);
    addImages(pattern.imagesBehind);
    return block;
}
