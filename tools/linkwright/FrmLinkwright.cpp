#include "FrmLinkwright.h"
#include "ConnValues.h"
#include "MessageService.h"
#include "RegSettings.h"
#include "ToolDefaults.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

namespace {
const QString Section = QStringLiteral("Sysinfo");

struct ValueDef {
    const char *name;   // the spelling written
    const char *box;
    bool remote;
    QString ConnValues::*field;
};

// Saved in this order, local values first.
const ValueDef Values[] = {
    {"localServer", "TxtLocalServerName", false, &ConnValues::server},
    {"localUser", "TxtLocalUser", false, &ConnValues::user},
    {"localPwd", "TxtLocalPwd", false, &ConnValues::password},
    {"localTimeout", "TxtLocalTimeOut", false, &ConnValues::timeout},
    {"localDataBase", "TxtLocalDataBase", false, &ConnValues::database},
    {"localDk", "TxtLocalDk", false, &ConnValues::port},
    {"RemoteServer", "TxtRemoteServer", true, &ConnValues::server},
    {"RemoteUser", "TxtRemoteUser", true, &ConnValues::user},
    {"RemotePwd", "TxtRemotePwd", true, &ConnValues::password},
    {"RemoteTimeout", "TxtRemoteTimeOut", true, &ConnValues::timeout},
    {"RemoteDataBase", "TxtRemoteDataBase", true, &ConnValues::database},
    {"RemoteDK", "TxtRemoteDk", true, &ConnValues::port},
};

QString defaultOf(const ValueDef &d)
{
    return ToolDefaults::defaultValues(d.remote).*(d.field);
}

// One tab's boxes, top to bottom as the labels read; returns them by field.
QWidget *buildTab(bool remote, QHash<QString, QLineEdit *> &edits)
{
    const QString prefix = remote ? QStringLiteral("TxtRemote") : QStringLiteral("TxtLocal");
    const struct {
        QString label;
        QString box;
    } rows[] = {
        {remote ? QStringLiteral("远程服务器名或Ip地址：") : QStringLiteral("本地服务器名或Ip地址："),
         remote ? QStringLiteral("TxtRemoteServer") : QStringLiteral("TxtLocalServerName")},
        {QStringLiteral("        登陆用户名："), prefix + QStringLiteral("User")},
        {QStringLiteral("        密码："), prefix + QStringLiteral("Pwd")},
        {QStringLiteral("        数据库端口："), prefix + QStringLiteral("Dk")},
        {QStringLiteral("      数据库名称："), prefix + QStringLiteral("DataBase")},
        {QStringLiteral("数据库连接延时："), prefix + QStringLiteral("TimeOut")},
    };
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    int r = 0;
    for (const auto &row : rows) {
        auto *label = new QLabel(row.label, page);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *edit = new QLineEdit(page);
        edit->setObjectName(row.box);
        edit->setMinimumWidth(180);
        if (row.box.endsWith(QLatin1String("Pwd")))
            edit->setEchoMode(QLineEdit::Password);
        label->setBuddy(edit);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
        edits.insert(row.box, edit);
        ++r;
    }
    grid->setRowStretch(r, 1);
    return page;
}
}

FrmLinkwright::FrmLinkwright(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmLinkwright"));
    setWindowTitle(QStringLiteral("服务器设置"));

    QHash<QString, QLineEdit *> edits;
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("SSTab1"));
    tabs->addTab(buildTab(false, edits), QStringLiteral("本地设置"));
    tabs->addTab(buildTab(true, edits), QStringLiteral("远程设置"));

    auto *ok = new QPushButton(QStringLiteral("确 定"), this);
    ok->setObjectName(QStringLiteral("CmdOk"));
    auto *cancel = new QPushButton(QStringLiteral("取 消"), this);
    cancel->setObjectName(QStringLiteral("CmdExit"));
    // Enter belongs to the focus walk, not to a default button.
    for (QPushButton *b : {ok, cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(ok, &QPushButton::clicked, this, &FrmLinkwright::CmdOk_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (const ValueDef &d : Values)
        m_boxes.push_back({QString::fromLatin1(d.name), defaultOf(d), edits.value(QString::fromLatin1(d.box))});
    loadValues();
}

void FrmLinkwright::loadValues()
{
    for (const Box &b : m_boxes) {
        const QString stored = RegSettings::read(Section, b.valueName);
        b.edit->setText(stored.isEmpty() ? b.def : stored);
    }
}

void FrmLinkwright::CmdOk_Click()
{
    QVector<std::pair<QString, QString>> values;
    for (const Box &b : m_boxes)
        values.push_back({b.valueName, b.edit->text().trimmed()});
    QString error;
    if (!Linkwright::saveValues(values, &error)) {
        // The values are still in the boxes: the user can make room and try again.
        Msg::box(QStringLiteral("服务器设置保存失败！\n") + error, Msg::OK, Msg::Critical, QStringLiteral("设置提示"));
        return;
    }
    Msg::box(QStringLiteral("服务器设置成功！"), Msg::OK, Msg::Information, QStringLiteral("设置提示"));
    accept();
}

void FrmLinkwright::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);   // Esc cancels
}

bool Linkwright::saveValues(const QVector<std::pair<QString, QString>> &values, QString *error)
{
    // Settings objects of one process share the state of one file, and a
    // write that did not reach the disk stays pending in it. Holding one open
    // across the writes keeps that state, so a last sync reports any write
    // that failed (a file or folder we may not write, a full disk).
    const auto open = [] {
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvalis"),
                                           QStringLiteral("Corvalis"));
    };
    const auto held = open();
    if (held->isWritable()) {
        for (const auto &[name, data] : values)
            RegSettings::write(Section, name, data);
        const auto check = open();
        check->sync();
        if (check->status() != QSettings::AccessError)
            return true;
    }
    if (error)
        *error = QStringLiteral("无法写入设置文件：%1").arg(RegSettings::filePath());
    return false;
}

bool Linkwright::saveDefaults(QString *error)
{
    QVector<std::pair<QString, QString>> missing;
    for (const ValueDef &d : Values) {
        const QString name = QString::fromLatin1(d.name);
        const QString def = defaultOf(d);
        // An empty value with no default to give it (the password without a
        // site's own) is already as set up: writing it again at every start
        // would stop the start where the settings file may not be written.
        if (!RegSettings::contains(Section, name) || (!def.isEmpty() && RegSettings::read(Section, name).isEmpty()))
            missing.push_back({name, def});
    }
    if (!missing.isEmpty() && !saveValues(missing, error))
        return false;
    // The audit library enciphers its day counters with a pass phrase of the
    // user's settings and counts nothing without one: a new installation gets
    // a random one of its own (never one built in). Workstations sharing a
    // store server must be given the same one.
    if (RegSettings::read(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase")).isEmpty()) {
        quint32 words[8];
        QRandomGenerator::system()->fillRange(words);
        const QByteArray phrase(reinterpret_cast<const char *>(words), sizeof words);
        RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(phrase.toHex()));
    }
    return true;
}
