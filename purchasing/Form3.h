#pragma once
// Clears the settled marks of one receipt line so that it can be settled
// again (right 29). Its settled amount stays: the line offers its unpaid part.
#include <QDialog>

class QLineEdit;
class QPushButton;

class Form3 : public QDialog {
    Q_OBJECT
public:
    explicit Form3(QWidget *parent = nullptr);

    QLineEdit *TxtDh = nullptr;    // receipt number
    QLineEdit *TxtMedi = nullptr;  // drug code
    QLineEdit *Text1 = nullptr;    // batch number
    QPushButton *Command2 = nullptr;
    QPushButton *Command1 = nullptr;

    void Command2_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
