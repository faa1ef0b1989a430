/*
 * Runs a modeless tool window that lists the current document's materials and lets the user give
 * one a texture, remove it or rename the material. Each list item carries its material's address;
 * selectedMaterial turns the selected item back into a pointer after checking that the current
 * model still holds it, and the actions start from there. OnSelChangeMaterial is where the texture
 * actions end: it fills the fields, points the preview and the model's highlight at the material
 * and asks for a redraw. updateList rebuilds the items with the list's signals blocked, then calls
 * it once itself.
 */
#include "app/TextureWindow.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/settings/Options.h"
#include "core/ui/FileDialogs.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ViewHost.h"
#include "patternview/ui/PartsListDialog.h"
#include "platform/Format.h"
#include "platform/Strings.h"
#include "view3d/KovrelView.h"

namespace {

QString controlText(int control, const char* english)
{
    // 102 is the dialog number that the object name dlg_102 also carries. The control number is
    // negative for labels that get no object name.
    return QString::fromStdString(loadControlText(102, control, english));
}

CModel* currentModel()
{
    return g_pGFdoc != nullptr ? g_pGFdoc->model : nullptr;
}

// The item stores the material's address as an integer and does not own the material. After a
// change of document the address can be stale, so check it with ownsMaterial before dereferencing
// it.
CMaterial* itemMaterial(const QListWidgetItem* item)
{
    return item != nullptr ? reinterpret_cast<CMaterial*>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

// Compares addresses and never dereferences the material, so it may be asked about a pointer whose
// material is gone.
bool ownsMaterial(const CModel& model, const CMaterial* material)
{
    return std::find(model.materials.begin(), model.materials.end(), material) != model.materials.end();
}

} // namespace

CTextureImgButton::CTextureImgButton(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("ctl_1100"));
    setEnabled(false);
}

void CTextureImgButton::paintEvent(QPaintEvent* event)
{
    // With no material selected the button looks like an ordinary disabled push button.
    if (material == nullptr) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    const CRGBImage* image = material->powerOfTwoImage.get();
    if (material->textureImage != nullptr && image != nullptr && !image->empty()) {
        // QImage wraps the pixel buffer without copying it, so the buffer has to live until
        // drawImage returns. The explicit stride is needed because rows are packed: a 2 pixel wide
        // picture has 6 bytes a row, where QImage would otherwise assume rows padded to 8.
        const QImage picture(image->pixels.data(), image->width, image->height, image->width * 3,
                             QImage::Format_RGB888);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(inner, picture);
    } else {
        // Colour parts run from 0 to 1 and are truncated to bytes: 0.5 becomes 127.
        const float* c = material->displayColour;
        painter.fillRect(inner, QColor(static_cast<int>(c[0] * 255.0f), static_cast<int>(c[1] * 255.0f),
                                       static_cast<int>(c[2] * 255.0f)));
    }
}

CMaterialListDialog::CMaterialListDialog(ViewHost* host, QWidget* parent) : QDialog(parent, Qt::Tool), host_(host)
{
    setObjectName(QStringLiteral("dlg_102"));
    setWindowTitle(controlText(0, "Texture Configuration"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(controlText(-1, "Materials")));
    hint_ = plainLabel(controlText(1042, "(Dbl click to change name)"));
    hint_->setObjectName(QStringLiteral("ctl_1042"));
    layout->addWidget(hint_);
    alphabetical_ = new QCheckBox(controlText(1308, "Order Alphabetically"));
    alphabetical_->setObjectName(QStringLiteral("ctl_1308"));
    layout->addWidget(alphabetical_);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("ctl_1086"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list_);
    auto* set = new QPushButton(controlText(1088, "Set texture image..."));
    set->setObjectName(QStringLiteral("ctl_1088"));
    // Buttons in a QDialog are auto-default, so Enter would press the one with the focus.
    // Switching that off here and on the remove button leaves Enter to the Close button.
    set->setAutoDefault(false);
    remove_ = new QPushButton(controlText(1089, "Remove texture"));
    remove_->setObjectName(QStringLiteral("ctl_1089"));
    remove_->setAutoDefault(false);
    layout->addWidget(set);
    layout->addWidget(remove_);
    size_ = new QLineEdit;
    size_->setObjectName(QStringLiteral("ctl_1056"));
    size_->setReadOnly(true);
    size_->setAlignment(Qt::AlignCenter);
    layout->addWidget(size_);
    preview_ = new CTextureImgButton;
    preview_->setMinimumSize(128, 128);
    layout->addWidget(preview_, 0, Qt::AlignHCenter);
    path_ = new QLineEdit;
    path_->setObjectName(QStringLiteral("ctl_1057"));
    path_->setReadOnly(true);
    path_->setAlignment(Qt::AlignRight);
    layout->addWidget(path_);
    layout->addWidget(plainLabel(controlText(-2, "Faces of the selected material are outlined:")));
    layout->addWidget(plainLabel(controlText(-3, "Yellow: Texture can be set")));
    layout->addWidget(plainLabel(controlText(-4, "White:  Texture cannot be set (no UV)")));
    auto* close = new QPushButton(controlText(1, "Close"));
    close->setObjectName(QStringLiteral("ctl_1"));
    close->setDefault(true);
    layout->addWidget(close, 0, Qt::AlignHCenter);

    // The list emits this for selection changes made by code too, which is why updateList blocks
    // the list's signals while it refills.
    connect(list_, &QListWidget::itemSelectionChanged, this, &CMaterialListDialog::OnSelChangeMaterial);
    connect(list_, &QListWidget::itemDoubleClicked, this, &CMaterialListDialog::renameSelected);
    connect(set, &QPushButton::clicked, this, &CMaterialListDialog::OnSetTexture);
    connect(remove_, &QPushButton::clicked, this, &CMaterialListDialog::OnRemoveTexture);
    connect(alphabetical_, &QCheckBox::clicked, this, &CMaterialListDialog::updateList);
    connect(close, &QPushButton::clicked, this, &CMaterialListDialog::OnOK);
    // With this window as the context object, Qt drops the connection when the window is
    // destroyed, so the captured pointer cannot outlive it.
    connect(&viewSignals(), &ViewSignals::refreshRequested, this, [this](RefreshTarget target) {
        if (target == RefreshTarget::MaterialList)
            updateList();
    });
    // The main window's shortcuts work while this window has the focus.
    if (parent != nullptr)
        addActions(parent->actions());
}

// Returns null unless the selected item's material is still in the current model. A list filled
// for an earlier document therefore yields no material instead of a dangling pointer.
CMaterial* CMaterialListDialog::selectedMaterial() const
{
    const QList<QListWidgetItem*> items = list_->selectedItems();
    CMaterial* material = items.isEmpty() ? nullptr : itemMaterial(items.front());
    CModel* model = currentModel();
    return model != nullptr && material != nullptr && ownsMaterial(*model, material) ? material : nullptr;
}

QString CMaterialListDialog::sizeText() const
{
    return size_->text();
}

QString CMaterialListDialog::pathText() const
{
    return path_->text();
}

void CMaterialListDialog::updateList()
{
    // Must be read before the list is cleared, since clearing drops the selection. It is null when
    // the material has left the model, and then nothing is reselected.
    CMaterial* remembered = selectedMaterial();
    {
        const QSignalBlocker block(list_);
        list_->clear();
    }
    // paintEvent dereferences this pointer, which may belong to a model that is gone. It is reset
    // before the early return so that it is also dropped when there is no model.
    preview_->material = nullptr;
    preview_->update();
    CModel* model = currentModel();
    if (model == nullptr)
        return;
    // Sorting works on a copy of the pointers, so the model keeps its own order of materials.
    std::vector<CMaterial*> materials = model->materials;
    if (alphabetical_->isChecked()) {
        // By UTF-16 code units, case-sensitive; unnamed materials first.
        std::stable_sort(materials.begin(), materials.end(), [](const CMaterial* a, const CMaterial* b) {
            return QString::fromStdString(a->name).toStdU16String() < QString::fromStdString(b->name).toStdU16String();
        });
    }
    int unnamed = 0;
    QListWidgetItem* keep = nullptr;
    {
        const QSignalBlocker block(list_);
        for (CMaterial* material : materials) {
            QString name = QString::fromStdString(material->name);
            // The number is for display only; the material's name stays empty. Unnamed materials
            // compare equal and the sort is stable, so the second unnamed one ends in "-2" in
            // either order.
            if (material->name.empty())
                name = QString::fromStdString(loadString(145)) + QStringLiteral("-%1").arg(++unnamed);
            auto* item = new QListWidgetItem(name, list_);
            item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(material)));
            if (material == remembered)
                keep = item;
        }
    }
    // Selecting with signals blocked and then calling OnSelChangeMaterial directly refreshes the
    // fields, the highlight and the views exactly once.
    if (keep != nullptr) {
        const QSignalBlocker block(list_);
        keep->setSelected(true);
        list_->setCurrentItem(keep);
    }
    if (keep != nullptr)
        OnSelChangeMaterial();
}

void CMaterialListDialog::OnSelChangeMaterial()
{
    CMaterial* material = selectedMaterial();
    if (material == nullptr)
        return;
    // Both pictures are needed: the size shown is that of textureImage, while the preview draws
    // powerOfTwoImage.
    if (material->powerOfTwoImage != nullptr && material->textureImage != nullptr) {
        remove_->setEnabled(true);
        size_->setText(QString::fromStdString(
            formatString(341, {material->textureImage->width, material->textureImage->height})));
        path_->setText(QString::fromStdString(material->texturePath));
    } else {
        remove_->setEnabled(false);
        size_->setText(QString::fromStdString(loadString(342)));
        // No path of a picture shown before, nor of one named but found nowhere.
        path_->clear();
    }
    preview_->material = material;
    preview_->update();
    // The highlight stays set in the model until another material is selected or OnOK clears it.
    if (CModel* model = currentModel())
        model->highlightMaterial = material;
    coreUi().updateAllViews(UpdateHint::Redraw);
}

void CMaterialListDialog::OnSetTexture()
{
    if (selectedMaterial() == nullptr)
        return;
    OpenDialogRequest request;
    request.filter = loadString(114);
    request.folder = sLastTextureOpenedDir;
    const std::string path = runOpenFileDialog(nullptr, request);
    // An empty path means that no file was chosen; nothing changes then.
    if (path.empty())
        return;
    setTextureFromFile(path);
}

// Does the work of OnSetTexture without the file dialog, so it can be called with a path directly.
// It needs a selected material.
void CMaterialListDialog::setTextureFromFile(const std::string& path)
{
    CMaterial* material = selectedMaterial();
    CModel* model = currentModel();
    if (material == nullptr || model == nullptr)
        return;
    // A picture that does not load leaves the texture and the document as they were; the load
    // has said why.
    if (!material->loadTexture(path))
        return;
    preview_->update();
    remove_->setEnabled(true);
    // The 3D view's context shares its textures with the 2D view's, so one upload serves both.
    auto* view = host_ != nullptr ? qobject_cast<CKovrelView*>(host_->pane(0)) : nullptr;
    // OpenGL uploads need a current context, so they are bracketed by makeCurrent and doneCurrent.
    // The loop serves every material that has a picture but no texture yet (glTexture is -1), not
    // just the selected one. Without a view or context the upload is skipped and the picture still
    // counts as set.
    if (view != nullptr && view->context() != nullptr) {
        view->makeCurrent();
        for (CMaterial* m : model->materials)
            if (m->powerOfTwoImage != nullptr && m->glTexture == -1)
                m->uploadTexture();
        view->doneCurrent();
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The folder is kept with a trailing slash: "pics/wood.png" gives "pics/", and a bare
    // "wood.png" gives an empty string.
    sLastTextureOpenedDir = folder.empty() ? std::string() : folder.string() + "/";
    OnSelChangeMaterial();
}

void CMaterialListDialog::OnRemoveTexture()
{
    CMaterial* material = selectedMaterial();
    // A material without a picture has nothing to remove, so the views are not redrawn for it.
    if (material == nullptr || material->powerOfTwoImage == nullptr)
        return;
    // freeTexture deletes the OpenGL texture in the context that created it.
    material->freeTexture();
    // Cleared along with the picture, so that the material no longer names a file it does not
    // show.
    material->texturePath.clear();
    coreUi().updateAllViews(UpdateHint::Redraw);
    preview_->material = material;
    preview_->update();
    remove_->setEnabled(false);
    OnSelChangeMaterial();
}

void CMaterialListDialog::renameSelected()
{
    CMaterial* material = selectedMaterial();
    // Viewer mode allows no renaming; prepareForShow hides the double-click hint to match.
    if (viewerMode || material == nullptr)
        return;
    CInputObjNameDialog dialog(this);
    dialog.setName(material->name);
    if (dialog.exec() == QDialog::Accepted && dialog.name() != material->name)
        material->name = dialog.name();
    // The item shows the stored name until the list is next refilled.
    if (QListWidgetItem* item = list_->currentItem(); item != nullptr && itemMaterial(item) == material)
        item->setText(QString::fromStdString(material->name));
}

// Also runs through reject, so Escape and the window's close button clear the highlight as well.
// The window is only hidden and keeps its list.
void CMaterialListDialog::OnOK()
{
    if (CModel* model = currentModel())
        model->highlightMaterial = nullptr;
    coreUi().updateAllViews(UpdateHint::Redraw);
    hide();
}

void CMaterialListDialog::prepareForShow()
{
    hint_->setVisible(!viewerMode);
}
