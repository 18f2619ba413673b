/*
 * Collects data files in a list and hands the selected ones to FileTransfer::receiveFiles in a
 * single call. Command2_Click adds one path at a time, and Command1_Click receives the selection
 * and reports the result. After success the received paths leave the list; after a failure they
 * stay, still selected, for another attempt.
 */
#include "Frm_Accept.h"
#include "Connections.h"
#include "DataEnv.h"
#include "FileTransfer.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "modFunction.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kHint = QStringLiteral("提示窗口");
}

// Held in a replaceable function so that the path can come from something other than the dialog.
// An empty result means that no file was chosen.
std::function<QString(const QString &)> Frm_Accept::chooseFile = [](const QString &start) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("请你选择接收的数据文件"), start,
                                        QStringLiteral("接收数据文件.ACT (*)"));
};

Frm_Accept::Frm_Accept(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_Accept"));
    setWindowTitle(QStringLiteral("数据接收"));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    // Several files are received together.
    List1->setSelectionMode(QAbstractItemView::MultiSelection);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // With a range of 0 to 0 Qt would show a moving busy bar, so the idle bar gets a maximum of 1.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    Command2 = new QPushButton(QStringLiteral("接收文件选择"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1 = new QPushButton(QStringLiteral("开始数据接收"), this);
    Command1->setObjectName(QStringLiteral("Command1"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ProgressBar1, 1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(List1, 1);
    lay->addLayout(buttons);

    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    SetFormIcon(this);
    resize(twipsToPixelsX(8985), twipsToPixelsY(5715));
    CenterForm(this);
}

void Frm_Accept::Command2_Click()
{
    QString start;
    // Without a valid store id there is no receive folder to name, and the dialog gets an empty
    // start path.
    if (FileTransfer::isStoreId(gShopId.trimmed()))
        start = FileTransfer::localAcceptFolder(gShopId.trimmed());
    const QString path = chooseFile ? chooseFile(start).trimmed() : QString();
    if (path.isEmpty()) {
        Msg::box(QStringLiteral("请你选择所要接收的数据文件"), Msg::OK, Msg::Information, kHint);
        return;
    }
    // The same path is listed only once, so it can't be handed over twice in one run.
    if (!List1->findItems(path, Qt::MatchExactly).isEmpty()) {
        Msg::box(QStringLiteral("对不起，你已选择了此导入文件"), Msg::OK, Msg::Information, kHint);
        return;
    }
    // The new entry is not selected yet; Command1_Click passes over it until the user selects it.
    List1->addItem(path);
}

void Frm_Accept::Command1_Click()
{
    QStringList paths;
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->isSelected())
            paths << List1->item(i)->text();
    if (paths.isEmpty()) {
        Msg::box(QStringLiteral("请你选择所要接收的数据文件"), Msg::OK, Msg::Information, kHint);
        return;
    }
    // One step per file: with 3 selected files the bar runs from 0 to 3, moved by the callback's
    // count.
    ProgressBar1->setRange(0, int(paths.size()));
    ProgressBar1->setValue(0);
    const FileTransfer::ReceiveResult r = FileTransfer::receiveFiles(
        MainConn(), paths, gShopId, [this](int done) { ProgressBar1->setValue(done); });
    if (r.ok) {
        // The files are gone: they leave the list too.
        for (int i = List1->count() - 1; i >= 0; --i)
            if (paths.contains(List1->item(i)->text()))
                delete List1->takeItem(i);
        Msg::box(QStringLiteral("数据导入成功"), Msg::OK, Msg::Information, QStringLiteral("成功窗口"));
        return;
    }
    QString text = QStringLiteral("数据导入失败");
    // When the commit itself failed, nobody can say whether the rows were stored, so the text asks
    // the user to check the data first. Only the other branch may state that the r.rows rows
    // imported so far were undone.
    if (r.outcomeUnknown) {
        text += QStringLiteral("\n提交时出错，无法确定数据是否已导入，请查看数据后再决定是否重新接收。");
    } else {
        text += QStringLiteral("\n文件：") + r.failedFile + QStringLiteral("\n原因：") + r.error
            + QStringLiteral("\n此前已导入的 %1 行数据已全部撤销。").arg(r.rows);
    }
    Msg::box(text, Msg::OK, Msg::Information, kHint);
}
