#pragma once

// The "Texture Configuration" tool window (102): the model's materials with a thumbnail of the
// selected one's texture, its pixel size and file path; gives a material a texture image,
// removes it, renames materials. The selected material is outlined in the 3D view.

#include <QDialog>
#include <QPushButton>

#include <string>

class CMaterial;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class ViewHost;

// The thumbnail of a material's texture, or its display colour without one.
class CTextureImgButton : public QPushButton {
public:
    explicit CTextureImgButton(QWidget* parent = nullptr);
    CMaterial* material = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CMaterialListDialog : public QDialog {
    Q_OBJECT
public:
    explicit CMaterialListDialog(ViewHost* host, QWidget* parent = nullptr);

    // Refills the list from the current document, keeping the selected material selected.
    void updateList();
    // Shows the selected material's texture size, path and thumbnail and outlines its faces.
    void OnSelChangeMaterial();
    // Asks for a picture file and gives it to the selected material.
    void OnSetTexture();
    // Gives the picture file to the selected material and uploads the new textures in the 3D
    // view's context.
    void setTextureFromFile(const std::string& path);
    void OnRemoveTexture();
    // Renames the selected material (double click).
    void renameSelected();
    // Clears the outline and hides the window.
    void OnOK();
    // What the Texture command sets before it shows the window.
    void prepareForShow();

    CMaterial* selectedMaterial() const;
    QListWidget* list() const { return list_; }
    QString sizeText() const;
    QString pathText() const;

protected:
    void reject() override { OnOK(); }

private:
    ViewHost* host_;
    QPushButton* remove_;
    CTextureImgButton* preview_;
    QListWidget* list_;
    QCheckBox* alphabetical_;
    QLineEdit* size_;
    QLineEdit* path_;
    QLabel* hint_;
};
