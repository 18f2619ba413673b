#include "FdQhReportServer.h"
#include "Connection.h"
#include "DataInitTables.h"
#include "DbError.h"
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"

#include <QDate>

namespace {
const QString Sub = QStringLiteral("fdqhreport");

// The start of last calendar month and of this one, per engine; the view is
// made on the engine it runs on.
QString lastMonthRange(Engine e, const QString &column)
{
    if (e == Engine::Postgres)
        return QStringLiteral("%1 >= date_trunc('month', LOCALTIMESTAMP) - INTERVAL '1 month' "
                              "AND %1 < date_trunc('month', LOCALTIMESTAMP)")
            .arg(column);
    // Stored times are texts beginning "yyyy-MM-dd": compared with the bare days.
    return QStringLiteral("%1 >= date('now', 'localtime', 'start of month', '-1 month') "
                          "AND %1 < date('now', 'localtime', 'start of month')")
        .arg(column);
}

// A line is fully distributed once what was delivered against it covers what
// was asked for (both in base units). Each line shows once, with the supplier
// and price of the drug's last checked receipt up to the line's time (none
// for a drug not received by then), so a drug bought from another supplier
// since gives its later lines that supplier; the enquiry is the drug's latest
// quote.
const char *const ReportView = R"SQL(
CREATE VIEW VBrowFdQhReport AS
SELECT F.FdOrderFormNo AS "请货单号", F.CreateDate AS "请货时间", COALESCE(FI.FdName, F.FdID) AS "请货分店",
       COALESCE(US.UserName, F.UserID) AS "请货人", D.MediID AS "药品编码", COALESCE(M.HelpWord2, '') AS "店内码",
       COALESCE(M.MediName, D.MediID) AS "药品名称", COALESCE(M.Spec, '') AS "规格",
       COALESCE(FA.FactoryName, '') AS "生产厂家", COALESCE(U.UnitName, D.UnitID) AS "单位",
       D.Quantity AS "订货数量",
       CASE WHEN D.baseJhquan >= D.baseconvert THEN '配货完成'
            WHEN D.baseJhquan > 0 THEN '部分配货' ELSE '缺货' END AS "缺货情况",
       COALESCE(G.GHSName, '') AS "供货商", COALESCE(G.LinkMan, '') AS "联系人", COALESCE(G.Telephone, '') AS "联系电话",
       COALESCE((SELECT D3.JHPrice %2 LIMIT 1), 0) AS "最后进价",
       COALESCE((SELECT D3.JHPrice %2 LIMIT 1), 0) AS "最后一次进价", D.SalePrice AS "零售价",
       COALESCE((SELECT CAST(SUM(SD.BaseConvert) AS BIGINT) FROM FdSaleFormDetail SD
                 INNER JOIN FdSaleForm SF ON SF.Fdid = SD.Fdid AND SF.SaleFormNo = SD.SaleFormNo
                 WHERE SD.MediID = D.MediID AND %1), 0) AS "上月销量",
       COALESCE((SELECT QG.GHSName FROM GhsMediBj Q INNER JOIN GHS QG ON QG.GHSID = Q.GHSID WHERE Q.MediID = D.MediID
                 ORDER BY CASE WHEN Q.BjDate IS NULL THEN 1 ELSE 0 END, Q.BjDate DESC, Q.GHSID, Q.UnitID LIMIT 1), '')
           AS "询价供货商",
       COALESCE((SELECT Q.Price FROM GhsMediBj Q WHERE Q.MediID = D.MediID
                 ORDER BY CASE WHEN Q.BjDate IS NULL THEN 1 ELSE 0 END, Q.BjDate DESC, Q.GHSID, Q.UnitID LIMIT 1), 0)
           AS "询价进价"
FROM FdAcOrderFormDetail D
INNER JOIN FdAcOrderForm F ON F.FdOrderFormNo = D.FdOrderFormNO
LEFT JOIN FdInfo FI ON FI.FdID = F.FdID
LEFT JOIN FdUsers US ON US.Fdid = F.FdID AND US.UserID = F.UserID
LEFT JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN GHS G ON G.GHSID = (SELECT F3.GHSID %2 LIMIT 1)
WHERE F.CheckerID <> ''
)SQL";

// The checked receipt lines of the line's drug up to the line's time, the
// last first (one without a check time counts as the oldest): the supplier
// and the price come from the same receipt line.
const char *const LastReceipt = R"SQL(FROM JHFormDetail D3 INNER JOIN JHForm F3 ON F3.JHFormNO = D3.JHFormNo
          WHERE D3.MediID = D.MediID AND F3.CheckerID <> '' AND (F3.CheckDate IS NULL OR F3.CheckDate <= F.CreateDate)
          ORDER BY CASE WHEN F3.CheckDate IS NULL THEN 1 ELSE 0 END, F3.CheckDate DESC, D3.DetailID DESC)SQL";

// The plan: one line per summary date and drug.
const char *const PlanTables = R"SQL(
CREATE TABLE WcJHdetail (
    creatdate VARCHAR(10) NOT NULL,
    mediid VARCHAR(20) NOT NULL,
    helpword2 VARCHAR(40) NOT NULL DEFAULT '',
    mediname VARCHAR(80) NOT NULL DEFAULT '',
    spec VARCHAR(60) NOT NULL DEFAULT '',
    factoryname VARCHAR(100) NOT NULL DEFAULT '',
    unitname VARCHAR(20) NOT NULL DEFAULT '',
    ghsname VARCHAR(60) NOT NULL DEFAULT '',
    linkman VARCHAR(100) NOT NULL DEFAULT '',
    telephone VARCHAR(100) NOT NULL DEFAULT '',
    quantity BIGINT NOT NULL DEFAULT 0,
    jhprice BIGINT NOT NULL DEFAULT 0,
    saleprice BIGINT NOT NULL DEFAULT 0,
    flag SMALLINT NOT NULL DEFAULT 1,
    PRIMARY KEY (creatdate, mediid)
);
CREATE VIEW VbrowQhHz AS
SELECT creatdate AS "汇总时间", mediid AS "药品编码", helpword2 AS "店内码", mediname AS "药品名称", spec AS "规格",
       factoryname AS "生产厂家", unitname AS "单位", ghsname AS "供货商", linkman AS "联系人", telephone AS "电话",
       jhprice AS "进货价", saleprice AS "零售价", quantity AS "请货数量",
       CASE WHEN flag = 2 THEN '2-已报计划' ELSE '1-未报计划' END AS "计划状态"
FROM WcJHdetail;
)SQL";

// A summary date as stored: "yyyy-MM-dd" whatever form the grid gave it.
QString dayText(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *format : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d", "yyyy/MM/dd"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(format));
        if (d.isValid())
            return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    throw DbError(QStringLiteral("汇总时间[%1]不是有效的日期。").arg(t));
}

// hsp_WcJHdetailAdd(summary date, drug, in-store code, name, specification,
// manufacturer, unit, supplier, contact, telephone, quantity, purchase price,
// retail price): stores one plan line, not yet reported.
ProcResult hsp_WcJHdetailAdd(Connection &c, QVariantList &args)
{
    const QString mediid = Procedures::argText(args, 1).trimmed();
    if (mediid.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空。"));
    QVariantList values{dayText(Procedures::argText(args, 0)), mediid};
    for (int i = 2; i <= 9; ++i)
        values << Procedures::emptyText(Procedures::argText(args, i).trimmed());
    values << Procedures::argMoney(args, 10).toStored() << Procedures::argMoney(args, 11).toStored()
           << Procedures::argMoney(args, 12).toStored();
    c.exec(QStringLiteral("INSERT INTO WcJHdetail (creatdate, mediid, helpword2, mediname, spec, factoryname, unitname, "
                          "ghsname, linkman, telephone, quantity, jhprice, saleprice, flag) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
           values);
    return ProcResult::ok(0);
}

using Col = PrintLayoutServer::DeliveredColumn;

void seedLayout(Connection &c)
{
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("分店请货报表"),
        std::vector<Col>{{"请货分店", 1100, 'L', 'Y'}, {"请货单号", 1500, 'L', 'N'}, {"请货时间", 1900, 'C', 'N'},
                         {"请货人", 800, 'L', 'N'},     {"药品编码", 1000, 'L', 'Y'}, {"店内码", 900, 'L', 'N'},
                         {"药品名称", 1700, 'L', 'S'},  {"规格", 1000, 'L', 'Y'},     {"生产厂家", 1500, 'L', 'Y'},
                         {"单位", 500, 'C', 'Y'},       {"请货数量", 900, 'R', 'Y'},  {"缺货情况", 900, 'L', 'N'},
                         {"零售价", 900, 'R', 'Y'},     {"最后进价", 900, 'R', 'Y'},  {"供货商", 1600, 'L', 'Y'},
                         {"联系人", 800, 'L', 'Y'},     {"联系电话", 1200, 'L', 'Y'}, {"询价进价", 900, 'R', 'N'},
                         {"询价供货商", 1600, 'L', 'N'}});
}

int optionFlag(int option)
{
    return option == 1 || option == 2 ? option : 0;
}
}

namespace FdQhReportServer {

void registerAll()
{
    Migrations::add(Sub, 1, [](Connection &c) {
        c.execScript(QString::fromUtf8(ReportView)
                         .arg(lastMonthRange(c.engine(), QStringLiteral("SF.SaleTime")), QString::fromUtf8(LastReceipt)));
    });
    Migrations::add(Sub, 2, QString::fromUtf8(PlanTables));
    Migrations::add(Sub, 3, seedLayout);
    Procedures::add(QStringLiteral("hsp_WcJHdetailAdd"), hsp_WcJHdetailAdd);
    // The plan goes with the business data at data initialisation.
    DataInitTables::addUseData({QStringLiteral("WcJHdetail")});
}

QStringList moneyColumns()
{
    return {QStringLiteral("订货数量"), QStringLiteral("最后进价"), QStringLiteral("最后一次进价"),
            QStringLiteral("零售价"),   QStringLiteral("上月销量"), QStringLiteral("询价进价"),
            QStringLiteral("请货数量")};
}

QStringList planMoneyColumns()
{
    return {QStringLiteral("进货价"), QStringLiteral("零售价"), QStringLiteral("请货数量")};
}

QString stateText(int flag)
{
    return flag == 2 ? QStringLiteral("2-已报计划") : QStringLiteral("1-未报计划");
}

int firstStored(Connection &c, const QVector<PlanLine> &lines)
{
    for (int i = 0; i < lines.size(); ++i) {
        QString day;
        try {
            day = dayText(lines[i].creatdate);
        } catch (const DbError &) {
            continue;   // never stored; the save refuses it
        }
        if (c.scalar(QStringLiteral("SELECT mediid FROM WcJHdetail WHERE creatdate = ? AND mediid = ?"),
                     {day, lines[i].mediid.trimmed()})
                .isValid())
            return i;
    }
    return -1;
}

void savePlan(Connection &c, const QVector<PlanLine> &lines)
{
    Transaction t(c);
    for (const PlanLine &l : lines) {
        QVariantList args{l.creatdate.trimmed(), l.mediid.trimmed(), l.helpword2.trimmed(), l.mediname,
                          l.spec.trimmed(),      l.factory,          l.unit,                l.ghs,
                          l.linkman,             l.telephone,        l.quantity,            l.jhprice,
                          l.saleprice};
        Procedures::call(c, QStringLiteral("hsp_WcJHdetailAdd"), args);
    }
    t.commit();
}

CommitOutcome settleFailedSave(Connection &c, const QVector<PlanLine> &lines)
{
    if (lines.isEmpty())
        return CommitOutcome::NotStored;
    const QString mediid = lines[0].mediid.trimmed();
    const QString day = dayText(lines[0].creatdate);   // the save stored none with another form
    const CommitOutcome byDrug = c.settleFailedCommit(QStringLiteral("WcJHdetail"), QStringLiteral("mediid"), mediid);
    try {
        if (c.isOpen()
            && c.scalar(QStringLiteral("SELECT mediid FROM WcJHdetail WHERE creatdate = ? AND mediid = ?"), {day, mediid})
                   .isValid())
            return CommitOutcome::Stored;
    } catch (const DbError &) {
        return CommitOutcome::Unknown;
    }
    if (byDrug != CommitOutcome::Stored)
        return byDrug;
    // Found only under another summary date: that says nothing of this one,
    // except on the server engine, where a line not seen now never turns up.
    return c.engine() == Engine::Postgres ? CommitOutcome::NotStored : CommitOutcome::Unknown;
}

RowSet browsePlan(Connection &c, const QString &date, int option)
{
    const int flag = optionFlag(option);
    QString sql = QStringLiteral("SELECT * FROM VbrowQhHz WHERE 汇总时间 = ?");
    QVariantList args{date};
    if (flag != 0) {
        sql += QStringLiteral(" AND 计划状态 = ?");
        args << stateText(flag);
    }
    return c.query(sql + QStringLiteral(" ORDER BY 药品编码"), args).withMoney(planMoneyColumns());
}

int clearPlan(Connection &c, const QString &date, int option)
{
    const int flag = optionFlag(option);
    Transaction t(c);
    const int n = flag == 0
        ? c.exec(QStringLiteral("DELETE FROM WcJHdetail WHERE creatdate = ?"), {date})
        : c.exec(QStringLiteral("DELETE FROM WcJHdetail WHERE creatdate = ? AND flag = ?"), {date, flag});
    t.commit();
    return n;
}

int setPlanFlag(Connection &c, const QString &date, const QString &mediid, int flag)
{
    Transaction t(c);
    const int n = c.exec(QStringLiteral("UPDATE WcJHdetail SET flag = ? WHERE creatdate = ? AND mediid = ?"),
                         {flag, date.trimmed(), mediid.trimmed()});
    t.commit();
    return n;
}

}
