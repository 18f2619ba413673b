// The system settings window: refused boxes leave every store of settings as
// it was, a good save writes each of them, the store id change, the links
// between controls, and the member-day rules in both modes.
#include "AppPaths.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "IniFile.h"
#include "MemberDay.h"
#include "MessageService.h"
#include "Procedures.h"
#include "SettingsServer.h"
#include "SysParams.h"
#include "TestSupport.h"
#include "UserServer.h"
#include "frmSetSysInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>
#include <memory>

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

QString iniPath()
{
    return programFile(QStringLiteral("Velmora.Ini"));
}

// Returns nothing when the path cannot be opened. snapshot() can therefore still run after a test
// has put a folder in the file's place.
QByteArray iniBytes()
{
    QFile f(iniPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString iniValue(const QString &key)
{
    return RWIniFile::shared().ReadINI(QStringLiteral("Station"), key, QStringLiteral("<none>"));
}

// "<missing>" stands for a row that does not exist, which tests must tell apart from a stored 0 or
// empty value: an unchanged setting may add no row at all.
QString para(const QString &name)
{
    const QVariant v = conn().scalar(QStringLiteral("SELECT Value FROM SysPara WHERE name = ?"), {name});
    return v.isValid() ? v.toString() : QStringLiteral("<missing>");
}

// Everything a save may write: the store row, the settings rows, the store
// list and the workstation file.
QStringList snapshot()
{
    QStringList s;
    // The queries with several rows are ordered, so two snapshots differ only when the data does,
    // not because rows came back in another sequence.
    for (const QString &sql : {QStringLiteral("SELECT ShopName, SaleStockID, ReportUnitLevel, telephone, address, gspno FROM SysInfo"),
                               QStringLiteral("SELECT name, Value FROM SysPara ORDER BY name"),
                               QStringLiteral("SELECT FdID, FdType, localflag FROM FdInfo ORDER BY FdID")}) {
        const RowSet rs = conn().query(sql);
        for (int r = 0; r < rs.count(); ++r) {
            QStringList cells;
            for (const QVariant &v : rs.row(r))
                cells << v.toString();
            s << cells.join(QLatin1Char('|'));
        }
    }
    // The workstation file goes in as one base64 element, so a change of a single byte shows. It
    // must stay the last element: unwritableSettingsFileLeavesTheDatabase() cuts it off with
    // removeLast().
    s << QString::fromLatin1(iniBytes().toBase64());
    return s;
}

int count(const QString &sql, const QVariantList &args = {})
{
    return conn().scalar(sql, args).toInt();
}
}

class TestSysSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void refusedBoxChangesNothing_data();
    void refusedBoxChangesNothing();
    void goodSaveWritesEverything();
    void rowsSavedOnlyWhenChanged();
    void failedStoreMarkWritesNothing();
    void unwritableSettingsFileLeavesTheDatabase();
    void settingsFileWrittenOnceOutsideTheTransaction();
    void links();
    void leavingANumberBox();
    void storeIdChange_data();
    void storeIdChange();
    void storeIdReachesEveryPlace();
    void memberDayRefusals_data();
    void memberDayRefusals();
    void memberDayModeSwitchAndDelete();
    void memberDayTimeWindow();
    void showsAllControlsAt1024x768();
    void numberBoxStandsInItsSentence_data();
    void numberBoxStandsInItsSentence();

private:
    // Owns the database and the folder of one test; init() replaces it and cleanup() frees it.
    std::unique_ptr<TestStore> m_store;
};

void TestSysSettings::init()
{
    m_store = std::make_unique<TestStore>();
    // Besides known keys the file holds a comment line and the key Other, which the window does
    // not know. Later tests check that both survive a save.
    m_store->env.writeFile(QStringLiteral("Velmora.Ini"),
                           "[Station]\r\nBeforeDays=30\r\nLargeDays=10\r\nSalePrintCopy=1\r\nRetailPrint=1\r\n"
                           "PrePrint=1\r\nLPT=True\r\nUSB=False\r\nShopId=1000\r\n; kept as it is\r\nOther=x\r\n");
    // The ini reader is shared by the whole process, so it has to be pointed at this test's file
    // before anything is loaded from it.
    RWIniFile::shared().setIniFileName(iniPath());
    gShopId = QStringLiteral("1000");
    // The globals are emptied before loading, so a value that the new store or file lacks cannot
    // linger from the previous test.
    gSysPara = SysParaInfo();
    gStation = StationInfo();
    QVERIFY(LoadSysPara());
    LoadStationInfo();
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.GroupID = QStringLiteral("0001");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // Replaces the password question with one that always agrees; storeIdChange() puts in its own
    // answer.
    frmSetSysInfo::setPasswordPrompt([] { return true; });
}

void TestSysSettings::cleanup()
{
    // The observer set by one test captures that test's local counters by reference. It must be
    // gone before another test writes the file.
    RWIniFile::setWriteObserver({});
    frmSetSysInfo::setPasswordPrompt({});
    // Puts the settings procedures back, since two tests replace hsp_SetFdBh with their own.
    // Without this the replacement would stay registered for the tests that follow.
    SettingsServer::registerAll();
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
    gStation = StationInfo();
}

void TestSysSettings::refusedBoxChangesNothing_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const std::pair<const char *, const char *> six[] = {
        {"txtBeforeDays", "提前显示快到期药品天数"}, {"txtLargeDays", "不显示超过保质期药品天数"},
        {"txtOrderBeforeDays", "提前显示快到期订单天数"}, {"txtOrderLargeDays", "不显示超过到期订单天数"},
        {"TxtBrowDays", "浏览业务单据的天数"},         {"txtCopy", "零售打印份数"}};
    // Each of the six boxes gets the same four refusals: empty, not a number, negative, and above
    // 255. 256 is the first value past the limit. That makes 24 rows, and the four below bring it
    // to 28.
    for (const auto &[box, cap] : six) {
        const QString c = QString::fromUtf8(cap);
        QTest::addRow("%s empty", box) << box << "" << "请填写‘" + c + "’";
        QTest::addRow("%s abc", box) << box << "abc" << "‘" + c + "’输入数据不合法...";
        QTest::addRow("%s -5", box) << box << "-5" << "‘" + c + "’不能为负数";
        QTest::addRow("%s 256", box) << box << "256" << "‘" + c + "’不能大于255.";
    }
    QTest::newRow("TxtDays x") << "TxtDays" << "x" << "请输入一个数字！";
    // TxtMoney must be a whole number, so 1.5 is refused. TxtDays only asks for a number, and
    // goodSaveWritesEverything() saves 7.6 through it.
    QTest::newRow("TxtMoney 1.5") << "TxtMoney" << "1.5" << "请输入一个整形数字！";
    QTest::newRow("TxtJf x") << "TxtJf" << "x" << "请输入一个整形数字！";
    QTest::newRow("TxtBfb x%") << "TxtBfb" << "x%" << "请输入一个整形数字！";
}

void TestSysSettings::refusedBoxChangesNothing()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Msg::Script script;
    frmSetSysInfo w;
    w.show();
    // Taken after the window is built, so anything that opening it might write is not mistaken for
    // the work of the save.
    const QStringList before = snapshot();
    // A valid change made along with the bad one. If the save wrote part of its data before
    // finding the bad box, the telephone would show up in the second snapshot.
    w.TxtTelePhone->setText(QStringLiteral("0571-88886666"));
    auto *edit = w.findChild<QLineEdit *>(box);
    QVERIFY(edit);
    // TxtBfb is enabled only while this box is ticked, and a disabled box could not take the focus
    // checked below.
    w.chkSalePrice->setChecked(true);
    edit->setText(text);
    script.clear();
    QVERIFY(!w.Save());
    // Exactly one message: the save stops at the first bad box.
    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(w.focusWidget(), edit);
    QCOMPARE(snapshot(), before);
}

void TestSysSettings::goodSaveWritesEverything()
{
    // With the row gone the window shows its default of 15, and the save has to insert the row
    // rather than update it.
    conn().exec(QStringLiteral("DELETE FROM SysPara WHERE name = 'BrowDays'"));
    Msg::Script script;
    {
        frmSetSysInfo w;
        QCOMPARE(w.TxtBrowDays->text(), QStringLiteral("15"));
        w.TxtTelePhone->setText(QStringLiteral("0571-88886666"));
        w.txtCopy->setText(QStringLiteral("2"));
        w.TxtBrowDays->setText(QStringLiteral("20"));
        // Saved as 8 in the workstation file: the value is rounded, where cutting off the fraction
        // would give 7.
        w.TxtDays->setText(QStringLiteral("7.6"));
        w.ChkPrint->setChecked(false);
        // The two ports exclude each other, so choosing USB also turns the file's LPT=True into
        // False.
        w.OptUsb->setChecked(true);
        w.CboSalePrintType->setCurrentIndex(2);
        // The position is not stored as it stands: index 1 is written as DefaultHelpWord 2,
        // whereas index 2 of CboSalePrintType just above is written as SalePrint 2.
        w.cboDefaultHelpWord->setCurrentIndex(1);
        w.TxtMoney->setText(QStringLiteral("10"));
        script.clear();
        w.cmdOK_Click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("保存系统信息成功,系统配置信息以改变,请重新运行软件！")});
    }
    QCOMPARE(conn().scalar(QStringLiteral("SELECT telephone FROM SysInfo")).toString(), QStringLiteral("0571-88886666"));
    // BrowDays names two settings. The SysPara row takes TxtBrowDays, 20 here; the key in the
    // workstation file takes TxtDays, 8 here.
    QCOMPARE(para(QStringLiteral("BrowDays")), QStringLiteral("20"));
    QCOMPARE(para(QStringLiteral("HYJFChange")), QStringLiteral("10"));
    const std::pair<const char *, const char *> keys[] = {
        {"SalePrintCopy", "2"}, {"BrowDays", "8"}, {"RetailPrint", "0"}, {"PrePrint", "0"}, {"LPT", "False"},
        {"USB", "True"},        {"SalePrint", "2"}, {"DefaultHelpWord", "2"}, {"ShopId", "1000"}, {"BeforeDays", "30"},
        {"Other", "x"}};
    for (const auto &[key, value] : keys)
        QCOMPARE(iniValue(QString::fromUtf8(key)), QString::fromUtf8(value));
    // Every workstation key of the window is written.
    const char *const written[] = {
        "DefaultHelpWord", "BeforeDays", "LargeDays", "LockScreen", "OrderBeforeDays", "OrderLargeDays", "ShowUnit",
        "GSPReport", "ShowMedi", "ShowDnm", "AddDotPrice", "AddDotPriced", "SaleStockType", "BsSaleStockType", "ShopId",
        "QhDays", "DisPlayClientPrice", "PrintFdDbJsd", "SalePrintCopy", "ZtcNo", "ZtcIp", "ZtcDk", "RetailPrint",
        "PrePrint", "BrowDays", "SalePrint", "Print57MMDetail", "SaleMediDz", "QXGL", "CUTPAPER", "SalePriceSx",
        "SxStyle", "SXBL", "LPT", "USB", "DKNAME", "Row", "SaleDnm", "SaleKc", "PrintPort", "TmDm", "MediCf", "SalerZp",
        "AutoHelpWord2", "AutoGHS"};
    // Checks only that the key is present, whatever its value. A key left out of the save is named
    // in the failure text.
    for (const char *key : written)
        QVERIFY2(iniValue(QString::fromUtf8(key)) != QLatin1String("<none>"), key);
    // The save also renews the values held in memory, so the running program agrees with what was
    // stored.
    QCOMPARE(gSysPara.Telephone, QStringLiteral("0571-88886666"));
    QCOMPARE(gSysPara.SalePrintCopy, short(2));
    QCOMPARE(gSysPara.HYJFChange, short(10));
    QCOMPARE(gStation.BrowDays, short(8));
    // A second window reads everything again, which shows that the stored values come back into
    // the boxes.
    frmSetSysInfo again;
    QCOMPARE(again.TxtTelePhone->text(), QStringLiteral("0571-88886666"));
    QCOMPARE(again.txtCopy->text(), QStringLiteral("2"));
}

// Another workstation changed rows while this window was open: the rows
// saved only when changed keep its values, "FDDB" is written every time.
void TestSysSettings::rowsSavedOnlyWhenChanged()
{
    // Without their rows the two boxes fall back on opposite defaults: JMDCK reads as ticked and
    // HYSALEPRICE as unticked.
    conn().exec(QStringLiteral("DELETE FROM SysPara WHERE name IN ('JMDCK', 'HYSALEPRICE')"));
    Msg::Script script;
    frmSetSysInfo w;
    QVERIFY(w.ChkJmd->isChecked());
    QVERIFY(!w.ChkHySalePrice->isChecked());
    QCOMPARE(w.TxtBrowDays->text(), QStringLiteral("15"));
    // From here on the rows change behind the open window, and each new value differs from what
    // the window shows. A save that wrote back its old view would be noticed.
    conn().exec(QStringLiteral("UPDATE SysPara SET Value = 1 WHERE name = 'Fu'"));
    conn().exec(QStringLiteral("UPDATE SysPara SET Value = 2 WHERE name = 'FDDB'"));
    conn().exec(QStringLiteral("INSERT INTO SysPara (name, Value) VALUES ('JMDCK', 0), ('HYSALEPRICE', 1)"));
    QVERIFY(w.Save());
    QCOMPARE(para(QStringLiteral("Fu")), QStringLiteral("1"));
    // The other workstation's 2 is overwritten with the window's 0, as this row is written whether
    // or not it changed.
    QCOMPARE(para(QStringLiteral("FDDB")), QStringLiteral("0"));
    QCOMPARE(para(QStringLiteral("JMDCK")), QStringLiteral("0"));
    QCOMPARE(para(QStringLiteral("HYSALEPRICE")), QStringLiteral("1"));
    // The box showed its default of 15, but an untouched default is not turned into a row.
    QCOMPARE(para(QStringLiteral("BrowDays")), QStringLiteral("<missing>"));
}

void TestSysSettings::failedStoreMarkWritesNothing()
{
    // hsp_SetFdBh is the last statement of a save, so failing there means the earlier writes have
    // already been made and must be undone.
    Procedures::add(QStringLiteral("hsp_SetFdBh"), [](Connection &, QVariantList &) -> ProcResult {
        throw DbError(QStringLiteral("连接中断"));
    });
    Msg::Script script;
    frmSetSysInfo w;
    const QStringList before = snapshot();
    w.TxtTelePhone->setText(QStringLiteral("0571-88886666"));
    w.txtCopy->setText(QStringLiteral("3"));
    // Flips the box whatever its state, so there is certain to be a changed row to undo.
    w.ChkFu->setChecked(!w.ChkFu->isChecked());
    script.clear();
    w.cmdOK_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("保存系统信息时出错！！")});
    QCOMPARE(script.shown().first().title, QStringLiteral("错误"));
    // The snapshot includes the bytes of the workstation file, so the file must be back to its old
    // content as well as the database.
    QCOMPARE(snapshot(), before);
    QVERIFY(!w.isHidden() || w.result() != QDialog::Accepted);
}

// The workstation file cannot be written: the database part is rolled back.
void TestSysSettings::unwritableSettingsFileLeavesTheDatabase()
{
    Msg::Script script;
    frmSetSysInfo w;
    // A folder of the same name takes the file's place, so that opening it for writing fails.
    QVERIFY(QFile::remove(iniPath()));
    QVERIFY(QDir().mkpath(iniPath()));
    QStringList before = snapshot();
    // Drops the file's element, leaving only the database rows to compare.
    before.removeLast();
    w.TxtTelePhone->setText(QStringLiteral("0571-88886666"));
    w.ChkFu->setChecked(!w.ChkFu->isChecked());
    script.clear();
    QVERIFY(!w.Save());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("保存系统信息时出错！！")});
    QStringList after = snapshot();
    after.removeLast();
    QCOMPARE(after, before);
}

// The workstation file is rewritten once per save, before the database's
// write transaction opens: a sale on another workstation never waits on the
// store's lock while the file is written key by key.
void TestSysSettings::settingsFileWrittenOnceOutsideTheTransaction()
{
    int writes = 0, insideTransaction = 0;
    RWIniFile::setWriteObserver([&](const QString &path) {
        // The shared ini class may write other files; only the workstation file counts here.
        if (path != iniPath())
            return;
        ++writes;
        // Looks at the connection at the moment of the write, so a write made while the
        // transaction is open is counted even if the save succeeds in the end.
        if (conn().inTransaction())
            ++insideTransaction;
    });
    // The save's last statement: by then the file holds every new value.
    QString copiesSeen;
    // Starts at -1, so a procedure that never ran cannot be taken for one that ran before any
    // write.
    int writesSeen = -1;
    bool inTransaction = false;
    Procedures::add(QStringLiteral("hsp_SetFdBh"), [&](Connection &c, QVariantList &) -> ProcResult {
        inTransaction = c.inTransaction();
        // Reads the file from within the transaction: the new copy count must already be there,
        // which proves the order of file first and database second.
        copiesSeen = iniValue(QStringLiteral("SalePrintCopy"));
        writesSeen = writes;
        // Reports success so that the save goes on to its commit.
        return ProcResult::ok(0);
    });
    Msg::Script script;
    frmSetSysInfo w;
    w.txtCopy->setText(QStringLiteral("3"));
    w.TxtTelePhone->setText(QStringLiteral("0571-88886666"));
    QVERIFY(w.Save());
    QVERIFY(inTransaction);
    QCOMPARE(copiesSeen, QStringLiteral("3"));
    QCOMPARE(writesSeen, 1);
    // Still one after the save has returned, so the file is not written again once the transaction
    // is over.
    QCOMPARE(writes, 1);
    QCOMPARE(insideTransaction, 0);
    QCOMPARE(iniValue(QStringLiteral("SalePrintCopy")), QStringLiteral("3"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT telephone FROM SysInfo")).toString(), QStringLiteral("0571-88886666"));
    // Lines the window does not know are kept.
    QCOMPARE(iniValue(QStringLiteral("Other")), QStringLiteral("x"));
    // The comment line must keep its CRLF ending too, so the raw bytes are searched and not the
    // parsed keys.
    QVERIFY(iniBytes().contains("; kept as it is\r\n"));
}

void TestSysSettings::links()
{
    Msg::Script script;
    frmSetSysInfo w;
    w.show();
    w.ChkPrint->setChecked(true);
    w.ChkPrePrint->setChecked(true);
    w.ChkPrint->setChecked(false);
    QVERIFY(w.ChkPrePrint->isHidden());
    // Hiding alone would not do: a tick left on a hidden box would still be saved.
    QVERIFY(!w.ChkPrePrint->isChecked());
    w.ChkPrint->setChecked(true);
    QVERIFY(!w.ChkPrePrint->isHidden());
    for (int i = 0; i < 3; ++i) {
        w.CboSalePrintType->setCurrentIndex(i);
        // Only the first print type disables the box; the other two enable it.
        QCOMPARE(w.ChkPrint57->isEnabled(), i != 0);
    }
    w.OptUsb->setChecked(true);
    // DkName belongs to the LPT choice and is enabled only with it.
    QVERIFY(!w.DkName->isEnabled());
    w.OptLpt->setChecked(true);
    QVERIFY(w.DkName->isEnabled());
    w.chkSalePrice->setChecked(false);
    QVERIFY(!w.cmbSalePrice->isEnabled() && !w.TxtBfb->isEnabled());
    w.chkSalePrice->setChecked(true);
    QVERIFY(w.cmbSalePrice->isEnabled() && w.TxtBfb->isEnabled());
    QVERIFY(!w.fraFd->isHidden());
    // At a branch the branch frame is hidden.
    conn().exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1002', '分店', 0, 0)"));
    // Must be set before the second window is built, because that window decides whether to show
    // the frame when it opens.
    gShopId = QStringLiteral("1002");
    frmSetSysInfo branch;
    QVERIFY(branch.fraFd->isHidden());
}

void TestSysSettings::leavingANumberBox()
{
    Msg::Script script;
    frmSetSysInfo w;
    w.show();
    w.activateWindow();
    // Focus moves between boxes only in an active window, and the check under test runs when a box
    // loses the focus.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The page that holds TxtMoney and TxtJf has to be the current one, as a box on a hidden page
    // cannot take the focus.
    w.tabs->setCurrentIndex(1);
    w.TxtMoney->setFocus();
    w.TxtMoney->setText(QStringLiteral("abc"));
    script.clear();
    w.TxtJf->setFocus();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请输入一个数字！")});
    // The bad text is replaced by the value in memory, so the box is left with something valid.
    QCOMPARE(w.TxtMoney->text(), QString::number(gSysPara.HYJFChange));
    // Polled, because the focus may come back to the box only after pending events have been
    // handled.
    QTRY_COMPARE(w.focusWidget(), static_cast<QWidget *>(w.TxtMoney));
}

void TestSysSettings::storeIdChange_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    const QString noRight = QStringLiteral("密码错误，您没有权利修改本店编号！");
    const QString notFour = QStringLiteral("本店编号必须是4位数字！");
    QTest::newRow("wrong password") << "0001" << false << "1002" << noRight;
    // The password is accepted here, so the refusal is due to the user alone.
    QTest::newRow("not an administrator") << "0102" << true << "1002" << noRight;
    // Four characters but not four digits; the next row has digits but only three of them.
    QTest::newRow("12a4") << "0001" << true << "12a4" << notFour;
    QTest::newRow("123") << "0001" << true << "123" << notFour;
    QTest::newRow("empty") << "0001" << true << "" << notFour;
}

void TestSysSettings::storeIdChange()
{
    QFETCH(QString, user);
    QFETCH(bool, password);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    // The group holds all hundred rights, so a refusal of user 0102 cannot be put down to a
    // missing right.
    conn().exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES ('0002', '店长', ?)"),
                {QString(100, QLatin1Char('1'))});
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES ('0102', '店长', 1, 'x', '0002')"));
    // Only the id changes. GroupID in the session stays 0001, so the refusal does not come from
    // the session's group.
    gCurUser.UserID = user;
    frmSetSysInfo::setPasswordPrompt([password] { return password; });
    Msg::Script script;
    script.answerText(answer);
    frmSetSysInfo w;
    script.clear();
    w.cmdChange_Click();
    // Only the last message is compared, because the question for the new id may be recorded
    // before it.
    QCOMPARE(script.texts().last(), message);
    QCOMPARE(w.TxtYfNo->text(), QStringLiteral("1000"));
}

void TestSysSettings::storeIdReachesEveryPlace()
{
    Msg::Script script;
    script.answerText(QStringLiteral("1002"));
    frmSetSysInfo w;
    w.cmdChange_Click();
    QCOMPARE(script.texts().last(), QStringLiteral("本店编号修改成功！"));
    // The change only fills the box at first; the places checked below are read after Save() has
    // run.
    QCOMPARE(w.TxtYfNo->text(), QStringLiteral("1002"));
    QVERIFY(w.Save());
    QCOMPARE(iniValue(QStringLiteral("ShopId")), QStringLiteral("1002"));
    QCOMPARE(gShopId, QStringLiteral("1002"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT FdID FROM FdInfo WHERE localflag = 1")).toString(), QStringLiteral("1002"));
    // Exactly one store is marked local, so the mark on the old store 1000 must be taken off when
    // 1002 gets it.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM FdInfo WHERE localflag = 1")), 1);
}

void TestSysSettings::memberDayRefusals_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("multiple");   // empty: points multiple unticked
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    const QString range = QStringLiteral("提示1代表星期日，2代表星期一，类推，星期只能是在1至7之间的整数，请重新设定！");
    const QString mixed = QStringLiteral("错误！会员日不能同时按照每月或星期执行会员日折扣，请重新设置会员日折扣信息！");
    // In each row everything but one value is valid, so the message and the focus can be tied to
    // that one box.
    QTest::newRow("day empty") << 0 << "" << "90" << "" << "请填写‘日期’" << "TxtDate";
    QTest::newRow("day 32") << 0 << "32" << "90" << "" << "‘日期’不能大于31" << "TxtDate";
    QTest::newRow("discount 101") << 0 << "5" << "101" << "" << "‘折扣’不能大于100" << "TxtZk";
    QTest::newRow("multiple x") << 0 << "5" << "90" << "x" << "‘积分倍数’输入数据不合法..." << "TxtJb";
    // Weekdays run from 1 for Sunday to 7 for Saturday; 0 and 8 are the values just outside.
    QTest::newRow("weekday 0") << 1 << "0" << "90" << "" << range << "TxtDate";
    QTest::newRow("weekday 8") << 1 << "8" << "90" << "" << range << "TxtDate";
    QTest::newRow("day set") << 0 << "9" << "90" << "" << "每月9日已经设置完成，如要重新设置，请先删除此日设置！" << "TxtDate";
    // Weekday 3 is Tuesday in this count, hence 星期二 in the message.
    QTest::newRow("weekday set") << 1 << "3" << "90" << "" << "星期二已经设置完成，如要重新设置，请先删除此日设置！" << "TxtDate";
    // Weekday 4 itself is free; what is refused is having a weekday rule while a day-of-month rule
    // still exists.
    QTest::newRow("rule of the other mode") << 1 << "4" << "90" << "" << mixed << "TxtDate";
}

void TestSysSettings::memberDayRefusals()
{
    QFETCH(int, mode);
    QFETCH(QString, day);
    QFETCH(QString, discount);
    QFETCH(QString, multiple);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // Recognised by the name of its data row, so renaming that row would break the case. Here the
    // rule is stored with flag 1 - mode: with mode 1 it becomes a day-of-month rule, flag 0, on
    // day 3.
    const bool mixedCase = QByteArray(QTest::currentDataTag()) == "rule of the other mode";
    // One rule of the mode under test on its day 9 or weekday 3 (or of the
    // other mode for the mixed case).
    conn().exec(QStringLiteral("INSERT INTO HyRZk (HyDate, HyZk, begintime, endtime, sbjf, flag) VALUES (?, 90, '00:00:01', '23:59:59', 0, ?)"),
                {mode == 1 ? 3 : 9, mixedCase ? 1 - mode : mode});
    // The mode is set both in the table and in memory before the window opens, so the two cannot
    // disagree about how the day is read.
    conn().exec(QStringLiteral("UPDATE SysPara SET Value = ? WHERE name = 'HYR'"), {mode});
    gSysPara.HYR = static_cast<short>(mode);
    Msg::Script script;
    frmSetSysInfo w;
    w.show();
    w.TxtDate->setText(day);
    w.TxtZk->setText(discount);
    // An empty multiple in the data means no points multiple at all, so the box is unticked and
    // TxtJb does not count.
    w.ChkSbJf->setChecked(!multiple.isEmpty());
    w.TxtJb->setText(multiple);
    const int rows = count(QStringLiteral("SELECT COUNT(*) FROM HyRZk"));
    const int lines = w.LisHy->count();
    script.clear();
    w.CmdAdd_Click();
    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(w.focusWidget(), w.findChild<QWidget *>(focus));
    // Neither the table nor the list may grow when a rule is refused.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM HyRZk")), rows);
    QCOMPARE(w.LisHy->count(), lines);
}

void TestSysSettings::memberDayModeSwitchAndDelete()
{
    Msg::Script script;
    frmSetSysInfo w;
    w.CmbHyr->setCurrentIndex(1);
    w.CmbHyr_Click();
    // The mode is stored as soon as it is chosen, with no Save() in between.
    QCOMPARE(para(QStringLiteral("HYR")), QStringLiteral("1"));
    QVERIFY(!w.Label29->isHidden());
    QCOMPARE(w.Label15->text(), QStringLiteral("星期："));
    w.TxtDate->setText(QStringLiteral("3"));
    w.TxtZk->setText(QStringLiteral("95"));
    script.clear();
    w.CmdAdd_Click();
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(w.LisHy->count(), 1);
    // Day 3 is shown as 星期二, and the hours left untouched cover the day from 00:00:01 to 23:59:59.
    QCOMPARE(w.LisHy->item(0)->text(), QStringLiteral("星期二，会员正常积分,折扣为：95 时间从：00:00:01 到23:59:59"));
    // Back to days of the month while a weekday rule exists: stored, and warned.
    w.CmbHyr->setCurrentIndex(0);
    script.clear();
    w.CmbHyr_Click();
    // The warning does not undo the choice: both the row and the value in memory hold the new
    // mode.
    QCOMPARE(para(QStringLiteral("HYR")), QStringLiteral("0"));
    QCOMPARE(gSysPara.HYR, short(0));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("错误！会员日不能同时按照每月或星期执行会员日折扣，请重新设置会员日折扣信息！")});
    // Delete removes every row of the day.
    conn().exec(QStringLiteral("INSERT INTO HyRZk (HyDate, HyZk, begintime, endtime, sbjf, flag) VALUES (3, 80, '00:00:01', '12:00:00', 2, 1)"));
    // The list still has one line, for the weekday rule added through the window; the 80 percent
    // rule went straight into the table.
    w.LisHy->setCurrentRow(0);
    script.clear();
    script.answer(Msg::AnsYes);
    w.CmdDel_Click();
    QCOMPARE(script.texts().last(), QStringLiteral("删除成功！"));
    // Both rows of day 3 are gone, including the one that the list never showed.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM HyRZk WHERE HyDate = 3")), 0);
    QCOMPARE(w.LisHy->count(), 0);
    // Mode 0 line with points.
    w.TxtDate->setText(QStringLiteral("5"));
    w.TxtZk->setText(QStringLiteral("90"));
    w.ChkSbJf->setChecked(true);
    w.TxtJb->setText(QStringLiteral("2"));
    w.CmdAdd_Click();
    QCOMPARE(w.LisHy->item(0)->text(), QStringLiteral("每月5 日，会员2倍积分,折扣为：90 时间从：00:00:01 到23:59:59"));
}

void TestSysSettings::memberDayTimeWindow()
{
    Msg::Script script;
    frmSetSysInfo w;
    w.TxtDate->setText(QStringLiteral("12"));
    w.TxtZk->setText(QStringLiteral("88"));
    // Narrows the rule to 09:00 to 10:00, so the same day can be tried at a time inside it and at
    // one outside.
    w.DtpBegintime->setTime(QTime(9, 0, 0));
    w.DtpEndTime->setTime(QTime(10, 0, 0));
    w.CmdAdd_Click();
    QCOMPARE(conn().scalar(QStringLiteral("SELECT begintime FROM HyRZk WHERE HyDate = 12")).toString(), QStringLiteral("09:00:00"));
    QCOMPARE(GetHyDayText(12, QStringLiteral("09:30:00")), QStringLiteral("(会员日)"));
    // On the right day but half an hour after the end, the text is empty: the hours count as well
    // as the date.
    QCOMPARE(GetHyDayText(12, QStringLiteral("10:30:00")), QString());
}

void TestSysSettings::showsAllControlsAt1024x768()
{
    Msg::Script script;
    frmSetSysInfo w;
    w.show();
    // The height is held to 740 rather than 768, which leaves 28 pixels of the screen free.
    QVERIFY(w.minimumSizeHint().width() <= 1024 && w.minimumSizeHint().height() <= 740);
    // Each page is measured by itself, so a page that is too tall is named in the failure by its
    // tab.
    for (int i = 0; i < w.tabs->count(); ++i)
        QVERIFY2(w.tabs->widget(i)->minimumSizeHint().height() <= 600, qPrintable(w.tabs->tabText(i)));
}

// A sentence with a blank reads with its box in the blank: the words before
// it on its left, the words after it on its right, on one line.
void TestSysSettings::numberBoxStandsInItsSentence_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("requisition days") << "通用设置" << "TxtQhDays" << "根据最近" << "天内销售数量制定请货计划";
    QTest::newRow("bill browse days") << "通用设置" << "TxtBrowDays" << "浏览单据时显示最近" << "天内的单据";
    QTest::newRow("retail browse days") << "零售设置" << "TxtDays" << "浏览时显示最近" << "天内的零售单";
    QTest::newRow("points") << "开始设置" << "TxtJf" << "元=" << "个积分";
}

void TestSysSettings::numberBoxStandsInItsSentence()
{
    QFETCH(QString, tab);
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Msg::Script script;
    frmSetSysInfo w;
    // The same 1024 by 740 that showsAllControlsAt1024x768() allows, so the sentences are checked
    // in the tightest layout.
    w.resize(1024, 740);
    w.show();
    // Stays at -1 when no tab has the caption, which the check after the loop reports before the
    // index is used.
    int index = -1;
    for (int i = 0; i < w.tabs->count(); ++i)
        if (w.tabs->tabText(i) == tab)
            index = i;
    QVERIFY(index >= 0);
    // Only the current page is visible, and both the box and its labels are accepted only when
    // visible.
    w.tabs->setCurrentIndex(index);
    QWidget *page = w.tabs->widget(index);
    auto *edit = page->findChild<QLineEdit *>(box);
    QVERIFY(edit && edit->isVisible());
    // Finds a label by its text with the outer spaces removed, as the words may carry padding.
    // Gives nullptr when there is no visible match, so the caller must check before using it.
    auto labelOf = [page](const QString &text) -> QLabel * {
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->isVisible() && l->text().trimmed() == text)
                return l;
        return nullptr;
    };
    QLabel *left = labelOf(before);
    QLabel *right = labelOf(after);
    QVERIFY2(left && right, qPrintable(before + QLatin1Char('|') + after));
    // Brings the box and the labels into the page's coordinates. They may sit in different
    // parents, whose own positions could not be compared.
    auto onPage = [page](QWidget *x) { return QRect(x->mapTo(page, QPoint(0, 0)), x->size()); };
    const QRect b = onPage(edit);
    const QRect l = onPage(left);
    const QRect r = onPage(right);
    // QRect::right() is the last pixel inside, left + width - 1. A label at 10 with width 50 ends
    // at 59, so a box that starts at 60 touches it and still passes, while an overlap fails.
    QVERIFY2(l.right() < b.left() && b.right() < r.left(), qPrintable(QStringLiteral("%1 %2 %3")
                                                                       .arg(l.right()).arg(b.left()).arg(r.left())));
    // Close to the words, as a blank would be.
    QVERIFY(b.left() - l.right() < 20 && r.left() - b.right() < 20);
    // On one line means that the centres differ by less than half the box's height: for a box 24
    // pixels high, by less than 12.
    for (const QRect &x : {l, r})
        QVERIFY(qAbs(x.center().y() - b.center().y()) < b.height() / 2);
}

QTEST_MAIN(TestSysSettings)
#include "tst_sys_settings.moc"
