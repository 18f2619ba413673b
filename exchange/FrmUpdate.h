#pragma once
// The exchange frame of the reminder window's tab "数据更新": the upload of
// this store's bills, stock, users and closings to the head office, the
// re-send of a range of days, and the download of the head office's master
// data, prices, settings and tasks, with one progress bar and label.
#include "BranchDownload.h"
#include "BranchUpload.h"

#include <QWidget>
#include <functional>

class Connection;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

class FrmUpdate : public QWidget {
    Q_OBJECT
public:
    explicit FrmUpdate(QWidget *parent = nullptr);
    ~FrmUpdate() override;

    // The upload frame "数据上传".
    QGroupBox *FraSend;
    QCheckBox *ChkSendQh;
    QCheckBox *ChkTrans;
    QCheckBox *ChkSale;
    QCheckBox *ChkSaleTh;
    QCheckBox *ChkStock;
    QCheckBox *ChkZpInfo;
    QCheckBox *ChkUserInfo;
    QCheckBox *ChkSyyJs;
    QCheckBox *ChkDayJsInfo;
    QCheckBox *ChkStockJs;
    QCheckBox *ChkLoss;
    QPushButton *CmdSendDate;
    QLabel *Label2;
    QDateEdit *DtpReSendFrom;
    QLabel *Label3;
    QDateEdit *DtpReSendTo;
    QPushButton *CmdReSend;

    // The download frame "数据下载".
    QGroupBox *FraAccept;
    QCheckBox *chkMediInfo;
    QCheckBox *chkMediPrice;
    QCheckBox *chkTcMedi;
    QCheckBox *chkMediType;
    QCheckBox *chkClient;
    QCheckBox *chkFactory;
    QCheckBox *chkGhs;
    QCheckBox *chkFdInfo;
    QCheckBox *ChkRw;
    QLabel *Label1;
    QDateEdit *DtpRw;
    QCheckBox *chkHyr;
    QCheckBox *chkSystemSet;
    QCheckBox *ChkMediSaleDj;
    QCheckBox *ChkMediChangePrice;
    QPushButton *Command1;
    QPushButton *Command2;

    QProgressBar *pgbJd;
    QLabel *lblName;

    // The box of an upload kind.
    QCheckBox *box(BranchUpload::Kind kind) const;
    // The box of a download kind.
    QCheckBox *box(BranchDownload::Box kind) const;

public slots:
    void CmdSendDate_Click();
    void CmdReSend_Click();
    void Command1_Click();
    void Command2_Click();
    void chkHyr_Click();
    void ChkRw_Click();

private:
    struct SendKind {
        BranchUpload::Kind kind;
        QCheckBox *box;
        QString table;   // the local table, named in the error log
    };
    struct AcceptKind {
        BranchDownload::Box kind;
        QCheckBox *box;
    };

    // Starts a run: the buttons off, the main connection open, `head` opened
    // to the head office from the remote settings; false (buttons on again)
    // after saying so.
    bool startRun(Connection &head);
    // Sends the ticked kinds of one day again; false after logging a failure.
    bool ReSendDay(Connection &head, const QVector<BranchUpload::Kind> &kinds, const QDate &day);
    BranchDownload::Options downloadOptions();
    void runDownload(const std::function<QStringList(Connection &, BranchDownload::Options &)> &run);
    // What a run shows while a table moves.
    void showProgress(const QString &label, int value, int maximum);
    void endProgress();
    // The buttons stay off while a run is under way.
    void setBusy(bool busy);
    // The window-side copies of downloaded tables are read again.
    void reloadAfterDownload(const QSet<BranchDownload::Box> &boxes);

    QVector<SendKind> m_send;
    QVector<AcceptKind> m_accept;
    bool m_busy = false;
};
