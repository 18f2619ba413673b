// The demo store's client settlement as a user sees it: 康泰诊所's checked
// sale of 100.00 and return of 30.00 settled by bill (80 with the rest
// written off, the whole return), saved and checked, booked on the client.
#include "DataEnv.h"
#include "DemoStore.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "TestSupport.h"
#include "frmBSJKForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The parse result is dereferenced without a check, so the text must be a valid amount literal.
Money m(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Moves the grid's current cell first and then calls the editor's finish handler directly, so bill
// numbers and amounts take the same path without key events or focus.
void enter(frmBSJKForm &w, int row, int col, const QString &value)
{
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    QString v = value;
    w.mclsEdit_FinishInput(v, row, col);
}
}

class TestClientSettleDemo : public QObject {
    Q_OBJECT
private slots:
    void settleTheDemoClient();
};

void TestClientSettleDemo::settleTheDemoClient()
{
    TestStore store;
    QVERIFY(DemoStore::seed(conn()));
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    // The rights come from the seeded group 0001, so the save and check below run with what the
    // demo data grants.
    gCurUser.RightIndex = conn().scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'")).toString();
    const QString clientId = conn().scalar(QStringLiteral("SELECT ClientID FROM Client WHERE ClientName = '康泰诊所'")).toString();
    // The column name is spliced into the SQL because a placeholder can't stand for an identifier;
    // the client id is bound.
    auto clientSum = [&](const char *col) {
        return Money::fromStored(conn().scalar(QStringLiteral("SELECT %1 FROM Client WHERE ClientID = ?").arg(QLatin1String(col)),
                                               {clientId}));
    };
    QCOMPARE(clientSum("SaleMoney"), m("100"));
    QCOMPARE(clientSum("THMoney"), m("30"));

    Msg::Script script;
    frmBSJKForm w;
    // The box lists clients as id-name. If the text isn't found, findText gives -1, nothing is
    // selected and the open bill count below fails.
    const QString client = clientId.trimmed() + QStringLiteral("-康泰诊所");
    w.cboClient->setCurrentIndex(w.cboClient->findText(client));
    w.cboClient_Click();
    QCOMPARE(w.openBills().size(), 2);
    const QString sale = w.openBills().at(0);
    const QString back = w.openBills().at(1);
    QVERIFY(sale.startsWith(QLatin1String("BS")) && back.startsWith(QLatin1String("BT")));
    enter(w, 1, frmBSJKForm::ColForm, sale);
    QCOMPARE(w.grdData->textMatrix(1, frmBSJKForm::ColMoney), QStringLiteral("100.00"));
    QCOMPARE(w.grdData->textMatrix(1, frmBSJKForm::ColDue), QStringLiteral("100.00"));
    // Queued before the entry that asks: 80 against 100.00 leaves 20.00, and Yes writes it off.
    // The return's 30 matches its due, so it raises no question.
    script.answer(Msg::AnsYes);
    enter(w, 1, frmBSJKForm::ColSettle, QStringLiteral("80"));
    enter(w, 2, frmBSJKForm::ColForm, back);
    enter(w, 2, frmBSJKForm::ColSettle, QStringLiteral("30"));
    QCOMPARE(w.grdData->textMatrix(2, frmBSJKForm::ColSettle), QStringLiteral("-30.00"));
    // The total is signed: 80.00 on the sale less 30.00 on the return.
    QCOMPARE(w.lblMoney->text(), QStringLiteral("50.00元"));
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{"输入的结款金额不等于应结金额，是否将其差额作为抹零金额？", "单据保存成功，是否复核！！",
                                          "单据复核成功！！"}));
    const RowSet head = conn().query(QStringLiteral("SELECT RestMoney, SettleMoney, LastMoney, EraseMoney FROM BJForm "
                                                    "WHERE BJFormNO = ?"),
                                     {w.txtFormNo->text()});
    // Signed header sums: due 100 - 30 = 70, settled 80 - 30 = 50, nothing left open, 20 written
    // off.
    QCOMPARE(QStringList({Money::fromStored(head.value(0, 0)).toString(2), Money::fromStored(head.value(0, 1)).toString(2),
                          Money::fromStored(head.value(0, 2)).toString(2), Money::fromStored(head.value(0, 3)).toString(2)}),
             (QStringList{"70.00", "50.00", "0.00", "20.00"}));
    // 50 settled and 20 written off equal the 70 that was due, which is why the second window
    // finds no open bill for this client.
    QCOMPARE(clientSum("SettleMoney"), m("50"));
    QCOMPARE(clientSum("EraseMoney"), m("20"));
    script.clear();
    frmBSJKForm again;
    again.cboClient->setCurrentIndex(again.cboClient->findText(client));
    again.cboClient_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("批发客户‘") + client + QStringLiteral("’没有未结款单据！！")});
    gCurUser = LoginUser();
}

QTEST_MAIN(TestClientSettleDemo)
#include "tst_settle_demo.moc"
