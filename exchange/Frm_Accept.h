#pragma once
// The receive window ("数据接收"): received exchange files are replayed into
// the local tables, all of them or none.
#include <QWidget>
#include <functional>

class QListWidget;
class QProgressBar;
class QPushButton;

class Frm_Accept : public QWidget {
    Q_OBJECT
public:
    explicit Frm_Accept(QWidget *parent = nullptr);

    QPushButton *Command2 = nullptr;   // "接收文件选择"
    QPushButton *Command1 = nullptr;   // "开始数据接收"
    QListWidget *List1 = nullptr;      // the chosen files
    QProgressBar *ProgressBar1 = nullptr;

    // The open-file dialog, given the folder it starts in; an empty text when
    // nothing was chosen. Tests replace it.
    static std::function<QString(const QString &startFolder)> chooseFile;

    void Command2_Click();
    void Command1_Click();
};
