/*
 * Holds the boxes of a manufacturer, with their checks and save arguments, and the dialog that
 * adds, edits and deletes one. InitForm() goes through prepare(), which picks the mode from the
 * key: an empty key means a new maker with a freshly drawn code, otherwise the record is read into
 * the boxes. On OK, TestFactoryInput() comes before SaveFactory(); after that a new entry readies
 * the dialog for the next maker, while an edit closes it. The mode is tied to cmdOK and read back
 * through isNewMode().
 */
#include "frmAddFactoryInfo.h"
#include "CHelpCode.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "MessageService.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {
const QString ListCaption = QStringLiteral("生产厂商信息管理");

QDateEdit *dateBox(QWidget *owner, const char *name)
{
    auto *d = new QDateEdit(QDate::currentDate(), owner);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

// A stored date, or today when the record has none.
void setDate(QDateEdit *box, const QVariant &v)
{
    // QDateEdit ignores an invalid date, so handing one on would leave the previous date standing.
    const QDate d = v.toDate();
    box->setDate(d.isValid() ? d : QDate::currentDate());
}
}

// Has to run before the other methods, as the pointers are null until then. The boxes are children
// of owner; form only arranges them. nameChars has no effect on the name box, while helpChars is
// the cut applied to the generated help code.
void FactoryFields::build(QWidget *owner, QFormLayout *form, int nameChars, int helpChars)
{
    // No length cap: a longer text is kept and refused in bytes by the check.
    auto text = [owner](const char *name, int) {
        auto *b = new QLineEdit(owner);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    txtFactoryID = text("txtFactoryID", 20);
    txtFactoryName = text("txtFactoryName", nameChars);
    txtShortName = text("txtShortName", helpChars);
    txtMemo = text("txtMemo", 255);
    // The licence numbers are kept in 60 characters.
    TxtXkzbh = text("TxtXkzbh", 60);
    TxtYyZzBh = text("TxtYyZzBh", 60);
    TxtGMpZsBh = text("TxtGMpZsBh", 60);
    Dtpxkzyxq = dateBox(owner, "Dtpxkzyxq");
    DtpYyZyxq = dateBox(owner, "DtpYyZyxq");
    DtpGmpZsYxq = dateBox(owner, "DtpGmpZsYxq");
    form->addRow(QStringLiteral("厂商编号:"), txtFactoryID);
    form->addRow(QStringLiteral("厂商名称:"), txtFactoryName);
    form->addRow(QStringLiteral("助记码:"), txtShortName);
    form->addRow(QStringLiteral("备    注:"), txtMemo);
    form->addRow(QStringLiteral("许可证编号:"), TxtXkzbh);
    form->addRow(QStringLiteral("许可证有效期:"), Dtpxkzyxq);
    form->addRow(QStringLiteral("营业执照编号:"), TxtYyZzBh);
    form->addRow(QStringLiteral("营业照有效期:"), DtpYyZyxq);
    form->addRow(QStringLiteral("GMP证书编号:"), TxtGMpZsBh);
    form->addRow(QStringLiteral("GMP证书有效期:"), DtpGmpZsYxq);
    // The name's textChanged also fires on setText() and clear(), so code that fills the name must
    // set the help code afterwards. An empty name empties the help code; with helpChars 20, a
    // generated code of 25 characters keeps its first 20. The box as receiver ends the connection
    // when it is destroyed.
    QLineEdit *help = txtShortName;
    // The help code made from the name is an abbreviation: cut to its column.
    QObject::connect(txtFactoryName, &QLineEdit::textChanged, help, [help, helpChars](const QString &name) {
        help->setText(name.trimmed().isEmpty() ? QString() : gHelpCode().GetHelpCode(name.trimmed()).left(helpChars));
    });
}

// The values carry no names, so their order is what ties them to the procedure's parameters. The
// fifth is 1 for a new maker and 0 for a change, the sixth the user who saves.
QVariantList FactoryFields::saveArgs(bool isNew) const
{
    return {txtFactoryID->text().trimmed(), txtFactoryName->text().trimmed(), txtShortName->text().trimmed(),
            txtMemo->text().trimmed(),     isNew ? 1 : 0,                     gCurUser.UserID,
            TxtXkzbh->text().trimmed(),    Dtpxkzyxq->date(),                 TxtYyZzBh->text().trimmed(),
            DtpYyZyxq->date(),             TxtGMpZsBh->text().trimmed(),      DtpGmpZsYxq->date()};
}

bool FactoryFields::test(int nameBytes, int helpBytes) const
{
    struct Check {
        QLineEdit *box;
        const char *caption;
        int bytes;
        bool required;
    };
    const Check checks[] = {{txtFactoryID, "厂房编码", 20, true},
                            {txtFactoryName, "厂房名称", nameBytes, true},
                            {txtShortName, "助记码", helpBytes, false},
                            {txtMemo, "备注", 255, false}};
    // The first failing box ends the check, so the later ones are not looked at and the focus
    // lands on that box. t is a trimmed copy: the box keeps its own text.
    for (const Check &c : checks) {
        QString t = c.box->text().trimmed();
        if (!TestFieldValue(t, QString::fromUtf8(c.caption), 1, short(c.bytes), c.required, false)) {
            c.box->setFocus();
            return false;
        }
    }
    return true;
}

frmAddFactoryInfo::frmAddFactoryInfo(QWidget *parent) : BaseInfoDialog(parent)
{
    setObjectName(QStringLiteral("frmAddFactoryInfo"));
    setWindowTitle(QStringLiteral("生产厂商信息管理"));
    tabMain = new QTabWidget(this);
    tabMain->setObjectName(QStringLiteral("tabMain"));
    auto *page = new QWidget(tabMain);
    auto *form = new QFormLayout(page);
    build(page, form, 80, 80);
    // In this dialog the code is drawn or read from the record, not typed.
    txtFactoryID->setEnabled(false);
    tabMain->addTab(page, QStringLiteral("添加"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabMain);
    // Gives the three button pointers their values, which the connects below need.
    addEditButtons(layout, cmdOK, CmdDel, cmdCancel);

    connect(cmdOK, &QPushButton::clicked, this, &frmAddFactoryInfo::cmdOK_Click);
    connect(CmdDel, &QPushButton::clicked, this, &frmAddFactoryInfo::CmdDel_Click);
    watchTextBoxes();
    cmdOK->setProperty("Tag", QStringLiteral("New"));
}

bool frmAddFactoryInfo::prepare(const QString &mFiledID)
{
    const QString key = mFiledID.trimmed();
    for (QLineEdit *b : {txtFactoryID, txtFactoryName, txtShortName, txtMemo, TxtXkzbh, TxtYyZzBh, TxtGMpZsBh})
        b->clear();
    for (QDateEdit *d : {Dtpxkzyxq, DtpYyZyxq, DtpGmpZsYxq})
        d->setDate(QDate::currentDate());
    setNewMode(key.isEmpty(), cmdOK, CmdDel);
    if (key.isEmpty()) {
        tabMain->setTabText(0, QStringLiteral("添加"));
        try {
            SetClassId(txtFactoryID, QStringLiteral("FACTORYA"));
        } catch (const DbError &e) {
            // The code box is locked, so without a drawn code the user could not supply one: the
            // dialog is not opened.
            WriteErrLog(objectName(), QStringLiteral("InitForm"), e.text(), &e.dbErrors());
            Msg::box(e.text(), Msg::OK, Msg::Information, QStringLiteral("提示"));
            return false;
        }
        return true;
    }
    tabMain->setTabText(0, QStringLiteral("编辑"));
    const RowSet rs = readRecord(QStringLiteral("SelFactoryInfo"), key, QStringLiteral("读取厂商信息时错误."));
    if (rs.isEmpty())
        return false;
    txtFactoryID->setText(rs.text(0, QStringLiteral("FactoryID")).trimmed());
    txtFactoryName->setText(rs.text(0, QStringLiteral("FactoryName")).trimmed());
    // The stored help code, not the one the name change just made.
    txtShortName->setText(rs.text(0, QStringLiteral("ShortName")).trimmed());
    txtMemo->setText(rs.text(0, QStringLiteral("Memo")).trimmed());
    TxtXkzbh->setText(rs.text(0, QStringLiteral("Xkzbh")).trimmed());
    TxtYyZzBh->setText(rs.text(0, QStringLiteral("YyZzBh")).trimmed());
    TxtGMpZsBh->setText(rs.text(0, QStringLiteral("GMpZsBh")).trimmed());
    setDate(Dtpxkzyxq, rs.value(0, QStringLiteral("xkzyxq")));
    setDate(DtpYyZyxq, rs.value(0, QStringLiteral("YyZyxq")));
    setDate(DtpGmpZsYxq, rs.value(0, QStringLiteral("GmpZsYxq")));
    return true;
}

void frmAddFactoryInfo::InitForm(const QString &mFiledID)
{
    if (!prepare(mFiledID))
        return;
    txtFactoryName->setFocus();
    showModal();
}

bool frmAddFactoryInfo::TestFactoryInput()
{
    if (!test(80, 80) || !TestHeadOfficeWrite())
        return false;
    // Only a new maker's code must be free. In an edit the record itself already holds the code,
    // so the lookup would find it.
    return !isNewMode(cmdOK)
           || codeIsFree(QStringLiteral("SelFactoryInfo"), txtFactoryID->text().trimmed(), QStringLiteral("厂房编码"));
}

bool frmAddFactoryInfo::SaveFactory()
{
    const bool fresh = isNewMode(cmdOK);
    RowSet added;
    // A new record is read back through FactoryInfoSel into added, so the open list can be given
    // its row. An edit passes no such procedure, and the list is not told of it here.
    if (!saveRecord(objectName(), QStringLiteral("UpdateFactoryInfo"), saveArgs(fresh),
                    fresh ? QStringLiteral("FactoryInfoSel") : QString(), txtFactoryID->text().trimmed(), &added))
        return false;
    if (fresh)
        WriteNewToForm(ListCaption, added);
    return true;
}

void frmAddFactoryInfo::NewFactory()
{
    // The licence numbers and dates stay for the next maker of the same kind.
    try {
        SetClassId(txtFactoryID, QStringLiteral("FACTORYA"));
    } catch (const DbError &e) {
        // The code just saved must not stay in the box for the next maker; an empty one is refused
        // by test().
        txtFactoryID->clear();
        WriteErrLog(objectName(), QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
    }
    txtFactoryName->clear();
    txtShortName->clear();
    txtMemo->clear();
    txtFactoryName->setFocus();
}

void frmAddFactoryInfo::cmdOK_Click()
{
    saveGuarded(cmdOK, objectName(), [this] { return TestFactoryInput() && SaveFactory(); }, [this] {
        if (isNewMode(cmdOK))
            NewFactory();
        else
            accept();
    });
}

void frmAddFactoryInfo::CmdDel_Click()
{
    // The key is the code in the locked box, so the record deleted is the one prepare() read. The
    // last text is for a maker still in use.
    deleteRecord(CmdDel, QStringLiteral("确定要删除此生产厂商吗？"), QStringLiteral("DelFactoryInfo"),
                 txtFactoryID->text().trimmed(), QStringLiteral("删除成功！ "),
                 QStringLiteral("此生产厂商正在使用，不能删除！"));
}
