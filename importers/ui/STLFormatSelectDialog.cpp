/*
 * Asks the user how an STL file is to be read and hands the answer to the STL loader. The loader
 * calls the installed function, which builds a fresh dialog for each question, preselects the
 * loader's current choice and writes the new one back when OK is pressed.
 */
#include "importers/ui/STLFormatSelectDialog.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "importers/readers/LoaderSTL.h"
#include "platform/Strings.h"

namespace {

constexpr int kDialogId = 338;

QString controlText(int control, const char* english)
{
    return QString::fromStdString(loadControlText(kDialogId, control, english));
}

} // namespace

CSTLFormatSelectDialog::CSTLFormatSelectDialog(QWidget* parent) : QDialog(parent), group_(new QButtonGroup(this))
{
    setObjectName("dlg_338");
    setWindowTitle(controlText(0, "STL Import Options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The three choices above each other, OK to their right; the layout gives each control the
    // room its text takes in the interface language.
    auto* choices = new QVBoxLayout;
    const struct Radio {
        int id;
        const char* text;
    } radios[] = {{1265, "Binary format"}, {1267, "ASCII format"}, {1268, "Auto detection"}};
    int index = 0;
    for (const Radio& r : radios) {
        auto* button = new QRadioButton(controlText(r.id, r.text), this);
        button->setObjectName(QString("ctl_%1").arg(r.id));
        choices->addWidget(button);
        // The button's id in the group is the choice value itself, so the order of `radios` must
        // stay binary 0, ASCII 1, automatic 2.
        group_->addButton(button, index++);
    }
    auto* ok = new QPushButton(controlText(1, "OK"), this);
    ok->setObjectName("ctl_1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CSTLFormatSelectDialog::accept);
    auto* okColumn = new QVBoxLayout;
    okColumn->addStretch(1);
    okColumn->addWidget(ok);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(choices);
    layout->addSpacing(fontMetrics().averageCharWidth() * 3);
    layout->addLayout(okColumn);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize(); // its size before it is shown, so that it opens centred over its owner
    setChoice(choice_);
}

// A value without a button leaves the checked button as it was.
void CSTLFormatSelectDialog::setChoice(int choice)
{
    choice_ = choice;
    if (QAbstractButton* button = group_->button(choice))
        button->setChecked(true);
}

// The choice is taken from the buttons here, so clicking a button and then cancelling leaves
// choice_ unchanged.
void CSTLFormatSelectDialog::accept()
{
    choice_ = group_->checkedId();
    QDialog::accept();
}

void installStlFormatDialog(QWidget* parent)
{
    // The function outlives this call, and the guarded pointer turns null if the owner is
    // destroyed first; the dialog then opens without a parent.
    QPointer<QWidget> owner(parent);
    setStlFormatAsker([owner](int& choice) {
        CSTLFormatSelectDialog dialog(owner.data());
        dialog.setChoice(choice);
        // On cancel `choice` keeps the caller's value, and false tells the loader that no answer
        // was given.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        choice = dialog.choice();
        return true;
    });
}
