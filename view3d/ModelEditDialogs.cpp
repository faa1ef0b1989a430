/*
 * Builds two tool windows for editing the 3D model and toggles the mode in which the model is
 * moved by dragging. They share g_modelEditMode, g_shapeEditTool and the two subdivision limits,
 * and a handler writes these globals before it notifies the views, so that whatever a view reads
 * while handling the hint is already the new state. Subdivision runs between doc->prepare3DEdit
 * and doc->push3DUndo. The windows are hidden, not destroyed, when their work ends.
 */
#include "view3d/ModelEditDialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/MeshEdit.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/ui/NumberField.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ViewHost.h"
#include "platform/Strings.h"

bool g_moveRotateHintShown = false;

namespace {

constexpr int kForgetPicksHint = 13;
constexpr int kRepaintHint = 0;
constexpr int kSubdivideWindow = 206;
constexpr int kModelEditWindow = 176;

QString text(int dialog, int control, const char* english)
{
    return QString::fromStdString(loadControlText(dialog, control, english));
}

void refreshStatus(ViewHost* host)
{
    if (host != nullptr)
        host->refreshStatusBar();
}

// Does nothing without a host, or when the host returns no window for the id, so callers need not
// know whether the tool window exists.
void hideToolWindow(ViewHost* host, int id)
{
    if (host != nullptr)
        if (QWidget* window = host->toolWindow(id))
            window->hide();
}

} // namespace

// --- Model Edit ------------------------------------------------------------------------------

CModelEditToolDialog::CModelEditToolDialog(ViewHost* host, QWidget* parent)
    : QDialog(parent, Qt::Tool), host_(host), group_(new QButtonGroup(this))
{
    setObjectName("dlg_176");
    setWindowTitle(text(176, 0, "Model Edit"));
    auto* layout = new QVBoxLayout(this);
    const struct {
        int id;
        const char* label;
        int tip;
    } radios[] = {{1142, "Move Vertex", 222}, {1143, "Swap Edge", 223}, {1145, "Delete Edge", 224},
                  {1146, "Divide Edge", 225}, {1147, "Split Quad", 226}};
    // Button ids run from 0 in table order and setShapeEditTool stores them as the tool number, so
    // the order of the rows matters: Divide Edge, the fourth row, gives 3.
    int index = 0;
    for (const auto& r : radios) {
        auto* button = new QRadioButton(text(176, r.id, r.label));
        button->setObjectName(QString("ctl_%1").arg(r.id));
        button->setToolTip(plainToolTip(QString::fromStdString(loadString(r.tip))));
        group_->addButton(button, index++);
        layout->addWidget(button);
    }
    // Ticked before idToggled is connected, so building the window neither changes g_shapeEditTool
    // nor notifies the views.
    group_->button(0)->setChecked(true);
    auto* close = new QPushButton(text(176, 1, "Close"));
    close->setObjectName("ctl_1");
    close->setDefault(true);
    layout->addWidget(close);
    // The tool follows the ticked button however it was ticked: a click, a key, or an assistive
    // technology's toggle action.
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // A change of tick raises the signal twice, for the button that loses the tick and for the
        // one that gains it; acting on the second alone stores the tool once.
        if (checked)
            setShapeEditTool();
    });
    connect(close, &QPushButton::clicked, this, &CModelEditToolDialog::OnOK);
}

void CModelEditToolDialog::setShapeEditTool()
{
    // checkedId is -1 while no button is ticked; max turns that into tool 0.
    g_shapeEditTool = std::max(0, group_->checkedId());
    coreUi().updateAllViews(kForgetPicksHint);
    refreshStatus(host_);
}

void CModelEditToolDialog::OnOK()
{
    hideToolWindow(host_, kSubdivideWindow);
    // Cleared before the views are told, so that a view handling the hint already finds the tool
    // ended.
    g_modelEditMode = 0;
    coreUi().updateAllViews(kForgetPicksHint);
    hide();
}

// --- subdivision -----------------------------------------------------------------------------

CEdgeSubdivDialog::CEdgeSubdivDialog(ViewHost* host, QWidget* parent) : QDialog(parent, Qt::Tool), host_(host)
{
    setObjectName("dlg_206");
    setWindowTitle(text(206, 0, "Divide edges and make them smooth"));
    auto* layout = new QVBoxLayout(this);
    // The fixed-size constraint ties the window to its size hint, so it grows and shrinks by
    // itself when OnDetails shows or hides the group.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(plainLabel(text(206, -1, "Select edges for division, then press [Go].")));
    auto* buttons = new QHBoxLayout;
    auto* go = new QPushButton(text(206, 1140, "Go"));
    go->setObjectName("ctl_1140");
    auto* close = new QPushButton(text(206, 2, "Close"));
    close->setObjectName("ctl_2");
    buttons->addWidget(go);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    auto* options = new QGroupBox(text(206, -2, "Options"));
    auto* optionsLayout = new QHBoxLayout(options);
    auto* import = new QPushButton(text(206, 1139, "Import cutline edges"));
    import->setObjectName("ctl_1139");
    details_ = new QCheckBox(text(206, 1132, "Details"));
    details_->setObjectName("ctl_1132");
    optionsLayout->addWidget(import);
    optionsLayout->addWidget(details_);
    layout->addWidget(options);

    auto* detailsBox = new QGroupBox(text(206, -3, "Details"));
    detailsGroup_ = detailsBox;
    auto* grid = new QVBoxLayout(detailsBox);
    // Builds the rows of one limit and hands the widgets and the caption back through the
    // reference arguments. The edit shows the stored value as it is while the spin holds it
    // clamped: a stored 30 with the range 1 to 25 gives 30 in the edit and 25 in the spin. The
    // spin's signal is connected after setValue, so clamping does not overwrite the edit.
    auto limitRow = [&](const char* caption, const char* hint, int editId, int spinId, int lo, int hi, int value,
                        QLineEdit*& edit, QSpinBox*& spin, QString& label) {
        label = text(206, -4, caption);
        grid->addWidget(plainLabel(label));
        grid->addWidget(plainLabel(text(206, -5, hint)));
        auto* row = new QHBoxLayout;
        edit = new QLineEdit(QString::number(value));
        edit->setObjectName(QString("ctl_%1").arg(editId));
        spin = new QSpinBox;
        spin->setObjectName(QString("ctl_%1").arg(spinId));
        spin->setRange(lo, hi);
        spin->setValue(std::clamp(value, lo, hi));
        spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        spin->setMaximumWidth(24);
        row->addWidget(edit);
        row->addWidget(spin);
        grid->addLayout(row);
        // The spin is the edit's buddy: its arrows write the edit.
        connect(spin, &QSpinBox::valueChanged, edit, [edit](int v) { edit->setText(QString::number(v)); });
    };
    limitRow("Divide limit", "Minimal length of divide edges relative to model size. % (1-25)", 1136, 1054, 1, 25,
             g_divideLimitPercent, divideEdit_, divideSpin_, divideLabel_);
    limitRow("Smooth limit", "Edge swap limit angle (90-180 Deg.)", 1138, 1053, 90, 180, g_smoothLimitDegrees,
             smoothEdit_, smoothSpin_, smoothLabel_);
    layout->addWidget(detailsBox);
    detailsBox->setVisible(false); // half height until Details is ticked

    connect(go, &QPushButton::clicked, this, &CEdgeSubdivDialog::OnGo);
    connect(close, &QPushButton::clicked, this, &CEdgeSubdivDialog::OnCancel);
    connect(import, &QPushButton::clicked, this, &CEdgeSubdivDialog::OnImportCutlineEdges);
    connect(details_, &QCheckBox::toggled, this, &CEdgeSubdivDialog::OnDetails);
}

void CEdgeSubdivDialog::OnDetails()
{
    detailsGroup_->setVisible(details_->isChecked());
}

void CEdgeSubdivDialog::OnImportCutlineEdges()
{
    if (g_pGFdoc != nullptr && g_pGFdoc->model != nullptr)
        markCutLinesForSubdivision(*g_pGFdoc->model);
    coreUi().updateAllViews(kRepaintHint);
}

void CEdgeSubdivDialog::OnGo()
{
    // The limits are whole numbers; a field that holds none is shown and refused.
    const std::pair<QLineEdit*, QString> limits[2] = {{divideEdit_, divideLabel_}, {smoothEdit_, smoothLabel_}};
    // Both fields are parsed before the window is hidden, so a refused field is still on screen to
    // be corrected.
    int typed[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const std::optional<double> value = fieldNumber(limits[i].first->text(), FieldNumber::Whole);
        if (!value) {
            // Ticking the box runs OnDetails through the toggled signal, which brings the field
            // into view before it is refused.
            details_->setChecked(true);
            refuseNumberField(limits[i].first, limits[i].second, FieldNumber::Whole);
            return;
        }
        typed[i] = static_cast<int>(*value);
    }
    hide();
    const int divide = typed[0];
    const int smooth = typed[1];
    if (divide < 1 || divide > 25) {
        showMessage(177, MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    if (smooth < 90 || smooth > 180) {
        showMessage(178, MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    // Stored once both limits have passed their range checks, so a bad pair leaves the earlier
    // values in force. The constructor takes its starting texts from these globals.
    g_divideLimitPercent = divide;
    g_smoothLimitDegrees = smooth;
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr)
        return;
    // Must come before the mesh is touched; push3DUndo follows when the subdivision is complete,
    // so the whole operation becomes one undo step.
    doc->prepare3DEdit();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    subdivideMarkedEdges(*doc->model);
    QApplication::restoreOverrideCursor();
    g_modelEditMode = 0;
    refreshStatus(host_);
    doc->push3DUndo();
    // The faces and edges were rebuilt: no hovered element may outlive its record.
    coreUi().updateAllViews(kForgetPicksHint);
    coreUi().updateAllViews(kRepaintHint);
}

// Also reached through reject(), so Escape ends the tool just as the Close button does. It has to
// finish with hide(): calling reject() here would lead back into this method without end.
void CEdgeSubdivDialog::OnCancel()
{
    g_modelEditMode = 0;
    refreshStatus(host_);
    coreUi().updateAllViews(kRepaintHint);
    hide();
}

// --- Move/Rotate Model by Dragging -----------------------------------------------------------

void toggleMoveRotateMode(ViewHost* host)
{
    const bool hasPattern = g_pGFdoc != nullptr && g_pGFdoc->pattern != nullptr;
    if (g_modelEditMode == 6) {
        g_modelEditMode = hasPattern ? 0 : 1;
    } else {
        if (!g_moveRotateHintShown) {
            // Set before the message is shown, so that a command arriving while the box is open
            // would not bring it up again.
            g_moveRotateHintShown = true;
            showMessage(511, MsgButtons::Ok, MsgIcon::Information);
        }
        // Hidden directly and not through OnOK or OnCancel, which would set the mode to 0 and
        // notify the views on their own.
        hideToolWindow(host, kSubdivideWindow);
        hideToolWindow(host, kModelEditWindow);
        g_modelEditMode = 6;
    }
    coreUi().updateAllViews(kForgetPicksHint);
    refreshStatus(host);
}
