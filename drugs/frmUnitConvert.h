#pragma once
// "单位转换信息管理": the unit list and the packaging rules with their levels.
// A new rule's levels are typed into the level grid through the in-grid
// editor; its name and help code are built from the levels, and its code is
// drawn when it is saved, in the same transaction as its header and levels.
#include <QDialog>
#include <QStringList>
#include <vector>

class FlexGrid;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class clsEditGrid;

class frmUnitConvert : public QDialog {
    Q_OBJECT
public:
    explicit frmUnitConvert(QWidget *parent = nullptr);

    // One level of a rule as the grid holds it, smallest first.
    struct Level {
        QString unitName;
        QString quantity;   // as shown in the grid
        bool isBase = false;
    };
    // The rule name ("盒x10板x12[片]") and its help code ("h10b12p").
    static QString PackName(const std::vector<Level> &levels);
    static QString PackHelpCode(const QString &name);

    // Number of level rows of the grid (rows 1 to rows - 2).
    int levelCount() const;

    QGroupBox *fraUnit, *fraConvert;
    QListWidget *lstUnit, *lstUnitConvert;
    QLineEdit *txtUnitID, *TxtUnitName;
    QLineEdit *txtConvertID, *txtConvertName, *TxtHelpCode;
    QPushButton *cmdAddUnit, *cmdEditUnit, *CmdUnitDel;
    QPushButton *cmdAddConvert, *cmdEditConvert, *CmdDel, *cmdExit;
    FlexGrid *grdData;
    QLineEdit *txtInput;
    QComboBox *cboInput;
    clsEditGrid *mclsEdit;

public slots:
    void cmdAddUnit_Click();
    void cmdEditUnit_Click();
    void CmdUnitDel_Click();
    void cmdAddConvert_Click();
    void cmdEditConvert_Click();
    void CmdDel_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FillLstUnit();
    void FilllstUnitConvert();
    void FillText(const QString &kind);
    bool FillConvertGrid();
    void lstUnit_Click();
    void lstUnitConvert_Click();
    void IniGrid();
    bool TestUnitInput();
    bool SaveUnit();
    bool TestConvertInput();
    bool TestLevels();
    bool TestName();
    bool SaveUnitConvert();
    void ShowGridEditor(short keyAscii);
    void FinishInput(QString &value, int row, int col);
    void OverGrdInput();
    void ShowPackName();
    bool unitFrameAtRest() const;
    bool convertFrameAtRest() const;
    void setUnitBoxes(bool enabled);
    void restoreConvertFrame();
    void showError(const QString &routine, const std::exception &e, const QString &title);

    int m_unitNewEdit = 1;       // 1 new, 0 edit
    int m_convertNewEdit = 1;
    bool m_convertEditing = false;
    QStringList m_baseItems;
};
