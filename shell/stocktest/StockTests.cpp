/*
 * Checks stock for a bill line and tells the user directly when the line cannot go on. Each test
 * looks up rows by a DataEnv command or a stored procedure, weighs them against the switches in
 * gSysPara, and hands them out through `rs` only when it returns true. Fu set to 1 allows negative
 * stock and so turns off the zero-quantity refusals. The tests and SelSumMediStock log and show
 * their own errors, while the combo fillers and InsZeroStock let exceptions reach the caller.
 */
#include "StockTests.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "frmMain.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDate>

namespace {
const QString Crlf = QStringLiteral("\r\n");
const QString Module = QStringLiteral("modCorvalis");

// The text of a caught error and its entry in the error log.
QString errorText(const std::exception &e, const QString &routine)
{
    // A DbError is looked for first because it carries a list of database errors that belongs in
    // the log entry; other exceptions have just their what() text.
    if (const auto *db = dynamic_cast<const DbError *>(&e)) {
        WriteErrLog(Module, routine, db->text(), &db->dbErrors());
        return db->text();
    }
    const QString text = QString::fromStdString(e.what());
    WriteErrLog(Module, routine, text);
    return text;
}

bool quantityNotAboveZero(const RowSet &rs)
{
    // Reads row 0 alone, so callers make sure there is a row first. Zero and negative quantities
    // both count as not above zero.
    return Money::fromStored(rs.value(0, QStringLiteral("Quantity"))) <= Money();
}

// The user's right to make transfers is the transfer menu item's state.
bool transferAllowed()
{
    // Without a main window there is no menu state to read, so the right is taken as not given.
    if (!frmMain::exists())
        return false;
    const frmMain *main = frmMain::instance();
    const QString item = QStringLiteral("mnuStockTrans");
    return main->isItemEnabled(item) && main->isItemVisible(item);
}

QString missingBatchText(const QString &stockId, const QString &mediId, const QString &batchNo)
{
    return QStringLiteral("在库房编码为[") + stockId + QStringLiteral("]的库房中没有编码为[") + mediId + QStringLiteral("]")
        + Crlf + QStringLiteral("批号为[") + batchNo + QStringLiteral("]的药品，请重试...");
}

QString zeroBatchText(const QString &stockId, const QString &mediId, const QString &batchNo)
{
    return QStringLiteral("在库房编码为[") + stockId + QStringLiteral("]的库房中,编码为[") + mediId + QStringLiteral("]")
        + Crlf + QStringLiteral("且批号为[") + batchNo + QStringLiteral("]的药品,库存数量为0...");
}

void info(const QString &text)
{
    Msg::box(text, Msg::OK, Msg::Information, QStringLiteral("提示"));
}

RowSet callRows(const QString &procedure, QVariantList args)
{
    // `args` is this function's own copy, so anything the call writes into it does not reach the
    // caller.
    return Procedures::call(DataEnv::instance().Conn(), procedure, args).rows;
}
}

// Returns true with rows, or false after a notice or a question. False does not mean that nothing
// was agreed: the caller has to look at `answer` too, and must set it to OfferNone beforehand,
// because it is written only on a Yes.
bool TestSaleStock(const QString &stockId, const QString &mediId, RowSet &rs, bool testZero, short offer,
                   short &answer)
{
    try {
        ResetDataEnvRs();
        const RowSet found = DataEnv::instance().open(QStringLiteral("SelStockMediInfo"), {stockId, mediId});
        if (found.isEmpty()) {
            const QString lead = QStringLiteral("在库房编码为[") + stockId + QStringLiteral("]的库房中没有") + Crlf
                + QStringLiteral("编码为[") + mediId;
            if (offer <= 0) {
                info(lead + QStringLiteral("]的药品，请重试..."));
                return false;
            }
            // The transfer is offered first, and only to users who may make one. Declining it does
            // not end the test: the negative-stock question follows when Fu is 1, so one missing
            // drug can bring up two questions.
            if (gSysPara.DiaoBo == 1 && transferAllowed()) {
                if (Msg::box(lead + QStringLiteral("]的药品，是否现在调拨？ "), Msg::YesNo, Msg::Question,
                             QStringLiteral("提示"))
                    == Msg::AnsYes) {
                    // Still false, since there is no stock row yet; the caller acts on the answer
                    // instead.
                    answer = OfferTransfer;
                    return false;
                }
            }
            if (gSysPara.Fu == 1) {
                if (Msg::box(lead + QStringLiteral("]的药品，出售将出现负库存，是否继续？"), Msg::YesNo | Msg::DefaultButton2, Msg::Question,
                             QStringLiteral("提示"))
                    == Msg::AnsYes)
                    answer = OfferNegative;
            }
            // Reached after a No, and also after a Yes to negative stock. With both switches off
            // the user sees no message at all here, although `offer` was above 0.
            return false;
        }
        // Drug rows exist here. An empty stock refuses the line only if the caller asked for the
        // zero test and negative stock is not allowed.
        if (gSysPara.Fu != 1 && testZero && quantityNotAboveZero(found)) {
            info(QStringLiteral("在库房编码为[") + stockId + QStringLiteral("]的库房中编码为[") + mediId
                 + QStringLiteral("]的") + Crlf + QStringLiteral("药品库存数量为0..."));
            return false;
        }
        // Assigned after the last refusal, so the caller's earlier rows survive a false result.
        rs = found;
        return true;
    } catch (const std::exception &e) {
        Msg::box(errorText(e, QStringLiteral("TestSaleStock")), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return false;
    }
}

bool TestBatchStock(const QString &stockId, const QString &mediId, const QString &batchNo, RowSet &rs,
                    bool testZero)
{
    try {
        ResetDataEnvRs();
        const RowSet found = DataEnv::instance().open(QStringLiteral("SelStockByBatchNo"), {stockId, mediId, batchNo});
        // A missing batch is refused here even when Fu is 1, unlike in TestUnitStock, and no offer
        // is made.
        if (found.isEmpty()) {
            info(missingBatchText(stockId, mediId, batchNo));
            return false;
        }
        if (gSysPara.Fu != 1 && testZero && quantityNotAboveZero(found)) {
            info(zeroBatchText(stockId, mediId, batchNo));
            return false;
        }
        rs = found;
        return true;
    } catch (const std::exception &e) {
        Msg::box(errorText(e, QStringLiteral("TestBatchStock")), Msg::OK, Msg::Critical, QStringLiteral("错误"));
        return false;
    }
}

bool TestUnitStock(const QString &stockId, const QString &mediId, const QString &batchNo, const QString &unitId,
                   RowSet &rs, bool testZero, bool reportMissing)
{
    try {
        RowSet found;
        // Both branches ask for the same warehouse, drug, batch and unit; ShowUnit decides which
        // lookup answers.
        if (gSysPara.ShowUnit == 1) {
            ResetDataEnvRs();
            found = DataEnv::instance().open(QStringLiteral("SelStockByUnit"), {stockId, mediId, batchNo, unitId});
        } else {
            found = callRows(QStringLiteral("Lsp_GetStockbyUnit"), {stockId, mediId, batchNo, unitId});
        }
        // With Fu at 1 an empty result passes as success, so callers must check `rs` for rows
        // before reading one. The inner test checks Fu before the quantity, which keeps
        // quantityNotAboveZero from being called on an empty set.
        if (!found.isEmpty() || gSysPara.Fu == 1) {
            if (gSysPara.Fu != 1 && testZero && quantityNotAboveZero(found)) {
                info(zeroBatchText(stockId, mediId, batchNo));
                return false;
            }
            rs = found;
            return true;
        }
        // Without `reportMissing` the false result is silent, and telling the user is left to the
        // caller.
        if (reportMissing)
            info(missingBatchText(stockId, mediId, batchNo));
        return false;
    } catch (const std::exception &e) {
        Msg::box(errorText(e, QStringLiteral("TestUnitStock")), Msg::OK, Msg::Critical, QStringLiteral("错误"));
        return false;
    }
}

void SelSumMediStock(const QString &mediId, const QString &unitId, RowSet &rs)
{
    try {
        ResetDataEnvRs();
        rs = DataEnv::instance().open(QStringLiteral("GetSumMediStock"), {mediId, unitId});
    } catch (const std::exception &e) {
        // Nothing is returned, so this message is the only sign that `rs` still holds the caller's
        // earlier content.
        Msg::box(errorText(e, QStringLiteral("SelSumMediStock")), Msg::OK, Msg::Critical, QStringLiteral("错误"));
    }
}

void FillBatchNoCbo(QComboBox *combo, const QString &stockId, const QString &mediId)
{
    ResetDataEnvRs();
    FillCboByRs(combo, callRows(QStringLiteral("Lsp_SelStockBatchNo"), {stockId, mediId}), QStringLiteral("BatchNo"),
                QString());
}

void FillZpBatchNoCbo(QComboBox *combo, const QString &stockId, const QString &mediId)
{
    FillCboByRs(combo, callRows(QStringLiteral("Lsp_SelStockZpBatchNo"), {stockId, mediId}), QStringLiteral("BatchNo"),
                QString());
}

void FillSaleBatchNoCbo(QComboBox *combo, const QString &mediId)
{
    ResetDataEnvRs();
    FillCboByRs(combo, callRows(QStringLiteral("Lsp_SelStockBatchNoforsale"), {mediId}), QStringLiteral("BatchNo"),
                QString());
}

void InsZeroStock(const QString &stockId, const QString &mediId)
{
    Connection &c = DataEnv::instance().Conn();
    // One unit of work: the check and the insert stand or fall together.
    Transaction t(c);
    QVariantList args{stockId, mediId, QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))};
    // Runs on the same connection as the transaction above; on another one the commit would not
    // cover the insert. If the call throws, the commit is not reached and the exception goes on to
    // the caller.
    Procedures::call(c, QStringLiteral("Lsp_InsZeroStock"), args);
    t.commit();
}
