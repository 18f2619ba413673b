/*
 * Turns a counter's sale lines into one text answer, either auditing the sale before payment or
 * recording it afterwards. YsdaClear starts a batch, CheckRx2 or CheckRX adds its lines, and
 * YsdaCheck connects, counts the prescription lines and follows the audit or the record path; the
 * lines stay until the next YsdaClear, so a repeated call works on the same batch. The record path
 * reads back what the audit path queued under the bill number, so a prescription sale has to be
 * audited first. Failures are logged, shown without waiting and answered with one shared code,
 * which also makes the next call reconnect.
 */
#include "YsCheckImpl.h"
#include "AppPaths.h"
#include "AuditCodec.h"
#include "AuditWindowHook.h"
#include "LogFile.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QThread>

namespace {
// Shared by failed connections and failed table operations. YsdaCheck compares the answer with it
// to decide whether to drop the connection, so another outcome must not reuse this text.
const QString Failed = QStringLiteral("10*+**+*");

// A static inside the function is built at its first use, so the hook can be set or read during
// start-up whatever the order in which other globals are built.
AuditWindowHook &hookSlot()
{
    static AuditWindowHook hook;
    return hook;
}

// The day's counters are stored under this text, so a change of format would start a second row
// for the same day.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}
}

void setAuditWindowHook(AuditWindowHook hook)
{
    hookSlot() = std::move(hook);
}

const AuditWindowHook &auditWindowHook()
{
    return hookSlot();
}

// Missing or unreadable settings fall back to defaults, so the object works without an ini file.
CYsCheck::CYsCheck() : m_hostFolder(programFolder())
{
    const QSettings ini(QDir(m_hostFolder).filePath(QStringLiteral("YsCheck.ini")), QSettings::IniFormat);
    bool ok = false;
    const int t = ini.value(QStringLiteral("Ordwell/Time")).toString().trimmed().toInt(&ok);
    // Any whole number is taken, 0 included; only a missing or non-numeric value gives 10.
    m_time = ok ? t : 10;
    // A server that stops answering costs the counter this long, no more.
    const int limit = ini.value(QStringLiteral("Ordwell/DbTimeout")).toString().trimmed().toInt(&ok);
    // Unlike the waiting time, this must be above zero: "8" gives 8, while "0", "-3" and "abc" all
    // give 5.
    m_limit = ok && limit > 0 ? limit : 5;
    // Both handlers get the limit now, because the batch type that picks one of them is only known
    // later.
    m_db.setTimeLimit(m_limit);
    m_mysql.setTimeLimit(m_limit);
    GetLogFile();
}

// Nothing is opened here. The values are only compared with the open connection at the next check,
// so batches with the same values can share it.
void CYsCheck::YsdaClear(int type, const QString &connection, const QString &user, const QString &password,
                         const QString &storeNo, const QString &shopNo)
{
    m_type = type;
    m_ds = connection;
    m_user = user;
    m_pwd = password;
    m_dpNo = storeNo;
    m_entId = shopNo;
    m_lines.clear();
}

// The braces fill SaleLine by position, so the order here must follow its fields. Trimming matters
// for the record step, which compares these values with those queued at the audit: padding on one
// side only would make a sale look changed.
void CYsCheck::CheckRx2(const QString &formNo, const QString &saleDate, const QString &approvalNo,
                        const QString &genericName, const QString &mediId, const QString &dosageForm,
                        const QString &spec, const QString &unit, const QString &quantity, const QString &salePrice)
{
    m_lines << SaleLine{formNo.trimmed(),     saleDate.trimmed(), approvalNo.trimmed(), genericName.trimmed(),
                        mediId.trimmed(),     dosageForm.trimmed(), spec.trimmed(),      unit.trimmed(),
                        quantity.trimmed(),   salePrice.trimmed()};
}

// The price stays empty, which does not hinder a later match, since the lookup of queued lines
// ignores it.
void CYsCheck::CheckRX(const QString &formNo, const QString &saleDate, const QString &approvalNo,
                       const QString &genericName, const QString &mediId, const QString &dosageForm,
                       const QString &spec, const QString &unit, const QString &quantity)
{
    CheckRx2(formNo, saleDate, approvalNo, genericName, mediId, dosageForm, spec, unit, quantity, QString());
}

QString CYsCheck::GetVer()
{
    return QStringLiteral("1.0.2.1");
}

// Logs first, so the failure is kept even when neither a messenger nor a window can show it.
void CYsCheck::show(const QString &text, bool warning)
{
    LogPrintf(1, text);
    if (m_messenger) {
        m_messenger(text, warning);
        return;
    }
    // The counter may call inside its sale transaction: the box does not
    // wait for the user, it stays on screen until closed.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())
        && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        // Widgets may only be made on the application's own thread. Without an application object
        // the cast gives null and the test stops before asking for its thread.
        auto *box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("错误"), text);
        // Nobody keeps a pointer to the box, so it has to free itself when the user closes it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }
}

// Depends on connectBatch setting m_handler before it connects; that way a time limit that runs
// out during the connect is reported as well.
QString CYsCheck::failureText(const QString &text) const
{
    if (m_handler && m_handler->timedOut())
        return QStringLiteral("数据库服务器在%1秒内没有应答!").arg(m_limit);
    return text;
}

// The text differs from the one passed in only when a time limit ran out, so that case is shown as
// a warning and a plain table error as information.
QString CYsCheck::tableFailed(const QString &text)
{
    const QString shown = failureText(text);
    show(shown, shown != text);
    return Failed;
}

std::function<int(const ApothecaryCallback &)> CYsCheck::apothecaryReader(int type, const QString &ds,
                                                                          const QString &user,
                                                                          const QString &password, int timeLimit)
{
    // One connection for the reader's life, opened at its first read (on
    // the worker's thread) and again after a failure.
    if (type == 3 || type == 4) {
        // A std::function must be copyable, so the handler is held by a shared pointer: copies of
        // the reader use the same connection, and the last one frees it.
        auto h = std::make_shared<CDBHandler>(QStringLiteral("Ordwell"));
        h->setKind(type);
        h->setTimeLimit(timeLimit);
        return [h, ds, user, password](const ApothecaryCallback &callback) {
            if (!h->isOpenFor(ds, user, password) && !h->Open(ds, user, password))
                return 0;
            const int ok = h->GetApothecary(callback);
            // Closing after a failed read makes isOpenFor fail at the next call, which then opens
            // a new connection.
            if (!ok)
                h->Close();
            return ok;
        };
    }
    if (type == 5 || type == 6) {
        auto h = std::make_shared<CMySqlDBHandler>();
        h->setTimeLimit(timeLimit);
        return [h, ds, user, password](const ApothecaryCallback &callback) {
            // The text before "::" and the text after it are passed on apart: "host1::db1" has the
            // mark at 5 and gives "host1" and "db1". A missing mark (-1) or an empty first part
            // (0) counts as a failed read.
            const qsizetype sep = ds.indexOf(QStringLiteral("::"));
            if (sep <= 0 || !h->DriverConnect(ds.left(sep), user, password, ds.mid(sep + 2)))
                return 0;
            const int ok = h->GetApothecaryByMySql(callback);
            if (!ok)
                h->close();
            return ok;
        };
    }
    // Calling an empty std::function throws, so a caller has to test the reader before using it.
    return {};
}

// One lookup covers the whole batch. The flags 1 and 0 for two lines give n = 2 and p = 1; after a
// failure both stay 0.
bool CYsCheck::countLines(CAuditHandler &h, int &n, int &p)
{
    n = 0;
    p = 0;
    QStringList approvalNos;
    for (const SaleLine &l : m_lines)
        approvalNos << l.GoodsPzwh;
    QList<int> flags;
    if (!h.IsRecipeAll(approvalNos, flags))
        return false;
    n = int(flags.size());
    for (int f : flags)
        p += f;
    return true;
}

CAuditHandler *CYsCheck::connectBatch(QString &failed)
{
    m_connectFailed = false;
    // A time limit that ran out in an earlier call would otherwise be blamed for a new, different
    // failure.
    m_db.clearTimedOut();
    m_mysql.clearTimedOut();
    m_handler = nullptr;
    // Set in advance for the failing branches below; only a type without a database replaces it
    // with an empty answer.
    failed = Failed;
    switch (m_type) {
    case 1:
    case 2:
    {
        // No Oracle client on this platform: the connection always fails.
        // The log names the server, the database and the user, never the
        // whole connection text (it may hold a password).
        QString server = m_ds, database, port;
        if (m_ds.contains(QLatin1Char('=')))
            CDBHandler::parseConnText(m_ds, server, database, port);
        LogPrintf(1, QStringLiteral("CDBHandler::Open(%1,%2,%3) failed! (没有 Oracle 客户端)").arg(server, database, m_user));
    }
        show(QStringLiteral("oracle数据库连接失败!"), true);
        m_connectFailed = true;
        return nullptr;
    case 3:
    case 4:
        // One handler serves types 3 and 4, so the kind is set for each batch before the
        // connection is checked or opened.
        m_db.setKind(m_type);
        // The connection is kept between calls for the same values: opening
        // one for every call would cost the counter more than the audit.
        m_handler = &m_db;
        if (!m_db.isOpenFor(m_ds, m_user, m_pwd) && !m_db.Open(m_ds, m_user, m_pwd)) {
            show(failureText(QStringLiteral("sqlserver数据库连接失败!")), true);
            m_connectFailed = true;
            return nullptr;
        }
        return &m_db;
    case 5:
    case 6: {
        const qsizetype sep = m_ds.indexOf(QStringLiteral("::"));
        // Set before connecting so that failureText can ask this handler about a time limit.
        m_handler = &m_mysql;
        if (sep <= 0 || !m_mysql.DriverConnect(m_ds.left(sep), m_user, m_pwd, m_ds.mid(sep + 2))) {
            if (sep <= 0)
                LogPrintf(1, QStringLiteral("CODBCDatabase::DriverConnect failed: 连接值没有“::”"));
            show(failureText(QStringLiteral("mysql数据库连接失败!")), true);
            m_connectFailed = true;
            return nullptr;
        }
        return &m_mysql;
    }
    default:
        // An unknown type, such as 0 or 7, is no connection failure: the answer is empty, nothing
        // is shown and connectFailed stays false.
        failed.clear();
        return nullptr;
    }
}

QString CYsCheck::YsdaCheck()
{
    QString failed;
    CAuditHandler *handler = connectBatch(failed);
    if (!handler)
        return failed;
    // Only types 3 to 6 get this far, so 3 and 5 audit while 4 and 6 record.
    const QString answer = m_type % 2 == 1 ? audit(*handler) : record(*handler);
    // After a failed table operation the next call starts on a new
    // connection, in case this one was lost.
    if (answer == Failed) {
        if (handler == &m_db)
            m_db.Close();
        else
            m_mysql.close();
    }
    return answer;
}

// Uses the connection values of the last YsdaClear but not its lines; odd and even types act alike
// here.
QString CYsCheck::YsdaWithdraw(const QString &formNo)
{
    QString failed;
    CAuditHandler *handler = connectBatch(failed);
    if (!handler)
        return failed;
    const QString bill = formNo.trimmed();
    if (!handler->WithdrawQueue(bill)) {
        if (handler == &m_db)
            m_db.Close();
        else
            m_mysql.close();
        return tableFailed(QStringLiteral("数据库表MessageQueue出错!"));
    }
    LogPrintf(1, QStringLiteral("撤回:%1").arg(bill));
    return QStringLiteral("0*+**+*");
}

// With prescription lines the answer comes from the window, which also does the counting and
// queueing; without them both happen here at once.
QString CYsCheck::audit(CAuditHandler &h)
{
    int n = 0, p = 0;
    if (!countLines(h, n, p))
        return tableFailed(QStringLiteral("数据库表Recipeethicals出错!"));
    if (p > 0) {
        QString answer;
        if (const AuditWindowHook &hook = auditWindowHook()) {
            AuditWindowRequest req;
            req.lines = m_lines;
            req.lineCount = n;
            req.recipeCount = p;
            req.dpNo = m_dpNo;
            req.hostFolder = m_hostFolder;
            req.waitSeconds = m_time;
            req.handler = &h;
            req.readApothecaries = apothecaryReader(m_type, m_ds, m_user, m_pwd, m_limit);
            // Holds this object, unlike the reader above, so the window may call it only while the
            // object lives.
            req.show = [this](const QString &text, bool warning) {
                const QString shown = failureText(text);
                show(shown, warning || shown != text);
            };
            answer = hook(req);
        } else {
            // No audit window on this system yet: nobody can confirm the sale.
            answer = QStringLiteral("5*+**+*");
        }
        // A confirmed answer carries the pharmacist's identity number, so the log gets the masked
        // form and the caller the full one.
        LogPrintf(1, QStringLiteral("返回值:%1").arg(AuditCodec::maskedAnswer(answer)));
        return answer;
    }
    if (m_lines.isEmpty())
        return QStringLiteral("11*+**+*");
    // The first line's bill number stands for the whole batch; the empty check above must come
    // first, as first() needs an element.
    const QString sellNo = m_lines.first().StoreNo;
    const QString date = today();
    LogPrintf(1, QStringLiteral("时间：%1").arg(date));
    // Counted and queued in one transaction: one commit for the audit.
    CAuditHandler::QueueFailure failure = CAuditHandler::QueueFailure::None;
    if (!h.CheckRecordAndQueue(m_dpNo, date, n, 0, sellNo, m_lines, &failure)) {
        switch (failure) {
        case CAuditHandler::QueueFailure::Lines:
            return tableFailed(QStringLiteral("数据库表MessageQueueInfo出错!"));
        case CAuditHandler::QueueFailure::Queue:
            return tableFailed(QStringLiteral("数据库表MessageQueue出错!"));
        case CAuditHandler::QueueFailure::None:
            // A failure that names no queue table came from the counting step, hence the AuditInfo
            // text below.
            break;
        }
        return tableFailed(QStringLiteral("数据库表AuditInfo错误!"));
    }
    const QString answer = QStringLiteral("0*+**+*");
    LogPrintf(1, QStringLiteral("返回值:%1").arg(answer));
    return answer;
}

// Compares the sale with its queued audit. A prescription sale that was never queued (7) or has
// changed since (8) is refused uncounted; a plain sale is counted either way.
QString CYsCheck::record(CAuditHandler &h)
{
    if (m_lines.isEmpty())
        return QStringLiteral("7*+**+*");
    const QString sellNo = m_lines.first().StoreNo;
    const QString date = today();
    int n = 0, p = 0;
    if (!countLines(h, n, p))
        return tableFailed(QStringLiteral("数据库表Recipeethicals出错!"));
    QString name, id;
    int queued = 0;
    if (!h.IsHaveSellNo(sellNo, name, id, queued))
        return tableFailed(QStringLiteral("数据库表MessageQueue出错!"));
    bool matches = queued == 1;
    // The lines are looked up only when the bill is queued; otherwise the sale cannot match.
    if (matches) {
        int found = 0;
        if (!h.IsHaveSellInfoAll(m_lines, found))
            return tableFailed(QStringLiteral("数据库表MessageQueueInfo出错!"));
        matches = found == 1;
    }
    QString answer;
    if (p > 0) {
        if (!queued)
            return QStringLiteral("7*+**+*");
        if (!matches)
            return QStringLiteral("8*+**+*");
        if (!h.SellRecord(m_dpNo, date, n, n, p, sellNo))
            return tableFailed(QStringLiteral("数据库表AuditInfo出错!"));
        // Both values go in with one arg call, so a name that contains "%2" is not filled in
        // again.
        answer = QStringLiteral("9*+*%1*+*%2").arg(name, id);
    } else {
        // A plain sale of 2 lines passes 2 as matched when the queue agrees and 0 when it does
        // not, but is still recorded.
        if (!h.SellRecord(m_dpNo, date, n, matches ? n : 0, 0, sellNo))
            return tableFailed(QStringLiteral("数据库表AuditInfo出错!"));
        answer = QStringLiteral("6*+**+*");
    }
    LogPrintf(1, QStringLiteral("返回值:%1").arg(AuditCodec::maskedAnswer(answer)));
    return answer;
}
