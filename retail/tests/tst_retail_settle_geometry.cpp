// The settlement windows as the cashier opens them from the main menu on a
// 1024×768 screen and on larger ones: every text of the item list (room
// names, negative amounts, amounts in the thousands) shows whole in its
// column as the list stands at the window's opening size, in the location
// summary the window opens with and in the item summary.
#include "CounterFixture.h"
#include "CounterScreen.h"
#include "FlexGrid.h"
#include "FrmDayReport.h"
#include "FrmSkyjs.h"
#include "Globals.h"
#include "MessageService.h"
#include "RetailFixture.h"
#include "RetailReturn.h"
#include "RetailSettle.h"
#include "RetailWindows.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyle>
#include <QtTest>
#include <memory>

using RetailFixture::cashReturn;
using RetailFixture::cashSale;
using RetailFixture::settled;
using RetailSettle::Kind;

namespace {
// Whole-text faults of a grid as it stands: each shown caption and cell
// text, placed in its column as the view aligns it within the margins it
// draws text in, must fit its column and lie inside the grid's viewport.
QStringList cutTexts(const FlexGrid *g)
{
    QStringList faults;
    const QStyle *st = g->style();
    const int cellMargin = st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
    const int headMargin = st->pixelMetric(QStyle::PM_HeaderMargin, nullptr, g->horizontalHeader());
    const QFontMetrics cells = g->fontMetrics();
    const QFontMetrics heads = g->horizontalHeader()->fontMetrics();
    const QAbstractItemModel *model = g->model();
    for (int c = 0; c < g->cols(); ++c) {
        if (g->isColumnHidden(c) || g->columnWidth(c) == 0)
            continue;
        const int x = g->columnViewportPosition(c);
        const int columnWidth = g->columnWidth(c);
        for (int r = 0; r < g->rows(); ++r) {
            const QString text = g->textMatrix(r, c);
            if (text.isEmpty())
                continue;
            const bool head = r == 0;
            const int margin = head ? headMargin : cellMargin;
            // A cell gives up its right-most pixel to the grid line.
            const int w = columnWidth - (!head && g->showGrid() ? 1 : 0);
            const int tw = (head ? heads : cells).horizontalAdvance(text);
            const QVariant a = head ? model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole)
                                    : model->index(r - 1, c).data(Qt::TextAlignmentRole);
            const Qt::Alignment align = Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask;
            int from = x + margin;
            if (align & Qt::AlignRight)
                from = x + w - margin - tw;
            else if (align & Qt::AlignHCenter)
                from = x + (w - tw) / 2;
            const int to = from + tw;
            if (tw > w - 2 * margin || from < 0 || to > g->viewport()->width())
                faults << QStringLiteral("row %1 column %2 \"%3\": drawn at %4..%5 in a column at %6..%7, viewport 0..%8")
                              .arg(r).arg(c).arg(text).arg(from).arg(to).arg(x).arg(x + columnWidth).arg(g->viewport()->width());
        }
    }
    return faults;
}

bool gridShows(const FlexGrid *g, const QString &text)
{
    for (int r = 1; r < g->rows(); ++r)
        for (int c = 0; c < g->cols(); ++c)
            if (g->textMatrix(r, c) == text)
                return true;
    return false;
}
}

class TstRetailSettleGeometry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void itemListShowsTextsWhole_data();
    void itemListShowsTextsWhole();

private:
    std::unique_ptr<TestStore> m_store;
    QPointer<QMdiSubWindow> m_frame;
};

void TstRetailSettleGeometry::init()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = m_store->conn();
    RetailFixture::seed(c);
    RetailFixture::signIn();
    gSysPara.ShopName = QStringLiteral("康宁药房");
    gStation.SalePrint = 0;
    c.exec(QStringLiteral("UPDATE StockList SET StockName = '中心药房西药零售二号柜台' WHERE StockID = '02'"));
    // Yesterday's sale of 12345.60 in 一号柜, settled; all of it comes back
    // today, while 二号柜 sells 5999.97: 一号柜 -12345.60, 合计 -6345.63.
    const QDateTime now = c.serverNow();
    const QString sale = cashSale(c, QStringLiteral("1003"), "10", "1234.56", "100", QStringLiteral("01"), now.addSecs(-7200));
    for (const Kind kind : {Kind::User, Kind::Day})
        settled(c, kind, QDateTime(QDate(2000, 1, 1), QTime(0, 0)), now.addSecs(-3600), 1);
    cashSale(c, QStringLiteral("1002"), "3", "1999.99", "100", QStringLiteral("02"), now.addSecs(-60));
    const RetailReturn::Result r = cashReturn(c, sale, QStringLiteral("1003"), "10", "1234.56", QStringLiteral("01"));
    QVERIFY2(r.outcome == RetailReturn::Outcome::Checked, qPrintable(r.error));

    WindowRegistry::clear();
    RetailWindows::registerAll();
}

void TstRetailSettleGeometry::cleanup()
{
    delete m_frame.data();
    m_store.reset();
}

void TstRetailSettleGeometry::itemListShowsTextsWhole_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("mainSize");
    QTest::addColumn<bool>("byItems");
    for (const char *window : {"FrmSkyjs", "FrmDayReport"}) {
        for (const QSize size : {QSize(1024, 768), QSize(1280, 1024), QSize(1920, 1080)}) {
            for (const bool byItems : {false, true}) {
                const QString name = QStringLiteral("%1, %2x%3, %4")
                                         .arg(QLatin1String(window))
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(byItems ? QStringLiteral("items") : QStringLiteral("rooms"));
                QTest::newRow(qPrintable(name)) << QString::fromLatin1(window) << size << byItems;
            }
        }
    }
}

void TstRetailSettleGeometry::itemListShowsTextsWhole()
{
    QFETCH(QString, window);
    QFETCH(QSize, mainSize);
    QFETCH(bool, byItems);
    Msg::Script script;
    frmMain *main = frmMain::instance();
    main->resize(mainSize);
    main->SetMenu();
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    auto *form = qobject_cast<SettleFrame *>(WindowRegistry::open(window));
    QVERIFY(form);
    m_frame = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    QVERIFY(m_frame);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Opened in its own size, not maximised, inside the work area.
    QVERIFY(!m_frame->isMaximized());
    QVERIFY(m_frame->mdiArea()->viewport()->rect().contains(m_frame->geometry()));
    QCOMPARE(form->CmbJsType->currentIndex(), 1);
    if (byItems)
        form->CmbJsType->setCurrentIndex(0);
    QApplication::processEvents();
    FlexGrid *g = form->grdData;
    // The fixture's figures are on show: negative, and in the thousands.
    QVERIFY(gridShows(g, QStringLiteral("-6345.63")));
    QVERIFY(gridShows(g, QStringLiteral("12345.60")));
    if (!byItems) {
        QVERIFY(gridShows(g, QStringLiteral("-12345.60")));
        QVERIFY(gridShows(g, QStringLiteral("中心药房西药零售二号柜台")));
    }
    const QStringList faults = cutTexts(g);
    QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
    // The item list lies inside the window, the sale lines beside it.
    QVERIFY2(g->geometry().right() < form->width(), qPrintable(QString::number(g->geometry().right())));
    QVERIFY(form->grdDetail->x() >= g->geometry().right());
    QVERIFY(form->grdDetail->width() > 0);
    QVERIFY(form->rect().contains(form->grdDetail->geometry()));
    QVERIFY(script.violations().isEmpty());
}

int main(int argc, char **argv)
{
    return CounterScreen::run<TstRetailSettleGeometry>(argc, argv);
}

#include "tst_retail_settle_geometry.moc"
