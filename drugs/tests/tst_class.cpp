// The drug-class dialog against a store database: the code rules, names at
// their full width, renaming, the head-office gate and the catalogue's tree.
#include "Connection.h"
#include "Globals.h"
#include "MessageService.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmClass.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {
// Stands in for the drug catalogue: records the nodes it is told about.
class Catalogue : public QWidget {
    Q_OBJECT
public:
    QStringList nodes;
    // Q_INVOKABLE lets this be reached by name, as the class here is not the real frmMediInfo.
    // Name and argument types therefore have to match the real window's.
    Q_INVOKABLE void EditNode(const QString &code, const QString &name, bool newEdit)
    {
        nodes << code + QLatin1Char('-') + name + (newEdit ? QStringLiteral(" new") : QStringLiteral(" edit"));
    }
};
}

class TestClass : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void classCodes_data();
    void classCodes();
    void nameKeepsItsWidth();
    void renameAndTree();
    void missingClassIsNotOpened();
    void parentNamesProposed();
    void branchWritesNothing();

private:
    Connection &conn() { return m_store->conn(); }
    void addClass(const QString &code, const QString &name)
    {
        conn().exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES (?, ?)"), {code, name});
    }
    int classCount() { return conn().scalar(QStringLiteral("SELECT COUNT(*) FROM MediClass")).toInt(); }
    std::unique_ptr<TestStore> m_store;
};

void TestClass::init()
{
    m_store = std::make_unique<TestStore>();
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    WindowRegistry::clear();
}

void TestClass::cleanup()
{
    WindowRegistry::clear();
    m_store.reset();
    gCurUser = LoginUser();
}

// Each row gives the existing classes, one attempt and its outcome. The rules covered are length,
// parent, duplicates and drugs in the parent.
void TestClass::classCodes_data()
{
    QTest::addColumn<QStringList>("classes");   // existing classes
    QTest::addColumn<QString>("drugClass");     // a drug filed there; empty: none
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");       // empty: saved
    QTest::newRow("01 at the root") << QStringList{} << "" << "01" << "";
    QTest::newRow("0101 under 01") << QStringList{"01"} << "" << "0101" << "";
    // The first two digits give 02, which does not exist; that 01 exists does not help.
    QTest::newRow("0201 without 02") << QStringList{"01"} << "" << "0201"
                                     << "您输入类别编码的前2个字符不是其\n顶级类的编码，请重试...";
    QTest::newRow("odd length 010") << QStringList{"01"} << "" << "010" << "类别编码必须是2位、4位或6位字符！";
    QTest::newRow("odd length 1") << QStringList{} << "" << "1" << "类别编码必须是2位、4位或6位字符！";
    QTest::newRow("existing 01") << QStringList{"01"} << "" << "01" << "已有此类别编码（01）...";
    // A class that holds drugs takes no sub-classes. Here 0101 has a drug, so 010101 is refused;
    // in the next row the drug is in the sibling 0102, and the same code is accepted.
    QTest::newRow("parent holds drugs") << QStringList{"01", "0101"} << "0101" << "010101"
                                        << "你输入类别的父类下已有药品，\n不能再加子类...";
    QTest::newRow("drugs in a sibling") << QStringList{"01", "0101", "0102"} << "0102" << "010101" << "";
    // Seven characters break both the rule of 2, 4 or 6 and the six-byte limit. The expected text
    // shows that the limit is reported first.
    QTest::newRow("seven characters") << QStringList{} << "" << "0101010" << "‘类别编码’最长不能超过6个字节数...";
}

void TestClass::classCodes()
{
    QFETCH(QStringList, classes);
    QFETCH(QString, drugClass);
    QFETCH(QString, code);
    QFETCH(QString, message);
    for (const QString &c : classes)
        addClass(c, QStringLiteral("类") + c);
    if (!drugClass.isEmpty())
        conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, ClassID) VALUES ('1001', 'A', ?)"), {drugClass});
    Msg::Script script;
    frmClass dlg;
    // An empty code with true prepares the dialog for a new class without a given parent.
    QVERIFY(dlg.prepare(QString(), true));
    QCOMPARE(dlg.cmdOk->text(), QStringLiteral("添加(&A)"));
    dlg.txtClassID->setText(code);
    dlg.txtClassName->setText(QStringLiteral("新类"));
    dlg.cmdOk_Click();
    if (message.isEmpty()) {
        QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
        QCOMPARE(conn().scalar(QStringLiteral("SELECT ClassName FROM MediClass WHERE ClassID = ?"), {code}).toString(),
                 QStringLiteral("新类"));
        // New mode stays for the next class, both boxes emptied.
        QVERIFY(dlg.txtClassID->text().isEmpty());
        QVERIFY(dlg.txtClassName->text().isEmpty());
    } else {
        // A refusal shows one message, stores nothing and leaves the typed code in the box for
        // correction.
        QCOMPARE(script.texts(), QStringList{message});
        QCOMPARE(classCount(), classes.size());
        QCOMPARE(dlg.txtClassID->text(), code);
    }
}

void TestClass::nameKeepsItsWidth()
{
    // 40 double-byte characters: the 80 bytes the dialog accepts.
    const QString name = QString(40, QChar(0x836F));
    Msg::Script script;
    frmClass dlg;
    dlg.prepare(QString(), true);
    dlg.txtClassID->setText(QStringLiteral("09"));
    dlg.txtClassName->setText(name);
    dlg.cmdOk_Click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    // Reading the name back unchanged shows that the database column does not cut it.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT ClassName FROM MediClass WHERE ClassID = '09'")).toString(), name);
    dlg.txtClassID->setText(QStringLiteral("08"));
    // One single-byte letter more makes 81 bytes, one over the limit, though the name has just 41
    // characters.
    dlg.txtClassName->setText(name + QLatin1Char('x'));
    dlg.cmdOk_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("‘类别名称’最长不能超过80个字节数...")});
    QCOMPARE(classCount(), 1);
}

// Saves a class through the registry, renames it in a second dialog, and checks what the catalogue
// window is told on both occasions.
void TestClass::renameAndTree()
{
    addClass(QStringLiteral("01"), QStringLiteral("西药"));
    addClass(QStringLiteral("0101"), QStringLiteral("西药-抗生素"));
    frmClass::registerWindow();
    WindowRegistry::add(QStringLiteral("frmMediInfo"), [] { return new Catalogue; });
    auto *catalogue = static_cast<Catalogue *>(WindowRegistry::open(QStringLiteral("frmMediInfo")));
    QVERIFY(catalogue);
    Msg::Script script;

    // A new class through the registry door, then a rename.
    bool shown = false;
    // openModal() blocks until the dialog closes, so the input is queued first and runs in the
    // dialog's event loop. The shown flag proves that it ran.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<frmClass *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        shown = true;
        // For a new class the code passed in is the parent's; it fills the box as a prefix to
        // extend.
        QCOMPARE(dlg->txtClassID->text(), QStringLiteral("0101"));
        dlg->txtClassID->setText(QStringLiteral("010101"));
        dlg->txtClassName->setText(QStringLiteral("西药-抗生素-青霉素"));
        dlg->cmdOk_Click();
        // After saving a new class the dialog stays open for another, so it must be closed here or
        // openModal() would not return.
        dlg->reject();
    });
    // True means that the dialog was opened, not that it was accepted: it has just been closed
    // with reject().
    QVERIFY(WindowRegistry::openModal(frmClass::windowName(QStringLiteral("0101"), true)));
    QVERIFY(shown);

    frmClass dlg;
    QVERIFY(dlg.prepare(QStringLiteral("010101"), false));
    QCOMPARE(dlg.tabClass->tabText(0), QStringLiteral(" 修 改"));
    QCOMPARE(dlg.cmdOk->text(), QStringLiteral("确定(&Q)"));
    // The code identifies the class, so renaming leaves it locked.
    QVERIFY(!dlg.txtClassID->isEnabled());
    QCOMPARE(dlg.txtClassName->text(), QStringLiteral("西药-抗生素-青霉素"));
    dlg.txtClassName->setText(QStringLiteral("西药-抗生素-头孢"));
    dlg.cmdOk_Click();
    // Unlike new mode, a successful edit ends the dialog.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT ClassName FROM MediClass WHERE ClassID = '010101'")).toString(),
             QStringLiteral("西药-抗生素-头孢"));
    QCOMPARE(catalogue->nodes, (QStringList{QStringLiteral("010101-西药-抗生素-青霉素 new"),
                                            QStringLiteral("010101-西药-抗生素-头孢 edit")}));
    catalogue->close();
}

// With false the window name asks to edit class 77, which was never added. openModal() has to
// return false by itself, as no timer is queued to close a dialog.
void TestClass::missingClassIsNotOpened()
{
    frmClass::registerWindow();
    Msg::Script script;
    QVERIFY(!WindowRegistry::openModal(frmClass::windowName(QStringLiteral("77"), false)));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("读取药品类别信息时错误.")});
}

void TestClass::parentNamesProposed()
{
    addClass(QStringLiteral("01"), QStringLiteral("西药"));
    addClass(QStringLiteral("0101"), QStringLiteral("抗生素"));
    Msg::Script script;
    frmClass dlg;
    dlg.prepare(QString(), true);
    dlg.show();
    // Keyboard focus needs an active window, and the name is proposed when the focus leaves the
    // code box.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.txtClassID->setFocus();
    QTest::keyClicks(dlg.txtClassID, QStringLiteral("010101"));
    QTest::keyClick(dlg.txtClassID, Qt::Key_Return);   // Enter moves on as Tab
    QTRY_VERIFY(dlg.txtClassName->hasFocus());
    // Built from the names of 01 and 0101, each followed by a hyphen.
    QCOMPARE(dlg.txtClassName->text(), QStringLiteral("西药-抗生素-"));
    // Typing replaces only the class's own part.
    QTRY_VERIFY(!dlg.txtClassName->hasSelectedText());
    QCOMPARE(dlg.txtClassName->cursorPosition(), int(dlg.txtClassName->text().size()));
    QTest::keyClicks(dlg.txtClassName, QStringLiteral("abc"));
    QCOMPARE(dlg.txtClassName->text(), QStringLiteral("西药-抗生素-abc"));
    // A short code proposes nothing.
    dlg.txtClassID->setFocus();
    dlg.txtClassID->setText(QStringLiteral("01"));
    dlg.txtClassName->setFocus();
    // 01 has no class above it. The name left from before, ending in abc, is cleared as well.
    QVERIFY(dlg.txtClassName->text().isEmpty());
    QVERIFY(script.shown().isEmpty());
}

// classCodes_data() shows that code 01 is accepted in an empty store, so the refusal here comes
// from shop "0001".
void TestClass::branchWritesNothing()
{
    gShopId = QStringLiteral("0001");
    Msg::Script script;
    frmClass dlg;
    dlg.prepare(QString(), true);
    dlg.txtClassID->setText(QStringLiteral("01"));
    dlg.txtClassName->setText(QStringLiteral("西药"));
    dlg.cmdOk_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("本店不是总店,没有建立基本信息的权限！")});
    QCOMPARE(classCount(), 0);
}

QTEST_MAIN(TestClass)
#include "tst_class.moc"
