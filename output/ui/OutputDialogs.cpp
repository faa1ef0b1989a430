/*
 * Builds two small option dialogs in code and runs the EPS one against global settings. Captions
 * are looked up by dialog and control number, with the English text passed along, and the object
 * names carry the same numbers. The caller fills a dialog through its setters, runs it and reads
 * the getters after OK; the dialogs themselves store nothing elsewhere.
 */
#include "output/ui/OutputDialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/ui/OutsideText.h"
#include "output/ExporterEPS.h"
#include "core/ui/DialogParts.h"
#include "platform/Strings.h"

namespace {

constexpr int kEpsDialog = 205;
constexpr int kScaleDialog = 216;

} // namespace

CExportEPSDialog::CExportEPSDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("dlg_205");
    setWindowTitle(dialogControlText(kEpsDialog, 0, "EPS Option"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    faces_ = new QCheckBox(dialogControlText(kEpsDialog, 1155, "Do not fill faces"), this);
    faces_->setObjectName("ctl_1155");
    flaps_ = new QCheckBox(dialogControlText(kEpsDialog, 1161, "Do not fill flaps"), this);
    flaps_->setObjectName("ctl_1161");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(faces_);
    layout->addWidget(flaps_);
    layout->addLayout(okCancelRow(this, kEpsDialog));
    // Comes last because the size hint depends on the widgets already in the layout.
    setFixedSize(sizeHint());
}

bool CExportEPSDialog::noFillFaces() const
{
    return faces_->isChecked();
}

bool CExportEPSDialog::noFillFlaps() const
{
    return flaps_->isChecked();
}

void CExportEPSDialog::setNoFillFaces(bool on)
{
    faces_->setChecked(on);
}

void CExportEPSDialog::setNoFillFlaps(bool on)
{
    flaps_->setChecked(on);
}

CScaleForVANTODialog::CScaleForVANTODialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("dlg_216");
    setWindowTitle(dialogControlText(kScaleDialog, 0, "Reduce Pattern Size"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    spin_ = new QSpinBox(this);
    spin_->setObjectName("ctl_1053");
    // The range has to be set before the value: a new QSpinBox ends at 99 and would cut 100 down
    // to that.
    spin_->setRange(50, 100);
    spin_->setValue(100);
    // The spin box's own edit is the percentage field.
    if (auto* edit = spin_->findChild<QLineEdit*>())
        edit->setObjectName("ctl_1056");
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(dialogControlText(kScaleDialog, -1, "Scale"), this));
    row->addWidget(spin_);
    row->addWidget(plainLabel("%", this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(okCancelRow(this, kScaleDialog));
    setFixedSize(sizeHint());
}

int CScaleForVANTODialog::percent() const
{
    return spin_->value();
}

void CScaleForVANTODialog::setPercent(int percent)
{
    // The spin box clamps to its range, so 30 becomes 50.
    spin_->setValue(percent);
}

bool runExportEpsOptions(QWidget* parent)
{
    CExportEPSDialog dialog(parent);
    dialog.setNoFillFaces(epsNoFillFaces);
    dialog.setNoFillFlaps(epsNoFillFlaps);
    // Cancel returns before the globals are written, so the earlier choices stay.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    epsNoFillFaces = dialog.noFillFaces();
    epsNoFillFlaps = dialog.noFillFlaps();
    return true;
}
