/*
 * Turns the pattern's lines into the bytes of an enhanced metafile in memory and then saves them
 * in one go. The renderer draws through the painter, which appends pen, move and line records to
 * one buffer and keeps the record count and the bounds in step with it. The header states the
 * total size, the record count and the bounds, so finish() has to be called after the last line is
 * drawn. The output file is opened only after that, so a cancel while the lines are built leaves
 * nothing on disk.
 */
#include "output/ExporterEMF.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/document/Document.h"
#include "core/pattern/Pattern.h"
#include "output/OutputProgress.h"
#include "patternview/PatternRenderer.h"
#include "platform/AtomicFile.h"

namespace {

// Record types.
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmrMoveToEx = 27;
constexpr std::uint32_t kEmrSelectObject = 37;
constexpr std::uint32_t kEmrCreatePen = 38;
constexpr std::uint32_t kEmrDeleteObject = 40;
constexpr std::uint32_t kEmrLineTo = 54;

constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr std::uint32_t kHeaderSize = 108;          // with both header extensions
constexpr std::uint16_t kHandleCount = 3;           // the reserved handle 0 and two pens
// The explicit null ends the name and the literal's own null ends the empty title. That makes 16 +
// 2 = 18 characters or 36 bytes, so the header record is 108 + 36 = 144 bytes, a multiple of four
// as EMF records require. A name of odd length would need padding.
constexpr char16_t kDescription[] = u"Plivota Doderore\0"; // application name, then an empty title

// Lowest byte first, whatever the host's byte order: 0x464D4520 goes out as 20 45 4D 46.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putSigned(std::vector<std::uint8_t>& out, std::int32_t value)
{
    put32(out, static_cast<std::uint32_t>(value));
}

// A device coordinate rounded to the nearest whole unit, within the 32-bit range.
std::int32_t deviceUnit(double value)
{
    // Only NaN differs from itself. It has to be caught here, because clamp would pass it on and
    // converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    const double r = std::round(value);
    constexpr double kLimit = 1.0e9; // far beyond any picture, well inside 32 bits
    return static_cast<std::int32_t>(std::clamp(r, -kLimit, kLimit));
}

// Red sits in the lowest byte, the reverse of QRgb's order: pure red gives 0x000000FF.
std::uint32_t colourRef(const QColor& c)
{
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}

} // namespace

CEmfPainter::CEmfPainter(const EmfReference& reference) : reference_(reference) {}

// Only remembers the pen; its records are written when the next shape is drawn, so a pen that is
// replaced before anything is drawn adds nothing to the file.
void CEmfPainter::setPen(const PainterPen& pen)
{
    if (selectedHandle_ != 0 && pen.colour.rgb() == pen_.colour.rgb() && pen.width == pen_.width)
        return;
    pen_ = pen;
    penPending_ = true;
}

// Must run before the move and line records of a shape, since a line is drawn with the pen
// selected at that point of the file. penPending_ starts out true, so the first shape creates a
// pen even when setPen() was not called.
void CEmfPainter::selectPenIfChanged()
{
    if (!penPending_)
        return;
    penPending_ = false;
    // The two handles take turns: the new pen is created and selected under the free one, and only
    // then is the old pen, no longer selected, deleted. The handles run 1, 2, 1, 2, so
    // kHandleCount is enough for any number of pen changes.
    const int handle = selectedHandle_ == 1 ? 2 : 1;
    put32(records_, kEmrCreatePen);
    put32(records_, 28);
    put32(records_, static_cast<std::uint32_t>(handle));
    put32(records_, 0); // PS_SOLID
    putSigned(records_, std::max(1, deviceUnit(pen_.width)));
    putSigned(records_, 0);
    put32(records_, colourRef(pen_.colour));
    put32(records_, kEmrSelectObject);
    put32(records_, 12);
    put32(records_, static_cast<std::uint32_t>(handle));
    recordCount_ += 2;
    if (selectedHandle_ != 0) {
        put32(records_, kEmrDeleteObject);
        put32(records_, 12);
        put32(records_, static_cast<std::uint32_t>(selectedHandle_));
        ++recordCount_;
    }
    selectedHandle_ = handle;
}

// Grows the bounds by half the width of pen_ around the point, so the pen of the shape must be in
// place already. The halving drops the remainder: a width of 3 adds 1 on each side, a width of 1
// adds nothing.
void CEmfPainter::include(std::int32_t x, std::int32_t y)
{
    const std::int32_t half = std::max(0, deviceUnit(pen_.width) / 2);
    if (!hasBounds_) {
        left_ = x - half;
        right_ = x + half;
        top_ = y - half;
        bottom_ = y + half;
        hasBounds_ = true;
        return;
    }
    left_ = std::min(left_, x - half);
    right_ = std::max(right_, x + half);
    top_ = std::min(top_, y - half);
    bottom_ = std::max(bottom_, y + half);
}

void CEmfPainter::moveTo(std::int32_t x, std::int32_t y)
{
    put32(records_, kEmrMoveToEx);
    put32(records_, 16);
    putSigned(records_, x);
    putSigned(records_, y);
    ++recordCount_;
    include(x, y);
}

void CEmfPainter::lineTo(std::int32_t x, std::int32_t y)
{
    put32(records_, kEmrLineTo);
    put32(records_, 16);
    putSigned(records_, x);
    putSigned(records_, y);
    ++recordCount_;
    ++lines_;
    include(x, y);
}

void CEmfPainter::drawLine(const QPointF& a, const QPointF& b)
{
    selectPenIfChanged();
    moveTo(deviceUnit(a.x()), deviceUnit(a.y()));
    lineTo(deviceUnit(b.x()), deviceUnit(b.y()));
}

// Fewer than two points leave no record and no bounds. A closed path gets one more line back to
// its first point, so 4 points give 4 lines instead of 3.
void CEmfPainter::drawPath(const std::vector<QPointF>& points, bool closed)
{
    if (points.size() < 2)
        return;
    selectPenIfChanged();
    moveTo(deviceUnit(points.front().x()), deviceUnit(points.front().y()));
    for (std::size_t i = 1; i < points.size(); ++i)
        lineTo(deviceUnit(points[i].x()), deviceUnit(points[i].y()));
    if (closed)
        lineTo(deviceUnit(points.front().x()), deviceUnit(points.front().y()));
}

std::vector<std::uint8_t> CEmfPainter::finish() const
{
    constexpr std::uint32_t descriptionChars = sizeof(kDescription) / sizeof(char16_t); // both nulls
    const std::uint32_t headerBytes = kHeaderSize + descriptionChars * 2;
    const std::uint32_t eofBytes = 20;
    const std::uint32_t totalBytes = headerBytes + static_cast<std::uint32_t>(records_.size()) + eofBytes;

    std::vector<std::uint8_t> out;
    out.reserve(totalBytes);
    put32(out, kEmrHeader);
    put32(out, headerBytes);
    // Bounds in device units (inclusive), empty as (0, 0, -1, -1).
    const std::int32_t left = hasBounds_ ? left_ : 0, top = hasBounds_ ? top_ : 0;
    const std::int32_t right = hasBounds_ ? right_ : -1, bottom = hasBounds_ ? bottom_ : -1;
    for (std::int32_t v : {left, top, right, bottom})
        putSigned(out, v);
    // Frame in hundredths of a millimetre.
    auto hundredths = [](std::int32_t device, double dpi) { return deviceUnit(device * 2540.0 / dpi); };
    // Right and bottom are the last units covered, so one is added to reach the outer edge: at 96
    // dpi, units 0 to 95 give a frame from 0 to 2540, which is 25.4 mm.
    putSigned(out, hundredths(left, reference_.dpiX));
    putSigned(out, hundredths(top, reference_.dpiY));
    putSigned(out, hundredths(hasBounds_ ? right + 1 : 0, reference_.dpiX));
    putSigned(out, hundredths(hasBounds_ ? bottom + 1 : 0, reference_.dpiY));
    put32(out, kEmfSignature);
    put32(out, 0x00010000); // version
    put32(out, totalBytes);
    // The two extra records are the header and the end-of-file record, which recordCount_ leaves
    // out.
    put32(out, recordCount_ + 2);
    put16(out, kHandleCount);
    put16(out, 0);
    put32(out, descriptionChars);
    put32(out, kHeaderSize);
    put32(out, 0); // palette entries
    // 1920 pixels at 96 dpi give 508 mm. The micrometre fields below are these rounded values
    // times 1000, so the two sizes agree.
    const std::int32_t mmX = deviceUnit(reference_.widthPixels * 25.4 / reference_.dpiX);
    const std::int32_t mmY = deviceUnit(reference_.heightPixels * 25.4 / reference_.dpiY);
    putSigned(out, reference_.widthPixels);
    putSigned(out, reference_.heightPixels);
    putSigned(out, mmX);
    putSigned(out, mmY);
    put32(out, 0); // no pixel format
    put32(out, 0);
    put32(out, 0); // not OpenGL
    putSigned(out, mmX * 1000);
    putSigned(out, mmY * 1000);
    for (char16_t c : kDescription)
        put16(out, static_cast<std::uint16_t>(c));
    out.insert(out.end(), records_.begin(), records_.end());
    put32(out, kEmrEof);
    put32(out, eofBytes);
    put32(out, 0);  // palette entries
    put32(out, 16); // offset of the (empty) palette
    put32(out, eofBytes);
    return out;
}

ExporterEMF::ExporterEMF(std::string path, GFdoc* doc, const EmfReference& reference)
    : path_(std::move(path)), doc_(doc), reference_(reference)
{
}

int ExporterEMF::write(OutputProgress* progress)
{
    // The negated comparisons refuse NaN as well as zero and negative values; the header divides
    // by both resolutions.
    if (doc_ == nullptr || !(reference_.dpiX > 0.0) || !(reference_.dpiY > 0.0))
        return 1;
    if (progress != nullptr)
        progress->setSteps(doc_->pattern != nullptr ? static_cast<int>(doc_->pattern->parts.size()) : 0);
    CEmfPainter painter(reference_);
    CPatternRenderer renderer(doc_);
    // Cancel is checked once more after the last part, while there is still no file to undo.
    if (!renderer.buildLines(OutputProgress::partSteps(progress)) ||
        (progress != nullptr && !progress->keepAlive()))
        return 2;
    // Units per millimetre: 96 dpi gives 96 / 25.4, about 3.78.
    renderer.drawLinesGdi(painter, reference_.dpiX / 25.4, reference_.dpiY / 25.4);
    renderer.clearCaches();
    const std::vector<std::uint8_t> bytes = painter.finish();
    AtomicFileWriter file(path_);
    if (!file.open() || !file.write(bytes.data(), bytes.size()) || !file.commit())
        return 1;
    return 0;
}
