#pragma once
// "药品类别管理": adds one drug class or renames one. Codes are two characters
// a level (2, 4 and 6); a class needs its parent, and no class is added under
// a parent that already holds drugs. After each save the catalogue window's
// class tree, when it is open, gets the node through its `EditNode`.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

class frmClass : public QDialog {
    Q_OBJECT
public:
    explicit frmClass(QWidget *parent = nullptr);

    // Opens the dialog modally: a new class whose code begins with `mFiledID`
    // (NewEdit true), or the class `mFiledID` for a new name.
    void InitForm(const QString &mFiledID, bool NewEdit);
    // InitForm without showing; false (after its message) when the class to
    // edit cannot be read.
    bool prepare(const QString &mFiledID, bool NewEdit);

    // The registry name that opens the dialog: "frmClass:New:<code>" or
    // "frmClass:Edit:<code>" (WindowRegistry::openModal).
    static QString windowName(const QString &code, bool NewEdit);
    static void registerWindow();

    QLineEdit *txtClassID, *txtClassName;
    QTabBar *tabClass;
    QPushButton *cmdOk, *cmdCancel;

public slots:
    void cmdOk_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool TestClassInput();
    bool SaveClass();
    void codeLeft();
    void nameEntered();
    QString className(const QString &code);
};
