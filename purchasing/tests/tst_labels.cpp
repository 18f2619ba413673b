// Receipt labels: rows per line quantity, the price text, and the labels of a
// receipt printed to a PDF that is read back as text and as barcodes.
#include "DataEnv.h"
#include "Globals.h"
#include "JhLabels.h"
#include "LabelPrinter.h"
#include "MessageService.h"
#include "PurchasingFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QtTest>
#include <memory>

using PurchasingFixture::m;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Runs a tool to its end and returns its standard output as UTF-8. A tool that does not start or
// takes longer than 60 seconds yields an empty string, so the callers' checks on the text or on
// the files produced are what reveal a failed run.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

const QString Receipt = QStringLiteral("JH202601010000011000");

// Adds a line to the one receipt all tests share. The purchase price is fixed at 5, so a price
// such as 12.50 on a label can only come from the sale price.
void addLine(const QString &medi, const QString &batch, const char *qty, const char *salePrice)
{
    conn().exec(QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid, "
                               "saleprice) VALUES (?, ?, ?, 'HE', ?, ?, 'K01', ?)"),
                {Receipt, medi, batch, m("5").toStored(), m(qty).toStored(), m(salePrice).toStored()});
}
}

// Qt Test calls init and cleanup around every test function and every data row, so each case
// starts with a new store holding the receipt header and no lines. m_dir belongs to the object
// instead and lasts through all cases.
class TestLabels : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void labelRows_data();
    void labelRows();
    void priceText_data();
    void priceText();
    void receiptLabelsReadBack();
    void printPorts_data();
    void printPorts();
    void unwritableFileIsReported();

private:
    std::unique_ptr<TestStore> m_store;
    QTemporaryDir m_dir;
};

void TestLabels::init()
{
    // The store is built before seed, which already works through conn().
    m_store = std::make_unique<TestStore>();
    PurchasingFixture::seed(conn());
    conn().exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, JHMoney, CreateDate, UserID, CheckerID) "
                               "VALUES (?, 'G01', 0, ?, '0001', '0001')"),
                {Receipt, QDateTime::currentDateTime()});
    // printPorts changes the port, so the station settings are rebuilt for each case, with a port
    // that prints.
    gStation = StationInfo();
    gStation.PrintPort = QStringLiteral("Lpt1Port");
    gStation.TmDm = QStringLiteral("Tervane软件");
    LabelPrinter::setPdfOutput(m_dir.filePath(QStringLiteral("labels.pdf")));
    // The folder outlives a case. Without this removal a PDF from an earlier case would pass for a
    // new print, since the tests take the file's existence as proof of printing.
    QFile::remove(LabelPrinter::pdfOutput());
}

void TestLabels::cleanup()
{
    LabelPrinter::setPdfOutput(QString());
    m_store.reset();
}

void TestLabels::labelRows_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<int>("rows");
    // Three labels fill a row and a started row counts in full: 7 needs 3 rows, 6 needs 2, 10
    // needs 4.
    QTest::newRow("7") << "7" << 3;
    QTest::newRow("6") << "6" << 2;
    QTest::newRow("0") << "0" << 0;
    // Halves round to the even number before the rows are counted. 0.5 becomes 0 and gives no row,
    // where rounding up would give 1; 3.5 becomes 4 and gives 2 rows, where rounding down would
    // give 1.
    QTest::newRow("0.5 rounds to 0") << "0.5" << 0;
    QTest::newRow("1.5 rounds to 2") << "1.5" << 1;
    QTest::newRow("2.5 rounds to 2") << "2.5" << 1;
    QTest::newRow("3.5 rounds to 4") << "3.5" << 2;
    QTest::newRow("10") << "10" << 4;
}

void TestLabels::labelRows()
{
    QFETCH(QString, quantity);
    QFETCH(int, rows);
    QCOMPARE(JhLabels::labelRows(*Money::parse(quantity)), rows);
}

void TestLabels::priceText_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("text");
    // An amount below 1 is written without a leading zero. Two decimals are always shown, and
    // further ones are rounded: 12345.678 becomes 12345.68.
    QTest::newRow("0.5") << "0.5" << ".50";
    QTest::newRow("12.5") << "12.5" << "12.50";
    QTest::newRow("0") << "0" << ".00";
    QTest::newRow("12345.678") << "12345.678" << "12345.68";
}

void TestLabels::priceText()
{
    QFETCH(QString, price);
    QFETCH(QString, text);
    QCOMPARE(JhLabels::priceText(*Money::parse(price)), text);
}

void TestLabels::receiptLabelsReadBack()
{
    // Quantity 7 gives 3 rows, 0.5 rounds to 0 and gives none, and 1.5 rounds to 2 and gives 1
    // row. That makes 4 rows of three labels, 12 in all.
    addLine(QStringLiteral("D003"), QStringLiteral("B1"), "7", "12.5");
    addLine(QStringLiteral("D001"), QStringLiteral("B2"), "0.5", "1");   // no label
    addLine(QStringLiteral("D002"), QStringLiteral("B3"), "1.5", "0.5");
    Msg::Script script;
    QVERIFY(JhLabels::CmdTmPrint(Receipt, nullptr));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    const QString pdf = LabelPrinter::pdfOutput();
    QVERIFY(QFile::exists(pdf));

    // One page per label row: D002 once, D003 three times.
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\b"))), qPrintable(info));
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Three rows of three labels, with the code once on each. Rows are printed full, so quantity 7
    // yields 9 labels and the rounded 2 of D002 yields 3.
    QVERIFY2(text.count(QStringLiteral("D003")) == 9, qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("D002")), 3);
    QVERIFY(!text.contains(QStringLiteral("D001")));
    QCOMPARE(text.count(QStringLiteral("12.50")), 9);
    // The text .50 is also found inside 12.50, so the 9 labels of D003 count along with the 3 of
    // D002.
    QCOMPARE(text.count(QStringLiteral(".50")), 12);
    QCOMPARE(text.count(QStringLiteral("Tervane软件")), 12);

    // Each symbol scans back to its drug code.
    const QString prefix = m_dir.filePath(QStringLiteral("page"));
    // The output of this call is not needed. The number of page images below shows whether the
    // conversion worked.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, prefix});
    const QStringList pages = QDir(m_dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(pages.size(), 4);
    // zbar reports equal symbols of one image once: each label is scanned alone.
    QStringList codes;
    int n = 0;
    for (const QString &page : pages) {
        const QImage img(m_dir.filePath(page));
        QVERIFY(!img.isNull());
        for (int i = 0; i < 3; ++i) {
            const QString part = m_dir.filePath(QStringLiteral("label%1.png").arg(n++));
            // Cuts the page into three equal columns, one per label. The integer division may
            // leave up to two pixel columns at the right edge unused.
            QVERIFY(img.copy(i * img.width() / 3, 0, img.width() / 3, img.height()).save(part));
            const QString out = run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), part});
            const QStringList found = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(found.size(), 1);
            codes += found;
        }
    }
    // Sorting makes the comparison independent of the order in which the drugs were printed.
    codes.sort();
    QStringList expected{QStringLiteral("D002"), QStringLiteral("D002"), QStringLiteral("D002")};
    for (int i = 0; i < 9; ++i)
        expected << QStringLiteral("D003");
    QCOMPARE(codes, expected);
}

void TestLabels::printPorts_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("prints");
    QTest::newRow("Lpt1Port") << "Lpt1Port" << true;
    QTest::newRow("UsbPort") << "UsbPort" << true;
    QTest::newRow("NetPort") << "NetPort" << true;
    QTest::newRow("Com3Port") << "Com3Port" << true;
    // An unknown or empty port is not an error: the print call still returns true and shows no
    // message, but no file appears.
    QTest::newRow("unknown") << "Com9Port" << false;
    QTest::newRow("empty") << "" << false;
}

void TestLabels::printPorts()
{
    QFETCH(QString, port);
    QFETCH(bool, prints);
    // Quantity 1 is enough for one row, so a missing file can only be due to the port.
    addLine(QStringLiteral("D003"), QStringLiteral("B1"), "1", "2");
    gStation.PrintPort = port;
    Msg::Script script;
    QVERIFY(JhLabels::CmdTmPrint(Receipt, nullptr));
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(QFile::exists(LabelPrinter::pdfOutput()), prints);
    // An unknown receipt prints nothing either.
    QFile::remove(LabelPrinter::pdfOutput());
    // The file of the first print has just been removed, so one found now would come from this
    // call.
    QVERIFY(JhLabels::CmdTmPrint(QStringLiteral("JH-none"), nullptr));
    QVERIFY(!QFile::exists(LabelPrinter::pdfOutput()));
}

void TestLabels::unwritableFileIsReported()
{
    addLine(QStringLiteral("D003"), QStringLiteral("B1"), "3", "2");
    // The folder does not exist, so the PDF cannot be created there. The print must then return
    // false, show one message naming the file and leave the file name in Error.txt.
    LabelPrinter::setPdfOutput(QStringLiteral("/nonexistent-folder/none/labels.pdf"));
    Msg::Script script;
    QVERIFY(!JhLabels::CmdTmPrint(Receipt, nullptr));
    QCOMPARE(script.shown().size(), 1);
    QVERIFY(script.texts().first().contains(QStringLiteral("labels.pdf")));
    QFile log(QDir(qEnvironmentVariable("CORVALIS_HOME")).filePath(QStringLiteral("Error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("labels.pdf")));
}

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
