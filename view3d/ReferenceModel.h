#pragma once

// The reference figure ("avatar"): a second, read-only model that the 3D view shows
// semi-transparently beside the paper model at real size. Loading from OBJ or DAE, fitting to a
// body height, installing it in the document, the Load and Opacity dialogs and the commands of
// the "Reference Model (Avatar)" popup. The document holds the figure in memory only.

#include <filesystem>
#include <string>

#include <QDialog>

class CModel;
class GFdoc;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class ViewHost;

// Process-wide source of reference-model ids: every installation and every clear takes the next
// number, so the 3D view rebuilds its cached figure even when the same file is loaded again.
extern int g_refModelIdCounter;

// Reads a file of a format the import table marks as a reference figure (OBJ, DAE; the extension
// without case) into a new model owned by the caller, as any import reads it (within an import
// budget), with face planes and bounding box; null for another extension, a loader failure, no
// face of three corners or more, or a size that is not a positive finite number. `reported` is
// set when the failure was shown already (a limit of the import named its reason).
CModel* loadReferenceModelFile(const std::filesystem::path& path, GFdoc* document, bool* reported = nullptr);
// Frees the document's figure, empties its path and gives it a new id.
void clearReferenceModel(GFdoc& document);
// Installs a fitted figure (taking ownership) and remembers it in the options: the last path,
// height in centimetres and Z-up choice, and the figure shown.
void setReferenceModel(CModel* model, GFdoc* document, const std::string& path, double heightMM, bool rotateZupToYup);

// The body height the load dialog proposes, in centimetres: 10 x the Z extent of a DAE figure
// or the Y extent of any other, rounded; outside 30..300 the last installed height.
int proposedReferenceHeightCM(const CModel& model, bool dae);
// "W %.2f x H %.2f x D %.2f" of the model's extents in file units.
std::string referenceSizeText(const CModel& model);

// "Load Reference Model" (dialog 507): the body height in centimetres, or in feet and inches
// when the length unit is inches, and the Z-up to Y-up choice.
class CRefModelLoadDialog : public QDialog {
public:
    explicit CRefModelLoadDialog(QWidget* parent = nullptr);

    std::string sizeText;
    int heightCM = 160;
    int rotate = 0;
    int feet = 5;
    int inches = 3;

    // Writes the members into the controls (runs on the first show; callable earlier by tests).
    void prepare();
    // Reads the controls back; a value out of range shows the range message and keeps the dialog.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool inchesUnit() const;

    QLabel* size_ = nullptr;
    QLineEdit* height_ = nullptr;
    QLineEdit* feet_ = nullptr;
    QLineEdit* inches_ = nullptr;
    QCheckBox* rotate_ = nullptr;
    bool prepared_ = false;
};

// "Reference Model Opacity" (dialog 512): trackbar and edit follow each other and every change
// applies at once; OK refuses an edit that holds no whole number, Cancel applies the opening
// value again.
class CRefModelOpacityDialog : public QDialog {
public:
    explicit CRefModelOpacityDialog(int openingValue, QWidget* parent = nullptr);

    int openingValue = 20;
    bool updating = false; // set while the dialog writes into its own edit

    void accept() override;
    void reject() override;

private:
    void sliderMoved(int value);
    void editChanged();
    void setEditText(int value);

    QLineEdit* edit_ = nullptr;
    QSlider* slider_ = nullptr;
};

// Stores an opacity (clamped to 0..100) and repaints the views when it changed.
void applyReferenceModelOpacity(int value);

// The command handlers of the popup (the enabling rules are the command table's). `host` may be
// null: then no camera is framed and dialogs have no parent.
void onLoadReferenceModel(ViewHost* host);
// Load after the file dialog: loads, asks the height, fits, installs, repaints and frames the
// camera; false when nothing was installed.
bool loadReferenceModelFrom(ViewHost* host, const std::string& path);
void onLoadPreviousReferenceModel(ViewHost* host);
void onClearReferenceModel();
void onShowReferenceModel();
void onReferenceModelOpacity(ViewHost* host);
// Installs the handlers of commands 33016 to 33021 on the main window.
void installReferenceModelCommands(ViewHost& host);
