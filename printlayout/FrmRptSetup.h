#pragma once
// "报表设置": which columns of a layout print, under which caption, aligned
// how, how wide (in millimetres) and in which order (the formatrpt rows).
#include <QDialog>
#include <QVector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

class FrmRptSetup : public QDialog {
    Q_OBJECT
public:
    explicit FrmRptSetup(QWidget *parent = nullptr);

    void FillTree();
    void IniHFlexGrid(int n);
    void LoadChkShow(int n);
    void FillHFlexGrid(const QString &rptName);
    void SowChk();
    // Opens the in-cell editor on a cell (grid rows count from 1 below the header).
    void SetInputText(int row, int col);
    // The refusal message for a typed value, or an empty text when it is accepted.
    QString TestInput(int row, int col, const QString &text) const;
    void Compute(const QString &newNo, const QString &oldNo);
    bool TestUpdata();
    void ClearFlexTag();
    static double ConvertMMToTi(const QString &mm);
    static QString ConvertTiToMM(const QString &twips);
    void ShowCol(const QString &colId, const QString &caption, const QString &align, const QString &width,
                 const QString &sort, int &row, const QString &isShow);

    // Chooses a layout as a click on its node does.
    void chooseLayout(const QString &rptName);
    QString currentLayout() const { return m_rptName; }
    int dataRows() const;
    QString cell(int row, int col) const;
    bool rowChanged(int row) const;

    QTreeWidget *TvwReport;
    QTableWidget *HFlxReprot;
    QLineEdit *TxtInput;
    QVector<QCheckBox *> ChkShow;   // [0] is the hidden template; [k] belongs to row k
    QPushButton *CmdOk, *CmdQuit, *CmdSetup;

public slots:
    void CmdOk_Click();
    void CmdSetup_Click();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void nodeClicked(QTreeWidgetItem *item);
    bool editorKey(int key);
    void commitAndMove(int row, int col);
    void setCell(int row, int col, const QString &text);
    void markChanged(int row, bool changed);

    // A row as it was read, to write back only what was edited, by the key as stored.
    struct Stored {
        QString colId;
        QString caption, align, widthMM, sort, flag;
    };
    QString flagOf(int row) const;
    Stored shown(int row) const;

    QString m_rptName;
    QVector<Stored> m_stored;   // per grid row (index 0 unused)
    bool m_busy = false;
    QVector<int> m_marks;   // per grid row (index 0 unused): 99 changed, 0 unchanged
    int m_editRow = 0;
    int m_editCol = 0;
};
