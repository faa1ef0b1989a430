#pragma once

// The dialogs of the Unfold, Undo Unfold, Re-layout Parts and Page commands.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Dialog 123 "Undo Unfold".
class CUnfoldUndoDialog : public QDialog {
    Q_OBJECT
public:
    // `hasTexts` enables "Keep text data for the next unfold".
    CUnfoldUndoDialog(bool hasTexts, QWidget* parent = nullptr);
    bool keepTexts() const;
    bool applyOpenEdges() const;

private:
    QCheckBox* keepTexts_ = nullptr;
    QCheckBox* applyOpenEdges_ = nullptr;
};

// Dialog 501 "Layout Settings".
class CLayoutSettingDialog : public QDialog {
    Q_OBJECT
public:
    struct Values {
        double spacingMM = 5.0;
        bool avoidPageBoundaries = false;
        bool packTightly = false;
        bool addFlaps = true;
        bool autoFlapHeight = true;
        double flapHeightMM = 3.0;
        int unfoldMethod = 0; // 0 standard, 1 fast
        bool symmetric = true;
        bool separateMaterials = true;
    };
    CLayoutSettingDialog(const Values& values, bool withUnfoldOptions, bool inches, QWidget* parent = nullptr);
    // The values as the controls show them (numbers read back in millimetres; a field that holds
    // no number keeps its value).
    Values values() const;
    // Refuses a field that holds no number (message 820), or a spacing or flap height outside the
    // options' limits (OptionLimits, message 1110); the dialog stays open.
    void accept() override;

private:
    void updateEnabling();

    bool inches_;
    Values initial_;
    QLineEdit* spacing_ = nullptr;
    QCheckBox* avoid_ = nullptr;
    QCheckBox* tight_ = nullptr;
    QCheckBox* flaps_ = nullptr;
    QRadioButton* auto_ = nullptr;
    QRadioButton* custom_ = nullptr;
    QLineEdit* flapHeight_ = nullptr;
    QLabel* flapUnit_ = nullptr;
    QCheckBox* symmetric_ = nullptr;
    QRadioButton* standard_ = nullptr;
    QRadioButton* fast_ = nullptr;
    QCheckBox* materials_ = nullptr;
};

// Dialog 141 "Page Settings".
class CConfigPageDialog : public QDialog {
    Q_OBJECT
public:
    struct Values {
        int paperType = 0; // 0..11 (11 custom)
        bool landscape = false;
        double customWidthMM = 210.0;
        double customHeightMM = 297.0;
        double sideMarginMM = 15.0; // as typed, before limits
        double topMarginMM = 15.0;
    };
    CConfigPageDialog(const Values& values, bool inches, bool readOnly, QWidget* parent = nullptr);
    // The values as the controls show them (a field that holds no number keeps its value).
    Values values() const;
    // The list index of a paper type and back.
    static int indexOfPaperType(int type);
    static int paperTypeOfIndex(int index);
    // Refuses a field that holds no number (message 820) and a custom size outside 50..100000 mm
    // (message 382 or 383); the dialog stays open.
    void accept() override;

private:
    void paperSelected();

    bool inches_;
    bool readOnly_;
    Values initial_;
    QComboBox* paper_ = nullptr;
    QRadioButton* portrait_ = nullptr;
    QRadioButton* landscape_ = nullptr;
    QLineEdit* side_ = nullptr;
    QLineEdit* top_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QString labels_[4]; // of width_, height_, side_, top_, as the catalog writes them
};

// The warning before an unfold that would leave many single-face parts (strings 524..528).
enum class FaceFitChoice { ChangeSettings, UnfoldAnyway, Cancel };
class CFaceFitWarning : public QDialog {
    Q_OBJECT
public:
    CFaceFitWarning(const QString& text, QWidget* parent = nullptr);
    FaceFitChoice choice() const { return choice_; }

private:
    FaceFitChoice choice_ = FaceFitChoice::Cancel;
};
