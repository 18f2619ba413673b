#pragma once
// One day's upload files of a branch store, as its upload writes them to
// "Send": checked sales and retail returns with their lines, and the stock
// snapshot. The rows are made in memory and written straight to the files,
// with the columns the upload selects: "Fdid" first, then the branch table's
// columns in order (the stock: "Fdid", "createdate", then Stock's columns).
// Shared by the sudden-death tests and the replay benchmark, so header only.
#include "Connection.h"
#include "ExchangeFile.h"
#include "Money.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>

namespace UploadDayFiles {

// The branch tables' columns of a migrated store database.
struct Tables {
    QVector<Exchange::Column> saleForm, saleDetail, thForm, thDetail, stock;
};

inline Tables branchTables(Connection &c)
{
    Tables t{Exchange::tableColumns(c, QStringLiteral("SaleForm")),
             Exchange::tableColumns(c, QStringLiteral("SaleFormDetail")),
             Exchange::tableColumns(c, QStringLiteral("SaleTHForm")),
             Exchange::tableColumns(c, QStringLiteral("SaleTHFormDetail")),
             Exchange::tableColumns(c, QStringLiteral("Stock"))};
    if (t.saleForm.isEmpty() || t.saleDetail.isEmpty() || t.thForm.isEmpty() || t.thDetail.isEmpty() || t.stock.isEmpty())
        throw DbError(QStringLiteral("the branch tables are missing"));
    return t;
}

// How much one branch sold in the day. Each bill has minLines..maxLines lines.
struct Shape {
    int sales = 20;
    int minLines = 1;
    int maxLines = 8;
    int returns = 3;
    int returnLines = 4;
    int stockRows = 50;
};

// What the files of one branch hold.
struct Written {
    int sales = 0, saleLines = 0, returns = 0, returnLines = 0, stockRows = 0;
};

// The file names, as the upload names them after the branch tables.
inline const QString SaleHead = QStringLiteral("SaleForm");
inline const QString SaleLines = QStringLiteral("SaleFormDetail");
inline const QString ReturnHead = QStringLiteral("SaleTHForm");
inline const QString ReturnLines = QStringLiteral("SaleTHFormDetail");
inline const QString StockFile = QStringLiteral("Stock");

namespace detail {
// A bill number: two letters, the day, a six-digit sequence and the store.
inline QString billNo(const QString &prefix, const QDate &day, int seq, const QString &storeId)
{
    return prefix + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(seq, 6, 10, QLatin1Char('0'))
        + storeId.left(4);
}

// A value for a column the generator gives no meaning: its type's plain value.
inline QVariant plain(Exchange::ColType type, const QDateTime &at)
{
    switch (type) {
    case Exchange::ColType::Text: return QString();
    case Exchange::ColType::Integer: return QVariant::fromValue<qlonglong>(0);
    case Exchange::ColType::Real: return 0.0;
    case Exchange::ColType::Date: return at.date();
    case Exchange::ColType::DateTime: return at;
    case Exchange::ColType::Time: return at.time();
    case Exchange::ColType::Bytes: return QByteArray();
    }
    return {};
}

// Rows in the upload's column order: leading columns, then the table's.
class Builder {
public:
    Builder(const QStringList &lead, const QVector<Exchange::ColType> &leadTypes, const QVector<Exchange::Column> &cols)
    {
        m_names = lead;
        m_types = leadTypes;
        for (const Exchange::Column &c : cols) {
            m_names << c.name;
            m_types << c.type;
        }
        m_lead = int(lead.size());
    }
    // Starts a row of plain values for the table's columns.
    QVector<QVariant> &row(const QVector<QVariant> &lead, const QDateTime &at)
    {
        QVector<QVariant> r(m_names.size());
        for (int i = 0; i < m_lead; ++i)
            r[i] = lead.at(i);
        for (int i = m_lead; i < m_names.size(); ++i)
            r[i] = plain(m_types.at(i), at);
        m_rows.push_back(std::move(r));
        return m_rows.back();
    }
    // Sets a named column of the row when the table has it (compared without case).
    void set(QVector<QVariant> &r, const char *name, const QVariant &v)
    {
        const QString n = QString::fromLatin1(name);
        for (int i = m_lead; i < m_names.size(); ++i)
            if (m_names.at(i).compare(n, Qt::CaseInsensitive) == 0) {
                r[i] = v;
                return;
            }
    }
    void write(const QString &path, const QString &storeId)
    {
        Exchange::WriteExchangeFile(RowSet(m_names, std::move(m_rows)), path, storeId, m_types);
        m_rows.clear();
    }
    int count() const { return int(m_rows.size()); }

private:
    QStringList m_names;
    QVector<Exchange::ColType> m_types;
    QVector<QVector<QVariant>> m_rows;
    int m_lead = 0;
};

inline QVariant raw(Money m) { return m.toStored(); }
}

// Writes the day's five files of store `storeId` into `folder` (made when
// missing). A bill's TotalMoney (a return's THMoney) is the sum of its line
// amounts, so a torn bill shows. Drugs, prices and quantities come from
// `seed`.
inline Written write(const Tables &t, const QString &folder, const QString &storeId, const QDate &day,
                     const Shape &shape, quint32 seed)
{
    using namespace detail;
    using Exchange::ColType;
    QDir().mkpath(folder);
    QRandomGenerator rng(seed);
    Written w;
    const QString cashier = QStringLiteral("0002");
    const QString room = QStringLiteral("01");
    const QDateTime opening(day, QTime(8, 0));
    const QVariantList fd{storeId};
    const auto drug = [&rng] { return QStringLiteral("M%1").arg(1 + rng.bounded(20000), 6, 10, QLatin1Char('0')); };

    Builder head({QStringLiteral("Fdid")}, {ColType::Text}, t.saleForm);
    Builder lines({QStringLiteral("Fdid")}, {ColType::Text}, t.saleDetail);
    qint64 detailId = 0;
    QVector<QString> soldNo;
    soldNo.reserve(shape.sales);
    for (int s = 0; s < shape.sales; ++s) {
        const QString no = billNo(QStringLiteral("SF"), day, s + 1, storeId);
        const QDateTime at = opening.addSecs(s * 30);
        const int n = shape.minLines + int(rng.bounded(shape.maxLines - shape.minLines + 1));
        Money total;
        for (int k = 0; k < n; ++k) {
            const Money price = Money::fromRaw(10000 + qint64(rng.bounded(2000000)));
            const Money qty = Money::fromInt(1 + rng.bounded(3));
            const Money rate = Money::fromInt(rng.bounded(4) == 0 ? 90 : 100);
            const Money amount = Money::lineAmount(price, qty, rate);
            total += amount;
            QVector<QVariant> &r = lines.row(fd, at);
            lines.set(r, "DetailID", QVariant::fromValue<qlonglong>(++detailId));
            lines.set(r, "SaleFormNo", no);
            lines.set(r, "MediID", drug());
            lines.set(r, "BatchNo", QStringLiteral("B%1").arg(rng.bounded(100)));
            lines.set(r, "UnitID", QStringLiteral("HE"));
            lines.set(r, "CostPrice", raw(Money::fromRaw(price.raw() * 7 / 10)));
            lines.set(r, "SalePrice", raw(price));
            lines.set(r, "Quantity", raw(qty));
            lines.set(r, "DiscountRate", raw(rate));
            lines.set(r, "Amount", raw(amount));
            lines.set(r, "MinConvert", raw(qty * 10));
            lines.set(r, "BaseConvert", raw(qty));
            lines.set(r, "MaxConvert", raw(Money::fromRaw(qty.raw() / 10)));
            lines.set(r, "UserID", cashier);
            lines.set(r, "StockID", room);
            lines.set(r, "SalerID", cashier);
        }
        QVector<QVariant> &h = head.row(fd, at);
        head.set(h, "SaleFormNo", no);
        head.set(h, "TotalMoney", raw(total));
        head.set(h, "PayMoney", raw(total));
        head.set(h, "DiscountRate", raw(Money::fromInt(100)));
        head.set(h, "UserID", cashier);
        head.set(h, "SalerID", cashier);
        head.set(h, "StockID", room);
        head.set(h, "SaleTime", at);
        head.set(h, "saletype", QStringLiteral("0"));
        head.set(h, "Hyid", rng.bounded(3) == 0 ? QStringLiteral("H%1").arg(rng.bounded(1000)) : QString());
        head.set(h, "CheckerID", cashier);
        head.set(h, "CheckDate", at);
        head.set(h, "Checkerout", QStringLiteral("1"));
        soldNo << no;
        w.saleLines += n;
    }
    w.sales = head.count();
    head.write(Exchange::filePath(folder, SaleHead), storeId);
    lines.write(Exchange::filePath(folder, SaleLines), storeId);

    Builder thHead({QStringLiteral("Fdid")}, {ColType::Text}, t.thForm);
    Builder thLines({QStringLiteral("Fdid")}, {ColType::Text}, t.thDetail);
    qint64 thDetailId = 0;
    for (int s = 0; s < shape.returns; ++s) {
        const QString no = billNo(QStringLiteral("ST"), day, s + 1, storeId);
        const QDateTime at = opening.addSecs(s * 600 + 300);
        Money total;
        for (int k = 0; k < shape.returnLines; ++k) {
            const Money price = Money::fromRaw(10000 + qint64(rng.bounded(2000000)));
            const Money qty = Money::fromInt(1);
            const Money amount = Money::lineAmount(price, qty);
            total += amount;
            QVector<QVariant> &r = thLines.row(fd, at);
            thLines.set(r, "DetailID", QVariant::fromValue<qlonglong>(++thDetailId));
            thLines.set(r, "SaleTHFormNo", no);
            thLines.set(r, "SaleDetailID", QVariant::fromValue<qlonglong>(1 + rng.bounded(qMax(1, int(detailId)))));
            thLines.set(r, "MediID", drug());
            thLines.set(r, "BatchNo", QStringLiteral("B%1").arg(rng.bounded(100)));
            thLines.set(r, "UnitID", QStringLiteral("HE"));
            thLines.set(r, "CostPrice", raw(Money::fromRaw(price.raw() * 7 / 10)));
            thLines.set(r, "THPrice", raw(price));
            thLines.set(r, "Quantity", raw(qty));
            thLines.set(r, "Amount", raw(amount));
            thLines.set(r, "MinConvert", raw(qty * 10));
            thLines.set(r, "BaseConvert", raw(qty));
            thLines.set(r, "UserID", cashier);
            thLines.set(r, "THStockID", room);
            thLines.set(r, "THSalerID", cashier);
        }
        QVector<QVariant> &h = thHead.row(fd, at);
        thHead.set(h, "SaleTHFormNo", no);
        thHead.set(h, "SaleFormNo", soldNo.isEmpty() ? QString() : soldNo.at(int(rng.bounded(int(soldNo.size())))));
        thHead.set(h, "THMoney", raw(total));
        thHead.set(h, "PayMoney", raw(total));
        thHead.set(h, "UserID", cashier);
        thHead.set(h, "SalerThID", cashier);
        thHead.set(h, "StockID", room);
        thHead.set(h, "THTime", at);
        thHead.set(h, "saletype", QStringLiteral("0"));
        thHead.set(h, "CheckerID", cashier);
        thHead.set(h, "CheckDate", at);
        thHead.set(h, "Checkerout", QStringLiteral("1"));
        w.returnLines += shape.returnLines;
    }
    w.returns = thHead.count();
    thHead.write(Exchange::filePath(folder, ReturnHead), storeId);
    thLines.write(Exchange::filePath(folder, ReturnLines), storeId);

    // The stock rows with a quantity, one per drug and batch, in key order.
    Builder stock({QStringLiteral("Fdid"), QStringLiteral("createdate")}, {ColType::Text, ColType::Text}, t.stock);
    const QVariantList stockLead{storeId, day.toString(Qt::ISODate)};
    for (int s = 0; s < shape.stockRows; ++s) {
        QVector<QVariant> &r = stock.row(stockLead, opening);
        const qint64 boxes = 1 + rng.bounded(50);
        stock.set(r, "StockID", room);
        stock.set(r, "MediID", QStringLiteral("M%1").arg(s + 1, 6, 10, QLatin1Char('0')));
        stock.set(r, "BatchNo", QStringLiteral("B%1").arg(s % 7));
        stock.set(r, "usefuldate", day.addYears(2));
        stock.set(r, "MinConvert", raw(Money::fromInt(boxes * 10)));
        stock.set(r, "BaseConvert", raw(Money::fromInt(boxes)));
        stock.set(r, "MaxConvert", raw(Money::fromRaw(Money::fromInt(boxes).raw() / 10)));
    }
    w.stockRows = stock.count();
    stock.write(Exchange::filePath(folder, StockFile), storeId);
    return w;
}

}
