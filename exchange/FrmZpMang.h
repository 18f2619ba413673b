#pragma once
// "分店销售查询": the quantities the branches sold over a range of sale
// times, one row per branch and drug line with the summed quantity and a
// total row, for one branch or all of them, narrowed by a drug text. Reads
// the head office's copies through the view of the branches' sale lines.
#include <QWidget>

class FlexGrid;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmZpMang : public QWidget {
    Q_OBJECT
public:
    enum Col {
        ColNo = 0, ColHidden = 1, ColFdName = 2, ColMedi = 3, ColDnm = 4, ColName = 5, ColSpec = 6,
        ColFactory = 7, ColUnit = 8, ColQuan = 9, ColCount = 10
    };

    explicit FrmZpMang(QWidget *parent = nullptr);
    ~FrmZpMang() override;

    // Lays the grid out: header, one empty row, numbered.
    void Init();

    QLabel *lblShopName = nullptr;
    QGroupBox *Frame1 = nullptr;
    QComboBox *CmbFdInfo = nullptr;
    QDateTimeEdit *dtpStart = nullptr;
    QDateTimeEdit *dtpEnd = nullptr;
    QLineEdit *TxtMedi = nullptr;
    QFrame *fraCommand = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdExit = nullptr;
    FlexGrid *grdData = nullptr;

public slots:
    // Runs the query and shows its rows with the total row.
    void cmdPrint_Click();
    void cmdExit_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();
    bool m_leftLogged = false;
};
