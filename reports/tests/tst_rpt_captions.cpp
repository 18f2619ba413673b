// Every report kind that prints, printed on its own road (its query, its
// print hook, its layout as its settings lay it out) over a store of a
// year's bills: no caption on the paper is a field name, with the columns as
// delivered and with every column switched on. The by-drug print-outs are
// read back from their PDF.
#include "BenchStore.h"
#include "DataEnv.h"
#include "Globals.h"
#include "LayoutCheck.h"
#include "MessageService.h"
#include "ReportKinds.h"
#include "ReportTestSupport.h"
#include "RptPaginate.h"
#include "RptRender.h"
#include "StockSaleKindsPrint.h"
#include "TestSupport.h"
#include "WindowCatalog.h"
#include "WindowRegistry.h"
#include "modReport.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
const QString Shop = QStringLiteral("康宁药房");
const QString Start = QStringLiteral("2025-01-01 00:00:00");
const QString End = QStringLiteral("2025-12-31 23:59:59");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

struct Output {
    int mode = 0;
    Rpt::Report report;
    RowSet rows;
};
}

class TestRptCaptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyKindPrintsCaptions_data();
    void everyKindPrintsCaptions();
    void byDrugPrintsReadAsCaptions_data();
    void byDrugPrintsReadAsCaptions();

private:
    // The kind's rows of the year, then its preview as the window asks for it.
    bool print(int kind, Output &out, QString &failure);

    std::unique_ptr<TestStore> m_store;
    QVector<Output> m_outputs;
};

void TestRptCaptions::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    BenchStore::generate(c, 60, 300);
    BenchStore::generateHistory(c, QDate(2025, 1, 1), 100);
    registerAllWindows();
    // The plan kinds ask how many days; every row prints.
    StockSaleKindsPrint::askDays = [](const QString &, const QString &) { return std::optional<int>(0); };
}

void TestRptCaptions::cleanupTestCase()
{
    StockSaleKindsPrint::askDays = nullptr;
    m_store.reset();
}

void TestRptCaptions::init()
{
    ReportTestSupport::signIn(Shop, QStringLiteral("0001"));
    m_outputs.clear();
    modReport::onOutput = [this](int mode, const Rpt::Report &r, const RowSet &rows) { m_outputs.append({mode, r, rows}); };
}

void TestRptCaptions::cleanup()
{
    modReport::onOutput = nullptr;
}

bool TestRptCaptions::print(int kind, Output &out, QString &failure)
{
    const ReportKinds::Kind *k = ReportKinds::find(kind);
    modReport::Call query;
    query.mode = 2;
    query.kind = kind;
    query.caption = k->caption;
    query.start = Start;
    query.end = End;
    if (!modReport::callRoutine(query)) {
        failure = QStringLiteral("query: ") + query.failure;
        return false;
    }
    modReport::Call preview = query;
    preview.mode = 3;
    // The rows as the window holds them: amounts as Money.
    preview.rs = std::move(query.rs).withMoney(k->definition.moneyColumns);
    m_outputs.clear();
    if (!modReport::callRoutine(preview)) {
        failure = QStringLiteral("preview: ") + preview.failure;
        return false;
    }
    if (m_outputs.size() != 1) {
        failure = QStringLiteral("%1 outputs").arg(m_outputs.size());
        return false;
    }
    out = m_outputs.first();
    return true;
}

void TestRptCaptions::everyKindPrintsCaptions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("everyColumn");
    int kinds = 0;
    for (int kind : ReportKinds::allKinds()) {
        const ReportKinds::Kind *k = ReportKinds::find(kind);
        if (!k || k->printText == ReportKinds::KindText::NoOutput)
            continue;
        const modReport::PrintHook *hook = modReport::printHook(kind);
        if (k->definition.designer.isEmpty() && !(hook && hook->build))
            continue;
        QTest::addRow("%d %s", kind, qPrintable(k->caption)) << kind << false;
        QTest::addRow("%d %s, every column", kind, qPrintable(k->caption)) << kind << true;
        ++kinds;
    }
    // The purchase, stock, sales and profit families print some eighty kinds.
    QVERIFY2(kinds > 50, qPrintable(QString::number(kinds)));
}

void TestRptCaptions::everyKindPrintsCaptions()
{
    QFETCH(int, kind);
    QFETCH(bool, everyColumn);
    Msg::Script script;
    Connection &c = conn();
    if (everyColumn) {
        c.begin();
        c.exec(QStringLiteral("UPDATE formatrpt SET IsShow = 'Y' WHERE IsShow IS NULL OR UPPER(IsShow) NOT IN ('S', 'Y')"));
    }
    const auto undo = qScopeGuard([&] {
        if (everyColumn)
            c.rollback();
    });
    Output out;
    QString failure;
    QVERIFY2(print(kind, out, failure), qPrintable(failure + QLatin1Char('\n') + script.texts().join(QLatin1Char('\n'))));
    QCOMPARE(out.mode, 3);
    const Rpt::Report &r = out.report;
    // The field names this print-out could show: the rows', its designer's,
    // and the column ids of the layout its settings are stored under.
    QStringList columns = LayoutCheck::boundFields(r) + out.rows.columns();
    const RowSet ids = c.query(QStringLiteral("SELECT ColID FROM formatrpt WHERE RptName = ? AND RptType = 'P'"),
                               {r.tag.isEmpty() ? ReportKinds::find(kind)->definition.layoutName : r.tag});
    for (int i = 0; i < ids.count(); ++i)
        columns << ids.value(i, 0).toString().trimmed();
    const Rpt::PlacedDocument doc = Rpt::paginate(r);
    QVERIFY(!doc.pages.isEmpty());
    // The print-out carries its column captions at all.
    int captions = 0;
    for (const Rpt::PlacedItem &it : doc.pages.first().items)
        captions += it.label && it.control.startsWith(QLatin1String("lbl"), Qt::CaseInsensitive) && !it.text.trimmed().isEmpty();
    QVERIFY2(captions > 0, qPrintable(r.name));
    const QStringList faults = LayoutCheck::fieldNameCaptions(doc, columns);
    QVERIFY2(faults.isEmpty(), qPrintable(r.name + QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
}

// The print-outs whose designers bind ClsName, UnitName and FacName, read
// back from their PDF: the captions of those columns as the windows show them.
void TestRptCaptions::byDrugPrintsReadAsCaptions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("11 orders by drug") << 11 << QStringList{"药品类别", "单位", "生产厂商"};
    QTest::newRow("14 orders by supplier and drug") << 14 << QStringList{"单位", "生产厂商"};
    QTest::newRow("21 receipts by drug") << 21 << QStringList{"药品类别", "单位", "生产厂商"};
    QTest::newRow("31 returns by drug") << 31 << QStringList{"药品类别", "单位", "生产厂商"};
    QTest::newRow("34 returns by supplier and drug") << 34 << QStringList{"单位"};
    QTest::newRow("81 profit by drug") << 81 << QStringList{"药品类别", "生产厂商"};
    QTest::newRow("83 retail profit by drug") << 83 << QStringList{"药品类别", "生产厂商"};
    QTest::newRow("84 wholesale profit by drug") << 84 << QStringList{"药品类别", "生产厂商"};
}

void TestRptCaptions::byDrugPrintsReadAsCaptions()
{
    QFETCH(int, kind);
    QFETCH(QStringList, captions);
    Msg::Script script;
    Output out;
    QString failure;
    QVERIFY2(print(kind, out, failure), qPrintable(failure));
    QTemporaryDir dir;
    const QString text = ReportTestSupport::pdfText(out.report, dir.filePath(QStringLiteral("kind.pdf")));
    QVERIFY2(text.contains(Shop + ReportKinds::find(kind)->caption), qPrintable(text));
    for (const QString &caption : captions)
        QVERIFY2(text.contains(caption), qPrintable(caption + QStringLiteral(" missing in:\n") + text));
    for (const char *field : {"ClsName", "UnitName", "FacName", "CustomID"})
        QVERIFY2(!text.contains(QLatin1String(field), Qt::CaseInsensitive),
                 qPrintable(QLatin1String(field) + QStringLiteral(" printed in:\n") + text));
    QVERIFY(script.shown().isEmpty());
}

QTEST_MAIN(TestRptCaptions)
#include "tst_rpt_captions.moc"
