// The member row of the sale window: lookup on the member connection, the
// member list, stopped cards, a new card, no connection, the gift list.
#include "BaseInfoEditor.h"
#include "Connection.h"
#include "Connections.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "RegSettings.h"
#include "SaleMembers.h"
#include "CounterFixture.h"
#include "RetailFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

namespace {
// What the stand-in card window saw; it is deleted when it closes, as the
// real one is.
struct CardLog {
    // Holds the id of each InitForm call in order, so a test can check both how often the card was
    // prepared and with what.
    QStringList initCalls;
    // The box text at the moment of showing, one entry per showing. It is copied here because the
    // window is gone by the time the test looks.
    QStringList shownWith;
    // Runs while the card window is open, just before it accepts itself. Tests use it to save a
    // member at that moment; when empty, the card closes without saving.
    std::function<void(const QString &code)> onShow;
    // Counts windows built by the registered factory; 0 proves that no card window was made at
    // all.
    int made = 0;
};

// Stands in for the member card window: the test decides what it saves.
class FakeCard : public QDialog, public BaseInfoEditor {
public:
    // The log is borrowed and must outlive the window, which is why it lives in the fixture and
    // not in the card.
    explicit FakeCard(CardLog *log) : m_log(log)
    {
        // The factory creates the card with new and no parent, so this flag is what frees it once
        // accept() closes it.
        setAttribute(Qt::WA_DeleteOnClose);
        box = new QLineEdit(this);
        // The FakeCard type is private to this source, so the code under test can reach the box
        // through its object name, not through the member.
        box->setObjectName(QStringLiteral("txtGHSInfo0"));
    }
    void InitForm(const QString &id) override
    {
        m_log->initCalls << id;
        // Makes the order of calls visible: a typed code written into the box before InitForm
        // would be overwritten, and shownWith would then hold "stale" instead of the code.
        box->setText(QStringLiteral("stale"));
    }
    QLineEdit *box;

protected:
    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        m_log->shownWith << box->text();
        // A zero timer fires when the event loop next runs, so the card finishes showing before it
        // closes itself and no user is needed. Passing this as context drops the call if the
        // window is destroyed first.
        QTimer::singleShot(0, this, [this] {
            // Calling an empty std::function throws, and tests do leave onShow unset.
            if (m_log->onShow)
                m_log->onShow(box->text());
            accept();
        });
    }

private:
    CardLog *m_log;
};
}

// Drives SaleMembers through the same entry points the sale window would use and reads the outcome
// from three plain widgets, the message script and the card log. QtTest runs init and cleanup
// around each test function and each data row, so nothing carries over between them.
class TstSaleMembers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lookup_data();
    void lookup();
    void several_then_take();
    void stopped_card_in_list();
    void not_found_new_card();
    void not_found_no();
    void new_card_button();
    void new_card_finds_a_stopped_card();
    void no_connection();
    void validate_empties_tag();
    void gift_list_data();
    void gift_list();

private:
    // Takes points as whole numbers. The flag "0" is a card in use and "1" a stopped one.
    void addMember(const QString &id, const QString &name, const QString &phone, const QString &card, qint64 points,
                   const QString &flag = QStringLiteral("0"));
    std::unique_ptr<TestStore> m_store;
    // Parent of the three widgets below, which are therefore raw pointers that dangle once the
    // form is reset.
    std::unique_ptr<QWidget> m_form;
    QLineEdit *m_code = nullptr;
    QLabel *m_points = nullptr;
    FlexGrid *m_grid = nullptr;
    std::unique_ptr<SaleMembers> m_members;
    // Counts calls of the focus callback. The tests read it as the sign that a member was taken: 1
    // after a successful lookup, 0 when nothing was taken.
    int m_gridFocus = 0;
    CardLog m_cardLog;
};

void TstSaleMembers::addMember(const QString &id, const QString &name, const QString &phone, const QString &card,
                               qint64 points, const QString &flag)
{
    // HyJf is stored as a count of ten-thousandths, so 120 points go in as 1200000 and must come
    // back on the label as 120.
    gHyConn().exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, TelePhone, CardId, HyJf, HyXfMoney, UsingFlag, FdID) "
                                  "VALUES (?, ?, ?, ?, ?, 0, ?, '1000')"),
                   {id, name, phone, card, points * 10000, flag});
}

void TstSaleMembers::init()
{
    m_store = std::make_unique<TestStore>();
    gShopId = QStringLiteral("1000");
    // The member connection is global and outlives a single test, so it is closed first and then
    // opened on this test's fresh store.
    gHyConn().close();
    QVERIFY(gHyConn().open(m_store->db.values()));
    // H001 and H002 share the telephone prefix 139, which gives several_then_take its two matches,
    // while the last digits still tell them apart.
    addMember(QStringLiteral("H001"), QStringLiteral("张三"), QStringLiteral("13900001111"), QStringLiteral("C1"), 120);
    addMember(QStringLiteral("H002"), QStringLiteral("李四"), QStringLiteral("13900002222"), QStringLiteral("C2"), 30);
    // The stopped card. Its telephone starts with 138, which keeps it out of the search for 139.
    addMember(QStringLiteral("H003"), QStringLiteral("王五"), QStringLiteral("13800003333"), QStringLiteral("C3"), 5,
              QStringLiteral("1"));
    // This name and the next contain % and _, the wildcards of SQL LIKE, to show that typed text
    // is matched literally.
    addMember(QStringLiteral("H100"), QStringLiteral("百分%"), QStringLiteral("0100"), QStringLiteral("C4"), 7);
    addMember(QStringLiteral("H101"), QStringLiteral("下划_线"), QStringLiteral("0101"), QStringLiteral("X99"), 8);

    m_form = std::make_unique<QWidget>();
    m_code = new QLineEdit(m_form.get());
    m_points = new QLabel(QStringLiteral("积分："), m_form.get());
    m_grid = new FlexGrid(m_form.get());
    // The form is never shown, so isVisible() would be false for the grid in any case. The tests
    // ask isHidden() instead, which follows explicit hide and show calls.
    m_grid->hide();
    m_gridFocus = 0;
    m_members = std::make_unique<SaleMembers>(SaleMemberHost{m_code, m_points, m_grid, [this] { ++m_gridFocus; }});

    WindowRegistry::clear();
    // Also drops the last onShow, which may have captured locals of a finished test by reference.
    m_cardLog = CardLog();
    // The factory captures this, so cleanup has to clear the registry before the fixture goes
    // away.
    WindowRegistry::add(QStringLiteral("FrmHyAdd"), [this]() -> QWidget * {
        ++m_cardLog.made;
        return new FakeCard(&m_cardLog);
    });
}

void TstSaleMembers::cleanup()
{
    // Released first, since it was handed pointers to widgets that the form deletes. The
    // connection is likewise closed before the store behind it is removed.
    m_members.reset();
    m_form.reset();
    WindowRegistry::clear();
    gHyConn().close();
    m_store.reset();
}

// Each row's text fits exactly one member, so the lookup takes it at once without opening the
// list.
void TstSaleMembers::lookup_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("points");
    // Lower case on purpose: the lookup must ignore case. The card number row does the same with
    // "x9" against X99, and also matches just a part.
    QTest::newRow("by id") << "h001" << QStringLiteral("H001-张三") << "120";
    QTest::newRow("part of a phone") << "0002222" << QStringLiteral("H002-李四") << "30";
    QTest::newRow("card number") << "x9" << QStringLiteral("H101-下划_线") << "8";
    // As a wildcard, % would fit all five members and open the list instead of taking H100. The
    // same holds for _ in the next row.
    QTest::newRow("percent matches itself") << "%" << QStringLiteral("H100-百分%") << "7";
    QTest::newRow("underscore matches itself") << "_" << QStringLiteral("H101-下划_线") << "8";
}

void TstSaleMembers::lookup()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    QFETCH(QString, points);
    m_code->setText(typed);
    Msg::Script script;
    // One match replaces the typed text by id and name, fills the label and the Tag, and moves the
    // focus once.
    m_members->TxtHyCode_Enter();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(m_code->text(), code);
    QCOMPARE(m_points->text(), QStringLiteral("积分：") + points + QStringLiteral("分"));
    // The Tag holds the bare number without the label's wording; the gift list later reads the
    // points from it.
    QCOMPARE(m_points->property("Tag").toString(), points);
    QVERIFY(m_grid->isHidden());
    QCOMPARE(m_gridFocus, 1);
}

void TstSaleMembers::several_then_take()
{
    m_code->setText(QStringLiteral("139"));   // two telephones; the stopped card has another
    Msg::Script script;
    m_members->TxtHyCode_Enter();
    QVERIFY(script.shown().isEmpty());
    QVERIFY(!m_grid->isHidden());
    QCOMPARE(m_grid->rows(), 1 + 2 + 1);   // header, two rows, totals
    QCOMPARE(m_grid->textMatrix(0, 0), QStringLiteral("序号"));
    QCOMPARE(m_grid->textMatrix(0, 1), QStringLiteral("会员编号"));
    QCOMPARE(m_grid->colWidth(1), 1000);
    QCOMPARE(m_grid->colWidth(5), 1300);
    QCOMPARE(m_grid->colAlignment(3), 7);
    QCOMPARE(m_grid->colAlignment(2), 1);
    // Opening the list takes nobody yet: the typed text stays and the Tag stays empty until a row
    // is chosen.
    QCOMPARE(m_code->text(), QStringLiteral("139"));
    QVERIFY(m_points->property("Tag").toString().isEmpty());
    // Row 0 is the header, so row 2 is the second member, H002. This relies on the list showing
    // H001 before H002.
    m_grid->setRow(2);
    m_members->grdHy_Take();
    QCOMPARE(m_code->text(), QStringLiteral("H002-李四"));
    QCOMPARE(m_points->property("Tag").toString(), QStringLiteral("30"));
    QCOMPARE(m_points->text(), QStringLiteral("积分：30分"));
    QVERIFY(m_grid->isHidden());
}

void TstSaleMembers::stopped_card_in_list()
{
    // The only match is stopped: refused, nothing taken.
    m_code->setText(QStringLiteral("王五"));
    {
        // The inner block ends this script before the next begins, so each one reports just its
        // own message.
        Msg::Script script;
        m_members->TxtHyCode_Enter();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("此会员卡应经停用！")});
        QCOMPARE(m_code->text(), QStringLiteral("王五"));
        QVERIFY(m_points->property("Tag").toString().isEmpty());
    }
    // A stopped card picked from the list.
    m_code->setText(QStringLiteral("1380000"));
    // Shares the prefix 1380000 with the stopped H003. With two matches the lookup opens the list,
    // where a lone stopped match would be refused directly.
    addMember(QStringLiteral("H004"), QStringLiteral("赵六"), QStringLiteral("13800004444"), QString(), 1);
    Msg::Script script;
    m_members->TxtHyCode_Enter();
    QVERIFY(!m_grid->isHidden());
    m_grid->setRow(1);
    // Confirms that row 1 is the stopped card before it is picked; otherwise the refusal below
    // would prove nothing.
    QCOMPARE(m_grid->textMatrix(1, 6), QStringLiteral("1-停止使用"));
    m_members->grdHy_Take();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("此会员卡应经停用！")});
    QCOMPARE(m_code->text(), QStringLiteral("1380000"));
    // A refused pick still closes the list, while the typed text is kept.
    QVERIFY(m_grid->isHidden());
}

void TstSaleMembers::not_found_new_card()
{
    m_code->setText(QStringLiteral("H900"));
    Msg::Script script;
    // The answer is queued before the call, because the question comes up inside TxtHyCode_Enter.
    script.answer(Msg::AnsYes);
    bool registered = false;
    // Saves the member while the card is open, under the code found in the box. The lookup that
    // follows the closing of the card must then find it.
    m_cardLog.onShow = [&](const QString &code) {
        gHyConn().exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, HyJf, HyXfMoney, UsingFlag) "
                                      "VALUES (?, '新会员', 0, 0, '0')"),
                       {code});
        // Without this flag a callback that never ran would show up merely as a wrong text further
        // down.
        registered = true;
    };
    m_members->TxtHyCode_Enter();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("会员编号不存在,是否新建此会员？")});
    QCOMPARE(script.shown().first().title, QStringLiteral("会员错误提示"));
    QCOMPARE(script.shown().first().buttons, int(Msg::YesNo));
    QVERIFY(registered);
    // The card is prepared once with an empty id, meaning a new record, and the typed code is put
    // into the box afterwards.
    QCOMPARE(m_cardLog.initCalls, QStringList{QString()});
    QCOMPARE(m_cardLog.shownWith, QStringList{QStringLiteral("H900")});
    QCOMPARE(m_code->text(), QStringLiteral("H900-新会员"));
    // A member with no points gives "0", not an empty Tag.
    QCOMPARE(m_points->property("Tag").toString(), QStringLiteral("0"));
    QCOMPARE(m_points->text(), QStringLiteral("积分：0分"));
}

void TstSaleMembers::not_found_no()
{
    m_code->setText(QStringLiteral("nobody"));
    // A value left from an earlier member, there to show that answering No empties the code box
    // but does not touch the points.
    m_points->setProperty("Tag", QStringLiteral("30.00"));
    Msg::Script script;
    script.answer(Msg::AnsNo);
    m_members->TxtHyCode_Enter();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("会员编号不存在,是否新建此会员？")});
    QVERIFY(m_code->text().isEmpty());
    QCOMPARE(m_cardLog.made, 0);   // the card window was never made
    // A lookup that takes no member leaves the points as they were.
    QCOMPARE(m_points->property("Tag").toString(), QStringLiteral("30.00"));
}

void TstSaleMembers::new_card_button()
{
    // The card saved under another code than the typed text: no member taken.
    m_code->setText(QStringLiteral("H777"));
    // Saves H778 although H777 was typed. The second search uses the typed text, so it finds
    // nobody, and the button neither asks nor reports anything.
    m_cardLog.onShow = [](const QString &) {
        gHyConn().exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, HyJf, HyXfMoney, UsingFlag) "
                                      "VALUES ('H778', '别的', 0, 0, '0')"));
    };
    Msg::Script script;
    m_members->CmdNewHy_Click();
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(m_cardLog.shownWith, QStringList{QStringLiteral("H777")});
    QCOMPARE(m_code->text(), QStringLiteral("H777"));
    QCOMPARE(m_gridFocus, 0);
    // Typed text that finds the new card afterwards.
    m_code->setText(QStringLiteral("H778"));
    // H778 already exists now, so the card must close without saving again.
    m_cardLog.onShow = nullptr;
    m_members->CmdNewHy_Click();
    QCOMPARE(m_code->text(), QStringLiteral("H778-别的"));
    QCOMPARE(m_gridFocus, 1);
}

void TstSaleMembers::new_card_finds_a_stopped_card()
{
    // After the card window the typed text finds only a stopped card, by the
    // button and by the lookup's Yes: refused as at the lookup, nothing taken.
    for (int road = 0; road < 2; ++road) {
        // Both rounds run within one fixture, so text, Tag and focus count are set back by hand.
        m_code->setText(QStringLiteral("王五"));
        m_points->setProperty("Tag", QString());
        m_gridFocus = 0;
        Msg::Script script;
        if (road == 0) {
            m_members->CmdNewHy_Click();
            QCOMPARE(script.texts(), QStringList{QStringLiteral("此会员卡应经停用！")});
        } else {
            // The only match is stopped at first; a second stopped card named
            // alike appears while the card window is open.
            m_code->setText(QStringLiteral("孙七"));
            script.answer(Msg::AnsYes);
            m_cardLog.onShow = [](const QString &) {
                gHyConn().exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, HyJf, HyXfMoney, UsingFlag) "
                                              "VALUES ('H008', '孙七', 9, 0, '1')"));
            };
            m_members->TxtHyCode_Enter();
            QCOMPARE(script.texts(), (QStringList{QStringLiteral("会员编号不存在,是否新建此会员？"),
                                                  QStringLiteral("此会员卡应经停用！")}));
        }
        // A taken member appears as id-name, so a hyphen in the box would mean the stopped card
        // got through.
        QVERIFY(!m_code->text().contains(QLatin1Char('-')));
        QVERIFY(m_points->property("Tag").toString().isEmpty());
        QCOMPARE(m_gridFocus, 0);
    }
}

void TstSaleMembers::no_connection()
{
    RetailFixture::memberStoreUnreachable(m_store->conn());
    for (int button = 0; button < 2; ++button) {
        // Typed anew in each round, because the refusal empties the box.
        m_code->setText(QStringLiteral("H001"));
        Msg::Script script;
        if (button == 0)
            m_members->TxtHyCode_Enter();
        else
            m_members->CmdNewHy_Click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("远程连接服务器时失败，不能使用会员！")});
        QCOMPARE(script.shown().first().icon, int(Msg::Critical));
        QVERIFY(m_code->text().isEmpty());
        // Both entries must fail before the card window is made; the count covers the two rounds
        // together.
        QCOMPARE(m_cardLog.made, 0);
    }
}

void TstSaleMembers::validate_empties_tag()
{
    m_points->setProperty("Tag", QStringLiteral("30.00"));
    m_code->setText(QStringLiteral("H002-李四"));
    m_members->TxtHyCode_Validate();
    QCOMPARE(m_points->property("Tag").toString(), QStringLiteral("30.00"));
    // Two blanks count as no member. The first half shows that a filled box leaves the Tag alone.
    m_code->setText(QStringLiteral("  "));
    m_members->TxtHyCode_Validate();
    QVERIFY(m_points->property("Tag").toString().isEmpty());
}

void TstSaleMembers::gift_list_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("gifts");
    // The gifts cost 0, 50 and 120 points, so even without points the free one is offered.
    QTest::newRow("empty tag is 0 points") << QString() << QStringList{QStringLiteral("1001")};
    QTest::newRow("50 points") << QStringLiteral("50.00") << QStringList{QStringLiteral("1001"), QStringLiteral("1002")};
    // Just below the limit: 119.99 must not be rounded up to reach the gift for 120, while exactly
    // 120.00 does.
    QTest::newRow("119.99 points") << QStringLiteral("119.99")
                                   << QStringList{QStringLiteral("1001"), QStringLiteral("1002")};
    QTest::newRow("120 points") << QStringLiteral("120.00")
                                << QStringList{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003")};
}

void TstSaleMembers::gift_list()
{
    QFETCH(QString, tag);
    QFETCH(QStringList, gifts);
    Connection &c = m_store->conn();
    // init has already stored its own members; they are removed so that seed starts with an empty
    // table.
    c.exec(QStringLiteral("DELETE FROM HyInfo"));
    RetailFixture::seed(c);
    // Gift stock of three drugs costing 0, 50 and 120 points.
    const QStringList drugs{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003")};
    const QList<const char *> cost{"0", "50", "120"};
    for (int i = 0; i < 3; ++i) {
        c.exec(QStringLiteral("UPDATE MediInfo SET HyJf = ? WHERE MediID = ?"), {RetailFixture::m(cost[i]).toStored(), drugs[i]});
        RetailFixture::addStock(c, QStringLiteral("01"), drugs[i], QStringLiteral("Z1"), RetailFixture::m("3"),
                                StockLedgerTypes::StockTable::Gift);
    }
    // No member typed: asked for one, nothing listed.
    {
        Msg::Script script;
        m_members->CmdZp_Click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("请输入会员卡号！")});
        QVERIFY(m_grid->isHidden());
    }
    m_code->setText(QStringLiteral("H002-李四"));
    // Sets the points directly without a lookup, so the result depends on the Tag and not on what
    // is stored for the member.
    m_points->setProperty("Tag", tag);
    Msg::Script script;
    m_members->CmdZp_Click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QVERIFY(!m_grid->isHidden());
    QStringList shown;
    // Starts below the header and stops before the totals row. Both lists are then sorted, so the
    // order of the gifts is not part of the test.
    for (int r = 1; r < m_grid->rows() - 1; ++r)
        shown << m_grid->textMatrix(r, 3);
    shown.sort();
    gifts.sort();
    QCOMPARE(shown, gifts);
    // Stored amounts show as numbers, not as their stored counts.
    QCOMPARE(m_grid->textMatrix(1, 6), QStringLiteral("3.00"));
    QCOMPARE(m_grid->textMatrix(1, 4), QStringLiteral("药品") + m_grid->textMatrix(1, 3));
    QCOMPARE(m_grid->colWidth(1), 1000);
    QCOMPARE(m_grid->colWidth(2), 800);
    QCOMPARE(m_grid->colWidth(7), 1000);
    // A gift row is never taken as a member.
    m_grid->setRow(1);
    // Members and gifts share one grid, so taking a row has to tell which list is open.
    m_members->grdHy_Take();
    QCOMPARE(m_code->text(), QStringLiteral("H002-李四"));
    m_members->CmdZp_LostFocus();
    QVERIFY(m_grid->isHidden());
}

// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstSaleMembers)
#include "tst_sale_members.moc"
