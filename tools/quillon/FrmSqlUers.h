#pragma once
// The detach tool's window: the administrator's login, then the store
// database is set aside when it is there and the user agrees.
#include "StoreDetach.h"

#include <QDialog>

class QLineEdit;

class FrmSqlUers : public QDialog {
    Q_OBJECT
public:
    explicit FrmSqlUers(QWidget *parent = nullptr);
    StoreDetach &store() { return m_store; }

private:
    void Command1_Click();

    StoreDetach m_store;
    QLineEdit *TxtAdmin;
    QLineEdit *TxtPassWord;
};
