#pragma once
// "分店任务查询情况": a branch's sales in a period beside the sales tasks
// set for it that lie wholly within the period's days, one row per drug,
// salesperson and task quantity, with the sold quantity's total below. The
// head office chooses the branch; a branch reads its own.
#include <QWidget>

class FlexGrid;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmFdRwSearch : public QWidget {
    Q_OBJECT
public:
    enum Col {
        ColNo = 0, ColHidden = 1, ColFdName = 2, ColMedi = 3, ColDnm = 4, ColName = 5, ColSpec = 6,
        ColFactory = 7, ColUnit = 8, ColSaler = 9, ColQuan = 10, ColTask = 11, ColCount = 12
    };

    explicit FrmFdRwSearch(QWidget *parent = nullptr);
    ~FrmFdRwSearch() override;

    // The grid: header, one empty row, numbered.
    void Init();

    QLabel *lblShopName = nullptr;
    QGroupBox *Frame1 = nullptr;
    QComboBox *CmbFdInfo = nullptr;
    QDateTimeEdit *dtpStart = nullptr;
    QDateTimeEdit *dtpEnd = nullptr;
    QLineEdit *TxtMedi = nullptr;
    QPushButton *cmdPrint = nullptr;   // "浏览(&B)"
    QPushButton *cmdExit = nullptr;
    FlexGrid *grdData = nullptr;

public slots:
    void cmdPrint_Click();
    void cmdExit_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void layOut();
    bool m_leftLogged = false;
    bool m_shownOnce = false;
};
