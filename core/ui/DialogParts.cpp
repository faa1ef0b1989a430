/*
 * Builds the dialogs' shared parts: each text is looked up by dialog and control number, with the
 * English text as fallback, and the buttons carry object names in the "ctl_<id>" form by which
 * DialogResizer finds controls.
 */
#include "core/ui/DialogParts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "platform/Strings.h"

QString dialogControlText(int dialogId, int controlId, const char* english)
{
    return QString::fromStdString(loadControlText(dialogId, controlId, english));
}

QHBoxLayout* okCancelRow(QDialog* dialog, int dialogId)
{
    auto* row = new QHBoxLayout;
    // The stretch takes the spare width, which pushes both buttons to the right end.
    row->addStretch(1);
    auto* ok = new QPushButton(dialogControlText(dialogId, 1, "OK"), dialog);
    ok->setObjectName("ctl_1");
    ok->setDefault(true);
    auto* cancel = new QPushButton(dialogControlText(dialogId, 2, "Cancel"), dialog);
    cancel->setObjectName("ctl_2");
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}
