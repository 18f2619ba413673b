#pragma once
// "药师审核": the window a pharmacist confirms a prescription sale in, by
// fingerprint or by hand. Opened modally by the audit library for a sale
// with prescription lines; its result text is the audit's answer.
#include "AuditWindowHook.h"
#include "FingerPicture.h"
#include "FingerprintCompareThread.h"

#include <QDialog>
#include <QPointer>

class QListWidget;
class QPushButton;
class QTableWidget;

class CAuditDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAuditDlg(const AuditWindowRequest &request, QWidget *parent = nullptr);
    ~CAuditDlg() override;

    // Loads the libraries, fills the list, counts the audit and starts the
    // worker; false (result "10*+**+*") when the counters could not be written.
    bool OnInitDialog();
    QString result() const { return m_result; }

    // The button handlers.
    void OnConfirm();
    void OnCancelAudit();
    void OnStartCompare();
    void OnFingerMatched();

    QTableWidget *lineList() const { return m_list; }
    QListWidget *statusList() const { return m_status; }
    QPushButton *confirmButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *compareButton() const { return m_compare; }
    const CFingerPicture &picture() const { return m_picture; }
    // How long the window waits for its worker when it goes.
    static constexpr int WorkerWaitMs = 3000;

    // Runs the window for an audit: its answer.
    static QString run(const AuditWindowRequest &request);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

private:
    void startWorker();
    void stopWorker();
    void resetStatus();
    void finish(const QString &result, bool confirmed);
    void report(const QString &text, bool warning);

    AuditWindowRequest m_request;
    QString m_date;
    QString m_result;
    int m_matchState = 2;
    QString ApothecaryName, ApothecaryId;
    bool m_done = false;
    std::shared_ptr<CompareFlags> m_flags = std::make_shared<CompareFlags>();
    std::shared_ptr<fpreader::FpReader> m_reader;
    FingerprintEntries m_entries;
    QPointer<FingerprintCompareThread> m_worker;
    CFingerPicture m_picture;

    QTableWidget *m_list = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_compare = nullptr;
    QListWidget *m_status = nullptr;
};
