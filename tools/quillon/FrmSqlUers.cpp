/*
 * Shows the administrator login and, once it succeeds, takes the store through the detach steps.
 * The order matters: connectAdmin() opens the connection that later steps on a server use, and
 * sessions() records the connections that detach() may end. A refused login leaves the window open
 * for another try, whereas a failure in a later step closes it as rejected. The window is accepted
 * after a detach, but also when there was no store or the user chose to keep it.
 */
#include "FrmSqlUers.h"
#include "MessageService.h"
#include "ToolDefaults.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// m_store is built before the body runs, because the preset administrator name depends on whether
// the store is embedded.
FrmSqlUers::FrmSqlUers(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_store(ToolDefaults::localValuesOrDefaults())
{
    setObjectName(QStringLiteral("FrmSqlUers"));
    // A login that waits for its turn takes no input meanwhile.
    m_store.waiting = [this](bool waiting) { setEnabled(!waiting); };
    setWindowTitle(QStringLiteral("SQL Server数据库验证"));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto blue = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        l->setPalette(p);
        return l;
    };
    QLabel *label1 = blue(QStringLiteral("Label1"), QStringLiteral("欢迎使用Tervane软件"));
    QLabel *label2 = blue(QStringLiteral("Label2"), QStringLiteral("请您在这里输入访问数据库的用户名和密码"));

    auto *label3 = new QLabel(QStringLiteral("数据库管理员："), this);
    label3->setObjectName(QStringLiteral("Label3"));
    TxtAdmin = new QLineEdit(this);
    TxtAdmin->setObjectName(QStringLiteral("TxtAdmin"));
    // The embedded store's administrators are its own users; a server's is its superuser.
    TxtAdmin->setText(m_store.embedded() ? QStringLiteral("0001") : QStringLiteral("postgres"));
    auto *label4 = new QLabel(QStringLiteral("管理员密码："), this);
    label4->setObjectName(QStringLiteral("Label4"));
    TxtPassWord = new QLineEdit(this);
    TxtPassWord->setObjectName(QStringLiteral("TxtPassWord"));
    TxtPassWord->setEchoMode(QLineEdit::Password);
    // Stays empty when the installation has no default password of its own.
    TxtPassWord->setText(ToolDefaults::defaultDbPassword());

    auto *command1 = new QPushButton(QStringLiteral("确定"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    auto *command2 = new QPushButton(QStringLiteral("取消"), this);
    command2->setObjectName(QStringLiteral("Command2"));
    // Push buttons in a QDialog are auto-default, so Enter in a text box would otherwise press one
    // of them and could start the login.
    for (QPushButton *b : {command1, command2})
        b->setAutoDefault(false);
    connect(command1, &QPushButton::clicked, this, &FrmSqlUers::Command1_Click);
    connect(command2, &QPushButton::clicked, this, &QDialog::reject);

    auto *head = new QVBoxLayout;
    head->addWidget(label1);
    head->addWidget(label2);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(head, 1);
    auto *grid = new QGridLayout;
    grid->addWidget(label3, 0, 0, Qt::AlignRight);
    grid->addWidget(TxtAdmin, 0, 1);
    grid->addWidget(label4, 1, 0, Qt::AlignRight);
    grid->addWidget(TxtPassWord, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(command1);
    buttons->addWidget(command2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void FrmSqlUers::Command1_Click()
{
    const QString title = QStringLiteral("错误提示");
    QString refusal;
    // A wrong password leaves refusal empty and gets the general text; a role that logs in but may
    // not manage the store gets its own reason. refusal is local, so an earlier reason cannot show
    // up on the next try.
    if (!m_store.connectAdmin(TxtAdmin->text().trimmed(), TxtPassWord->text().trimmed(), &refusal)) {
        Msg::box(refusal.isEmpty() ? QStringLiteral("数据库连接不成功，请确认您的用户名或密码是否正确！") : refusal,
                 Msg::OK, Msg::Information, title);
        return;
    }
    // From here on a failed step is reported and ends the tool: the
    // congratulation means that every step that ran has worked.
    QString err;
    bool present = false;
    if (!m_store.exists(&present, &err)) {
        Msg::box(err, Msg::OK, Msg::Critical, title);
        reject();
        return;
    }
    // An embedded store without a file passes the login unchecked and is reported as not present,
    // so the run goes straight to the final message.
    if (present) {
        const int answer = Msg::box(QStringLiteral("数据库文件已经存在，请确定是否分离现有数据库重新附加数据库？\n"
                                                   "提示：数据库分离后，原有数据库的数据将清空，建议在分离数据库之前请先把原数据库备份，"
                                                   "以免造成不必要的经济损失！请您谨慎操作。"),
                                    Msg::YesNo, Msg::Information, QStringLiteral("数据库重新安装提示"));
        // Any other answer keeps the existing store and still ends in success, since keeping it is
        // a valid choice.
        if (answer == Msg::AnsYes) {
            // Other workstations on the store server lose what they have not
            // saved (a sale in progress) when their session ends: named, and
            // ended only when the user agrees.
            QStringList others;
            // Besides the lines to show, this stores the process ids inside m_store, without the
            // tool's own connection. For an embedded store the list is empty and the second
            // question is skipped; detach() then finds out itself whether the file is in use.
            if (!m_store.sessions(&others, &err)) {
                Msg::box(err, Msg::OK, Msg::Critical, title);
                reject();
                return;
            }
            if (!others.isEmpty()) {
                const int end = Msg::box(QStringLiteral("以下连接正在使用数据库 %1：\n%2\n断开后这些连接上未保存的工作（例如正在进行的销售）将丢失。"
                                                        "是否断开这些连接并分离数据库？")
                                             .arg(m_store.store().database, others.join(QLatin1Char('\n'))),
                                         Msg::YesNo | Msg::DefaultButton2, Msg::Question,
                                         QStringLiteral("数据库重新安装提示"));
                // Unlike a No to the first question, this ends the tool as rejected: the user
                // asked for a detach that cannot go ahead while those sessions stay.
                if (end != Msg::AnsYes) {
                    Msg::box(QStringLiteral("数据库正在被其他程序使用，未分离。"), Msg::OK, Msg::Information, title);
                    reject();
                    return;
                }
            }
            // The flag ends only the sessions listed above: with two listed, two are terminated,
            // and with none, none. A session that connected after the listing is left alone, and
            // the server then refuses the rename, which is reported here. An embedded store
            // ignores the flag.
            if (!m_store.detach(&err, true)) {
                Msg::box(err, Msg::OK, Msg::Critical, title);
                reject();
                return;
            }
            Msg::box(QStringLiteral("数据库分离成功！"), Msg::OK, Msg::NoIcon, QStringLiteral("安装提示"));
        }
    }
    // Command1_Click reaches this line with the store set aside, absent or deliberately kept, so
    // accept() alone does not tell the caller that a detach took place.
    Msg::box(QStringLiteral("恭喜您，用户名和密码验证成功！请您继续安装！"), Msg::OK, Msg::NoIcon, QStringLiteral("消息提示"));
    accept();
}
