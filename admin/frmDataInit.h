#pragma once
// Data initialisation ("数据初始化管理"): empties chosen parts of the store so
// that it can start again. The boxes force one another so that nothing is
// left that refers to something deleted; the confirm runs in one transaction.
#include <QDialog>
#include <QHash>

class QCheckBox;
class QPushButton;

class frmDataInit : public QDialog {
    Q_OBJECT
public:
    explicit frmDataInit(QWidget *parent = nullptr);

    QCheckBox *chkMediInfo, *chkGHS, *chkUnit, *chkClient, *chkUnitConvert, *chkUser, *chkHyInfo, *chkStockList,
        *chkFactory, *chkMediType, *chkMediClass, *chkUserGroup, *ChkFdinfo, *chkMediGroup, *chkPayMode, *chkUseData,
        *chkClearStock;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;

public slots:
    void cmdOK_Click();

private:
    QCheckBox *box(const QString &name, const QString &caption);
    void boxChanged(QCheckBox *b, bool ticked);
    void updateOK();
    // What ticking a box ticks too, and the boxes that need it (it ticks
    // itself again when unticked while one of them is ticked).
    QHash<QCheckBox *, QList<QCheckBox *>> m_ticks;
    QHash<QCheckBox *, QList<QCheckBox *>> m_neededBy;
    QList<QCheckBox *> m_boxes;
};
