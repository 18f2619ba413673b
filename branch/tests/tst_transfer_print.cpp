// The print-outs of a transfer to a store, on the engine under test, written
// to PDF and read back as text: the bill grouped by receiving location with
// its subtotals and totals, the herbal dispensing record, and the boxed
// settlement sheet of a franchise store (only when the workstation asks for
// it), over as many pages as its lines need.
#include "DataEnv.h"
#include "LayoutCheck.h"
#include "RptPaginate.h"
#include "Globals.h"
#include "MessageService.h"
#include "RptRender.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "TransferFixture.h"
#include "TransferPrint.h"
#include "modFunction.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using StoreFixture::m;

namespace {
// Twenty characters, with 20261214 after the prefix: the same day as billDate in inputs() and the
// dates storeBill writes, so number and printed date agree.
const QString Bill = QStringLiteral("FD202612140000011000");

// Tests fill this by position, and quantity and batchPrice have the same type, so swapping them
// still compiles. The transfer amount would not change, but retail would: 3 boxes at 10 give 30
// and 36, swapped they give 30 and 120.
struct Line {
    QString mediId;
    QString batch;
    Money quantity;
    Money batchPrice;
    // The receiving location. It goes into the line's StockID and is what the bill groups by; the
    // sending room is '02' for all lines.
    QString toLocation;
};

// A checked transfer as the server stores it: line amounts by the one
// routine, the header's total their sum.
void storeBill(Connection &c, const QString &formNo, const QString &toFd, const QVector<Line> &lines)
{
    // Summed in the loop, which is why the header is inserted after its lines: DcMoney has to be
    // the sum of the amounts as stored.
    Money total;
    for (const Line &l : lines) {
        const Money batchMoney = Money::lineAmount(l.batchPrice, l.quantity);
        total += batchMoney;
        // Retail is fixed at 12 and cost at 6, so a test can work out the amounts from quantity
        // and transfer price alone. Three boxes at 10 store SaleMoney 36, BatchMoney 30 and
        // CostMoney 18. The values must follow the column order: sale, batch, cost, first the
        // prices and then the amounts.
        c.exec(QStringLiteral("INSERT INTO FdTransFormDetail (TransFormNo, MediID, BatchNo, UnitID, Quantity, SalePrice, "
                              "BatchPrice, CostPrice, SaleMoney, BatchMoney, CostMoney, UsefulDate, StockID, FromStockID, "
                              "UserID) VALUES (?, ?, ?, 'HE', ?, ?, ?, ?, ?, ?, ?, '2028-06-30', ?, '02', '0002')"),
               {formNo, l.mediId, l.batch, l.quantity.toStored(), m("12").toStored(), l.batchPrice.toStored(),
                m("6").toStored(), Money::lineAmount(m("12"), l.quantity).toStored(), batchMoney.toStored(),
                Money::lineAmount(m("6"), l.quantity).toStored(), l.toLocation});
    }
    // A filled CheckerID is what makes this a checked bill. The rows are written directly, so no
    // stock is needed or booked, unlike in printsWhatTheServerStored.
    c.exec(QStringLiteral("INSERT INTO FdTransForm (TransFormNo, FromStockID, FromFd, ToFd, Memo, UserID, CreateDate, "
                          "CheckerID, CheckDate, DcMoney) VALUES (?, '', '1000', ?, '', '0002', ?, '0002', ?, ?)"),
           {formNo, toFd, QDateTime(QDate(2026, 12, 14), QTime(9, 30)), QDateTime(QDate(2026, 12, 14), QTime(9, 31)),
            total.toStored()});
}

// Runs the external pdftotext tool, which must be on the path; the closing "-" sends the text to
// standard output. Runs of blanks and tabs shrink to one space, while line breaks and form feeds
// stay, and the page tests split on those form feeds.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // The result is not looked at: if the tool does not start, the text is empty and the caller's
    // search for expected words fails.
    p.waitForFinished(30000);
    // Words keep their order; the gaps between them are of no interest.
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
}

// QVERIFY cannot be used in a function that returns a value, so a failed export comes back as
// text. The caller then shows the reason in its "missing in" message.
QString reportText(const Rpt::Report &r, const QString &path)
{
    QString error;
    if (!Rpt::exportPdf(r, path, &error))
        return QStringLiteral("PDF failed: ") + error;
    return pdfText(path);
}

// toStore has the form "number-name", as in "1001-一分店". The caption is not the printed title:
// herbalRecord finds it again as the report's tag.
TransferPrint::Inputs inputs(const QString &toStore)
{
    TransferPrint::Inputs in;
    in.formNo = Bill;
    in.billDate = QDate(2026, 12, 14);
    in.title = QStringLiteral("测试药房配送单");
    in.users = QStringLiteral("0002-张三");
    in.toStore = toStore;
    in.caption = QStringLiteral("分店调拨管理");
    return in;
}
}

// Each test gets its own store, message script and sheet path from init(), and cleanup() takes
// them down again. Settings, the preview hook and the sheet path are global, so init() has to set
// them anew or one test would change the next.
class TestTransferPrint : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init() and cleanup() around every test function, and around every row of a
    // data-driven one, so each row starts without a sheet file.
    void init();
    void cleanup();

    void billGroupsByLocation();
    void billColumnsApart();
    void herbalRecord();
    void sheetOnlyForFranchiseWhenAsked_data();
    void sheetOnlyForFranchiseWhenAsked();
    void sheetRunsOverPages();
    void sheetPagesAtCapacity_data();
    void sheetPagesAtCapacity();
    void sheetWithoutLines();
    void printsWhatTheServerStored();

private:
    // The reference is good only as long as m_store holds the same store; after replacing the
    // store, fetch it again.
    Connection &conn() { return m_store->conn(); }
    // The path belongs to the current store's environment. When m_store is replaced the path must
    // be handed to SetDjTextPdf again.
    QString sheetPdf() const { return m_store->env.file(QStringLiteral("sheet.pdf")); }
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<Msg::Script> m_script;
};

void TestTransferPrint::init()
{
    m_store = std::make_unique<TestStore>();
    m_script = std::make_unique<Msg::Script>();
    Connection &c = conn();
    StoreFixture::seedUnitsAndUser(c);
    // The second maker's name has 22 letters, so the sheet's cut to 14 shows: it must end at N.
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂'), "
                          "('F2', 'ABCDEFGHIJKLMNOPQRSTUV')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('02', '西药库', 2), "
                          "('05', '分店西药区', 2), ('06', '分店中药区', 2)"));
    // FdType decides who gets a settlement sheet: 2001 with type 2 does, 1001 with type 0 does
    // not.
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1001', '一分店', 0, 0), "
                          "('2001', '加盟店', 2, 0)"));
    // D01 has location number A2 and D02 has A1, the reverse of their drug numbers. A print-out
    // sorted by drug number, or left in the order of insertion, would therefore fail the order
    // checks.
    StoreFixture::addDrug(c, QStringLiteral("D01"), {{QStringLiteral("HelpWord2"), QStringLiteral("N01")}, {QStringLiteral("Hwh"), QStringLiteral("A2")}});
    StoreFixture::addDrug(c, QStringLiteral("D02"), {{QStringLiteral("HelpWord2"), QStringLiteral("N02")}, {QStringLiteral("Hwh"), QStringLiteral("A1")}});
    StoreFixture::addDrug(c, QStringLiteral("D03"),
                          {{QStringLiteral("HelpWord2"), QStringLiteral("N03")}, {QStringLiteral("Hwh"), QStringLiteral("B1")}});
    // Ten characters, two more than the sheet prints, so the cut must drop the last two.
    c.exec(QStringLiteral("UPDATE MediInfo SET MediName = '阿莫西林胶囊缓释片剂', FactID = 'F2' WHERE MediID = 'D03'"));
    gSysPara.ShopName = QStringLiteral("测试药房");
    // Off by default; tests that want the sheet through printTransferBill turn it on themselves.
    gSysPara.PrintFdDbJsd = 0;
    gCurUser.UserID = QStringLiteral("0002");
    SetDjTextPdf(sheetPdf());
    TransferPrint::onPreview = nullptr;
}

void TestTransferPrint::cleanup()
{
    // Checked while the script still exists. A failing QVERIFY leaves the function at once, so the
    // steps below run only when there are no violations.
    QVERIFY(m_script->violations().isEmpty());
    SetDjTextPdf(QString());
    // The hooks capture locals of the test by reference, and those are gone once the test function
    // has returned, so the hook must not outlive it.
    TransferPrint::onPreview = nullptr;
    m_script.reset();
    m_store.reset();
}

// Two receiving locations: two groups, each with its lines in location-number
// order and its subtotals at retail and transfer price; the totals once.
void TestTransferPrint::billGroupsByLocation()
{
    storeBill(conn(), Bill, QStringLiteral("1001"),
              {{QStringLiteral("D01"), QStringLiteral("B1"), m("2"), m("10"), QStringLiteral("05")},
               {QStringLiteral("D02"), QStringLiteral("B2"), m("3"), m("10"), QStringLiteral("05")},
               {QStringLiteral("D03"), QStringLiteral("B3"), m("4"), m("7.5"), QStringLiteral("06")}});
    const Rpt::Report r = TransferPrint::transferBill(conn(), inputs(QStringLiteral("1001-一分店")));
    QVERIFY(m_script->shown().isEmpty());
    // The title over the middle of the row; one wider than the row at the left edge.
    const Rpt::Control &title = *const_cast<Rpt::Report &>(r).findControl(QStringLiteral("ShopName"));
    // Shows that the title was moved away from the left edge; the wide title below is the opposite
    // case.
    QVERIFY2(title.left > 3000, qPrintable(QString::number(title.left)));
    TransferPrint::Inputs wide = inputs(QStringLiteral("1001-一分店"));
    // Sixty full-width characters are wider than the row. Centring alone would put the left edge
    // below zero, so the expected value is exactly 0.
    wide.title = QString(60, QChar(0x836F));
    QCOMPARE(TransferPrint::transferBill(conn(), wide).control(QStringLiteral("ShopName")).left, 0);
    const QString text = reportText(r, m_store->env.file(QStringLiteral("bill.pdf")));
    for (const QString &t : {QStringLiteral("测试药房配送单"), QStringLiteral("单号：") + Bill, QStringLiteral("日期：2026-12-14"),
                             QStringLiteral("目的分店：1001-一分店"), QStringLiteral("开票员:0002"), QStringLiteral("验收结论：口 合格")})
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text));
    // One subtotal line for each receiving location, 05 and 06, and a single total for the bill.
    QCOMPARE(text.count(QStringLiteral("小计金额：(元)")), 2);
    QCOMPARE(text.count(QStringLiteral("合计金额：(元)")), 1);
    // Group 05: D02 (A1) before D01 (A2), retail 60.00, transfer 50.00; group 06: retail 48.00, transfer 30.00.
    const QStringList order{QStringLiteral("05-分店西药区"), QStringLiteral("药品D02"), QStringLiteral("药品D01"),
                            QStringLiteral("60.00"),        QStringLiteral("50.00"),   QStringLiteral("06-分店中药区"),
                            QStringLiteral("阿莫西林胶囊缓释片剂"), QStringLiteral("48.00"), QStringLiteral("30.00"),
                            QStringLiteral("108.00"),       QStringLiteral("80.00")};
    // Each search starts behind the previous hit, so a text counts only if it follows the one
    // before it. The 30.00 of D02's own line cannot stand in for the subtotal of group 06, because
    // that one is looked for after 48.00.
    qsizetype at = 0;
    for (const QString &t : order) {
        const qsizetype next = text.indexOf(t, at);
        QVERIFY2(next >= 0, qPrintable(t + QStringLiteral(" out of order in:\n") + text));
        at = next + t.size();
    }
}

// The bill as it prints, with a specification that fills its column beside a
// maker's name: no two texts run together or overlap, none leaves its cell.
void TestTransferPrint::billColumnsApart()
{
    Connection &c = conn();
    // D01 and D02 get a long specification directly beside this maker, while D03 keeps its
    // ten-character name and the 22-letter maker, so several columns are under pressure at once.
    c.exec(QStringLiteral("UPDATE Factory SET FactoryName = '恒泰康药业有限公司' WHERE FactoryID = 'F1'"));
    c.exec(QStringLiteral("UPDATE MediInfo SET Spec = '0.125g*24粒', FactID = 'F1' WHERE MediID IN ('D01', 'D02')"));
    storeBill(c, Bill, QStringLiteral("1001"),
              {{QStringLiteral("D01"), QStringLiteral("B1"), m("2"), m("10"), QStringLiteral("05")},
               {QStringLiteral("D02"), QStringLiteral("B2"), m("3"), m("10"), QStringLiteral("05")},
               {QStringLiteral("D03"), QStringLiteral("B3"), m("4"), m("7.5"), QStringLiteral("06")}});
    const Rpt::Report r = TransferPrint::transferBill(c, inputs(QStringLiteral("1001-一分店")));
    const QString pdf = m_store->env.file(QStringLiteral("columns.pdf"));
    QString error;
    QVERIFY2(Rpt::exportPdf(r, pdf, &error), qPrintable(error));
    // Setting the variable to a file path keeps a copy of the PDF. This comes before the layout
    // checks, so a failing page can be looked at too. QFile::copy does not overwrite an existing
    // file.
    if (!qEnvironmentVariableIsEmpty("CORVALIS_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("CORVALIS_KEEP_PDF"));
    // Works on the paginated report rather than on the PDF, so it sees the positions of the texts;
    // the text search that follows checks the exported file.
    const QStringList faults = LayoutCheck::faults(Rpt::paginate(r), r.page);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // pdfText leaves one space where there was a gap. If specification and maker ran together
    // there would be no space and the search would fail.
    QVERIFY2(pdfText(pdf).contains(QStringLiteral("0.125g*24粒 恒泰康药业有限公司")), qPrintable(pdfText(pdf)));
}

void TestTransferPrint::herbalRecord()
{
    // D02 goes to location 06 and D01 to 05, yet D02 must print first: the record follows the
    // location numbers A1 and A2 and not the receiving location.
    storeBill(conn(), Bill, QStringLiteral("1001"),
              {{QStringLiteral("D01"), QStringLiteral("B1"), m("2"), m("10"), QStringLiteral("05")},
               {QStringLiteral("D02"), QStringLiteral("B2"), m("3.5"), m("10"), QStringLiteral("06")}});
    Rpt::Report shown;
    // The hook receives the report by reference, so it is copied to be rendered after the call has
    // returned.
    TransferPrint::onPreview = [&](const Rpt::Report &r) { shown = r; };
    QVERIFY(TransferPrint::printHerbalRecord(nullptr, conn(), inputs(QStringLiteral("1001-一分店"))));
    QCOMPARE(shown.tag, QStringLiteral("分店调拨管理"));
    const QString text = reportText(shown, m_store->env.file(QStringLiteral("herbal.pdf")));
    for (const QString &t : {QStringLiteral("一分店中药装斗记录"), QStringLiteral("装斗日期：2026-12-14"), QStringLiteral("品名"),
                             QStringLiteral("装斗数量"), QStringLiteral("复核人"), QStringLiteral("第一药厂")})
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text));
    // One row a line, in location-number order.
    QVERIFY2(text.indexOf(QStringLiteral("药品D02")) >= 0 && text.indexOf(QStringLiteral("药品D02")) < text.indexOf(QStringLiteral("药品D01")),
             qPrintable(text));
    // Quantities print with three decimals here: 3.5 becomes 3.500.
    QVERIFY(text.contains(QStringLiteral("3.500")));
}

void TestTransferPrint::sheetOnlyForFranchiseWhenAsked_data()
{
    QTest::addColumn<QString>("toStore");
    QTest::addColumn<int>("setting");
    QTest::addColumn<bool>("sheet");
    // A sheet needs both a franchise store and the setting; the rows take away one condition at a
    // time.
    QTest::newRow("franchise, asked") << QStringLiteral("2001-加盟店") << 1 << true;
    QTest::newRow("franchise, not asked") << QStringLiteral("2001-加盟店") << 0 << false;
    QTest::newRow("branch, asked") << QStringLiteral("1001-一分店") << 1 << false;
    // The stored type decides, not the name shown in the box.
    QTest::newRow("branch named like a franchise") << QStringLiteral("1001-加盟店") << 1 << false;
}

void TestTransferPrint::sheetOnlyForFranchiseWhenAsked()
{
    QFETCH(QString, toStore);
    QFETCH(int, setting);
    QFETCH(bool, sheet);
    // The header keeps the bare store number, so it is taken out of the "number-name" text that
    // the print call receives.
    storeBill(conn(), Bill, GetItemCode(toStore),
              {{QStringLiteral("D01"), QStringLiteral("B1"), m("2"), m("10"), QStringLiteral("05")},
               {QStringLiteral("D03"), QStringLiteral("B3"), m("4"), m("7.5"), QStringLiteral("06")}});
    gSysPara.PrintFdDbJsd = short(setting);
    // Starts as false, so the test also fails if the preview is never called.
    bool previewFirst = false;
    // The preview must come before the sheet is written, so at this moment the sheet file must not
    // exist yet. In rows without a sheet this only proves that the preview was called.
    TransferPrint::onPreview = [&](const Rpt::Report &) { previewFirst = !QFile::exists(sheetPdf()); };
    QVERIFY(TransferPrint::printTransferBill(nullptr, conn(), inputs(toStore)));
    QVERIFY(previewFirst);
    QCOMPARE(QFile::exists(sheetPdf()), sheet);
    QVERIFY(m_script->shown().isEmpty());
    if (!sheet)
        return;
    // Amounts are at transfer price: 2 at 10 give 20.00, 4 at 7.5 give 30.00, together 50.00,
    // which is also printed in words.
    const QString text = pdfText(sheetPdf());
    for (const QString &t : {QStringLiteral("测试药房分店结算单"), QStringLiteral("客户名称:加盟店"), QStringLiteral("销售日期:2026-12-14"),
                             QStringLiteral("库房：西药库"), QStringLiteral("单号：") + Bill, QStringLiteral("页数: 1/1"),
                             QStringLiteral("结款方式:现金结算"), QStringLiteral("操作员：0002"), QStringLiteral("通用名称"),
                             QStringLiteral("N01"), QStringLiteral("20.00"), QStringLiteral("30.00"), QStringLiteral("50.00"),
                             MoneyToUpper(QStringLiteral("50")), QStringLiteral("保管员："), QStringLiteral("负责人：")})
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text));
    // Names cut to 8 characters, makers to 14.
    QVERIFY2(text.contains(QStringLiteral("阿莫西林胶囊缓释")) && !text.contains(QStringLiteral("缓释片")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("ABCDEFGHIJKLMN")) && !text.contains(QStringLiteral("ABCDEFGHIJKLMNO")), qPrintable(text));
    // The expiry fits its 8-column cell whole: 2028-06-30 prints 20280630.
    QVERIFY2(text.contains(QStringLiteral("20280630")) && !text.contains(QStringLiteral("2028-06-")), qPrintable(text));
}

// 30 lines take two pages, each with the heading, the column header and its
// page number; the total and its words close the last page only.
void TestTransferPrint::sheetRunsOverPages()
{
    QVector<Line> lines;
    for (int i = 1; i <= 30; ++i)
        lines.append({QStringLiteral("D01"), QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), m("1"), m("10.5"),
                      QStringLiteral("05")});
    storeBill(conn(), Bill, QStringLiteral("2001"), lines);
    // Called directly, so neither the setting, which is still 0, nor the store type is asked. The
    // sheet goes to the path set in init().
    PrintDjText(Bill, QStringLiteral("2"), QStringLiteral("0002"));
    // pdftotext ends each page with a form feed, which would leave an empty last part;
    // SkipEmptyParts drops it.
    const QStringList pages = pdfText(sheetPdf()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // Guards the access to pages 0 and 1 below. The exact number of pages is compared after the
    // loop, so a wrong page is reported with its text first.
    QVERIFY2(pages.size() >= 2, qPrintable(pages.join(QStringLiteral("\n=====\n"))));
    // 30 lines of 1 at 10.5 make 315.00, an amount that no single line has.
    const QString total = QStringLiteral("315.00");
    const QString words = MoneyToUpper(total);
    for (int p = 0; p < 2; ++p) {
        const QString &page = pages.at(p);
        for (const QString &t : {QStringLiteral("测试药房分店结算单"), QStringLiteral("客户名称:加盟店"),
                                 QStringLiteral("页数: %1/2").arg(p + 1), QStringLiteral("通用名称"), QStringLiteral("生产厂家")})
            QVERIFY2(page.contains(t), qPrintable(t + QStringLiteral(" missing on page %1:\n").arg(p + 1) + page));
        QCOMPARE(page.contains(words), p == 1);
        QCOMPARE(page.contains(total), p == 1);
        QCOMPARE(page.contains(QStringLiteral("负责人：")), p == 1);
    }
    QCOMPARE(pages.size(), 2);
    // Every line once, numbered 1 to 30.
    const QString all = pages.join(QString());
    for (int i = 1; i <= 30; ++i)
        QCOMPARE(all.count(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'))), 1);
}

void TestTransferPrint::sheetPagesAtCapacity_data()
{
    QTest::addColumn<int>("count");
    // Neighbouring counts shift the end of the list by one line at a time, so the closing total
    // meets different amounts of room left on the page.
    for (int n : {25, 26, 27, 28, 29, 30, 31, 52, 53, 54})
        QTest::addRow("%d lines", n) << n;
}

// Whatever the count, the pages printed are the pages counted: each carries
// its "页数", lines and no empty page; the total closes the last one.
void TestTransferPrint::sheetPagesAtCapacity()
{
    QFETCH(int, count);
    QVector<Line> lines;
    // Quantity and price are both 1, so the total equals the number of lines and its words can be
    // built from count.
    for (int i = 1; i <= count; ++i)
        lines.append({QStringLiteral("D01"), QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), m("1"), m("1"),
                      QStringLiteral("05")});
    storeBill(conn(), Bill, QStringLiteral("2001"), lines);
    PrintDjText(Bill, QStringLiteral("2"), QStringLiteral("0002"));
    const QStringList pages = pdfText(sheetPdf()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // Reads the page count that the sheet itself claims on its first page. value(0) gives an empty
    // string when there are no pages, so the match fails instead of the access.
    const QRegularExpressionMatch pageNo = QRegularExpression(QStringLiteral("页数: 1/(\\d+)")).match(pages.value(0));
    QVERIFY(pageNo.hasMatch());
    QCOMPARE(pages.size(), pageNo.captured(1).toInt());
    QString all;
    for (int p = 0; p < pages.size(); ++p) {
        QVERIFY2(pages.at(p).contains(QStringLiteral("页数: %1/%2").arg(p + 1).arg(pages.size())), qPrintable(pages.at(p)));
        // A batch number must appear on every page, so a page holding just the heading or just the
        // total fails.
        QVERIFY2(pages.at(p).contains(QRegularExpression(QStringLiteral("P\\d\\d"))), qPrintable(pages.at(p)));
        all += pages.at(p);
    }
    QVERIFY2(pages.last().contains(MoneyToUpper(QString::number(count))) && pages.last().contains(QStringLiteral("负责人：")),
             qPrintable(pages.last()));
    // Across all pages no line is lost or printed twice at a page break.
    for (int i = 1; i <= count; ++i)
        QCOMPARE(all.count(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'))), 1);
}

void TestTransferPrint::sheetWithoutLines()
{
    // Another bill does have lines, so the message below also proves that lines are chosen by bill
    // number.
    storeBill(conn(), Bill, QStringLiteral("2001"), {{QStringLiteral("D01"), QStringLiteral("B1"), m("2"), m("10"), QStringLiteral("05")}});
    PrintDjText(QStringLiteral("FD202612140000099999"), QStringLiteral("2"), QStringLiteral("0002"));
    // Exactly one message and no file: an unknown number stops before anything is written.
    QCOMPARE(m_script->texts(), QStringList{QStringLiteral("没有药品记录!")});
    QCOMPARE(m_script->shown().at(0).title, QStringLiteral("提示"));
    QVERIFY(!QFile::exists(sheetPdf()));
}

// A bill saved and checked by the server's procedures: the print-outs show
// the amounts it stored, and the sheet's total is the bill's.
void TestTransferPrint::printsWhatTheServerStored()
{
    // The fixture seeds its own data, so it gets a fresh store in place of the one init() filled.
    // The old store is released before the new one is created.
    m_store.reset();
    m_store = std::make_unique<TestStore>();
    SetDjTextPdf(sheetPdf());
    Connection &c = conn();
    TransferFixture::seed(c);
    // Checking a transfer books stock out and is refused when stock is short; 30 boxes cover the 3
    // and 2 sent.
    for (const QString &d : {TransferFixture::D1, TransferFixture::D2})
        StoreFixture::addStock(c, TransferFixture::Room02, d, TransferFixture::Batch, m("30"));
    TransferFixture::Bill b;
    b.formNo = Bill;
    b.toFd = QStringLiteral("2001");
    // 3 at 10.5 are 31.50 and 2 at 8.75 are 17.50, together 49.00. Here the server's procedures
    // work out the amounts, not storeBill.
    TransferFixture::save(c, b, {{TransferFixture::D1, m("3"), m("10.5")}, {TransferFixture::D2, m("2"), m("8.75")}});
    TransferFixture::check(c, Bill);
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT DcMoney FROM FdTransForm WHERE TransFormNo = ?"), {Bill})),
             m("49"));

    gSysPara.PrintFdDbJsd = 1;
    QString billText;
    // Rendered inside the hook, while the report is at hand; a failed export ends up in billText
    // and shows in the message below.
    TransferPrint::onPreview = [&](const Rpt::Report &r) { billText = reportText(r, m_store->env.file(QStringLiteral("bill.pdf"))); };
    QVERIFY(TransferPrint::printTransferBill(nullptr, c, inputs(QStringLiteral("2001-加盟店"))));
    for (const QString &t : {QStringLiteral("05-分店货位"), QStringLiteral("31.50"), QStringLiteral("17.50"), QStringLiteral("49.00")})
        QVERIFY2(billText.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + billText));
    // The sheet is written by the same print call, after the preview, and must show the same line
    // amounts and total as the bill.
    const QString sheet = pdfText(sheetPdf());
    for (const QString &t : {QStringLiteral("库房：中心药库"), QStringLiteral("31.50"), QStringLiteral("17.50"), QStringLiteral("49.00"),
                             MoneyToUpper(QStringLiteral("49"))})
        QVERIFY2(sheet.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + sheet));
}

// Supplies main() with the application object created before the tests run, which Qt needs for
// fonts and PDF output.
QTEST_MAIN(TestTransferPrint)
#include "tst_transfer_print.moc"
