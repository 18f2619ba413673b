/*
 * Builds a small fixed-size dialog in its constructor: a centred column of labels, one holding the
 * text from GetVersionLabel(), above a right-aligned close button.
 */
#include "frmAbout.h"
#include "Startup.h"
#include "modFunction.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmAbout::frmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    setWindowIcon(QApplication::windowIcon());
    // Replaces the whole flag set, so title bar buttons not listed here are not requested.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Arventa药房管理系统"), this);
    title->setObjectName(QStringLiteral("LblTitle"));
    QFont f = title->font();
    // Relative to the inherited font: a 9 pt default gives a 15 pt title.
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    lay->addWidget(title, 0, Qt::AlignCenter);
    LblVer = new QLabel(GetVersionLabel(), this);
    LblVer->setObjectName(QStringLiteral("LblVer"));
    lay->addWidget(LblVer, 0, Qt::AlignCenter);
    lay->addWidget(new QLabel(QStringLiteral("药品零售、批发、库存与连锁门店管理"), this), 0, Qt::AlignCenter);
    lay->addWidget(new QLabel(QStringLiteral("Tervane软件  Linux 版"), this), 0, Qt::AlignCenter);
    lay->addSpacing(8);
    cmdClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    lay->addLayout(buttons);
    // Must follow the last layout addition, since sizeHint() measures the content; the larger
    // value wins per dimension, so a 300x240 hint becomes 380x240.
    setFixedSize(sizeHint().expandedTo(QSize(380, 200)));
    CenterForm(this);
}
