// Commission drugs against a store database: the overlap rules of the
// registration writer, a changed amount superseding the current period, the
// forced-quantity and end-date checks, the browse-all save, the delete by
// condition, the factor, and the store-type gate on every save path.
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "FrmDeductMedi.h"
#include "Globals.h"
#include "MessageService.h"
#include "RptModel.h"
#include "Money.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmSelHelpWord.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
// The placeholder takes the end date of the registration already stored. Tests compare the whole
// text, line break included, so a change of wording in the writer or the window must be made here
// too.
const QString Overlap = QStringLiteral("此药品已经登记过，其结束时间为：%1，\n请不要使两次登记的时间范围重叠。");
const QString NoRight = QStringLiteral("本店没有建立提成设置的权限！");
using C = FrmDeductMedi;

// Dates relative to the current day, for rules that turn on whether a period is past, current or
// future. The text has the same form as the grid's date cells and registrations(), so day(-1) can
// be compared with either directly.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}
}

// The rules are reached two ways. save() runs the stored command directly, and a refusal arrives
// as a DbError; finish() and the click handlers drive the window, and a refusal arrives as a text
// held by Msg::Script. Either way registrations() then shows what the table really holds.
class TestDeductMedi : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void overlap_data();
    void overlap();
    void endDate_data();
    void endDate();
    void amountSupersedesCurrentPeriod_data();
    void amountSupersedesCurrentPeriod();
    void typedStartOverlapsInWindow();
    void forcedNeedsQuantity();
    void browseAllSavesFlaggedRowsOnly();
    void clearByCondition();
    void factorRoundsToTheFen();
    void storedAmountsSavedAsTheyStand();
    void branchRefusedOnEveryPath_data();
    void branchRefusedOnEveryPath();

private:
    Connection &conn() { return m_store->conn(); }
    // Inserts straight into the table, past the overlap and date checks, so a case can start from
    // whatever periods it needs. An empty end is stored as NULL, an open period. The amount must
    // parse, because the result is dereferenced unchecked.
    void addRegistration(const QString &medi, const QString &start, const QString &end, const char *amount = "1.00")
    {
        conn().exec(QStringLiteral("INSERT INTO DeductMedi (MediID, UnitID, DeductMoney, StartTime, EndTime) "
                                   "VALUES (?, '01', ?, ?, ?)"),
                    {medi, Money::parse(QString::fromLatin1(amount))->toStored(), QDate::fromString(start, Qt::ISODate),
                     end.isEmpty() ? QVariant() : QVariant(QDate::fromString(end, Qt::ISODate))});
    }
    // "MediID StartTime..EndTime amount" of every registration, in order.
    QStringList registrations()
    {
        // The fixed order lets cases compare the whole list, which also catches rows that were
        // added, split or removed by mistake.
        const RowSet rs = conn().query(QStringLiteral(
            "SELECT MediID, StartTime, EndTime, DeductMoney FROM DeductMedi ORDER BY MediID, StartTime"));
        QStringList out;
        for (int r = 0; r < rs.count(); ++r) {
            // A NULL date becomes empty text, so an open period reads "1001 2024-04-01.. 1.50".
            auto d = [&](int k) {
                const QVariant v = rs.value(r, k);
                return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            };
            // Amounts are cut to two places here; a case that cares about further places has to
            // read the column itself.
            out << rs.value(r, 0).toString() + QLatin1Char(' ') + d(1) + QStringLiteral("..") + d(2) + QLatin1Char(' ')
                       + Money::fromStored(rs.value(r, 3)).toString(2);
        }
        return out;
    }
    // With the defaults this is a new, unforced registration: flag 0 and no loaded start date.
    // Both amount and quan must be parseable numbers, since the parse results are dereferenced
    // unchecked.
    void save(const QString &medi, const QString &start, const QString &end, const QString &amount, int forced = 0,
              const QString &quan = QStringLiteral("0"), int flag = 0, const QString &loaded = QString())
    {
        auto date = [](const QString &t) { return t.isEmpty() ? QVariant() : QVariant(QDate::fromString(t, Qt::ISODate)); };
        // The arguments go by position, so their order must match the command's parameters. The
        // unit is fixed to '01' and the user to '0001', the same values init() sets up.
        DataEnv::instance().execute(QStringLiteral("UpdateDeductMedi"),
                                    {medi, QStringLiteral("01"), QVariant::fromValue(*Money::parse(amount)), date(start),
                                     date(end), forced, QVariant::fromValue(*Money::parse(quan)), flag, date(loaded),
                                     QStringLiteral("0001")});
    }
    std::unique_ptr<FrmDeductMedi> window()
    {
        auto w = std::make_unique<FrmDeductMedi>();
        // The unique_ptr owns the window. If closing also deleted it, the case that calls close()
        // could end in a second delete.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }
    // Sets all three conditions on each call, so nothing is left over from an earlier browse, then
    // calls the button's handler directly.
    void browse(FrmDeductMedi &w, int option, int filter = 0, const QString &text = QString())
    {
        w.CmbOption->setCurrentIndex(option);
        w.CmbMedi->setCurrentIndex(filter);
        w.TxtMedi->setText(text);
        w.cmdPrint_Click();
    }
    // Starts at 1 because row 0 is the heading. Gives -1 when the drug is not listed, so a caller
    // unsure of the listing must check before using the row.
    int rowOf(FrmDeductMedi &w, const QString &medi)
    {
        for (int r = 1; r < w.grdData->rows(); ++r)
            if (w.grdData->textMatrix(r, C::ColMedi) == medi)
                return r;
        return -1;
    }
    // Stands in for a user ending the input of a cell. The current cell is set first, as it would
    // be after real typing; the handler may move it on, so tests read the outcome from the grid
    // and not from v.
    void finish(FrmDeductMedi &w, int row, int col, const QString &value)
    {
        QString v = value;
        w.grdData->setRow(row);
        w.grdData->setCol(col);
        w.mclsEdit_FinishInput(v, row, col);
    }
    std::unique_ptr<TestStore> m_store;
};

void TestDeductMedi::init()
{
    // Must come first: conn() goes through m_store, and each case needs a store without rows from
    // the case before.
    m_store = std::make_unique<TestStore>();
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("测试药房");
    WindowRegistry::clear();
    Connection &c = conn();
    // Clears the shops the store came with, so that exactly two remain: 1000 with FdType 1 and
    // 0001 with FdType 0. Cases run as 1000 unless they change gShopId.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', '总店', 1, 1), "
                          "('0001', '分店', 0, 0)"));
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('01', '盒')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName, ShortName) VALUES ('F1', '厂一', '厂一')"));
    // The percent sign in the third name is deliberate: clearByCondition() searches for it as
    // ordinary text.
    for (const auto &[id, name, help] : {std::tuple{"1001", "感冒清热颗粒", "A1001"}, std::tuple{"1002", "阿莫西林胶囊", "A1002"},
                                         std::tuple{"1003", "维生素C片100%", "A1003"}}) {
        // Cost 6 here and price 10 below give the margin figures browseAllSavesFlaggedRowsOnly()
        // expects: 10 - 6 = 4.00, and 4 / 10 = 0.40.
        c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, HelpWord2, FactID, DefaultUnit, BaseCostPrice) "
                              "VALUES (?, ?, ?, 'F1', '01', ?)"),
               {QString::fromLatin1(id), QString::fromUtf8(name), QString::fromLatin1(help),
                Money::parse(QStringLiteral("6"))->toStored()});
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES (?, '01', ?)"),
               {QString::fromLatin1(id), Money::parse(QStringLiteral("10"))->toStored()});
    }
    // A second priced unit: a registration still lists once, at its own unit's price.
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES ('1001', '02', 100000)"));
}

void TestDeductMedi::cleanup()
{
    // The hooks are static and outlive a case, while the preview hook captures a local report by
    // reference. Left set, it would write to a dead variable in a later case.
    frmSelHelpWord::onShown = nullptr;
    FrmDeductMedi::onPreview = nullptr;
    WindowRegistry::clear();
    m_store.reset();
    gCurUser = LoginUser();
}

void TestDeductMedi::overlap_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("refusal");   // empty: saved
    // The stored period is 2024-01-01 to 2024-03-31. Each refusal names that period's end,
    // whichever date was typed.
    QTest::newRow("start inside a period") << "2024-03-15" << "" << Overlap.arg(QStringLiteral("2024-03-31"));
    // The first day belongs to the period, so starting on it is already an overlap.
    QTest::newRow("on the first day") << "2024-01-01" << "" << Overlap.arg(QStringLiteral("2024-03-31"));
    // November 2023 shares no day with the stored period and is still refused: a new start has to
    // lie after the last registered end, so gaps before it cannot be filled.
    QTest::newRow("before a later period, ending before it") << "2023-11-01" << "2023-11-30"
                                                             << Overlap.arg(QStringLiteral("2024-03-31"));
    // Periods may touch: one ends on 03-31 and the next begins on 04-01.
    QTest::newRow("day after the last end") << "2024-04-01" << "" << "";
}

void TestDeductMedi::overlap()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, refusal);
    addRegistration(QStringLiteral("1001"), QStringLiteral("2024-01-01"), QStringLiteral("2024-03-31"));
    QString error;
    try {
        save(QStringLiteral("1001"), start, end, QStringLiteral("1.50"));
    } catch (const DbError &e) {
        error = e.text();
    }
    // A save that goes through leaves error empty, which matches the empty refusal of the last
    // data row.
    QCOMPARE(error, refusal);
    // The stored period must stand unchanged in both outcomes; a refused save adds nothing beside
    // it.
    QStringList expected{QStringLiteral("1001 2024-01-01..2024-03-31 1.00")};
    if (refusal.isEmpty())
        expected << QStringLiteral("1001 2024-04-01.. 1.50");
    QCOMPARE(registrations(), expected);
}

void TestDeductMedi::endDate_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("saved");
    QTest::newRow("a day before the start") << "2024-04-30" << false;
    // A period of a single day is allowed; only an end earlier than the start is refused.
    QTest::newRow("equal to the start") << "2024-05-01" << true;
}

void TestDeductMedi::endDate()
{
    QFETCH(QString, end);
    QFETCH(bool, saved);
    QString error;
    try {
        save(QStringLiteral("1001"), QStringLiteral("2024-05-01"), end, QStringLiteral("1"));
    } catch (const DbError &e) {
        error = e.text();
    }
    QCOMPARE(error, saved ? QString() : QStringLiteral("结束时间不能小于开始时间！"));
    QCOMPARE(registrations().size(), saved ? 1 : 0);

    // The window refuses the same end date in its cell.
    Msg::Script script;
    auto w = window();
    // The cells are written directly, so no input handler runs before the one under test. Flag 0
    // marks the row as a new registration.
    w->grdData->setTextMatrix(1, C::ColMedi, QStringLiteral("1002"));
    w->grdData->setTextMatrix(1, C::ColStart, QStringLiteral("2024-05-01"));
    w->grdData->setTextMatrix(1, C::ColFlag, QStringLiteral("0"));
    // Drops whatever was said while the window was set up, so the check below sees only the
    // messages from the end date.
    script.clear();
    finish(*w, 1, C::ColEnd, end);
    // A refused end date is not left in the cell.
    QCOMPARE(w->grdData->textMatrix(1, C::ColEnd), saved ? end : QString());
    QCOMPARE(script.texts().contains(QStringLiteral("结束时间不能小于开始时间！")), !saved);
}

void TestDeductMedi::amountSupersedesCurrentPeriod_data()
{
    QTest::addColumn<int>("startedDaysAgo");
    QTest::addColumn<QStringList>("after");
    // The old amount stays valid for the days already passed: a period begun ten days ago is
    // closed at day(-1), and the new amount runs from day(0) without an end.
    QTest::newRow("begun earlier: ends yesterday, new from today")
        << 10 << QStringList{"1001 " + day(-10) + ".." + day(-1) + " 1.00", "1001 " + day(0) + ".. 2.00"};
    // Closing this one at yesterday would put its end before its start, so the row keeps its
    // period and only the amount changes.
    QTest::newRow("begun today: changed in place") << 0 << QStringList{"1001 " + day(0) + ".. 2.00"};
}

void TestDeductMedi::amountSupersedesCurrentPeriod()
{
    QFETCH(int, startedDaysAgo);
    QFETCH(QStringList, after);
    addRegistration(QStringLiteral("1001"), day(-startedDaysAgo), QString());
    // A second drug whose amount is not touched; its period must come through the save unsplit.
    addRegistration(QStringLiteral("1002"), day(-5), QString());
    Msg::Script script;
    // Created after script, so the window is destroyed first, while the script still exists.
    auto w = window();
    browse(*w, 0);
    const int row = rowOf(*w, QStringLiteral("1001"));
    QVERIFY(row > 0);
    // Flag 1 marks a row loaded from an existing registration, in contrast to 0 for a new one and
    // empty for a drug without one.
    QCOMPARE(w->grdData->textMatrix(row, C::ColFlag), QStringLiteral("1"));
    script.answer(Msg::AnsYes);
    finish(*w, row, C::ColMoney, QStringLiteral("2"));
    // The start cell moves to today as soon as the amount is accepted, before anything is saved.
    QCOMPARE(w->grdData->textMatrix(row, C::ColStart), day(0));
    QCOMPARE(w->grdData->textMatrix(row, C::ColMoney), QStringLiteral("2.00"));
    QVERIFY(w->isChanged());
    script.clear();
    w->cmdSave_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(registrations(), after + QStringList{"1002 " + day(-5) + ".. 1.00"});
}

void TestDeductMedi::typedStartOverlapsInWindow()
{
    addRegistration(QStringLiteral("1001"), QStringLiteral("2024-01-01"), QStringLiteral("2024-03-31"));
    Msg::Script script;
    // Confirms the drug selection window as soon as it is shown; otherwise the case would wait
    // there for a user.
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) { p.cmdOK_Click(); };
    auto w = window();
    finish(*w, 1, C::ColMedi, QStringLiteral("1001"));
    // No current period: a new registration of the drug, one entry row below.
    QCOMPARE(w->grdData->textMatrix(1, C::ColMedi), QStringLiteral("1001"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColFlag), QStringLiteral("0"));
    // Heading, the filled row and a fresh entry row.
    QCOMPARE(w->grdData->rows(), 3);
    script.clear();
    // Falls inside the stored period, so the window refuses it at input, with the same text the
    // command gives on saving.
    finish(*w, 1, C::ColStart, QStringLiteral("2024-03-15"));
    QCOMPARE(script.texts(), QStringList{Overlap.arg(QStringLiteral("2024-03-31"))});
    QVERIFY(w->grdData->textMatrix(1, C::ColStart).isEmpty());

    script.clear();
    script.answer(Msg::AnsNo);   // no end date now
    finish(*w, 1, C::ColStart, QStringLiteral("2024-04-01"));
    finish(*w, 1, C::ColMoney, QStringLiteral("1.50"));
    finish(*w, 1, C::ColForced, QStringLiteral("否"));
    // Entering the amount afterwards must not move the start to today, as it does for a current
    // registration in amountSupersedesCurrentPeriod().
    QCOMPARE(w->grdData->textMatrix(1, C::ColStart), QStringLiteral("2024-04-01"));   // a typed start is kept
    w->cmdSave_Click();
    QCOMPARE(script.texts().last(), QStringLiteral("单据保存成功！！"));
    QCOMPARE(registrations(), (QStringList{QStringLiteral("1001 2024-01-01..2024-03-31 1.00"),
                                           QStringLiteral("1001 2024-04-01.. 1.50")}));
}

void TestDeductMedi::forcedNeedsQuantity()
{
    // The command refuses forced = 1 with quantity 0 by itself, without relying on the window's
    // check.
    QVERIFY_THROWS_EXCEPTION(DbError, save(QStringLiteral("1001"), QStringLiteral("2024-05-01"), QString(),
                                            QStringLiteral("1"), 1, QStringLiteral("0")));
    Msg::Script script;
    auto w = window();
    // Fills a row that is complete except for the quantity, bypassing the input handlers, so that
    // the save's own check is what stops it.
    for (auto [col, text] : {std::pair{C::ColMedi, "1001"}, std::pair{C::ColUnit, "01-盒"},
                             std::pair{C::ColMoney, "1.00"}, std::pair{C::ColStart, "2024-05-01"},
                             std::pair{C::ColForced, "是"}, std::pair{C::ColQuan, "0.000"}, std::pair{C::ColFlag, "0"}})
        w->grdData->setTextMatrix(1, col, QString::fromUtf8(text));
    // Adds the empty entry row that follows the data in normal use.
    w->grdData->setRows(3);
    w->cmdSave_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("是强制药品则必须登记强制数量！")});
    // The current cell is put on the missing quantity, ready for the correction.
    QCOMPARE(w->grdData->col(), int(C::ColQuan));
    QVERIFY(registrations().isEmpty());
}

void TestDeductMedi::browseAllSavesFlaggedRowsOnly()
{
    addRegistration(QStringLiteral("1001"), day(-3), QString());
    Msg::Script script;
    auto w = window();
    browse(*w, 3);
    // Option 3 lists drugs without a registration as well: heading, three drugs and the entry row
    // make 5.
    QCOMPARE(w->grdData->rows(), 5);   // three drugs and the entry row
    const int row = rowOf(*w, QStringLiteral("1002"));
    // An empty flag means nothing to save. Entering an amount is what turns the row into a
    // registration.
    QVERIFY(w->grdData->textMatrix(row, C::ColFlag).isEmpty());
    QCOMPARE(w->grdData->textMatrix(row, C::ColUnit), QStringLiteral("01-盒"));
    QCOMPARE(w->grdData->textMatrix(row, C::ColDiff), QStringLiteral("4.00"));
    QCOMPARE(w->grdData->textMatrix(row, C::ColRate), QStringLiteral("0.40"));
    finish(*w, row, C::ColMoney, QStringLiteral("0.80"));
    QCOMPARE(w->grdData->row(), row + 1);   // down to the next amount
    w->cmdSave_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    // 1003 was listed but not edited, so it is absent. 1002 got an amount only, and its period
    // starts today with no end.
    QCOMPARE(registrations(), (QStringList{"1001 " + day(-3) + ".. 1.00", "1002 " + day(0) + ".. 0.80"}));

    // The print-out holds the last browse.
    Rpt::Report printed;
    // Receives the report in place of a preview and copies it, so it can be examined after the
    // click returns.
    FrmDeductMedi::onPreview = [&](const Rpt::Report &r) { printed = r; };
    browse(*w, 0);
    QVERIFY(w->cmdBrow->isEnabled());
    w->cmdBrow_Click();
    QCOMPARE(printed.control(QStringLiteral("ShopName")).caption, QStringLiteral("测试药房药品提成信息表"));
    QCOMPARE(printed.data.rowCount(), 2);
    // Report rows count from 0 without a heading, so row 1 is the second registration, drug 1002.
    QCOMPARE(printed.data.value(1, QStringLiteral("提成金额")).toString(), QStringLiteral("0.80"));
    QCOMPARE(printed.data.value(1, QStringLiteral("开始时间")).toString(), day(0));
}

void TestDeductMedi::clearByCondition()
{
    // Three adjoining periods for each drug. They meet without overlapping: one ends at day(-31)
    // and the next starts at day(-30), then day(10) and day(11).
    for (const QString &medi : {QStringLiteral("1001"), QStringLiteral("1002")}) {
        addRegistration(medi, day(-60), day(-31));   // expired
        addRegistration(medi, day(-30), day(10));    // current
        addRegistration(medi, day(11), QString());   // future
    }
    Msg::Script script;
    script.answer(Msg::AnsYes);
    auto w = window();
    w->CmbOption->setCurrentIndex(1);
    w->CmbMedi->setCurrentIndex(1);
    w->TxtMedi->setText(QStringLiteral("感冒"));
    w->CmdClear_Click();
    // Only the first two messages are compared; the question comes before the result.
    QCOMPARE(script.texts().mid(0, 2), (QStringList{QStringLiteral("您确定要删除提成药品'感冒%')？"),
                                                   QStringLiteral("提成药品清除成功！")}));
    // For the matching drug the current and future periods go, and the expired one stays as
    // history. The other drug keeps all three.
    QCOMPARE(registrations(), (QStringList{"1001 " + day(-60) + ".." + day(-31) + " 1.00",
                                           "1002 " + day(-60) + ".." + day(-31) + " 1.00",
                                           "1002 " + day(-30) + ".." + day(10) + " 1.00",
                                           "1002 " + day(11) + ".. 1.00"}));
    // The wildcard of a drug text is matched literally.
    addRegistration(QStringLiteral("1003"), day(-1), QString());
    browse(*w, 1, 1, QStringLiteral("100%"));
    // Heading, the one match and the entry row. The text stands at the end of the name, so the
    // search is not tied to its beginning.
    QCOMPARE(w->grdData->rows(), 3);
    QCOMPARE(w->grdData->textMatrix(1, C::ColMedi), QStringLiteral("1003"));
}

void TestDeductMedi::factorRoundsToTheFen()
{
    // Both amounts land on a half when multiplied by 0.5: 0.625 becomes 0.63 and 0.675 becomes
    // 0.68, so halves go up whether the digit before is even or odd.
    addRegistration(QStringLiteral("1001"), day(-1), QString(), "1.25");
    addRegistration(QStringLiteral("1002"), day(-1), QString(), "1.35");
    Msg::Script script;
    auto w = window();
    browse(*w, 0);
    QVERIFY(!w->isChanged());
    w->TxtBl->setText(QStringLiteral("abc"));
    w->CmdExcut_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("必须为数字类型，例如：0.9，代表将当前的提成金额1.00改编为0.90！")});
    w->TxtBl->setText(QStringLiteral("0.5"));
    w->CmdExcut_Click();
    QCOMPARE(w->grdData->textMatrix(1, C::ColMoney), QStringLiteral("0.63"));
    QCOMPARE(w->grdData->textMatrix(2, C::ColMoney), QStringLiteral("0.68"));
    // 1.10 x 1.0045 = 1.10495: rounded once, to the fen, from the exact product.
    w->grdData->setTextMatrix(1, C::ColMoney, QStringLiteral("1.10"));
    w->TxtBl->setText(QStringLiteral("1.0045"));
    w->CmdExcut_Click();
    // Rounding in two steps would fail here: 1.10495 to four places is 1.1050, which would then
    // become 1.11.
    QCOMPARE(w->grdData->textMatrix(1, C::ColMoney), QStringLiteral("1.10"));
    QVERIFY(w->isChanged());
    QVERIFY(w->cmdSave->isEnabled());
}

void TestDeductMedi::storedAmountsSavedAsTheyStand()
{
    // Four decimal places, more than the grid shows, to tell the kept amount from the displayed
    // one.
    addRegistration(QStringLiteral("1001"), day(-1), QString(), "0.0125");
    Msg::Script script;
    auto w = window();
    browse(*w, 0);
    QCOMPARE(w->grdData->textMatrix(1, C::ColMoney), QStringLiteral("0.01"));
    // Saved again as loaded, the amount keeps its four places.
    w->cmdSave_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    // Read from the table directly, because registrations() would show 0.01 for both a kept and a
    // shortened amount.
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT DeductMoney FROM DeductMedi WHERE MediID = '1001'"))),
             *Money::parse(QStringLiteral("0.0125")));
    // The factor works on the kept amount: 0.0125 x 2 = 0.025 gives 0.03, not 0.02.
    browse(*w, 0);
    w->TxtBl->setText(QStringLiteral("2"));
    w->CmdExcut_Click();
    QCOMPARE(w->grdData->textMatrix(1, C::ColMoney), QStringLiteral("0.03"));
}

void TestDeductMedi::branchRefusedOnEveryPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("save") << "save";
    QTest::newRow("yes to save before new") << "new";
    QTest::newRow("yes to save before closing") << "close";
    QTest::newRow("clear") << "clear";
}

void TestDeductMedi::branchRefusedOnEveryPath()
{
    QFETCH(QString, path);
    addRegistration(QStringLiteral("1001"), day(-3), QString());
    Msg::Script script;
    auto w = window();
    browse(*w, 0);
    // Switched only after the window has opened and browsed as 1000. The right must therefore be
    // checked when saving or clearing, not just when the window opens.
    gShopId = QStringLiteral("0001");
    script.clear();
    script.answer(Msg::AnsYes);
    finish(*w, 1, C::ColMoney, QStringLiteral("3"));
    QVERIFY(w->isChanged());
    // The first answer was for the amount edit. The script is cleared and a new yes given for the
    // question the chosen path may ask.
    script.clear();
    script.answer(Msg::AnsYes);
    if (path == QLatin1String("save")) {
        w->cmdSave_Click();
    } else if (path == QLatin1String("new")) {
        w->cmdNew_Click();
    } else if (path == QLatin1String("close")) {
        // close() returns false when the window declines to close, so the unsaved amount is not
        // lost with the refused save.
        QVERIFY(!w->close());
    } else {
        w->CmbOption->setCurrentIndex(0);
        w->CmbMedi->setCurrentIndex(0);
        w->CmdClear_Click();
    }
    QVERIFY(script.texts().contains(NoRight));
    QVERIFY(!script.texts().contains(QStringLiteral("单据保存成功！！")));
    // The 3 typed into the grid never reached the table, and the clear removed nothing.
    QCOMPARE(registrations(), QStringList{"1001 " + day(-3) + ".. 1.00"});
}

// Supplies a main() with a full application object, which the widgets in these cases need.
QTEST_MAIN(TestDeductMedi)
#include "tst_deductmedi.moc"
