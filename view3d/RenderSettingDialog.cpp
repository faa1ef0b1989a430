#include "view3d/RenderSettingDialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/settings/Options.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ViewHost.h"
#include "platform/Strings.h"
#include "view3d/KovrelView.h"
#include "view3d/ViewGlobals.h"

namespace {

constexpr int kDialogId = 285;
constexpr int kRepaintHint = 0;

QString controlText(int control, const char* english)
{
    return QString::fromStdString(loadControlText(kDialogId, control, english));
}

bool documentHasPattern()
{
    return g_pGFdoc != nullptr && g_pGFdoc->pattern != nullptr;
}

QRadioButton* addRadio(QButtonGroup* group, QLayout* layout, int id, const char* text, int value)
{
    auto* button = new QRadioButton(controlText(id, text));
    button->setObjectName(QString("ctl_%1").arg(id));
    group->addButton(button, value);
    layout->addWidget(button);
    return button;
}

QSlider* makeSlider(int id, int maximum)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QString("ctl_%1").arg(id));
    slider->setRange(0, maximum);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

} // namespace

CRenderSettingDialog::CRenderSettingDialog(CKovrelView* view, QWidget* parent)
    : QDialog(parent, Qt::Tool), view_(view), faceGroup_(new QButtonGroup(this)), edgeGroup_(new QButtonGroup(this)),
      lightGroup_(new QButtonGroup(this))
{
    setObjectName("dlg_285");
    setWindowTitle(controlText(0, "Display Settings"));

    auto* layout = new QVBoxLayout(this);
    auto addRow = [&](int labelId, const char* label) {
        auto* row = new QHBoxLayout;
        auto* caption = plainLabel(controlText(labelId, label));
        caption->setMinimumWidth(50);
        row->addWidget(caption);
        layout->addLayout(row);
        return row;
    };
    QHBoxLayout* faceRow = addRow(-1, "Face");
    addRadio(faceGroup_, faceRow, 1179, "Color && Texture", 0);
    addRadio(faceGroup_, faceRow, 1183, "White", 1);
    addRadio(faceGroup_, faceRow, 1188, "Shade", 2);
    faceRow->addStretch();
    QHBoxLayout* edgeRow = addRow(-2, "Edge");
    addRadio(edgeGroup_, edgeRow, 1191, "Color", 0);
    addRadio(edgeGroup_, edgeRow, 1193, "Black", 1);
    edgeRow->addStretch();
    QHBoxLayout* lightRow = addRow(-3, "Light");
    addRadio(lightGroup_, lightRow, 1199, "ON", 0);
    addRadio(lightGroup_, lightRow, 1202, "OFF", 1);
    lightRow->addStretch();

    auto* gapBox = new QGroupBox(controlText(-4, "Gap at Cut Edges"));
    auto* gapLayout = new QHBoxLayout(gapBox);
    gapSlider_ = makeSlider(1227, 9);
    gapLayout->addWidget(plainLabel(controlText(-5, "Min")));
    gapLayout->addWidget(gapSlider_, 1);
    gapLayout->addWidget(plainLabel(controlText(-6, "Max")));
    layout->addWidget(gapBox);

    auto* angleBox = new QGroupBox(controlText(-7, "Viewing Angle"));
    auto* angleLayout = new QHBoxLayout(angleBox);
    angleSlider_ = makeSlider(1242, 100);
    angleSlider_->setPageStep(10);
    angleSlider_->setTickInterval(10);
    angleLayout->addWidget(angleSlider_);
    layout->addWidget(angleBox);

    auto* buttons = new QHBoxLayout;
    auto* reset = new QPushButton(controlText(1089, "Reset"));
    reset->setObjectName("ctl_1089");
    reset->setAutoDefault(false);
    auto* close = new QPushButton(controlText(1, "Close"));
    close->setObjectName("ctl_1");
    close->setDefault(true);
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    for (QButtonGroup* group : {faceGroup_, edgeGroup_, lightGroup_})
        connect(group, &QButtonGroup::idClicked, this, [this] { applyDisplayModes(); });
    connect(gapSlider_, &QSlider::valueChanged, this, [this] { onGapMoved(); });
    connect(angleSlider_, &QSlider::valueChanged, this, [this] { onViewingAngleMoved(); });
    connect(reset, &QPushButton::clicked, this, &CRenderSettingDialog::OnReset);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);

    connect(&viewSignals(), &ViewSignals::refreshRequested, this, [this](RefreshTarget target) {
        if (target == RefreshTarget::RenderSettings)
            refreshGapEnabled();
    });

    writeControls();
}

CKovrelView* CRenderSettingDialog::view() const
{
    if (view_ != nullptr)
        return view_;
    ViewHost* host = viewHost();
    return host != nullptr ? qobject_cast<CKovrelView*>(host->pane(0)) : nullptr;
}

void CRenderSettingDialog::writeControls()
{
    const QSignalBlocker blockGap(gapSlider_);
    const QSignalBlocker blockAngle(angleSlider_);
    if (QAbstractButton* b = faceGroup_->button(faceMode_))
        b->setChecked(true);
    if (QAbstractButton* b = edgeGroup_->button(edgeMode_))
        b->setChecked(true);
    if (QAbstractButton* b = lightGroup_->button(lightMode_))
        b->setChecked(true);
    gapSlider_->setValue(gapValue_);
    angleSlider_->setValue(viewingAngleValue_);
    refreshGapEnabled();
}

void CRenderSettingDialog::readControls()
{
    faceMode_ = std::max(0, faceGroup_->checkedId());
    edgeMode_ = std::max(0, edgeGroup_->checkedId());
    lightMode_ = std::max(0, lightGroup_->checkedId());
    gapValue_ = gapSlider_->value();
    viewingAngleValue_ = angleSlider_->value();
    refreshGapEnabled();
}

void CRenderSettingDialog::refreshGapEnabled()
{
    gapSlider_->setEnabled(documentHasPattern());
}

void CRenderSettingDialog::readGlobals()
{
    lightMode_ = g_lightingOn ? 0 : 1;
    faceMode_ = std::clamp(g_faceDrawMode, 0, 2);
    edgeMode_ = bUseEdgeColor ? 0 : 1;
}

void CRenderSettingDialog::loadFromOptions()
{
    readGlobals();
    // A settings file is outside input: stored values are held to the controls' ranges.
    iPartsSeparateIndex = std::clamp(iPartsSeparateIndex, 0, 9);
    iModelViewParsSlide = std::clamp(iModelViewParsSlide, 0, 100);
    gapValue_ = iPartsSeparateIndex;
    viewingAngleValue_ = iModelViewParsSlide;
    writeControls();
}

void CRenderSettingDialog::showEvent(QShowEvent* event)
{
    // A work file or a menu command may have changed the modes while the window was hidden.
    readGlobals();
    writeControls();
    QDialog::showEvent(event);
}

void CRenderSettingDialog::applyDisplayModes()
{
    readControls();
    g_lightingOn = lightMode_ == 0;
    g_faceDrawMode = faceMode_;
    bUseEdgeColor = edgeMode_ == 0;
    coreUi().updateAllViews(kRepaintHint);
}

void CRenderSettingDialog::onGapMoved()
{
    if (!documentHasPattern())
        return;
    readControls();
    iPartsSeparateIndex = gapValue_;
    if (g_pGFdoc->model != nullptr)
        g_pGFdoc->model->updateDisplayPositions();
    coreUi().updateAllViews(kRepaintHint);
}

void CRenderSettingDialog::onViewingAngleMoved()
{
    readControls();
    if (CKovrelView* v = view()) {
        v->setViewingAngle(viewingAngleValue_);
        v->setupCamera();
    }
    iModelViewParsSlide = viewingAngleValue_;
    coreUi().updateAllViews(kRepaintHint);
}

void CRenderSettingDialog::OnReset()
{
    viewingAngleValue_ = 25;
    edgeMode_ = 0;
    lightMode_ = 0;
    faceMode_ = 0;
    gapValue_ = 3;
    writeControls();
    if (CKovrelView* v = view()) {
        v->setViewingAngle(25.0);
        v->setupCamera();
    }
    iPartsSeparateIndex = 3;
    iModelViewParsSlide = 25;
    if (documentHasPattern() && g_pGFdoc->model != nullptr)
        g_pGFdoc->model->updateDisplayPositions();
    applyDisplayModes();
}
