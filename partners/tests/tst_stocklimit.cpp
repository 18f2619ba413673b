// The stock warning limits: the list by class, limits typed into the grid and
// set in the dialog, the grid filter, the print and the class menu of the
// tree, against a store database.
#include "Connection.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "FrmStockLimitM.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "PartnersWindows.h"
#include "Procedures.h"
#include "RptModel.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmSelHelpWord.h"
#include "frmStockLimit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>
#include <memory>

namespace {
// The window shown and active at a size staff use, as they meet it.
bool shownActive(QWidget &w)
{
    // Typing into the grid depends on keyboard focus, which needs an active window. The wait gives
    // up after a timeout and returns false, so callers check the result before sending keys.
    w.resize(1000, 600);
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}
}

// The cases follow a limit from the StockLimit table to the grid and back. The helpers pick a tree
// node, type into a cell as staff do, and read the list and the stored row for comparison. Each
// data row gets a fresh fixture from init, so no case depends on what another one saved.
class TestStockLimit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listByClass_data();
    void listByClass();
    void limitsInGridAndDialog_data();
    void limitsInGridAndDialog();
    void lowestKeepsStoredHighest_data();
    void lowestKeepsStoredHighest();
    void lowestCheckedAgainstHighestOfLastLoad_data();
    void lowestCheckedAgainstHighestOfLastLoad();
    void storeTestsItsOperator_data();
    void storeTestsItsOperator();
    void sumsAndEmptiedRowsStayClosed();
    void filter_data();
    void filter();
    void printFollowsClassAndFilter();
    void classMenuReloadsTree();

private:
    Connection &conn() { return m_store->conn(); }
    QStringList codes(const frmStockLimit &w) const;
    void select(frmStockLimit &w, const QString &key);
    void type(frmStockLimit &w, int row, int col, const QString &text);
    int rowOf(const frmStockLimit &w, const QString &medi) const;
    QVariantList stored(const QString &medi);
    std::unique_ptr<TestStore> m_store;
};

void TestStockLimit::init()
{
    m_store = std::make_unique<TestStore>();
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    // The shop name heads the printed report, and the user ID appears on it as the operator.
    gSysPara.ShopName = QStringLiteral("康宁药房");
    WindowRegistry::clear();
    Connection &c = conn();
    Transaction t(c);
    // Class codes nest by two digits a level: 010101 lies under 0101, which lies under 01. Class
    // 03 gets no drugs and serves the empty list.
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', ?), ('0101', ?), ('010101', ?), "
                          "('02', ?), ('0201', ?), ('020101', ?), ('03', ?)"),
           {QStringLiteral("西药"), QStringLiteral("抗生素"), QStringLiteral("青霉素类"), QStringLiteral("中药"),
            QStringLiteral("中成药"), QStringLiteral("感冒药"), QStringLiteral("器械")});
    // 盒x10板x12[片]: 片 is the base unit.
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('01', ?), ('02', ?), ('03', ?)"),
           {QStringLiteral("盒"), QStringLiteral("板"), QStringLiteral("片")});
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name) VALUES ('P1', ?)"),
           {QStringLiteral("盒x10板x12[片]")});
    // Quantities are stored with four decimal places, each counted in the unit one level below:
    // 120000 is 12 片 to a 板, 100000 is 10 板 to a 盒. One 盒 is therefore 120 片.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES "
                          "('P1', '03', 1, 10000, 1), ('P1', '02', 2, 120000, 0), ('P1', '01', 3, 100000, 0)"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', ?)"), {QStringLiteral("华北制药")});
    // Each entry holds code, name, class and the two help words, in the order the insert below
    // binds them.
    const char *const drugs[][5] = {{"10001", "阿莫西林胶囊", "010101", "AMXL", "D01"},
                                    {"10002", "头孢拉定胶囊", "010101", "TBLD", "D02"},
                                    {"20001", "感冒灵颗粒", "020101", "GMLKL", "D03"}};
    for (const auto &d : drugs) {
        c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, Spec, FactID, UnitConvertID, DefaultUnit, "
                              "ClassID, HelpWord1, HelpWord2) VALUES (?, ?, '0.25g', 'F1', 'P1', '01', ?, ?, ?)"),
               {QString::fromUtf8(d[0]), QString::fromUtf8(d[1]), QString::fromUtf8(d[2]), QString::fromUtf8(d[3]),
                QString::fromUtf8(d[4])});
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES (?, '01', 300000)"),
               {QString::fromUtf8(d[0])});
    }
    // Limits are in the base unit 03 with four decimal places: 800000 is 80 and 100000 is 10. Drug
    // 20001 is left without a row on purpose, so that the tests can tell a missing limit from a
    // stored one.
    c.exec(QStringLiteral("INSERT INTO StockLimit (MediID, UnitID, HiLimit, LowLimit) VALUES "
                          "('10001', '03', 800000, 100000), ('10002', '03', 5000000, 200000)"));
    t.commit();
}

void TestStockLimit::cleanup()
{
    // The hooks are static and outlive the test function, while the preview hook holds references
    // to its local variables. Clearing them here also covers a test that ended early on a failed
    // check.
    frmStockLimit::onPreview = nullptr;
    frmSelHelpWord::onShown = nullptr;
    // Windows waiting on deleteLater go before the store does, so that none of them outlives the
    // connection.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WindowRegistry::clear();
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

QStringList TestStockLimit::codes(const frmStockLimit &w) const
{
    QStringList l;
    // Row 0 is the heading. The sums row counts as a row here and gives 合计, and an emptied list
    // gives one blank code instead of no entries.
    for (int r = 1; r < w.grdData->rows(); ++r)
        l << w.grdData->textMatrix(r, frmStockLimit::ColMedi);
    return l;
}

int TestStockLimit::rowOf(const frmStockLimit &w, const QString &medi) const
{
    // indexOf counts from 0 and the grid's drugs from 1. A missing drug gives -1 + 1 = 0, the
    // heading row, so callers that expect a drug to be absent test for a result above 0.
    return static_cast<int>(codes(w).indexOf(medi)) + 1;
}

void TestStockLimit::select(frmStockLimit &w, const QString &key)
{
    // The iterator also visits nested nodes. Keys are R for the root and A with the class code for
    // the rest, such as A0101. Setting the current item is not a click, so a test still has to
    // press a button or emit the click to reload the list.
    for (QTreeWidgetItemIterator it(w.tvwClass); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key)
            w.tvwClass->setCurrentItem(*it);
}

// The first key opens the editor over the cell, the rest goes into it, Enter hands it over.
void TestStockLimit::type(frmStockLimit &w, int row, int col, const QString &text)
{
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    w.grdData->setFocus();
    // For 12.5 the grid gets the 1 and the editor the remaining 2.5. A text of one character
    // leaves nothing for the second call, and Enter follows at once.
    QTest::keyClicks(w.grdData, text.left(1));
    QTest::keyClicks(w.txtInput1, text.mid(1));
    QTest::keyClick(w.txtInput1, Qt::Key_Return);
}

QVariantList TestStockLimit::stored(const QString &medi)
{
    const RowSet rs = conn().query(QStringLiteral("SELECT UnitID, HiLimit, LowLimit FROM StockLimit WHERE MediID = ?"), {medi});
    // With anything but exactly one row the result is just the row count: {0} means nothing is
    // stored, and {2} would show up a duplicate. Otherwise it is the unit and both limits to four
    // places, such as 03, 80.0000, 10.0000.
    if (rs.count() != 1)
        return {rs.count()};
    return {rs.value(0, 0).toString(), Money::fromStored(rs.value(0, 1)).toString(4),
            Money::fromStored(rs.value(0, 2)).toString(4)};
}

void TestStockLimit::listByClass_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("count");
    // The list ends with a sums row, which the count in the status panel leaves out: four rows in
    // the grid, three records.
    QTest::newRow("all classes") << "R" << QStringList{"10001", "10002", "20001", "合计"} << "当前记录:3行";
    QTest::newRow("a top class") << "A01" << QStringList{"10001", "10002", "合计"} << "当前记录:2行";
    QTest::newRow("a leaf class") << "A020101" << QStringList{"20001", "合计"} << "当前记录:1行";
    // An empty class still leaves one blank row in the grid, hence one empty code and not an empty
    // list, while the panel counts 0.
    QTest::newRow("a class without drugs") << "A03" << QStringList{""} << "当前记录:0行";
}

void TestStockLimit::listByClass()
{
    QFETCH(QString, node);
    QFETCH(QStringList, codes);
    QFETCH(QString, count);
    Msg::Script script;
    frmStockLimit w;
    // Three drugs and the sums row are there before anything is selected. The member is called
    // through this because the fetched column hides its name.
    QCOMPARE(this->codes(w).size(), 4);   // all classes at load
    select(w, node);
    w.tbCommand_ButtonClick(QStringLiteral("Update"));
    QCOMPARE(this->codes(w), codes);
    QCOMPARE(w.panel1->text(), count);
    QVERIFY(script.shown().isEmpty());
    // Only the root and class 01 list this drug; for the other nodes r is 0 and the cell checks
    // are skipped.
    const int r = rowOf(w, QStringLiteral("10002"));
    if (r > 0) {
        QCOMPARE(w.grdData->textMatrix(r, frmStockLimit::ColUnit), QStringLiteral("03-片"));
        // The stored 5000000 is 500 with four decimal places, and a freshly loaded list shows two
        // of them.
        QCOMPARE(w.grdData->textMatrix(r, frmStockLimit::ColHi), QStringLiteral("500.00"));
        QCOMPARE(w.grdData->textMatrix(r, frmStockLimit::ColLow), QStringLiteral("20.00"));
        QCOMPARE(w.grdData->textMatrix(r, frmStockLimit::ColDnm), QStringLiteral("D02"));
    }
    if (codes.contains(QStringLiteral("20001")))   // no limit row: 0 and 0
        QCOMPARE(w.grdData->textMatrix(rowOf(w, QStringLiteral("20001")), frmStockLimit::ColHi), QStringLiteral("0.00"));
}

void TestStockLimit::limitsInGridAndDialog_data()
{
    QTest::addColumn<QString>("hi");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("gridMessage");     // empty: stored
    QTest::addColumn<QString>("dialogMessage");
    QTest::addColumn<QVariantList>("row");        // the drug's StockLimit row afterwards
    // This is what stored() returns for a drug without a row, so a refused entry must leave
    // nothing behind.
    const QVariantList none{0};
    QTest::newRow("both limits") << "100" << "20" << "" << "" << QVariantList{"03", "100.0000", "20.0000"};
    // A highest limit of 0 means that there is none: 20 as the lowest is accepted although it is
    // larger.
    QTest::newRow("no highest") << "0" << "20" << "" << "" << QVariantList{"03", "0.0000", "20.0000"};
    QTest::newRow("equal") << "20" << "20" << "" << "" << QVariantList{"03", "20.0000", "20.0000"};
    // Three decimals must survive unrounded: 2.125 is stored as 2.1250, although the loaded list
    // shows only two places.
    QTest::newRow("fractions exact") << "12.5" << "2.125" << "" << "" << QVariantList{"03", "12.5000", "2.1250"};
    QTest::newRow("highest below lowest") << "10" << "20" << "最高警戒线不能小于最低警戒线！"
                                          << "最高警戒线不能小于最低警戒线！" << none;
    // The grid and the dialog word their refusal of negative numbers differently, hence the two
    // message columns. In the grid the highest limit is refused as soon as it is entered, so the
    // lowest is never typed.
    QTest::newRow("negative highest") << "-5" << "1" << "‘最高警戒线’应为大于0的数！！" << "‘最高警戒线’不能为负数"
                                      << none;
    QTest::newRow("negative lowest") << "5" << "-1" << "‘最底警戒线！’应为大于0的数！！" << "‘最低警戒线’不能为负数"
                                     << none;
}

void TestStockLimit::limitsInGridAndDialog()
{
    QFETCH(QString, hi);
    QFETCH(QString, low);
    QFETCH(QString, gridMessage);
    QFETCH(QString, dialogMessage);
    QFETCH(QVariantList, row);

    // In the grid: the highest limit alone stores nothing; the lowest stores the row.
    {
        Msg::Script script;
        // The inner block ends the life of the grid window and its message script before the
        // dialog part begins.
        frmStockLimit w;
        QVERIFY(shownActive(w));
        const int r = rowOf(w, QStringLiteral("20001"));
        type(w, r, frmStockLimit::ColHi, hi);
        // Checked before the lowest is typed, when a row may not exist yet, whether the highest
        // was accepted or refused.
        QCOMPARE(stored(QStringLiteral("20001")), QVariantList{0});
        if (script.shown().isEmpty())
            type(w, r, frmStockLimit::ColLow, low);
        QCOMPARE(script.texts(), gridMessage.isEmpty() ? QStringList() : QStringList{gridMessage});
        QCOMPARE(stored(QStringLiteral("20001")), row);
        if (gridMessage.isEmpty()) {
            // A typed value is shown to three places, 100 as 100.000, unlike the two places of a
            // loaded list.
            QCOMPARE(w.grdData->textMatrix(r, frmStockLimit::ColHi), Money::parse(hi)->toString(3));
            // After a save the cursor moves to the highest limit of the next row, ready for the
            // next drug. Here 20001 is row 3, so it lands on row 4, the sums row.
            QCOMPARE(w.grdData->row(), r + 1);
            QCOMPARE(w.grdData->col(), int(frmStockLimit::ColHi));
        } else {
            QVERIFY(w.txtInput1->isVisible());   // the editor stays on the refused value
        }
    }
    // In the dialog: the drug by its code (picked from the candidates), its
    // base unit and limits shown.
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) { p.cmdOK_Click(); };
    // A new script keeps the messages of the dialog apart from those of the grid part.
    Msg::Script script;
    // An accepted grid entry has stored a row. Without the delete the dialog would start from
    // those limits, and a refused entry could not be told from one that was stored.
    conn().exec(QStringLiteral("DELETE FROM StockLimit WHERE MediID = '20001'"));
    FrmStockLimitM dlg;
    dlg.TxtMediId->setText(QStringLiteral("20001"));
    dlg.TxtMediId_Enter();
    QCOMPARE(dlg.TxtMediName->text(), QStringLiteral("感冒灵颗粒"));
    QCOMPARE(dlg.TxtUnit->text(), QStringLiteral("03-片"));
    QCOMPARE(dlg.TxtDnm->text(), QStringLiteral("D03"));
    // No stored row shows as zero, to three places in the dialog.
    QCOMPARE(dlg.TxtZg->text(), QStringLiteral("0.000"));
    dlg.TxtZg->setText(hi);
    dlg.TxtZd->setText(low);
    dlg.CmdOk_Click();
    QCOMPARE(script.texts(), dialogMessage.isEmpty() ? QStringList() : QStringList{dialogMessage});
    QCOMPARE(stored(QStringLiteral("20001")), row);
    // A stored drug empties the dialog for the next one.
    QCOMPARE(dlg.TxtMediId->text().isEmpty(), dialogMessage.isEmpty());
    // After a refusal the entries stay, so that the user can correct them.
    QCOMPARE(dlg.TxtUnit->text().isEmpty(), dialogMessage.isEmpty());
}

// The list shows limits to two places; a limit stored to three is kept as
// stored when only the lowest is typed, and the highest is checked as stored.
void TestStockLimit::lowestKeepsStoredHighest_data()
{
    QTest::addColumn<QString>("storedHi");   // 4-place count
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariantList>("row");
    QTest::newRow("highest kept") << "121250" << "2" << "" << QVariantList{"03", "12.1250", "2.0000"};
    // 12.124 appears as 12.12 in the grid. If saving the lowest wrote the highest back from the
    // cell, the table would end up with 12.1200.
    QTest::newRow("highest rounded down on screen kept") << "121240" << "3" << "" << QVariantList{"03", "12.1240", "3.0000"};
    // 2.13 is above the stored 2.125, so it must be refused. The row keeps its lowest limit of 10,
    // which stands above the highest only because the test sets the highest directly in the table.
    QTest::newRow("lowest above the highest as stored")
        << "21250" << "2.13" << "最高警戒线不能小于最低警戒线！" << QVariantList{"03", "2.1250", "10.0000"};
}

void TestStockLimit::lowestKeepsStoredHighest()
{
    QFETCH(QString, storedHi);
    QFETCH(QString, low);
    QFETCH(QString, message);
    QFETCH(QVariantList, row);
    // Changed before the window is built, because the window reads the stored limits when it loads
    // the list.
    conn().exec(QStringLiteral("UPDATE StockLimit SET HiLimit = ? WHERE MediID = '10001'"), {storedHi.toLongLong()});
    Msg::Script script;
    frmStockLimit w;
    QVERIFY(shownActive(w));
    const int r = rowOf(w, QStringLiteral("10001"));
    // Confirms that the screen does show the rounded value, without which the case would prove
    // nothing about the stored one.
    QCOMPARE(w.grdData->textMatrix(r, frmStockLimit::ColHi),
             Money::fromStored(qlonglong(storedHi.toLongLong())).rounded(2).toString(2));
    type(w, r, frmStockLimit::ColLow, low);
    QCOMPARE(script.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(stored(QStringLiteral("10001")), row);
}

// The stored highest limits are those of the list last loaded: one changed
// by another user after a first save counts once the list is read again.
void TestStockLimit::lowestCheckedAgainstHighestOfLastLoad_data()
{
    // Refresh, Update and a click on a class all read the list again, and each must also renew the
    // highest limits remembered with it.
    QTest::addColumn<QString>("reload");
    QTest::newRow("刷新") << "Refresh";
    QTest::newRow("更新") << "Update";
    QTest::newRow("class click") << "class";
}

void TestStockLimit::lowestCheckedAgainstHighestOfLastLoad()
{
    QFETCH(QString, reload);
    Msg::Script script;
    frmStockLimit w;
    QVERIFY(shownActive(w));
    // This first save goes through against the loaded highest of 80, which stays in the row.
    type(w, rowOf(w, QStringLiteral("10001")), frmStockLimit::ColLow, QStringLiteral("2"));
    QCOMPARE(stored(QStringLiteral("10001")), (QVariantList{"03", "80.0000", "2.0000"}));
    // The change goes past the window, as another user's would: 15000 is 1.5, while the window
    // still remembers 80.
    conn().exec(QStringLiteral("UPDATE StockLimit SET HiLimit = 15000 WHERE MediID = '10001'"));
    if (reload == QLatin1String("class")) {
        select(w, QStringLiteral("A010101"));
        // Selecting a node in code does not send itemClicked, so the signal is emitted by hand to
        // stand for the mouse.
        emit w.tvwClass->itemClicked(w.tvwClass->currentItem(), 0);
    } else {
        w.tbCommand_ButtonClick(reload);
    }
    const int r = rowOf(w, QStringLiteral("10001"));
    QVERIFY(r > 0);
    // 3 is above the new highest of 1.5 but below the old 80, so the refusal shows that the reload
    // replaced the remembered value. The 1 typed afterwards fits under 1.5 and is stored.
    type(w, r, frmStockLimit::ColLow, QStringLiteral("3"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("最高警戒线不能小于最低警戒线！")});
    type(w, r, frmStockLimit::ColLow, QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("10001")), (QVariantList{"03", "1.5000", "1.0000"}));
}

void TestStockLimit::sumsAndEmptiedRowsStayClosed()
{
    Msg::Script script;
    frmStockLimit w;
    QVERIFY(shownActive(w));
    // The sums row is the last one, and the heading is counted in rows(), hence the minus 1.
    const int sums = w.grdData->rows() - 1;
    QCOMPARE(w.grdData->textMatrix(sums, frmStockLimit::ColMedi), QStringLiteral("合计"));
    w.grdData->setRow(sums);
    w.grdData->setCol(frmStockLimit::ColHi);
    w.grdData->setFocus();
    // On a drug's row this key would open the editor. The sums row belongs to no drug, so there is
    // nothing to store a limit under.
    QTest::keyClicks(w.grdData, QStringLiteral("5"));
    QVERIFY(!w.txtInput1->isVisible());

    // A filter that keeps nothing empties the last row left.
    w.cboField->setCurrentIndex(w.cboField->findText(QStringLiteral("药品编码")));
    w.cboCondition->setCurrentIndex(w.cboCondition->findText(QStringLiteral("等于")));
    w.txtValue->setText(QStringLiteral("99999"));
    w.cmdField_Click();
    // The grid keeps one row with blank cells, and the panel counts no records.
    QCOMPARE(codes(w), QStringList{QString()});
    QCOMPARE(w.panel1->text(), QStringLiteral("当前记录:0行"));
    // Row 1 is that blank row. It carries no drug code, so a key must not open the editor on it
    // either.
    w.grdData->setRow(1);
    w.grdData->setCol(frmStockLimit::ColLow);
    QTest::keyClicks(w.grdData, QStringLiteral("5"));
    QVERIFY(!w.txtInput1->isVisible());

    // The dialog refuses a unit text that is not the drug's base unit.
    FrmStockLimitM dlg;
    // The fields are filled without calling the lookup, so the unit text is free to disagree with
    // the drug, whose base unit is 03.
    dlg.TxtMediId->setText(QStringLiteral("10001"));
    dlg.TxtUnit->setText(QStringLiteral("01-盒"));
    dlg.TxtZg->setText(QStringLiteral("5"));
    dlg.TxtZd->setText(QStringLiteral("1"));
    dlg.CmdOk_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("药品信息不正确，请重新选择！")});
    QCOMPARE(stored(QStringLiteral("10001")), (QVariantList{"03", "80.0000", "10.0000"}));

    // The procedure itself refuses what the windows refuse.
    const QVariantList refused[] = {{"10001", "03", "5", "-1", "0001"},
                                    {"10001", "03", "5", "6", "0001"},
                                    {"99999", "03", "5", "1", "0001"}};
    // The arguments are drug, unit, highest, lowest and operator. The three lists have a negative
    // lowest, a lowest above the highest and an unknown drug. Each list is copied because the
    // array is const, while a procedure receives its arguments as a list it may change.
    for (QVariantList args : refused)
        QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("Hsp_UpdateStockLimit"), args));
    QCOMPARE(stored(QStringLiteral("10001")), (QVariantList{"03", "80.0000", "10.0000"}));
}

void TestStockLimit::storeTestsItsOperator_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("stored");
    QTest::newRow("holding the limits right") << "0201" << true;
    QTest::newRow("without the limits right") << "0202" << false;
    QTest::newRow("disabled") << "0203" << false;
    QTest::newRow("unknown") << "0299" << false;
    QTest::newRow("none") << "" << false;
}

// The store of a drug's limits tests its operator itself, whatever the
// calling window tested.
void TestStockLimit::storeTestsItsOperator()
{
    QFETCH(QString, user);
    QFETCH(bool, stored);
    Connection &c = conn();
    // Rights are a string with one character each, counted from 1, so right 17 sits at index 16.
    // User 0202 holds every right but that one, which proves that exactly this right is tested.
    QString without(100, QLatin1Char('1'));
    without[16] = QLatin1Char('0');
    addUser(c, QStringLiteral("0201"), QStringLiteral("0201"), rightsString({17}), 1);
    addUser(c, QStringLiteral("0202"), QStringLiteral("0202"), without, 1);
    // This user holds the right but is added with 0 as the last argument, the disabled case. User
    // 0299 is not added at all.
    addUser(c, QStringLiteral("0203"), QStringLiteral("0203"), rightsString({17}), 0);
    // The limits are valid in every case, 9 above 2, so only the operator can cause a refusal.
    QVariantList args{"20001", "03", "9", "2", user};
    if (stored) {
        Procedures::call(c, QStringLiteral("Hsp_UpdateStockLimit"), args);
        // The member function is called through this because the fetched flag has the same name.
        QCOMPARE(this->stored(QStringLiteral("20001")), (QVariantList{"03", "9.0000", "2.0000"}));
    } else {
        QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(c, QStringLiteral("Hsp_UpdateStockLimit"), args));
        QCOMPARE(this->stored(QStringLiteral("20001")), QVariantList{0});
    }
}

void TestStockLimit::filter_data()
{
    // Each condition: field, condition word, value.
    QTest::addColumn<QStringList>("conditions");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("filterText");
    // Drug 20001 has no limit and counts as 0, so it alone is below 60. Compared as text, 500.00
    // would come before 60 and drug 10002 would slip in.
    QTest::newRow("limit compared as a number") << QStringList{"最高警戒线", "小于", "60"}
                                                << QStringList{"20001"} << "[最高警戒线] < 60";
    // The filter tests the sums row like any other: it fell out in the case above and passes here
    // beside 10002, whose limit is 500.
    QTest::newRow("limit greater, sums row kept")
        << QStringList{"最高警戒线", "大于", "100"} << QStringList{"10002", "合计"} << "[最高警戒线] > 100";
    // Compared as text, 10001 comes before 2, but 20001 comes after it, being longer with the same
    // start. As numbers no code would be below 2. The sums row goes too, since 合 sorts after the
    // digits.
    QTest::newRow("text compared by character codes")
        << QStringList{"药品编码", "小于", "2"} << QStringList{"10001", "10002"} << "[药品编码] < '2'";
    // The filter text shows the bare word after LIKE, yet the match is for names that contain it
    // anywhere.
    QTest::newRow("contains") << QStringList{"药品名称", "含有", "胶囊"} << QStringList{"10001", "10002"}
                              << "[药品名称] LIKE '胶囊'";
    QTest::newRow("hidden help code") << QStringList{"助记符1", "等于", "TBLD"} << QStringList{"10002"}
                                      << "[助记符1] = 'TBLD'";
    // Both conditions must hold: the codes leave 10001 and 10002, then the lowest limits of 10 and
    // 20 leave only 10001.
    QTest::newRow("two conditions accumulate")
        << QStringList{"药品编码", "小于", "2", "最低警戒线", "小于等于", "10"} << QStringList{"10001"}
        << "[药品编码] < '2' And [最低警戒线] <= 10";
}

void TestStockLimit::filter()
{
    QFETCH(QStringList, conditions);
    QFETCH(QStringList, codes);
    QFETCH(QString, filterText);
    Msg::Script script;
    frmStockLimit w;
    // The list is read in threes: field, condition word, value. Each round narrows the rows left
    // by the rounds before it.
    for (int i = 0; i + 2 < conditions.size(); i += 3) {
        w.cboField->setCurrentIndex(w.cboField->findText(conditions[i]));
        w.cboCondition->setCurrentIndex(w.cboCondition->findText(conditions[i + 1]));
        w.txtValue->setText(conditions[i + 2]);
        w.cmdField_Click();
        if (i == 0)
            w.cmdField_Click();   // the filter in force again changes nothing
    }
    QCOMPARE(this->codes(w), codes);
    QCOMPARE(w.filterText(), filterText);
    QCOMPARE(w.panel2->text(), filterText);
    // The records, not the sums row.
    QCOMPARE(w.panel1->text(), QStringLiteral("当前记录:%1行").arg(codes.size() - codes.count(QStringLiteral("合计"))));

    // Refresh drops the filter along with its text, the typed value and the chosen field, and
    // brings back all three drugs and the sums row.
    w.tbCommand_ButtonClick(QStringLiteral("Refresh"));
    QCOMPARE(this->codes(w), (QStringList{"10001", "10002", "20001", "合计"}));
    QVERIFY(w.filterText().isEmpty());
    QVERIFY(w.panel2->text().isEmpty());
    QVERIFY(w.txtValue->text().isEmpty());
    QCOMPARE(w.cboField->currentIndex(), -1);
    QVERIFY(script.shown().isEmpty());
}

void TestStockLimit::printFollowsClassAndFilter()
{
    Msg::Script script;
    frmStockLimit w;
    QStringList printed;
    Rpt::Report shown;
    // The hook receives the finished report, and the copy is kept so that it can be examined after
    // the button handler returns.
    frmStockLimit::onPreview = [&](const Rpt::Report &r) { shown = r; };
    // Flattens each printed line to code, unit and highest limit, such as 10001|片|80.00, so that
    // one comparison covers content and order.
    const auto rowsOf = [](const Rpt::Report &r) {
        QStringList l;
        for (int i = 0; i < r.data.rowCount(); ++i)
            l << r.data.value(i, QStringLiteral("药品编码")).toString() + QLatin1Char('|')
                     + r.data.value(i, QStringLiteral("单位")).toString() + QLatin1Char('|')
                     + r.data.value(i, QStringLiteral("最高警戒线")).toString();
        return l;
    };

    w.tbCommand_ButtonClick(QStringLiteral("Print"));
    // The print lists only drugs with a stored limit, so 20001 is absent although the grid shows
    // it. The unit is printed by name alone, without the 03 the grid puts before it.
    QCOMPARE(rowsOf(shown), (QStringList{"10001|片|80.00", "10002|片|500.00"}));
    QCOMPARE(shown.control(QStringLiteral("ShopName")).caption, QStringLiteral("康宁药房库房警戒线信息"));
    QCOMPARE(shown.control(QStringLiteral("lblMediClass")).caption, QStringLiteral("所有类别"));
    QCOMPARE(shown.control(QStringLiteral("LblOperater")).caption, QStringLiteral("操作员：0001"));

    // A filter on a column the print lacks narrows it to the drugs the grid kept.
    select(w, QStringLiteral("A0101"));
    // The class has to be loaded with Update before the filter is set, so that the filter works on
    // the drugs of that class.
    w.tbCommand_ButtonClick(QStringLiteral("Update"));
    w.cboField->setCurrentIndex(w.cboField->findText(QStringLiteral("店内码")));
    w.cboCondition->setCurrentIndex(w.cboCondition->findText(QStringLiteral("等于")));
    w.txtValue->setText(QStringLiteral("D02"));
    w.cmdField_Click();
    w.tbCommand_ButtonClick(QStringLiteral("Print"));
    // Both drugs belong to class 0101, so it is the filter on D02 that removes 10001 from the
    // print.
    QCOMPARE(rowsOf(shown), QStringList{"10002|片|500.00"});
    QCOMPARE(shown.control(QStringLiteral("lblMediClass")).caption, QStringLiteral("抗生素"));
    QVERIFY(script.shown().isEmpty());
}

void TestStockLimit::classMenuReloadsTree()
{
    // Stands in for the class dialog: records how it was opened and saves a class.
    QStringList opened;
    WindowRegistry::addFamily(QStringLiteral("frmClass"), [&](const QString &argument) -> QWidget * {
        // The argument carries the mode and the class code, such as New:0101. The database is
        // changed here, before the dialog is shown, so the class is already saved when the window
        // learns that it was accepted.
        opened << argument;
        if (argument.startsWith(QLatin1String("New:")))
            conn().exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010102', ?)"),
                        {QStringLiteral("头孢类")});
        else
            conn().exec(QStringLiteral("UPDATE MediClass SET ClassName = ? WHERE ClassID = '0101'"),
                        {QStringLiteral("抗感染药")});
        auto *dlg = new QDialog;
        // The timer fires once the dialog's event loop runs and closes it as accepted. With dlg as
        // its context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dlg, &QDialog::accept);
        return dlg;
    });
    Msg::Script script;
    frmStockLimit w;
    select(w, QStringLiteral("A0101"));
    w.addClass();
    w.editClass();
    QCOMPARE(opened, (QStringList{"New:0101", "Edit:0101"}));
    QStringList nodes;
    // Nodes are labelled with code and name, such as 0101-抗感染药, so a renamed class is seen only if
    // the tree was built again.
    for (QTreeWidgetItemIterator it(w.tvwClass); *it; ++it)
        nodes << (*it)->text(0);
    QVERIFY2(nodes.contains(QStringLiteral("010102-头孢类")), qPrintable(nodes.join(QLatin1Char(','))));
    QVERIFY(nodes.contains(QStringLiteral("0101-抗感染药")));
    QCOMPARE(w.selectedClassId(), QStringLiteral("0101"));   // the node stays selected

    // The root has no class to rename.
    select(w, QStringLiteral("R"));
    // With the root selected no dialog may open, so the list of openings stays at the two from
    // before.
    w.editClass();
    QCOMPARE(opened.size(), 2);
}

QTEST_MAIN(TestStockLimit)
#include "tst_stocklimit.moc"
