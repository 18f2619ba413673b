// The client, branch-store and member dialogs over small stores: field
// limits, the store-type gates of saves and deletes, the in-use lists, new
// records reaching the list, the store password kept out of sight, a new
// store's prices in one transaction with its row, and members written on
// another store's database through the member connection.
#include "BaseDialogTestSupport.h"
#include "BaseInfoTestSupport.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsWindows.h"
#include "FlexGrid.h"
#include "FrmAddHyinfo.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "PartnersServer.h"
#include "PartnersWindows.h"
#include "Procedures.h"
#include "TestSupport.h"
#include "UseList.h"
#include "WindowRegistry.h"
#include "frmAddClient.h"
#include "frmAddPayMode.h"
#include "frmBaseInfo.h"
#include "modCorvalis.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
// The three list names are the keys openList takes, and the messages below are compared character
// by character with what the dialogs show, so a changed punctuation mark in either place fails a
// test.
const QString ClientList = QStringLiteral("批发客户信息管理");
const QString BranchList = QStringLiteral("分店信息管理");
const QString MemberList = QStringLiteral("会员信息管理");
const QString HeadOfficeOnly = QStringLiteral("本店不是总店,没有建立基本信息的权限！");
const QString NoMemberRight = QStringLiteral("本店没有建立会员的权限！");
const QString StoreMissing = QStringLiteral("此分店编号设置错误，请检查，分店类型先设置为总店！");

// Turns a literal such as "12.5" into Money. The parse result is dereferenced unchecked, so the
// text has to be a valid amount. Stored amounts are scaled by 10000: m("25").toStored() is the
// 250000 that newNeverOverwrites looks for.
Money m(const char *t) { return *Money::parse(QString::fromLatin1(t)); }

// Fills a database with the same small data set for whichever connection is passed: init uses it
// for the test store, and memberCardOnHeadOffice uses it again for the head office's database.
void seed(Connection &c)
{
    Transaction t(c);
    // Clears whatever store rows the new database came with, so that 1000 and 0001 below are the
    // only two and the type gates depend on known rows.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    // Store 1000 has type 1, which the gates treat as head office, and is flagged local; 0001 has
    // type 0, an ordinary branch.
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', ?, 1, 1), ('0001', ?, 0, 0)"),
           {QStringLiteral("总店"), QStringLiteral("一分店")});
    c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName, HelpCode, BatchLevel) VALUES ('C1', ?, 'KH', 0)"),
           {QStringLiteral("老客户")});
    // Member H1 gets 25 points, a balance of 10.5 and the using flag 2. Neither CsDate nor
    // Createdate is given, which the empty-date test relies on.
    c.exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, Sex, HyJf, HyXfMoney, UsingFlag, FdID) "
                          "VALUES ('H1', ?, ?, ?, ?, '2', '1000')"),
           {QStringLiteral("张三"), QStringLiteral("女"), m("25").toStored(), m("10.5").toStored()});
    // Three price rows in the form drug|unit|sale price: M1 in two units and M2 in one.
    // "M1|02|1.3" splits into M1, 02 and 1.3. A new store is therefore expected to end up with
    // three prices of its own.
    for (const char *p : {"M1|01|12.5", "M1|02|1.3", "M2|01|8"}) {
        const QStringList f = QString::fromLatin1(p).split('|');
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {f[0], f[1], m(f[2].toLatin1()).toStored(), m("1").toStored(), m("2").toStored(), m("3").toStored()});
    }
    t.commit();
}

// Finds a record by the code in column 1. The search starts at row 1 because row 0 holds the
// headings, so a found row is greater than 0 and a missing one gives -1.
int rowOf(const FlexGrid *g, const QString &key)
{
    for (int r = 1; r < g->rows(); ++r)
        if (g->textMatrix(r, 1) == key)
            return r;
    return -1;
}

// Fills a text box found by its object name, trying a single-line box first and then a multi-line
// one. With neither present, QFAIL marks the test as failed but returns only from this helper, so
// the calling test runs on. Combo boxes are not handled here; fieldLimits sets its one combo
// itself.
void setText(QWidget *d, const QString &name, const QString &text)
{
    if (auto *e = d->findChild<QLineEdit *>(name))
        e->setText(text);
    else if (auto *p = d->findChild<QPlainTextEdit *>(name))
        p->setPlainText(text);
    else
        QFAIL(qPrintable(name));
}
}

// Drives the partner dialogs through their own buttons and then reads the tables directly to see
// what was written. Each test gets a new store from init, so rows written by one test are not
// there for the next; static hooks and shared connections are not part of that store and are reset
// in cleanup.
class TestPartnerDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fieldLimits_data();
    void fieldLimits();
    void gates_data();
    void gates();
    void deleteGuardedByUseList_data();
    void deleteGuardedByUseList();
    void newNeverOverwrites_data();
    void newNeverOverwrites();

    void clientAddAndEditThroughList();
    void storePasswordAndPrices();
    void storeFailureLeavesNothing();
    void memberAddEditAndEmptyDates();
    void memberBalanceRight();
    void memberCardOnHeadOffice();

private:
    Connection &conn() { return m_store->conn(); }
    // Runs a scalar query and returns it as int. Despite the name it also reads plain values, such
    // as a BatchLevel or a SalePrice. A NULL or absent value turns into 0, so a result of 0 does
    // not tell the two apart.
    int count(const QString &sql, const QVariantList &args = {}) { return conn().scalar(sql, args).toInt(); }
    // Fetches a window from the registry by name and casts it; the result is null if the
    // registered window is of another class.
    template <class D>
    D *dialog(const QString &name) { return qobject_cast<D *>(WindowRegistry::instance(name)); }
    // Prepares a new record of the named dialog with valid values.
    QDialog *newRecord(const QString &which);
    // Owned here and replaced in init. conn() dereferences it, so it may be used only between init
    // and cleanup.
    std::unique_ptr<TestStore> m_store;
};

// Runs before each test, or each data row. The store has to exist before seed can write to it, and
// the globals are set before the tests open any window.
void TestPartnerDialogs::init()
{
    m_store = std::make_unique<TestStore>();
    seed(conn());
    // The own store is 1000, the head office, so saves and deletes are allowed unless a test
    // changes its type.
    gShopId = QStringLiteral("1000");
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("Arventa演示药房");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    // One character per right, '1' meaning granted. A right numbered n sits at index n - 1, as
    // memberBalanceRight uses it when it takes one away.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // The registry is emptied first so that the two registrations below start from nothing, not
    // from the windows of the test before.
    WindowRegistry::clear();
    DrugsWindows::registerAll();
    PartnersWindows::registerAll();
}

// Runs after each test, including a failed one, so a test may return early without tidying up.
void TestPartnerDialogs::cleanup()
{
    // Both hooks are static and would outlive the test. onGenerating in particular holds a lambda
    // that refers to a local variable of the test that set it.
    frmAddPayMode::onGenerating = nullptr;
    frmBaseInfo::exportFileName.clear();
    // Windows are closed before the connections, and the store goes last, so its database is still
    // there while the windows shut down.
    closeAllWindows();
    gHyConn().close();
    gRemoteConn().close();
    m_store.reset();
    // A test may have replaced a procedure.
    PartnersServer::registerStores();
}

// Fields are filled so that cmdOK would accept the record. Tests then spoil one box or change the
// store type, and a refusal can be traced to that single change. Any name other than "client" or
// "store" gives the member dialog.
QDialog *TestPartnerDialogs::newRecord(const QString &which)
{
    if (which == QLatin1String("client")) {
        auto *d = dialog<frmAddClient>(QStringLiteral("frmAddClient"));
        // An empty code asks for a new record. The client code is not set here, since the dialog
        // proposes one itself; name and help code are the boxes that still need a value.
        d->prepare(QString());
        d->setBoxText(1, QStringLiteral("华康药店"));
        d->setBoxText(2, QStringLiteral("HKYD"));
        return d;
    }
    if (which == QLatin1String("store")) {
        auto *d = dialog<frmAddPayMode>(QStringLiteral("frmAddPayMode"));
        d->prepare(QString());
        // 0009 is not among the seeded stores, so the save is a real insert and the tests can find
        // the row by that code.
        d->txtFdID->setText(QStringLiteral("0009"));
        d->TxtDataBase->setText(QStringLiteral("Corvalis"));
        d->cmbType->setCurrentIndex(0);
        return d;
    }
    auto *d = dialog<FrmAddHyinfo>(QStringLiteral("FrmAddHyinfo"));
    d->prepare(QString());
    d->txtGHSInfo[0]->setText(QStringLiteral("88000009"));
    d->txtGHSInfo[1]->setText(QStringLiteral("赵六"));
    // The store is given as code and name joined by a dash, the form the dialog itself shows for a
    // stored member.
    d->CmbFdid->setEditText(QStringLiteral("0001-一分店"));
    return d;
}

// Each row names a dialog, the box to spoil, the text to put there and the one message expected.
// Limits count bytes, with a Chinese character taken as two, so the texts are built to lie just
// past the limit.
void TestPartnerDialogs::fieldLimits_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // 40 Chinese characters make 80 bytes and the letter x adds one, giving 81 against a limit of
    // 80. The text has only 41 characters, so a limit counted in characters would let it through.
    const QString chinese41 = QString(40, QChar(0x836F)) + QLatin1Char('x');
    QTest::newRow("client name 81 bytes") << "client" << "txtClientInfo1" << chinese41 << "‘客户名称’最长不能超过80个字节数...";
    QTest::newRow("client no help code") << "client" << "txtClientInfo2" << "" << "请填写‘助记编’";
    // 21 characters of two bytes make 42, the smallest purely Chinese text above the limit of 40.
    QTest::newRow("client area 42 bytes") << "client" << "txtClientInfo6" << QString(21, QChar(0x836F))
                                          << "‘所在区域’最长不能超过40个字节数...";
    QTest::newRow("client address 91 bytes") << "client" << "txtClientInfo7" << QString(91, QLatin1Char('a'))
                                             << "‘地址’最长不能超过90个字节数...";
    // Six Chinese characters are 12 bytes, over the limit of 10 although the character count is
    // well below it.
    QTest::newRow("store id 12 bytes") << "store" << "txtFdID" << "分店零零九号" << "‘分店编号’最长不能超过10个字节数...";
    QTest::newRow("store no database") << "store" << "TxtDataBase" << "" << "请填写‘数据库名’";
    QTest::newRow("store no user") << "store" << "TxtUsername" << "" << "请填写‘用户名’";
    // A single space has to count as empty here, unlike the other "no value" rows, which use an
    // empty text.
    QTest::newRow("store no port") << "store" << "TxtDataPort" << " " << "数据库端口不能为空，默认端口为1433,请设置！";
    QTest::newRow("store no timeout") << "store" << "TxtTimeOut" << "" << "请选择‘数据延时’";
    QTest::newRow("store timeout not a number") << "store" << "TxtTimeOut" << "3x" << "‘数据延时’输入数据不合法...";
    QTest::newRow("member code 20 bytes") << "member" << "txtGHSInfo0" << QString(10, QChar(0x5361))
                                          << "‘会员编号’最长不能超过18个字节数...";
    // Ten Chinese characters fill the 20 bytes exactly, and the added letter makes 21.
    QTest::newRow("member name 21 bytes") << "member" << "txtGHSInfo1" << QString(10, QChar(0x5F20)) + QLatin1Char('a')
                                          << "‘会员姓名’最长不能超过20个字节数...";
    // Texts longer than the column are kept whole and refused, never cut to fit.
    QTest::newRow("member code scanned, 19 bytes") << "member" << "txtGHSInfo0" << "1234567890123456789"
                                                   << "‘会员编号’最长不能超过18个字节数...";
    QTest::newRow("member id card 21 bytes") << "member" << "txtGHSInfo2" << "110101199001011234X00"
                                             << "‘身份证号’最长不能超过20个字节数...";
    QTest::newRow("client code 11 bytes") << "client" << "txtClientInfo0" << "C1234567890" << "‘客户编号’最长不能超过10个字节数...";
    QTest::newRow("store id 11 bytes") << "store" << "txtFdID" << "00090000001" << "‘分店编号’最长不能超过10个字节数...";
    QTest::newRow("store database 51 bytes") << "store" << "TxtDataBase" << QString(51, QLatin1Char('d'))
                                             << "‘数据库名’最长不能超过50个字节数...";
    QTest::newRow("member no balance") << "member" << "txtGHSInfo5" << "" << "请填写‘消费金额’";
    QTest::newRow("member points not a number") << "member" << "txtGHSInfo6" << "1.2.3" << "‘会员积分’输入数据不合法...";
    // 0077 has an acceptable length but no row in FdInfo, so the refusal comes from looking the
    // store up and not from a length check.
    QTest::newRow("member unknown store") << "member" << "CmbFdid" << "0077" << "分店编号错误，请重新选择！";
}

// Starts from a valid record, spoils one box and presses cmdOK. Exactly one message must appear,
// no row may be added, and the dialog must stay usable with the typed text intact.
void TestPartnerDialogs::fieldLimits()
{
    QFETCH(QString, which);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QDialog *d = newRecord(which);
    // The store box is a combo, which setText does not look for, so its edit text is set directly.
    if (box == QLatin1String("CmbFdid"))
        d->findChild<QComboBox *>(box)->setEditText(text);
    else
        setText(d, box, text);
    // The three tables are added into one number, so a row written to the wrong table would show
    // up as well.
    const int before = count(QStringLiteral("SELECT (SELECT COUNT(*) FROM Client) + (SELECT COUNT(*) FROM FdInfo) + "
                                            "(SELECT COUNT(*) FROM HyInfo)"));
    // Has to exist before the click: it collects the message boxes that the click brings up, and
    // they are compared afterwards.
    Msg::Script script;
    d->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    QCOMPARE(script.texts(), QStringList{message});
    // Compares the text only where the box is a line edit. For the store combo no line edit of
    // that name is found and the check is skipped.
    if (auto *e = d->findChild<QLineEdit *>(box))
        QCOMPARE(e->text(), text);
    // The button must be usable again after a refusal, or the user could not correct the value and
    // retry.
    QVERIFY(d->findChild<QPushButton *>(QStringLiteral("cmdOK"))->isEnabled());
    QCOMPARE(count(QStringLiteral("SELECT (SELECT COUNT(*) FROM Client) + (SELECT COUNT(*) FROM FdInfo) + "
                                  "(SELECT COUNT(*) FROM HyInfo)")),
             before);
}

// Crosses the dialogs, both actions and four store types: five combinations of dialog and action
// times four types give 20 rows. The expected messages are worked out from the rule and not listed
// by hand.
void TestPartnerDialogs::gates_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<int>("type");   // own store type; -1 for a store missing from FdInfo
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("written");
    const QStringList missing{StoreMissing};
    for (const char *which : {"client", "store", "member"}) {
        for (bool remove : {false, true}) {
            if (remove && QLatin1String(which) == QLatin1String("store"))
                continue;   // stores are never deleted
            const bool member = QLatin1String(which) == QLatin1String("member");
            const QString refusal = member ? NoMemberRight : HeadOfficeOnly;
            // A successful delete is confirmed by a message, while a successful save is silent.
            // The empty text stands for that silence and is filtered out below.
            const QString done = remove ? (member ? QStringLiteral("会员删除成功！ ") : QStringLiteral("删除成功！ "))
                                        : QString();
            for (int type : {0, 1, 2, -1}) {
                // Type 1 may do everything in this table; type 2 may save and delete members but
                // not clients or stores. Types 0 and -1 are refused throughout.
                const bool allowed = type == 1 || (member && type == 2);
                QStringList msgs;
                // Messages are added in the order they appear: the question for a delete, the
                // notice about a missing store, then the result. Deleting a member with type -1
                // gives the question, StoreMissing and NoMemberRight; saving a client with type 1
                // leaves an empty list.
                if (remove)
                    msgs << (member ? QStringLiteral("确定要删除此会员吗？") : QStringLiteral("确定要删除此客户吗？"));
                if (type == -1)
                    msgs << missing;
                msgs << (allowed ? done : refusal);
                msgs.removeAll(QString());
                QTest::addRow("%s %s type %d", which, remove ? "delete" : "save", type)
                    << QString::fromLatin1(which) << remove << type << msgs << allowed;
            }
        }
    }
}

// Opens the dialog while the own store is still a head office, changes the store's type behind it,
// and only then presses the button. The gate must therefore go by the type at that moment, not by
// the one at opening.
void TestPartnerDialogs::gates()
{
    QFETCH(QString, which);
    QFETCH(bool, remove);
    QFETCH(int, type);
    QFETCH(QStringList, messages);
    QFETCH(bool, written);
    QDialog *d = nullptr;
    QString table, key;
    if (remove) {
        if (which == QLatin1String("client")) {
            auto *c = dialog<frmAddClient>(QStringLiteral("frmAddClient"));
            QVERIFY(c->prepare(QStringLiteral("C1")));
            d = c;
            table = QStringLiteral("SELECT COUNT(*) FROM Client WHERE ClientID = 'C1'");
        } else {
            auto *h = dialog<FrmAddHyinfo>(QStringLiteral("FrmAddHyinfo"));
            QVERIFY(h->prepare(QStringLiteral("H1")));
            d = h;
            table = QStringLiteral("SELECT COUNT(*) FROM HyInfo WHERE HyID = 'H1'");
        }
    } else {
        // New clients are counted over the whole table because the proposed code is not known
        // here. Stores and members have fixed codes and are counted by them.
        d = newRecord(which);
        table = which == QLatin1String("client") ? QStringLiteral("SELECT COUNT(*) FROM Client")
                : which == QLatin1String("store") ? QStringLiteral("SELECT COUNT(*) FROM FdInfo WHERE FdID = '0009'")
                                                   : QStringLiteral("SELECT COUNT(*) FROM HyInfo WHERE HyID = '88000009'");
    }
    // Type -1 stands for an own store without a row in FdInfo, so the row is removed instead of
    // updated.
    if (type < 0)
        conn().exec(QStringLiteral("DELETE FROM FdInfo WHERE FdID = '1000'"));
    else
        conn().exec(QStringLiteral("UPDATE FdInfo SET FdType = ? WHERE FdID = '1000'"), {type});
    // Taken after the type change, so that removing a store row cannot distort the comparison.
    const int before = count(table);
    QSignalSpy accepted(d, &QDialog::accepted);
    Msg::Script script;
    // Answers the confirmation question of a delete with yes; a save asks nothing.
    script.answer(Msg::AnsYes);
    d->findChild<QPushButton *>(remove ? QStringLiteral("CmdDel") : QStringLiteral("cmdOK"))->click();
    QCOMPARE(script.texts(), messages);
    // With one seeded client, an allowed save goes from 1 to 2 and an allowed delete from 1 to 0,
    // while a refused action leaves 1.
    const int expected = !written ? before : remove ? before - 1 : before + 1;
    QCOMPARE(count(table), expected);
}

void TestPartnerDialogs::deleteGuardedByUseList_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("client") << "client";
    QTest::newRow("member") << "member";
}

// Deletes the same record twice from the same open dialog: first while another table refers to it,
// which must be refused, then after that reference is gone, which must succeed. The use check thus
// has to be made anew at each press.
void TestPartnerDialogs::deleteGuardedByUseList()
{
    QFETCH(QString, which);
    const bool member = which == QLatin1String("member");
    conn().execScript(QStringLiteral("CREATE TABLE TstPartnerUse (ClientID VARCHAR(10), HyID VARCHAR(18))"));
    // Registers the test table as a place where the code may be in use: key name, table, column.
    // Both keys are registered, and one row holds both codes, so the client and member runs share
    // the setup.
    UseList::add(QStringLiteral("ClientID"), QStringLiteral("TstPartnerUse"), QStringLiteral("ClientID"));
    UseList::add(QStringLiteral("HyID"), QStringLiteral("TstPartnerUse"), QStringLiteral("HyID"));
    conn().exec(QStringLiteral("INSERT INTO TstPartnerUse (ClientID, HyID) VALUES ('C1', 'H1')"));
    const QString left = member ? QStringLiteral("SELECT COUNT(*) FROM HyInfo WHERE HyID = 'H1'")
                                : QStringLiteral("SELECT COUNT(*) FROM Client WHERE ClientID = 'C1'");
    QDialog *d = nullptr;
    if (member) {
        auto *h = dialog<FrmAddHyinfo>(QStringLiteral("FrmAddHyinfo"));
        QVERIFY(h->prepare(QStringLiteral("H1")));
        d = h;
    } else {
        auto *c = dialog<frmAddClient>(QStringLiteral("frmAddClient"));
        QVERIFY(c->prepare(QStringLiteral("C1")));
        d = c;
    }
    auto *del = d->findChild<QPushButton *>(QStringLiteral("CmdDel"));
    {
        // The inner block ends this script before the second attempt begins, so the two attempts
        // have separate answers and messages.
        Msg::Script script;
        script.answer(Msg::AnsYes);
        del->click();
        // Text 0 is the confirmation question and text 1 the refusal. value() gives an empty text
        // when there is no second message, so a missing refusal fails the comparison instead of
        // reading past the end.
        QCOMPARE(script.texts().value(1),
                 member ? QStringLiteral("此会员正在使用，不能删除！") : QStringLiteral("此客户正在使用，不能删除！"));
        QVERIFY(del->isEnabled());
    }
    QCOMPARE(count(left), 1);
    conn().exec(QStringLiteral("DELETE FROM TstPartnerUse"));
    Msg::Script script;
    script.answer(Msg::AnsYes);
    del->click();
    QCOMPARE(count(left), 0);
}

// Each argument list uses the code of a seeded record together with values that differ from it.
// The check query matches only while the seeded values are still in place, so a silent overwrite
// would give 0.
void TestPartnerDialogs::newNeverOverwrites_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("check");
    QTest::newRow("client") << "UpdateClientInfo"
                            << QVariantList{"C1", "新名", "", "", "", "", "", "", 1, 1, "0001", "XM"}
                            << "SELECT COUNT(*) FROM Client WHERE ClientID = 'C1' AND BatchLevel = 0 AND HelpCode = 'KH'";
    QTest::newRow("store") << "UpatePayMode"
                           << QVariantList{"0001", "新名", "", "", "", "", "1", 0, 1, "0001", "db", "x", "1", "u", 5}
                           << "SELECT COUNT(*) FROM FdInfo WHERE FdID = '0001' AND FdType = 0 AND PWD IS NULL";
    // 250000 is the stored form of the seeded 25 points; the call sends 0 points and the flag '0',
    // either of which would break the match.
    QTest::newRow("member") << "UpdateHyinfo"
                            << QVariantList{"H1", "新名", "男", {}, "", "", "", 0, 0, {}, "0", "0001", "1000", "", 1}
                            << "SELECT COUNT(*) FROM HyInfo WHERE HyID = 'H1' AND HyJf = 250000 AND UsingFlag = '2'";
}

// Calls the commands directly, without a dialog, so the server side itself must refuse a new
// record under an existing code.
void TestPartnerDialogs::newNeverOverwrites()
{
    QFETCH(QString, command);
    QFETCH(QVariantList, args);
    QFETCH(QString, check);
    bool raised = false;
    try {
        DataEnv::instance().execute(command, args);
    } catch (const DbError &e) {
        // The error has to be the duplicate message in particular; any other DbError leaves raised
        // false and fails the test.
        raised = e.text().startsWith(QStringLiteral("已有此"));
    }
    QVERIFY(raised);
    QCOMPARE(count(check), 1);
}

// Adds a client and edits another, both from the list's own buttons. An add keeps the dialog open
// for the next client and appends the row to the list, whereas an edit closes the dialog and
// reloads the list.
void TestPartnerDialogs::clientAddAndEditThroughList()
{
    frmBaseInfo *w = openList(ClientList);
    QVERIFY(w && w->button(QStringLiteral("Add"))->isEnabled());
    QString proposed, next, memoKept, help;
    bool codeEnabled = true;
    Msg::Script script;
    // Set up before the Add button is pressed, since that call does not return until the modal
    // dialog is finished. Values are copied to locals here and checked afterwards, because the
    // dialog's state has moved on by then.
    whileModal<frmAddClient>([&](frmAddClient *d) {
        proposed = d->boxText(0);
        codeEnabled = d->box(0)->isEnabled();
        d->box(1)->setFocus();
        // Typed as the keyboard types it, one character at a time.
        for (const QChar ch : QStringLiteral("华康药店")) {
            // Sends the character as the event's text, because a Chinese character has no key code
            // of its own. Setting the box in one go would skip the key handling under test: the
            // four characters must yield the help code hkyd letter by letter.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(d->box(1), &press);
        }
        help = d->boxText(2);
        d->setBoxText(8, QStringLiteral("月结"));
        d->cboBatchLevel->setCurrentText(QStringLiteral("2-参考(批)"));
        d->cmdOK->click();
        // Read after the save: the dialog now proposes another code for the next client but keeps
        // the memo, which the checks below expect.
        next = d->boxText(0);
        memoKept = d->boxText(8);
    });
    w->tbCommand_ButtonClick(QStringLiteral("Add"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QVERIFY(!proposed.isEmpty());
    QVERIFY(!codeEnabled);
    QCOMPARE(help, QStringLiteral("hkyd"));
    QVERIFY(!next.isEmpty() && next != proposed);
    QCOMPARE(memoKept, QStringLiteral("月结"));
    // count() reads a value here, not a number of rows. The level labelled 2 is stored as 1, so
    // the stored number is one less than the label.
    QCOMPARE(count(QStringLiteral("SELECT BatchLevel FROM Client WHERE ClientID = ?"), {proposed}), 1);
    const int last = w->grdData->rows() - 1;
    QCOMPARE(w->grdData->textMatrix(last, 1), proposed);
    QCOMPARE(w->grdData->textMatrix(last, 9), QStringLiteral("2-二级批发价"));

    // An edit opens the selected client, saves, closes, and the list reads itself again.
    w->grdData->setCurrentIndex(w->grdData->model()->index(0, 1));
    whileModal<frmAddClient>([](frmAddClient *d) {
        d->setBoxText(1, QStringLiteral("老客户二"));
        // Index 2 is the third level, shown in the list as "3-".
        d->cboBatchLevel->setCurrentIndex(2);
        d->cmdOK->click();
    });
    w->tbCommand_ButtonClick(QStringLiteral("Edit"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    const int r = rowOf(w->grdData, QStringLiteral("C1"));
    QVERIFY(r > 0);
    QCOMPARE(w->grdData->textMatrix(r, 2), QStringLiteral("老客户二"));
    QCOMPARE(w->grdData->textMatrix(r, 9), QStringLiteral("3-三级批发价"));
    // The help code was not touched in the edit. It must still be KH, so changing the name by
    // program does not rebuild it.
    QCOMPARE(w->grdData->textMatrix(r, 3), QStringLiteral("KH"));
    QVERIFY(rowOf(w->grdData, proposed) > 0);
}

// Adds a store from the list, checks the prices generated for it, and then follows its password
// through grid, export, edit dialog and connection. The password may be in the table and in the
// opened connection, but in none of the displays.
void TestPartnerDialogs::storePasswordAndPrices()
{
    QTemporaryDir dir;
    // A preset file name lets the export run without asking for one; the temporary folder removes
    // the file at the end.
    frmBaseInfo::exportFileName = dir.filePath(QStringLiteral("fd.xlsx"));
    // A price row the new store already has stays as it is.
    conn().exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID, SalePrice) VALUES ('0009', 'M1', '01', 77)"));
    frmBaseInfo *w = openList(BranchList);
    bool noticeShown = false;
    // Called while the prices are being generated, the only moment at which the progress notice
    // can be seen on screen. After the save it must be hidden again.
    frmAddPayMode::onGenerating = [&noticeShown](frmAddPayMode *d) { noticeShown = d->FrmJd->isVisible(); };
    QString nextType;
    bool noticeAfter = true;
    Msg::Script script;
    whileModal<frmAddPayMode>([&](frmAddPayMode *d) {
        d->txtFdID->setText(QStringLiteral("0009"));
        d->txtFdName->setText(QStringLiteral("九分店"));
        d->TxtFdWebName->setText(QStringLiteral("."));
        d->TxtDataBase->setText(QStringLiteral("fd0009"));
        d->TxtPWd->setText(QStringLiteral("Pw-0009"));
        d->cmbType->setCurrentIndex(0);
        d->cmdOK->click();
        nextType = d->cmbType->currentText();
        noticeAfter = d->FrmJd->isVisible();
    });
    w->tbCommand_ButtonClick(QStringLiteral("Add"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QVERIFY(noticeShown);
    QVERIFY(!noticeAfter);
    QCOMPARE(nextType, QStringLiteral("0-分店"));
    // Three rows: the existing M1/01 plus the generated M1/02 and M2/01.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceByFd WHERE FdID = '0009'")), 3);
    // 77 is a raw stored number that the seeded prices cannot produce; had the row been generated
    // again, it would hold 125000 for 12.5.
    QCOMPARE(count(QStringLiteral("SELECT SalePrice FROM MediPriceByFd WHERE FdID = '0009' AND MediID = 'M1' AND UnitID = '01'")), 77);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT SalePrice FROM MediPriceByFd WHERE FdID = '0009' AND MediID = 'M2'")).toLongLong(),
             m("8").toStored().toLongLong());

    // The list, its export and the dialog never hold the password.
    const int col = w->recordset().columnIndex(QStringLiteral("数据库密码")) + 1;
    const int last = w->grdData->rows() - 1;
    QCOMPARE(w->grdData->textMatrix(last, 1), QStringLiteral("0009"));
    QCOMPARE(w->grdData->textMatrix(last, col), QStringLiteral("******"));
    // Goes through the whole grid, headings included, so the password cannot turn up in a column
    // other than the masked one.
    for (int r = 0; r < w->grdData->rows(); ++r)
        for (int c = 0; c < w->grdData->cols(); ++c)
            QVERIFY(!w->grdData->textMatrix(r, c).contains(QLatin1String("Pw-0009")));
    // The row checked so far was added by the dialog. Refresh reads the list from the database
    // again, so the export is tested on that path too.
    w->tbCommand_ButtonClick(QStringLiteral("Refresh"));
    w->tbCommand_ButtonClick(QStringLiteral("Output"));
    // The texts of a workbook's cells are kept in this shared part, so looking there covers the
    // text cells of the sheet.
    QVERIFY(!xlsxPart(frmBaseInfo::exportFileName, QStringLiteral("xl/sharedStrings.xml")).contains(QLatin1String("Pw-0009")));

    auto *d = dialog<frmAddPayMode>(QStringLiteral("frmAddPayMode"));
    QVERIFY(d->prepare(QStringLiteral("0009")));
    // The box is left empty and only the placeholder hints that a password exists. An empty box on
    // saving therefore means "unchanged", which the next save proves.
    QCOMPARE(d->TxtPWd->text(), QString());
    QCOMPARE(d->TxtPWd->placeholderText(), QStringLiteral("******"));
    QCOMPARE(d->TxtPWd->echoMode(), QLineEdit::Password);
    QVERIFY(!d->txtFdID->isEnabled());
    // An edit that leaves the box alone keeps the password.
    d->txtFdName->setText(QStringLiteral("九分店二"));
    d->cmdOK->click();
    QCOMPARE(conn().scalar(QStringLiteral("SELECT PWD FROM FdInfo WHERE FdID = '0009'")).toString(), QStringLiteral("Pw-0009"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT FdName FROM FdInfo WHERE FdID = '0009'")).toString(), QStringLiteral("九分店二"));

    // The connection to the store is opened with it.
    const RowSet row = conn().query(QStringLiteral("SELECT iporwebname, FdDatabase, Loginname, PWD, DataPort, TimeOut "
                                                   "FROM FdInfo WHERE FdID = '0009'"));
    const auto field = [&row](const char *name) { return row.text(0, QString::fromLatin1(name)); };
    // Value 5 is the sixth selected column, TimeOut. The fields are handed over as stored, so a
    // masked or lost password would show up in the connection's values.
    QVERIFY(OpenFdConn(field("iporwebname"), field("FdDatabase"), field("Loginname"), field("PWD"), field("DataPort"),
                       static_cast<short>(row.value(0, 5).toInt())));
    QCOMPARE(gRemoteConn().values().password, QStringLiteral("Pw-0009"));

    // A typed one replaces it.
    QVERIFY(d->prepare(QStringLiteral("0009")));
    d->TxtPWd->setText(QStringLiteral("Pw-0010"));
    d->cmdOK->click();
    QCOMPARE(conn().scalar(QStringLiteral("SELECT PWD FROM FdInfo WHERE FdID = '0009'")).toString(), QStringLiteral("Pw-0010"));
    // The script has been collecting since before the first add, so no step of the test may have
    // shown a message.
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
}

// Makes the price generation fail after the store row is written. Row and prices must both be
// gone, the dialog must keep its input, and neither the message nor the log may contain the
// password.
void TestPartnerDialogs::storeFailureLeavesNothing()
{
    // A generation that fails on a row carrying the password: the engine's
    // own error may quote the failing row.
    Procedures::add(QStringLiteral("Hsp_UpdateFdPrice"), [](Connection &c, QVariantList &args) {
        // Puts the password into MediID and NULL into FdID, so the rejected row contains it. The
        // select finds the password only because the new FdInfo row is already visible on this
        // connection, inside the transaction still open.
        c.exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID) SELECT NULL, PWD, FdID FROM FdInfo WHERE FdID = ?"),
               {Procedures::argText(args, 0)});
        return ProcResult::ok(0);
    });
    frmBaseInfo *w = openList(BranchList);
    // Remembered so that the list can be shown not to have gained a row for the store that failed.
    const int rows = w->grdData->rows();
    auto *d = qobject_cast<frmAddPayMode *>(newRecord(QStringLiteral("store")));
    d->TxtPWd->setText(QStringLiteral("Pw-0009"));
    Msg::Script script;
    d->cmdOK->click();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown()[0].title, QStringLiteral("错误"));
    QVERIFY(!script.texts()[0].contains(QLatin1String("Pw-0009")));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM FdInfo WHERE FdID = '0009'")), 0);
    // The seed writes no rows to this table, so the whole table must be empty, not only the part
    // of store 0009.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceByFd")), 0);
    QCOMPARE(w->grdData->rows(), rows);
    QCOMPARE(d->txtFdID->text(), QStringLiteral("0009"));
    QFile log(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // Proves that the failure was logged at all. Without it, the check for the password would also
    // pass on an empty log.
    QVERIFY(logged.contains("frmAddFd"));
    QVERIFY(!logged.contains("Pw-0009"));
}

// Covers a new member added from the list and then repeated edits of H1. The main rule is that a
// date nobody touched stays as stored: NULL stays NULL, and a date with a time keeps its time.
void TestPartnerDialogs::memberAddEditAndEmptyDates()
{
    frmBaseInfo *w = openList(MemberList);
    QVERIFY(w->button(QStringLiteral("Add"))->isEnabled());
    QString next, money, points;
    Msg::Script script;
    whileModal<FrmAddHyinfo>([&](FrmAddHyinfo *d) {
        d->txtGHSInfo[0]->setText(QStringLiteral("88000001"));
        d->txtGHSInfo[1]->setText(QStringLiteral("王小二"));
        d->CmbFdid->setCurrentIndex(d->CmbFdid->findText(QStringLiteral("0001-一分店")));
        d->cmdOK->click();
        // Read after the save, when the dialog has moved on to the next member with a new code and
        // zero balance and points.
        next = d->txtGHSInfo[0]->text();
        money = d->txtGHSInfo[5]->text();
        points = d->txtGHSInfo[6]->text();
    });
    w->tbCommand_ButtonClick(QStringLiteral("Add"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QVERIFY(!next.isEmpty() && next != QStringLiteral("88000001"));
    QCOMPARE(money, QStringLiteral("0"));
    QCOMPARE(points, QStringLiteral("0"));
    const int last = w->grdData->rows() - 1;
    QCOMPARE(w->grdData->textMatrix(last, 1), QStringLiteral("88000001"));
    QCOMPARE(w->grdData->textMatrix(last, 13), QStringLiteral("0001-一分店"));
    // No birthday typed: stored as NULL, and the member opens with an empty date.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM HyInfo WHERE HyID = '88000001' AND CsDate IS NULL")), 1);

    auto *d = dialog<FrmAddHyinfo>(QStringLiteral("FrmAddHyinfo"));
    QVERIFY(d->prepare(QStringLiteral("H1")));
    // H1 was seeded without dates, so both boxes must read as null and not as some default day.
    QVERIFY(optionalDate(d->DtpAge).isNull());
    QVERIFY(optionalDate(d->DtpCreateDate).isNull());
    QCOMPARE(d->CmbUsingFlag->currentText(), QStringLiteral("2-暂停使用"));
    QCOMPARE(d->CmbSex->currentText(), QStringLiteral("女"));
    QCOMPARE(d->CmbFdid->currentText(), QStringLiteral("1000-总店"));
    QVERIFY(!d->txtGHSInfo[0]->isEnabled());
    QCOMPARE(d->cmdOK->text(), QStringLiteral("确定(&Q)"));
    d->DtpAge->setDate(QDate(1990, 5, 6));
    QSignalSpy accepted(d, &QDialog::accepted);
    d->cmdOK->click();
    // Unlike an add, saving an edit closes the dialog, seen here as one accepted signal.
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT CsDate FROM HyInfo WHERE HyID = 'H1'")).toDate(), QDate(1990, 5, 6));
    // Only the birthday was set, so the untouched creation date must not have been filled in by
    // the save.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM HyInfo WHERE HyID = 'H1' AND Createdate IS NULL")), 1);

    // The day shown keeps its stored time: an untouched edit changes nothing.
    conn().exec(QStringLiteral("UPDATE HyInfo SET Createdate = ? WHERE HyID = 'H1'"), {QDateTime(QDate(2024, 3, 9), QTime(18, 43, 33))});
    const QString created = QStringLiteral("SELECT Createdate FROM HyInfo WHERE HyID = 'H1'");
    // The value is read back and not taken from the literal, so that the later comparison is
    // between two results of the same query.
    const QVariant stored = conn().scalar(created);
    QVERIFY(d->prepare(QStringLiteral("H1")));
    QCOMPARE(d->DtpCreateDate->date(), QDate(2024, 3, 9));
    d->cmdOK->click();
    // The box shows only 2024-03-09. Writing that back would lose 18:43:33, so the save has to
    // notice that the day is unchanged.
    QCOMPARE(conn().scalar(created), stored);
    // Another day is stored as typed.
    QVERIFY(d->prepare(QStringLiteral("H1")));
    d->DtpCreateDate->setDate(QDate(2024, 3, 10));
    d->cmdOK->click();
    QCOMPARE(conn().scalar(created).toDate(), QDate(2024, 3, 10));

    // A code that names no member is refused and the dialog is not shown.
    QVERIFY(!d->prepare(QStringLiteral("合计")));
    // The script spans the whole test, so this also shows that the edits before it were silent.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("读取会员信息时错误.")});
}

// Without the right, balance and points are display only. With it, a save must write them only if
// the user changed them, because sales may be booked on the same member while the dialog is open.
void TestPartnerDialogs::memberBalanceRight()
{
    auto *d = dialog<FrmAddHyinfo>(QStringLiteral("FrmAddHyinfo"));
    const QString logged = QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE Operation LIKE ?");
    // Without the right the boxes only show the stored values.
    gCurUser.RightIndex[RightMemberPoints - 1] = QLatin1Char('0');
    QVERIFY(d->prepare(QStringLiteral("H1")));
    QVERIFY(!d->txtGHSInfo[5]->isEnabled());
    QVERIFY(!d->txtGHSInfo[6]->isEnabled());
    QCOMPARE(d->txtGHSInfo[6]->text(), QStringLiteral("25.00"));
    QVERIFY(d->prepare(QString()));
    QVERIFY(!d->txtGHSInfo[6]->isEnabled());
    QCOMPARE(d->txtGHSInfo[6]->text(), QStringLiteral("0"));

    // With it, an untouched edit keeps what the counter booked meanwhile ...
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    QVERIFY(d->prepare(QStringLiteral("H1")));
    QVERIFY(d->txtGHSInfo[6]->isEnabled());
    // Changes the row behind the open dialog, which still shows 25.00 points. Saving a new name
    // must not bring that old figure back over 31.
    conn().exec(QStringLiteral("UPDATE HyInfo SET HyJf = ?, HyXfMoney = ? WHERE HyID = 'H1'"),
                {m("31").toStored(), m("4.25").toStored()});
    d->txtGHSInfo[1]->setText(QStringLiteral("张三丰"));
    Msg::Script script;
    d->cmdOK->click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT HyJf FROM HyInfo WHERE HyID = 'H1'")).toLongLong(), qlonglong(m("31").raw()));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT HyXfMoney FROM HyInfo WHERE HyID = 'H1'")).toLongLong(), qlonglong(m("4.25").raw()));
    // No change by hand, so no log entry.
    QCOMPARE(count(logged, {QStringLiteral("会员H1%")}), 0);

    // ... and a hand change is written with an operation-log entry.
    QVERIFY(d->prepare(QStringLiteral("H1")));
    // Only the points are typed. The balance must stay at 4.25, and the log entry must name the
    // old 31.00 as well as the new 40.50.
    d->txtGHSInfo[6]->setText(QStringLiteral("40.5"));
    d->cmdOK->click();
    QCOMPARE(conn().scalar(QStringLiteral("SELECT HyJf FROM HyInfo WHERE HyID = 'H1'")).toLongLong(), qlonglong(m("40.5").raw()));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT HyXfMoney FROM HyInfo WHERE HyID = 'H1'")).toLongLong(), qlonglong(m("4.25").raw()));
    const QString entry = conn().scalar(QStringLiteral("SELECT Operation FROM OperationLog WHERE Operation LIKE ? AND UserID = '0001'"),
                                        {QStringLiteral("会员H1%")}).toString();
    QVERIFY2(entry.contains(QLatin1String("31.00")) && entry.contains(QLatin1String("40.50")), qPrintable(entry));
}

// Plays a branch whose members live in the head office's database. The list dialog is refused
// there, while the counter's card window writes through the member connection and leaves the
// branch's own table alone.
void TestPartnerDialogs::memberCardOnHeadOffice()
{
    // The branch's own database on Conn, the head office's on the member connection.
    TestDb head(QStringLiteral("ho"));
    head.migrate(gHyConn());
    seed(gHyConn());
    conn().exec(QStringLiteral("UPDATE FdInfo SET FdType = 1 WHERE FdID = '1000'"));
    conn().exec(QStringLiteral("UPDATE FdInfo SET localflag = 0"));
    // From here on the own store is the branch 0001, no longer the head office that init set.
    gShopId = QStringLiteral("0001");

    // The member list's dialog at an ordinary branch opens members but cannot save them.
    auto *list = dialog<FrmAddHyinfo>(QStringLiteral("FrmAddHyinfo"));
    conn().exec(QStringLiteral("UPDATE FdInfo SET FdType = 0 WHERE FdID = '0001'"));
    QVERIFY(list->prepare(QStringLiteral("H1")));
    {
        Msg::Script script;
        list->cmdOK->click();
        QCOMPARE(script.texts(), QStringList{NoMemberRight});
    }

    // The counter's card window, opened as the counter opens it.
    auto *w = WindowRegistry::instance(QStringLiteral("FrmHyAdd"));
    auto *card = qobject_cast<FrmHyAdd *>(w);
    QVERIFY(card);
    // Goes through the shared editor interface with an empty code, which prepares a new card.
    dynamic_cast<BaseInfoEditor *>(w)->InitForm(QString());
    QCOMPARE(card->CmbFdid->currentText(), QStringLiteral("0001-一分店"));
    // The store is fixed to the own branch, and the points are locked too, although the user holds
    // the right for them.
    QVERIFY(!card->CmbFdid->isEnabled());
    QVERIFY(!card->txtGHSInfo[6]->isEnabled());
    QCOMPARE(card->txtGHSInfo[6]->text(), QStringLiteral("0"));
    w->findChild<QLineEdit *>(QStringLiteral("txtGHSInfo0"))->setText(QStringLiteral("88000002"));
    Msg::Script script;
    bool closed = false;
    whileModal<FrmHyAdd>([&closed](FrmHyAdd *d) {
        // The apostrophe would end an SQL string early if the name were pasted into the statement,
        // so it must come back exactly as typed.
        d->txtGHSInfo[1]->setText(QStringLiteral("O'Brien"));
        d->cmdOK->click();
        closed = !d->isVisible();
    });
    // Becomes null by itself when the window is destroyed, which is checked further down.
    QPointer<QWidget> gone(w);
    ShowFormModal(w);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QVERIFY(closed);
    QCOMPARE(gHyConn().scalar(QStringLiteral("SELECT HyName FROM HyInfo WHERE HyID = '88000002' AND FdID = '0001'")).toString(),
             QStringLiteral("O'Brien"));
    // The same code must be absent from the branch's own database, proving which connection was
    // used.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM HyInfo WHERE HyID = '88000002'")), 0);

    // The window is unloaded once it is closed; the counter loads it afresh.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!gone);
    card = qobject_cast<FrmHyAdd *>(WindowRegistry::instance(QStringLiteral("FrmHyAdd")));
    QVERIFY(card);
    // A code saved meanwhile at another counter gives the duplicate message.
    card->InitForm(QString());
    card->txtGHSInfo[0]->setText(QStringLiteral("88000003"));
    card->txtGHSInfo[1]->setText(QStringLiteral("钱七"));
    // Inserted after the card was prepared, so the clash can only be found when saving.
    gHyConn().exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, FdID) VALUES ('88000003', 'x', '1000')"));
    card->cmdOK->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("已有此会员编号（88000003）...")});
    QCOMPARE(gHyConn().scalar(QStringLiteral("SELECT HyName FROM HyInfo WHERE HyID = '88000003'")).toString(), QStringLiteral("x"));

    // A non-empty code changes nothing.
    card->InitForm(QStringLiteral("88000004"));
    // The box still holds 88000003 from the refused save, not the code just passed in.
    QCOMPARE(card->txtGHSInfo[0]->text(), QStringLiteral("88000003"));
    // Closed before head goes out of scope at the end of the function, which is earlier than
    // cleanup would do it.
    gHyConn().close();
}

// Creates the application object the widgets need and runs the slots. The moc file is included
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestPartnerDialogs)
#include "tst_partnerdialogs.moc"
