// Closing the preview of a bill's print-out gives the focus back to the
// window's 新建(&N), offscreen, on a checked transfer loaded in the transfer
// window; once the window has closed, closing the preview does nothing.
// A preview that cannot paint the two retail layouts writes the error log
// instead of a box; any other layout shows its box.
#include "Globals.h"
#include "RptRender.h"
#include "MessageService.h"
#include "TestSupport.h"
#include "TransferPrint.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "TransferReportFixture.h"
#include "frmTransForm.h"
#include "FlexGrid.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
// The preview windows open now.
QList<QPrintPreviewDialog *> previews()
{
    // Counts visible top-level dialogs, so a preview that has been closed but still waits for its
    // deletion no longer shows up here. An empty list therefore means "none open", not "none left
    // in memory".
    QList<QPrintPreviewDialog *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QPrintPreviewDialog *>(w); d && d->isVisible())
            out << d;
    return out;
}
}

class TestBillPreviewFocus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void closingThePreviewFocusesNew_data();
    void closingThePreviewFocusesNew();
    void inTheWorkArea();
    void retailPreviewErrorsLogged_data();
    void retailPreviewErrorsLogged();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestBillPreviewFocus::initTestCase()
{
    // The shared store holds one transfer, DB20, of 20 boxes of Y1. The fixture saves and checks
    // it, which is why the tests expect state 4 after LoadBill. The data stays unchanged through
    // the tests, so each row can load the same bill.
    m_store = std::make_unique<TestStore>();
    TransferReportFixture::seed(m_store->conn());
    TransferReportFixture::transfer(QStringLiteral("DB20"), {{QStringLiteral("Y1"), "20"}});
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("康宁药房");
    gSysPara.GSPReport = 0;
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    TransferPrint::onShow = nullptr;
}

void TestBillPreviewFocus::cleanupTestCase()
{
    m_store.reset();
}

void TestBillPreviewFocus::closingThePreviewFocusesNew_data()
{
    QTest::addColumn<bool>("windowOpen");
    QTest::addColumn<bool>("deleted");
    // An open window that is also deleted is no case of its own, so three of the four combinations
    // are listed.
    QTest::newRow("window open") << true << false;
    QTest::newRow("window closed") << false << false;
    QTest::newRow("window closed and deleted") << false << true;
}

void TestBillPreviewFocus::closingThePreviewFocusesNew()
{
    QFETCH(bool, windowOpen);
    QFETCH(bool, deleted);
    Msg::Script script;
    auto w = std::make_unique<frmTransForm>();
    w->resize(1024, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->LoadBill(QStringLiteral("DB20"));
    QCOMPARE(w->state(), 4);
    // The focus is parked on the grid so that finding it on cmdNew afterwards can come from
    // closing the preview and from nothing earlier in the test.
    w->grdData->setFocus();

    w->cmdPrint->click();
    QTRY_COMPARE(previews().size(), 1);
    QPrintPreviewDialog *preview = previews().first();
    if (!windowOpen) {
        w->close();
        QVERIFY(!w->isVisible());
    }
    if (deleted) {
        // The preview goes with its window.
        QPointer<QPrintPreviewDialog> gone(preview);
        // Resetting the pointer destroys the window while its preview is still open. The QPointer
        // turns null when the dialog is destroyed, which tells real deletion from mere hiding.
        w.reset();
        QTRY_VERIFY(previews().isEmpty());
        QVERIFY(!gone);
        QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
        return;
    }
    QVERIFY(w->focusWidget() != w->cmdNew);
    preview->reject();
    QTRY_VERIFY(previews().isEmpty());
    // The window's own focusWidget() is asked here, which remembers the focus child even when the
    // window is not the active one. The other branch has no event to wait for and looks once.
    if (windowOpen)
        QTRY_COMPARE(w->focusWidget(), w->cmdNew);
    else
        QVERIFY(w->focusWidget() != w->cmdNew);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
}

// The transfer window in the main window's work area, another document
// window brought forward while the preview is open: closing the preview puts
// the cursor on the transfer window's 新建(&N), its frame active.
void TestBillPreviewFocus::inTheWorkArea()
{
    Msg::Script script;
    frmMain *main = frmMain::instance();
    main->resize(1024, 768);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    auto *w = new frmTransForm;
    // The forms belong to the main window's work area once ShowForm has put them there, hence the
    // plain pointers. Deleting main at the end takes both with it.
    w->setAttribute(Qt::WA_DeleteOnClose);
    ShowForm(w);
    w->LoadBill(QStringLiteral("DB20"));
    w->grdData->setFocus();
    w->cmdPrint->click();
    QTRY_COMPARE(previews().size(), 1);
    QPrintPreviewDialog *preview = previews().first();
    auto *other = new QLineEdit;
    other->setAttribute(Qt::WA_DeleteOnClose);
    ShowForm(other);
    // The other document has to hold both the active frame and the cursor before the preview
    // closes, otherwise the later checks would pass without anything having been brought back.
    main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(other->parentWidget()));
    other->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(other));
    preview->reject();
    QTRY_VERIFY(previews().isEmpty());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->cmdNew));
    QCOMPARE(main->mdiArea()->activeSubWindow(), qobject_cast<QMdiSubWindow *>(w->parentWidget()));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
    delete main;
}

void TestBillPreviewFocus::retailPreviewErrorsLogged_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("logged");
    QTest::newRow("RptRetailGroupByCaption") << QStringLiteral("RptRetailGroupByCaption") << true;
    QTest::newRow("RptRetail") << QStringLiteral("RptRetail") << true;
    QTest::newRow("RptOutStockGroup") << QStringLiteral("RptOutStockGroup") << false;
}

void TestBillPreviewFocus::retailPreviewErrorsLogged()
{
    QFETCH(QString, layout);
    QFETCH(bool, logged);
    const QString logFile = m_store->env.file(QStringLiteral("Error.txt"));
    // An entry left by an earlier row would satisfy the contains check, or break the one that no
    // log exists.
    QFile::remove(logFile);
    Msg::Script script;
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptTransForm"));
    // The content is that of the transfer layout for each row. The changed name alone decides
    // between the log and the box.
    r.name = layout;
    Rpt::preview(r, false);
    QTRY_COMPARE(previews().size(), 1);
    QPrintPreviewDialog *preview = previews().first();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
    // A printer that cannot open: the preview's paint fails.
    QPrinter broken;
    // The PDF goes to a folder that does not exist, so painting cannot begin. Emitting
    // paintRequested by hand hands this printer to the same slot the dialog uses for its own
    // pages.
    broken.setOutputFormat(QPrinter::PdfFormat);
    broken.setOutputFileName(m_store->env.file(QStringLiteral("no-such-folder/x.pdf")));
    emit preview->paintRequested(&broken);
    preview->reject();
    QTRY_VERIFY(previews().isEmpty());

    QFile log(logFile);
    if (logged) {
        QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(log.readAll());
        // The entry names the layout and the step with one backslash between them, such as
        // RptRetail\preview.
        QVERIFY2(entry.contains(layout + QStringLiteral("\\preview")) && entry.contains(QStringLiteral("报表没有打印")),
                 qPrintable(entry));
    } else {
        QCOMPARE(script.shown().size(), 1);
        QVERIFY(script.texts().first().endsWith(QStringLiteral("，报表没有打印。")));
        QVERIFY(!log.exists());
    }
}

QTEST_MAIN(TestBillPreviewFocus)
#include "tst_bill_preview_focus.moc"
