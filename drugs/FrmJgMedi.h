#pragma once
// "监管药品信息": the supervised drugs of the opening drug editor's approval
// number. OK writes the chosen row's number, supervision code and
// prescription class into that editor. The opener is the window named by the
// property "Opener" (the drug editor "frmMedi" or the quick editor
// "FrmMediAdd"), or by the family argument of "FrmJgMedi:<opener>".
#include <QDialog>

class FlexGrid;
class QPushButton;
class frmMedi;

class FrmJgMedi : public QDialog {
    Q_OBJECT
public:
    explicit FrmJgMedi(const QString &opener = QString(), QWidget *parent = nullptr);
    // Registers "FrmJgMedi" and the family "FrmJgMedi:<opener>".
    static void registerWindow();

    // The opening editor, nullptr when it is not open.
    frmMedi *opener() const;
    // Lists the supervised drugs of the opener's approval number.
    void LoadList();

    FlexGrid *grdData;
    QPushButton *cmdOk, *cmdCancel;

public slots:
    void cmdOk_Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void IniJgGrid();
    QString m_opener;
    bool m_loaded = false;
};
