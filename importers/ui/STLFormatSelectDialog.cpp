#include "importers/ui/STLFormatSelectDialog.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "importers/LoaderSTL.h"
#include "platform/Strings.h"

namespace {

constexpr int kDialogId = 338;

QString controlText(int control, const char* english)
{
    return QString::fromStdString(loadControlText(kDialogId, control, english));
}

// Dialog units of the dialog's font to pixels.
struct DialogUnits {
    explicit DialogUnits(const QFontMetrics& metrics)
        : baseX(qMax(1, metrics.averageCharWidth())), baseY(qMax(1, metrics.height())) {}
    QRect rect(int x, int y, int w, int h) const
    {
        return QRect(x * baseX / 4, y * baseY / 8, w * baseX / 4, h * baseY / 8);
    }
    int baseX;
    int baseY;
};

} // namespace

CSTLFormatSelectDialog::CSTLFormatSelectDialog(QWidget* parent) : QDialog(parent), group_(new QButtonGroup(this))
{
    setObjectName("dlg_338");
    setWindowTitle(controlText(0, "STL Import Options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    const DialogUnits du(fontMetrics());
    struct Radio {
        int id;
        const char* text;
        QRect box;
    } radios[] = {
        {1265, "Binary format", du.rect(7, 7, 59, 10)},
        {1267, "ASCII format", du.rect(7, 21, 58, 10)},
        {1268, "Auto detection", du.rect(7, 35, 63, 10)},
    };
    int index = 0;
    for (const Radio& r : radios) {
        auto* button = new QRadioButton(controlText(r.id, r.text), this);
        button->setObjectName(QString("ctl_%1").arg(r.id));
        QRect box = r.box;
        box.setWidth(qMax(box.width(), button->sizeHint().width())); // room for longer translations
        button->setGeometry(box);
        group_->addButton(button, index++);
    }
    auto* ok = new QPushButton(controlText(1, "OK"), this);
    ok->setObjectName("ctl_1");
    ok->setDefault(true);
    ok->setGeometry(du.rect(81, 31, 50, 16));
    connect(ok, &QPushButton::clicked, this, &CSTLFormatSelectDialog::accept);

    setFixedSize(du.rect(0, 0, 138, 62).size());
    setChoice(choice_);
}

void CSTLFormatSelectDialog::setChoice(int choice)
{
    choice_ = choice;
    if (QAbstractButton* button = group_->button(choice))
        button->setChecked(true);
}

void CSTLFormatSelectDialog::accept()
{
    choice_ = group_->checkedId();
    QDialog::accept();
}

void installStlFormatDialog(QWidget* parent)
{
    QPointer<QWidget> owner(parent);
    setStlFormatAsker([owner](int& choice) {
        CSTLFormatSelectDialog dialog(owner.data());
        dialog.setChoice(choice);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        choice = dialog.choice();
        return true;
    });
}
