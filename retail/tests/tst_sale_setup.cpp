// The retail settings window offscreen on a store database, answers scripted:
// what it shows, the field checks with their focus, and the save into
// "Velmora.Ini", the running records and the member-point rate, read back as
// the program reads them at start-up.
#include "AppPaths.h"
#include "Connection.h"
#include "DataEnv.h"
#include "Globals.h"
#include "IniFile.h"
#include "RetailWindows.h"
#include "MessageService.h"
#include "ShellServer.h"
#include "SysParams.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmSaleSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
// The connection is asked for on each call and not kept, because init() builds a new TestStore for
// each test row.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The same path serves the scripted file in startWith(), the reads in iniValue() and the folder
// that failedWriteIsReported() puts in the file's place.
QString iniPath()
{
    return programFile(QStringLiteral("Velmora.Ini"));
}

QString iniValue(const QString &key)
{
    return RWIniFile::shared().ReadINI(QStringLiteral("Station"), key, QStringLiteral("<none>"), iniPath());
}

// Reads the table itself and not gSysPara, so the tests can tell the stored rate from the one in
// the running record.
QVariant storedRate()
{
    return conn().scalar(QStringLiteral("SELECT Value FROM SysPara WHERE name = 'HYJFChange'"));
}

// Settings as an earlier start left them, loaded as the program loads them.
void startWith(int salePrint, bool retailPrint)
{
    QFile f(iniPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The numbered markers are filled in order, RetailPrint first and SalePrint second. Both rooms
    // start as 01, the preview is on and the period is 2 days, so a test can recognise what the
    // window changed. DKNAME is there to be found untouched after a save.
    f.write(QStringLiteral("[Station]\r\nRetailPrint=%1\r\nRetailStock=01-一号柜\r\nRetailTHStock=01-一号柜\r\n"
                           "PrePrint=1\r\nBrowDays=2\r\nSalePrint=%2\r\nDKNAME=ticket.bin\r\n")
                .arg(retailPrint ? 1 : 0)
                .arg(salePrint)
                .toUtf8());
    // Closing writes out the buffered text, which must be on disk before LoadStationInfo() reads
    // it.
    f.close();
    RWIniFile::shared().setIniFileName(iniPath());
    // Defaults first, then the load: a field the file does not set cannot keep a value from
    // earlier. LoadStationInfo() takes no path, so the shared reader has to be pointed at the file
    // before the call.
    gStation = StationInfo();
    LoadStationInfo();
}

// QApplication::focusWidget() names a widget only while one of the program's windows is active, so
// tests that compare the focus open their window through here.
void showActive(QWidget &w)
{
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}
}

// Qt Test runs init() before and cleanup() after each row of a _data table, so the rows do not see
// each other's file, records or database.
class TstSaleSetup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadShowsValuesInForce_data();
    void loadShowsValuesInForce();
    void printOffHidesPreview();
    void saveWritesEverything_data();
    void saveWritesEverything();
    void refusedInput_data();
    void refusedInput();
    void leavingNumberBox_data();
    void leavingNumberBox();
    void failedWriteIsReported_data();
    void failedWriteIsReported();
    void rateSetElsewhereIsKept();

private:
    // Lives for one test row: init() creates it before the first use of conn(), and cleanup()
    // drops it.
    std::unique_ptr<TestStore> m_store;
};

void TstSaleSetup::init()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    // Room 02 goes in before 01. The tests pick rooms by their text and count them, so they do not
    // depend on the order of the list.
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('02', '二号柜', 0)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', '一号柜', 0)"));
    gStation = StationInfo();
    gSysPara = SysParaInfo();
    // The running rate starts at 1, the value refusedInput() also finds in the table after
    // addDefaultParas(). A test can thus see a change in either place.
    gSysPara.HYJFChange = 1;
}

void TstSaleSetup::cleanup()
{
    // The globals, the shared reader's file name and the window registry outlive a test, so each
    // is put back here. Otherwise the next test would start with this one's settings.
    m_store.reset();
    gStation = StationInfo();
    gSysPara = SysParaInfo();
    RWIniFile::shared().setIniFileName(QString());
    WindowRegistry::clear();
}

void TstSaleSetup::loadShowsValuesInForce_data()
{
    QTest::addColumn<int>("salePrint");
    QTest::addColumn<bool>("retailPrint");
    QTest::addColumn<int>("printIndex");
    QTest::addColumn<bool>("preview");
    QTest::newRow("sheet, printed with preview") << 0 << true << 0 << true;
    QTest::newRow("80 mm receipt") << 1 << true << 1 << true;
    // SalePrint 2 has no entry in the list, so the box shows no selection (-1). The file still
    // says PrePrint=1, yet the preview shows as off because printing is off.
    QTest::newRow("57 mm receipt, not printed") << 2 << false << -1 << false;
}

void TstSaleSetup::loadShowsValuesInForce()
{
    QFETCH(int, salePrint);
    QFETCH(bool, retailPrint);
    QFETCH(int, printIndex);
    QFETCH(bool, preview);
    startWith(salePrint, retailPrint);
    // Overrides the 01 from the file. The blanks around the text must not keep the window from
    // finding the room in its list.
    gStation.RetailTHStock = QStringLiteral(" 02-二号柜 ");
    // No default parameters are added in this test, so the table has no rate row and the 5 in the
    // rate box has to come from the running record.
    gSysPara.HYJFChange = 5;
    Msg::Script script;
    frmSaleSetup w;
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(w.windowTitle(), QStringLiteral("零售设置"));
    QCOMPARE(w.CboStockID->count(), 2);
    QCOMPARE(w.CboThStock->count(), 2);
    QCOMPARE(w.CboStockID->currentText(), QStringLiteral("01-一号柜"));
    QCOMPARE(w.CboThStock->currentText(), QStringLiteral("02-二号柜"));
    QCOMPARE(w.CboSalePrintType->currentIndex(), printIndex);
    QCOMPARE(w.ChkPrint->isChecked(), retailPrint);
    QCOMPARE(w.ChkPrePrint->isChecked(), preview);
    // The window is not shown in this test, so isVisible() would be false for the box in any case.
    // isVisibleTo() tells whether it would appear together with the window.
    QCOMPARE(w.ChkPrePrint->isVisibleTo(&w), retailPrint);
    QCOMPARE(w.TxtDays->text(), QStringLiteral("2"));
    QCOMPARE(w.TxtMoney->text(), QStringLiteral("5"));
}

void TstSaleSetup::printOffHidesPreview()
{
    startWith(0, true);
    // The system settings window opens it by name.
    RetailWindows::registerAll();
    // The registry hands back a general type, so the cast yields null if another window is
    // registered under the name; the check below stops the test then. The unique_ptr deletes the
    // window at the end.
    std::unique_ptr<frmSaleSetup> w(qobject_cast<frmSaleSetup *>(WindowRegistry::instance(QStringLiteral("frmSaleSetup"))));
    QVERIFY(w);
    QVERIFY(w->ChkPrePrint->isChecked());
    w->ChkPrint->click();
    QVERIFY(!w->ChkPrePrint->isChecked());
    QVERIFY(!w->ChkPrePrint->isVisibleTo(w.get()));
    // Switching print on again brings the preview box back but not its tick: the earlier choice is
    // not remembered.
    w->ChkPrint->click();
    QVERIFY(w->ChkPrePrint->isVisibleTo(w.get()));
    QVERIFY(!w->ChkPrePrint->isChecked());
}

void TstSaleSetup::saveWritesEverything_data()
{
    QTest::addColumn<int>("salePrint");
    QTest::addColumn<bool>("printOff");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("money");
    QTest::addColumn<bool>("rateRow");
    QTest::addColumn<QString>("savedDays");
    QTest::addColumn<int>("savedRate");
    QTest::newRow("another return room, 7 days") << 1 << false << "7" << "10" << true << "7" << 10;
    // Both numbers are stored whole. 3.6 becomes 4, while 2.5 lies halfway and goes to the even
    // neighbour 2, not to 3.
    QTest::newRow("3.6 days and 2.5 yuan, whole numbers") << 0 << false << "3.6" << "2.5" << true << "4" << 2;
    // The list has no entry for 2 and stands at -1. Saving without a choice must write 2 back and
    // not the -1.
    QTest::newRow("57 mm receipt kept") << 2 << false << "7" << "1" << true << "7" << 1;
    QTest::newRow("print off saves no preview") << 1 << true << "7" << "1" << true << "7" << 1;
    // Without addDefaultParas() there is no row to update, so the save has to create it.
    QTest::newRow("no rate row yet") << 1 << false << "7" << "20" << false << "7" << 20;
    QTest::newRow("longest period, half to even") << 1 << false << "9999" << "0.5" << true << "9999" << 0;
    // Negative values are accepted in both boxes. -2.5 goes to the even neighbour -2.
    QTest::newRow("period below one day") << 1 << false << "-1" << "-2.5" << true << "-1" << -2;
}

// Drives the window as a user would, then checks the results in turn: the message and closing, the
// file, the running records, the table, and a second window opened after a fresh load.
void TstSaleSetup::saveWritesEverything()
{
    QFETCH(int, salePrint);
    QFETCH(bool, printOff);
    QFETCH(QString, days);
    QFETCH(QString, money);
    QFETCH(bool, rateRow);
    QFETCH(QString, savedDays);
    QFETCH(int, savedRate);
    if (rateRow)
        ShellServer::addDefaultParas(conn());
    startWith(salePrint, true);
    Msg::Script script;
    frmSaleSetup w;
    w.show();
    // The return room changes from 01 to 02 in each row, so finding 02 in the file proves a write
    // and not the text startWith() left there.
    w.CboThStock->setCurrentIndex(w.CboThStock->findText(QStringLiteral("02-二号柜")));
    if (printOff)
        w.ChkPrint->click();
    w.TxtDays->setText(days);
    w.TxtMoney->setText(money);
    w.CmdOk->click();

    QCOMPARE(script.texts(), QStringList{QStringLiteral("保存成功 ！ ")});
    QCOMPARE(script.shown().first().title, QStringLiteral("提示"));
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(!w.isVisible());

    // The file, as it now reads.
    QCOMPARE(iniValue(QStringLiteral("RetailTHStock")), QStringLiteral("02-二号柜"));
    QCOMPARE(iniValue(QStringLiteral("RetailStock")), QStringLiteral("01-一号柜"));
    QCOMPARE(iniValue(QStringLiteral("BrowDays")), savedDays);
    QCOMPARE(iniValue(QStringLiteral("RetailPrint")), printOff ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(iniValue(QStringLiteral("PrePrint")), printOff ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(iniValue(QStringLiteral("SalePrint")), QString::number(salePrint));
    // The save may replace its own keys but must leave the rest of the section as it was.
    QCOMPARE(iniValue(QStringLiteral("DKNAME")), QStringLiteral("ticket.bin"));

    // The running records: the browsers' period waits for the next start.
    QCOMPARE(gStation.RetailTHStock, QStringLiteral("02-二号柜"));
    QCOMPARE(gStation.RetailPrint, !printOff);
    QCOMPARE(gStation.PrePrint, short(printOff ? 0 : 1));
    QCOMPARE(gStation.SalePrint, short(salePrint));
    // The file already holds the new period here, for example 7, while the running record still
    // has the 2 loaded before the window opened.
    QCOMPARE(gStation.BrowDays, short(2));
    QCOMPARE(gSysPara.HYJFChange, short(savedRate));
    QCOMPARE(storedRate().toInt(), savedRate);
    // One row in both cases: an existing rate is updated and not doubled, and an absent one is
    // inserted once.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SysPara WHERE name = 'HYJFChange'")).toInt(), 1);

    // Read back at the next start, the window shows what was saved.
    gStation = StationInfo();
    LoadStationInfo();
    QCOMPARE(gStation.BrowDays, short(savedDays.toInt()));
    frmSaleSetup again;
    // The first window is closed but not destroyed, so its boxes still hold what was saved and
    // serve as the expected values. For SalePrint 2 both print lists stand at -1.
    QCOMPARE(again.CboStockID->currentText(), w.CboStockID->currentText());
    QCOMPARE(again.CboThStock->currentText(), QStringLiteral("02-二号柜"));
    QCOMPARE(again.CboSalePrintType->currentIndex(), w.CboSalePrintType->currentIndex());
    QCOMPARE(again.ChkPrint->isChecked(), !printOff);
    QCOMPARE(again.ChkPrePrint->isChecked(), !printOff);
    QCOMPARE(again.TxtDays->text(), savedDays);
    QCOMPARE(again.TxtMoney->text(), QString::number(savedRate));
}

void TstSaleSetup::refusedInput_data()
{
    QTest::addColumn<bool>("room");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    const QString room = QStringLiteral("货位不能为空！ ");
    const QString number = QStringLiteral("请输入一个数字！");
    const QString whole = QStringLiteral("请输入一个整形数字！");
    // The checks run in the order room, days, rate, and stop at the first refusal. This row and
    // the next have two bad entries each, and only the earlier one is reported and focused.
    QTest::newRow("no counter room, before the days") << false << "x" << "1" << room << "CboStockID";
    QTest::newRow("days no number, before the rate") << true << "7d" << "x" << number << "TxtDays";
    QTest::newRow("days empty") << true << "" << "1" << number << "TxtDays";
    QTest::newRow("rate no number") << true << "7" << "1元" << whole << "TxtMoney";
    // 40000 is a whole number but exceeds 32767, the largest value of a 16-bit short. It gets the
    // same message as text that is no number.
    QTest::newRow("rate beyond what the start-up reads") << true << "7" << "40000" << whole << "TxtMoney";
}

void TstSaleSetup::refusedInput()
{
    QFETCH(bool, room);
    QFETCH(QString, days);
    QFETCH(QString, money);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    ShellServer::addDefaultParas(conn());
    gStation.RetailStock = QStringLiteral("01-一号柜");
    frmSaleSetup w;
    showActive(w);
    if (!room)
        w.CboStockID->setCurrentIndex(-1);
    w.TxtDays->setText(days);
    w.TxtMoney->setText(money);
    Msg::Script script;
    // click() does not move the focus, so the check made on leaving a number box stays out of this
    // test and the message comes from the save itself. leavingNumberBox() uses a real mouse click
    // for the other path.
    w.CmdOk->click();

    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(script.shown().first().title, QStringLiteral("提示"));
    QCOMPARE(script.shown().first().icon, int(Msg::Information));
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QVERIFY(w.isVisible());
    // startWith() is not called in this test, so no settings file existed before the click. Its
    // absence now shows that nothing was written, not even the entries that had passed their
    // check.
    QVERIFY(!QFile::exists(iniPath()));
    QCOMPARE(gSysPara.HYJFChange, short(1));
    QCOMPARE(storedRate().toInt(), 1);
}

void TstSaleSetup::leavingNumberBox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("refused");
    QTest::newRow("days no number") << "TxtDays" << "abc" << "TxtMoney" << true;
    QTest::newRow("rate no number") << "TxtMoney" << "" << "CboThStock" << true;
    QTest::newRow("days a number") << "TxtDays" << "3.5" << "TxtMoney" << false;
    // Cancel takes the focus although the box holds "abc"; otherwise a user could not leave the
    // window without first entering a number.
    QTest::newRow("cancel is never held up") << "TxtDays" << "abc" << "CmdQuit" << false;
    // The mouse click takes the focus out of the box before the button acts, so both the leaving
    // check and the save could complain. One message is expected.
    QTest::newRow("click on save, one message") << "TxtDays" << "abc" << "CmdOk" << true;
    // The leaving check answers with its plain number message here, not with the whole-number
    // message the save gives for the rate in refusedInput().
    QTest::newRow("click on save, rate no number") << "TxtMoney" << "x" << "CmdOk" << true;
}

void TstSaleSetup::leavingNumberBox()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, target);
    QFETCH(bool, refused);
    ShellServer::addDefaultParas(conn());
    gStation.RetailStock = QStringLiteral("01-一号柜");
    frmSaleSetup w;
    showActive(w);
    auto *edit = w.findChild<QLineEdit *>(box);
    auto *next = w.findChild<QWidget *>(target);
    // Leaving can be tested only from a box that has the focus, so this is confirmed before the
    // text is changed.
    edit->setFocus();
    QCOMPARE(QApplication::focusWidget(), edit);
    edit->setText(text);
    Msg::Script script;
    // Save gets a real mouse press, which moves the focus and clicks. For the other targets the
    // focus moves with the reason a Tab key would give.
    if (next == w.CmdOk)
        QTest::mouseClick(next, Qt::LeftButton);
    else
        next->setFocus(Qt::TabFocusReason);

    QCOMPARE(script.texts(), refused ? QStringList{QStringLiteral("请输入一个数字！")} : QStringList());
    // After a refusal the focus is back in the box that was left; otherwise it has reached the
    // target.
    QCOMPARE(QApplication::focusWidget(), refused ? static_cast<QWidget *>(edit) : next);
    if (next == w.CmdOk) {
        // Mended, the next click saves.
        edit->setText(QStringLiteral("7"));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(script.texts().last(), QStringLiteral("保存成功 ！ "));
        QCOMPARE(script.texts().size(), 2);
    }
}

void TstSaleSetup::failedWriteIsReported_data()
{
    QTest::addColumn<bool>("fileFails");
    QTest::newRow("settings file not writable") << true;
    QTest::newRow("rate not stored") << false;
}

void TstSaleSetup::failedWriteIsReported()
{
    QFETCH(bool, fileFails);
    ShellServer::addDefaultParas(conn());
    gStation.RetailStock = QStringLiteral("01-一号柜");
    gStation.RetailTHStock = QStringLiteral("01-一号柜");
    gStation.RetailPrint = true;
    // Each row breaks one of the two places the save writes to. A folder at the path cannot be
    // opened as a file; a dropped table cannot take the rate.
    if (fileFails)
        QVERIFY(QDir().mkpath(iniPath()));   // a folder where the file belongs
    else
        conn().execScript(QStringLiteral("DROP TABLE SysPara"));
    // Set up before the window opens, so a message shown while loading, for instance about the
    // dropped table, would also count against the single one expected below.
    Msg::Script script;
    frmSaleSetup w;
    w.show();
    w.CboThStock->setCurrentIndex(w.CboThStock->findText(QStringLiteral("02-二号柜")));
    w.TxtMoney->setText(QStringLiteral("10"));
    w.CmdOk->click();

    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().title, QStringLiteral("错误"));
    QCOMPARE(script.shown().first().icon, int(Msg::Critical));
    if (fileFails)
        QVERIFY(script.texts().first().contains(QStringLiteral("RetailTHStock")));
    QVERIFY(!script.texts().contains(QStringLiteral("保存成功 ！ ")));
    QVERIFY(script.violations().isEmpty());
    // A partly failed save leaves the window open and not accepted, so the user can try again.
    QVERIFY(w.isVisible());
    QVERIFY(w.result() != int(QDialog::Accepted));

    // What failed keeps its old value; the other part was still saved.
    QCOMPARE(gStation.RetailTHStock, fileFails ? QStringLiteral("01-一号柜") : QStringLiteral("02-二号柜"));
    // With the file blocked the rate is still stored and the running record takes the 10. With the
    // table gone the record stays at the 1 from init().
    QCOMPARE(gSysPara.HYJFChange, short(fileFails ? 10 : 1));
    if (fileFails)
        QCOMPARE(storedRate().toInt(), 10);
    else
        QCOMPARE(iniValue(QStringLiteral("RetailTHStock")), QStringLiteral("02-二号柜"));
}

// Another workstation changed the store's rate after this one started: the
// window shows the stored rate, and saving the station's own settings does not
// put the old one back.
void TstSaleSetup::rateSetElsewhereIsKept()
{
    ShellServer::addDefaultParas(conn());
    startWith(1, true);
    // The running record keeps the old rate 1 while the update below goes straight to the table,
    // as a change from another workstation would.
    gSysPara.HYJFChange = 1;
    conn().exec(QStringLiteral("UPDATE SysPara SET Value = 10 WHERE name = 'HYJFChange'"));
    Msg::Script script;
    frmSaleSetup w;
    w.show();
    QCOMPARE(w.TxtMoney->text(), QStringLiteral("10"));
    w.CboThStock->setCurrentIndex(w.CboThStock->findText(QStringLiteral("02-二号柜")));
    w.CmdOk->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("保存成功 ！ ")});
    QCOMPARE(iniValue(QStringLiteral("RetailTHStock")), QStringLiteral("02-二号柜"));
    QCOMPARE(storedRate().toInt(), 10);
    // The save also brings the running record up to the stored rate, from 1 to 10.
    QCOMPARE(gSysPara.HYJFChange, short(10));
}

// The class is declared in this source file, so the generated moc code has to be included after
// it.
QTEST_MAIN(TstSaleSetup)
#include "tst_sale_setup.moc"
