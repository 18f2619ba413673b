#pragma once
// The service starter: starts the store server's service and ends.
#include <QDialog>

class Form1 : public QDialog {
    Q_OBJECT
public:
    explicit Form1(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void startServer();
    bool m_started = false;
};
