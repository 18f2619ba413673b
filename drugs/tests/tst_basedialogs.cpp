// The dosage-form and manufacturer dialogs over a small store: refusals
// (existing codes, a missing letter, a branch store, a form or maker in use),
// the edit round trip with its numbers and dates, a 20-character code, the
// new row in the open list, and the quick dialog's fresh code and opener.
#include "BaseDialogTestSupport.h"
#include "DataEnv.h"
#include "DrugsWindows.h"
#include "Frmaddfactory.h"
#include "Globals.h"
#include "MediAddTarget.h"
#include "MessageService.h"
#include "RowSet.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmAddFactoryInfo.h"
#include "frmAddMediType.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QPointer>
#include <QtTest>
#include <memory>

namespace {
// The refusal is compared as a whole string, so one wording has to hold for saving a dosage form,
// for deleting, and for both manufacturer dialogs.
const QString HeadOfficeOnly = QStringLiteral("本店不是总店,没有建立基本信息的权限！");

// A stand-in list window: records what the dialogs hand to "frmBaseInfo:<caption>".
class StandInList : public QWidget, public BaseInfoList {
public:
    // Appends one entry per call, so the size of rows is also the number of times a dialog
    // reported a new record.
    void WriteNew(const RowSet &rs) override { rows << rs; }
    QVector<RowSet> rows;
};
}

// Qt Test runs init and cleanup around every test function, and around every data row of one, so
// each case starts from the same seeded store and may change shop, rows and windows freely.
class TestBaseDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void mediTypeRefusals_data();
    void mediTypeRefusals();
    void mediTypeSaveAndList();
    void deleteInUse_data();
    void deleteInUse();
    void factoryEditShowsNumbersAndDates();
    void factoryLongCodeRoundTrips();
    void factoryBranchRefused();
    void quickFactoryDrawsAgain_data();
    void quickFactoryDrawsAgain();

private:
    Connection &conn() { return m_store->conn(); }
    // A query without a result would also read as 0, since an invalid variant converts to that.
    int count(const QString &sql, const QVariantList &args = {}) { return conn().scalar(sql, args).toInt(); }
    // Fetches the window by its registered name and casts it. The cast gives null when the name
    // belongs to another class, and callers use the pointer directly, so D has to match the name.
    template <class D> D *dialog(const char *name)
    {
        return qobject_cast<D *>(WindowRegistry::instance(QString::fromLatin1(name)));
    }
    // Filled by init and released by cleanup; conn() and count() may be used only between the two.
    std::unique_ptr<TestStore> m_store;
};

void TestBaseDialogs::init()
{
    // The store has to exist before the first conn() call, which dereferences it.
    m_store = std::make_unique<TestStore>();
    conn().exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName, TypeCode) VALUES ('01', ?, 'P'), ('02', ?, 'J')"),
                {QStringLiteral("片剂"), QStringLiteral("胶囊")});
    conn().exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName, ShortName, Xkzbh, xkzyxq, YyZzBh, YyZyxq, "
                               "GMpZsBh, GmpZsYxq) VALUES ('F1', ?, 'ZYYC', 'XK-1', ?, 'YY-2', ?, 'GMP-3', ?), "
                               "('F2', ?, 'ZYEC', NULL, NULL, NULL, NULL, NULL, NULL)"),
                {QStringLiteral("制药一厂"), QDate(2027, 1, 2), QDate(2028, 3, 4), QDate(2029, 5, 6),
                 QStringLiteral("制药二厂")});
    // This one drug puts form 01 and maker F1 in use, while 02 and F2 stay free. The delete tests
    // rest on that split, and other tests rely on there being exactly two forms and two makers.
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, TypeID, FactID) VALUES ('M1', 'x', '01', 'F1')"));
    // Shop 1000 stands for the head office here. Tests that need a branch switch to 0001, and this
    // line puts it back before the next case.
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    WindowRegistry::clear();
    DrugsWindows::registerAll();
}

void TestBaseDialogs::cleanup()
{
    // Windows go before the store, so no dialog or list outlives the database it was opened over.
    closeAllWindows();
    m_store.reset();
}

void TestBaseDialogs::mediTypeRefusals_data()
{
    QTest::addColumn<QString>("shopId");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("message");
    // Code 02 comes from init; name and letter are acceptable, so the code alone causes the
    // refusal.
    QTest::newRow("existing code") << "1000" << "02" << "颗粒剂" << "K" << "已有此剂型编码（02）...";
    // The letter is asked for before the store is tested.
    QTest::newRow("no letter at a branch") << "0001" << "12" << "气雾剂" << "" << "请登记剂型码！";
    // Differs from the row above only in having a letter, which moves the outcome on to the store
    // test.
    QTest::newRow("branch") << "0001" << "12" << "气雾剂" << "Q" << HeadOfficeOnly;
    QTest::newRow("no name") << "1000" << "12" << "" << "Q" << "请填写‘剂型名称’";
    // The limit counts bytes, not characters: three characters would fit into 4, but they take 6
    // bytes in GBK or 9 in UTF-8.
    QTest::newRow("code bytes") << "1000" << "气雾剂" << "气雾剂" << "Q" << "‘剂型编码’最长不能超过4个字节数...";
}

void TestBaseDialogs::mediTypeRefusals()
{
    QFETCH(QString, shopId);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, letter);
    QFETCH(QString, message);
    gShopId = shopId;
    auto *d = dialog<frmAddMediType>("frmAddMediType");
    // An empty key prepares the dialog for a new record; a key loads that record for editing.
    QVERIFY(d->prepare(QString()));
    d->txtTypeID->setText(code);
    d->txtTypeName->setText(name);
    d->TxtTypeCode->setText(letter);
    Msg::Script script;
    d->cmdOK->click();
    // Comparing the whole list also fails the test if a second message follows the expected one.
    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediType")), 2);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediType WHERE TypeName = ?"), {QStringLiteral("片剂")}), 1);
}

void TestBaseDialogs::mediTypeSaveAndList()
{
    auto *list = new StandInList;
    // The factory hands out the one object created above, so the test can read the rows the dialog
    // delivers. It has no parent, and closeAllWindows deletes it.
    WindowRegistry::add(QStringLiteral("frmBaseInfo:药品类型信息管理"), [list] { return list; });
    QCOMPARE(WindowRegistry::open(QStringLiteral("frmBaseInfo:药品类型信息管理")), list);
    auto *d = dialog<frmAddMediType>("frmAddMediType");
    QVERIFY(d->prepare(QString()));
    QCOMPARE(d->cmdOK->text(), QStringLiteral("添加(&A)"));
    QVERIFY(!d->CmdDel->isEnabled());
    // This spy and the script below span the whole test: the count goes from 0 after the add to 1
    // after the edit, and the messages accumulate until the last check.
    QSignalSpy accepted(d, &QDialog::accepted);
    Msg::Script script;
    d->txtTypeID->setText(QStringLiteral("12"));
    // The blanks around the name are deliberate: the list must receive it trimmed.
    d->txtTypeName->setText(QStringLiteral(" 气雾剂 "));
    d->TxtTypeCode->setText(QStringLiteral("Q"));
    d->cmdOK->click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    // New mode stays open, emptied for the next form.
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(d->txtTypeID->text(), QString());
    QCOMPARE(list->rows.size(), 1);
    QCOMPARE(list->rows[0].text(0, QStringLiteral("剂型名称")), QStringLiteral("气雾剂"));
    QCOMPARE(list->rows[0].text(0, QStringLiteral("剂型码")), QStringLiteral("Q"));

    // An edit saves and closes.
    QVERIFY(d->prepare(QStringLiteral("12")));
    // The code is the record's key, so an edit must not change it.
    QVERIFY(!d->txtTypeID->isEnabled());
    QCOMPARE(d->txtTypeName->text(), QStringLiteral("气雾剂"));
    d->TxtTypeCode->setText(QStringLiteral("W"));
    d->cmdOK->click();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT TypeCode FROM MediType WHERE TypeID = '12'")).toString(),
             QStringLiteral("W"));
    // Still one row: the edit saved its letter without reporting a new record to the list.
    QCOMPARE(list->rows.size(), 1);
    // A key that names no record.
    QVERIFY(!d->prepare(QStringLiteral("合计")));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("读取药品剂型信息时发生错误.")});
}

void TestBaseDialogs::deleteInUse_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("form in use") << "frmAddMediType" << "01" << "此剂型正在使用，不能删除！";
    // The expected text ends in a blank, which the exact comparison needs.
    QTest::newRow("form free") << "frmAddMediType" << "02" << "删除成功！ ";
    QTest::newRow("maker in use") << "frmAddFactoryInfo" << "F1" << "此生产厂商正在使用，不能删除！";
    QTest::newRow("maker free") << "frmAddFactoryInfo" << "F2" << "删除成功！ ";
}

void TestBaseDialogs::deleteInUse()
{
    QFETCH(QString, dialog);
    QFETCH(QString, key);
    QFETCH(QString, message);
    QWidget *w = WindowRegistry::instance(dialog);
    // The data rows name only these two dialogs, so exactly one of the two casts succeeds; each
    // choice below depends on form being null for a maker.
    auto *form = qobject_cast<frmAddMediType *>(w);
    auto *maker = qobject_cast<frmAddFactoryInfo *>(w);
    QVERIFY(form ? form->prepare(key) : maker->prepare(key));
    QPushButton *del = form ? form->CmdDel : maker->CmdDel;
    const QString countSql = form ? QStringLiteral("SELECT COUNT(*) FROM MediType WHERE TypeID = ?")
                                  : QStringLiteral("SELECT COUNT(*) FROM Factory WHERE FactoryID = ?");
    QSignalSpy accepted(static_cast<QDialog *>(w), &QDialog::accepted);
    // A branch is refused before anything is deleted.
    gShopId = QStringLiteral("0001");
    {
        Msg::Script script;
        // The answer is queued before the click, because the confirmation is asked while the click
        // is being handled.
        script.answer(Msg::AnsYes);
        del->click();
        // Entry 0 is the confirmation and entry 1 the outcome. value(1) gives an empty string if
        // no outcome came, so the comparison fails instead of reading out of range.
        QCOMPARE(script.texts().value(1), HeadOfficeOnly);
    }
    QCOMPARE(count(countSql, {key}), 1);
    gShopId = QStringLiteral("1000");
    Msg::Script script;
    script.answer(Msg::AnsYes);
    del->click();
    QCOMPARE(script.texts().value(1), message);
    // The expected message decides the rest: key 02 leaves 0 records and one accepted signal, key
    // 01 leaves 1 record and none.
    const bool deleted = message.startsWith(QStringLiteral("删除成功"));
    QCOMPARE(count(countSql, {key}), deleted ? 0 : 1);
    QCOMPARE(accepted.count(), deleted ? 1 : 0);
    QVERIFY(del->isEnabled());
}

void TestBaseDialogs::factoryEditShowsNumbersAndDates()
{
    auto *d = dialog<frmAddFactoryInfo>("frmAddFactoryInfo");
    QVERIFY(d->prepare(QStringLiteral("F1")));
    QCOMPARE(d->tabMain->tabText(0), QStringLiteral("编辑"));
    QCOMPARE(d->cmdOK->text(), QStringLiteral("确定(&Q)"));
    QCOMPARE(d->txtShortName->text(), QStringLiteral("ZYYC"));
    QCOMPARE(d->TxtXkzbh->text(), QStringLiteral("XK-1"));
    QCOMPARE(d->TxtYyZzBh->text(), QStringLiteral("YY-2"));
    QCOMPARE(d->TxtGMpZsBh->text(), QStringLiteral("GMP-3"));
    // The three dates are all different, so a field bound to the wrong column would show up.
    QCOMPARE(d->Dtpxkzyxq->date(), QDate(2027, 1, 2));
    QCOMPARE(d->DtpYyZyxq->date(), QDate(2028, 3, 4));
    QCOMPARE(d->DtpGmpZsYxq->date(), QDate(2029, 5, 6));
    // A date changed in the dialog is saved as a date.
    d->DtpYyZyxq->setDate(QDate(2030, 7, 8));
    Msg::Script script;
    d->cmdOK->click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT YyZyxq FROM Factory WHERE FactoryID = 'F1'")).toDate(), QDate(2030, 7, 8));
    // The save writes the whole form back, so a field that was not touched must survive it.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Xkzbh FROM Factory WHERE FactoryID = 'F1'")).toString(), QStringLiteral("XK-1"));
}

void TestBaseDialogs::factoryLongCodeRoundTrips()
{
    auto *d = dialog<frmAddFactoryInfo>("frmAddFactoryInfo");
    QVERIFY(d->prepare(QString()));
    QCOMPARE(d->tabMain->tabText(0), QStringLiteral("添加"));
    QVERIFY(!d->txtFactoryID->text().isEmpty());
    QVERIFY(!d->txtFactoryID->isEnabled());
    const QString code = QStringLiteral("FACT0123456789ABCDEF");
    QCOMPARE(code.size(), 20);
    // Setting the text from code works although the field is disabled for the user. The code has 4
    // + 10 + 6 = 20 characters.
    d->txtFactoryID->setText(code);
    d->txtFactoryName->setText(QStringLiteral("康乐制药"));
    // Entering the name fills the short name with its pinyin initials: kang, le, zhi, yao give
    // klzy.
    QCOMPARE(d->txtShortName->text(), QStringLiteral("klzy"));
    d->TxtXkzbh->setText(QStringLiteral("XK-9"));
    Msg::Script script;
    d->cmdOK->click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT FactoryName FROM Factory WHERE FactoryID = ?"), {code}).toString(),
             QStringLiteral("康乐制药"));
    // Ready for the next maker: a new code, the licence number kept.
    QVERIFY(d->txtFactoryID->text() != code);
    QCOMPARE(d->txtFactoryName->text(), QString());
    QCOMPARE(d->TxtXkzbh->text(), QStringLiteral("XK-9"));
    // Loading by the full code proves that it was stored uncut.
    QVERIFY(d->prepare(code));
    QCOMPARE(d->txtFactoryID->text(), code);
}

void TestBaseDialogs::factoryBranchRefused()
{
    gShopId = QStringLiteral("0001");
    auto *d = dialog<frmAddFactoryInfo>("frmAddFactoryInfo");
    // Opening a record is allowed at a branch; only saving it is refused.
    QVERIFY(d->prepare(QStringLiteral("F2")));
    d->txtFactoryName->setText(QStringLiteral("改名"));
    Msg::Script script;
    d->cmdOK->click();
    QCOMPARE(script.texts(), QStringList{HeadOfficeOnly});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT FactoryName FROM Factory WHERE FactoryID = 'F2'")).toString(),
             QStringLiteral("制药二厂"));
    auto *q = dialog<Frmaddfactory>("Frmaddfactory");
    q->Load();
    q->txtFactoryName->setText(QStringLiteral("分店厂"));
    // Emptied so that the next comparison sees the quick dialog's message alone.
    script.clear();
    q->cmdOK->click();
    QCOMPARE(script.texts(), QStringList{HeadOfficeOnly});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Factory")), 2);
}

void TestBaseDialogs::quickFactoryDrawsAgain_data()
{
    QTest::addColumn<QString>("tag");
    // The tag selects the target through DrugEditors: MediAdd means the quick editor, an empty tag
    // the full one.
    QTest::newRow("quick drug editor") << "MediAdd";
    QTest::newRow("drug editor") << "";
}

void TestBaseDialogs::quickFactoryDrawsAgain()
{
    QFETCH(QString, tag);
    const DrugEditors editors = openDrugEditors();
    QVERIFY(editors.catalogue);
    // Null here would mean that a registered name did not open a StandInEditor.
    QVERIFY(editors.quick && editors.full);
    auto *d = dialog<Frmaddfactory>("Frmaddfactory");
    d->Tag = tag;
    d->Load();
    const QString shown = d->txtFactoryID->text();
    QVERIFY(!shown.isEmpty());
    // Another workstation takes the shown code meanwhile.
    conn().exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES (?, ?)"), {shown, QStringLiteral("别家")});
    d->txtFactoryName->setText(QStringLiteral("新华制药"));
    QSignalSpy accepted(d, &QDialog::accepted);
    Msg::Script script;
    d->cmdOK->click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(accepted.count(), 1);
    // Read after the save, when the field holds the code that was really stored instead of the one
    // first shown.
    const QString code = d->txtFactoryID->text();
    QVERIFY(code != shown);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT FactoryName FROM Factory WHERE FactoryID = ?"), {code}).toString(),
             QStringLiteral("新华制药"));
    // The other workstation's record must keep its name, not be overwritten by the save.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT FactoryName FROM Factory WHERE FactoryID = ?"), {shown}).toString(),
             QStringLiteral("别家"));
    QCOMPARE(editors.written(tag)->factory->currentText(), code + QStringLiteral("-新华制药"));
    // The editor that did not open the dialog must not have gained an entry.
    QCOMPARE(editors.untouched(tag)->factory->count(), 0);
}

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestBaseDialogs)
#include "tst_basedialogs.moc"
