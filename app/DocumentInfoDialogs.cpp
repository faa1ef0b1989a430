/*
 * Builds the two modal dialogs and connects them to the window's commands. One direction is
 * display only: the document is first reduced to plain counts and texts, which are then written
 * into read-only fields found by control id. The other is a round trip: author and comment are
 * copied into the editors, and come back only after OK on an unlocked document when one of them
 * differs. The command handlers fetch the current document each time they run and do nothing
 * without one.
 */
#include "app/DocumentInfoDialogs.h"

#include <algorithm>

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/CommandHandlers.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/ui/DialogParts.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ShellHooks.h"
#include "output/ui/PrintSettingsDialogs.h"
#include "platform/Strings.h"

namespace {

constexpr int kInfoDialog = 191;
constexpr int kAuthorDialog = 314;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// A fold line's preview: its dashes, then solid for style 0 and "None" for style 1.
void showFoldStyle(CDotLineViewButton* preview, const double dashes[6], int style)
{
    // Only styles 0 and 1 set a mode; any other style is left to the dash pattern passed here.
    preview->setDashPattern(dashes);
    if (style == 0) preview->setMode(1);
    else if (style == 1) preview->setMode(2);
    preview->update();
}

} // namespace

// Works on a document without a model or pattern: the counts then keep their defaults, with
// materials at 1. With a visible object of 100 faces and a hidden one of 40, faces is 100 but
// objects is 2.
DocumentInfoValues DocumentInfoValues::of(const GFdoc& doc)
{
    DocumentInfoValues v;
    if (const CModel* model = doc.model) {
        for (const CModelObject* object : model->objects)
            if (object && object->visible) v.faces += static_cast<int>(object->faces.size());
        v.objects = static_cast<int>(model->objects.size());
        // A model with an empty material list still reports one material.
        v.materials = std::max(1, static_cast<int>(model->materials.size()));
        // Counts materials, not distinct images: two materials holding the same image add 2.
        for (const CMaterial* material : model->materials)
            if (material && material->textureImage) ++v.textures;
    }
    v.parts = doc.pattern ? static_cast<int>(doc.pattern->parts.size()) : 0;
    v.paperType = doc.settings.paper.typeName() + " " + loadString(doc.settings.paper.landscape ? 245 : 244);
    // One textured material is enough to select string 147.
    v.uvForTexture = loadString(v.textures > 0 ? 147 : 148);
    return v;
}

CDocumentInfoDialog::CDocumentInfoDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_191"));
    setWindowTitle(dialogControlText(kInfoDialog, 0, "Document Information"));
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    // The table order is the row order on screen. The labels all pass -1 as control id, so only
    // their English text tells them apart.
    const std::pair<int, QString> fields[] = {{1170, dialogControlText(kInfoDialog, -1, "Paper type")},
                                              {1014, dialogControlText(kInfoDialog, -1, "Faces")},
                                              {1178, dialogControlText(kInfoDialog, -1, "Parts")},
                                              {1023, dialogControlText(kInfoDialog, -1, "Materials")},
                                              {1035, dialogControlText(kInfoDialog, -1, "Objects")},
                                              {1031, dialogControlText(kInfoDialog, -1, "Textures")},
                                              {1028, dialogControlText(kInfoDialog, -1, "UV for texture")}};
    for (const auto& [id, label] : fields) {
        auto* edit = new QLineEdit(this);
        // field() finds the edit by this name, for example ctl_1014 for the face count, so the two
        // formats must stay the same.
        edit->setObjectName(QStringLiteral("ctl_%1").arg(id));
        edit->setReadOnly(true);
        form->addRow(plainLabel(label, this), edit);
    }
    layout->addLayout(form);

    auto* styles = new QGroupBox(dialogControlText(kInfoDialog, -1, "Line Style"), this);
    auto* grid = new QGridLayout(styles);
    const std::pair<int, QString> previews[] = {{1099, dialogControlText(kInfoDialog, -1, "Cut")},
                                                {1102, dialogControlText(kInfoDialog, -1, "Mountain Fold")},
                                                {1105, dialogControlText(kInfoDialog, -1, "Valley Fold")}};
    // Runs parallel to the previews table: row 1 creates control 1102 and stores it in mountain_.
    // Reordering one table without the other would show a style beside the wrong label.
    CDotLineViewButton** targets[] = {&cut_, &mountain_, &valley_};
    for (int row = 0; row < 3; ++row) {
        auto* button = new CDotLineViewButton(styles);
        button->setObjectName(QStringLiteral("ctl_%1").arg(previews[row].first));
        button->setMinimumSize(120, 20);
        // The previews only display a style, so they stay out of the Tab order.
        button->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(plainLabel(previews[row].second, styles), row, 0);
        grid->addWidget(button, row, 1);
        *targets[row] = button;
    }
    layout->addWidget(styles);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(dialogControlText(kInfoDialog, 1, "Close"), this);
    close->setObjectName(QStringLiteral("ctl_1"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

// Returns null for an id that has no edit. fill() uses the result unchecked, so every id it asks
// for must be in the constructor's table.
QLineEdit* CDocumentInfoDialog::field(int controlId) const
{
    return findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(controlId));
}

void CDocumentInfoDialog::fill(const GFdoc& doc)
{
    const DocumentSettings& s = doc.settings;
    // The cut line has no dash pattern to pass on: style 0 gives mode 1, any other value mode 2.
    cut_->setMode(s.cutLineStyle == 0 ? 1 : 2);
    cut_->update();
    showFoldStyle(mountain_, s.mountainDash, s.mountainLineStyle);
    showFoldStyle(valley_, s.valleyDash, s.valleyLineStyle);

    const DocumentInfoValues v = DocumentInfoValues::of(doc);
    field(1014)->setText(QString::number(v.faces));
    field(1178)->setText(QString::number(v.parts));
    field(1170)->setText(qs(v.paperType));
    field(1023)->setText(QString::number(v.materials));
    field(1035)->setText(QString::number(v.objects));
    field(1031)->setText(QString::number(v.textures));
    field(1028)->setText(qs(v.uvForTexture));
}

CPropertyDialog::CPropertyDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_314"));
    setWindowTitle(dialogControlText(kAuthorDialog, 0, "Author Information"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(dialogControlText(kAuthorDialog, -1, "Author"), this));
    author_ = new QLineEdit(this);
    author_->setObjectName(QStringLiteral("ctl_1056"));
    layout->addWidget(author_);
    layout->addWidget(plainLabel(dialogControlText(kAuthorDialog, -1, "Comment"), this));
    comment_ = new QPlainTextEdit(this);
    comment_->setObjectName(QStringLiteral("ctl_1061"));
    comment_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the buttons instead of entering a tab character in the comment.
    comment_->setTabChangesFocus(true);
    // The stretch factor gives the comment box the extra height when the dialog grows.
    layout->addWidget(comment_, 1);
    layout->addLayout(okCancelRow(this, kAuthorDialog));
    // The lookup has to follow okCancelRow, which supplies the button row. If no such button is
    // found, cancel_ stays null and setCancelHidden does nothing.
    cancel_ = findChild<QPushButton*>(QStringLiteral("ctl_2"));
    resize(420, 300);
}

void CPropertyDialog::setAuthor(const std::string& author)
{
    author_->setText(qs(author));
}

void CPropertyDialog::setComment(const std::string& comment)
{
    // Set as plain text, so any markup in a stored comment appears literally.
    comment_->setPlainText(qs(comment));
}

std::string CPropertyDialog::author() const
{
    return author_->text().toStdString();
}

std::string CPropertyDialog::comment() const
{
    return comment_->toPlainText().toStdString();
}

void CPropertyDialog::setCancelHidden(bool hidden)
{
    if (cancel_) cancel_->setVisible(!hidden);
}

bool runAuthorInfo(QWidget* parent, GFdoc& doc)
{
    CPropertyDialog dialog(parent);
    dialog.setAuthor(doc.author);
    dialog.setComment(doc.comment);
    const bool locked = doc.lockState != 0;
    dialog.setCancelHidden(locked);
    // For a locked document even OK returns false here, so edits made in the dialog are dropped.
    if (dialog.exec() != QDialog::Accepted || locked) return false;
    const std::string author = dialog.author();
    const std::string comment = dialog.comment();
    // OK without an edit returns false and leaves the document untouched; changing just one of the
    // texts is enough to go on.
    if (author == doc.author && comment == doc.comment) return false;
    doc.author = author;
    doc.comment = comment;
    // The texts are saved with the document: the modified mark sees them changed.
    return true;
}

void installDocumentInfoCommands(CMainFrame& frame)
{
    // The handler keeps a reference to the frame, so the frame must outlive it; the document
    // pointer is read anew at each call because another document may be open by then.
    frame.setCommandHandler(32834, [&frame] {
        if (!g_pGFdoc) return;
        CDocumentInfoDialog dialog(&frame);
        dialog.fill(*g_pGFdoc);
        dialog.exec();
    });
    frame.setCommandHandler(32925, [&frame] {
        if (g_pGFdoc) runAuthorInfo(&frame, *g_pGFdoc);
    });
    // A locked document opened for viewing may ask for its author information.
    setAuthorInfoDialog([](QWidget* parent) {
        if (g_pGFdoc) runAuthorInfo(parent, *g_pGFdoc);
    });
}
