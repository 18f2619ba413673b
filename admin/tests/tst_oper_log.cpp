// The operation log's browser: its conditions, the purge with its right, and
// the print-out of the kept rows, offscreen with scripted messages.
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "MessageService.h"
#include "RptModel.h"
#include "RptRender.h"
#include "TestSupport.h"
#include "frmOperLog.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <memory>

namespace {
// Asks DataEnv on each call and keeps no reference of its own, because init() builds a new
// TestStore before each test.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Rows go in with IsDel 0, that is, not purged. The purge tests count IsDel = 1 afterwards, so a
// marked row can only come from the code under test.
void entry(const QString &user, const QString &op, const QDateTime &at)
{
    conn().exec(QStringLiteral("INSERT INTO OperationLog (UserID, MechineName, Operation, CreateDate, IsDel) VALUES (?, 'POS1', ?, ?, 0)"),
                {user, op, at});
}

// One fixed day with seconds at zero, so the purge's log text can be compared literally: at(9, 30)
// must appear there as 2026-03-02 09:30:00.
QDateTime at(int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, 0));
}

// Reads column 2, the operation text, in the order the browser shows it. Comparing the result
// therefore checks the order of the rows as well as which ones are kept.
QStringList shownOperations(const frmOperLog &w)
{
    QStringList ops;
    for (int r = 0; r < w.model.rowCount(); ++r)
        ops << w.model.cell(r, 2);
    return ops;
}

// Chooses by visible caption and then calls the button's handler directly. findText gives -1 for a
// caption the box lacks, which would clear the choice, so the captions in the test data must match
// the window exactly.
void filter(frmOperLog &w, const QString &field, const QString &condition, const QString &value)
{
    w.cboField->setCurrentIndex(w.cboField->findText(field));
    w.cboCondition->setCurrentIndex(w.cboCondition->findText(condition));
    w.txtValue->setText(value);
    w.cmdField_Click();
}

int count(const QString &sql)
{
    return conn().scalar(sql).toInt();
}
}

class TestOperLog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again before each data row, so a row never
    // sees what an earlier one purged or disabled.
    void init();
    void cleanup();

    void conditions_data();
    void conditions();
    void conditionsAccumulate();
    void purgeNeedsItsRight();
    void disabledUserCannotPurge();
    void disabledOperatorRefusedEverywhere_data();
    void disabledOperatorRefusedEverywhere();
    void purgeMarksTheRange();
    void purgeRefusesAnEndBeforeTheStart();
    void printHoldsTheKeptRowsOnly();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestOperLog::init()
{
    m_store = std::make_unique<TestStore>();
    // Five rows, one hour apart from 09:00 to 13:00. The row counts, the purge ranges and the
    // expected texts below all depend on these exact values.
    entry(QStringLiteral("0001"), QStringLiteral("进入用户管理系统"), at(9));
    entry(QStringLiteral("0002"), QStringLiteral("进入零售管理"), at(10));
    // This text and the "a_b" one hold the SQL LIKE wildcards % and _, for the conditions that
    // must treat them as plain characters.
    entry(QStringLiteral("0003"), QStringLiteral("100%完成"), at(11));
    entry(QStringLiteral("0010"), QStringLiteral("退出用户管理系统"), at(12));
    entry(QStringLiteral("0002"), QStringLiteral("a_b 检查"), at(13));
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.GroupID = QStringLiteral("0001");
    // One character per right, counted from 1: right n stands at index n - 1. The current user
    // starts with all hundred.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    gSysPara.ShopName = QStringLiteral("演示药房");
}

void TestOperLog::cleanup()
{
    m_store.reset();
    gCurUser = LoginUser();
}

void TestOperLog::conditions_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("kept");
    const QString u1 = QStringLiteral("进入用户管理系统"), u2 = QStringLiteral("进入零售管理"),
                  u3 = QStringLiteral("100%完成"), u4 = QStringLiteral("退出用户管理系统"), u5 = QStringLiteral("a_b 检查");
    QTest::newRow("等于 user") << "操作员编码" << "等于" << "0002" << QStringList{u2, u5};
    // User ids are compared in their zero-padded form: "0010" comes after "0002" because its third
    // character is greater, so the rows of 0003 and 0010 stay.
    QTest::newRow("大于 user") << "操作员编码" << "大于" << "0002" << QStringList{u3, u4};
    QTest::newRow("小于等于 user") << "操作员编码" << "小于等于" << "0002" << QStringList{u1, u2, u5};
    QTest::newRow("不等于 user") << "操作员编码" << "不等于" << "0002" << QStringList{u1, u3, u4};
    QTest::newRow("含有 operation") << "操作" << "含有" << "用户" << QStringList{u1, u4};
    QTest::newRow("含有 a percent sign") << "操作" << "含有" << "0%" << QStringList{u3};
    // Taken as a wildcard, _ would match any single character and keep all five rows; as a plain
    // character it finds only the "a_b" row.
    QTest::newRow("含有 an underscore") << "操作" << "含有" << "_" << QStringList{u5};
    // This is the telling case for the percent sign: unescaped it would keep all five rows, while
    // "0%" would give the same single row either way.
    QTest::newRow("含有 a lone percent") << "操作" << "含有" << "%" << QStringList{u3};
    QTest::newRow("等于 nothing") << "操作" << "等于" << "无" << QStringList{};
}

void TestOperLog::conditions()
{
    QFETCH(QString, field);
    QFETCH(QString, condition);
    QFETCH(QString, value);
    QFETCH(QStringList, kept);
    Msg::Script script;
    frmOperLog w;
    QCOMPARE(w.model.rowCount(), 5);
    filter(w, field, condition, value);
    QCOMPARE(shownOperations(w), kept);
    // The foot line must follow the filter too; for the row that matches nothing it reads 0行.
    QCOMPARE(w.sbFoot1->text(), QStringLiteral("当前记录:%1行").arg(kept.size()));
    // The print-out holds the same rows.
    const Rpt::Report report = w.BuildReport();
    // Collected by column name from the report's own data, so the print-out is checked apart from
    // the browser's model.
    QStringList printed;
    for (int r = 0; r < report.data.rowCount(); ++r)
        printed << report.data.value(r, QStringLiteral("操作")).toString();
    QCOMPARE(printed, kept);
}

void TestOperLog::conditionsAccumulate()
{
    Msg::Script script;
    frmOperLog w;
    filter(w, QStringLiteral("操作"), QStringLiteral("含有"), QStringLiteral("进入"));
    QCOMPARE(w.model.rowCount(), 2);
    const QString first = w.filterText();
    QCOMPARE(first, QStringLiteral("[操作] LIKE '%进入%'"));
    // The same condition given twice must not be appended twice, so the text stays equal to the
    // first.
    filter(w, QStringLiteral("操作"), QStringLiteral("含有"), QStringLiteral("进入"));
    QCOMPARE(w.filterText(), first);
    filter(w, QStringLiteral("操作员编码"), QStringLiteral("等于"), QStringLiteral("0001"));
    QCOMPARE(shownOperations(w), QStringList{QStringLiteral("进入用户管理系统")});
    // A different condition is joined with And: two rows held 进入, and only one of them belongs to
    // user 0001.
    QCOMPARE(w.filterText(), first + QStringLiteral(" And [操作员编码] = '0001'"));
    QCOMPARE(w.sbFoot2->text(), w.filterText());
    // Refresh drops the conditions as well as reloading, which brings back all five rows.
    w.Refresh();
    QCOMPARE(w.model.rowCount(), 5);
    QVERIFY(w.filterText().isEmpty());
}

void TestOperLog::purgeNeedsItsRight()
{
    // Index 84 is right 85, the purge's right. It is taken from the session here and is missing
    // from the stored group below.
    gCurUser.RightIndex[84] = QLatin1Char('0');
    // The group's string is only 84 characters long, so right 85 lies past its end. A string that
    // is too short must count as not having the right.
    conn().exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES ('0002', '店长', ?)"),
                {QString(84, QLatin1Char('1'))});
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES ('0102', '店长', 1, 'x', '0002')"));
    gCurUser.UserID = QStringLiteral("0102");
    Msg::Script script;
    frmOperLog w;
    frmDelOperLog d(&w);
    script.clear();
    d.cmdDel_Click();
    // The refusal is the only message, so the user is turned away before any question is asked.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("你没有此权限！！")});
    // Calls the procedure without the window: the database side must refuse on its own, whatever
    // the window checked.
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(QStringLiteral("DelOperLog"),
                                                                  {at(0), at(23), QStringLiteral("0102")}));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE IsDel = 1")), 0);
}

namespace {
// User 0106, still logged in, holding rights 32, 35, 39 and 85, disabled meanwhile.
void disabledOperator()
{
    QString rights(100, QLatin1Char('0'));
    // Rights count from 1 and string positions from 0, so right 85 is set at index 84.
    for (int r : {32, 35, 39, 85})
        rights[r - 1] = QLatin1Char('1');
    conn().exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES ('0006', '组长', ?)"), {rights});
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES ('0106', '组长', 0, 'x', '0006')"));
    // The session keeps the full rights string although the stored user has Enable 0. The window's
    // own check thus passes, and the refusal has to come from the procedure.
    gCurUser.UserID = QStringLiteral("0106");
    gCurUser.GroupID = QStringLiteral("0006");
    gCurUser.RightIndex = rights;
}
}

void TestOperLog::disabledUserCannotPurge()
{
    disabledOperator();
    Msg::Script script;
    frmOperLog w;
    QCOMPARE(w.model.rowCount(), 5);
    frmDelOperLog d(&w);
    script.clear();
    // Answers the purge's question with OK, so that the call really reaches the procedure.
    script.answer(Msg::AnsOK);
    d.cmdDel_Click();
    QCOMPARE(script.shown().last().title, QStringLiteral("错误"));
    QVERIFY(script.texts().last().contains(QStringLiteral("你没有此权限！！")));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE IsDel = 1")), 0);
    w.Refresh();
    // Still five rows after a reload: nothing was marked, and the failed purge left no log entry
    // of its own, which would have been a sixth.
    QCOMPARE(w.model.rowCount(), 5);
}

// Every procedure that tests its operator's rights asks the one routine,
// which grants nothing to a disabled user; enabled again, he may.
void TestOperLog::disabledOperatorRefusedEverywhere_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantList>("args");
    // The last argument of each command is the operator's id; 0106 is the user that
    // disabledOperator() creates.
    QTest::newRow("purge the log (85)") << "DelOperLog" << QVariantList{at(0), at(23), QStringLiteral("0106")};
    QTest::newRow("save a group (32)") << "UpdateUsersGroup"
                                       << QVariantList{QStringLiteral("0007"), QStringLiteral("新组"), QStringLiteral("0"), 1,
                                                       QStringLiteral("0106")};
    QTest::newRow("initialise members (35)") << "DeleteBaseInfo" << QVariantList{QStringLiteral("HyInfo"), 0, QStringLiteral("0106")};
}

void TestOperLog::disabledOperatorRefusedEverywhere()
{
    QFETCH(QString, command);
    QFETCH(QVariantList, args);
    disabledOperator();
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(command, args));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE IsDel = 1")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UsersGroup WHERE GroupID = '0007'")), 0);
    // Only Enable changes. The same command with the same arguments must now run, which shows that
    // the earlier refusal came from the disabled user and not from a bad argument.
    conn().exec(QStringLiteral("UPDATE Users SET Enable = 1 WHERE UserID = '0106'"));
    DataEnv::instance().execute(command, args);
}

void TestOperLog::purgeMarksTheRange()
{
    Msg::Script script;
    frmOperLog w;
    frmDelOperLog d(&w);
    // The purge box opens with its start at the oldest entry, here 09:00.
    QCOMPARE(d.dtpStart->dateTime(), at(9));
    d.dtpStart->setDateTime(at(9, 30));
    d.dtpEnd->setDateTime(at(11));
    script.clear();
    script.answer(Msg::AnsOK);
    d.cmdDel_Click();
    // The range 09:30 to 11:00 takes the rows of 10:00 and 11:00, so the end is inclusive. The
    // browser drops them without a Refresh and does not yet show the purge's own entry. The extra
    // parentheses keep the commas of the list from splitting the macro's arguments.
    QCOMPARE(shownOperations(w), (QStringList{QStringLiteral("进入用户管理系统"), QStringLiteral("退出用户管理系统"),
                                              QStringLiteral("a_b 检查")}));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE IsDel = 1")), 2);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE Operation = '清操作日志！2026-03-02 09:30:00 至 2026-03-02 11:00:00'")), 1);
    // Over the whole range: the browser is empty, and a refresh shows the
    // purge's own entry.
    d.SetTimes();
    script.answer(Msg::AnsOK);
    d.cmdDel_Click();
    QCOMPARE(w.model.rowCount(), 0);
    QCOMPARE(w.sbFoot1->text(), QStringLiteral("当前记录:0行"));
    w.Refresh();
    // The one row left is the second purge's entry; the first purge's entry fell within the whole
    // range and was marked with the rest.
    QCOMPARE(w.model.rowCount(), 1);
    QVERIFY(w.model.cell(0, 2).startsWith(QStringLiteral("清操作日志！2026-03-02 09:00:00 至 ")));
    // Five rows from init() and two purge entries make seven: a purge marks rows and removes none.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog")), 7);
}

void TestOperLog::purgeRefusesAnEndBeforeTheStart()
{
    Msg::Script script;
    frmOperLog w;
    frmDelOperLog d(&w);
    d.dtpStart->setDateTime(at(12));
    d.dtpEnd->setDateTime(at(10));
    script.clear();
    d.cmdDel_Click();
    // No answer is scripted, because the check on the dates must come before the question.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("所选日期不能为空,不得小于其始日期!")});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE IsDel = 1")), 0);
}

void TestOperLog::printHoldsTheKeptRowsOnly()
{
    Msg::Script script;
    frmOperLog w;
    filter(w, QStringLiteral("操作"), QStringLiteral("含有"), QStringLiteral("用户"));
    Rpt::Report report = w.BuildReport();
    QCOMPARE(report.data.rowCount(), 2);
    // The title is the ShopName set in init() followed by 操作日志.
    QCOMPARE(report.findControl(QStringLiteral("ShopName"))->caption, QStringLiteral("演示药房操作日志"));
    const QString pdf = m_store->env.file(QStringLiteral("operlog.pdf"));
    QString error;
    QVERIFY2(Rpt::exportPdf(report, pdf, &error), qPrintable(error));
    QVERIFY(QFile(pdf).size() > 0);
}

// Supplies main() with a QApplication, which the windows need. The include after it brings in the
// moc output, needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestOperLog)
#include "tst_oper_log.moc"
