/*
 * Carries pattern elements, text and images between the current document, g_pGFdoc, and the system
 * clipboard. Copying stores one block of elements under the program's own MIME type. Pasting takes
 * the first kind it finds, in the order image, text, element block, gathers the resulting elements
 * and passes them together to finishInsertedElements. Text becomes an element through the view's
 * makeText or, without one, through makePlainTextElement, which measures the text itself.
 */
#include "core/ui/Clipboard.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QClipboard>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QString>

#include "core/document/Document.h"
#include "core/document/ElementClipboard.h"
#include "core/hooks/CoreUi.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"

namespace {

constexpr double kMMPerInch = 25.4;

// Qt's clipboard needs a QGuiApplication; with a plain QCoreApplication, or none at all, this
// returns null, and callers must check for it.
QClipboard* systemClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::clipboard()
                                                                                   : nullptr;
}

std::unique_ptr<CRGBImage> toRGBImage(const QImage& source)
{
    // Converting first guarantees three bytes per pixel, whatever format the clipboard delivered.
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    auto image = std::make_unique<CRGBImage>(rgb.width(), rgb.height());
    const std::size_t rowBytes = static_cast<std::size_t>(rgb.width()) * 3;
    // Rows are copied singly because QImage pads scan lines to four bytes: a row 5 pixels wide has
    // 15 bytes of colour but takes 16.
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), rowBytes, image->pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes));
    return image;
}

// The result has at least one line: empty text gives one empty line, and "a\r\nb\n" gives "a", "b"
// and an empty line. A carriage return is dropped only at the end of a line.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    lines.push_back(line);
    return lines;
}

} // namespace

TKelement* makePlainTextElement(const std::string& text, const qvx::Vec2& pagePoint)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return nullptr;
    auto* element = new TKstring;
    // With no last font stored, the element keeps the face it was constructed with.
    if (!sLastTextFontName.empty())
        element->fontFace = sLastTextFontName;
    element->fontSize = iLastTextFontSize;
    element->colour = sLastTextFontColor;
    element->lineSpacing = std::clamp(iLastTextLineSpaceMM, 0, 1000);
    element->lines = splitLines(text);
    QFont font(QString::fromStdString(element->fontFace));
    // Qt requires a point size above zero, so only the measuring font is raised to 1; the
    // element's own fontSize stays as set.
    font.setPointSizeF(std::max(1, element->fontSize));
    const QFontMetricsF metrics(font);
    // Font metrics are in pixels. At 96 dpi one pixel is about 0.265 mm, and 96 also stands in
    // when no usable resolution is reported, which avoids dividing by zero.
    const double mmPerPixel = kMMPerInch / (metrics.fontDpi() > 0 ? metrics.fontDpi() : 96.0);
    double widest = 0.0;
    for (const std::string& line : element->lines)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(line)));
    const double lineHeight = metrics.boundingRect(QStringLiteral("A")).height() * mmPerPixel;
    const auto count = static_cast<double>(element->lines.size());
    element->width = widest * mmPerPixel;
    // Spacing counts only between lines: three lines of 5 mm with 2 mm spacing give 3 * 5 + 2 * 2
    // = 19 mm.
    element->height = count * lineHeight + (count - 1.0) * element->lineSpacing;
    element->x = pagePoint.x;
    element->y = pagePoint.y;
    // The pattern's list and the caller now hold the same object, so the caller must not delete
    // it.
    doc->pattern->texts.push_back(element);
    return element;
}

bool copyElementsToClipboard(bool viewerMode)
{
    const auto block = elementBlockForCopy(g_pGFdoc, viewerMode);
    QClipboard* clipboard = systemClipboard();
    if (!block || clipboard == nullptr)
        return false;
    // Created only after the checks, so an early return leaves nothing to free; setMimeData then
    // takes ownership.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kElementClipboardMimeType),
                  QByteArray(reinterpret_cast<const char*>(block->data()), static_cast<qsizetype>(block->size())));
    clipboard->setMimeData(data);
    // setMimeData returns no result, so the clipboard is read back to learn whether the block
    // arrived.
    const QMimeData* now = clipboard->mimeData();
    return now != nullptr && now->hasFormat(QString::fromLatin1(kElementClipboardMimeType));
}

bool pasteFromClipboard(const PasteView& view)
{
    GFdoc* doc = g_pGFdoc;
    QClipboard* clipboard = systemClipboard();
    if (view.viewerMode || doc == nullptr || doc->pattern == nullptr || clipboard == nullptr)
        return false;
    const QMimeData* data = clipboard->mimeData();
    if (data == nullptr)
        return false;
    std::vector<TKelement*> pasted;
    // The order matters when several formats are offered: an image wins over text, and an element
    // block is read only when neither is present. copyElementsToClipboard sets nothing but the
    // block, so its data reaches the last branch.
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        // The size is checked before toRGBImage allocates its copies; an image that could not be
        // extracted is null and gets the same message.
        if (image.isNull() || image.width() > kMaxClipboardImageSide || image.height() > kMaxClipboardImageSide) {
            coreUi().message(0, "There is no bitmap in the clipboard.");
            return false;
        }
        pasted.push_back(addImageElement(*doc, toRGBImage(image), view.visibleCentre));
    } else if (data->hasText()) {
        const std::string text = data->text().toStdString();
        TKelement* element =
            view.makeText ? view.makeText(text, view.clientCentre) : makePlainTextElement(text, view.clientCentre);
        if (element != nullptr)
            pasted.push_back(element);
    } else if (data->hasFormat(QString::fromLatin1(kElementClipboardMimeType))) {
        const QByteArray bytes = data->data(QString::fromLatin1(kElementClipboardMimeType));
        const auto block = readClipboardBlock(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                              static_cast<std::size_t>(bytes.size()), doc->codePage);
        if (block)
            insertClipboardBlock(*doc, *block, pasted);
    }
    // A text maker that returned null or a block that could not be read ends here, before
    // finishInsertedElements is called.
    if (pasted.empty())
        return false;
    finishInsertedElements(*doc, pasted);
    return true;
}
