#pragma once
// The prescription audit and pharmacist attendance of the retail counter:
// the libraries "Ordwell" and "Pharvex" loaded from the program folder, one
// object of each made on first use and kept for the run.
#include <QString>

class SaleAudit {
public:
    static SaleAudit &instance();

    // Before the commit: true when the audit service passes the bill's
    // prescription lines (answers 0, 2, 6, 9). A missing library or any error
    // is a refusal ("处方审核失败！" shown, the path in "Error.txt").
    bool AuditSaleLines(const QString &formNo);
    // After the commit: true when the service records the sale (2, 6, 9);
    // keeps the answer, its code and the pharmacist.
    bool RecordAuditedSale(const QString &formNo);
    // The attendance button: "考勤初始化失败！" on any error.
    void ApothecaryAttendance();

    QString lastAnswer() const { return m_answer; }
    QString lastCode() const { return m_code; }
    QString lastPharmacist() const { return m_pharmacist; }

private:
    SaleAudit() = default;
    QString m_answer;
    QString m_code;
    QString m_pharmacist;
};
