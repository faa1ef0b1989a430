/*
 * Asks for a joining threshold in millimetres and applies it to the pattern of the current
 * document. The command presets the dialog from the stored option and goes on only after an
 * accepted value, which it writes back to the option and uses for the join. Fold lines are then
 * classified again, an undo step is pushed and the views are updated. The dialog checks the range
 * itself, so the command has no check of its own.
 */
#include "patternview/ui/EdgeMergeDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/settings/Options.h"
#include "core/ui/DialogParts.h"
#include "core/ui/NumberField.h"
#include "core/ui/OutsideText.h"
#include "patternview/PatternViewState.h"

namespace {

constexpr int kDialogId = 281;
constexpr double kMaxThreshold = 10.0;

} // namespace

CEdgeMergeEPSInputDialog::CEdgeMergeEPSInputDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_%1").arg(kDialogId));
    setWindowTitle(dialogControlText(kDialogId, 0, "Join Nearby Edges"));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("ctl_1190"));
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(dialogControlText(kDialogId, -2, "Threshold"), this));
    row->addWidget(edit_, 1);
    row->addWidget(plainLabel(dialogControlText(kDialogId, -3, "mm"), this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(dialogControlText(kDialogId, -1, "Join nearby edges on the pattern"), this));
    layout->addLayout(row);
    layout->addLayout(okCancelRow(this, kDialogId));
}

void CEdgeMergeEPSInputDialog::setText(const QString& text)
{
    edit_->setText(text);
}

void CEdgeMergeEPSInputDialog::accept()
{
    const std::optional<double> typed = readNumberField(edit_, dialogControlText(kDialogId, -2, "Threshold"));
    // Without a readable number the dialog stays open and value_ keeps what it held.
    if (!typed)
        return;
    value_ = *typed;
    // Both limits are allowed: 0 and 10 close the dialog, while 10.5 brings message 313 and leaves
    // it open.
    if (value_ >= 0.0 && value_ <= kMaxThreshold) {
        QDialog::accept();
        return;
    }
    showMessage(313, MsgButtons::Ok, MsgIcon::Error);
}

void joinNearbyEdgesCommand(PatternViewState& view, QWidget* parent)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    CEdgeMergeEPSInputDialog dialog(parent);
    dialog.setText(fieldText(dMergeNearEdgeOnVuzovuduEPSMMByDialog));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Stored before the join, so the next call opens with this threshold.
    dMergeNearEdgeOnVuzovuduEPSMMByDialog = dialog.value();
    view.resetEditState(true);
    doc->pattern->joinNearEdges(dialog.value());
    classifyFoldLines(doc->pattern);
    doc->pushUndo(kUndoPatternEdit);
    coreUi().updateAllViews(0);
}
