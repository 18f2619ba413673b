// The bill picker as a clerk drives it by keys, shown on a 1024×768 screen:
// the tree has the focus, Up and Down show the lines of the bill (or of the
// bill of the detail node) pointed at, Enter takes it, Escape cancels, the
// root gives nothing; every bill's number shows whole; the close box keeps
// or drops the choice as the picker is configured.
#include "BillTreePicker.h"
#include "CounterScreen.h"
#include "MessageService.h"

#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QtTest>

namespace {
const QString JH1 = QStringLiteral("JH202612180000011000");
const QString JH2 = QStringLiteral("JH202612180000021000");

BillTreePicker::Config config(int bills = 2)
{
    BillTreePicker::Config cfg;
    cfg.objectName = QStringLiteral("picker");
    cfg.title = QStringLiteral("按进货单退货");
    cfg.treeCaption = QStringLiteral("请选择进货单号：");
    cfg.listCaption = QStringLiteral("进货明细：");
    cfg.rootText = QStringLiteral("G01");
    cfg.billPrefix = QStringLiteral("进货单号:");
    cfg.detailKeys = QStringLiteral("BMC");
    for (int i = 1; i <= bills; ++i)
        cfg.bills.append({QStringLiteral("JH202612180000%1").arg(i, 2, 10, QLatin1Char('0')) + QStringLiteral("1000"),
                          {QStringLiteral("进货日期:2026-12-18"), QStringLiteral("进货金额:50.00"), QStringLiteral("备注:")}});
    cfg.columns = {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("进货数量")};
    cfg.widths = {1000, 1500, 2000};
    cfg.lines = [](const QString &number) {
        if (number == JH1)
            return QVector<QStringList>{{QStringLiteral("D001"), QStringLiteral("阿莫西林"), QStringLiteral("10.000")},
                                        {QStringLiteral("D002"), QStringLiteral("布洛芬"), QStringLiteral("5.000")}};
        return QVector<QStringList>{{QStringLiteral("D003"), QStringLiteral("维C"), QStringLiteral("2.000")}};
    };
    cfg.chooseItem = QStringLiteral("进货单");
    return cfg;
}

QStringList listed(const BillTreePicker &p)
{
    QStringList out;
    for (int i = 0; i < p.lvwOrderDetail->topLevelItemCount(); ++i)
        out << p.lvwOrderDetail->topLevelItem(i)->text(0);
    return out;
}

// {Down}, {Up}, {Right}, {Enter} and {Escape}, each to the focused control.
void type(const QString &keys)
{
    static const QHash<QString, Qt::Key> names{{QStringLiteral("Down"), Qt::Key_Down},
                                               {QStringLiteral("Up"), Qt::Key_Up},
                                               {QStringLiteral("Right"), Qt::Key_Right},
                                               {QStringLiteral("Enter"), Qt::Key_Return},
                                               {QStringLiteral("Escape"), Qt::Key_Escape}};
    for (const QString &k : keys.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus, qPrintable(QStringLiteral("nothing has the focus before ") + k));
        QVERIFY2(names.contains(k.mid(1)), qPrintable(k));
        QTest::keyClick(focus, names.value(k.mid(1)));
    }
}

// The picker run as the window runs it, shown in place of its modal loop.
QString runShown(BillTreePicker &p, const std::function<void()> &act)
{
    BillTreePicker::onShown = [&act](BillTreePicker &d) {
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        act();
        if (d.isVisible()) {
            d.hide();   // a failed row must not leave the loop waiting
            QFAIL("the picker is still open");
        }
    };
    return p.run();
}
}

class TestBillTreePicker : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { BillTreePicker::onShown = nullptr; }
    void keys_data();
    void keys();
    void numbersWholeOnTheScreen();
    void closeBox_data();
    void closeBox();
};

void TestBillTreePicker::keys_data()
{
    QTest::addColumn<QString>("point");       // keys moving in the tree
    QTest::addColumn<QStringList>("lines");   // the list after them
    QTest::addColumn<int>("reads");           // the lines read so far
    QTest::addColumn<QString>("end");         // keys that end the picker
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("told");

    const QStringList first{QStringLiteral("D001"), QStringLiteral("D002")};
    QTest::newRow("Down shows the first bill, Enter takes it") << "{Down}" << first << 1 << "{Enter}" << JH1 << QStringList();
    QTest::newRow("a detail node shows its bill, read once")
        << "{Down}{Right}{Down}{Down}" << first << 1 << "{Enter}" << JH1 << QStringList();
    QTest::newRow("Down twice, the next bill") << "{Down}{Down}" << QStringList{QStringLiteral("D003")} << 2 << "{Enter}" << JH2
                                               << QStringList();
    QTest::newRow("Up, back to the first bill") << "{Down}{Down}{Up}" << first << 3 << "{Enter}" << JH1 << QStringList();
    QTest::newRow("Escape cancels") << "{Down}" << first << 1 << "{Escape}" << QString() << QStringList();
    QTest::newRow("the root gives nothing")
        << "{Down}{Up}" << QStringList() << 1 << "{Enter}{Escape}" << QString()
        << QStringList{QStringLiteral("请先选择‘进货单’信息！！")};
}

void TestBillTreePicker::keys()
{
    QFETCH(QString, point);
    QFETCH(QStringList, lines);
    QFETCH(int, reads);
    QFETCH(QString, end);
    QFETCH(QString, chosen);
    QFETCH(QStringList, told);

    Msg::Script script;
    BillTreePicker p(config());
    const QString result = runShown(p, [&] {
        QCOMPARE(QApplication::focusWidget(), p.tvwOrder);
        QVERIFY(p.lvwOrderDetail->topLevelItemCount() == 0);
        type(point);
        QCOMPARE(listed(p), lines);
        QCOMPARE(p.linesRead(), reads);
        type(end);
    });
    QCOMPARE(result, chosen);
    QCOMPARE(script.texts(), told);
}

// Twelve bills of 20-character numbers: the dialog stays on the screen and
// no bill's node is cut.
void TestBillTreePicker::numbersWholeOnTheScreen()
{
    BillTreePicker p(config(12));
    runShown(p, [&] {
        const QRect screen = p.screen()->availableGeometry();
        QVERIFY2(screen.contains(p.frameGeometry()), qPrintable(QStringLiteral("%1x%2").arg(p.width()).arg(p.height())));
        for (QWidget *c : {static_cast<QWidget *>(p.tvwOrder), static_cast<QWidget *>(p.lvwOrderDetail),
                           static_cast<QWidget *>(p.cmdOK), static_cast<QWidget *>(p.cmdCancel)})
            QVERIFY2(p.rect().contains(QRect(c->mapTo(&p, QPoint(0, 0)), c->size())), qPrintable(c->objectName()));
        const QTreeWidgetItem *root = p.tvwOrder->topLevelItem(0);
        const int margin = 2 * (p.tvwOrder->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, p.tvwOrder) + 1);
        for (int i = 0; i < root->childCount(); ++i) {
            const QTreeWidgetItem *bill = root->child(i);
            const QRect r = p.tvwOrder->visualItemRect(bill);
            const int needed = p.tvwOrder->fontMetrics().horizontalAdvance(bill->text(0)) + margin;
            QVERIFY2(r.width() >= needed && r.right() < p.tvwOrder->viewport()->width(),
                     qPrintable(bill->text(0) + QStringLiteral(": %1 of %2").arg(r.width()).arg(needed)));
        }
        // The list keeps its least width beside the widened tree.
        QVERIFY(!p.moveSplitter(p.lvwOrderDetail->width() * 15));
        QTest::keyClick(p.tvwOrder, Qt::Key_Escape);
    });
}

void TestBillTreePicker::closeBox_data()
{
    QTest::addColumn<bool>("closeCancels");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("keeps the bill shown") << false << JH1;
    QTest::newRow("counts as Cancel") << true << QString();
}

void TestBillTreePicker::closeBox()
{
    QFETCH(bool, closeCancels);
    QFETCH(QString, chosen);
    BillTreePicker::Config cfg = config();
    cfg.closeCancels = closeCancels;
    BillTreePicker p(cfg);
    QCOMPARE(runShown(p, [&] {
                 type(QStringLiteral("{Down}"));
                 p.close();
             }),
             chosen);
}

int main(int argc, char **argv)
{
    return CounterScreen::run<TestBillTreePicker>(argc, argv);
}

#include "tst_billtreepicker.moc"
