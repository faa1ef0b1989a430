#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;

// "EPS Option": whether faces and flaps are left unfilled in the EPS file.
class CExportEPSDialog : public QDialog {
    Q_OBJECT
public:
    explicit CExportEPSDialog(QWidget* parent = nullptr);

    bool noFillFaces() const;
    bool noFillFlaps() const;
    void setNoFillFaces(bool on);
    void setNoFillFlaps(bool on);

private:
    QCheckBox* faces_;
    QCheckBox* flaps_;
};

// "Reduce Pattern Size": the percentage (50 to 100) to which the pattern is reduced for cutting.
class CScaleForVANTODialog : public QDialog {
    Q_OBJECT
public:
    explicit CScaleForVANTODialog(QWidget* parent = nullptr);

    int percent() const;
    void setPercent(int percent);

private:
    QSpinBox* spin_;
};

// Runs "EPS Option" with the current epsNoFillFaces / epsNoFillFlaps and keeps the choices
// after OK. False when cancelled.
bool runExportEpsOptions(QWidget* parent);
