#pragma once
// The prescription audit and pharmacist attendance of the retail counter:
// the libraries "Ordwell" and "Pharvex" loaded from the program folder, one
// object of each made on first use and kept for the run.
#include <QString>

#include <memory>

class IYsApoCheck;
class QLibrary;
class RowSet;
class IYsCheck;

class SaleAudit {
public:
    static SaleAudit &instance();

    // Before the commit: true when the audit service passes the bill's
    // prescription lines (answers 0, 2, 6, 9). A missing library or any error
    // is a refusal ("处方审核失败！" shown, the path in "Error.txt").
    // The audit may wait for a pharmacist: callers run it before their write
    // transaction opens. Called inside one all the same, the box waits: the
    // caller shows it with ShowPendingMessage once the transaction has ended.
    bool AuditSaleLines(const QString &formNo);
    // The same for lines not stored yet, given as the audit view would give
    // them: the audit of a sale before its transaction opens.
    bool AuditLines(const QString &formNo, const RowSet &rows);
    // After the commit: true when the service records the sale (2, 6, 9);
    // keeps the answer, its code and the pharmacist.
    bool RecordAuditedSale(const QString &formNo);
    // The record step of a committed sale: the service records it, its
    // pharmacist goes on the prescription lines, and the bill's audit mark
    // goes with him in one transaction. False, the mark kept for a later
    // try, when the service could not be asked or failed.
    bool RecordSale(const QString &formNo);
    // What the service still owes the bills this counter audited (their
    // marks in the store): the record of each committed sale, the
    // withdrawal of the queue of each sale that never committed. Run when
    // the counter starts and after each sale; stops at the first failure
    // (the service not reachable), the rest left for the next time. Returns
    // how many were settled.
    int SettleAuditMarks();
    // The name this counter's marks carry: the machine and the program folder.
    static QString station();
    // The attendance button: "考勤初始化失败！" on any error.
    void ApothecaryAttendance();

    // Shows the box held back while a transaction was open, if any.
    void ShowPendingMessage();
    bool hasPendingMessage() const { return !m_pending.isEmpty(); }

    QString lastAnswer() const { return m_answer; }
    QString lastCode() const { return m_code; }
    QString lastPharmacist() const { return m_pharmacist; }

    // The folder the libraries are loaded from: the program's folder unless a
    // test names another. unload() drops the objects so the next use loads
    // afresh; with a name ("Ordwell", "Pharvex") it drops that library's
    // object and unloads the library itself.
    static void setLibraryFolder(const QString &folder);
    static QString libraryPath(const QString &name);
    void unload();
    void unload(const QString &name);

private:
    // The objects live as long as the program: a library may already be
    // gone when static objects are destroyed, so nothing is freed at exit.
    SaleAudit() = default;
    // Runs one batch of the bill's lines; false (with the reason in `error`)
    // when the library or the data fails.
    bool runBatch(int type, const QString &formNo, QString &answer, QString &error, bool &noRows,
                  const RowSet *given = nullptr);
    bool audit(const QString &formNo, const RowSet *rows);
    // Withdraws the queue of a bill whose sale never committed, and its mark.
    bool withdraw(const QString &formNo);
    IYsCheck *ysCheck(QString &error);
    IYsApoCheck *ysApoCheck(QString &error);
    void fail(const QString &message, const QString &routine, const QString &error);

    std::unique_ptr<QLibrary> m_ordwell;
    std::unique_ptr<QLibrary> m_pharvex;
    IYsCheck *m_ysCheck = nullptr;
    void (*m_destroyYsCheck)(IYsCheck *) = nullptr;
    IYsApoCheck *m_ysApoCheck = nullptr;
    void (*m_destroyYsApoCheck)(IYsApoCheck *) = nullptr;
    QString m_answer;
    QString m_code;
    QString m_pharmacist;
    QString m_pending;
    // The last RecordAuditedSale had an answer of the service's (not a
    // failure of the library or of the data).
    bool m_answered = false;
    bool m_settling = false;
};
