/*
 * Builds the small search window and passes its text to findNextText, which does the searching,
 * selecting and panning on the pattern view's state.
 */
#include "patternview/ui/DialogTextFind.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/ui/DialogParts.h"
#include "core/ui/OutsideText.h"
#include "patternview/TextElements.h"
#include "patternview/ui/VuzovuduView.h"

namespace {
constexpr int kDialogId = 479;
}

CDialogTextFind::CDialogTextFind(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_%1").arg(kDialogId));
    setWindowTitle(dialogControlText(kDialogId, 0, "Find Text"));
    searchEdit_ = new QLineEdit(this);
    searchEdit_->setObjectName(QStringLiteral("ctl_1056"));
    auto* findNext = new QPushButton(dialogControlText(kDialogId, 1, "Find Next"), this);
    findNext->setObjectName(QStringLiteral("ctl_1"));
    // As the default button it also answers the Enter key while the edit field has the focus.
    findNext->setDefault(true);
    findNext->setAutoDefault(true);
    connect(findNext, &QPushButton::clicked, this, &CDialogTextFind::onFindNext);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(plainLabel(dialogControlText(kDialogId, -1, "Text"), this));
    layout->addWidget(searchEdit_, 1);
    layout->addWidget(findNext);
}

void CDialogTextFind::onFindNext()
{
    const std::string search = searchEdit_->text().toStdString();
    CVuzovuduView* view = CVuzovuduView::instance();
    // An empty string is contained in every line and would match the first text met, so it starts
    // no search. The view is looked up for each search rather than kept, because the window can be
    // open without one.
    if (search.empty() || view == nullptr)
        return;
    findNextText(view->state(), search);
}
