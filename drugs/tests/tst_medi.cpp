// The drug editor and the quick drug editor against a store database: the
// price cascade, the checks before saving, the save of a drug with its unit
// and branch prices in one transaction, loading, deleting and the quick mode.
#include "BaseDialogTestSupport.h"
#include "CHelpCode.h"
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsServer.h"
#include "DrugsWindows.h"
#include "FlexGrid.h"
#include "Frmaddfactory.h"
#include "Globals.h"
#include "MediCatalogue.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmMedi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {
// Shared by the save and the delete tests, which expect the same refusal at a branch.
const QString HeadOfficeOnly = QStringLiteral("本店不是总店,没有建立基本信息的权限！");

// A stand-in catalogue that records what the editor tells it.
class Catalogue : public QWidget, public MediCatalogue {
public:
    // Appends to both lists at once, so classes[i] and rows[i] belong to the same call.
    void AddNewInfo(const QString &mClassID, const RowSet &mRs) override
    {
        classes << mClassID;
        rows << mRs;
    }
    QStringList classes;
    QVector<RowSet> rows;
};

// Another workstation saving drug 900 with the in-store code it was shown:
// it takes the code in its save and holds its transaction open until the
// editor under test waits behind it.
class OtherEditor : public QThread {
public:
    // The connection values are copied in, because the thread opens a connection of its own. With
    // holdOpen the commit waits until another session is blocked behind this one.
    OtherEditor(const ConnValues &values, const QString &shown, bool holdOpen)
        : m_values(values), m_shown(shown), m_holdOpen(holdOpen) {}
    // Released once the code is taken and the drug inserted, and also when opening or a statement
    // fails, so that the test is not left waiting for its whole time limit.
    QSemaphore taken;
    // Written by the thread; the test reads them after wait() has returned.
    QString code, error;

protected:
    // Takes the code, inserts drug 900 with it, signals the test and commits, early or late.
    // Errors are kept as text, since an exception must not leave a thread's run().
    void run() override
    {
        // Created inside run(), because a Qt database connection may be used only in the thread
        // that made it.
        Connection c(QStringLiteral("other"));
        if (!c.open(m_values, &error)) {
            taken.release();
            return;
        }
        try {
            Transaction t(c);
            // The shown code, its first three characters as the prefix and the drug's code: for
            // 0210001 the prefix is 021.
            QVariantList take{m_shown, m_shown.left(3), QStringLiteral("900")};
            code = Procedures::call(c, QStringLiteral("hsp_takehelpword2"), take).rows.text(0, QStringLiteral("HelpWord2"));
            c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, HelpWord2) VALUES ('900', 'x', ?)"), {code});
            // Signalled after the insert but before the commit, so the editor under test can start
            // its save while this row is still uncommitted.
            taken.release();
            if (m_holdOpen)
                waitForLockWaiters(c, 1);
            t.commit();
        } catch (const DbError &e) {
            error = e.text();
            // The test may still be waiting on the semaphore when a statement fails, so it is
            // released here too.
            taken.release();
        }
        c.close();
    }

private:
    ConnValues m_values;
    QString m_shown;
    bool m_holdOpen;
};

// Returns the first entry that starts with the prefix, or -1, which clears the selection when
// passed on to setCurrentIndex(). The prefix must be long enough to be unique: among the classes,
// 01 alone would match the first entry beginning with it, not 010201.
int comboIndex(QComboBox *c, const QString &prefix)
{
    for (int i = 0; i < c->count(); ++i)
        if (c->itemText(i).startsWith(prefix))
            return i;
    return -1;
}
}

// Operates the real editor window by clicks and keys, with Msg::Script answering and recording the
// message boxes, and then reads the tables. The usual path is editor() for the window, LoadForm()
// with an empty code for a new drug or a code for an existing one, fillNew() for valid input, and
// a click on cmdOk. Answers must be queued before the click that asks. The globals set in init()
// decide shop, edition and settings; a test changes them afterwards for its own case.
class TestMedi : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void priceCascade_data();
    void priceCascade();
    void laterLevelsAndZero();
    void refusals_data();
    void refusals();
    void newDrugWritesAllRows();
    void existingDrugReplacesUnitPricesOnly();
    void storedPricesSavedAsTheyStand();
    void failedSaveWritesNothing();
    void textsFitTheirColumns_data();
    void textsFitTheirColumns();
    void pricesLandOnTheirUnits();
    void stockLocks_data();
    void stockLocks();
    void editionColumns_data();
    void editionColumns();
    void helpCodeRemadeFromName();
    void emptyCertificateDate();
    void deleteRefusedWhenUsed_data();
    void deleteRefusedWhenUsed();
    void deleteAtBranchRefused();
    void deleteUnused();
    void inStoreCode_data();
    void inStoreCode();
    void inStoreCodeTakenMeanwhile_data();
    void inStoreCodeTakenMeanwhile();
    void quickEditorOwnsItsMaker();
    void quickEditorChecksLocation();
    void supervisedComparison();
    void focusOrder_data();
    void focusOrder();
    void walk();

private:
    Connection &conn() { return m_store->conn(); }
    // Takes any query whose first value is a number, not just COUNT.
    qlonglong count(const QString &sql, const QVariantList &args = {}) { return conn().scalar(sql, args).toLongLong(); }
    // The name selects the window: frmMedi is the full editor, FrmMediAdd the quick one, both of
    // the same class.
    frmMedi *editor(const QString &name = QStringLiteral("frmMedi"));
    void typeCell(frmMedi *w, int row, int col, const QString &value);
    // Fills a new drug with rule `rule` and level-1 prices.
    void fillNew(frmMedi *w, const QString &name, const QString &rule = QStringLiteral("00001"));
    QString saveNew(frmMedi *w, const QString &name);
    std::unique_ptr<TestStore> m_store;
};

// Builds head office 1000 in the full edition, three units, two rules, one class path, two makers,
// two stock places and three branches. The tests count rows against these numbers, so another
// branch or level here changes what they expect.
void TestMedi::init()
{
    m_store = std::make_unique<TestStore>();
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    gVersion.Edition = 2;
    // Replaced whole, since some tests switch on AutoMediId or MEDIHWH and cleanup() does not
    // reset them.
    gSysPara = SysParaInfo();
    Connection &c = conn();
    using Pair = std::pair<const char *, const char *>;
    for (const auto &[id, name] : std::initializer_list<Pair>{{"01", "片"}, {"02", "板"}, {"03", "盒"}})
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"),
               {QString::fromUtf8(id), QString::fromUtf8(name)});
    // 00001: 盒x5板x10[片]; 00002: 盒x3板x1.5[片].
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES ('00001', ?, 'h5b10p')"),
           {QStringLiteral("盒x5板x10[片]")});
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES ('00002', ?, 'h3b15p')"),
           {QStringLiteral("盒x3板x1.5[片]")});
    // Quantities from level 1 up, each counted in units of the level below. Rule 00001 gives 10 片
    // per 板 and 5 板 per 盒, thus 50 片; rule 00002 gives 1.5 x 3 = 4.5.
    const QStringList q1{"1", "10", "5"}, q2{"1", "1.5", "3"};
    // The unit code is made from the level, so level 1 is unit 01 (片) and level 3 is unit 03 (盒).
    // Level 1 alone is the base.
    for (int level = 1; level <= 3; ++level) {
        for (const auto &[rule, qs] : std::initializer_list<std::pair<QString, QStringList>>{{QStringLiteral("00001"), q1},
                                                                                             {QStringLiteral("00002"), q2}})
            c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {rule, QStringLiteral("0%1").arg(level), level, Money::parse(qs[level - 1])->toStored(),
                    level == 1 ? 1 : 0});
    }
    // Three nested classes, each code extending its parent's by two digits. fillNew() uses the
    // lowest one, 010201.
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', ?), ('0102', ?), ('010201', ?)"),
           {QStringLiteral("西药"), QStringLiteral("解热镇痛药"), QStringLiteral("解热镇痛抗炎药")});
    c.exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName, TypeCode) VALUES ('01', ?, 'P')"), {QStringLiteral("片剂")});
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName, ShortName) VALUES ('201', ?, 'HKZYYXGS'), "
                          "('202', ?, 'JNYYGFYXGS')"),
           {QStringLiteral("华康制药有限公司"), QStringLiteral("江南药业股份有限公司")});
    // The counter group 零售柜 has code 02, which becomes the start of the in-store codes in the
    // tests below.
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', ?, 2), ('02', ?, 0)"),
           {QStringLiteral("药库"), QStringLiteral("零售柜")});
    // Clears the shops the store may bring along, so that exactly one head office and three
    // branches remain. A new drug with three units then has 3 x 3 = 9 branch prices.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1000', ?, 1), ('0001', 'a', 0), "
                          "('0002', 'b', 0), ('0003', 'c', 0)"),
           {QStringLiteral("总店")});
    // Puts the windows into the registry, from which editor() takes them by name.
    DrugsWindows::registerAll();
}

// The windows are closed before the store goes, because they work on its connection.
void TestMedi::cleanup()
{
    closeAllWindows();
    m_store.reset();
}

// Gets the window from the registry, shows it and makes it active, which the keyboard and focus
// steps rely on. It loads nothing; the caller runs LoadForm(). The result is null when the
// registered window is of another class.
frmMedi *TestMedi::editor(const QString &name)
{
    auto *w = dynamic_cast<frmMedi *>(WindowRegistry::instance(name));
    if (w) {
        w->show();
        w->activateWindow();
    }
    return w;
}

// Enters a value as a user does, so that the cell's checks and the price cascade run;
// setTextMatrix() would write past them. Row 0 is the heading, so row equals unit level.
void TestMedi::typeCell(frmMedi *w, int row, int col, const QString &value)
{
    // The price grid is on the second page, which must be in front before the grid can take the
    // focus.
    w->tabMedi->setCurrentIndex(1);
    w->grdData->setRow(row);
    w->grdData->setCol(col);
    w->grdData->setFocus();
    QTest::keyClick(w->grdData, Qt::Key_Return);
    // Enter on the cell has to open the edit box. A failure here leaves this helper but not the
    // calling test, which goes on marked as failed.
    QVERIFY(w->txtEdit->isVisible());
    w->txtEdit->setText(value);
    // The second Enter commits the value; a refused one can leave the edit box open.
    QTest::keyClick(w->txtEdit, Qt::Key_Return);
}

// Makes the editor ready for a save that succeeds, so that a test can then spoil a single field.
// It saves nothing itself.
void TestMedi::fillNew(frmMedi *w, const QString &name, const QString &rule)
{
    w->txtMediName->setText(name);
    w->cboClassID->setCurrentIndex(comboIndex(w->cboClassID, QStringLiteral("010201")));
    w->cboTypeID->setCurrentIndex(comboIndex(w->cboTypeID, QStringLiteral("01")));
    w->cboFactID()->setCurrentIndex(comboIndex(w->cboFactID(), QStringLiteral("201")));
    w->txtSpec->setText(QStringLiteral("0.25g*24片"));
    // The approval number ends in the first four bytes of the name as hex: 测试感冒片 gives e6b58be8.
    // Names that differ within those bytes get different numbers.
    w->txtAllowNO->setText(QStringLiteral("国药准字H") + name.toUtf8().toHex().left(8));
    w->cboUnitConvertID->setCurrentIndex(comboIndex(w->cboUnitConvertID, rule));
    // Called after the index is set, to build the grid rows for the rule before any price is
    // typed.
    w->SetUnitConvert(rule);
    // Columns 5 to 8 are the retail price, the wholesale price and the two further wholesale
    // prices. Typing level 1 is enough, as the higher levels follow: 2.5 gives 25 and 125 under
    // rule 00001.
    typeCell(w, 1, 5, QStringLiteral("2.5"));
    typeCell(w, 1, 6, QStringLiteral("2"));
    typeCell(w, 1, 7, QStringLiteral("2"));
    typeCell(w, 1, 8, QStringLiteral("2.3"));
}

// The caller must have run LoadForm() for a new drug. An unexpected message is just logged; the
// sign of failure is the empty code returned when no drug has that name.
QString TestMedi::saveNew(frmMedi *w, const QString &name)
{
    fillNew(w, name);
    Msg::Script script;
    w->cmdOk->click();
    // The expected text ends with a blank, which is part of the message.
    if (script.texts() != QStringList{QStringLiteral("新药品添加成功！ ")})
        qWarning() << script.texts();
    return conn().scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediName = ?"), {name}).toString();
}

// ---------------------------------------------------------------- prices

void TestMedi::priceCascade_data()
{
    QTest::addColumn<QStringList>("quantities");   // of levels 2 and 3
    // The level-1 price as typed; the columns after it are the texts shown at levels 2 and 3.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("level2");
    QTest::addColumn<QString>("level3");
    QTest::addColumn<QString>("refusal");
    // Level 2 is 2.5 x 10 and level 3 is 2.5 x 10 x 5.
    QTest::newRow("1/10/5") << QStringList{"10", "5"} << "2.5" << "25.000" << "125.000" << "";
    // Each level from the exact product of the quantities, rounded once:
    // 0.333 x 1.5 = 0.4995 shows 0.500, 0.333 x 1.5 x 3 = 1.4985 shows 1.499.
    QTest::newRow("1/1.5/3") << QStringList{"1.5", "3"} << "0.333" << "0.500" << "1.499" << "";
    // 2.30345 is not first cut to four places (2.3035) and then to three.
    QTest::newRow("2.003 x 1.15") << QStringList{"1.15", "2"} << "2.003" << "2.303" << "4.607" << "";
    // The quantity as kept, not as shown ("2.556").
    QTest::newRow("100 x 2.5555") << QStringList{"2.5555", "4"} << "100" << "255.550" << "1022.200" << "";
    // The top level past any amount: refused, no level changed.
    QTest::newRow("1/10000/10000 past the range") << QStringList{"10000", "10000"} << "10000000" << "0.000" << "0.000"
                                                  << "溢出";
}

// Builds a rule from the row's quantities, types one retail price at level 1 and reads the levels
// above it.
void TestMedi::priceCascade()
{
    QFETCH(QStringList, quantities);
    QFETCH(QString, typed);
    QFETCH(QString, level2);
    QFETCH(QString, level3);
    QFETCH(QString, refusal);
    // A rule of its own, so that the quantities can change from row to row without touching the
    // two rules of init().
    const QString rule = QStringLiteral("00009");
    // The name lists the top level first, so the second quantity is put in before the first.
    conn().exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, 'j')"),
                {rule, QStringLiteral("件x%1盒x%2[片]").arg(quantities[1], quantities[0])});
    // Level 1 always counts 1, so the data rows give just levels 2 and 3 and the list is indexed
    // by level minus one.
    const QStringList qs = QStringList{QStringLiteral("1")} + quantities;
    for (int level = 1; level <= 3; ++level)
        conn().exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {rule, QStringLiteral("0%1").arg(level), level, Money::parse(qs[level - 1])->toStored(), level == 1 ? 1 : 0});
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QString(), QString()));
    w->cboUnitConvertID->setCurrentIndex(comboIndex(w->cboUnitConvertID, rule));
    w->SetUnitConvert(rule);
    // One heading row and three levels.
    QCOMPARE(w->grdData->rows(), 4);
    typeCell(w, 1, 5, typed);
    // On an overflow even the typed cell returns to 0.000, so the grid does not keep a price whose
    // higher levels are missing.
    QCOMPARE(w->grdData->textMatrix(1, 5), refusal.isEmpty() ? Money::parse(typed)->toString(3) : QStringLiteral("0.000"));
    QCOMPARE(w->grdData->textMatrix(2, 5), level2);
    QCOMPARE(w->grdData->textMatrix(3, 5), level3);
    // The cascade stays in the column that was typed; the wholesale price next to it keeps its
    // zero.
    QCOMPARE(w->grdData->textMatrix(2, 6), QStringLiteral("0.000"));
    QCOMPARE(script.texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    QVERIFY(script.violations().isEmpty());
    // What the cells show is what the save stores.
    if (refusal.isEmpty())
        for (int r = 2; r <= 3; ++r)
            QCOMPARE(w->grdData->cellMoney(r, 5), Money::parse(w->grdData->textMatrix(r, 5)).value());
}

// The cascade starts from level 1 alone. A price typed further up is a correction and leaves the
// other levels as they are.
void TestMedi::laterLevelsAndZero()
{
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QString(), QString()));
    w->cboUnitConvertID->setCurrentIndex(comboIndex(w->cboUnitConvertID, QStringLiteral("00001")));
    w->SetUnitConvert(QStringLiteral("00001"));
    typeCell(w, 1, 5, QStringLiteral("2.5"));
    typeCell(w, 2, 5, QStringLiteral("30"));
    QCOMPARE(w->grdData->textMatrix(1, 5), QStringLiteral("2.500"));
    QCOMPARE(w->grdData->textMatrix(2, 5), QStringLiteral("30.000"));
    // Still 2.5 x 50, although level 2 now says 30 instead of 25.
    QCOMPARE(w->grdData->textMatrix(3, 5), QStringLiteral("125.000"));
    QVERIFY(script.shown().isEmpty());
    // A level-3 price not above level 2 asks; No keeps the editor on it.
    script.answer(Msg::AnsNo);
    // Equal to level 2, so the limit case already asks: the top price must be greater, not just as
    // great.
    typeCell(w, 3, 5, QStringLiteral("30"));
    QCOMPARE(script.shown().size(), 1);
    QVERIFY(script.shown()[0].text.startsWith(QStringLiteral("你确定“销售价”每盒的价格比每板")));
    // Answering No keeps the former price in the cell while the edit box stays open on it.
    QCOMPARE(w->grdData->textMatrix(3, 5), QStringLiteral("125.000"));
    QVERIFY(w->mclsEdit->isInputting());
    // Ends the open input, so that the next typeCell() starts from a closed edit box.
    w->mclsEdit->StopInput();
    // Zero asks by the column's caption; Yes takes it.
    script.clear();
    // Queued before the typing, because the question comes while the Enter key is being handled.
    script.answer(Msg::AnsYes);
    typeCell(w, 2, 5, QStringLiteral("0"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("你确定‘销售价’为0吗？")});
    QCOMPARE(w->grdData->textMatrix(2, 5), QStringLiteral("0.000"));
    // Accepting zero at level 2 does not pass zero on to level 3.
    QCOMPARE(w->grdData->textMatrix(3, 5), QStringLiteral("125.000"));
}

// ---------------------------------------------------------------- checks

void TestMedi::refusals_data()
{
    // The kind selects what refusals() spoils; a new row needs a branch there as well.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Object name of the widget that must hold the focus after the refusal; empty means the focus
    // is not checked.
    QTest::addColumn<QString>("focus");
    QTest::newRow("branch") << "branch" << HeadOfficeOnly << "";
    QTest::newRow("no class") << "noclass" << "请在“药品信息管理”窗体中添加药品类信息(大类、中类、小类三级)!" << "";
    QTest::newRow("code with a letter") << "letter" << "药品编码中不能包含字符！！" << "txtMediID";
    QTest::newRow("code taken") << "taken" << "已有此药品编码！（900）..." << "";
    QTest::newRow("maker without dash") << "maker" << "生产厂商输入不正确！ " << "";
    // A code no maker has would leave a drug the editor cannot open again.
    QTest::newRow("unknown maker") << "unknownmaker" << "生产厂商输入不正确！ " << "";
    // The message names the unit of the faulty level, here 板 for level 2.
    QTest::newRow("empty wholesale price") << "price" << "请填写药品，每板的第批发价..." << "grdData";
    QTest::newRow("empty maintenance days") << "yh" << "请填写‘养护期’" << "TXTYHMonth";
    // Whole numbers below the column's range, which no check of kind 3 bounds.
    QTest::newRow("shelf life past the range") << "xq" << "‘保质期’输入数据不合法..." << "TxtXq";
    QTest::newRow("maintenance days past the range") << "yhrange" << "‘养护期’输入数据不合法..." << "TXTYHMonth";
    // The message speaks of digits, while the test types twelve of them, so the length is checked
    // as well.
    QTest::newRow("supervision number") << "eth" << "监管序号必须为数字！" << "TxtEth_Id";
    QTest::newRow("special price") << "tj" << "特价药品不能为空！" << "CmbTj";
}

// Spoils one thing in an otherwise complete new drug and expects the last message, the focus and
// unchanged tables.
void TestMedi::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // Gives the row "code taken" its clash. This drug is also the single row expected in MediInfo
    // at the end.
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID) VALUES ('900', 'x', '201')"));
    // Removed before the editor opens, so its class list is empty and fillNew() finds no class to
    // select.
    if (kind == QLatin1String("noclass"))
        conn().exec(QStringLiteral("DELETE FROM MediClass"));
    // Set before LoadForm() for the two rows that type a drug code by hand.
    if (kind == QLatin1String("letter") || kind == QLatin1String("taken"))
        gSysPara.AutoMediId = 1;
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QString(), QString()));
    fillNew(w, QStringLiteral("测试感冒片"));
    // The shop changes after the form is filled, so the check has to look at it when saving, not
    // when loading.
    if (kind == QLatin1String("branch"))
        gShopId = QStringLiteral("0001");
    else if (kind == QLatin1String("letter"))
        w->txtMediID->setText(QStringLiteral("12a"));
    else if (kind == QLatin1String("taken"))
        w->txtMediID->setText(QStringLiteral("900"));
    else if (kind == QLatin1String("maker"))
        w->cboFactID()->setEditText(QStringLiteral("华康"));
    else if (kind == QLatin1String("unknownmaker"))
        w->cboFactID()->setEditText(QStringLiteral("999-某厂"));
    else if (kind == QLatin1String("price"))
        w->grdData->setTextMatrix(2, 6, QString());
    else if (kind == QLatin1String("yh"))
        w->TXTYHMonth->clear();
    else if (kind == QLatin1String("xq"))
        w->TxtXq->setText(QStringLiteral("-3000000000"));
    else if (kind == QLatin1String("yhrange"))
        w->TXTYHMonth->setText(QStringLiteral("-3000000000"));
    else if (kind == QLatin1String("eth"))
        w->TxtEth_Id->setText(QStringLiteral("123456789012"));
    else if (kind == QLatin1String("tj"))
        w->CmbTj->setEditText(QStringLiteral("x"));
    // Starts from a known place, so that a focus found elsewhere later was moved by the refusal.
    w->txtMediName->setFocus();
    script.clear();
    w->cmdOk->click();
    QVERIFY(!script.shown().isEmpty());
    // The last message is compared, since a refusal may follow other messages.
    QCOMPARE(script.shown().last().text, message);
    if (!focus.isEmpty())
        QCOMPARE(w->focusWidget() ? w->focusWidget()->objectName() : QString(), focus);
    // The grid cursor must also stand on the empty cell: level 2, wholesale price.
    if (kind == QLatin1String("price")) {
        QCOMPARE(w->grdData->row(), 2);
        QCOMPARE(w->grdData->col(), 6);
    }
    // Drug 900 is the one row; no prices may have been written before the check failed.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediInfo")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceInfo")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceByFd")), 0);
    // A refusal keeps the typed input for correction.
    QCOMPARE(w->txtMediName->text(), QStringLiteral("测试感冒片"));
}

// ---------------------------------------------------------------- save

void TestMedi::newDrugWritesAllRows()
{
    WindowRegistry::add(QStringLiteral("frmMediInfo"), [] { return new Catalogue; });
    auto *catalogue = dynamic_cast<Catalogue *>(WindowRegistry::open(QStringLiteral("frmMediInfo")));
    QVERIFY(catalogue);
    frmMedi *w = editor();
    {
        // The inner scope ends this script before the next one starts, so messages of loading do
        // not count among those of the save.
        Msg::Script script;
        QVERIFY(w->LoadForm(QString(), QString()));
    }
    fillNew(w, QStringLiteral("测试感冒片"));
    Msg::Script script;
    w->cmdOk->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("新药品添加成功！ ")});
    QVERIFY(script.violations().isEmpty());
    const QString id = conn().scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediName = ?"),
                                     {QStringLiteral("测试感冒片")}).toString();
    QVERIFY(!id.isEmpty());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediInfo")), 1);
    // One price row for each of the three unit levels.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceInfo WHERE MediID = ?"), {id}), 3);
    // Three units at each of the three branches; the head office gets no branch prices, as the
    // next check shows.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceByFd WHERE MediID = ?"), {id}), 9);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceByFd WHERE FdID = '1000'")), 0);
    const RowSet m = conn().query(QStringLiteral("SELECT DefaultUnit, MinUnitID, BaseUnitID, MaxUnitID, HelpWord1, "
                                                 "CustomID, Xq, Ypzcz FROM MediInfo WHERE MediID = ?"),
                                  {id});
    // No default unit was chosen, so the smallest unit 01 is saved. Base and smallest unit
    // coincide under rule 00001.
    QCOMPARE(m.text(0, QStringLiteral("DefaultUnit")), QStringLiteral("01"));
    QCOMPARE(m.text(0, QStringLiteral("MinUnitID")), QStringLiteral("01"));
    QCOMPARE(m.text(0, QStringLiteral("BaseUnitID")), QStringLiteral("01"));
    QCOMPARE(m.text(0, QStringLiteral("MaxUnitID")), QStringLiteral("03"));
    QCOMPARE(m.text(0, QStringLiteral("HelpWord1")), gHelpCode().IndexCode(QStringLiteral("测试感冒片")));
    QCOMPARE(m.text(0, QStringLiteral("CustomID")), QStringLiteral("否"));
    // fillNew() does not set the shelf life; 24 is what a new drug starts with.
    QCOMPARE(m.value(0, QStringLiteral("Xq")).toInt(), 24);
    // A text left blank is stored as null, not as an empty text.
    QVERIFY(m.value(0, QStringLiteral("Ypzcz")).isNull());
    // Checks the top level at one branch, which shows the cascade reached these rows: one 盒 is 50
    // 片, so 2.5, 2 and 2.3 become 125, 100 and 115.
    const RowSet p = conn().query(QStringLiteral("SELECT SalePrice, BatchPrice, BatchPrice1, BatchPrice2 FROM MediPriceByFd "
                                                 "WHERE MediID = ? AND UnitID = '03' AND FdID = '0002'"),
                                  {id});
    QCOMPARE(Money::fromStored(p.value(0, 0)), Money::fromInt(125));
    QCOMPARE(Money::fromStored(p.value(0, 1)), Money::fromInt(100));
    QCOMPARE(Money::fromStored(p.value(0, 3)), Money::fromInt(115));
    // The catalogue got the row after the commit; the editor is empty again.
    QCOMPARE(catalogue->rows.size(), 1);
    QCOMPARE(catalogue->classes, QStringList{QStringLiteral("010201")});
    // The row for the catalogue carries display headings as its column names, not those of the
    // table.
    QCOMPARE(catalogue->rows[0].text(0, QStringLiteral("药品编码")), id);
    QCOMPARE(catalogue->rows[0].text(0, QStringLiteral("默认单位")), QStringLiteral("片"));
    QVERIFY(w->txtMediName->text().isEmpty());
    // After a new drug the editor stays open and is ready for the next one.
    QVERIFY(w->isNew());
    // The grid is back to the heading and one empty row.
    QCOMPARE(w->grdData->rows(), 2);
}

// Changing a drug replaces its own unit prices, while the prices its branches already have stay
// untouched.
void TestMedi::existingDrugReplacesUnitPricesOnly()
{
    frmMedi *w = editor();
    {
        Msg::Script quiet;
        QVERIFY(w->LoadForm(QString(), QString()));
    }
    const QString id = saveNew(w, QStringLiteral("测试感冒片"));
    QVERIFY(!id.isEmpty());
    // The value 7 matches none of the prices entered, so it marks all nine branch rows for the
    // check at the end.
    conn().exec(QStringLiteral("UPDATE MediPriceByFd SET SalePrice = 7 WHERE MediID = ?"), {id});
    w->close();
    w = editor();
    Msg::Script script;
    // Set before loading, as the window is being opened to change a drug.
    w->editFlag = true;
    QVERIFY(w->LoadForm(id, QString()));
    QCOMPARE(w->cmdOk->text(), QStringLiteral("确定(&Q)"));
    QVERIFY(w->CmdDel->isEnabled());
    QCOMPARE(w->grdData->textMatrix(3, 5), QStringLiteral("125.000"));
    // 3 at level 1 gives 30 and 150, so the save has something to write at each level.
    typeCell(w, 1, 5, QStringLiteral("3"));
    QCOMPARE(w->grdData->textMatrix(3, 5), QStringLiteral("150.000"));
    script.answer(Msg::AnsYes);
    w->cmdOk->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("是否确定修改？")});
    // Unlike after adding a new drug, the window closes after a change.
    QVERIFY(!w->isVisible());
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT SalePrice FROM MediPriceInfo WHERE MediID = ? "
                                                            "AND UnitID = '03'"),
                                             {id})),
             Money::fromInt(150));
    // Still three rows, so the old prices were replaced and not added to.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceInfo WHERE MediID = ?"), {id}), 3);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceByFd WHERE MediID = ? AND SalePrice = 7"), {id}), 9);
}

// Opening a drug and saving it without typing must not round its prices to what the grid shows.
void TestMedi::storedPricesSavedAsTheyStand()
{
    frmMedi *w = editor();
    {
        Msg::Script quiet;
        QVERIFY(w->LoadForm(QString(), QString()));
    }
    const QString id = saveNew(w, QStringLiteral("测试感冒片"));
    QVERIFY(!id.isEmpty());
    // Prices of four places, as a price-change bill may leave them.
    conn().exec(QStringLiteral("UPDATE MediPriceInfo SET SalePrice = ?, BatchPrice2 = ? WHERE MediID = ?"),
                {Money::parse(QStringLiteral("2.5555"))->toStored(), Money::parse(QStringLiteral("0.0125"))->toStored(), id});
    w->close();
    w = editor();
    Msg::Script script;
    w->editFlag = true;
    QVERIFY(w->LoadForm(id, QString()));
    // The grid shows three places, 2.556 for 2.5555; a save from this text would store a different
    // price.
    QCOMPARE(w->grdData->textMatrix(1, 5), QStringLiteral("2.556"));
    script.answer(Msg::AnsYes);
    w->cmdOk->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("是否确定修改？")});
    const RowSet p = conn().query(QStringLiteral("SELECT SalePrice, BatchPrice2 FROM MediPriceInfo WHERE MediID = ?"), {id});
    QCOMPARE(p.count(), 3);
    // All three units were given the same two prices, so one pair of expected values serves each
    // row.
    for (int r = 0; r < p.count(); ++r) {
        QCOMPARE(Money::fromStored(p.value(r, 0)), Money::parse(QStringLiteral("2.5555")).value());
        QCOMPARE(Money::fromStored(p.value(r, 1)), Money::parse(QStringLiteral("0.0125")).value());
    }
}

void TestMedi::failedSaveWritesNothing()
{
    // The branch prices fail: the drug and its unit prices go back with them.
    Procedures::add(QStringLiteral("Hsp_AddFDMediPriceInfo"), [](Connection &, QVariantList &) -> ProcResult {
        // Takes the place of the procedure that writes the branch prices, so the drug and unit
        // price writes before it have to be undone.
        throw DbError(QStringLiteral("分店价格写入失败"));
    });
    frmMedi *w = editor();
    {
        Msg::Script quiet;
        QVERIFY(w->LoadForm(QString(), QString()));
    }
    fillNew(w, QStringLiteral("测试感冒片"));
    w->txtMemo()->setFocus();
    // A field fillNew() does not touch, to show that all of the input outlives the failure.
    static_cast<QLineEdit *>(w->txtMemo())->setText(QStringLiteral("备注一"));
    Msg::Script script;
    w->cmdOk->click();
    DrugsServer::registerMedi();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("分店价格写入失败")});
    QCOMPARE(script.shown()[0].title, QStringLiteral("错误"));
    QVERIFY(script.violations().isEmpty());
    // A transaction left open would make the counts below see the failed save's own rows and would
    // hold up later work.
    QVERIFY(!conn().inTransaction());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediInfo")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceInfo")), 0);
    // The window stays open with its texts and prices, so the user can try again.
    QCOMPARE(w->txtMediName->text(), QStringLiteral("测试感冒片"));
    QCOMPARE(static_cast<QLineEdit *>(w->txtMemo())->text(), QStringLiteral("备注一"));
    QCOMPARE(w->grdData->textMatrix(3, 5), QStringLiteral("125.000"));
    QVERIFY(w->isVisible());
    // The failure also goes to the error log in the test's own environment.
    QFile log(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("分店价格写入失败")));
}

void TestMedi::textsFitTheirColumns_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("column");
    // The number of characters that must arrive in the column.
    QTest::addColumn<int>("width");
    QTest::newRow("specification") << "txtSpec" << "Spec" << 60;
    QTest::newRow("supervision code") << "TxtEth_UnitCode" << "Eth_UnitCode" << 40;
}

// A box takes no more than its column holds, so the save is the same on both engines.
void TestMedi::textsFitTheirColumns()
{
    QFETCH(QString, box);
    QFETCH(QString, column);
    QFETCH(int, width);
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QString(), QString()));
    fillNew(w, QStringLiteral("测试感冒片"));
    // Found by object name, so the data rows can name any line edit of the window.
    auto *e = w->findChild<QLineEdit *>(box);
    QVERIFY(e);
    e->clear();
    e->setFocus();
    // Ten characters too many: for the width 60, 70 are typed and the first 60 must remain. The
    // same digit throughout makes the expected text easy to build.
    QTest::keyClicks(e, QString(width + 10, QLatin1Char('7')));
    script.clear();
    w->cmdOk->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("新药品添加成功！ ")});
    // The column name is put into the text because an identifier cannot be bound. Without a WHERE
    // this relies on the drug being the sole one.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT %1 FROM MediInfo").arg(column)).toString(), QString(width, QLatin1Char('7')));
}

// ---------------------------------------------------------------- load

void TestMedi::pricesLandOnTheirUnits()
{
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, UnitConvertID, ClassID) "
                               "VALUES ('900', ?, '201', '00001', '010201')"),
                {QStringLiteral("阿莫西林胶囊")});
    // The 盒 row first and no 板 row.
    conn().exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                               "VALUES ('900', '03', ?, 0, 0, 0), ('900', '01', ?, 0, 0, 0)"),
                {Money::fromInt(50).toStored(), Money::fromInt(1).toStored()});
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QStringLiteral("900"), QString()));
    // The rows were stored with 盒 first, so the grid must match them by unit and not by their
    // order.
    QCOMPARE(w->grdData->textMatrix(1, 5), QStringLiteral("1.000"));
    // The unit without a price row shows zero and does not take over its neighbour's price.
    QCOMPARE(w->grdData->textMatrix(2, 5), QStringLiteral("0.000"));
    QCOMPARE(w->grdData->textMatrix(3, 5), QStringLiteral("50.000"));
    // With no stock of the drug, the rule and the prices stay open for change.
    QVERIFY(w->cboUnitConvertID->isEnabled());
    QVERIFY(w->txtEdit->isEnabled());
    // A code that does not exist makes LoadForm() return false and give a message.
    QVERIFY(!w->LoadForm(QStringLiteral("999"), QString()));
    QCOMPARE(script.texts().last(), QStringLiteral("读取药品信息错误!"));
}

void TestMedi::stockLocks_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("stock") << "Stock";
    QTest::newRow("gift stock") << "StockZp";
}

// Stock counted in the drug's units ties down its rule, so the rule, the bundle mark, the batch
// sale mark and the price input are locked on loading. Ordinary and gift stock lock alike.
void TestMedi::stockLocks()
{
    QFETCH(QString, table);
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, UnitConvertID) VALUES ('900', 'x', '201', '00001')"));
    // The table name comes from the data row and is set into the text, as it cannot be bound.
    conn().exec(QStringLiteral("INSERT INTO %1 (StockID, MediID, BatchNo) VALUES ('01', '900', 'B1')").arg(table));
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QStringLiteral("900"), QString()));
    QVERIFY(!w->cboUnitConvertID->isEnabled());
    QVERIFY(!w->chkIsBind->isEnabled());
    QVERIFY(!w->chkBatchSale->isEnabled());
    QVERIFY(!w->txtEdit->isEnabled());
    w->tabMedi->setCurrentIndex(1);
    w->grdData->setRow(1);
    w->grdData->setCol(5);
    w->grdData->setFocus();
    // Enter would normally open the edit box, as typeCell() relies on; here it must stay closed.
    QTest::keyClick(w->grdData, Qt::Key_Return);
    QVERIFY(!w->txtEdit->isVisible());
    // A drug without stock keeps them open.
    conn().exec(QStringLiteral("DELETE FROM %1").arg(table));
    // The same window loads the drug again, so LoadForm() has to lift the locks as well as set
    // them.
    QVERIFY(w->LoadForm(QStringLiteral("900"), QString()));
    QVERIFY(w->cboUnitConvertID->isEnabled());
    QVERIFY(w->chkBatchSale->isEnabled());
    QVERIFY(w->txtEdit->isEnabled());
}

void TestMedi::editionColumns_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("visible");   // price columns 5..8 shown, as 0/1
    QTest::addColumn<bool>("bundle");
    // Four digits for the four price columns: "1000" shows the retail price alone, "0111" the
    // three wholesale prices.
    QTest::newRow("retail") << 0 << "1000" << false;
    QTest::newRow("wholesale") << 1 << "0111" << false;
    QTest::newRow("full") << 2 << "1111" << true;
}

void TestMedi::editionColumns()
{
    QFETCH(int, edition);
    QFETCH(QString, visible);
    QFETCH(bool, bundle);
    // Set before the window is built, so that it is in force for the constructor as well as for
    // LoadForm().
    gVersion.Edition = edition;
    // Built directly and not taken from the registry, so each edition gets a window of its own.
    frmMedi w;
    Msg::Script script;
    QVERIFY(w.LoadForm(QString(), QString()));
    QString shown;
    // A hidden column is one with width zero.
    for (int c = 5; c <= 8; ++c)
        shown += w.grdData->colWidth(c) > 0 ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(shown, visible);
    // isHidden() is used because this window is never shown, and isVisible() would then be false
    // in every edition.
    QCOMPARE(!w.chkIsBind->isHidden(), bundle);
}

// Loading a drug derives the help code from its name again, so an old stored code gives way and
// the save writes the new one.
void TestMedi::helpCodeRemadeFromName()
{
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, HelpWord1, FactID, ClassID, TypeID, Spec, "
                               "UnitConvertID, AllowNo) VALUES ('900', ?, 'OLD', '201', '010201', '01', '10片', '00001', 'H1')"),
                {QStringLiteral("感冒灵片")});
    // The prices rise with the level, 1, 2 and 3, so no question about a top price that is too low
    // disturbs the expected messages.
    for (int u = 1; u <= 3; ++u)
        conn().exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES ('900', ?, ?)"),
                    {QStringLiteral("0%1").arg(u), Money::fromInt(u).toStored()});
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QStringLiteral("900"), QString()));
    const QString code = gHelpCode().IndexCode(QStringLiteral("感冒灵片"));
    // The box already differs from the stored OLD before anything is saved.
    QCOMPARE(w->txtHelpWord1->text(), code);
    script.answer(Msg::AnsYes);
    w->cmdOk->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("是否确定修改？")});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT HelpWord1 FROM MediInfo WHERE MediID = '900'")).toString(), code);
    // An existing drug's branch prices are left alone.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceByFd")), 0);
}

void TestMedi::emptyCertificateDate()
{
    // One drug with a certificate date and one without, loaded in this order.
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, UnitConvertID, Gmp) "
                               "VALUES ('900', 'x', '201', '00001', ?), ('901', 'y', '201', '00001', NULL)"),
                {QDate(2020, 5, 6)});
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QStringLiteral("900"), QString()));
    QCOMPARE(w->DtpGmp->date(), QDate(2020, 5, 6));
    // Loaded into the same window, so the date of the first drug must not remain.
    QVERIFY(w->LoadForm(QStringLiteral("901"), QString()));
    // The text is compared, since a date edit holds some date even when it shows none; trimming
    // accepts blanks as empty.
    QCOMPARE(w->DtpGmp->text().trimmed(), QString());
}

// ---------------------------------------------------------------- delete

void TestMedi::deleteRefusedWhenUsed_data()
{
    // A complete statement that makes use of drug 900. Each row names another table or role, and
    // any one of them must block the delete.
    QTest::addColumn<QString>("use");
    QTest::newRow("stock") << "INSERT INTO Stock (StockID, MediID, BatchNo) VALUES ('01', '900', 'B')";
    QTest::newRow("gift stock") << "INSERT INTO StockZp (StockID, MediID, BatchNo) VALUES ('01', '900', 'B')";
    QTest::newRow("opening stock") << "INSERT INTO StockInit (StockID, MediID, BatchNo) VALUES ('01', '900', 'B')";
    QTest::newRow("bundle") << "INSERT INTO GroupMedi (ParentMediID, ChildMediID) VALUES ('900', '901')";
    // Being a part of another bundle counts as use, just as being the bundle does.
    QTest::newRow("bundle part") << "INSERT INTO GroupMedi (ParentMediID, ChildMediID) VALUES ('901', '900')";
    QTest::newRow("commission") << "INSERT INTO DeductMedi (MediID, StartTime) VALUES ('900', '2026-01-01')";
    QTest::newRow("stock limit") << "INSERT INTO StockLimit (MediID, UnitID) VALUES ('900', '01')";
    QTest::newRow("price change") << "INSERT INTO ChangePriceFormDetail (CSPFormNo, MediID) VALUES ('T1', '900')";
}

void TestMedi::deleteRefusedWhenUsed()
{
    QFETCH(QString, use);
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, UnitConvertID) VALUES ('900', 'x', '201', '00001')"));
    // A price row, to show that the refused delete has not removed the prices either.
    conn().exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID) VALUES ('900', '01')"));
    conn().exec(use);
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QStringLiteral("900"), QString()));
    script.answer(Msg::AnsYes);
    w->CmdDel->click();
    // The question comes first and the check for use after it, so the Yes does not override the
    // check.
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("是否确定删除？"), QStringLiteral("药品信息已经使用，不能删除！")}));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediInfo")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceInfo")), 1);
    QVERIFY(w->isVisible());
}

void TestMedi::deleteAtBranchRefused()
{
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, UnitConvertID) VALUES ('900', 'x', '201', '00001')"));
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QStringLiteral("900"), QString()));
    // Loading was done as head office, so the refusal must come from the delete itself.
    gShopId = QStringLiteral("0001");
    script.answer(Msg::AnsYes);
    w->CmdDel->click();
    // As with a drug in use, the question is asked before the refusal.
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("是否确定删除？"), HeadOfficeOnly}));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediInfo")), 1);
}

void TestMedi::deleteUnused()
{
    frmMedi *w = editor();
    {
        Msg::Script quiet;
        QVERIFY(w->LoadForm(QString(), QString()));
    }
    const QString id = saveNew(w, QStringLiteral("测试感冒片"));
    // Makes sure there are branch prices to remove, so the zero counts at the end mean something.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediPriceByFd WHERE MediID = ?"), {id}), 9);
    w->close();
    w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(id, QString()));
    // No first: the drug must still be there afterwards, and the window can be used for a second
    // try.
    script.answer(Msg::AnsNo);
    w->CmdDel->click();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediInfo")), 1);
    // Drops the first question from the record, so that the list below holds the messages of the
    // second click.
    script.clear();
    script.answer(Msg::AnsYes);
    w->CmdDel->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("是否确定删除？"), QStringLiteral("删除成功！ ")}));
    // The drug goes together with its unit prices and its branch prices.
    for (const char *table : {"MediInfo", "MediPriceInfo", "MediPriceByFd"})
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MediID = ?").arg(QString::fromLatin1(table)), {id}), 0);
    // Nothing is left to show, so the window closes.
    QVERIFY(!w->isVisible());
}

// ---------------------------------------------------------------- codes

void TestMedi::inStoreCode_data()
{
    // In-store codes that already exist before the editor asks for a new one.
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList{} << "0210001";
    // Counting is per prefix: under 021 the highest number is 0017, so the next is 0018. The gap
    // after 0003 is not filled, and 0220099 has another prefix.
    QTest::newRow("highest plus one") << QStringList{"0210003", "0210017", "0220099"} << "0210018";
    // Only four digits after the prefix count.
    QTest::newRow("other shapes") << QStringList{"021001", "02100012", "021abcd"} << "0210001";
}

// The code is the counter group's two digits, one digit for the sales level and a running number
// of four digits: 02, 1 and 0001 give 0210001.
void TestMedi::inStoreCode()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    // The drug codes from 800 up serve just to keep the rows apart.
    for (int i = 0; i < taken.size(); ++i)
        conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, HelpWord2) VALUES (?, 'x', ?)"),
                    {QString::number(800 + i), taken[i]});
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QString(), QString()));
    // Counter group 零售柜 (02), level A (1).
    w->CmbLsGz->setCurrentIndex(comboIndex(w->CmbLsGz, QStringLiteral("零售柜")));
    w->CmbSaleJb->setCurrentIndex(0);
    w->CmbSaleJb->setFocus();
    // Enter on the sales level is what makes the code; selecting the entries does not do it in
    // this test.
    QTest::keyClick(w->CmbSaleJb, Qt::Key_Return);
    QCOMPARE(w->txtHelpWord2->text(), expected);
    // The same key then moves on to the class.
    QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->cboClassID));
    QVERIFY(script.shown().isEmpty());
}

void TestMedi::inStoreCodeTakenMeanwhile_data()
{
    QTest::addColumn<bool>("together");
    // Saved while the other save is still open, and after it committed.
    QTest::newRow("both saving") << true;
    QTest::newRow("saved before") << false;
}

// Two editors are shown the same code. The one that saves first keeps it, and the later save must
// store the next number without troubling the user.
void TestMedi::inStoreCodeTakenMeanwhile()
{
    QFETCH(bool, together);
    frmMedi *w = editor();
    {
        Msg::Script quiet;
        QVERIFY(w->LoadForm(QString(), QString()));
    }
    fillNew(w, QStringLiteral("测试感冒片"));
    w->CmbLsGz->setCurrentIndex(comboIndex(w->CmbLsGz, QStringLiteral("零售柜")));
    w->CmbSaleJb->setCurrentIndex(0);
    w->CmbSaleJb->setFocus();
    QTest::keyClick(w->CmbSaleJb, Qt::Key_Return);
    // The code is shown but not reserved, which leaves room for the other editor to take it.
    QCOMPARE(w->txtHelpWord2->text(), QStringLiteral("0210001"));
    // The other editor was shown the same code.
    OtherEditor other(m_store->db.values(), QStringLiteral("0210001"), together);
    other.start();
    // Waits up to ten seconds until the other editor has inserted its drug; from then on the code
    // is in use.
    QVERIFY(other.taken.tryAcquire(1, 10000));
    // In the row "saved before" the other thread has finished, and so committed, before the click.
    if (!together)
        QVERIFY(other.wait(10000));
    Msg::Script script;
    // In the row "both saving" this call blocks on the other transaction, and that one commits
    // once it sees the waiter. Neither side would go on if the save did not wait for a lock.
    w->cmdOk->click();
    // The results of the thread are read after it has ended.
    QVERIFY(other.wait(10000));
    QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
    // The first to save gets the code as shown.
    QCOMPARE(other.code, QStringLiteral("0210001"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("新药品添加成功！ ")});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT HelpWord2 FROM MediInfo WHERE MediName = ?"), {QStringLiteral("测试感冒片")})
                 .toString(),
             QStringLiteral("0210002"));
    // Neither a second drug with the code nor a lost first one.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediInfo WHERE HelpWord2 = '0210001'")), 1);
}

// ---------------------------------------------------------------- quick editor

void TestMedi::quickEditorOwnsItsMaker()
{
    frmMedi *full = editor();
    Msg::Script script;
    QVERIFY(full->LoadForm(QString(), QString()));
    // The picker opens it through the registry, without InitForm.
    frmMedi *quick = editor(QStringLiteral("FrmMediAdd"));
    // Quick mode starts as a new drug without LoadForm(), which the full editor needs.
    QVERIFY(quick && quick->isQuick());
    QVERIFY(quick->isNew());
    QCOMPARE(quick->windowTitle(), QStringLiteral("药品添加管理"));
    QCOMPARE(quick->cmdOk->text(), QStringLiteral("添加(&A)"));
    QVERIFY(!quick->CmdDel->isEnabled());
    // Becoming the active window puts the focus on the trade name.
    full->txtMediName->setFocus();
    // The full editor is made active first, so that the quick one really becomes active afterwards
    // and has a reason to move its focus.
    QApplication::setActiveWindow(full);
    quick->txtSpec->setFocus();
    QApplication::setActiveWindow(quick);
    // Activation may need the event loop, so the check is repeated for a while before it fails.
    QTRY_COMPARE(quick->focusWidget(), static_cast<QWidget *>(quick->txtMediName));
    // Taken before the maker is added, to show later that this window's list did not grow.
    const int fullCount = full->cboFactID()->count();
    // Queued before the click, because the click opens a dialog and does not return until it
    // closes. The timer fires inside the dialog's event loop and fills it in.
    QTimer::singleShot(0, [] {
        auto *d = dynamic_cast<Frmaddfactory *>(WindowRegistry::find(QStringLiteral("Frmaddfactory")));
        QVERIFY(d);
        d->txtFactoryName->setText(QStringLiteral("新华制药"));
        d->cmdOK->click();
    });
    quick->CmdFactory->click();
    const QString code = conn().scalar(QStringLiteral("SELECT FactoryID FROM Factory WHERE FactoryName = ?"),
                                       {QStringLiteral("新华制药")}).toString();
    QVERIFY(!code.isEmpty());
    // The new maker is selected at once in the window that asked for it, as code, dash and name.
    QCOMPARE(quick->cboFactID()->currentText(), code + QStringLiteral("-新华制药"));
    // The full editor is open at the same time, yet its list and selection stay as they were.
    QCOMPARE(full->cboFactID()->count(), fullCount);
    QVERIFY(!full->cboFactID()->currentText().contains(QStringLiteral("新华制药")));
}

// A storage location already in use is refused unless the setting MEDIHWH is 1.
void TestMedi::quickEditorChecksLocation()
{
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, Hwh) VALUES ('900', 'x', 'A-01')"));
    frmMedi *quick = editor(QStringLiteral("FrmMediAdd"));
    Msg::Script script;
    // Works without LoadForm(), as the quick editor is ready for a new drug when it opens.
    fillNew(quick, QStringLiteral("测试感冒片"));
    quick->TxtHwh->setText(QStringLiteral("A-01"));
    script.clear();
    quick->cmdOk->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("当前货位号为：A-01已经被使用，请重新建立货位号！")});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediInfo")), 1);
    // Changed while the editor is open, so the setting must be read at each save. The refused
    // input is still there and is saved unchanged by the second click.
    gSysPara.MEDIHWH = 1;
    script.clear();
    quick->cmdOk->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("新药品添加成功！ ")});
    // Both drugs now share the location.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediInfo WHERE Hwh = 'A-01'")), 2);
}

void TestMedi::supervisedComparison()
{
    // The name contains an apostrophe, so a search that pasted it unescaped into its text would
    // break.
    conn().exec(QStringLiteral("INSERT INTO Ethicals (Eth_Id, Eth_tym, Eth_gg, Eth_pzwh, Eth_orbit, Eth_UnitCode) "
                               "VALUES (81000012345, ?, '10片', ?, ?, 'U-1')"),
                {QStringLiteral("感冒灵's片"), QStringLiteral("国药准字H1"), QStringLiteral("一般处方药")});
    bool opened = false;
    // Replaces the window for choosing a supervised drug by an empty one that notes its creation.
    WindowRegistry::add(QStringLiteral("FrmJgMedi"), [&opened] {
        opened = true;
        return new QWidget;
    });
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QString(), QString()));
    w->txtMediName->setText(QStringLiteral("感冒灵's片"));
    w->txtSpec->setText(QStringLiteral("10片"));
    w->txtAllowNO->setText(QStringLiteral("国药准字H1"));
    // Name, specification and approval number all agree with the stored entry, so its number, unit
    // code and prescription class are filled in.
    w->CmdBdMedi->click();
    QCOMPARE(w->TxtEth_Id->text(), QStringLiteral("81000012345"));
    QCOMPARE(w->TxtEth_UnitCode->text(), QStringLiteral("U-1"));
    QCOMPARE(w->CmbCfLb->currentText(), QStringLiteral("一般处方药"));
    // A match is taken over directly, without the choosing window.
    QVERIFY(!opened);
    // No match: the supervised-drug window is asked for, told its opener.
    w->txtSpec->setText(QStringLiteral("20片"));
    // Closes the window from the event loop, in case the click waits until it is closed.
    QTimer::singleShot(0, [] {
        if (QWidget *jg = WindowRegistry::find(QStringLiteral("FrmJgMedi")))
            jg->close();
    });
    w->CmdBdMedi->click();
    // The specification alone was changed, from 10片 to 20片, and that was enough to end the match.
    QVERIFY(opened);
}

void TestMedi::focusOrder_data()
{
    // Source and target are object names. They are compared as text, so renaming a widget in the
    // form breaks its row.
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::newRow("name, Enter") << "txtMediName" << int(Qt::Key_Return) << "txtEMediName";
    QTest::newRow("English name, Right") << "txtEMediName" << int(Qt::Key_Right) << "txtAllowNO";
    QTest::newRow("specification, Enter") << "txtSpec" << int(Qt::Key_Return) << "cboUnitConvertID";
    QTest::newRow("help code 1, Enter") << "txtHelpWord1" << int(Qt::Key_Return) << "txtHelpWord3";
    QTest::newRow("location, Enter") << "TxtHwh" << int(Qt::Key_Return) << "chkBatchSale";
    // With an invalid special price the focus must not leave the field.
    QTest::newRow("special price x stays") << "CmbTj" << int(Qt::Key_Return) << "CmbTj";
    // The remark is the last field of the first page, so Enter goes on to the price grid on the
    // second.
    QTest::newRow("remark, Enter") << "txtMemo" << int(Qt::Key_Return) << "grdData";
}

void TestMedi::focusOrder()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QString(), QString()));
    QApplication::setActiveWindow(w);
    // Set for each row, but it matters just for the one that starts in this field.
    w->CmbTj->setEditText(QStringLiteral("x"));
    auto *start = w->findChild<QWidget *>(from);
    QVERIFY(start);
    // The start widgets lie on the first page, which must be in front for them to take the focus.
    w->tabMedi->setCurrentIndex(0);
    start->setFocus();
    QTest::keyClick(start, Qt::Key(key));
    QCOMPARE(w->focusWidget() ? w->focusWidget()->objectName() : QString(), to);
    // The page has to change together with the focus, and the cursor starts in the first price
    // column.
    if (to == QLatin1String("grdData")) {
        QCOMPARE(w->tabMedi->currentIndex(), 1);
        QCOMPARE(w->grdData->col(), 5);
    }
}

// The door walk: name, help code, class, form, maker by its short name, rule, prices.
void TestMedi::walk()
{
    frmMedi *w = editor();
    Msg::Script script;
    QVERIFY(w->LoadForm(QString(), QString()));
    w->txtMediName->setFocus();
    w->txtMediName->insert(QStringLiteral("测试感冒片"));
    // The help code follows the name while it is entered, before any save.
    QCOMPARE(w->txtHelpWord1->text(), gHelpCode().IndexCode(QStringLiteral("测试感冒片")));
    w->cboFactID()->setFocus();
    // HKZY is the beginning of the short name HKZYYXGS; Enter replaces it by the full entry with
    // code and name.
    w->cboFactID()->setEditText(QStringLiteral("HKZY"));
    QTest::keyClick(w->cboFactID(), Qt::Key_Return);
    QCOMPARE(w->cboFactID()->currentText(), QStringLiteral("201-华康制药有限公司"));
    QCOMPARE(w->focusWidget(), w->CboSaleType());
    w->cboUnitConvertID->setFocus();
    // h5b begins the help code h5b10p of rule 00001, while rule 00002 starts with h3b, so one rule
    // fits.
    w->cboUnitConvertID->setEditText(QStringLiteral("h5b"));
    QTest::keyClick(w->cboUnitConvertID, Qt::Key_Return);
    // Heading and three levels: Enter has applied the rule to the price grid, not just completed
    // the text.
    QCOMPARE(w->grdData->rows(), 4);
    QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->txtAllowNO));
    QVERIFY(script.shown().isEmpty());
}

// The windows under test need a full application object with widgets.
QTEST_MAIN(TestMedi)
#include "tst_medi.moc"
