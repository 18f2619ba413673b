#pragma once
// Company stock: a chosen store's stock by warehouse, batch and expiry; the
// head office's live stock, a branch's from its snapshot of a date. Read only.
#include <QDialog>

class FlexGrid;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;

class FrmSearchMedi : public QDialog {
    Q_OBJECT
public:
    explicit FrmSearchMedi(QWidget *parent = nullptr);

    QGroupBox *fraInfo = nullptr;
    QComboBox *CmbFdid = nullptr;
    QLineEdit *txtMediInfo = nullptr;
    QDateEdit *DtpDate = nullptr;
    QPushButton *CmdSearch = nullptr;
    FlexGrid *grdData = nullptr;
    QPushButton *cmdExit = nullptr;

    void CmdSearch_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUp();
};
