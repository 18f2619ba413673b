// Drug bundles against a store database: the component rules of the dialog
// and the procedure, components added in one run showing at once in the
// bundle window, the rebuilt tree after a change, delete and the print-out.
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsWindows.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "RptModel.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmAddGroupMedi.h"
#include "frmGroupMedi.h"
#include "frmSelHelpWord.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {
// One line of input for runAdd(). The unit is the text of the combo entry, such as 03-盒, and the
// quantity is raw text, so that 0 and -1 can be typed like valid amounts.
struct Component {
    QString code, unit, quan;
};
}

// Drives the bundle window through its buttons and the add dialog through its static onShown hook,
// then compares the grid, the recorded messages and the rows of GroupMedi. init() builds a store
// with two bundles and two plain drugs; tests that need existing components insert them before
// they open the window. A hook must be set before the button that opens the dialog is pressed, and
// cleanup() takes the hooks away again.
class TestGroupMedi : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void componentRules_data();
    void componentRules();
    void addedComponentsShowAtOnce();
    void changeRebuildsTree();
    void editKeepsExactQuantity();
    void deleteAndPrint();

private:
    Connection &conn() { return m_store->conn(); }
    // Gives each GroupMedi row as child, unit, quantity and smallest-unit amount, for example
    // "1001 03 2.00/48". Quantities are cut to two places and the amount to none, so finer values
    // have to be read from the table directly.
    QStringList components()
    {
        // Sorted by bundle and then component, so that expected lists do not depend on the order
        // in which the engine returns rows.
        const RowSet rs = conn().query(QStringLiteral(
            "SELECT ChildMediID, UnitID, Quantity, MinConvert FROM GroupMedi ORDER BY ParentMediID, ChildMediID"));
        QStringList out;
        for (int r = 0; r < rs.count(); ++r)
            out << rs.value(r, 0).toString() + QLatin1Char(' ') + rs.value(r, 1).toString() + QLatin1Char(' ')
                       + Money::fromStored(rs.value(r, 2)).toString(2) + QLatin1Char('/')
                       + Money::fromStored(rs.value(r, 3)).toString(0);
        return out;
    }
    // Works after init() has registered the windows, since the registry finds them by name.
    // Q_ASSERT checks the cast in debug builds; elsewhere a wrong type would come back as null.
    frmGroupMedi *openWindow()
    {
        auto *w = qobject_cast<frmGroupMedi *>(WindowRegistry::open(QStringLiteral("frmGroupMedi")));
        Q_ASSERT(w);
        return w;
    }
    // Adds the components in one run of the dialog, as a user would type them.
    void runAdd(frmGroupMedi *w, const QVector<Component> &parts)
    {
        // The parts are captured by value because the hook is static and stays installed after
        // this function returns, until it is replaced or cleanup() clears it.
        frmAddGroupMedi::onShown = [parts](frmAddGroupMedi &d) {
            for (const Component &p : parts) {
                d.txtChildID->setText(p.code);
                // setText() moves no focus, so the handler for leaving the field is called by
                // hand. It runs before the unit is looked up in the combo.
                d.txtChildID_LostFocus();
                // findText() gives -1 for a text the combo does not hold, which leaves no unit
                // selected.
                d.cboUnit->setCurrentIndex(d.cboUnit->findText(p.unit));
                d.txtQuan->setText(p.quan);
                d.cmdOK_Click();
            }
        };
        w->press(QStringLiteral("Add"));
    }
    std::unique_ptr<TestStore> m_store;
};

// Sets up head office 1000 with user 0001, then the windows, then the data. The global settings
// are replaced whole, so nothing from an earlier test stays in them.
void TestGroupMedi::init()
{
    m_store = std::make_unique<TestStore>();
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("测试药房");
    WindowRegistry::clear();
    DrugsWindows::registerAll();
    // The drug picker confirms itself as soon as it shows, so that a lookup does not wait for a
    // user.
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) { p.cmdOK_Click(); };
    Connection &c = conn();
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('01', '片'), ('02', '板'), ('03', '盒')"));
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name) VALUES ('P1', '盒x2板x12片')"));
    // 12 片 make one 板 and 2 板 one 盒, so a 盒 is 24 片. The base flag sits on 板, the middle level,
    // which keeps the base unit apart from the smallest one.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES "
                          "('P1', '01', 1, ?, 0), ('P1', '02', 2, ?, 1), ('P1', '03', 3, ?, 0)"),
           {Money::fromInt(1).toStored(), Money::fromInt(12).toStored(), Money::fromInt(2).toStored()});
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName, ShortName) VALUES ('F1', '厂一', '厂一')"));
    // IsBind marks 2001 and 2002 as bundles; 1001 and 1002 are ordinary drugs that can be
    // components.
    for (const auto &[id, name, bind] : {std::tuple{"2001", "感冒套装", 1}, std::tuple{"2002", "旅行套装", 1},
                                         std::tuple{"1001", "阿莫西林胶囊", 0}, std::tuple{"1002", "维生素C片", 0}})
        c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, UnitConvertID, DefaultUnit, IsBind) "
                              "VALUES (?, ?, 'F1', 'P1', '03', ?)"),
               {QString::fromLatin1(id), QString::fromUtf8(name), bind});
}

// The hooks are static and would reach into the next test, and the preview hook of
// deleteAndPrint() refers to a local variable there. Windows go before the store whose connection
// they work with.
void TestGroupMedi::cleanup()
{
    frmAddGroupMedi::onShown = nullptr;
    frmSelHelpWord::onShown = nullptr;
    frmGroupMedi::onPreview = nullptr;
    WindowRegistry::clear();
    m_store.reset();
    gCurUser = LoginUser();
}

void TestGroupMedi::componentRules_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("quan");
    QTest::addColumn<QString>("message");   // empty: saved
    QTest::newRow("quantity 2 boxes") << "1000" << "1001" << "2" << "";
    // Zero and a negative amount share one message, so the limit lies above zero, not at it.
    QTest::newRow("quantity 0") << "1000" << "1001" << "0" << "组成数量必须大于零！";
    QTest::newRow("quantity -1") << "1000" << "1001" << "-1" << "组成数量必须大于零！";
    QTest::newRow("a bundle as component") << "1000" << "2002" << "1" << "捆绑药品中不能再包含捆绑药品.";
    // Shop 1000 is the head office; the component itself is valid here, so the refusal comes from
    // the shop.
    QTest::newRow("at a branch") << "0001" << "1001" << "2" << "本店不是总店,没有建立基本信息的权限！";
}

void TestGroupMedi::componentRules()
{
    QFETCH(QString, shop);
    QFETCH(QString, code);
    QFETCH(QString, quan);
    QFETCH(QString, message);
    // Created before the window, so that messages from opening it are recorded as well.
    Msg::Script script;
    frmGroupMedi *w = openWindow();
    w->selectBundle(QStringLiteral("2001"));
    // Changed after the window is open and the bundle selected, so the branch row tests the adding
    // and not the opening.
    gShopId = shop;
    runAdd(w, {{code, QStringLiteral("03-盒"), quan}});
    QCOMPARE(script.texts().isEmpty() ? QString() : script.texts().constLast(), message);
    // Two 盒 of 24 片 give 48 as the smallest-unit amount. After a refusal the table must still be
    // empty.
    QCOMPARE(components(), message.isEmpty() ? QStringList{QStringLiteral("1001 03 2.00/48")} : QStringList{});

    // The procedure keeps the same rules for any other caller.
    if (!message.isEmpty() && shop == QLatin1String("1000"))
        QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(
                                              QStringLiteral("UpdateGroupMedi"),
                                              {QStringLiteral("2001"), code, QStringLiteral("03"),
                                               QVariant::fromValue(*Money::parse(quan)), 1, 1, gCurUser.UserID}));
}

void TestGroupMedi::addedComponentsShowAtOnce()
{
    Msg::Script script;
    frmGroupMedi *w = openWindow();
    w->selectBundle(QStringLiteral("2001"));
    QCOMPARE(w->sbPanel1->text(), QStringLiteral("当前记录:0行"));
    // The second part has a fraction on purpose: 1.5 板 x 12 = 18 片.
    runAdd(w, {{QStringLiteral("1001"), QStringLiteral("03-盒"), QStringLiteral("2")},
               {QStringLiteral("1002"), QStringLiteral("02-板"), QStringLiteral("1.5")}});
    QCOMPARE(script.texts(), QStringList{});
    // Row 0 holds the headings, so the first component is row 1. Column 1 is the code, 3 the unit
    // name and 5 the quantity. No reload is asked for between the dialog and these checks.
    QCOMPARE(w->grdData->textMatrix(1, 1), QStringLiteral("1001"));
    QCOMPARE(w->grdData->textMatrix(1, 3), QStringLiteral("盒"));
    QCOMPARE(w->grdData->textMatrix(2, 1), QStringLiteral("1002"));
    QCOMPARE(w->grdData->textMatrix(2, 5), QStringLiteral("1.50"));
    QCOMPARE(w->sbPanel1->text(), QStringLiteral("当前记录:2行"));
    QCOMPARE(components(), (QStringList{QStringLiteral("1001 03 2.00/48"), QStringLiteral("1002 02 1.50/18")}));

    // The same component twice in one bundle is refused.
    runAdd(w, {{QStringLiteral("1001"), QStringLiteral("01-片"), QStringLiteral("1")}});
    // The repeated component came with another unit, 片 instead of 盒, so the code alone decides.
    // The list holds one message because the first run gave none.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("捆绑药品中已有此药品编码（1001）...")});
}

void TestGroupMedi::changeRebuildsTree()
{
    // Written without the converted amounts, so the amount checked after the edit must come from
    // the save.
    conn().exec(QStringLiteral("INSERT INTO GroupMedi (ParentMediID, ChildMediID, UnitID, Quantity) "
                               "VALUES ('2001', '1001', '03', ?)"),
                {Money::fromInt(2).toStored()});
    Msg::Script script;
    frmGroupMedi *w = openWindow();
    w->selectBundle(QStringLiteral("2001"));
    // Edit works on the current grid row, so a component row has to be chosen first.
    w->grdData->setRow(1);
    frmAddGroupMedi::onShown = [](frmAddGroupMedi &d) {
        // The component's code is fixed while editing; unit and quantity can change. A failed
        // check leaves the lambda, not the test function, so cmdOK is then not pressed.
        QVERIFY(!d.txtChildID->isEnabled());
        QCOMPARE(d.cboUnit->currentText(), QStringLiteral("03-盒"));
        d.cboUnit->setCurrentIndex(d.cboUnit->findText(QStringLiteral("01-片")));
        d.txtQuan->setText(QStringLiteral("6"));
        d.cmdOK_Click();
    };
    w->press(QStringLiteral("Edit"));
    // Both parts changed: 6 of the smallest unit, so quantity and converted amount are equal.
    QCOMPARE(components(), QStringList{QStringLiteral("1001 01 6.00/6")});
    // After the edit the tree stands on its root, so no bundle is selected and the first grid row
    // is blank. A later step has to select the bundle again.
    QCOMPARE(w->tvwGroup->currentItem(), w->tvwGroup->topLevelItem(0));
    QVERIFY(w->selectedBundle().isEmpty());
    QVERIFY(w->grdData->textMatrix(1, 1).isEmpty());

    // With the root selected nothing opens.
    w->press(QStringLiteral("Add"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请选择一种捆绑药品！")});
}

void TestGroupMedi::editKeepsExactQuantity()
{
    // 0.125 has more places than the dialog's two, so a save from the shown text would change it.
    conn().exec(QStringLiteral("INSERT INTO GroupMedi (ParentMediID, ChildMediID, UnitID, Quantity) "
                               "VALUES ('2001', '1001', '03', ?)"),
                {Money::parse(QStringLiteral("0.125"))->toStored()});
    Msg::Script script;
    frmGroupMedi *w = openWindow();
    w->selectBundle(QStringLiteral("2001"));
    w->grdData->setRow(1);
    // Only the unit changes: the quantity is saved as it was, not as two places.
    frmAddGroupMedi::onShown = [](frmAddGroupMedi &d) {
        d.cboUnit->setCurrentIndex(d.cboUnit->findText(QStringLiteral("01-片")));
        // txtQuan is left alone, which is the case under test: an untouched quantity keeps its
        // stored value.
        d.cmdOK_Click();
    };
    w->press(QStringLiteral("Edit"));
    // Read directly, because components() rounds to two places and would hide the difference.
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT Quantity FROM GroupMedi WHERE ParentMediID = '2001'"))),
             *Money::parse(QStringLiteral("0.125")));
}

void TestGroupMedi::deleteAndPrint()
{
    conn().exec(QStringLiteral("INSERT INTO GroupMedi (ParentMediID, ChildMediID, UnitID, Quantity) "
                               "VALUES ('2001', '1001', '03', ?), ('2001', '1002', '02', ?)"),
                {Money::fromInt(2).toStored(), Money::fromInt(1).toStored()});
    Msg::Script script;
    frmGroupMedi *w = openWindow();
    w->press(QStringLiteral("Print"));
    // Without a selected bundle Print gives a message, and the toolbar must be usable again
    // afterwards.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请选择捆绑药品")});
    QVERIFY(w->tbcommand->isEnabled());
    w->selectBundle(QStringLiteral("2001"));
    Rpt::Report printed;
    // The hook receives the finished report and copies it into a local, which therefore has to
    // live until Print returns.
    frmGroupMedi::onPreview = [&](const Rpt::Report &r) { printed = r; };
    w->press(QStringLiteral("Print"));
    // The caption is the shop name from the settings followed by a fixed text.
    QCOMPARE(printed.control(QStringLiteral("ShopName")).caption, QStringLiteral("测试药房捆绑药品信息"));
    QCOMPARE(printed.control(QStringLiteral("lblMediGroup")).caption, QStringLiteral("2001-感冒套装"));
    QCOMPARE(printed.data.rowCount(), 2);

    // Row 2 is component 1002, so 1001 must be the one that stays.
    w->grdData->setRow(2);
    w->press(QStringLiteral("Delete"));
    // The rows were inserted without converted amounts, hence the 0 after the slash instead of 48.
    QCOMPARE(components(), QStringList{QStringLiteral("1001 03 2.00/0")});
    QCOMPARE(w->sbPanel1->text(), QStringLiteral("当前记录:1行"));
}

// Widgets need a full application object, which this main creates.
QTEST_MAIN(TestGroupMedi)
#include "tst_groupmedi.moc"
