// The unit and packaging-rule window against a store database: levels typed
// through the in-grid editor, the rule name and help code built from them,
// all-or-nothing saves, the rule-code counter, deletes and the head-office gate.
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsServer.h"
#include "DrugsWindows.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmUnitConvert.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {
// Saves `count` rules on a connection of its own, each in one transaction
// that draws its code, as one more workstation would.
class RuleSaver : public QThread {
public:
    RuleSaver(const ConnValues &values, int id, int count) : m_values(values), m_id(id), m_count(count) {}
    // Filled by the worker thread and read by the test after wait() has returned, so no lock is
    // needed.
    QStringList codes;
    QString error;

protected:
    void run() override
    {
        // The connection is made here, in the thread that uses it, because the constructor runs in
        // the thread of the test. The id in its name keeps the two savers apart.
        Connection c(QStringLiteral("saver%1").arg(m_id));
        if (!c.open(m_values, &error))
            return;
        try {
            for (int i = 0; i < m_count; ++i) {
                // One transaction per rule covers both the draw and the header, so a code and the
                // rule that carries it are committed together.
                Transaction t(c);
                // The argument 1 takes the code and moves the counter on. The list is built anew
                // for each rule because procedures receive their arguments by reference.
                QVariantList draw{1};
                const QString code = Procedures::call(c, QStringLiteral("Lsp_SelUnitPackCode"), draw)
                                         .rows.text(0, QStringLiteral("PackCode"));
                // The names differ across savers and rounds, from rule 0-0 to rule 1-14 with two
                // savers of fifteen, so no rule can clash with another by name.
                QVariantList header{code, QStringLiteral("rule %1-%2").arg(m_id).arg(i), 1, QStringLiteral("01"),
                                    QStringLiteral("R")};
                Procedures::call(c, QStringLiteral("hsp_UpdateUnitConvert"), header);
                t.commit();
                // Noted after the commit, so the list holds codes whose rules are in the database.
                // A DbError ends the loop and leaves the codes committed so far.
                codes << code;
            }
        } catch (const DbError &e) {
            error = e.text();
        }
        c.close();
    }

private:
    // A copy, so the thread does not depend on the caller's values staying alive.
    ConnValues m_values;
    int m_id;
    int m_count;
};
}

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each test
// and each of its data rows. A slot ending in _data supplies the rows for the test of the same
// name, so the two names must stay in step.
class TestUnitConvert : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void ruleNames_data();
    void ruleNames();
    void levelEntryRefusals_data();
    void levelEntryRefusals();
    void saveIsAllOrNothing_data();
    void saveIsAllOrNothing();
    void twoConnectionsDrawTwoCodes();
    void missingCounterRemadeAndPeekUsesNoCode();
    void inUseNotDeleted_data();
    void inUseNotDeleted();
    void unitsAddedAndRenamed();
    void clickingARuleAbandonsTheNewOne();
    void openedByItsMenuName();
    void editedRuleKeepsItsLevels();
    void branchWritesNothing_data();
    void branchWritesNothing();

private:
    // Valid between init() and cleanup(), while m_store holds a store.
    Connection &conn() { return m_store->conn(); }
    qlonglong count(const QString &sql) { return conn().scalar(sql).toLongLong(); }
    // Read as text because the codes carry leading zeros: 00002 as a number would be 2. A row that
    // is not there gives an empty string, the same as an empty value.
    QString packCounter() { return conn().scalar(QStringLiteral("SELECT FormNo FROM FormNoBase WHERE FormType = 'PACK'")).toString(); }
    std::unique_ptr<frmUnitConvert> openWindow();
    // Types one value into a cell through the in-grid editor ("r,c,value").
    void typeCell(frmUnitConvert &w, const QString &step);
    // Types the steps in the order given. The order matters, since a quantity or a unit is checked
    // against the levels already in the grid.
    void enterLevels(frmUnitConvert &w, const QStringList &steps);
    std::unique_ptr<TestStore> m_store;
};

void TestUnitConvert::init()
{
    // A new store for each data row, so counts such as one rule and three levels hold whatever the
    // test before it wrote.
    m_store = std::make_unique<TestStore>();
    // A shop that may write basic data. branchWritesNothing() replaces it before opening its
    // window.
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    const QStringList units = {"01-片", "02-板", "03-盒", "04-粒", "05-瓶"};
    // The text is cut by position: 01-片 gives the code 01 from the first two characters and the
    // name 片 from the fourth on. A longer code would not fit this split.
    for (const QString &u : units)
        conn().exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"), {u.left(2), u.mid(3)});
    // One rule in use by name: 盒x10板x12[片], code 00001, the counter after it.
    conn().exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES ('00001', ?, 'h10b12p')"),
                {QStringLiteral("盒x10板x12[片]")});
    // Indexed by level less one. Level 1 is one 片, level 2 is a 板 of 12 and level 3 is a 盒 of 10,
    // which is what the rule name says when read from the top level down.
    const int quantities[] = {1, 12, 10};
    for (int level = 1; level <= 3; ++level)
        conn().exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                                   "VALUES ('00001', ?, ?, ?, ?)"),
                    {QStringLiteral("0%1").arg(level), level, Money::fromInt(quantities[level - 1]).toStored(),
                     level == 1 ? 1 : 0});
    // The counter holds the next code to give out, not the last one used: rule 00001 exists, so it
    // stands at 00002.
    conn().exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES ('PACK', '00002')"));
}

void TestUnitConvert::cleanup()
{
    DrugsServer::registerUnitConvert();   // a test may have replaced a procedure
    // The windows are locals of the tests and are gone by now, so none outlives the store. gShopId
    // is left as it is, since init() sets it again.
    m_store.reset();
    gCurUser = LoginUser();
}

std::unique_ptr<frmUnitConvert> TestUnitConvert::openWindow()
{
    auto w = std::make_unique<frmUnitConvert>();
    w->show();
    w->activateWindow();
    // Keyboard focus needs an active window, and the in-grid editor is driven by keys. If
    // activation does not come, the test gets a warning and goes on.
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("window not active");
    return w;
}

// Column 4 is edited in a combo box and the other columns in a text box. The first Return goes to
// the grid and opens the editor, the second goes to the editor and enters the value.
void TestUnitConvert::typeCell(frmUnitConvert &w, const QString &step)
{
    // For example 2,3,1.5 gives row 2, column 3 and the text 1.5. A value must not contain a
    // comma, as the part after it would be dropped.
    const QStringList p = step.split(QLatin1Char(','));
    w.grdData->setRow(p[0].toInt());
    w.grdData->setCol(p[1].toInt());
    w.grdData->setFocus();
    QTest::keyClick(w.grdData, Qt::Key_Return);
    if (p[1].toInt() == 4) {
        // A failed check here returns from this helper alone. The test is marked as failed, but
        // its caller carries on with the next step.
        QVERIFY(w.cboInput->isVisible());
        w.cboInput->setEditText(p[2]);
        QTest::keyClick(w.cboInput, Qt::Key_Return);
    } else {
        QVERIFY(w.txtInput->isVisible());
        w.txtInput->setText(p[2]);
        QTest::keyClick(w.txtInput, Qt::Key_Return);
    }
}

void TestUnitConvert::enterLevels(frmUnitConvert &w, const QStringList &steps)
{
    for (const QString &s : steps)
        typeCell(w, s);
}

// Levels typed as "row,col,value": 1 unit code, 3 quantity, 4 base flag.
void TestUnitConvert::ruleNames_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QList<qlonglong>>("quantities");   // stored, per level
    QTest::addColumn<QList<int>>("bases");
    // The name runs from the top level down, with each quantity between its own unit and the one
    // below: 盒 3 over 板 10 over 粒 gives 盒x3板x10[粒]. Brackets mark the base unit, and the help code
    // drops them and the x. Level 1 gets no quantity typed and is stored as 10000, which is 1.
    QTest::newRow("粒 是 / 板 10 / 盒 3")
        << QStringList{"1,1,04", "1,4,是", "2,1,02", "2,3,10", "2,4,否", "3,1,03", "3,3,3", "3,4,否"}
        << "盒x3板x10[粒]" << "h3b10l" << QList<qlonglong>{10000, 100000, 30000} << QList<int>{1, 0, 0};
    // The brackets follow the base flag and not the level: with 板 as base on level 2, level 1
    // stands last without them.
    QTest::newRow("base in the middle")
        << QStringList{"1,1,01", "1,4,否", "2,1,02", "2,3,12", "2,4,是", "3,1,03", "3,3,10", "3,4,否"}
        << "盒x10[板]x12片" << "h10b12p" << QList<qlonglong>{10000, 120000, 100000} << QList<int>{0, 1, 0};
    QTest::newRow("base alone") << QStringList{"1,1,03", "1,4,是"} << "[盒]" << "h" << QList<qlonglong>{10000}
                                << QList<int>{1};
    // 1.5 is stored as 15000, and both the name and the help code keep the decimal point.
    QTest::newRow("a fraction is kept") << QStringList{"1,1,01", "1,4,是", "2,1,05", "2,3,1.5", "2,4,否"}
                                        << "瓶x1.5[片]" << "p1.5p" << QList<qlonglong>{10000, 15000} << QList<int>{1, 0};
}

void TestUnitConvert::ruleNames()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, name);
    QFETCH(QString, help);
    QFETCH(QList<qlonglong>, quantities);
    QFETCH(QList<int>, bases);
    // Takes the place of the message boxes: it records the texts shown and gives the answers
    // queued, so it is set up before the window can show one.
    Msg::Script script;
    auto w = openWindow();
    // The same button has two jobs. This click starts a new rule, and the next one, after the
    // levels are typed, saves it.
    w->cmdAddConvert_Click();
    QCOMPARE(w->txtConvertID->text(), QStringLiteral("00002"));
    enterLevels(*w, steps);
    QCOMPARE(w->txtConvertName->text(), name);
    QCOMPARE(w->TxtHelpCode->text(), help);
    w->cmdAddConvert_Click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));

    // Looked up by name, so a second rule saved under the same name would show in the count.
    const RowSet head = conn().query(QStringLiteral("SELECT UnitConvertID, HelpCode FROM UnitConvertForm WHERE Name = ?"), {name});
    QCOMPARE(head.count(), 1);
    QCOMPARE(head.value(0, 0).toString(), QStringLiteral("00002"));
    QCOMPARE(head.value(0, 1).toString(), help);
    const RowSet levels = conn().query(QStringLiteral("SELECT Levels, Quantity, IsBase FROM UnitConvertDetail "
                                                      "WHERE UnitConvertId = '00002' ORDER BY Levels"));
    QCOMPARE(levels.count(), quantities.size());
    for (int i = 0; i < levels.count(); ++i) {
        // Levels are numbered from 1 without gaps, in the order they were typed.
        QCOMPARE(levels.value(i, 0).toInt(), i + 1);
        QCOMPARE(levels.value(i, 1).toLongLong(), quantities[i]);
        QCOMPARE(levels.value(i, 2).toInt(), bases[i]);
    }
    // One save moves the counter by exactly one, from 00002 to 00003.
    QCOMPARE(packCounter(), QStringLiteral("00003"));
    // The saved rule is selected, the frame at rest, the grid shows its levels and totals.
    QCOMPARE(w->lstUnitConvert->currentItem()->text(), QStringLiteral("00002-") + name);
    QCOMPARE(w->cmdAddConvert->text(), QStringLiteral("添 加(&T)"));
    QCOMPARE(w->levelCount(), quantities.size());
    QCOMPARE(w->grdData->textMatrix(w->grdData->rows() - 1, 1), QStringLiteral("合计"));
}

void TestUnitConvert::levelEntryRefusals_data()
{
    QTest::addColumn<QStringList>("steps");
    // True clicks save after the steps, for rules checked on the whole grid. False means the cell
    // entry itself has to be refused or accepted.
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("message");   // empty: accepted
    QTest::addColumn<QString>("cell");      // "r,c,text" the grid then holds
    // The cell ends with an empty third part: a refused value is not left in the grid.
    QTest::newRow("unknown unit") << QStringList{"1,1,99"} << false << "不存在药品编码为‘99’的药品！！" << "1,1,";
    QTest::newRow("same unit twice") << QStringList{"1,1,01", "1,4,是", "2,1,01"} << false
                                     << "单位编码为‘01 的药品已存在，请重新输入！！" << "2,1,";
    // Typing a row's own unit again is no duplicate, so the check has to pass over the row being
    // edited. Column 2 shows the unit name found for the code.
    QTest::newRow("own code again") << QStringList{"1,1,01", "1,1,01"} << false << "" << "1,2,片";
    QTest::newRow("zero") << QStringList{"1,1,01", "1,4,是", "2,1,02", "2,3,0"} << false << "‘数量’应为大于0的数！！"
                          << "2,3,";
    // 0.5 is above zero, so it passes that check and is stopped by the comparison with level 1.
    QTest::newRow("below the level before") << QStringList{"1,1,01", "1,4,是", "2,1,02", "2,3,0.5"} << false
                                            << "单位不能小于上一级单位" << "2,3,";
    QTest::newRow("second base") << QStringList{"1,1,01", "1,4,是", "2,1,02", "2,3,12", "2,4,是"} << false
                                 << "一个单位规则里只能有一个基本单位!" << "2,4,";
    // Answering 否 on every level is allowed while typing, because the base may still be chosen
    // later. The lack of one is found at save.
    QTest::newRow("no base") << QStringList{"1,1,01", "1,4,否", "2,1,02", "2,3,12", "2,4,否"} << true
                             << "请选择一个基本单位!" << "2,4,否";
    QTest::newRow("no level") << QStringList{} << true << "请选择一个基本单位!" << "1,1,";
    // These levels build 盒x10板x12[片], the name rule 00001 has already. The save is refused and the
    // typed levels stay in the grid.
    QTest::newRow("name in use")
        << QStringList{"1,1,01", "1,4,是", "2,1,02", "2,3,12", "2,4,否", "3,1,03", "3,3,10", "3,4,否"} << true
        << "此包装信息已经存在，不必再次录入！" << "3,3,10";
}

void TestUnitConvert::levelEntryRefusals()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, save);
    QFETCH(QString, message);
    QFETCH(QString, cell);
    Msg::Script script;
    auto w = openWindow();
    w->cmdAddConvert_Click();
    enterLevels(*w, steps);
    if (save)
        w->cmdAddConvert_Click();
    // An empty message means nothing at all may be shown. Otherwise the first text is compared,
    // and value(0) gives an empty string when there is none, so the check fails without an index
    // error.
    if (message.isEmpty())
        QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    else
        QCOMPARE(script.texts().value(0), message);
    // The split keeps empty parts, so 2,3, still gives three and the last one stands for an empty
    // cell.
    const QStringList c = cell.split(QLatin1Char(','));
    QCOMPARE(w->grdData->textMatrix(c[0].toInt(), c[1].toInt()), c[2]);
    // The button still offers to save, so the refusal has not ended the entry. The counts below
    // are those of the rule from init().
    QCOMPARE(w->cmdAddConvert->text(), QStringLiteral("保 存(&S)"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertForm")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertDetail")), 3);
    QCOMPARE(packCounter(), QStringLiteral("00002"));
}

void TestUnitConvert::saveIsAllOrNothing_data()
{
    QTest::addColumn<bool>("raise");   // the level write raises an error, or returns non-zero
    QTest::addColumn<QString>("message");
    // An exception from the database shows its own text, while a non-zero return gets the window's
    // message. Both have to undo the same writes.
    QTest::newRow("error") << true << "磁盘已满";
    QTest::newRow("refusal") << false << "更新单位转换规则细表失败 ";
}

void TestUnitConvert::saveIsAllOrNothing()
{
    QFETCH(bool, raise);
    QFETCH(QString, message);
    // The second level fails after the header and the first level were written.
    Procedures::add(QStringLiteral("hsp_UpdateUnitDetail"), [raise](Connection &c, QVariantList &args) {
        // The arguments are rule code, unit code, level, quantity and base flag, so index 2 is the
        // level. Failing on 2 leaves a header and one level to be undone.
        if (args.value(2).toInt() == 2) {
            if (raise)
                throw DbError(QStringLiteral("磁盘已满"));
            return ProcResult::ok(1);
        }
        // Uses the connection handed in, so the row takes part in whatever transaction the caller
        // has open on it.
        c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {args[0], args[1], args[2], args[3], args[4]});
        return ProcResult::ok(0);
    });
    Msg::Script script;
    auto w = openWindow();
    w->cmdAddConvert_Click();
    enterLevels(*w, {"1,1,04", "1,4,是", "2,1,02", "2,3,10", "2,4,否", "3,1,03", "3,3,3", "3,4,否"});
    w->cmdAddConvert_Click();
    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertForm")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertDetail")), 3);
    // The drawn code is given back with the rest, so a failed save leaves no gap in the numbering.
    QCOMPARE(packCounter(), QStringLiteral("00002"));
    // The window stays in its mode with the levels, ready to save again.
    QCOMPARE(w->cmdAddConvert->text(), QStringLiteral("保 存(&S)"));
    QCOMPARE(w->levelCount(), 3);
    // With the real procedure back, the same click must succeed from what the window still holds,
    // without typing anything again.
    DrugsServer::registerUnitConvert();
    script.clear();
    w->cmdAddConvert_Click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertDetail WHERE UnitConvertId = '00002'")), 3);
}

void TestUnitConvert::twoConnectionsDrawTwoCodes()
{
    constexpr int perSaver = 15;
    // Held by pointer because a QThread can be neither copied nor moved.
    std::vector<std::unique_ptr<RuleSaver>> savers;
    for (int i = 0; i < 2; ++i)
        savers.push_back(std::make_unique<RuleSaver>(m_store->db.values(), i, perSaver));
    // Started in a loop of their own once both exist, so that their draws overlap.
    for (auto &s : savers)
        s->start();
    QSet<QString> all;
    for (auto &s : savers) {
        // Waits up to two minutes for each saver. Its codes and error are read only after its
        // thread has ended.
        QVERIFY(s->wait(120000));
        QVERIFY2(s->error.isEmpty(), qPrintable(s->error));
        QCOMPARE(s->codes.size(), perSaver);
        for (const QString &code : s->codes)
            all.insert(code);
    }
    // A code given out twice would collapse in the set, so 2 savers of 15 must leave 30. The form
    // table then has 31 rows, with the one from init().
    QCOMPARE(all.size(), 2 * perSaver);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertForm")), 2 * perSaver + 1);
}

void TestUnitConvert::missingCounterRemadeAndPeekUsesNoCode()
{
    // Data initialisation deletes the counter; rule 00001 is still there.
    conn().exec(QStringLiteral("DELETE FROM FormNoBase WHERE FormType = 'PACK'"));
    Msg::Script script;
    auto w = openWindow();
    w->cmdAddConvert_Click();
    // With no counter row the code shown follows the highest rule present: 00001 leads to 00002.
    QCOMPARE(w->txtConvertID->text(), QStringLiteral("00002"));
    w->cmdEditConvert_Click();   // abandon
    w->cmdAddConvert_Click();
    QCOMPARE(w->txtConvertID->text(), QStringLiteral("00002"));
    // Asked directly and not through packCounter(), whose empty string could also be an empty
    // value. Showing a code twice has not created the row; the save below does.
    QVERIFY(!conn().scalar(QStringLiteral("SELECT FormNo FROM FormNoBase WHERE FormType = 'PACK'")).isValid());

    enterLevels(*w, {"1,1,05", "1,4,是"});
    w->cmdAddConvert_Click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertForm WHERE UnitConvertID = '00002'")), 1);
    QCOMPARE(packCounter(), QStringLiteral("00003"));

    // Codes stay within ten characters.
    conn().exec(QStringLiteral("UPDATE FormNoBase SET FormNo = '9999999999' WHERE FormType = 'PACK'"));
    QVariantList draw{1};
    // The last ten-digit code is still given out, and the counter moves on to eleven digits.
    QCOMPARE(Procedures::call(conn(), QStringLiteral("Lsp_SelUnitPackCode"), draw).rows.text(0, QStringLiteral("PackCode")),
             QStringLiteral("9999999999"));
    // The next draw would give eleven characters and has to throw. The counter then still reads
    // 10000000000, so a refused draw does not move it.
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("Lsp_SelUnitPackCode"), draw));
    QCOMPARE(packCounter(), QStringLiteral("10000000000"));
}

void TestUnitConvert::inUseNotDeleted_data()
{
    QTest::addColumn<bool>("unit");
    // Chooses between deleting a unit and deleting a rule. The column after it says whether
    // something still refers to it, in which case the delete must be refused.
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("code");   // the unit chosen in the list
    QTest::addColumn<QString>("message");
    // 片 is level 1 of rule 00001 from init(), so this row needs no set-up of its own.
    QTest::newRow("unit in a rule") << true << true << "01" << "单位名称为：'片'的信息正在使用，不能删除！";
    QTest::newRow("unit free") << true << false << "05" << "单位名称为：'瓶'的信息删除功成！";
    // Units "5" and "5-" beside each other: the one chosen goes, not the other.
    QTest::newRow("unit code with a dash") << true << false << "5-" << "单位名称为：'袋'的信息删除功成！";
    QTest::newRow("rule of a drug") << false << true << "" << "包装：'盒x10板x12[片]' 的信息正在使用，不能删除！";
    QTest::newRow("rule free") << false << false << "" << "包装：'盒x10板x12[片]' 的信息删除成功！";
}

void TestUnitConvert::inUseNotDeleted()
{
    QFETCH(bool, unit);
    QFETCH(bool, used);
    QFETCH(QString, code);
    QFETCH(QString, message);
    // A rule counts as in use once a drug refers to it, so this drug is what blocks the delete.
    if (!unit && used)
        conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, UnitConvertID) VALUES ('1001', 'A', '00001')"));
    const bool dashed = code.contains(QLatin1Char('-'));
    if (dashed)
        conn().exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('5', ?), ('5-', ?)"),
                    {QStringLiteral("支"), QStringLiteral("袋")});
    // Counted after the extra units are added: 5 as a rule, 7 in the row with the dash.
    const qlonglong units = count(QStringLiteral("SELECT COUNT(*) FROM MediUnit"));
    Msg::Script script;
    // The first answer confirms the delete and the second closes the result message, which is why
    // the result is read at index 1.
    script.answer(Msg::AnsYes).answer(Msg::AnsOK);
    auto w = openWindow();
    if (unit) {
        // List entries are code, dash, name. For the code 5- the search text is 5--, which finds
        // 5--袋 but not 5-支; searching for 5- alone would match both.
        w->lstUnit->setCurrentItem(w->lstUnit->findItems(code + QLatin1Char('-'), Qt::MatchStartsWith).first());
        // Taking the code up to the first dash would give 5 here, and the delete would then hit
        // the wrong unit.
        QCOMPARE(w->txtUnitID->text(), code);
        w->CmdUnitDel_Click();
        QCOMPARE(script.texts().value(1), message);
        QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM MediUnit WHERE UnitID = ?"), {code}).toInt(), used ? 1 : 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediUnit")), used ? units : units - 1);
        if (dashed)
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediUnit WHERE UnitID = '5'")), 1);
        QCOMPARE(w->lstUnit->count(), int(used ? units : units - 1));
    } else {
        // No rule is picked first: the window opens with the only rule current, and the delete
        // acts on that one.
        w->CmdDel_Click();
        QCOMPARE(script.texts().value(1), message);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertForm")), used ? 1 : 0);
        // The levels go with their header, so a deleted rule leaves no detail rows behind.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertDetail")), used ? 3 : 0);
        QCOMPARE(w->lstUnitConvert->count(), used ? 1 : 0);
    }
}

void TestUnitConvert::unitsAddedAndRenamed()
{
    Msg::Script script;
    auto w = openWindow();
    w->cmdAddUnit_Click();
    w->txtUnitID->setText(QStringLiteral("06"));
    w->TxtUnitName->setText(QStringLiteral("支"));
    w->cmdAddUnit_Click();
    // New mode stays for the next unit; an existing code is refused.
    QCOMPARE(w->cmdAddUnit->text(), QStringLiteral("确 定(&O)"));
    QVERIFY(w->txtUnitID->text().isEmpty());
    w->txtUnitID->setText(QStringLiteral("01"));
    w->TxtUnitName->setText(QStringLiteral("片片"));
    w->cmdAddUnit_Click();
    // The list has exactly one text, so the successful add before it was silent.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("已有此单位编码（01）...")});
    w->cmdEditUnit_Click();   // cancel
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediUnit WHERE UnitID = '06' AND UnitName = '支'")), 1);
    QCOMPARE(w->lstUnit->item(w->lstUnit->count() - 1)->text(), QStringLiteral("06-支"));

    w->lstUnit->setCurrentRow(0);
    w->cmdEditUnit_Click();
    // When a unit is edited its code is locked and the name alone can change. Rule levels refer to
    // units by that code.
    QVERIFY(!w->txtUnitID->isEnabled());
    w->TxtUnitName->setText(QStringLiteral("小片"));
    w->cmdAddUnit_Click();
    QCOMPARE(conn().scalar(QStringLiteral("SELECT UnitName FROM MediUnit WHERE UnitID = '01'")).toString(),
             QStringLiteral("小片"));
    // Unlike adding, saving an edit ends the mode, and the unit stays selected under its new name.
    QCOMPARE(w->cmdAddUnit->text(), QStringLiteral("添 加(&A)"));
    QCOMPARE(w->lstUnit->currentItem()->text(), QStringLiteral("01-小片"));
}

void TestUnitConvert::clickingARuleAbandonsTheNewOne()
{
    // Lower-case unit codes keep their case from list to database.
    conn().exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('ab', '袋')"));
    Msg::Script script;
    // Meant for the unit delete near the end. The delete's result is read at index 1 there, after
    // its question, so leaving the new rule must not ask anything.
    script.answer(Msg::AnsYes);
    auto w = openWindow();
    w->cmdAddConvert_Click();
    enterLevels(*w, {"1,1,ab", "1,4,是"});
    QCOMPARE(w->txtConvertName->text(), QStringLiteral("[袋]"));
    QListWidgetItem *rule = w->lstUnitConvert->item(0);
    // A real click on the viewport, with the position from visualItemRect in the same coordinates.
    // Setting the current row in code would not show what a click on an entry does.
    QTest::mouseClick(w->lstUnitConvert->viewport(), Qt::LeftButton, {},
                      w->lstUnitConvert->visualItemRect(rule).center());
    QCOMPARE(w->cmdAddConvert->text(), QStringLiteral("添 加(&T)"));
    QCOMPARE(w->txtConvertName->text(), QStringLiteral("盒x10板x12[片]"));
    QCOMPARE(w->levelCount(), 3);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertForm")), 1);
    QCOMPARE(packCounter(), QStringLiteral("00002"));

    // value(0) is null when no entry matches, so a code whose case was changed fails at the next
    // check and not with a crash.
    w->lstUnit->setCurrentItem(w->lstUnit->findItems(QStringLiteral("ab-袋"), Qt::MatchExactly).value(0));
    QCOMPARE(w->txtUnitID->text(), QStringLiteral("ab"));
    w->CmdUnitDel_Click();
    QCOMPARE(script.texts().value(1), QStringLiteral("单位名称为：'袋'的信息删除功成！"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediUnit")), 5);
}

void TestUnitConvert::openedByItsMenuName()
{
    WindowRegistry::clear();
    DrugsWindows::registerAll();
    QString shown;
    // Queued before openModal(), which does not return until the window closes. The timer fires
    // inside the modal event loop, notes the title and closes the window so that the test can go
    // on.
    QTimer::singleShot(0, [&] {
        QWidget *w = QApplication::activeModalWidget();
        shown = w ? w->windowTitle() : QString();
        if (w)
            w->close();
    });
    QVERIFY(WindowRegistry::openModal(QStringLiteral("frmUnitConvert")));
    QCOMPARE(shown, QStringLiteral("单位转换信息管理"));
    WindowRegistry::clear();
}

void TestUnitConvert::editedRuleKeepsItsLevels()
{
    Msg::Script script;
    auto w = openWindow();
    // With no entry under way this button starts editing the current rule. During an entry the
    // same button abandons it.
    w->cmdEditConvert_Click();
    QVERIFY(w->txtConvertName->isEnabled());
    w->txtConvertName->setText(QStringLiteral("盒装片剂"));
    QTest::keyClick(w->txtConvertName, Qt::Key_End);   // a key rebuilds the help code
    // Set after the key press, which would otherwise overwrite it with a code built from the name.
    w->TxtHelpCode->setText(QStringLiteral("hzpj"));
    w->cmdAddConvert_Click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    const RowSet rs = conn().query(QStringLiteral("SELECT Name, HelpCode FROM UnitConvertForm WHERE UnitConvertID = '00001'"));
    QCOMPARE(rs.value(0, 0).toString(), QStringLiteral("盒装片剂"));
    QCOMPARE(rs.value(0, 1).toString(), QStringLiteral("hzpj"));
    // Saving the edit neither loses nor doubles the three levels, and it draws no new code.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertDetail WHERE UnitConvertId = '00001'")), 3);
    QCOMPARE(packCounter(), QStringLiteral("00002"));
    QCOMPARE(w->lstUnitConvert->currentItem()->text(), QStringLiteral("00001-盒装片剂"));
}

void TestUnitConvert::branchWritesNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("new unit") << "unit";
    QTest::newRow("new rule") << "rule";
    QTest::newRow("delete unit") << "delunit";
    QTest::newRow("delete rule") << "delrule";
}

void TestUnitConvert::branchWritesNothing()
{
    QFETCH(QString, action);
    // Has to differ from the shop set in init(), and is set before the window opens so that the
    // whole action runs as a branch.
    gShopId = QStringLiteral("0001");
    Msg::Script script;
    script.answer(Msg::AnsYes);
    auto w = openWindow();
    if (action == QLatin1String("unit")) {
        w->cmdAddUnit_Click();
        w->txtUnitID->setText(QStringLiteral("06"));
        w->TxtUnitName->setText(QStringLiteral("支"));
        w->cmdAddUnit_Click();
    } else if (action == QLatin1String("rule")) {
        w->cmdAddConvert_Click();
        enterLevels(*w, {"1,1,05", "1,4,是"});
        w->cmdAddConvert_Click();
    } else if (action == QLatin1String("delunit")) {
        // Row 4 is unit 05, which no rule uses, so a refusal cannot come from the in-use check.
        // Rule 00001 is likewise free of drugs.
        w->lstUnit->setCurrentRow(4);
        w->CmdUnitDel_Click();
    } else {
        w->CmdDel_Click();
    }
    // Exactly one text for the whole action: the refusal comes without a delete question before it
    // and is not repeated.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("本店不是总店,没有建立基本信息的权限！")});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediUnit")), 5);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertForm")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UnitConvertDetail")), 3);
    QCOMPARE(packCounter(), QStringLiteral("00002"));
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestUnitConvert)
#include "tst_unitconvert.moc"
