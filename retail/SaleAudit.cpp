/*
 * Sends a bill's prescription lines to the audit library in two rounds, type 3 before the sale
 * commits and type 4 after it, and runs pharmacist attendance through a second library. Before the
 * first round a mark for the bill goes into the store; it is removed once the sale is recorded or
 * its queue withdrawn, so SettleAuditMarks can finish what was left open. Both rounds go through
 * runBatch, which clears the service, feeds it the rows and asks for an answer. One shared
 * instance holds the library objects, the last answer and a message held back by an open
 * transaction.
 */
#include "SaleAudit.h"

#include "ConnValues.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "AppPaths.h"
#include "MessageService.h"
#include "Money.h"
#include "RetailSale.h"
#include "YsCheck.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QLibrary>
#include <QScopeGuard>
#include <QSysInfo>

namespace {
// Empty means the program's own folder. A change reaches only later loads, since an object already
// made is returned without looking at the path.
QString g_libraryFolder;

const QString AuditFailed = QStringLiteral("处方审核失败！");
const QString AttendanceFailed = QStringLiteral("考勤初始化失败！");

// The store database as the verification servers reach it: with the port,
// never with the password (that goes in its own argument).
QString serverConnText(const ConnValues &v)
{
    QString s = QStringLiteral("Provider = MSdatashape;UID=") + v.user + QStringLiteral(";")
                + QStringLiteral("Driver={SQL Server};") + QStringLiteral("Database=") + v.database
                + QStringLiteral(";") + QStringLiteral("Server=") + v.server;
    // The port follows the server after a comma: server db1 with port 1433 ends the text in
    // "Server=db1,1433", while a blank port leaves "Server=db1".
    if (!v.port.trimmed().isEmpty())
        s += QLatin1Char(',') + v.port.trimmed();
    return s;
}

// One value of the view as text; a missing value fails the batch.
QString viewText(const RowSet &rs, int row, const QString &column)
{
    const QVariant v = rs.value(row, column);
    if (v.isNull())
        throw DbError(QStringLiteral("视图列“") + column + QStringLiteral("”没有值"));
    // QVariant's own text for a date with a time puts a "T" between them; the fixed formats give a
    // space and 24-hour times instead.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        return v.toString();
    }
}

// Quantities and prices are stored as exact amounts; the service gets the
// decimal text without trailing zeros.
QString amountText(const RowSet &rs, int row, const QString &column)
{
    const QVariant v = rs.value(row, column);
    // Tested before the conversion, so a missing quantity or price stops the batch and is not sent
    // as an amount.
    if (v.isNull())
        throw DbError(QStringLiteral("视图列“") + column + QStringLiteral("”没有值"));
    return Money::fromStored(v).toPlainString();
}

template <typename Fn>
Fn resolve(QLibrary &lib, const char *symbol)
{
    // Gives null when the library lacks the symbol, so callers test the result before they call
    // it.
    return reinterpret_cast<Fn>(lib.resolve(symbol));
}

Connection &storeConnection()
{
    return DataEnv::instance().Conn();
}

// An answer of the service to a record (not "10", the failure of a table).
bool serviceAnswered(const QString &answer)
{
    // Looks at two characters: "1*+*" counts as an answer, while "10" and an empty text do not.
    return !answer.isEmpty() && !answer.startsWith(QLatin1String("10"));
}
}

SaleAudit &SaleAudit::instance()
{
    static SaleAudit audit;
    return audit;
}

void SaleAudit::setLibraryFolder(const QString &folder)
{
    g_libraryFolder = folder;
}

QString SaleAudit::libraryPath(const QString &name)
{
    // For "Ordwell" in the folder /opt/shop the result is /opt/shop/libOrdwell.so.
    const QString folder = g_libraryFolder.isEmpty() ? QCoreApplication::applicationDirPath() : g_libraryFolder;
    // An absolute path, so no search path can put another library in its place.
    return QDir(folder).absoluteFilePath(QStringLiteral("lib") + name + QStringLiteral(".so"));
}

void SaleAudit::unload()
{
    // Each object goes back to the destroy function of the library that made it. The libraries
    // themselves stay loaded; unload(name) is the one that releases them.
    if (m_ysCheck && m_destroyYsCheck)
        m_destroyYsCheck(m_ysCheck);
    if (m_ysApoCheck && m_destroyYsApoCheck)
        m_destroyYsApoCheck(m_ysApoCheck);
    // Null pointers are what make the next ysCheck or ysApoCheck create an object again.
    m_ysCheck = nullptr;
    m_ysApoCheck = nullptr;
    m_destroyYsCheck = nullptr;
    m_destroyYsApoCheck = nullptr;
}

namespace {
// Destroys a library's object, then unloads the library.
template <typename T>
void unloadOne(T *&object, void (*&destroy)(T *), std::unique_ptr<QLibrary> &lib)
{
    // The object goes first because its destroy function lives in the library unloaded below.
    // After a failed load there is no object but still a QLibrary to drop, hence the separate
    // tests.
    if (object && destroy)
        destroy(object);
    object = nullptr;
    destroy = nullptr;
    if (lib)
        lib->unload();
    lib.reset();
}
}

void SaleAudit::unload(const QString &name)
{
    // Any other name does nothing.
    if (name == QLatin1String("Ordwell"))
        unloadOne(m_ysCheck, m_destroyYsCheck, m_ordwell);
    else if (name == QLatin1String("Pharvex"))
        unloadOne(m_ysApoCheck, m_destroyYsApoCheck, m_pharvex);
}

QString SaleAudit::station()
{
    // The same text goes to markAudited and auditMarks, so it must come out alike from run to run
    // for a counter to find the marks it left.
    return (QSysInfo::machineHostName() + QLatin1Char(':') + programFolder()).left(255);
}

IYsCheck *SaleAudit::ysCheck(QString &error)
{
    // The object is kept only after every step succeeded. A failed load or a missing symbol leaves
    // the pointer null, so the next call starts again with a new QLibrary.
    if (m_ysCheck)
        return m_ysCheck;
    m_ordwell = std::make_unique<QLibrary>(libraryPath(QStringLiteral("Ordwell")));
    QLibrary &lib = *m_ordwell;
    if (!lib.load()) {
        error = lib.fileName() + QStringLiteral(": ") + lib.errorString();
        return nullptr;
    }
    auto create = resolve<CreateYsCheckFn>(lib, YSCHECK_CREATE);
    auto destroy = resolve<DestroyYsCheckFn>(lib, YSCHECK_DESTROY);
    // Both functions are required before anything is created, so no object can exist without a way
    // to destroy it.
    if (!create || !destroy) {
        error = lib.fileName() + QStringLiteral(": ") + lib.errorString();
        return nullptr;
    }
    m_ysCheck = create();
    if (!m_ysCheck) {
        error = lib.fileName() + QStringLiteral(": 不能创建审核对象");
        return nullptr;
    }
    m_destroyYsCheck = destroy;
    return m_ysCheck;
}

// Goes through the same steps as ysCheck with its own library and pointers, so a failure of one
// library leaves the other usable.
IYsApoCheck *SaleAudit::ysApoCheck(QString &error)
{
    if (m_ysApoCheck)
        return m_ysApoCheck;
    m_pharvex = std::make_unique<QLibrary>(libraryPath(QStringLiteral("Pharvex")));
    QLibrary &lib = *m_pharvex;
    if (!lib.load()) {
        error = lib.fileName() + QStringLiteral(": ") + lib.errorString();
        return nullptr;
    }
    auto create = resolve<CreateYsApoCheckFn>(lib, YSAPOCHECK_CREATE);
    auto destroy = resolve<DestroyYsApoCheckFn>(lib, YSAPOCHECK_DESTROY);
    if (!create || !destroy) {
        error = lib.fileName() + QStringLiteral(": ") + lib.errorString();
        return nullptr;
    }
    m_ysApoCheck = create();
    if (!m_ysApoCheck) {
        error = lib.fileName() + QStringLiteral(": 不能创建考勤对象");
        return nullptr;
    }
    m_destroyYsApoCheck = destroy;
    return m_ysApoCheck;
}

void SaleAudit::fail(const QString &message, const QString &routine, const QString &error)
{
    // The log entry is written at once; only the box waits, because a box shown inside a
    // transaction would hold it open until the user answers. A later message replaces one still
    // waiting.
    WriteErrLog(QStringLiteral("frmSaleForm"), routine, error);
    if (Msg::transactionOpen())
        m_pending = message;
    else
        Msg::info(message);
}

void SaleAudit::ShowPendingMessage()
{
    if (m_pending.isEmpty())
        return;
    const QString text = m_pending;
    // Emptied before the box opens, so a call made while it is on screen finds nothing to show
    // again.
    m_pending.clear();
    Msg::info(text);
}

bool SaleAudit::runBatch(int type, const QString &formNo, QString &answer, QString &error, bool &noRows,
                         const RowSet *given)
{
    // Callers test noRows before they read the answer: true with noRows set means there was
    // nothing to send, and the answer is left untouched.
    noRows = false;
    try {
        IYsCheck *check = ysCheck(error);
        if (!check)
            return false;
        const ConnValues local = readLocalValues();
        check->YsdaClear(type, serverConnText(local), local.user, local.password, gShopId, gSysPara.ZtcNo);
        // Given rows stand in for the view while the sale is not stored yet. They need the view's
        // column names, since the loop below reads by name.
        const RowSet rs = given ? *given
                                : DataEnv::instance().Conn().query(
                                      QStringLiteral("SELECT * FROM VbrowZtcMediSale WHERE 销售单号 = ?"), {formNo});
        if (rs.isEmpty()) {
            noRows = true;
            return true;
        }
        // A missing value throws out of the loop after earlier lines were handed over; YsdaCheck
        // is then not reached and the batch counts as failed.
        for (int i = 0; i < rs.count(); ++i) {
            check->CheckRx2(viewText(rs, i, QStringLiteral("销售单号")), viewText(rs, i, QStringLiteral("销售日期")),
                            viewText(rs, i, QStringLiteral("批准文号")), viewText(rs, i, QStringLiteral("通用名")),
                            viewText(rs, i, QStringLiteral("药品编码")), viewText(rs, i, QStringLiteral("药品剂型")),
                            viewText(rs, i, QStringLiteral("药品规格")), viewText(rs, i, QStringLiteral("药品单位")),
                            amountText(rs, i, QStringLiteral("药品数量")),
                            amountText(rs, i, QStringLiteral("药品零售价")));
        }
        answer = check->YsdaCheck();
        return true;
    } catch (const DbError &e) {
        error = e.text();
        if (!e.dbErrors().isEmpty())
            error += QStringLiteral(" ") + e.dbErrors().join(QStringLiteral(" "));
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        // Covers a throw from the library that is no std::exception, turning it into an ordinary
        // failure of the batch.
        error = QStringLiteral("审核服务出错");
    }
    return false;
}

bool SaleAudit::AuditSaleLines(const QString &formNo)
{
    return audit(formNo, nullptr);
}

bool SaleAudit::AuditLines(const QString &formNo, const RowSet &rows)
{
    return audit(formNo, &rows);
}

bool SaleAudit::audit(const QString &formNo, const RowSet *rows)
{
    // A message left from an earlier bill must not be shown for this one.
    m_pending.clear();
    // Without a ZtcNo the result is false before any mark is written or message shown.
    if (gSysPara.ZtcNo.isEmpty())
        return false;
    QString answer;
    QString error;
    bool noRows = false;
    // The mark comes first: whatever becomes of the sale, what the service
    // queues now is recorded or withdrawn later (SettleAuditMarks).
    try {
        // Given rows that are empty queue nothing and get no mark. With null rows the view has not
        // been read yet, so the mark is written in any case.
        if (!formNo.trimmed().isEmpty() && (!rows || !rows->isEmpty()))
            RetailSale::markAudited(storeConnection(), formNo.trimmed(), station());
    } catch (const DbError &e) {
        // Without its mark a queued audit could not be found again for withdrawal, so the sale is
        // refused before the service is asked.
        fail(AuditFailed, QStringLiteral("AuditSaleLines"), e.text());
        return false;
    }
    if (!runBatch(3, formNo.trimmed(), answer, error, noRows, rows)) {
        fail(AuditFailed, QStringLiteral("AuditSaleLines"), error);
        return false;
    }
    if (noRows) {
        // A bill without prescription lines passes: the message is only information, and true lets
        // the sale go on.
        if (Msg::transactionOpen())
            m_pending = QStringLiteral("没有销售数据！");
        else
            Msg::info(QStringLiteral("没有销售数据！"));
        return true;
    }
    // Only the first character decides. "10" fails on its "1", and an empty answer gives a null
    // character that matches none of the four.
    const QChar first = answer.isEmpty() ? QChar() : answer.at(0);
    return first == QLatin1Char('0') || first == QLatin1Char('2') || first == QLatin1Char('6')
           || first == QLatin1Char('9');
}

bool SaleAudit::RecordAuditedSale(const QString &formNo)
{
    // Emptied first, so that after a failure no pharmacist or code of the previous bill is left to
    // be read.
    m_pending.clear();
    m_answer.clear();
    m_code.clear();
    m_pharmacist.clear();
    m_answered = false;
    if (gSysPara.ZtcNo.isEmpty())
        return false;
    QString answer;
    QString error;
    bool noRows = false;
    if (!runBatch(4, formNo.trimmed(), answer, error, noRows)) {
        fail(QStringLiteral("处方审核销售失败！"), QStringLiteral("RecordAuditedSale"), error);
        return false;
    }
    if (noRows) {
        // Nothing of the bill needs the service: nothing is owed either.
        m_answered = true;
        Msg::info(QStringLiteral("没有销售数据！"));
        return false;
    }
    m_answered = serviceAnswered(answer);
    m_answer = answer;
    m_code = answer.left(1);
    // "<code>*+*<pharmacist>*+*<text>": the pharmacist runs from the fifth
    // character to the next "*".
    const QString rest = answer.mid(4);
    // For "2*+*AB*+*ok" the rest is "AB*+*ok", the star is at 2 and "AB" remains. An answer
    // shorter than five characters gives an empty name.
    const qsizetype star = rest.indexOf(QLatin1Char('*'));
    m_pharmacist = star < 0 ? rest : rest.left(star);
    // "0" passes the audit before the sale but does not count as recorded here.
    return m_code == QLatin1String("2") || m_code == QLatin1String("6") || m_code == QLatin1String("9");
}

bool SaleAudit::RecordSale(const QString &formNo)
{
    const QString no = formNo.trimmed();
    const bool recorded = RecordAuditedSale(no);
    if (!m_answered)
        return false;
    try {
        Connection &c = storeConnection();
        Transaction t(c);
        // An answer that does not record the sale still settles it: the mark goes without a
        // pharmacist being written, so the bill is not asked about again.
        if (recorded)
            RetailSale::recordPharmacist(c, no, m_pharmacist);
        RetailSale::clearAuditMark(c, no);
        t.commit();
        return true;
    } catch (const DbError &e) {
        // The mark stays: the next settling records the sale again.
        WriteErrLog(QStringLiteral("frmSaleForm"), QStringLiteral("RecordAuditedSale"), e.text(), &e.dbErrors());
        Msg::info(QStringLiteral("处方审核销售失败！"));
        return false;
    }
}

bool SaleAudit::withdraw(const QString &formNo)
{
    QString error;
    try {
        IYsCheck *check = ysCheck(error);
        if (check) {
            const ConnValues local = readLocalValues();
            // Type 3 is the type audit() used when it queued the lines.
            check->YsdaClear(3, serverConnText(local), local.user, local.password, gShopId, gSysPara.ZtcNo);
            const QString answer = check->YsdaWithdraw(formNo);
            // The mark goes only on an answer starting with "0". Otherwise it stays, and the false
            // returned stops SettleAuditMarks until its next run.
            if (answer.startsWith(QLatin1Char('0'))) {
                RetailSale::clearAuditMark(storeConnection(), formNo);
                return true;
            }
            error = QStringLiteral("撤回审核队列失败，单据号 ") + formNo + QStringLiteral("：") + answer;
        }
    } catch (const DbError &e) {
        error = e.text();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    WriteErrLog(QStringLiteral("frmSaleForm"), QStringLiteral("SettleAuditMarks"), error);
    return false;
}

int SaleAudit::SettleAuditMarks()
{
    // Not again from inside itself (a wait paints the windows).
    if (m_settling || gSysPara.ZtcNo.isEmpty())
        return 0;
    m_settling = true;
    // Resets the flag on every way out, also for an exception the handler below does not take; a
    // flag left set would block all later settling.
    const auto done = qScopeGuard([this] { m_settling = false; });
    int settled = 0;
    try {
        const QVector<RetailSale::AuditMark> marks = RetailSale::auditMarks(storeConnection(), station());
        for (const RetailSale::AuditMark &m : marks) {
            // A sale that committed with its audit is owed its record; an
            // audit no committed sale followed (refused, failed, cut off, or
            // the bill sold at last without the lines audited) has what it
            // queued withdrawn.
            const bool ok = m.state == RetailSale::AuditMarkState::RecordOwed ? RecordSale(m.formNo) : withdraw(m.formNo);
            if (!ok)
                break;
            ++settled;
        }
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmSaleForm"), QStringLiteral("SettleAuditMarks"), e.text(), &e.dbErrors());
    }
    return settled;
}

void SaleAudit::ApothecaryAttendance()
{
    // A shop without an attendance address gets no message; the button simply does nothing.
    if (gSysPara.ZtcIp.isEmpty())
        return;
    bool ok = false;
    // Text such as "80a" or a blank port fails here, before the library is loaded.
    const int port = gSysPara.ZtcDk.trimmed().toInt(&ok);
    if (!ok) {
        fail(AttendanceFailed, QStringLiteral("CmdKq_Click"),
             QStringLiteral("考勤端口不是整数：") + gSysPara.ZtcDk);
        return;
    }
    QString error;
    try {
        IYsApoCheck *apo = ysApoCheck(error);
        // A null object falls through to fail() below with the reason ysApoCheck put in error.
        if (apo) {
            const ConnValues local = readLocalValues();
            apo->InitCheckWithSql(serverConnText(local), local.user, local.password, gSysPara.ZtcIp, port);
            apo->ApothecaryCheck();
            return;
        }
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("考勤服务出错");
    }
    fail(AttendanceFailed, QStringLiteral("CmdKq_Click"), error);
}
