#pragma once
// The supplier dialog "供货商信息管理", edit dialog of the supplier list, with
// three tabs: the supplier (供货商信息), its salesmen (业务员信息) and the
// agreed purchase prices of drugs bought through one salesman (产品信息).
// Salesmen and prices are written at once by their own buttons, for the
// supplier whose code stands in the code box.
#include "BaseInfoEditor.h"
#include "RowSet.h"

#include <QVector>

class FlexGrid;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;

class frmAddGHJInfo : public BaseInfoDialog, public BaseInfoEditor {
    Q_OBJECT
public:
    explicit frmAddGHJInfo(QWidget *parent = nullptr);
    void InitForm(const QString &mFiledID = QString()) override;
    // Prepares the dialog as InitForm does, without showing it (tests).
    bool prepare(const QString &mFiledID);
    // Enables or disables the code box.
    void EnableButton(bool b);

    QTabWidget *TabGHS;

    // Tab 0: code, name, help code, link man, telephone, fax, area, address, memo.
    QVector<QLineEdit *> txtGHSInfo;
    QComboBox *CmbGhsType;
    QComboBox *CmbHgghfda;
    QComboBox *CmbZltxzm;
    QComboBox *CmbYbnsr;
    QLineEdit *TxtXkZBh;
    QLineEdit *TxtYyzzbh;
    QLineEdit *TxtGspGmpBh;
    // The licence and contract dates, in the order of the supplier's fields;
    // each is named "Dtp" + its field. A picker at its minimum date is empty.
    QVector<QDateEdit *> dates;
    QPushButton *cmdOK;
    QPushButton *CmdDel;
    QVector<QPushButton *> cmdCancel;

    // Tab 1: salesmen.
    QLineEdit *TxtYwyName;
    QLineEdit *TxtCard;
    QLineEdit *TxttelePhone;
    QDateEdit *DtpWts;
    FlexGrid *grdYwy;
    QPushButton *Command2;
    QPushButton *CmdYwyDel;
    QPushButton *CmdSearChYwy;

    // Tab 2: agreed prices.
    QLineEdit *TxtMediId;
    QLineEdit *TxtMediName;
    QLineEdit *TxtSpec;
    QLineEdit *TxtFac;
    QComboBox *CmbUnit;
    QLineEdit *TxtJhPrice;
    FlexGrid *grdData;
    QPushButton *CmdAdd;
    QPushButton *CmdDelete;

    // The date picker of a supplier field ("Yyzz", "HtTo", ...), nullptr when none.
    QDateEdit *dateBox(const QString &field) const;
    // An empty picker reads as an invalid date.
    static QDate dateOf(const QDateEdit *box);
    // A null or invalid value empties the picker.
    static void setDateOf(QDateEdit *box, const QVariant &value);

public slots:
    void cmdOK_Click();
    void CmdDel_Click();
    void Command2_Click();
    void CmdSearChYwy_Click();
    void CmdYwyDel_Click();
    void grdYwy_DblClick();
    // Looks the typed drug up; true when one was chosen.
    bool TxtMediId_Enter();
    void CmdAdd_Click();
    void CmdDelete_Click();
    void grdData_DblClick();
    void TabGHS_Click(int index);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QString code() const;
    // Master data is written only at the head office (own store of type 1).
    bool mayWrite();
    bool CheckGhsInput();
    bool SaveGhs();
    void ClearGhsInput();
    bool proposeCode(const QString &routine);
    bool supplierSaved();
    bool CheckGhsYwy();
    void FillYwyGrid(const RowSet &rs);
    void LoadYwy();
    bool CheckGhsJsMedi();
    void LoadPrices();
    void FillUnits(const QString &mediId, const QString &select = QString());
    void ClearPriceInput();
    void setPriceEditMode(bool edit);
    void enterNext(QLineEdit *from);

    bool m_loading = false;
    bool m_priceEdit = false;   // CmdAdd saves the picked price ("确定") instead of a new one
    RowSet m_prices;
};
