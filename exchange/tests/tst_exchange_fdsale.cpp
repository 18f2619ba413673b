// The head office's branch information query offscreen, answers scripted, over
// one day of two branches (一分店 1001 and 二分店 1002, their sales and returns
// uploaded from their own store databases): opening and the tree, every kind's
// rows and totals, the sales at a day's edges, the filter bar, the margins, a statement the database
// refuses, and the print-outs read back as PDF text.
#include "DataEnv.h"
#include "DayEdges.h"
#include "ExchangeWindows.h"
#include "FdSaleCopies.h"
#include "FdSaleLayouts.h"
#include "FdSalePrint.h"
#include "FlexGrid.h"
#include "FrmFdSale.h"
#include "Globals.h"
#include "MessageService.h"
#include "RptRender.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace FdSaleCopies;

namespace {
const QString Shop = QStringLiteral("康宁药房");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

int column(const FrmFdSale &w, const QString &header)
{
    for (int c = 0; c < w.grdData->cols(); ++c)
        if (w.grdData->textMatrix(0, c) == header)
            return c;
    return -1;
}

QStringList headers(const FrmFdSale &w)
{
    QStringList out;
    for (int c = 1; c < w.grdData->cols(); ++c)
        out << w.grdData->textMatrix(0, c);
    return out;
}

// The data rows' texts of a column, the total row left out.
QStringList columnTexts(const FrmFdSale &w, const QString &header)
{
    QStringList out;
    const int c = column(w, header);
    for (int r = 1; r < w.grdData->rows() - 1; ++r)
        out << w.grdData->textMatrix(r, c);
    return out;
}

// The text of a column in the row whose other column holds a value.
QString cellWhere(const FrmFdSale &w, const QString &keyHeader, const QString &key, const QString &header)
{
    const int k = column(w, keyHeader);
    const int c = column(w, header);
    for (int r = 1; r < w.grdData->rows() - 1; ++r)
        if (w.grdData->textMatrix(r, k) == key)
            return w.grdData->textMatrix(r, c);
    return QStringLiteral("<none>");
}

// A checked sale written straight into the copies: lines of drug, unit,
// quantity, tablets (smallest units), amount.
void copySale(const QString &fd, const QString &no, const QDateTime &time, const QString &hyid,
              const QList<QStringList> &lines)
{
    Money total;
    for (const QStringList &l : lines)
        total += StoreFixture::m(l[4].toLatin1().constData());
    put(conn(), QStringLiteral("FdSaleForm"),
        Row{{"Fdid", fd}, {"SaleFormNo", no}, {"TotalMoney", total.toStored()}, {"PayMoney", total.toStored()},
            {"UserID", "0002"}, {"SalerID", "0002"}, {"StockID", "01"}, {"SaleTime", time}, {"saletype", "0"},
            {"Hyid", hyid}, {"CheckerID", "0002"}, {"CheckDate", time}});
    int id = 0;
    for (const QStringList &l : lines)
        put(conn(), QStringLiteral("FdSaleFormDetail"),
            Row{{"Fdid", fd}, {"DetailID", ++id}, {"SaleFormNo", no}, {"MediID", l[0]}, {"BatchNo", "B1"}, {"UnitID", l[1]},
                {"CostPrice", money("10")}, {"SalePrice", money("100")}, {"Quantity", money(l[2].toLatin1().constData())},
                {"DiscountRate", money("100")}, {"Amount", money(l[4].toLatin1().constData())}, {"StockID", "01"},
                {"SalerID", "0002"}, {"MinConvert", money(l[3].toLatin1().constData())}});
}

// The day of the fixture in the pickers, from a second after its midnight: the
// figures below leave out the sale at midnight.
void pickDay(FrmFdSale &w, const QDate &day = Day)
{
    w.dtpStart->setDateTime(QDateTime(day, QTime(0, 0, 1)));
    w.dtpEnd->setDateTime(QDateTime(day, QTime(23, 59, 59)));
}

void query(FrmFdSale &w, const QString &key)
{
    w.selectNode(key);
    w.TvwInfo_DblClick();
}

void filter(FrmFdSale &w, const QString &field, const QString &relation, const QString &value)
{
    w.cboField->setCurrentIndex(w.cboField->findText(field));
    w.cboCondition->setCurrentIndex(w.cboCondition->findText(relation));
    w.txtValue->setText(value);
    w.cmdField_Click();
}

QString pdfText(const Rpt::Report &report, const QString &file)
{
    QString error;
    if (!Rpt::exportPdf(report, file, &error))
        return QStringLiteral("<no pdf: %1>").arg(error);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return QStringLiteral("<pdftotext missing: install poppler-utils>");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

class TstExchangeFdSale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void headOfficeReadsBothBranches();
    void openingRunsNoQuery();
    void groupNodeRunsNoneAndResetsTheFilter();
    void everyKind_data();
    void everyKind();
    void dayEdges_data();
    void dayEdges();
    void filteredColumns_data();
    void filteredColumns();
    void margins_data();
    void margins();
    void rejectedStatementKeepsTheRows();
    void memberDetailKeepsEveryLine();
    void quantitiesInTheBaseUnit_data();
    void quantitiesInTheBaseUnit();
    void storesOfOneName_data();
    void storesOfOneName();

    void printOutHeading_data();
    void printOutHeading();
    void printOutAfterAFilter();
    void lossPrintOuts_data();
    void lossPrintOuts();
    void kindsWithoutPrintOut_data();
    void kindsWithoutPrintOut();
    void everyLayoutLaysOut_data();
    void everyLayoutLaysOut();

private:
    FrmFdSale *open();
    // A window open on the day with the rows of one kind.
    FrmFdSale *openOn(const QString &key, const QDate &day = Day);
    QString printed(FrmFdSale &w, const QString &name);

    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<FrmFdSale> m_window;
    QVector<std::pair<Rpt::Report, QString>> m_reports;
};

void TstExchangeFdSale::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    seedHead(conn());
    {
        TestDb db1001(QStringLiteral("b1001")), db1002(QStringLiteral("b1002"));
        Connection b1001(QStringLiteral("b1001")), b1002(QStringLiteral("b1002"));
        db1001.migrate(b1001);
        db1002.migrate(b1002);
        uploadSales(conn(), b1001, b1002, QDir(m_store->env.home()).filePath(QStringLiteral("Send")));
    }
    seedCopies(conn());
}

void TstExchangeFdSale::cleanupTestCase()
{
    m_store.reset();
}

void TstExchangeFdSale::init()
{
    WindowRegistry::clear();
    ExchangeWindows::registerAll();
    gVersion.Edition = 2;
    gSysPara = SysParaInfo();
    gSysPara.ShopName = Shop;
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    m_reports.clear();
    FrmFdSale::onReport = [this](const Rpt::Report &r, const QString &showType) { m_reports.append({r, showType}); };
}

void TstExchangeFdSale::cleanup()
{
    m_window.reset();
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    FrmFdSale::onReport = nullptr;
}

FrmFdSale *TstExchangeFdSale::open()
{
    m_window = std::make_unique<FrmFdSale>();
    m_window->resize(1024, 700);
    m_window->show();
    return m_window.get();
}

FrmFdSale *TstExchangeFdSale::openOn(const QString &key, const QDate &day)
{
    FrmFdSale *w = open();
    pickDay(*w, day);
    query(*w, key);
    return w;
}

// The PDF text of the last print-out handed over.
QString TstExchangeFdSale::printed(FrmFdSale &, const QString &name)
{
    if (m_reports.isEmpty())
        return QStringLiteral("<nothing printed>");
    return pdfText(m_reports.last().first, QDir(m_store->env.home()).filePath(name + QStringLiteral(".pdf")));
}

// 分店信息情况查询 through the menu: 药品零售信息 of both branches with a total
// row, filtered to the first branch, and its preview.
void TstExchangeFdSale::headOfficeReadsBothBranches()
{
    Msg::Script script;
    frmMain *main = frmMain::instance();
    main->resize(1024, 768);
    main->SetMenu();
    main->show();
    QAction *item = main->menuItem(QStringLiteral("MnuFdSale"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("分店信息情况查询"));
    item->trigger();
    auto *w = qobject_cast<FrmFdSale *>(WindowRegistry::find(QStringLiteral("FrmFdSale")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("分店销售管理"));
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(sub);
    QTRY_VERIFY(sub->isMaximized());
    QTRY_COMPARE(sub->size(), main->mdiArea()->viewport()->size());

    pickDay(*w);
    query(*w, QStringLiteral("S"));
    QCOMPARE(script.texts(), QStringList());
    QStringList stores = columnTexts(*w, QStringLiteral("分店名称"));
    stores.sort();
    QCOMPARE(stores, (QStringList{First, First, Second}));
    const int last = w->grdData->rows() - 1;
    QCOMPARE(w->grdData->textMatrix(last, 1), QStringLiteral("合计"));
    QCOMPARE(w->grdData->textMatrix(last, column(*w, QStringLiteral("实收金额"))), QStringLiteral("136.00"));

    filter(*w, QStringLiteral("分店名称"), QStringLiteral("等于"), First);
    // Every control shows within the window at 1024×768.
    QCoreApplication::processEvents();
    for (QWidget *c : w->findChildren<QWidget *>()) {
        if (!c->isVisibleTo(w) || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QVERIFY2(w->rect().contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size())), qPrintable(c->objectName()));
        if (auto *b = qobject_cast<QAbstractButton *>(c))
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(c->objectName()));
    }
    if (const QString shot = qEnvironmentVariable("CORVALIS_SHOT_DIR"); !shot.isEmpty())
        main->grab().save(QDir(shot).filePath(QStringLiteral("FrmFdSale.png")));
    QCOMPARE(columnTexts(*w, QStringLiteral("分店名称")), (QStringList{First, First}));
    QCOMPARE(w->sbFootPanel1->text(), QStringLiteral("当前记录:3行"));
    QCOMPARE(w->sbFootPanel2->text(), QStringLiteral("[分店名称] = '一分店'"));

    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports.last().second, QStringLiteral("Preview"));
    const QString text = printed(*w, QStringLiteral("must"));
    QVERIFY2(text.contains(Shop + QStringLiteral("药品零售信息报表")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("查询条件：从2024-01-15 到2024-01-15")), qPrintable(text));
    QVERIFY2(!text.contains(Second), qPrintable(text));
}

// The window opens on today's range without querying (a sale of today is in
// the copies) and offers no field before its first query.
void TstExchangeFdSale::openingRunsNoQuery()
{
    Msg::Script script;
    FrmFdSale *w = open();
    QCOMPARE(w->grdData->rows(), 2);
    QCOMPARE(w->grdData->textMatrix(1, 1), QString());
    QCOMPARE(w->cboField->count(), 0);
    QCOMPARE(w->dtpStart->dateTime(), QDateTime(QDate::currentDate(), QTime(0, 0, 0)));
    QCOMPARE(w->dtpEnd->dateTime(), QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
    QCOMPARE(w->TvwInfo->currentItem()->text(0), QStringLiteral("药品零售信息"));
    int nodes = 0;
    for (QTreeWidgetItemIterator it(w->TvwInfo); *it; ++it)
        ++nodes;
    QCOMPARE(nodes, 27);

    QStringList buttons;
    for (QAction *a : w->tbrReport->actions())
        buttons << a->text();
    QCOMPARE(buttons, (QStringList{"导出", "预览", "打印", "刷新", "退出"}));

    // 过滤 finds no field; 预览 has nothing to show, 导出 nothing to write.
    w->cmdField_Click();
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(script.texts(), QStringList());
    w->toolButton(QStringLiteral("Init"))->trigger();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("要导出的表中没有数据！")});
    script.clear();

    // The first query lists today's sale.
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    QCOMPARE(columnTexts(*w, QStringLiteral("分店名称")), QStringList{First});
}

// A group node runs no statement: the rows shown stay, the filter bar and the
// filter in force are reset.
void TstExchangeFdSale::groupNodeRunsNoneAndResetsTheFilter()
{
    Msg::Script script;
    FrmFdSale *w = openOn(QStringLiteral("S"));
    filter(*w, QStringLiteral("分店名称"), QStringLiteral("等于"), First);
    const QStringList shown = columnTexts(*w, QStringLiteral("药品编码"));
    script.clear();

    const qint64 sent = conn().statementsSent();
    query(*w, QStringLiteral("H"));
    QCOMPARE(conn().statementsSent(), sent);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请重新选择子信息！")});
    QCOMPARE(columnTexts(*w, QStringLiteral("药品编码")), shown);
    QCOMPARE(w->cboField->currentIndex(), -1);
    QCOMPARE(w->cboCondition->currentIndex(), -1);
    QCOMPARE(w->txtValue->text(), QString());
    QCOMPARE(w->sbFootPanel2->text(), QString());

    // The next condition, joined with 与, stands alone: the old one is gone.
    w->ChkAnd->setChecked(true);
    query(*w, QStringLiteral("S"));
    filter(*w, QStringLiteral("分店名称"), QStringLiteral("等于"), Second);
    QCOMPARE(w->sbFootPanel2->text(), QStringLiteral("[分店名称] = '二分店'"));
    QCOMPARE(columnTexts(*w, QStringLiteral("分店名称")), QStringList{Second});
}

// Every kind over the day: its rows and the total of one of its figures.
void TstExchangeFdSale::everyKind_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("figure");
    QTest::addColumn<QString>("total");
    auto row = [](const char *key, int rows, const char *figure, const char *total) {
        QTest::newRow(key) << QString::fromLatin1(key) << rows << QString::fromUtf8(figure) << QString::fromLatin1(total);
    };
    // Both branches; the sales at midnight and on the next day are outside.
    row("S", 3, "实收金额", "136.00");
    row("T", 2, "退货金额", "24.00");
    row("BS", 1, "成本金额", "74.63");
    row("SY", 1, "成本金额", "20.00");
    row("SL", 2, "销售金额", "124.00");
    row("D", 2, "金额", "136.00");
    row("U", 1, "金额", "12.00");
    row("K", 2, "调拨数量", "7.00");
    // One row a store, drug and margin: 一分店 M1 and M2 (its return inside), 二分店 M2.
    row("Xl", 3, "销售利润", "27.37");
    row("XlY", 2, "销售金额", "112.00");
    row("LC", 1, "提成金额", "2.00");
    row("LCHZ", 1, "提成金额", "2.00");
    row("TCBL", 3, "提成金额", "2.54");
    row("YDHZ", 2, "销售成本", "84.63");
    row("YS", 1, "销售金额", "100.00");
    row("YSZ", 1, "药品金额", "100.00");
    row("YZZ", 1, "赠品金额", "10.00");
    row("YZM", 1, "总赠品积分", "50.00");
    row("JMMx", 1, "调拨金额", "36.00");
}

void TstExchangeFdSale::everyKind()
{
    QFETCH(QString, key);
    QFETCH(int, rows);
    QFETCH(QString, figure);
    QFETCH(QString, total);
    Msg::Script script;
    FrmFdSale *w = openOn(key);
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(w->grdData->rows() - 2, rows);
    const int c = column(*w, figure);
    QVERIFY2(c > 0, qPrintable(headers(*w).join(QLatin1Char(','))));
    QCOMPARE(w->grdData->textMatrix(w->grdData->rows() - 1, c), total);
    // The loss kinds read one view and differ by 操作类型.
    if (key == QLatin1String("BS") || key == QLatin1String("SY"))
        QCOMPARE(columnTexts(*w, QStringLiteral("操作类型")),
                 QStringList{key == QLatin1String("BS") ? QStringLiteral("报损处理") : QStringLiteral("升溢处理")});
}

// A day's query from the window's opening times, on a line list and on a
// grouped kind, before and after a filter: a sale at the day's 00:00:00 or in
// its last second is in it, one at the next day's 00:00:00 is not.
void TstExchangeFdSale::dayEdges_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QDateTime>("sold");
    QTest::addColumn<bool>("listed");
    const QDate day(2024, 2, 20);
    for (const char *key : {"S", "Xl"})
        for (bool filtered : {false, true})
            for (const DayEdges::Edge &e : DayEdges::edges())
                QTest::newRow(qPrintable(QStringLiteral("%1%2, %3").arg(key, filtered ? " filtered" : "", e.name)))
                    << QString::fromLatin1(key) << filtered << DayEdges::at(day, e) << e.inDay;
}

void TstExchangeFdSale::dayEdges()
{
    QFETCH(QString, key);
    QFETCH(bool, filtered);
    QFETCH(QDateTime, sold);
    QFETCH(bool, listed);
    const QDate day(2024, 2, 20);
    // The copies serve every test: the sale goes again, however this one ends.
    struct Gone {
        ~Gone()
        {
            conn().exec(QStringLiteral("DELETE FROM FdSaleFormDetail WHERE Fdid = '1002' AND SaleFormNo = 'SE1'"));
            conn().exec(QStringLiteral("DELETE FROM FdSaleForm WHERE Fdid = '1002' AND SaleFormNo = 'SE1'"));
        }
    } gone;
    copySale(QStringLiteral("1002"), QStringLiteral("SE1"), sold, QString(), {{"M1", "HE", "1", "120", "100"}});
    DayEdges::stamp(conn(), QStringLiteral("FdSaleForm"), QStringLiteral("SaleTime"),
                    QStringLiteral("Fdid = '1002' AND SaleFormNo = 'SE1'"), {}, sold);
    if (QTest::currentTestFailed())
        return;
    Msg::Script script;
    FrmFdSale *w = open();
    w->dtpStart->setDate(day);
    w->dtpEnd->setDate(day);
    query(*w, key);
    if (filtered)
        filter(*w, QStringLiteral("分店名称"), QStringLiteral("等于"), Second);
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(columnTexts(*w, QStringLiteral("分店名称")), listed ? QStringList{Second} : QStringList{});
}

// Columns a filtered result shows where they differ from the unfiltered ones.
void TstExchangeFdSale::filteredColumns_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("unfiltered");
    QTest::addColumn<QStringList>("filtered");
    QTest::newRow("drug profit, 零售毛利率 before the sums")
        << QStringLiteral("Xl")
        << QStringList{"分店名称", "药品编码", "店内码", "柜组", "药品名称", "规格", "生产厂家", "单位", "销售数量",
                       "销售成本", "零售毛利率", "销售金额", "销售利润", "毛利率"}
        << QStringList{"分店名称", "药品编码", "店内码", "柜组", "药品名称", "规格", "生产厂家", "零售毛利率", "单位",
                       "销售数量", "销售成本", "销售金额", "销售利润", "毛利率"};
    QTest::newRow("commission detail without 销售员编号")
        << QStringLiteral("LC")
        << QStringList{"分店名称", "销售员编号", "销售员", "药品编码", "店内码", "药品名称", "规格", "生产厂家", "单位",
                       "提成", "销售数量", "提成金额"}
        << QStringList{"分店名称", "销售员", "药品编码", "店内码", "药品名称", "规格", "生产厂家", "单位", "提成",
                       "销售数量", "提成金额"};
}

void TstExchangeFdSale::filteredColumns()
{
    QFETCH(QString, key);
    QFETCH(QStringList, unfiltered);
    QFETCH(QStringList, filtered);
    Msg::Script script;
    FrmFdSale *w = openOn(key);
    QCOMPARE(headers(*w), unfiltered);
    filter(*w, QStringLiteral("分店名称"), QStringLiteral("等于"), First);
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(headers(*w), filtered);
    QVERIFY(w->grdData->rows() > 2);
    const QStringList stores = columnTexts(*w, QStringLiteral("分店名称"));
    QCOMPARE(QSet<QString>(stores.begin(), stores.end()), QSet<QString>{First});
}

// 毛利率: 100 × profit ÷ sales to two decimals, "0" without profit; the store
// summary's plain quotient is 0 for a store without sales.
void TstExchangeFdSale::margins_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QString>("keyValue");
    QTest::addColumn<QString>("margin");
    auto row = [](const char *name, const char *key, const char *col, const QString &value, const char *margin) {
        QTest::newRow(name) << QString::fromLatin1(key) << QString::fromUtf8(col) << value << QString::fromUtf8(margin);
    };
    row("drug at 25.37 %", "Xl", "药品编码", QStringLiteral("M1"), "25.37%");
    row("no profit", "Xl", "分店名称", Second, "0");
    row("salesperson", "XlY", "分店名称", First, "24.44%");
    row("store without sales", "YDHZ", "分店名称", Second, "0.00");
    row("store quotient", "YDHZ", "分店名称", First, "0.24");
}

void TstExchangeFdSale::margins()
{
    QFETCH(QString, key);
    QFETCH(QString, keyColumn);
    QFETCH(QString, keyValue);
    QFETCH(QString, margin);
    Msg::Script script;
    FrmFdSale *w = openOn(key);
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(cellWhere(*w, keyColumn, keyValue, QStringLiteral("毛利率")), margin);
}

// A statement the database refuses (sums beyond any amount on a day of their
// own): its number and text under "提示"; the rows shown stay.
void TstExchangeFdSale::rejectedStatementKeepsTheRows()
{
    const QDate bad(2024, 2, 1);
    for (const char *no : {"SX1", "SX2"}) {
        put(conn(), QStringLiteral("FdSaleForm"),
            Row{{"Fdid", "1001"}, {"SaleFormNo", no}, {"TotalMoney", 0}, {"UserID", "0002"}, {"SalerID", "0002"},
                {"StockID", "01"}, {"SaleTime", QDateTime(bad, QTime(10, 0))}, {"saletype", "0"}, {"Hyid", ""},
                {"CheckerID", "0002"}, {"CheckDate", QDateTime(bad, QTime(10, 0))}});
        put(conn(), QStringLiteral("FdSaleFormDetail"),
            Row{{"Fdid", "1001"}, {"DetailID", 1}, {"SaleFormNo", no}, {"MediID", "M2"}, {"BatchNo", "B1"},
                {"UnitID", "HE"}, {"CostPrice", 0}, {"SalePrice", 0}, {"Quantity", money("1")},
                {"Amount", Q_INT64_C(5000000000000000000)}, {"StockID", "01"}, {"SalerID", ""}});
    }
    Msg::Script script;
    FrmFdSale *w = openOn(QStringLiteral("S"));
    const QStringList shown = columnTexts(*w, QStringLiteral("实收金额"));
    pickDay(*w, bad);
    query(*w, QStringLiteral("XlY"));
    QCOMPARE(script.shown().size(), 1);
    const Msg::Request &r = script.shown().first();
    QCOMPARE(r.title, QStringLiteral("提示"));
    QCOMPARE(r.icon, int(Msg::Critical));
    QVERIFY2(QRegularExpression(QStringLiteral("^-?\\d+\\S")).match(r.text).hasMatch(), qPrintable(r.text));
    QCOMPARE(columnTexts(*w, QStringLiteral("实收金额")), shown);

    for (const char *no : {"SX1", "SX2"}) {
        conn().exec(QStringLiteral("DELETE FROM FdSaleFormDetail WHERE SaleFormNo = ?"), {QString::fromLatin1(no)});
        conn().exec(QStringLiteral("DELETE FROM FdSaleForm WHERE SaleFormNo = ?"), {QString::fromLatin1(no)});
    }
}

// Title and condition line of a print-out: the store's name and the layout
// name, the range by its dates only; 打印 hands the same report to the printer.
void TstExchangeFdSale::quantitiesInTheBaseUnit_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("药品销售利润信息") << QStringLiteral("Xl");
    QTest::newRow("按药品利润比例提成报表") << QStringLiteral("TCBL");
}

// A sale of 1 盒 and 10 片 of one drug (盒x10板x12片): one row of 1.0833 盒,
// summed in tablets and converted once, not 11.
void TstExchangeFdSale::quantitiesInTheBaseUnit()
{
    QFETCH(QString, key);
    const QDate day(2024, 2, 12);
    copySale(QStringLiteral("1001"), QStringLiteral("SFU1"), QDateTime(day, QTime(9, 0)), QString(),
             {{"M1", "HE", "1", "120", "100"}, {"M1", "PI", "10", "10", "8.33"}});
    // Twelve tablets sold one at a time add up to one tenth of a box exactly.
    for (int i = 0; i < 12; ++i)
        copySale(QStringLiteral("1002"), QStringLiteral("SFU%1").arg(i + 10), QDateTime(day, QTime(10, i)), QString(),
                 {{"M1", "PI", "1", "1", "0.83"}});
    Msg::Script script;
    FrmFdSale *w = openOn(key, day);
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(w->grdData->rows() - 2, 2);
    QCOMPARE(cellWhere(*w, QStringLiteral("分店名称"), First, QStringLiteral("销售数量")), QStringLiteral("1.0833"));
    QCOMPARE(cellWhere(*w, QStringLiteral("分店名称"), First, QStringLiteral("单位")), QStringLiteral("盒"));
    QCOMPARE(cellWhere(*w, QStringLiteral("分店名称"), Second, QStringLiteral("销售数量")), QStringLiteral("0.10"));
    const int c = column(*w, QStringLiteral("销售数量"));
    QCOMPARE(w->grdData->cellMoney(w->grdData->rows() - 1, c), StoreFixture::m("1.1833"));
    // The money columns stay as they are.
    QCOMPARE(cellWhere(*w, QStringLiteral("分店名称"), First, QStringLiteral("销售金额")), QStringLiteral("108.33"));
    // What the window holds for print and export is the exact quantity.
    const RowSet &rs = w->recordset();
    const int q = rs.columnIndex(QStringLiteral("销售数量"));
    Money sum;
    for (int r = 0; r < rs.count(); ++r)
        sum += rs.value(r, q).value<Money>();
    QCOMPARE(sum, StoreFixture::m("1.1833"));
    conn().exec(QStringLiteral("DELETE FROM FdSaleFormDetail WHERE SaleFormNo LIKE 'SFU%'"));
    conn().exec(QStringLiteral("DELETE FROM FdSaleForm WHERE SaleFormNo LIKE 'SFU%'"));
}

void TstExchangeFdSale::storesOfOneName_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("figure");
    QTest::addColumn<QStringList>("values");
    const QStringList money{QStringLiteral("200.00"), QStringLiteral("300.00")};
    const QStringList commission{QStringLiteral("4.00"), QStringLiteral("6.00")};
    QTest::newRow("药品销售利润信息") << QStringLiteral("Xl") << QStringLiteral("销售金额") << money;
    QTest::newRow("营业员销售利润信息") << QStringLiteral("XlY") << QStringLiteral("销售金额") << money;
    QTest::newRow("销售员提成明细信息") << QStringLiteral("LC") << QStringLiteral("提成金额") << commission;
    QTest::newRow("销售员提成汇总信息") << QStringLiteral("LCHZ") << QStringLiteral("提成金额") << commission;
    QTest::newRow("按药品利润比例提成报表") << QStringLiteral("TCBL") << QStringLiteral("销售金额") << money;
    QTest::newRow("分店店销售汇总信息") << QStringLiteral("YDHZ") << QStringLiteral("销售金额") << money;
    QTest::newRow("会员销售汇总信息") << QStringLiteral("YS") << QStringLiteral("销售金额") << money;
}

// Stores 3001 and 3002 both named 城南店, selling 3 and 2 boxes: every kind
// that counts by store shows them apart, one row a store.
void TstExchangeFdSale::storesOfOneName()
{
    QFETCH(QString, key);
    QFETCH(QString, figure);
    QFETCH(QStringList, values);
    const QDate day(2024, 2, 11);
    const QString name = QStringLiteral("城南店");
    for (const char *fd : {"3001", "3002"}) {
        put(conn(), QStringLiteral("FdInfo"), Row{{"FdID", fd}, {"FdName", name}, {"FdType", 0}});
        put(conn(), QStringLiteral("FdUsers"), Row{{"Fdid", fd}, {"UserID", "0002"}, {"UserName", "李四"}, {"Enable", 1}});
    }
    copySale(QStringLiteral("3001"), QStringLiteral("SFN1"), QDateTime(day, QTime(9, 0)), QStringLiteral("H1"),
             {{"M1", "HE", "3", "360", "300"}});
    copySale(QStringLiteral("3002"), QStringLiteral("SFN1"), QDateTime(day, QTime(10, 0)), QStringLiteral("H1"),
             {{"M1", "HE", "2", "240", "200"}});
    Msg::Script script;
    FrmFdSale *w = openOn(key, day);
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(columnTexts(*w, QStringLiteral("分店名称")), (QStringList{name, name}));
    QStringList got = columnTexts(*w, figure);
    got.sort();
    QCOMPARE(got, values);
    for (const char *table : {"FdSaleFormDetail", "FdSaleForm", "FdUsers"})
        conn().exec(QStringLiteral("DELETE FROM %1 WHERE Fdid IN ('3001', '3002')").arg(QLatin1String(table)));
    conn().exec(QStringLiteral("DELETE FROM FdInfo WHERE FdID IN ('3001', '3002')"));
}

void TstExchangeFdSale::printOutHeading_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    auto row = [](const char *name, const char *key, const char *button, const char *title, const char *caption) {
        QTest::newRow(name) << QString::fromLatin1(key) << QString::fromLatin1(button) << QString::fromUtf8(title)
                            << QString::fromUtf8(caption);
    };
    row("retail sales, preview", "S", "Preview", "药品零售信息报表", "药品零售信息报表");
    row("retail sales, print", "S", "Print", "药品零售信息报表", "药品零售信息报表");
    row("commission detail", "LC", "Preview", "销售员提成明细信息报表", "销售员提成信息报表");
    row("member gifts", "YZM", "Preview", "会员赠品明细信息报表", "会员赠品明细信息报表");
}

void TstExchangeFdSale::printOutHeading()
{
    QFETCH(QString, key);
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, caption);
    Msg::Script script;
    FrmFdSale *w = openOn(key);
    w->toolButton(button)->trigger();
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports.last().second, button);
    QCOMPARE(m_reports.last().first.caption, caption);
    const QString text = printed(*w, key);
    QVERIFY2(text.contains(Shop + title), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("查询条件：从2024-01-15 到2024-01-15")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("00:00:01")) && !text.contains(QStringLiteral("23:59:59 ")), qPrintable(text));
}

// After a filter the print-out holds only the filtered rows.
void TstExchangeFdSale::printOutAfterAFilter()
{
    Msg::Script script;
    FrmFdSale *w = openOn(QStringLiteral("S"));
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QVERIFY(printed(*w, QStringLiteral("all")).contains(Second));
    filter(*w, QStringLiteral("分店名称"), QStringLiteral("等于"), Second);
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(m_reports.size(), 2);
    const QString text = printed(*w, QStringLiteral("filtered"));
    QVERIFY2(text.contains(Second) && !text.contains(First), qPrintable(text));
}

// The loss print-outs: their own titles, no condition line, the two sums
// under "合计金额：(元)".
void TstExchangeFdSale::lossPrintOuts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("retailSum");
    QTest::addColumn<QString>("costSum");
    QTest::newRow("loss") << QStringLiteral("BS") << QStringLiteral("分店药品报损信息报表") << QStringLiteral("12.00")
                          << QStringLiteral("74.63");
    QTest::newRow("overflow") << QStringLiteral("SY") << QStringLiteral("分店药品升溢信息报表") << QStringLiteral("24.00")
                              << QStringLiteral("20.00");
}

void TstExchangeFdSale::lossPrintOuts()
{
    QFETCH(QString, key);
    QFETCH(QString, title);
    QFETCH(QString, retailSum);
    QFETCH(QString, costSum);
    Msg::Script script;
    FrmFdSale *w = openOn(key);
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports.last().first.caption, title);
    const QString text = printed(*w, key);
    QVERIFY2(text.contains(Shop + title), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("查询条件")), qPrintable(text));
    const QString footer = text.mid(text.indexOf(QStringLiteral("合计金额：(元)")));
    QVERIFY2(text.contains(QStringLiteral("合计金额：(元)")), qPrintable(text));
    QVERIFY2(footer.contains(retailSum) && footer.contains(costSum), qPrintable(footer));
}

// A member's bill with the same drug from two batches at the same price and
// quantity: both lines are listed and both count in the total.
void TstExchangeFdSale::memberDetailKeepsEveryLine()
{
    const QDate day(2024, 1, 20);
    const QDateTime time(day, QTime(10, 0));
    put(conn(), QStringLiteral("FdSaleForm"),
        Row{{"Fdid", "1001"}, {"SaleFormNo", "SFB"}, {"TotalMoney", money("24")}, {"PayMoney", money("24")},
            {"ChargeMoney", money("0")}, {"DiscountMoney", money("0")}, {"EraseMoney", money("0")}, {"UserID", "0002"},
            {"SalerID", "0002"}, {"StockID", "01"}, {"SaleTime", time}, {"saletype", "0"}, {"Hyid", "H1"},
            {"CheckerID", "0002"}, {"CheckDate", time}});
    int id = 0;
    for (const char *batch : {"B1", "B2"})
        put(conn(), QStringLiteral("FdSaleFormDetail"),
            Row{{"Fdid", "1001"}, {"DetailID", ++id}, {"SaleFormNo", "SFB"}, {"MediID", "M2"}, {"BatchNo", batch},
                {"UnitID", "HE"}, {"CostPrice", money("10")}, {"SalePrice", money("12")}, {"Quantity", money("1")},
                {"DiscountRate", money("100")}, {"Amount", money("12")}, {"StockID", "01"}, {"SalerID", ""}});
    Msg::Script script;
    FrmFdSale *w = openOn(QStringLiteral("YSZ"), day);
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(w->grdData->rows() - 2, 2);
    QCOMPARE(w->grdData->textMatrix(w->grdData->rows() - 1, column(*w, QStringLiteral("药品金额"))),
             QStringLiteral("24.00"));
}

// Kinds without a print-out, group nodes and a window before its first query
// show and print nothing.
void TstExchangeFdSale::kindsWithoutPrintOut_data()
{
    QTest::addColumn<QString>("queried");
    QTest::addColumn<QString>("selected");
    auto row = [](const char *name, const char *queried, const char *selected) {
        QTest::newRow(name) << QString::fromLatin1(queried) << QString::fromLatin1(selected);
    };
    row("profit share", "TCBL", "TCBL");
    row("store summary", "YDHZ", "YDHZ");
    row("franchise transfers", "JMMx", "JMMx");
    row("group node", "S", "H");
    row("root", "S", "F");
    row("before the first query", "", "S");
    row("rows lacking the layout's columns", "D", "S");
    // Rows of another kind that happen to hold the layout's columns.
    row("losses shown, overflows selected", "BS", "SY");
    row("commission detail shown, its summary selected", "LC", "LCHZ");
}

void TstExchangeFdSale::kindsWithoutPrintOut()
{
    QFETCH(QString, queried);
    QFETCH(QString, selected);
    Msg::Script script;
    FrmFdSale *w = open();
    pickDay(*w);
    if (!queried.isEmpty())
        query(*w, queried);
    w->selectNode(selected);
    w->toolButton(QStringLiteral("Preview"))->trigger();
    w->toolButton(QStringLiteral("Print"))->trigger();
    QVERIFY(m_reports.isEmpty());
}

// Every delivered layout name lays its designer out without a complaint of
// the engine, each delivered column printed where the rows hold it.
void TstExchangeFdSale::everyLayoutLaysOut_data()
{
    QTest::addColumn<QString>("kind");
    const QStringList kinds{"药品零售信息",     "药品零退信息",     "分店库存结算信息", "分店日结算信息",
                            "收银员结算信息",   "日库存变动信息",   "药品销售利润信息", "营业员销售利润信息",
                            "销售员提成明细信息", "销售员提成汇总信息", "会员销售汇总信息", "会员销售明细信息",
                            "会员赠品汇总信息", "会员赠品明细信息", "药品报损信息",     "药品升溢信息"};
    for (const QString &k : kinds)
        QTest::newRow(qPrintable(k)) << k;
    QCOMPARE(FdSaleLayouts::layoutNames().size(), kinds.size());
}

void TstExchangeFdSale::everyLayoutLaysOut()
{
    QFETCH(QString, kind);
    const FdSalePrint::Layout *layout = FdSalePrint::layoutOf(kind);
    QVERIFY(layout);
    QVERIFY(FdSaleLayouts::layoutNames().contains(QString::fromUtf8(layout->rptName)));
    // One row holding every column the designer can print.
    const RowSet cols = conn().query(QStringLiteral("SELECT ColID, IsShow FROM formatrpt WHERE RptName = ? ORDER BY Sort"),
                                     {QString::fromUtf8(layout->rptName)});
    QVERIFY(cols.count() > 0);
    QStringList names;
    QVector<QVariant> values;
    for (int r = 0; r < cols.count(); ++r) {
        names << cols.text(r, QStringLiteral("ColID")).trimmed();
        values << QStringLiteral("1");
    }
    Msg::Script script;
    const Rpt::Report report = FdSalePrint::build(*layout, RowSet(names, {values}), QStringLiteral("2024-01-15"),
                                                  QStringLiteral("2024-01-15"), Shop);
    QCOMPARE(script.texts(), QStringList());
    const Rpt::Section *data = report.findSection(QStringLiteral("Section1"));
    QVERIFY(data);
    for (int r = 0; r < cols.count(); ++r) {
        const Rpt::Control *txt = data->find(QStringLiteral("txt") + names.at(r));
        QVERIFY2(txt, qPrintable(names.at(r)));
        QCOMPARE(txt->visible, cols.text(r, QStringLiteral("IsShow")).trimmed() != QLatin1String("N"));
    }
}

QTEST_MAIN(TstExchangeFdSale)
#include "tst_exchange_fdsale.moc"
