#include "view3d/CoordinatesWizard.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/model/ModelTransform.h"
#include "core/settings/QColorRef.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ViewHost.h"
#include "platform/Strings.h"
#include "view3d/ViewGlobals.h"

namespace {

struct PageText {
    int templateId;
    const char* title;
    const char* text;
};
constexpr PageText kPages[4] = {
    {139, "Change Model Coordinates (1/4)", "Flip faces? (Back faces are colored dark gray)"},
    {128, "Change Model Coordinates (2/4)", "Adjust Front by specifying front color."},
    {130, "Change Model Coordinates (3/4)", "Adjust Bottom by specifying bottom color."},
    {134, "Change Model Coordinates (4/4)", "Mirror the model left-right?"},
};

// A colour button of pages 2 and 3: its colour, and the turn it makes about the model centre
// (axis 1 X, 2 Y, 3 Z; cosine and sine of the angle).
struct ColourTurn {
    int id;
    unsigned colour;
    int axis;
    double c, s;
};
constexpr ColourTurn kFrontTurns[5] = {
    {1003, 0x80FF80, 2, 0, 1},  // light green: +90 degrees about Y
    {1004, 0x8080FF, 2, 0, -1}, // light red: -90 degrees about Y
    {1005, 0xFF8080, 1, 0, 1},  // light blue: +90 degrees about X
    {1006, 0x80FFFF, 1, 0, -1}, // light yellow: -90 degrees about X
    {1007, 0xFF80FF, 2, -1, 0}, // light magenta: 180 degrees about Y
};
constexpr ColourTurn kBottomTurns[3] = {
    {1003, 0x80FF80, 3, 0, 1},  // light green: +90 degrees about Z
    {1004, 0x8080FF, 3, 0, -1}, // light red: -90 degrees about Z
    {1005, 0xFF8080, 3, -1, 0}, // light blue: 180 degrees about Z
};
constexpr int kBack = 105;
constexpr int kFirstColourResult = 100;

const ColourTurn* turnsOf(int page, int& count)
{
    count = page == 1 ? 5 : page == 2 ? 3 : 0;
    return page == 1 ? kFrontTurns : kBottomTurns;
}

QString pageText(int page, int control, const char* english)
{
    return QString::fromStdString(loadControlText(kPages[page].templateId, control, english));
}

QPushButton* resultButton(QDialog* page, QPushButton* button, int id, int result)
{
    button->setObjectName(QString("ctl_%1").arg(id));
    QObject::connect(button, &QPushButton::clicked, page, [page, result] { page->done(result); });
    return button;
}

// The three marker points the pages move with the model: centre + X, + Y and + Z. They ride in a
// hidden object of their own, so every turn and the mirror move them like the model's vertices
// while the bounding box (visible objects only) never sees them.
class AxisMarkers {
public:
    explicit AxisMarkers(CModel& model) : model_(model), object_(new CModelObject(&model))
    {
        object_->visible = false;
        const qvx::Vec3 c = model.centre;
        object_->vertices = {new CVertex(c.x + 1, c.y, c.z), new CVertex(c.x, c.y + 1, c.z),
                             new CVertex(c.x, c.y, c.z + 1)};
        model.objects.push_back(object_);
    }
    ~AxisMarkers()
    {
        eraseElement(model_.objects, object_);
        deleteModelObject(object_);
    }
    AxisMarkers(const AxisMarkers&) = delete;
    AxisMarkers& operator=(const AxisMarkers&) = delete;

    // The images of the three unit axes: the markers less the model centre, as matrix columns.
    qvx::Mat3 axes() const
    {
        qvx::Mat3 a;
        for (int k = 0; k < 3; ++k) {
            const qvx::Vec3 d = object_->vertices[k]->pos() - model_.centre;
            a(0, k) = d.x;
            a(1, k) = d.y;
            a(2, k) = d.z;
        }
        return a;
    }

private:
    CModel& model_;
    CModelObject* object_;
};

void showMarker(int step, int hint)
{
    g_axisMarkerStep = step;
    coreUi().updateAllViews(hint);
}

} // namespace

CMySimpleButton::CMySimpleButton(QWidget* parent) : QPushButton(parent)
{
    setMinimumSize(48, 28);
}

void CMySimpleButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter p(this);
    const QColor fill = qColorFromColorRef(colour);
    p.fillRect(rect().adjusted(4, 4, -4, -4), fill);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

CAxisChangePage::CAxisChangePage(int page, QWidget* parent) : QDialog(parent)
{
    setObjectName(QString("dlg_%1").arg(kPages[page].templateId));
    setWindowTitle(pageText(page, 0, kPages[page].title));
    auto* layout = new QVBoxLayout(this);
    auto* text = plainLabel(pageText(page, -1, kPages[page].text), this);
    text->setObjectName("text");
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    auto button = [&](int id, const char* english, int result) {
        return resultButton(this, new QPushButton(pageText(page, id, english), this), id, result);
    };
    if (page == 0) {
        QPushButton* noFlip = button(2, "No Flip", 2);
        noFlip->setDefault(true);
        row->addWidget(noFlip);
        row->addWidget(button(1, "Flip", 1));
        row->addWidget(button(3, "Close", 3));
    } else if (page == 3) {
        // Made in the order they are drawn, so that Tab goes along the row.
        row->addWidget(button(1008, "<< Back", kBack));
        QPushButton* finish = button(2, "Don't Mirror (Finish)", 2);
        finish->setDefault(true);
        row->addWidget(finish);
        row->addWidget(button(1, "Mirror", 1));
    } else {
        auto* noChange = new QGroupBox(pageText(page, -2, "No Change"), this);
        auto* noChangeRow = new QHBoxLayout(noChange);
        QPushButton* next = resultButton(this, new QPushButton(pageText(page, 1, "Next"), noChange), 1, 1);
        next->setDefault(true);
        noChangeRow->addWidget(next);
        auto* change = new QGroupBox(pageText(page, -3, "Change"), this);
        auto* changeRow = new QHBoxLayout(change);
        int count = 0;
        const ColourTurn* turns = turnsOf(page, count);
        for (int i = 0; i < count; ++i) {
            auto* colour = new CMySimpleButton(change);
            colour->colour = turns[i].colour;
            changeRow->addWidget(resultButton(this, colour, turns[i].id, kFirstColourResult + i));
        }
        auto* groups = new QHBoxLayout;
        groups->addWidget(noChange);
        groups->addWidget(change);
        layout->addLayout(groups);
        row->addWidget(button(1008, "<< Back", kBack));
        row->addWidget(button(2, "Finish", 2));
    }
    layout->addLayout(row);
}

namespace {

// Shows the pages from page 1 until one ends the wizard and applies their choices; true when a
// turn or the mirror was applied.
bool runPages(CModel& model, QWidget* parent)
{
    bool changed = false;
    // One page at a time: Back and Next choose the next page number instead of nesting dialogs.
    int page = 0;
    while (page >= 0) {
        static constexpr int kMarker[4] = {-1, 1, 2, 3};
        showMarker(kMarker[page], page == 2 ? 11 : 10);
        int result = 0;
        {
            CAxisChangePage dialog(page, parent);
            result = dialog.exec();
        }
        int next = -1;
        if (page == 0) {
            if (result == 1)
                model.invertFaces(false);
            if (result == 1 || result == 2)
                next = 1;
        } else if (result == kBack) {
            next = page - 1;
        } else if (page == 3) {
            if (result == 1) {
                model.mirrorX();
                changed = true;
            }
        } else if (result == 1) {
            next = page + 1;
        } else {
            int count = 0;
            const ColourTurn* turns = turnsOf(page, count);
            const int k = result - kFirstColourResult;
            if (k >= 0 && k < count) {
                rotateAboutAxis(model, turns[k].axis, turns[k].c, turns[k].s);
                changed = true;
                next = page + 1;
            }
        }
        // Ending from pages 2 to 4 takes the marker away and resets the camera; Close on page 1
        // leaves the marker off without a further hint.
        if (next < 0 && page > 0)
            showMarker(-1, 10);
        page = next;
    }
    return changed;
}

} // namespace

bool runCoordinatesWizard(CModel& model, QWidget* parent)
{
    if (model.objects.empty())
        return false;
    bool changed = false;
    {
        AxisMarkers markers(model);
        changed = runPages(model, parent);
        premultiplyOrientation(model, markers.axes());
    }
    model.computeBoundingBox();
    return changed;
}

void onChangeModelCoordinates(ViewHost* host)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr)
        return;
    if (host != nullptr)
        if (QWidget* modelEdit = host->toolWindow(176))
            modelEdit->hide();
    if (g_modelEditMode == 4) {
        g_modelEditMode = 0;
        coreUi().refresh(RefreshTarget::StatusBar);
        coreUi().updateAllViews(13);
    }
    doc->prepare3DEdit(); // the pages may turn, flip or mirror the model
    const bool changed = runCoordinatesWizard(*doc->model, host ? host->mainWindow() : nullptr);
    if (changed)
        doc->model->linkMirrorEdges();
    // Flip and Mirror rebuilt every edge record: no pick may keep pointing at an old one.
    coreUi().updateAllViews(13);
}
