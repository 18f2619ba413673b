#pragma once
// The head office's copies of one day (2024-01-15) of two branches, 一分店
// 1001 and 二分店 1002: their retail sales and returns go through the real
// upload from a store database of each branch; closings, losses, member gifts
// and the head office's transfers out are written into the copies and tables
// directly. Header only: the branch report window tests share it.
//
// What the day holds (the range 00:00:01 to 23:59:59):
//   一分店  SF1 09:30 member H1, M1 1 × 100 at cost 74.63 (a margin of 25.37 %)
//          SF2 23:59:59 M2 2 × 12 at cost 10; ST1 14:00 returns one M2;
//          SF0 at 00:00:00 and SF3 on the next day lie outside the range
//   二分店  SF1 10:00 M2 1 × 12, returned whole by ST1 11:00 (no sales left)
//   plus one sale of 一分店 today at 12:00, which the day's range leaves out.
#include "BranchUpload.h"
#include "Connection.h"
#include "StoreFixture.h"

#include <QDate>
#include <QDateTime>
#include <QDir>

namespace FdSaleCopies {

using Row = QList<QPair<QString, QVariant>>;

inline const QDate Day(2024, 1, 15);
inline const QString First = QStringLiteral("一分店");
inline const QString Second = QStringLiteral("二分店");

inline QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

inline QVariant money(const char *text)
{
    return StoreFixture::m(text).toStored();
}

// Boxes (盒x10板x12片) as stored counts of tablets.
inline QVariant boxesInTablets(const char *boxes)
{
    return (StoreFixture::m(boxes) * 120).toStored();
}

// One row into a table by named columns (the test's own names).
inline void put(Connection &c, const QString &table, const Row &cols)
{
    QStringList names, marks;
    QVariantList values;
    for (const auto &col : cols) {
        names << col.first;
        marks << QStringLiteral("?");
        values << col.second;
    }
    c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
               .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
           values);
}

// A checked one-line sale of the branch.
inline void sale(Connection &c, const QString &no, const QDateTime &time, const QString &hyid, const QString &medi,
                 const char *price, const char *qty, const char *cost, const char *amount)
{
    put(c, QStringLiteral("SaleForm"),
        Row{{"SaleFormNo", no}, {"TotalMoney", money(amount)}, {"PayMoney", money(amount)}, {"ChargeMoney", money("0")},
            {"DiscountMoney", money("0")}, {"EraseMoney", money("0")}, {"UserID", "0002"}, {"SalerID", "0002"},
            {"StockID", "01"}, {"SaleTime", time}, {"saletype", "0"}, {"Hyid", hyid.isNull() ? QStringLiteral("") : hyid}, {"CheckerID", "0002"},
            {"CheckDate", time}});
    put(c, QStringLiteral("SaleFormDetail"),
        Row{{"SaleFormNo", no}, {"MediID", medi}, {"BatchNo", "B1"}, {"UnitID", "HE"}, {"CostPrice", money(cost)},
            {"SalePrice", money(price)}, {"Quantity", money(qty)}, {"DiscountRate", money("100")},
            {"Amount", money(amount)}, {"StockID", "01"}, {"SalerID", ""}, {"BaseConvert", money(qty)},
            {"MinConvert", boxesInTablets(qty)}});
}

// A checked one-line return of the branch.
inline void saleReturn(Connection &c, const QString &no, const QDateTime &time, const QString &medi, const char *price,
                       const char *qty, const char *cost, const char *amount)
{
    put(c, QStringLiteral("SaleTHForm"),
        Row{{"SaleTHFormNo", no}, {"THMoney", money(amount)}, {"UserID", "0002"}, {"SalerThID", "0002"},
            {"StockID", "01"}, {"THTime", time}, {"saletype", "4"}, {"Hyid", ""}, {"CheckerID", "0002"},
            {"CheckDate", time}, {"Checkerout", "1"}});
    put(c, QStringLiteral("SaleTHFormDetail"),
        Row{{"SaleTHFormNo", no}, {"MediID", medi}, {"BatchNo", "B1"}, {"UnitID", "HE"}, {"CostPrice", money(cost)},
            {"THPrice", money(price)}, {"Quantity", money(qty)}, {"Amount", money(amount)}, {"THStockID", "01"},
            {"THSalerID", "0002"}, {"BaseConvert", money(qty)}, {"MinConvert", boxesInTablets(qty)}});
}

// A closing of a store with its items (name, amount), written into the copies.
inline void closing(Connection &c, const QString &kind, const QString &fd, const QString &no,
                    const QList<QPair<QString, const char *>> &items)
{
    put(c, QStringLiteral("Fd%1Form").arg(kind),
        Row{{"Fdid", fd}, {kind + QStringLiteral("FormNo"), no}, {"JsDateFrom", at("2024-01-15 08:00:00")},
            {"JsDateTo", at("2024-01-15 22:00:00")}, {"UserId", "0002"}, {"CreateDate", Day}});
    int id = 0;
    for (const auto &item : items)
        put(c, QStringLiteral("Fd%1FormDetail").arg(kind),
            Row{{"Fdid", fd}, {"DetailID", ++id}, {kind + QStringLiteral("FormNo"), no}, {"Xmid", item.first},
                {"Xmname", item.first}, {"flag", "b"}, {"je", money(item.second)}});
}

inline void transfer(Connection &c, const QString &no, const QString &toFd, bool checked, int voided,
                     const QString &medi, const char *qty, const char *batchMoney)
{
    put(c, QStringLiteral("FdTransForm"),
        Row{{"TransFormNo", no}, {"FromStockID", "01"}, {"FromFd", "1000"}, {"ToFd", toFd}, {"UserID", "0002"},
            {"CreateDate", at("2024-01-15 07:00:00")}, {"CheckerID", checked ? "0002" : ""},
            {"CheckDate", checked ? QVariant(at("2024-01-15 08:00:00")) : QVariant()}, {"ZfFlag", voided}});
    put(c, QStringLiteral("FdTransFormDetail"),
        Row{{"TransFormNo", no}, {"MediID", medi}, {"BatchNo", "B1"}, {"UnitID", "HE"}, {"Quantity", money(qty)},
            {"SalePrice", money("12")}, {"BatchPrice", money("9")}, {"CostPrice", money("10")},
            {"BatchMoney", money(batchMoney)}, {"UsefulDate", "2028-06-30"}, {"FromStockID", "01"}});
}

// The head office's own rows: stores, drugs, users, the member and the commission.
inline void seedHead(Connection &c)
{
    StoreFixture::seedUnitsAndUser(c);
    StoreFixture::addDrug(c, QStringLiteral("M1"),
                          {{QStringLiteral("HelpWord2"), QStringLiteral("D01")}, {QStringLiteral("LsGz"), QStringLiteral("柜A")},
                           {QStringLiteral("Tcbl"), money("10")}});
    StoreFixture::addDrug(c, QStringLiteral("M2"), {{QStringLiteral("HelpWord2"), QStringLiteral("D02")}});
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    for (const Row &fd : {Row{{"FdID", "1000"}, {"FdName", "总店"}, {"FdType", 1}},
                          Row{{"FdID", "1001"}, {"FdName", First}, {"FdType", 0}},
                          Row{{"FdID", "1002"}, {"FdName", Second}, {"FdType", 0}},
                          Row{{"FdID", "2001"}, {"FdName", "加盟一店"}, {"FdType", 2}}})
        put(c, QStringLiteral("FdInfo"), fd);
    for (const char *fd : {"1001", "1002"})
        put(c, QStringLiteral("FdUsers"), Row{{"Fdid", fd}, {"UserID", "0002"}, {"UserName", "李四"}, {"Enable", 1}});
    put(c, QStringLiteral("HyInfo"), Row{{"HyID", "H1"}, {"HyName", "王五"}, {"HyJf", money("300")}});
    put(c, QStringLiteral("DeductMedi"),
        Row{{"MediID", "M1"}, {"UnitID", "HE"}, {"DeductMoney", money("2")}, {"StartTime", QDate(2024, 1, 1)}});
}

// The branches' sales and returns, uploaded from a store database of each
// branch (`branch1001`, `branch1002`, migrated and empty) to `head`.
inline void uploadSales(Connection &head, Connection &branch1001, Connection &branch1002, const QString &sendFolder)
{
    QDir().mkpath(sendFolder);
    Connection &a = branch1001;
    sale(a, QStringLiteral("SF0"), at("2024-01-15 00:00:00"), QString(), QStringLiteral("M2"), "12", "1", "10", "12");
    sale(a, QStringLiteral("SF1"), at("2024-01-15 09:30:00"), QStringLiteral("H1"), QStringLiteral("M1"), "100", "1",
         "74.63", "100");
    sale(a, QStringLiteral("SF2"), at("2024-01-15 23:59:59"), QString(), QStringLiteral("M2"), "12", "2", "10", "24");
    sale(a, QStringLiteral("SF3"), at("2024-01-16 00:00:00"), QString(), QStringLiteral("M2"), "12", "1", "10", "12");
    sale(a, QStringLiteral("SFT"), QDateTime(QDate::currentDate(), QTime(12, 0)), QString(), QStringLiteral("M1"), "100",
         "1", "74.63", "100");
    saleReturn(a, QStringLiteral("ST1"), at("2024-01-15 14:00:00"), QStringLiteral("M2"), "12", "1", "10", "12");
    Connection &b = branch1002;
    sale(b, QStringLiteral("SF1"), at("2024-01-15 10:00:00"), QString(), QStringLiteral("M2"), "12", "1", "10", "12");
    saleReturn(b, QStringLiteral("ST1"), at("2024-01-15 11:00:00"), QStringLiteral("M2"), "12", "1", "10", "12");
    for (auto [branch, id] : {std::pair<Connection *, const char *>{&a, "1001"}, {&b, "1002"}})
        for (BranchUpload::Kind k : {BranchUpload::Kind::Sale, BranchUpload::Kind::SaleTh})
            BranchUpload::uploadKind(*branch, head, QString::fromLatin1(id), k, Day, sendFolder);
}

// Closings, losses, member gifts and transfers out, straight into the head
// office's copies and tables.
inline void seedCopies(Connection &c)
{
    closing(c, QStringLiteral("StockJs"), QStringLiteral("1001"), QStringLiteral("SJ1"), {});
    put(c, QStringLiteral("FdStockJsFormDetail"),
        Row{{"Fdid", "1001"}, {"DetailID", 1}, {"StockJsFormNo", "SJ1"}, {"StockName", "零售库"}, {"MediId", "M1"},
            {"UnitName", "盒"}, {"StockQuan", money("5")}, {"SaleQuan", money("1")}, {"SaleMoney", money("100")}});
    put(c, QStringLiteral("FdStockJsFormDetail"),
        Row{{"Fdid", "1001"}, {"DetailID", 2}, {"StockJsFormNo", "SJ1"}, {"StockName", "零售库"}, {"MediId", "M2"},
            {"UnitName", "盒"}, {"StockQuan", money("10")}, {"SaleQuan", money("2")}, {"SaleMoney", money("24")}});
    closing(c, QStringLiteral("DayJs"), QStringLiteral("1001"), QStringLiteral("RJ1"),
            {{QStringLiteral("销售金额"), "124"}, {QStringLiteral("退货金额"), "12"}});
    closing(c, QStringLiteral("UserJs"), QStringLiteral("1002"), QStringLiteral("UJ1"), {{QStringLiteral("现金"), "12"}});

    // A loss at 一分店, an overflow at 二分店.
    put(c, QStringLiteral("FdLossForm"),
        Row{{"Fdid", "1001"}, {"FormNo", "LS1"}, {"TypeID", 0}, {"StockID", "01"},
            {"CreateDate", at("2024-01-15 12:00:00")}, {"CheckerID", "0002"}});
    put(c, QStringLiteral("FdLossFormDetail"),
        Row{{"Fdid", "1001"}, {"FormNo", "LS1"}, {"Seq", 1}, {"MediID", "M1"}, {"BatchNo", "B1"}, {"UnitID", "HE"},
            {"Quantity", money("1")}, {"CostPrice", money("74.63")}, {"usefuldate", QDate(2028, 6, 30)}});
    put(c, QStringLiteral("FdLossForm"),
        Row{{"Fdid", "1002"}, {"FormNo", "LS2"}, {"TypeID", 1}, {"StockID", "01"},
            {"CreateDate", at("2024-01-15 12:00:00")}, {"CheckerID", "0002"}});
    put(c, QStringLiteral("FdLossFormDetail"),
        Row{{"Fdid", "1002"}, {"FormNo", "LS2"}, {"Seq", 1}, {"MediID", "M2"}, {"BatchNo", "B1"}, {"UnitID", "HE"},
            {"Quantity", money("2")}, {"CostPrice", money("10")}, {"usefuldate", QDate(2028, 6, 30)}});

    put(c, QStringLiteral("FdZpZcForm"),
        Row{{"Fdid", "1001"}, {"BSFormNO", "ZC1"}, {"Hyid", "H1"}, {"Totalzpjf", money("50")},
            {"CreateDate", at("2024-01-15 16:00:00")}, {"CheckerID", "0002"}});
    put(c, QStringLiteral("FdZpZcFormDetail"),
        Row{{"Fdid", "1001"}, {"DetailID", 1}, {"BSFormNO", "ZC1"}, {"MediID", "M2"}, {"BatchNo", "B1"},
            {"UnitID", "HE"}, {"BatchPrice", money("10")}, {"Quantity", money("1")}, {"StockID", "01"}});

    // Transfers out: to a branch, to a franchise store, a voided one, one not checked.
    transfer(c, QStringLiteral("TF1"), QStringLiteral("1001"), true, 0, QStringLiteral("M1"), "3", "27");
    transfer(c, QStringLiteral("TF2"), QStringLiteral("2001"), true, 0, QStringLiteral("M2"), "4", "36");
    transfer(c, QStringLiteral("TF3"), QStringLiteral("2001"), true, 1, QStringLiteral("M2"), "5", "45");
    transfer(c, QStringLiteral("TF4"), QStringLiteral("2001"), false, 0, QStringLiteral("M2"), "6", "54");
}

}
