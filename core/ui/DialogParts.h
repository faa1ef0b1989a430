#pragma once

// Pieces the dialogs of the 2D view and of the output share: translated control texts and the OK / Cancel row.

#include <QString>

class QDialog;
class QHBoxLayout;

// Text of a dialog control from the catalog, `english` when untranslated.
QString dialogControlText(int dialogId, int controlId, const char* english);
// OK (ctl_1, default) and Cancel (ctl_2) at the bottom right, wired to accept and reject.
QHBoxLayout* okCancelRow(QDialog* dialog, int dialogId);
