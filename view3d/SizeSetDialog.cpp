#include "view3d/SizeSetDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/model/ModelTransform.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/NumberField.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ShellHooks.h"
#include "platform/MessageNumbers.h"
#include "platform/Strings.h"

namespace {

constexpr int kDialogId = 371;
constexpr double kFlat = 1e-9;
constexpr int kSizeEditIds[3] = {1038, 1040, 1238};
constexpr int kUnitLabelIds[4] = {32961, 32959, 32963, 32965}; // width, height, depth, scale

QString controlText(int control, const char* english)
{
    return QString::fromStdString(loadControlText(kDialogId, control, english));
}

// The illustration beside the size edits: a box with its width, height and depth marked.
class SizePicture : public QWidget {
public:
    explicit SizePicture(QWidget* parent) : QWidget(parent)
    {
        setObjectName("picture_491");
        setMinimumSize(150, 130);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The drawing is 150 x 130; scaled to the width, or to the height when that is taller.
        const double sx = width() / 150.0;
        const double s = 130.0 * sx > height() ? height() / 130.0 : sx;
        p.scale(s, s);
        const QPointF a(30, 50), b(100, 50), c(130, 30), d(60, 30);  // top face
        const QPointF h(0, 60);                                      // height
        QPolygonF top{a, b, c, d};
        QPolygonF front{a, b, b + h, a + h};
        QPolygonF side{b, c, c + h, b + h};
        p.setPen(QPen(QColor(60, 60, 60), 1.2));
        p.setBrush(QColor(0xE0, 0xE8, 0xF8));
        p.drawPolygon(top);
        p.setBrush(QColor(0xB8, 0xC8, 0xE8));
        p.drawPolygon(front);
        p.setBrush(QColor(0x98, 0xA8, 0xD0));
        p.drawPolygon(side);
        auto arrow = [&p](QPointF from, QPointF to, const QColor& colour, const QString& label, QPointF at) {
            p.setPen(QPen(colour, 1.5));
            p.drawLine(from, to);
            for (QPointF tip : {from, to}) p.drawEllipse(tip, 1.8, 1.8);
            p.drawText(at, label);
        };
        arrow(a + h + QPointF(0, 8), b + h + QPointF(0, 8), QColor(200, 40, 40), "W", QPointF(60, 126));
        arrow(a + QPointF(-8, 0), a + h + QPointF(-8, 0), QColor(30, 140, 30), "H", QPointF(8, 86));
        arrow(b + h + QPointF(8, 4), c + h + QPointF(8, 4), QColor(40, 60, 200), "D", QPointF(128, 112));
    }
};

} // namespace

CSizeSetDialog::CSizeSetDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("dlg_371");
    setWindowTitle(controlText(0, "Set Scale"));

    auto* layout = new QVBoxLayout(this);
    auto* sizes = new QGridLayout;
    const char* captions[3] = {"Width", "Height", "Depth"};
    const int rows[3] = {1, 0, 2}; // height first, as the dialog shows them
    // Made in the order of the rows, so that Tab goes down them.
    for (int axis : {1, 0, 2}) {
        sizeLabels_[axis] = controlText(-1, captions[axis]);
        auto* label = plainLabel(sizeLabels_[axis]);
        edits_[axis] = new QLineEdit;
        edits_[axis]->setObjectName(QString("ctl_%1").arg(kSizeEditIds[axis]));
        edits_[axis]->setMaxLength(10);
        unitLabels_[axis] = new QLabel;
        unitLabels_[axis]->setObjectName(QString("ctl_%1").arg(kUnitLabelIds[axis]));
        sizes->addWidget(label, rows[axis], 0);
        sizes->addWidget(edits_[axis], rows[axis], 1);
        sizes->addWidget(unitLabels_[axis], rows[axis], 2);
        connect(edits_[axis], &QLineEdit::textEdited, this, [this, axis] { sizeEdited(axis); });
    }
    sizes->addWidget(new SizePicture(this), 0, 3, 4, 1);
    keepAspect_ = new QCheckBox(controlText(1296, "Keep aspect ratio"));
    keepAspect_->setObjectName("ctl_1296");
    sizes->addWidget(keepAspect_, 3, 0, 1, 3);
    layout->addLayout(sizes);

    layout->addWidget(plainLabel(controlText(-1, "Scale")));
    auto* scaleRow = new QHBoxLayout;
    scaleLabel_ = controlText(-1, "1 unit in the original data =");
    scaleRow->addWidget(plainLabel(scaleLabel_));
    scaleEdit_ = new QLineEdit;
    scaleEdit_->setObjectName("ctl_1020");
    scaleEdit_->setMaxLength(16);
    scaleRow->addWidget(scaleEdit_);
    unitLabels_[3] = new QLabel;
    unitLabels_[3]->setObjectName("ctl_32965");
    scaleRow->addWidget(unitLabels_[3]);
    layout->addLayout(scaleRow);

    fontSize_ = new QCheckBox(controlText(1154, "Change Font Size of Text"));
    fontSize_->setObjectName("ctl_1154");
    layout->addWidget(fontSize_);

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(controlText(1, "OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ctl_1");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(controlText(2, "Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("ctl_2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CSizeSetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSizeSetDialog::reject);
    layout->addWidget(buttons);

    connect(scaleEdit_, &QLineEdit::textEdited, this, [this] { scaleEdited(); });
    connect(keepAspect_, &QCheckBox::clicked, this, [this] { keepAspectClicked(); });
}

void CSizeSetDialog::showEvent(QShowEvent* event)
{
    prepare();
    QDialog::showEvent(event);
}

void CSizeSetDialog::prepare()
{
    if (initialised_) return;
    writeControls();
    const QString unitName = iLengthUnitID == 1 ? "in" : "mm";
    for (QLabel* label : unitLabels_)
        label->setText(unitName);

    const GFdoc* doc = g_pGFdoc;
    fontSize_->setVisible(doc && doc->pattern && !doc->pattern->texts.empty());
    if (viewerMode || (doc && doc->animationActive)) {
        keepAspectRatio = true;
        writeControls();
        keepAspect_->setEnabled(false);
    }
    if (doc && doc->model)
        getOrientedSize(*doc->model, extent_[0], extent_[1], extent_[2]);
    for (int axis = 0; axis < 3; ++axis)
        edits_[axis]->setEnabled(extent_[axis] > kFlat);
    if (scaleMMPerUnit <= 0.0 && doc) scaleMMPerUnit = doc->modelScale;
    for (int axis = 0; axis < 3; ++axis)
        remember(axis, scaleMMPerUnit * extent_[axis]);
    scaleEdit_->setEnabled(keepAspect_->isChecked());
    initialised_ = true;
}

void CSizeSetDialog::readControls()
{
    for (int axis = 0; axis < 3; ++axis)
        *textOf(axis) = edits_[axis]->text().toStdString();
    scaleText = scaleEdit_->text().toStdString();
    keepAspectRatio = keepAspect_->isChecked();
    changeFontSize = fontSize_->isChecked();
}

void CSizeSetDialog::writeControls()
{
    for (int axis = 0; axis < 3; ++axis)
        edits_[axis]->setText(QString::fromStdString(*textOf(axis)));
    scaleEdit_->setText(QString::fromStdString(scaleText));
    keepAspect_->setChecked(keepAspectRatio);
    fontSize_->setChecked(changeFontSize);
}

std::string* CSizeSetDialog::textOf(int axis)
{
    return axis == 0 ? &widthText : axis == 1 ? &heightText : &depthText;
}

double CSizeSetDialog::unit() const
{
    return iLengthUnitID == 1 ? 25.4 : 1.0;
}

std::string CSizeSetDialog::sizeText(double value) const
{
    return formatUiNumber(value, iLengthUnitID == 1 ? kSizeDecimalsInches : kSizeDecimalsMM);
}

void CSizeSetDialog::remember(int axis, double mm)
{
    rememberedText_[axis] = *textOf(axis);
    rememberedMM_[axis] = mm;
}

void CSizeSetDialog::scaleEdited()
{
    if (!initialised_ || !keepAspect_->isChecked()) return;
    readControls();
    typedField_ = kScaleField;
    // The sizes follow a scale that OK would take; while the scale is text it would refuse, they
    // are empty rather than showing the sizes of an earlier scale.
    const std::optional<double> typed = fieldNumber(scaleEdit_->text());
    for (int axis = 0; axis < 3; ++axis) {
        *textOf(axis) = typed ? sizeText(*typed * extent_[axis]) : std::string();
        remember(axis, typed ? *typed * extent_[axis] * unit() : 0.0);
    }
    writeControls();
}

void CSizeSetDialog::sizeEdited(int axis)
{
    if (!initialised_ || !keepAspect_->isChecked() || extent_[axis] <= kFlat) return;
    readControls();
    typedField_ = axis;
    // As for the scale: the other fields follow a size OK would take, and are empty otherwise.
    const std::optional<double> typed = fieldNumber(edits_[axis]->text());
    const double s = typed ? *typed / extent_[axis] : 0.0;
    scaleText = typed ? formatUiNumber(s) : std::string();
    for (int other = 0; other < 3; ++other) {
        if (other == axis) continue;
        *textOf(other) = typed ? sizeText(s * extent_[other]) : std::string();
        remember(other, s * extent_[other] * unit());
    }
    writeControls();
}

void CSizeSetDialog::keepAspectClicked()
{
    if (!initialised_) return;
    readControls();
    if (keepAspectRatio) {
        for (int axis = 0; axis < 3; ++axis) {
            if (extent_[axis] > kFlat) {
                sizeEdited(axis);
                break;
            }
        }
    }
    scaleEdit_->setEnabled(keepAspect_->isChecked());
}

void CSizeSetDialog::accept()
{
    prepare();
    readControls();
    // The field typed last is named first: the others follow it and are empty while it is refused.
    if (typedField_ == kScaleField && scaleEdit_->isEnabled() && !readNumberField(scaleEdit_, scaleLabel_))
        return;
    if (typedField_ >= 0 && typedField_ < 3 && *textOf(typedField_) != rememberedText_[typedField_] &&
        !readNumberField(edits_[typedField_], sizeLabels_[typedField_]))
        return;
    if (scaleEdit_->isEnabled() && !readNumberField(scaleEdit_, scaleLabel_))
        return;
    double mm[3];
    for (int axis : {1, 0, 2}) {
        // A flat side cannot be typed; an emptied one is read, and refused.
        const bool asWritten = !textOf(axis)->empty() && *textOf(axis) == rememberedText_[axis];
        if (asWritten || !edits_[axis]->isEnabled()) {
            mm[axis] = rememberedMM_[axis];
            continue;
        }
        const std::optional<double> typed = readNumberField(edits_[axis], sizeLabels_[axis]);
        if (!typed)
            return;
        mm[axis] = *typed * unit();
    }
    const double largest = std::max({mm[0], mm[1], mm[2]});
    if (!(largest <= kLargestModelSizeMM) || largest < kSmallestModelSizeMM) {
        showMessage(197, MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    resultKeepAspect = keepAspectRatio;
    if (keepAspectRatio) {
        QDialog::accept();
        return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (extent_[axis] > kFlat && !(mm[axis] > 0.0)) {
            showMessage(197, MsgButtons::Ok, MsgIcon::Error);
            return;
        }
    }
    double* factors[3] = {&factorX, &factorY, &factorZ};
    for (int axis = 0; axis < 3; ++axis)
        *factors[axis] = extent_[axis] <= kFlat ? 1.0 : mm[axis] / (extent_[axis] * scaleMMPerUnit);
    QDialog::accept();
}

bool runSetScaleDialog(QWidget* parent, SizeSetRequest& request)
{
    CSizeSetDialog dialog(parent);
    dialog.scaleMMPerUnit = request.scaleMMPerUnit;
    dialog.widthText = request.widthText;
    dialog.heightText = request.heightText;
    dialog.depthText = request.depthText;
    dialog.scaleText = request.scaleText;
    const bool ok = dialog.exec() == QDialog::Accepted;
    request.scaleText = dialog.scaleText;
    request.widthText = dialog.widthText;
    request.heightText = dialog.heightText;
    request.depthText = dialog.depthText;
    request.resultKeepAspect = dialog.resultKeepAspect;
    request.factorX = dialog.factorX;
    request.factorY = dialog.factorY;
    request.factorZ = dialog.factorZ;
    request.changeFontSize = dialog.changeFontSize;
    return ok;
}
