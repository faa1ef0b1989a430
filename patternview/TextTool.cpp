// Tool 5: text. A click places a new text or opens the text under the cursor in the text
// dialog; elements can still be dragged (the view's default drag moves them).

#include <QCursor>
#include <QPainter>
#include <QPixmap>

#include "core/document/Document.h"
#include "core/pattern/Pattern.h"
#include "patternview/EditModes.h"
#include "patternview/PatternGestures.h"
#include "patternview/PatternViewState.h"

namespace {

// The text tool's cursor (resource 132) at half the usual 32-pixel cursor size: an I-beam with
// a small T beside it, drawn once.
const QCursor& textToolCursor()
{
    static const QCursor cursor = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 3.0}, std::pair{QColor(Qt::black), 1.0}}) {
            p.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap));
            p.drawLine(QPointF(4.5, 2.5), QPointF(4.5, 13.5));
            p.drawLine(QPointF(2.5, 2.5), QPointF(6.5, 2.5));
            p.drawLine(QPointF(2.5, 13.5), QPointF(6.5, 13.5));
            p.drawLine(QPointF(9.5, 3.5), QPointF(14.5, 3.5));
            p.drawLine(QPointF(12.0, 3.5), QPointF(12.0, 9.5));
        }
        return QCursor(pixmap, 4, 8);
    }();
    return cursor;
}

GFdoc* documentWithPattern()
{
    GFdoc* doc = g_pGFdoc;
    return doc != nullptr && doc->pattern != nullptr ? doc : nullptr;
}

void clearAnySelection(GFdoc& doc)
{
    if (!doc.selection.empty())
        doc.clearSelection(true);
}

// Opens the text dialog for the text (null: a new text at the point).
void editText(PatternViewState& view, TKstring* text, const QPoint& point)
{
    if (view.gestures != nullptr && view.gestures->editTextElement)
        view.gestures->editTextElement(text, point);
}

TKstring* textAt(const PatternViewState& view, const QPoint& point)
{
    return static_cast<TKstring*>(view.picker.elementAt(point, kPickTexts));
}

} // namespace

void EditMode_Text::onLButtonDown(unsigned, const QPoint& point)
{
    GFdoc* doc = documentWithPattern();
    if (doc == nullptr)
        return;
    if (TKelement* under = view()->picker.elementAt(point, kPickAny)) {
        doc->selectOnly(under);
        view()->requestRepaint();
    }
}

void EditMode_Text::onClick(unsigned, const QPoint& point)
{
    GFdoc* doc = documentWithPattern();
    if (doc == nullptr)
        return;
    clearAnySelection(*doc);
    editText(*view(), textAt(*view(), point), point);
}

void EditMode_Text::onDragEnd(unsigned, const QPoint&)
{
    if (GFdoc* doc = documentWithPattern())
        clearAnySelection(*doc);
}

void EditMode_Text::onDoubleClick(unsigned, const QPoint& point)
{
    if (documentWithPattern() == nullptr)
        return;
    if (TKstring* text = textAt(*view(), point)) {
        editText(*view(), text, point);
        view()->resetEditState(true);
    }
}

void EditMode_Text::onSetCursor(int, int)
{
    if (view()->showCursor)
        view()->showCursor(textToolCursor());
}
