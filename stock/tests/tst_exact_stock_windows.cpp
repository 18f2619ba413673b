// Stock windows keep exact quantities: a correction ends at exactly the count,
// a loss of the whole stock as shown takes exactly the stock,
// a stocktaking sheet at the largest unit stores the smallest units it took,
// an allocation of a whole expiring batch is exactly the batch, and a bill
// loaded and saved unchanged stores what it held; for drawn packaging rules
// too. Also the messages of the windows' own tests and the sheet's warehouse.
#include "BillEntry.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "FrmMediCostPriceModify.h"
#include "FrmRight.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "StockBillsFixture.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmDQMediAssign.h"
#include "frmLossForm.h"
#include "frmPDForm.h"
#include "frmSelHelpWord.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>

using namespace StockBillsFixture;

namespace {
const QString Room = QStringLiteral("01");
const QString Batch = QStringLiteral("X1");

// A drug of the rule with the given level quantities (the first is 1), base
// at `baseIdx`; units L1.. are named by `names`.
void addRuleDrug(Connection &c, const QString &medi, const QVector<int> &factors, int baseIdx, const QStringList &names)
{
    const QString ruleId = QStringLiteral("R") + medi;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"), {ruleId, ruleId});
    QStringList units;
    for (int i = 0; i < factors.size(); ++i) {
        const QString u = QStringLiteral("L%1").arg(i + 1);
        units << u;
        if (!c.scalar(QStringLiteral("SELECT UnitID FROM MediUnit WHERE UnitID = ?"), {u}).isValid())
            c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"), {u, names.value(i)});
        c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {ruleId, u, i + 1, Money::fromInt(factors[i]).toStored(), i == baseIdx ? 1 : 0});
    }
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, HelpWord2, ClassID, Spec, "
                          "UnitConvertID, DefaultUnit, BatchSale, MinCostPrice, BaseCostPrice, MaxCostPrice, Hwh, "
                          "MinUnitID, BaseUnitID, MaxUnitID) "
                          "VALUES (?, ?, 'F1', ?, ?, '010101', '1g', ?, ?, 1, ?, ?, ?, 'A-01', ?, ?, ?)"),
           {medi, QStringLiteral("药品") + medi, QStringLiteral("YP") + medi, QStringLiteral("9") + medi, ruleId,
            units[baseIdx], m("0.01").toStored(), m("6").toStored(), m("600").toStored(), units.first(), units[baseIdx],
            units.last()});
    for (const QString &u : units)
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                              "VALUES (?, ?, 1, 1, 1, 1)"),
               {medi, u});
}

void addPieces(const QString &medi, Money pieces, const QDate &useful = QDate(2029, 6, 30))
{
    StockLedger(conn()).add(StockLine{Room, medi, Batch, useful, pieces, QString(), StockLedgerTypes::UnitLevel::Min});
}

Money piecesOf(const QString &medi)
{
    return Money::fromStored(conn().scalar(
        QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"), {Room, medi, Batch}));
}

void chooseStock(QComboBox *cbo, const QString &code)
{
    for (int i = 0; i < cbo->count(); ++i)
        if (cbo->itemText(i).startsWith(code + QLatin1Char('-'))) {
            cbo->setCurrentIndex(i);
            emit cbo->activated(i);
            return;
        }
    QFAIL("warehouse not listed");
}

using BillEntry::enter;

QString unitText(int level, const QStringList &names)
{
    return QStringLiteral("L%1-").arg(level + 1) + names.value(level);
}

// A correction of `medi` counted at `counted` in the unit of `level`, saved
// and checked through the window.
void correct(const QString &medi, int level, const QStringList &names, const QString &counted, QString *formNo = nullptr)
{
    Msg::Script script;
    FrmRight w;
    chooseStock(w.cboStock, Room);
    QVERIFY(enter(w, 1, FrmRight::ColMedi, medi));
    QVERIFY(enter(w, 1, FrmRight::ColBatch, Batch));
    QVERIFY(enter(w, 1, FrmRight::ColUnit, unitText(level, names)));
    QVERIFY(enter(w, 1, FrmRight::ColReal, counted));
    script.answer(formNo ? Msg::AnsNo : Msg::AnsYes);
    w.cmdSave->click();
    QVERIFY2(script.texts().last() == (formNo ? QStringLiteral("单据保存成功！！") : QStringLiteral("单据复核成功！！")),
             qPrintable(script.texts().join(QLatin1Char('|'))));
    if (formNo)
        *formNo = w.txtFormNo->text();
}

// A loss of the stock of `medi` as the window shows it in the unit of
// `level` (empty `qty`: the shown stock typed as it stands), saved and checked.
void lose(const QString &medi, int level, const QStringList &names, QString qty = QString())
{
    Msg::Script script;
    frmLossForm w(0);
    chooseStock(w.cboStock, Room);
    QVERIFY(enter(w, 1, frmLossForm::ColMedi, medi));
    QVERIFY(enter(w, 1, frmLossForm::ColBatch, Batch));
    QVERIFY(enter(w, 1, frmLossForm::ColUnit, unitText(level, names)));
    if (qty.isEmpty())
        qty = w.grdData->textMatrix(1, frmLossForm::ColStock);
    QVERIFY(enter(w, 1, frmLossForm::ColQty, qty));
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QVERIFY2(script.texts().last() == QStringLiteral("单据复核成功！！"), qPrintable(script.texts().join(QLatin1Char('|'))));
}

// A whole expiring batch split over the two salespeople of group 0001 and saved.
Money allocate(const QString &medi, int unitLevel)
{
    Msg::Script script;
    frmDQMediAssign w;
    w.show();
    w.cboReportUnitLevel->setCurrentIndex(unitLevel - 1);
    emit w.cboReportUnitLevel->activated(unitLevel - 1);
    w.cboGroupofUser->setCurrentIndex(w.cboGroupofUser->findText(QStringLiteral("0001-系统管理员")));
    w.FillSalers();
    w.grdDataDQ->setRow(1);
    w.ListClick();
    script.clear();
    w.Save();
    if (script.texts() != QStringList{QStringLiteral("数据保存成功！")})
        qWarning() << script.texts();
    return Money::fromStored(conn().scalar(QStringLiteral("SELECT COALESCE(SUM(minquan), 0) FROM mediassign WHERE mediid = ?"), {medi}));
}

// A sheet by batch at unit level `unitIndex` of the combo (0 largest), saved;
// its line of `medi` read back in smallest units, as stored.
Money takeSheet(const QString &medi, int unitIndex, QString *sheetNo = nullptr)
{
    Msg::Script script;
    frmPDForm w;
    chooseStock(w.cboStock, Room);
    w.CboUnitType->setCurrentIndex(unitIndex);
    w.OptBatch->setChecked(true);
    w.cmdRefresh_Click();
    w.cmdSave_Click();
    if (sheetNo)
        *sheetNo = w.txtFormNo->text();
    return Money::fromStored(conn().scalar(
        QStringLiteral("SELECT StockQuan FROM PdByBatchNodetail WHERE PDFormNo = ? AND MediID = ?"), {w.txtFormNo->text(), medi}));
}
}

class TestExactStockWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exactFigures_data();
    void exactFigures();
    void drawnRules();
    void typedBatchNotListed();
    void negativeShareMessage();
    void sheetKeepsTheWarehouseOfItsTake();
    void costPricesKeepTheirPlaces();

private:
    std::unique_ptr<TestStore> m_store;
    QString m_wanted;
};

void TestExactStockWindows::init()
{
    gSysPara = SysParaInfo();
    gSysPara.BeforeDays = 60;
    m_store = std::make_unique<TestStore>();
    seed(conn());
    conn().exec(QStringLiteral("UPDATE Users SET GroupID = '0001' WHERE UserID = '0002'"));
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) {
        p.Hflx->setRow(1);
        p.cmdOK_Click();
    };
}

void TestExactStockWindows::cleanup()
{
    frmSelHelpWord::onShown = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

// window, rule (level quantities, base level), stock in 片, the input, the
// level it is given at, and the smallest units that must result.
void TestExactStockWindows::exactFigures_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QVector<int>>("factors");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("pieces");
    const QVector<int> box120{1, 120};
    const QVector<int> crate{1, 6, 2, 100};
    QTest::newRow("correction 0.25 of 120 leaves 30") << "correction" << box120 << 1 << "50" << "0.25" << 1 << "0.417" << "30";
    QTest::newRow("correction 0 leaves 0") << "correction" << box120 << 1 << "50" << "0" << 1 << "0.417" << "0";
    QTest::newRow("sheet at 件 keeps 5 片") << "sheet" << crate << 2 << "5" << "" << 3 << "0.0042" << "5";
    QTest::newRow("loss of the shown 0.417 盒 takes all 50 片") << "loss" << box120 << 1 << "50" << "0.417" << 1 << "0.417" << "0";
    QTest::newRow("allocation of 0.417 盒 is 50 片") << "allocation" << box120 << 1 << "50" << "" << 1 << "0.417" << "50";
}

void TestExactStockWindows::exactFigures()
{
    QFETCH(QString, window);
    QFETCH(QVector<int>, factors);
    QFETCH(int, base);
    QFETCH(QString, stock);
    QFETCH(QString, input);
    QFETCH(int, level);
    QFETCH(QString, shown);
    QFETCH(QString, pieces);
    const QStringList names{QStringLiteral("片"), QStringLiteral("板"), QStringLiteral("盒"), QStringLiteral("件")};
    const QStringList used = factors.size() == 2 ? QStringList{names[0], names[2]} : names;
    const QString medi = QStringLiteral("2001");
    addRuleDrug(conn(), medi, factors, base, used);
    addPieces(medi, *Money::parse(stock), QDate::currentDate().addDays(30));
    if (window == QLatin1String("correction")) {
        {
            Msg::Script script;
            FrmRight w;
            chooseStock(w.cboStock, Room);
            QVERIFY(enter(w, 1, FrmRight::ColMedi, medi));
            QVERIFY(enter(w, 1, FrmRight::ColBatch, Batch));
            QVERIFY(enter(w, 1, FrmRight::ColUnit, unitText(level, used)));
            QCOMPARE(w.grdData->textMatrix(1, FrmRight::ColBook), shown);
        }
        correct(medi, level, used, input);
        QCOMPARE(piecesOf(medi), *Money::parse(pieces));
    } else if (window == QLatin1String("sheet")) {
        QString no;
        QCOMPARE(takeSheet(medi, 0, &no), *Money::parse(pieces));
        const RowSet back = Procedures::call(conn(), QStringLiteral("Lsp_BrowPDByBatchNoDetail"), {no, 1}).rows;
        const RowSet shownRows = Procedures::call(conn(), QStringLiteral("Lsp_BrowPDByBatchNoDetail"), {no, 3}).rows;
        for (int r = 0; r < back.count(); ++r)
            if (back.text(r, QStringLiteral("MediId")).trimmed() == medi) {
                QCOMPARE(back.value(r, QStringLiteral("StockQuan")).value<Money>(), *Money::parse(pieces));
                QCOMPARE(shownRows.value(r, QStringLiteral("StockQuan")).value<Money>().toString(4), shown);
            }
    } else if (window == QLatin1String("loss")) {
        lose(medi, level, used, input);
        QCOMPARE(piecesOf(medi), *Money::parse(pieces));
    } else {
        QCOMPARE(allocate(medi, level + 1), *Money::parse(pieces));
    }
}

// Drawn packaging rules of two to four levels (quantities 2 to 200) and
// drawn stock in smallest units: a correction bill loaded and saved unchanged
// stores the same quantities, a correction ends at exactly the count, a
// sheet stores the take, an allocation of the whole batch is the batch.
void TestExactStockWindows::drawnRules()
{
    QRandomGenerator rng(20261214);
    const QStringList names{QStringLiteral("片"), QStringLiteral("板"), QStringLiteral("盒"), QStringLiteral("件")};
    for (int round = 0; round < 6; ++round) {
        const QString medi = QStringLiteral("3%1").arg(round, 3, 10, QLatin1Char('0'));
        QVector<int> factors{1};
        const int levels = 2 + int(rng.bounded(3));
        for (int i = 1; i < levels; ++i)
            factors << 2 + int(rng.bounded(199));
        const int base = int(rng.bounded(levels));
        const int level = 1 + int(rng.bounded(levels - 1));   // a unit above the smallest
        int64_t per = 1;
        for (int i = 1; i <= level; ++i)
            per *= factors[i];
        const Money stock = Money::fromInt(1 + int64_t(rng.bounded(quint32(std::min<int64_t>(per * 3, 100000)))));
        const QString ctx = QStringLiteral("rule %1 base %2 level %3 stock %4")
                                .arg([&] { QStringList t; for (int f : factors) t << QString::number(f); return t.join('|'); }())
                                .arg(base).arg(level).arg(stock.toPlainString());
        addRuleDrug(conn(), medi, factors, base, names);
        addPieces(medi, stock, QDate::currentDate().addDays(20));

        // A sheet at every level stores the take's smallest units.
        for (int unitIndex = 0; unitIndex < 3; ++unitIndex)
            QVERIFY2(takeSheet(medi, unitIndex) == stock, qPrintable(ctx));

        // The whole batch allocated at the level of the drawn unit when it is base or largest.
        QVERIFY2(allocate(medi, level == levels - 1 ? 3 : 2) == stock, qPrintable(ctx));

        // A correction saved, loaded, saved unchanged: the same lines.
        QString no;
        const Money count = Money::fromInt(int64_t(rng.bounded(5)));
        correct(medi, level, names, count.toPlainString(), &no);
        const QString lineSql = QStringLiteral("SELECT RealQuan, StockQuan, BatchNoQuan, CostPrice, StockMin FROM PHFormDetail WHERE FormNo = ?");
        const RowSet before = conn().query(lineSql, {no});
        {
            Msg::Script script;
            FrmRight w;
            w.LoadBill(no);
            w.cmdCheck->click();   // saves the loaded lines again, then checks
            QVERIFY2(script.texts().contains(QStringLiteral("单据复核成功！！")), qPrintable(script.texts().join('|')));
        }
        const RowSet after = conn().query(lineSql, {no});
        for (int k = 0; k < 5; ++k)
            QVERIFY2(before.value(0, k) == after.value(0, k), qPrintable(ctx + QStringLiteral(" column %1").arg(k)));
        QVERIFY2(piecesOf(medi) == count * per, qPrintable(ctx));

        // A loss of the whole stock as shown leaves nothing.
        if (!count.isZero()) {
            lose(medi, level, names);
            QVERIFY2(piecesOf(medi).isZero(), qPrintable(ctx + QStringLiteral(" after loss ") + piecesOf(medi).toPlainString()));
        }
    }
}

// A typed batch that is not in the list reaches the window's own test.
void TestExactStockWindows::typedBatchNotListed()
{
    Msg::Script script;
    FrmRight w;
    chooseStock(w.cboStock, Room);
    QVERIFY(enter(w, 1, FrmRight::ColMedi, QStringLiteral("1001")));
    script.clear();
    QVERIFY(!enter(w, 1, FrmRight::ColBatch, QStringLiteral("NOSUCH")));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("对不起，你输入的该药品批号不存在！！")});
    QCOMPARE(script.shown().first().title, QStringLiteral("提示窗口"));
}

void TestExactStockWindows::negativeShareMessage()
{
    StockLedger(conn()).add(StockLine{Room, QStringLiteral("1001"), QStringLiteral("E1"), QDate::currentDate().addDays(30),
                                      m("10"), QStringLiteral("HE"), StockLedgerTypes::UnitLevel::Base});
    Msg::Script script;
    frmDQMediAssign w;
    w.show();
    w.cboGroupofUser->setCurrentIndex(w.cboGroupofUser->findText(QStringLiteral("0001-系统管理员")));
    w.FillSalers();
    w.grdDataDQ->setRow(1);
    w.ListClick();
    w.grdData->setRow(1);
    w.grdData->setCol(frmDQMediAssign::AsQty);
    w.StartEdit(13);
    QVERIFY(w.mclsEdit->isInputting());
    QLineEdit *box = nullptr;
    for (QLineEdit *e : w.grdData->findChildren<QLineEdit *>())
        if (e->isVisible())
            box = e;
    QVERIFY(box);
    box->setText(QStringLiteral("-1"));
    script.clear();
    QVERIFY(!w.mclsEdit->CommitEdit());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("‘分配数量’应为大于0的数！！")});
}

// Taken for one warehouse, the box switched to another, saved: the sheet is
// the taken warehouse's, at the taken unit level.
void TestExactStockWindows::sheetKeepsTheWarehouseOfItsTake()
{
    Msg::Script script;
    frmPDForm w;
    chooseStock(w.cboStock, Room);
    w.CboUnitType->setCurrentIndex(1);
    w.OptBatch->setChecked(true);
    w.cmdRefresh_Click();
    chooseStock(w.cboStock, QStringLiteral("02"));
    w.CboUnitType->setCurrentIndex(2);
    w.cmdSave_Click();
    QCOMPARE(script.texts().last(), QStringLiteral("单据保存成功！！"));
    const RowSet head = conn().query(QStringLiteral("SELECT StockID, UnitType FROM PdByBatchNo WHERE PDFormNo = ?"),
                                     {w.txtFormNo->text()});
    QCOMPARE(head.text(0, QStringLiteral("StockID")).trimmed(), Room);
    QCOMPARE(head.value(0, QStringLiteral("UnitType")).toInt(), 2);
}

// The old cost as stored and a new cost typed to four places are saved as
// they are, not as the three places shown.
void TestExactStockWindows::costPricesKeepTheirPlaces()
{
    conn().exec(QStringLiteral("UPDATE MediInfo SET BaseCostPrice = ? WHERE MediID = '1002'"), {m("2.5555").toStored()});
    Msg::Script script;
    FrmMediCostPriceModify w;
    QVERIFY(enter(w, 1, FrmMediCostPriceModify::ColMedi, QStringLiteral("1002")));
    QCOMPARE(w.grdData->textMatrix(1, FrmMediCostPriceModify::ColOldCost), QStringLiteral("2.556"));
    QVERIFY(enter(w, 1, FrmMediCostPriceModify::ColNewCost, QStringLiteral("3.1416")));
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    const RowSet line = conn().query(QStringLiteral("SELECT OldCostPrice, NewCostPrice FROM ModifyCPFormDetail"));
    QCOMPARE(Money::fromStored(line.value(0, 0)), m("2.5555"));
    QCOMPARE(Money::fromStored(line.value(0, 1)), m("3.1416"));
}

QTEST_MAIN(TestExactStockWindows)
#include "tst_exact_stock_windows.moc"
