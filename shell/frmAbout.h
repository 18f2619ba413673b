/*
 * Declares a dialog that leaves its label and button publicly accessible.
 */
#pragma once
// The About window.
#include <QDialog>

class QLabel;
class QPushButton;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    QLabel *LblVer;
    QPushButton *cmdClose;
};
