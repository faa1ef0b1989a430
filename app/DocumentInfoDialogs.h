#pragma once

// The two small dialogs that describe the open document: "Document Information" counts what it
// holds and previews its line styles; "Author Information" shows and edits the author's name
// and comment stored with it.

#include <QDialog>
#include <string>

class CDotLineViewButton;
class GFdoc;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What "Document Information" shows, counted from a document.
struct DocumentInfoValues {
    int faces = 0;      // faces of the visible objects
    int parts = 0;      // 0 without a pattern
    int materials = 1;  // at least 1
    int objects = 0;    // visible or not
    int textures = 0;   // materials holding a texture image
    std::string paperType; // "A4 Portrait"
    std::string uvForTexture; // "Exist" or "None"

    static DocumentInfoValues of(const GFdoc& doc);
};

class CDocumentInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDocumentInfoDialog(QWidget* parent = nullptr);
    // Fills the fields and the three line-style previews from the document.
    void fill(const GFdoc& doc);

    CDotLineViewButton* cutPreview() const { return cut_; }
    CDotLineViewButton* mountainPreview() const { return mountain_; }
    CDotLineViewButton* valleyPreview() const { return valley_; }

private:
    QLineEdit* field(int controlId) const;

    CDotLineViewButton* cut_ = nullptr;
    CDotLineViewButton* mountain_ = nullptr;
    CDotLineViewButton* valley_ = nullptr;
};

class CPropertyDialog : public QDialog {
    Q_OBJECT
public:
    explicit CPropertyDialog(QWidget* parent = nullptr);

    void setAuthor(const std::string& author);
    void setComment(const std::string& comment);
    std::string author() const;
    std::string comment() const;
    // A locked document shows the dialog with OK only.
    void setCancelHidden(bool hidden);

private:
    QLineEdit* author_ = nullptr;
    QPlainTextEdit* comment_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Runs "Author Information" on the document. After OK on an unlocked document the texts go
// back into it; a change marks the document modified. Returns whether anything changed.
bool runAuthorInfo(QWidget* parent, GFdoc& doc);
