// Every bill picker reached by keys, as a clerk reaches it: the window opened
// by its menu item inside the main window on a 1024×768 screen, its partner
// typed, Enter on the picker's button; in the picker Down points at a bill
// and shows its lines, Enter takes it, and the bill's lines stand in the
// window's grid.
#include "BillTreePicker.h"
#include "CounterScreen.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "FormNoServer.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"
#include "Startup.h"
#include "TestSupport.h"
#include "WindowCatalog.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "KeyTable.h"

namespace {
QString focusName()
{
    QWidget *f = QApplication::focusWidget();
    return f ? f->objectName() : QString();
}

// The texts of column `caption` in the grid's rows, the empty ones left out.
QStringList column(const FlexGrid *g, const QString &caption)
{
    QStringList out;
    for (int c = 0; c < g->cols(); ++c) {
        if (g->textMatrix(0, c).trimmed() != caption || g->colWidth(c) <= 0)
            continue;
        for (int r = 1; r < g->rows(); ++r)
            if (!g->textMatrix(r, c).trimmed().isEmpty())
                out << g->textMatrix(r, c).trimmed();
        break;
    }
    return out;
}
}

class TestPickerKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void pickByKeys_data();
    void pickByKeys();

private:
    void seed(Connection &c);
    QString fill(QString text) const;
    std::unique_ptr<TestStore> m_store;
    QMap<QString, QString> m_demo;
};

void TestPickerKeys::initTestCase()
{
    KeyTable::openDemoStore(m_store);
    if (QTest::currentTestFailed())
        return;
    seed(m_store->conn());
    if (QTest::currentTestFailed())
        return;
    KeyTable::allFound(m_demo);
    KeyTable::showMainWindow();
}

// The demo codes, and the bills the pickers offer beside the demo store's
// own (a sale and a return of 康泰诊所): a checked receipt and a checked
// order of the first supplier, a checked wholesale order of 康泰诊所, and at
// a branch a checked confirmation of goods from the head office.
void TestPickerKeys::seed(Connection &c)
{
    KeyTable::findDemoCodes(c, m_demo);
    auto d = [this](const char *key) { return m_demo.value(QLatin1String(key)); };
    auto v = [](int n) { return Money::fromInt(n).toStored(); };
    const QDate today = QDate::currentDate();
    // The default unit of the drug sold by batch.
    m_demo[QStringLiteral("bunit")] =
        KeyTable::firstOf(c, QStringLiteral("SELECT TRIM(DefaultUnit) FROM MediInfo WHERE MediID = ?"), {d("bdrug")});

    // The receipt: 10 of the drug, batch THB1, into the room, at 5.
    KeyTable::addReceipt(c, m_demo, QStringLiteral("receipt"), QStringLiteral("THB1"), 5, 10, 8, 0);
    if (QTest::currentTestFailed())
        return;
    // The supplier's order: 6 of the drug at 4.
    {
        Transaction t(c);
        const QString no = FormNoServer::drawBillNo(c, QStringLiteral("OF"), QStringLiteral("1000"), today);
        m_demo[QStringLiteral("order")] = no;
        QCOMPARE(DataEnv::instance().execute(QStringLiteral("OrderFormAdd"),
                                             {no, d("supplier"), QDateTime::currentDateTime(), QVariant::fromValue(Money()),
                                              QStringLiteral("0001"), QString(), 1, 0}),
                 0);
        Procedures::call(c, QStringLiteral("hsp_OrderFormDetailAdd"),
                         {no, d("drug"), d("unitcode"), v(4), v(6), QStringLiteral("0001"), 0, QString()});
        QCOMPARE(DataEnv::instance().execute(QStringLiteral("OrderFormCheck"), {no, QStringLiteral("0001"), 0}), 0);
        t.commit();
    }
    // The client's wholesale order: 3 of the drug sold by batch at 9.
    {
        Transaction t(c);
        const QString no = FormNoServer::drawBillNo(c, QStringLiteral("BO"), QStringLiteral("1000"), today);
        m_demo[QStringLiteral("bsorder")] = no;
        DataEnv::instance().execute(QStringLiteral("BSOrderFormAdd"),
                                    {no, d("client"), today.addDays(5), QVariant::fromValue(Money()), QString(), 1, 0,
                                     QStringLiteral("0001")});
        DataEnv::instance().execute(QStringLiteral("BSOrderFormDetailAdd"),
                                    {no, d("bdrug"), d("bunit"), QVariant::fromValue(Money::fromInt(9)),
                                     QVariant::fromValue(Money::fromInt(3)), 0, QStringLiteral("0001"), QString()});
        QCOMPARE(DataEnv::instance().execute(QStringLiteral("BSOrderFormCheck"), {no, QStringLiteral("0001"), 0}), 0);
        t.commit();
    }
    KeyTable::addBranchConfirmation(c, m_demo);
}

void TestPickerKeys::cleanupTestCase()
{
    BillTreePicker::onShown = nullptr;
    KeyTable::closeDemoStore(m_store);
}

void TestPickerKeys::cleanup()
{
    BillTreePicker::onShown = nullptr;
    Msg::Script script;
    KeyTable::closeWorkWindows();
}

QString TestPickerKeys::fill(QString text) const
{
    return KeyTable::fill(text, m_demo);
}

void TestPickerKeys::pickByKeys_data()
{
    QTest::addColumn<QString>("item");     // the menu item that opens the window
    QTest::addColumn<bool>("atBranch");    // run as the branch
    QTest::addColumn<QString>("start");    // the control the cursor starts in
    QTest::addColumn<QString>("keys");     // the partner typed there
    QTest::addColumn<QString>("button");   // the picker's button
    QTest::addColumn<QString>("picker");

    QTest::newRow("return to a supplier, 浏览进货单")
        << "mnuJHTH" << false << "cboGHS" << "%supplier%{Enter}" << "cmdBrowJHForm" << "frmTHByJH";
    QTest::newRow("goods receipt, 订单进货")
        << "mnuJHJH" << false << "cboGHS" << "%supplier%{Enter}" << "cmdOrderJH" << "frmJHByOrder";
    QTest::newRow("supplier settlement by line, 检索")
        << "mnuJTHGhsByMedi" << false << "cboGHS" << "%supplier%{Enter}" << "cmdBrowJTH" << "frmGHSJkBrowByMedi";
    QTest::newRow("wholesale sale, 订单批发")
        << "mnuBatchSaleForm" << false << "cboClient" << "%client%{Enter}" << "cmdOrderJH" << "frmSaleBSOrder";
    QTest::newRow("wholesale return, 浏览批发单")
        << "mnuBatchTHForm" << false << "cboClient" << "%client%{Enter}" << "cmdBrowJHForm" << "frmSelBSForm";
    QTest::newRow("client settlement by line, 检索")
        << "mnuBSJkByMedi" << false << "cboClient" << "%client%{Enter}" << "cmdBrowJTH" << "frmBSJkBrowByMedi";
    QTest::newRow("branch return, 浏览调拨单")
        << "MnuFdFhGl" << true << "cboGHS" << "1000{Enter}" << "cmdBrowJHForm" << "FrmFdThByDb";
}

void TestPickerKeys::pickByKeys()
{
    QFETCH(QString, item);
    QFETCH(bool, atBranch);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, button);
    QFETCH(QString, picker);

    const KeyTable::AtStore store(atBranch ? m_demo.value(QStringLiteral("branch")) : QString());

    Msg::Script script;
    // A question on the way (an order already used) is answered yes.
    KeyTable::answerYes(script);
    QWidget *w = KeyTable::openByMenu(item);
    if (!w)
        return;
    QCOMPARE(focusName(), start);
    KeyTable::typeKeys(nullptr, fill(keys));
    QVERIFY(!QTest::currentTestFailed());

    // The picker runs in place of its modal loop: shown, driven by keys.
    QString shown;
    QStringList offered;
    BillTreePicker::onShown = [&](BillTreePicker &p) {
        shown = p.objectName();
        // No modal loop may wait for a failed row.
        const auto closed = qScopeGuard([&p] {
            if (p.isVisible()) {
                p.hide();
                QFAIL("Enter left the picker open");
            }
        });
        p.show();
        p.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p));
        QVERIFY2(p.frameGeometry().width() <= 1024 && p.frameGeometry().height() <= 768,
                 qPrintable(QStringLiteral("%1x%2").arg(p.width()).arg(p.height())));
        // Every bill's number shows whole.
        const QTreeWidgetItem *root = p.tvwOrder->topLevelItem(0);
        const int margin = 2 * (p.tvwOrder->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, p.tvwOrder) + 1);
        for (int i = 0; i < root->childCount(); ++i) {
            const QTreeWidgetItem *bill = root->child(i);
            const QRect r = p.tvwOrder->visualItemRect(bill);
            QVERIFY2(r.width() >= p.tvwOrder->fontMetrics().horizontalAdvance(bill->text(0)) + margin
                         && r.right() < p.tvwOrder->viewport()->width(),
                     qPrintable(bill->text(0)));
        }
        QTRY_COMPARE(QApplication::focusWidget(), p.tvwOrder);
        QTest::keyClick(p.tvwOrder, Qt::Key_Down);
        for (int i = 0; i < p.lvwOrderDetail->topLevelItemCount(); ++i)
            offered << p.lvwOrderDetail->topLevelItem(i)->text(0).trimmed();
        QVERIFY2(!offered.isEmpty(), "Down showed no lines");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    auto *b = w->findChild<QPushButton *>(button);
    QVERIFY(b);
    b->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), b);
    QTest::keyClick(b, Qt::Key_Return);
    QTRY_COMPARE(shown, picker);
    QVERIFY(!QTest::currentTestFailed());
    // The picker closed: the main window has the keys again, as after the modal loop.
    frmMain::instance()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain::instance()));

    auto *g = w->findChild<FlexGrid *>(QStringLiteral("grdData"));
    QVERIFY(g);
    QTRY_VERIFY2(!column(g, QStringLiteral("药品编码")).isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    for (const QString &drug : column(g, QStringLiteral("药品编码")))
        QVERIFY2(offered.contains(drug), qPrintable(drug + QStringLiteral(" not among ") + offered.join(QLatin1Char(' '))));
}

// The screen is a 1024×768 one, as the smallest the store's counters use.
int main(int argc, char **argv)
{
    return CounterScreen::run<TestPickerKeys>(argc, argv);
}

#include "tst_picker_keys.moc"
