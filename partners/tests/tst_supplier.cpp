// The supplier dialog over a small store: field limits, the head-office gate
// on every write and delete, deletes refused while something names the
// supplier, the question flows after a save, the salesman search, and the
// agreed prices kept per base unit.
#include "BaseDialogTestSupport.h"
#include "BaseInfoTestSupport.h"
#include "CHelpCode.h"
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsWindows.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "PartnersWindows.h"
#include "Procedures.h"
#include "TestSupport.h"
#include "UseList.h"
#include "WindowRegistry.h"
#include "frmAddGHJInfo.h"
#include "frmBaseInfo.h"
#include "frmSelHelpWord.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
// The constants below are compared with whole message texts, so a changed blank or punctuation
// mark in the dialog fails the tests that use them.
const QString SupplierList = QStringLiteral("供货商信息管理");
const QString HeadOfficeOnly = QStringLiteral("本店不是总店,没有建立基本信息的权限！");
const QString NoSupplier = QStringLiteral("供货商信息不存在,请添加!");
const QString Repeated = QStringLiteral("已经添加完成,不能重复添加!");
const QString AskNew = QStringLiteral("是否添加业务员信息及经营药品的信息？");
// Asked after saving an existing supplier and also after adding a salesman, as agreedPriceFlow
// shows; AskNew follows only the first save of a supplier.
const QString AskEdit = QStringLiteral("是否修改业务员信息及经营药品的信息？");
// A bill table of another subsystem, as it will register itself.
const QString BillFixture = QStringLiteral("TstGhsBill");

// Fills the store with the smallest set of rows the tests lean on. Codes, cards and prices here
// are repeated as literals in the tests, so changing a row means looking for its value further
// down.
void seed(Connection &c)
{
    Transaction t(c);
    // Existing shops go first, so the three rows below are the only ones. Shop 0099 in the gate
    // test counts as missing because of this.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', ?, 1, 1), "
                          "('0001', ?, 0, 0), ('0002', ?, 2, 0)"),
           {QStringLiteral("总店"), QStringLiteral("一分店"), QStringLiteral("加盟店")});
    // G0001 carries the salesmen, a price and one date. G0002 has a null Yyzz and nothing that
    // refers to it, so it can be deleted until a test adds a reference.
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName, HelpCode, Yyzz) VALUES ('G0001', ?, 'GYKG', ?), "
                          "('G0002', ?, 'JZT', NULL)"),
           {QStringLiteral("国药控股"), QDate(2030, 5, 1), QStringLiteral("九州通")});
    // Two names contain the SQL wildcards % and _ as ordinary characters, and two start with the
    // same character, so that salesmanSearch can tell a literal match from a pattern match.
    const char *const salesmen[][2] = {{"110", "张伟"}, {"111", "李%明"}, {"112", "李明"}, {"119", "王_五"}};
    for (const auto &s : salesmen)
        c.exec(QStringLiteral("INSERT INTO GhsYwy (GHSID, card, ywyname, telephone) VALUES ('G0001', ?, ?, '139')"),
               {QString::fromUtf8(s[0]), QString::fromUtf8(s[1])});
    // 盒x10板x12[片]: 片 is level 1 and the base unit.
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('01', ?), ('02', ?), ('03', ?)"),
           {QStringLiteral("盒"), QStringLiteral("板"), QStringLiteral("片")});
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name) VALUES ('P1', ?)"),
           {QStringLiteral("盒x10板x12[片]")});
    // Quantities are scaled by 10000 and count units of the level below: a strip is 12 tablets and
    // a box is 10 strips, so a box holds 120 tablets.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES "
                          "('P1', '03', 1, 10000, 1), ('P1', '02', 2, 120000, 0), ('P1', '01', 3, 100000, 0)"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', ?)"), {QStringLiteral("华北制药")});
    // The default unit is the box, while the base unit is the tablet. The two differ on purpose
    // for the tests, as enterMovesOn expects the tablet to be preselected after a lookup.
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, Spec, FactID, UnitConvertID, DefaultUnit, HelpWord1) "
                          "VALUES ('20001', ?, '0.25g', 'F1', 'P1', '01', 'AMXL')"),
           {QStringLiteral("阿莫西林胶囊")});
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES ('20001', '01', 300000), "
                          "('20001', '03', 3000)"));
    // Salesman 111 alone has an agreed price, 1900 or 0.19 per tablet. That makes him the one who
    // cannot be deleted, and leaves 110 and 112 free for new prices.
    c.exec(QStringLiteral("INSERT INTO GhsJsMedi (ghsid, card, MediId, Jhbaseprice) VALUES ('G0001', '111', '20001', 1900)"));
    t.commit();
    // Gives the in-use check a real table to query; the column name has to match the one init
    // registers with UseList.
    c.execScript(QStringLiteral("CREATE TABLE %1 (GHSID VARCHAR(10));").arg(BillFixture));
}

// Closes what a test left open but the drug picker, which lives as long as
// the program and is used again by the next test.
void closeWindows()
{
    QWidget *picker = &frmSelHelpWord::instance();
    // The windows are collected first and held by QPointer, because deleting one may take others
    // with it. Such an entry turns null, and deleting null does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->parentWidget() && w != picker)
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    WindowRegistry::clear();
}

// Returns the texts of one grid column from row 1 down, leaving out the header in row 0. The empty
// last row of a grid comes back as an empty string, which is why expected lists end in "".
QStringList column(const FlexGrid *g, int col)
{
    QStringList k;
    for (int r = 1; r < g->rows(); ++r)
        k << g->textMatrix(r, col);
    return k;
}
}

// Qt Test runs each private slot as a test, once per row of the slot with the same name and _data.
// The init and cleanup slots run around every such row, so rows never see each other's changes.
class TestSupplier : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fieldLimits_data();
    void fieldLimits();
    void gate_data();
    void gate();
    void deleteInUse_data();
    void deleteInUse();
    void newSupplierQuestions();
    void editQuestionsAndList();
    void duplicateCodeNeverOverwrites();
    void emptyDates();
    void salesmanSearch_data();
    void salesmanSearch();
    void salesmanNeedsSavedSupplier();
    void agreedPriceFlow();
    void basePrice_data();
    void basePrice();
    void untouchedPriceEdit_data();
    void untouchedPriceEdit();
    void enterMovesOn();

private:
    Connection &conn() { return m_store->conn(); }
    // A null result converts to 0, so a query that finds nothing counts as zero.
    int count(const QString &sql, const QVariantList &args = {}) { return conn().scalar(sql, args).toInt(); }
    // Gets the dialog by its registered name, so init must have called
    // PartnersWindows::registerAll first. The cast gives null if the registry returns something
    // else.
    frmAddGHJInfo *dialog()
    {
        return qobject_cast<frmAddGHJInfo *>(WindowRegistry::instance(QStringLiteral("frmAddGHJInfo")));
    }
    // Replaced by init for each test row, so writes and deletes need no undoing.
    std::unique_ptr<TestStore> m_store;
};

// Sets up the store, the globals and the window registry in one known state: head office, default
// parameters, a user with a code and right flags.
void TestSupplier::init()
{
    m_store = std::make_unique<TestStore>();
    seed(conn());
    // Makes the fixture table one of the places that can name a supplier. Without this the bill
    // row in deleteInUse would not hold back the deletion.
    UseList::add(QStringLiteral("GHSID"), BillFixture, QStringLiteral("GHSID"));
    // The head office by default, so that tests other than gate are allowed to write.
    gShopId = QStringLiteral("1000");
    // Whole structures are reset rather than single fields, so that AutoGHS = 1 set by one test
    // does not carry over to the next.
    gSysPara = SysParaInfo();
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    WindowRegistry::clear();
    DrugsWindows::registerAll();
    PartnersWindows::registerAll();
}

// The windows go before the store, as the dialogs work on its data. The picker outlives the test,
// so its hook is cleared, or a later test would have a row picked for it unasked.
void TestSupplier::cleanup()
{
    frmSelHelpWord::onShown = nullptr;
    closeWindows();
    m_store.reset();
}

// ---------------------------------------------------------------- the supplier

void TestSupplier::fieldLimits_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString ch = QStringLiteral("药");
    QTest::newRow("empty typed code") << 0 << "" << "请填写‘编号’";
    // Blanks alone count as no name.
    QTest::newRow("no name") << 1 << "  " << "请填写‘单位名称’";
    QTest::newRow("name of 62 bytes") << 1 << ch.repeated(31) << "‘单位名称’最长不能超过60个字节数...";
    // The help code derived from these 30 characters must also fit its own 20 bytes, or this save
    // would be refused for the wrong box.
    QTest::newRow("name of 60 bytes") << 1 << ch.repeated(30) << "";
    QTest::newRow("help code of 22 bytes") << 2 << ch.repeated(11) << "‘助记码’最长不能超过20个字节数...";
    QTest::newRow("area of 22 bytes") << 6 << ch.repeated(11) << "‘所在区域’最长不能超过20个字节数...";
    QTest::newRow("area of 20 bytes") << 6 << ch.repeated(10) << "";
    QTest::newRow("address of 82 bytes") << 7 << ch.repeated(41) << "‘地址’最长不能超过80个字节数...";
    QTest::newRow("link man of 102 bytes") << 3 << ch.repeated(51) << "‘联系人’最长不能超过100个字节数...";
    // The limit is odd, so 127 characters with 254 bytes are the most that fit in pure Chinese
    // text; 128 make 256.
    QTest::newRow("memo of 256 bytes") << 8 << ch.repeated(128) << "‘备注’最长不能超过255个字节数...";
    // Typed past the column: kept whole and refused, never cut to fit.
    QTest::newRow("code of 11 letters") << 0 << "G0100000001" << "‘编号’最长不能超过10个字节数...";
    QTest::newRow("name of 61 letters") << 1 << QString(61, QLatin1Char('a')) << "‘单位名称’最长不能超过60个字节数...";
}

// Fills a valid supplier, overwrites one box with the text of the row and saves. It checks the
// message, the stored row and what stays in the dialog.
void TestSupplier::fieldLimits()
{
    QFETCH(int, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Codes typed by hand, so the code box is open.
    gSysPara.AutoGHS = 1;
    frmAddGHJInfo *d = dialog();
    QVERIFY(d->prepare(QString()));
    QVERIFY(d->txtGHSInfo[0]->isEnabled());
    QCOMPARE(d->txtGHSInfo[0]->text(), QString());
    d->txtGHSInfo[0]->setText(QStringLiteral("G0100"));
    d->txtGHSInfo[1]->setText(QStringLiteral("新药业"));
    // Comes after the name on purpose: setting the name rewrites the help code, which would wipe
    // out the text of the help code row.
    d->txtGHSInfo[box]->setText(text);
    Msg::Script script;
    script.answer(Msg::AnsNo);
    // An accepted save answered No prepares the next supplier and clears boxes, so the accepted
    // branch reads the text back from the store and not from the dialog.
    d->cmdOK->click();
    const int saved = count(QStringLiteral("SELECT COUNT(*) FROM GHS WHERE GHSID = 'G0100'"));
    if (message.isEmpty()) {
        QCOMPARE(script.texts(), QStringList{AskNew});
        QCOMPARE(saved, 1);
        // Stored whole, never cut.
        const char *const fields[] = {"GHSID", "GHSName", "HelpCode", "LinkMan", "Telephone", "Fax", "LocalInfo",
                                      "Address", "Memo"};
        QCOMPARE(conn().scalar(QStringLiteral("SELECT %1 FROM GHS WHERE GHSID = 'G0100'").arg(QString::fromLatin1(fields[box])))
                     .toString(),
                 text);
    } else {
        QCOMPARE(script.texts(), QStringList{message});
        QCOMPARE(saved, 0);
        // A refusal leaves the typed text for correction, and the save button usable for another
        // try.
        QCOMPARE(d->txtGHSInfo[box]->text(), text);
        QVERIFY(d->cmdOK->isEnabled());
    }
}

// Crosses four shops with six actions, 24 rows in all. Only shop 1000 may write; the branch, the
// franchise and the shop without a row in FdInfo must all be refused.
void TestSupplier::gate_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("action");
    const char *const shops[][2] = {{"branch", "0001"}, {"head office", "1000"}, {"franchise", "0002"}, {"missing", "0099"}};
    for (const auto &s : shops)
        for (const char *a : {"save supplier", "delete supplier", "save salesman", "delete salesman", "save price",
                              "delete price"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QString::fromLatin1(s[0]), QString::fromLatin1(a))))
                << QString::fromLatin1(s[1]) << QString::fromLatin1(a);
}

// Performs one action as the given shop and checks both sides of the gate: the message must appear
// exactly when the shop is not allowed, and the store must change exactly when it is.
void TestSupplier::gate()
{
    QFETCH(QString, shop);
    QFETCH(QString, action);
    gShopId = shop;
    const bool allowed = shop == QLatin1String("1000");
    frmAddGHJInfo *d = dialog();
    Msg::Script script;
    // Yes to the delete questions, no to the questions after a save.
    std::function<int()> done;
    if (action == QLatin1String("save supplier")) {
        QVERIFY(d->prepare(QString()));
        d->txtGHSInfo[1]->setText(QStringLiteral("新药业"));
        script.answer(Msg::AnsNo);
        d->cmdOK->click();
        done = [this] { return count(QStringLiteral("SELECT COUNT(*) FROM GHS WHERE GHSName = ?"), {QStringLiteral("新药业")}); };
    } else if (action == QLatin1String("delete supplier")) {
        QVERIFY(d->prepare(QStringLiteral("G0002")));
        script.answer(Msg::AnsYes);
        d->CmdDel->click();
        done = [this] { return 1 - count(QStringLiteral("SELECT COUNT(*) FROM GHS WHERE GHSID = 'G0002'")); };
    } else if (action == QLatin1String("save salesman")) {
        QVERIFY(d->prepare(QStringLiteral("G0001")));
        d->TxtYwyName->setText(QStringLiteral("赵六"));
        d->TxtCard->setText(QStringLiteral("120"));
        d->TxttelePhone->setText(QStringLiteral("138"));
        // A successful save shows two messages in this order: the notice that the salesman was
        // added, then the question about going on to the prices.
        script.answer(Msg::AnsOK).answer(Msg::AnsNo);
        d->Command2->click();
        done = [this] { return count(QStringLiteral("SELECT COUNT(*) FROM GhsYwy WHERE card = '120'")); };
    } else if (action == QLatin1String("delete salesman")) {
        QVERIFY(d->prepare(QStringLiteral("G0001")));
        // Card 119 has no agreed price, so only the gate can stop this delete.
        d->TxtCard->setText(QStringLiteral("119"));
        script.answer(Msg::AnsYes);
        d->CmdYwyDel->click();
        done = [this] { return 1 - count(QStringLiteral("SELECT COUNT(*) FROM GhsYwy WHERE card = '119'")); };
    } else if (action == QLatin1String("save price")) {
        QVERIFY(d->prepare(QStringLiteral("G0001")));
        d->TxtCard->setText(QStringLiteral("110"));
        d->TabGHS->setCurrentIndex(2);
        d->TxtMediId->setText(QStringLiteral("20001"));
        // The drug is typed without a lookup, so the unit is put in by hand in the code-name form
        // the dialog uses.
        d->CmbUnit->addItem(QStringLiteral("01-盒"));
        d->TxtJhPrice->setText(QStringLiteral("24"));
        d->CmdAdd->click();
        done = [this] { return count(QStringLiteral("SELECT COUNT(*) FROM GhsJsMedi WHERE card = '110'")); };
    } else {
        QVERIFY(d->prepare(QStringLiteral("G0001")));
        d->TxtCard->setText(QStringLiteral("111"));
        d->TabGHS->setCurrentIndex(2);
        d->TxtMediId->setText(QStringLiteral("20001"));
        script.answer(Msg::AnsYes);
        // No price was picked from the grid, and click() does nothing on a disabled button.
        // Enabling it makes sure the gate is what refuses, not the state of the button.
        d->CmdDelete->setEnabled(true);
        d->CmdDelete->click();
        done = [this] { return 1 - count(QStringLiteral("SELECT COUNT(*) FROM GhsJsMedi WHERE card = '111'")); };
    }
    // The inequality of two booleans reads as: the message is there if and only if the shop is not
    // allowed.
    QVERIFY2(script.texts().contains(HeadOfficeOnly) != allowed, qPrintable(script.texts().join('|')));
    QCOMPARE(done(), allowed ? 1 : 0);
    // A shop code without a row in FdInfo brings a second message of its own beside the refusal.
    if (shop == QLatin1String("0099"))
        QVERIFY(!script.texts().filter(QStringLiteral("此分店编号设置错误")).isEmpty());
    QVERIFY(script.violations().isEmpty());
}

// Each row adds at most one reference to G0002, so every kind of use is shown to block the delete
// by itself.
void TestSupplier::deleteInUse_data()
{
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("inUse");
    QTest::newRow("free") << "" << false;
    QTest::newRow("a registered bill table") << "INSERT INTO TstGhsBill (GHSID) VALUES ('G0002')" << true;
    QTest::newRow("a salesman") << "INSERT INTO GhsYwy (GHSID, card, ywyname) VALUES ('G0002', '1', 'x')" << true;
    QTest::newRow("an agreed price") << "INSERT INTO GhsJsMedi (ghsid, card, MediId) VALUES ('G0002', '1', '20001')" << true;
}

// Tries the delete with No, then with Yes, and for a supplier in use once more after the
// references are gone.
void TestSupplier::deleteInUse()
{
    QFETCH(QString, use);
    QFETCH(bool, inUse);
    if (!use.isEmpty())
        conn().exec(use);
    // A code with a trailing blank names the same supplier in the in-use test.
    if (inUse)
        QCOMPARE(DataEnv::instance().execute(QStringLiteral("DelGHSInfo"), {QStringLiteral("G0002 ")}), 1);
    frmAddGHJInfo *d = dialog();
    QVERIFY(d->prepare(QStringLiteral("G0002 ")));
    // Counts how often the dialog closes as accepted: once after a real delete, not at all after
    // No or a refusal.
    QSignalSpy accepted(d, &QDialog::accepted);
    {
        Msg::Script script;
        script.answer(Msg::AnsNo);
        d->CmdDel->click();
        QCOMPARE(script.shown().size(), 1);
        // The second button is the default, so a stray Enter does not delete.
        QCOMPARE(script.shown()[0].defaultButton, 2);
    }
    Msg::Script script;
    script.answer(Msg::AnsYes);
    d->CmdDel->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("确定要删除此供货商吗？"),
                                          inUse ? QStringLiteral("此供货商正在使用，不能删除！") : QStringLiteral("删除成功！ ")}));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM GHS WHERE GHSID = 'G0002'")), inUse ? 1 : 0);
    QCOMPARE(accepted.count(), inUse ? 0 : 1);
    QVERIFY(d->CmdDel->isEnabled());
    if (inUse) {
        // Allowed once nothing names it any more.
        conn().exec(QStringLiteral("DELETE FROM TstGhsBill"));
        conn().exec(QStringLiteral("DELETE FROM GhsYwy WHERE GHSID = 'G0002'"));
        conn().exec(QStringLiteral("DELETE FROM GhsJsMedi WHERE ghsid = 'G0002'"));
        // Drops the texts recorded so far, so that index 1 below is the result message of this
        // last attempt, after the question at index 0.
        script.clear();
        script.answer(Msg::AnsYes);
        d->CmdDel->click();
        QCOMPARE(script.texts().value(1), QStringLiteral("删除成功！ "));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM GHS WHERE GHSID = 'G0002'")), 0);
    }
}

// Saves two new suppliers in a row with the list open, the first answered No and the second Yes,
// and follows the code, the boxes, the tab and the list through both.
void TestSupplier::newSupplierQuestions()
{
    frmBaseInfo *list = openList(SupplierList);
    QVERIFY(list && list->button(QStringLiteral("Add"))->isEnabled());
    // The count includes the header, so it is also the index the first added row will get.
    const int rowsBefore = list->grdData->rows();
    frmAddGHJInfo *d = dialog();
    QVERIFY(d->prepare(QString()));
    // The proposed code stands in a closed box.
    const QString first = d->txtGHSInfo[0]->text();
    QVERIFY(!first.isEmpty());
    QVERIFY(!d->txtGHSInfo[0]->isEnabled());
    QCOMPARE(d->cmdOK->text(), QStringLiteral("添加(&A)"));
    QVERIFY(!d->CmdDel->isEnabled());
    // Each typed character of the name renews the help code.
    d->txtGHSInfo[1]->setText(QStringLiteral("华"));
    QVERIFY(!d->txtGHSInfo[2]->text().isEmpty());
    d->txtGHSInfo[1]->setText(QStringLiteral("华润医药"));
    QCOMPARE(d->txtGHSInfo[2]->text(), gHelpCode().GetHelpCode(QStringLiteral("华润医药")));
    QVERIFY(!d->txtGHSInfo[2]->text().isEmpty());
    d->txtGHSInfo[8]->setText(QStringLiteral("月结"));
    d->CmbGhsType->setCurrentIndex(1);
    {
        // No: the dialog prepares the next supplier.
        Msg::Script script;
        script.answer(Msg::AnsNo);
        d->cmdOK->click();
        QCOMPARE(script.texts(), QStringList{AskNew});
    }
    QCOMPARE(list->grdData->rows(), rowsBefore + 1);
    QCOMPARE(list->grdData->textMatrix(rowsBefore, 1), first);
    QCOMPARE(list->grdData->textMatrix(rowsBefore, 2), QStringLiteral("华润医药"));
    // The type is stored as its text, not as the index chosen in the box.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT GhsType FROM GHS WHERE GHSID = ?"), {first}).toString(),
             QStringLiteral("生产"));
    // The next supplier gets a fresh code and an empty name, and the type and tab return to their
    // first entries. The memo alone is checked to carry over, for suppliers entered in a series.
    QVERIFY(d->txtGHSInfo[0]->text() != first && !d->txtGHSInfo[0]->text().isEmpty());
    QCOMPARE(d->txtGHSInfo[1]->text(), QString());
    QCOMPARE(d->txtGHSInfo[8]->text(), QStringLiteral("月结"));
    QCOMPARE(d->CmbGhsType->currentIndex(), 0);
    QCOMPARE(d->TabGHS->currentIndex(), 0);
    // Yes: on to the salesmen of the supplier just saved.
    d->txtGHSInfo[1]->setText(QStringLiteral("上药集团"));
    Msg::Script script;
    script.answer(Msg::AnsYes);
    d->cmdOK->click();
    QCOMPARE(script.texts(), QStringList{AskNew});
    QCOMPARE(d->TabGHS->currentIndex(), 1);
    // Going on to the salesmen does not delay the list: the second supplier is already in it.
    QCOMPARE(list->grdData->rows(), rowsBefore + 2);
}

// Edits G0001 twice: directly with Yes, which stays open and moves to the salesmen, then through
// the list's Edit button with No, which closes.
void TestSupplier::editQuestionsAndList()
{
    frmBaseInfo *list = openList(SupplierList);
    frmAddGHJInfo *d = dialog();
    QVERIFY(d->prepare(QStringLiteral("G0001")));
    QVERIFY(!d->txtGHSInfo[0]->isEnabled());
    QCOMPARE(d->cmdOK->text(), QStringLiteral("确定(&Q)"));
    // Loading keeps the stored help code.
    QCOMPARE(d->txtGHSInfo[2]->text(), QStringLiteral("GYKG"));
    // The salesman grid: one row per salesman and one empty row, all numbered.
    QCOMPARE(column(d->grdYwy, 1), (QStringList{"110", "111", "112", "119", ""}));
    QCOMPARE(column(d->grdYwy, 0), (QStringList{"1", "2", "3", "4", "5"}));
    {
        Msg::Script script;
        script.answer(Msg::AnsYes);
        QSignalSpy accepted(d, &QDialog::accepted);
        d->cmdOK->click();
        QCOMPARE(script.texts(), QStringList{AskEdit});
        QCOMPARE(d->TabGHS->currentIndex(), 1);
        QCOMPARE(accepted.count(), 0);
    }
    // Through the list: an edit answered no closes, and the list shows the change.
    Msg::Script script;
    script.answer(Msg::AnsNo);
    list->grdData->setRow(1);
    // Has to be set up before the Edit click, which does not return until the modal dialog is
    // closed; the function does the typing and saving meanwhile.
    whileModal<frmAddGHJInfo>([](frmAddGHJInfo *dlg) {
        dlg->txtGHSInfo[4]->setText(QStringLiteral("010-5555"));
        dlg->cmdOK->click();
    });
    list->tbCommand_ButtonClick(QStringLiteral("Edit"));
    QCOMPARE(script.texts(), QStringList{AskEdit});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Telephone FROM GHS WHERE GHSID = 'G0001'")).toString(),
             QStringLiteral("010-5555"));
    QCOMPARE(list->grdData->textMatrix(1, 8), QStringLiteral("010-5555"));
}

// Checks both guards against a code already taken: the dialog refuses with a message, and the
// procedure throws when called without the dialog. The stored name must survive both.
void TestSupplier::duplicateCodeNeverOverwrites()
{
    gSysPara.AutoGHS = 1;
    frmAddGHJInfo *d = dialog();
    QVERIFY(d->prepare(QString()));
    d->txtGHSInfo[0]->setText(QStringLiteral("G0001"));
    d->txtGHSInfo[1]->setText(QStringLiteral("冒名"));
    Msg::Script script;
    d->cmdOK->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("已有此供货商编码（G0001）...")});
    // A code saved meanwhile elsewhere: the procedure itself refuses a new row on it.
    QVariantList args{QStringLiteral("G0001"), QStringLiteral("冒名"), QString(), QString(), QString(), QString(),
                      QString(), QString(), 1, QStringLiteral("0001")};
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(QStringLiteral("UpdateGHSInfo"), args));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT GHSName FROM GHS WHERE GHSID = 'G0001'")).toString(),
             QStringLiteral("国药控股"));
}

// A date box must be able to show and store no date at all. G0002 is loaded first and G0001 after
// it, so an empty box is also seen to take a date on the next load.
void TestSupplier::emptyDates()
{
    frmAddGHJInfo *d = dialog();
    QVERIFY(d->prepare(QStringLiteral("G0002")));
    QVERIFY(!frmAddGHJInfo::dateOf(d->dateBox(QStringLiteral("Yyzz"))).isValid());
    QCOMPARE(d->dateBox(QStringLiteral("Yyzz"))->text().trimmed(), QString());
    QVERIFY(d->prepare(QStringLiteral("G0001")));
    // The lower-case name finds the same box, so the case of the column name does not matter.
    QCOMPARE(frmAddGHJInfo::dateOf(d->dateBox(QStringLiteral("yyzz"))), QDate(2030, 5, 1));
    // Delete empties a picker; the save stores no date for it, and the others as shown.
    QTest::keyClick(d->dateBox(QStringLiteral("Yyzz")), Qt::Key_Delete);
    d->dateBox(QStringLiteral("HtTo"))->setDate(QDate(2031, 1, 31));
    Msg::Script script;
    script.answer(Msg::AnsNo);
    d->cmdOK->click();
    QCOMPARE(script.texts(), QStringList{AskEdit});
    // The emptied box has to overwrite the stored 2030-05-01 with null; leaving the column out of
    // the update would keep the old date.
    QVERIFY(conn().scalar(QStringLiteral("SELECT Yyzz FROM GHS WHERE GHSID = 'G0001'")).isNull());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT HtTo FROM GHS WHERE GHSID = 'G0001'")).toDate(), QDate(2031, 1, 31));
}

// ---------------------------------------------------------------- salesmen

void TestSupplier::salesmanSearch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QStringList>("found");
    // Taken as a wildcard, the sign would find all four salesmen instead of 李%明 alone.
    QTest::newRow("percent sign") << "%" << "" << QStringList{"111", ""};
    QTest::newRow("underscore") << "_" << "" << QStringList{"119", ""};
    QTest::newRow("plain text") << "李" << "" << QStringList{"111", "112", ""};
    QTest::newRow("name and card") << "李" << "12" << QStringList{"112", ""};
    QTest::newRow("nothing typed") << "" << "" << QStringList{"110", "111", "112", "119", ""};
}

// Searches among the salesmen of G0001 and checks the grid, then picks the first hit to see that
// the boxes take the values of that row.
void TestSupplier::salesmanSearch()
{
    QFETCH(QString, name);
    QFETCH(QString, card);
    QFETCH(QStringList, found);
    frmAddGHJInfo *d = dialog();
    QVERIFY(d->prepare(QStringLiteral("G0001")));
    d->TxtYwyName->setText(name);
    d->TxtCard->setText(card);
    Msg::Script script;
    d->CmdSearChYwy->click();
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(column(d->grdYwy, 1), found);
    // A picked row fills the boxes.
    d->grdYwy->setRow(1);
    d->grdYwy_DblClick();
    QCOMPARE(d->TxtCard->text(), found.first());
}

// Covers two links a salesman depends on: he cannot be added to a supplier that is not saved yet,
// and cannot be removed while an agreed price names him.
void TestSupplier::salesmanNeedsSavedSupplier()
{
    frmAddGHJInfo *d = dialog();
    // The code box already shows a proposed code, but no row in GHS has it until the supplier is
    // saved.
    QVERIFY(d->prepare(QString()));
    d->TxtYwyName->setText(QStringLiteral("赵六"));
    d->TxtCard->setText(QStringLiteral("120"));
    d->TxttelePhone->setText(QStringLiteral("138"));
    Msg::Script script;
    d->Command2->click();
    QCOMPARE(script.texts(), QStringList{NoSupplier});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM GhsYwy WHERE card = '120'")), 0);
    // Nor through the procedure.
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(QStringLiteral("UpdateGHSYwy"),
                                                                  {d->txtGHSInfo[0]->text(), 1, QStringLiteral("120"),
                                                                   QStringLiteral("赵六"), QString(), QDate()}));
    // A salesman with an agreed price stays.
    QVERIFY(d->prepare(QStringLiteral("G0001")));
    d->TxtCard->setText(QStringLiteral("111"));
    script.clear();
    script.answer(Msg::AnsYes);
    d->CmdYwyDel->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("确定要删除此国药控股的业务员吗？"),
                                          QStringLiteral("此业务员正在使用，不能删除！")}));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM GhsYwy WHERE card = '111'")), 1);
}

// ---------------------------------------------------------------- agreed prices

void TestSupplier::agreedPriceFlow()
{
    frmAddGHJInfo *d = dialog();
    QVERIFY(d->prepare(QStringLiteral("G0001")));
    // A new salesman, then on to the prices.
    d->TxtYwyName->setText(QStringLiteral("李明"));
    d->TxtCard->setText(QStringLiteral("370102198805051234"));
    d->TxttelePhone->setText(QStringLiteral("13912345678"));
    Msg::Script script;
    script.answer(Msg::AnsOK).answer(Msg::AnsYes);
    d->Command2->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("业务员添加成功！"), AskEdit}));
    QCOMPARE(d->TabGHS->currentIndex(), 2);
    // A salesman without prices shows only the empty row, not the prices of his supplier's other
    // salesmen.
    QCOMPARE(column(d->grdData, 1), QStringList{""});

    // The drug lookup opens the picker, so the hook chooses its first row as soon as it is shown;
    // otherwise the lookup would wait for a user.
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) {
        p.Hflx->setRow(1);
        p.cmdOK_Click();
    };
    d->TxtMediId->setText(QStringLiteral("20001"));
    QVERIFY(d->TxtMediId_Enter());
    QCOMPARE(d->TxtMediName->text(), QStringLiteral("阿莫西林胶囊"));
    QCOMPARE(d->TxtFac->text(), QStringLiteral("华北制药"));
    d->CmbUnit->setCurrentText(QStringLiteral("01-盒"));
    // setCurrentText on a combo box that is not editable ignores a text it does not hold, so this
    // shows that the lookup really offered the box as a unit.
    QCOMPARE(d->CmbUnit->currentText(), QStringLiteral("01-盒"));
    d->TxtJhPrice->setText(QStringLiteral("24.00"));
    script.clear();
    d->CmdAdd->click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    // 24.00 per box over 120 tablets is 0.20 per tablet, stored as 2000 in units of 0.0001.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Jhbaseprice FROM GhsJsMedi WHERE card = '370102198805051234'")).toLongLong(),
             2000LL);
    QCOMPARE(column(d->grdData, 6), (QStringList{QStringLiteral("片"), ""}));
    // The grid shows the tablet price to three places, fewer than the four that are stored;
    // untouchedPriceEdit covers what follows from that.
    QCOMPARE(column(d->grdData, 7), (QStringList{"0.200", ""}));
    QCOMPARE(d->TxtMediId->text(), QString());

    // The same drug again for this salesman is refused ...
    d->TxtMediId->setText(QStringLiteral("20001"));
    d->TxtJhPrice->setText(QStringLiteral("25"));
    d->CmdAdd->click();
    QCOMPARE(script.texts(), QStringList{Repeated});
    // ... for another salesman of the supplier it is taken.
    script.clear();
    // The refused attempt left the drug and price in their boxes, so changing the card is enough
    // to try again.
    d->TxtCard->setText(QStringLiteral("110"));
    d->CmdAdd->click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    // The seeded price of 111, the one for the new salesman and the one just added for 110.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM GhsJsMedi WHERE ghsid = 'G0001' AND MediId = '20001'")), 3);

    // A picked price is edited in the base unit it is kept in.
    d->grdData->setRow(1);
    d->grdData_DblClick();
    QCOMPARE(d->CmdAdd->text(), QStringLiteral("确定"));
    QCOMPARE(d->CmbUnit->currentText(), QStringLiteral("03-片"));
    d->TxtJhPrice->setText(QStringLiteral("0.21"));
    d->CmdAdd->click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    // 0.21 was typed for a tablet and is stored as 2100 without conversion. Dividing by the 120
    // tablets of a box here would give 18.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Jhbaseprice FROM GhsJsMedi WHERE card = '110'")).toLongLong(), 2100LL);
    QCOMPARE(d->CmdAdd->text(), QStringLiteral("添加"));

    // Deleting removes this salesman's price only.
    d->grdData->setRow(1);
    d->grdData_DblClick();
    script.answer(Msg::AnsYes);
    d->CmdDelete->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("确定删除此药品吗?"), QStringLiteral("删除成功！")}));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM GhsJsMedi WHERE card = '110'")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM GhsJsMedi WHERE ghsid = 'G0001' AND MediId = '20001'")), 2);
    QCOMPARE(column(d->grdData, 1), QStringList{""});
    // A price no longer there is not reported deleted.
    script.clear();
    d->TxtCard->setText(QStringLiteral("110"));
    d->TxtMediId->setText(QStringLiteral("20001"));
    script.answer(Msg::AnsYes);
    // Called directly because no price is picked and a click on a disabled button would do
    // nothing.
    d->CmdDelete_Click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("确定删除此药品吗?"), QStringLiteral("业务员[110]没有药品[20001]的协议价。")}));

    // A price needs a salesman of the supplier.
    script.clear();
    d->TxtCard->setText(QStringLiteral("999"));
    d->TxtMediId->setText(QStringLiteral("20001"));
    d->TxtJhPrice->setText(QStringLiteral("1"));
    d->CmdAdd->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("业务员信息不存在,请选择!")});
    // The dialog goes back to the salesmen's tab, where the missing choice has to be made.
    QCOMPARE(d->TabGHS->currentIndex(), 1);
}

// Expected values are in units of 0.0001 per tablet. A strip at 1 gives 10000 / 12 = 833.33,
// stored as 833, and a strip at 0.0006 gives 6 / 12 = 0.5, stored as 1.
void TestSupplier::basePrice_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("price");
    QTest::addColumn<qlonglong>("stored");
    QTest::newRow("box") << "01" << "24" << 2000LL;
    QTest::newRow("strip, rounded once") << "02" << "1" << 833LL;
    QTest::newRow("strip, half away from zero") << "02" << "0.0006" << 1LL;
    QTest::newRow("base unit") << "03" << "0.2" << 2000LL;
}

// Calls the procedure without the dialog, so the conversion to the base unit is tested in the
// place where it is done.
void TestSupplier::basePrice()
{
    QFETCH(QString, unit);
    QFETCH(QString, price);
    QFETCH(qlonglong, stored);
    DataEnv::instance().execute(QStringLiteral("UpdateGHSMediid"),
                                {QStringLiteral("G0001 "), QStringLiteral("110"), QStringLiteral("20001"), unit,
                                 QVariant::fromValue(*Money::parse(price)), 1});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Jhbaseprice FROM GhsJsMedi WHERE ghsid = 'G0001' AND card = '110'"))
                 .toLongLong(),
             stored);
    // A unit outside the drug's rule is refused.
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(QStringLiteral("UpdateGHSMediid"),
                                                                  {QStringLiteral("G0001"), QStringLiteral("112"),
                                                                   QStringLiteral("20001"), QStringLiteral("09"),
                                                                   QVariant::fromValue(Money::fromInt(1)), 1}));
}

// The grid would show these prices as 0.083, 0.000 and 0.200. Saving back what it shows would turn
// 833 into 830 and 1 into 0; only 2000 would survive.
void TestSupplier::untouchedPriceEdit_data()
{
    QTest::addColumn<qlonglong>("stored");
    QTest::newRow("one strip's price per tablet") << 833LL;
    QTest::newRow("below the grid's places") << 1LL;
    QTest::newRow("grid's places") << 2000LL;
}

// Picking a price and confirming it unchanged keeps the stored price, even
// where the grid shows it to fewer places.
void TestSupplier::untouchedPriceEdit()
{
    QFETCH(qlonglong, stored);
    conn().exec(QStringLiteral("UPDATE GhsJsMedi SET Jhbaseprice = ? WHERE card = '111'"), {stored});
    frmAddGHJInfo *d = dialog();
    QVERIFY(d->prepare(QStringLiteral("G0001")));
    // The card comes before the change of tab, because the price grid is for the salesman named in
    // this box.
    d->TxtCard->setText(QStringLiteral("111"));
    d->TabGHS->setCurrentIndex(2);
    d->grdData->setRow(1);
    d->grdData_DblClick();
    // The changed caption shows that the dialog is in edit mode; in add mode the same click would
    // be refused as a repeat.
    QCOMPARE(d->CmdAdd->text(), QStringLiteral("确定"));
    Msg::Script script;
    d->CmdAdd->click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Jhbaseprice FROM GhsJsMedi WHERE card = '111'")).toLongLong(), stored);
}

// Checks where Enter takes the focus on the first and the last tab, including the lookup it starts
// in the drug box.
void TestSupplier::enterMovesOn()
{
    frmAddGHJInfo *d = dialog();
    QVERIFY(d->prepare(QStringLiteral("G0001")));
    d->show();
    // Tab 0 goes box by box; past the memo to the save, as the code is closed.
    d->txtGHSInfo[1]->setFocus();
    QTest::keyClick(d->txtGHSInfo[1], Qt::Key_Return);
    // focusWidget gives the child that last took the focus inside the dialog, so the check does
    // not need the window to be active on the desktop.
    QCOMPARE(d->focusWidget(), d->txtGHSInfo[2]);
    d->txtGHSInfo[8]->setFocus();
    QTest::keyClick(d->txtGHSInfo[8], Qt::Key_Return);
    QCOMPARE(d->focusWidget(), d->cmdOK);
    // Tab 2: Enter in the drug box looks the drug up and goes on to the price.
    d->TxtCard->setText(QStringLiteral("110"));
    d->TabGHS->setCurrentIndex(2);
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) {
        p.Hflx->setRow(1);
        p.cmdOK_Click();
    };
    d->TxtMediId->setText(QStringLiteral("20001"));
    d->TxtMediId->setFocus();
    QTest::keyClick(d->TxtMediId, Qt::Key_Return);
    QCOMPARE(d->TxtMediName->text(), QStringLiteral("阿莫西林胶囊"));
    // The lookup preselects the base unit, although the drug's default unit is the box.
    QCOMPARE(d->CmbUnit->currentText(), QStringLiteral("03-片"));
    QCOMPARE(d->focusWidget(), d->TxtJhPrice);
    QTest::keyClick(d->TxtJhPrice, Qt::Key_Return);
    QCOMPARE(d->focusWidget(), d->CmdAdd);
    d->hide();
}

// Supplies a main with the application object that widgets need. The include after it is required
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestSupplier)
#include "tst_supplier.moc"
