/*
 * Supplies the purchase kinds' printing in two ways. Kinds 25, 26, 28 and 902 only get header
 * labels changed by an adjust hook, while kind 27 is built here by warehousingNotice() from its
 * own query. Kind 25 also gets a pop-up menu whose items call printRecords(); that reads the
 * record numbers out of the grid, has ysRecord() or arriveNotice() fetch the data and label the
 * shared record layout, and passes the report to output(). From there it goes to onPrint when one
 * is set and to the printer otherwise.
 */
#include "PurchaseKindPrints.h"
#include "DataEnv.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "PrintLayout.h"
#include "Procedures.h"
#include "PurchaseKindsServer.h"
#include "RptRender.h"
#include "frmMain.h"
#include "frmReport.h"
#include "modReport.h"

#include <QAction>
#include <QDate>
#include <QMenu>
#include <QSet>

#include <exception>

std::function<void(const Rpt::Report &)> PurchaseKindPrints::onPrint;

namespace {
const QString NoticeTitle = QStringLiteral("药品内部调拨单");

void setCaption(Rpt::Report &r, const char *name, const QString &text)
{
    // A label the layout does not have is skipped silently, so the same calls can serve layouts
    // with different labels. Names are read as UTF-8 because some hold Chinese characters, such as
    // Lbl日期.
    if (Rpt::Control *c = r.findControl(QString::fromUtf8(name)))
        c->caption = text;
}

void setVisible(Rpt::Report &r, const char *name, bool on)
{
    if (Rpt::Control *c = r.findControl(QString::fromUtf8(name)))
        c->visible = on;
}

// The date part of a "yyyy-MM-dd hh:mm:ss" text.
QString dayOf(const QString &text)
{
    // "2024-05-31 23:59:59" gives "2024-05-31"; a shorter text comes back whole.
    return text.trimmed().left(10);
}

// The label as the kind's layout file has it, before any print set it.
QString designedCaption(const ReportKinds::Kind &kind, const char *name)
{
    // A fresh copy of the layout is loaded, since the report being adjusted may already carry
    // another caption.
    Rpt::Report designed = Rpt::Report::fromResource(kind.definition.designer);
    const Rpt::Control *c = designed.findControl(QString::fromUtf8(name));
    return c ? c->caption : QString();
}

modReport::PrintHook headerLines(std::function<void(Rpt::Report &, const modReport::PrintContext &)> adjust)
{
    modReport::PrintHook hook;
    hook.adjust = std::move(adjust);
    return hook;
}

// The warehousing notice: the checked receipt lines of the range grouped by
// stock room, each room's total in its footer and the notice's at the end.
// It reads its own rows (the window's filter does not enter).
Rpt::Report warehousingNotice(const ReportKinds::Kind &, const RowSet &, const modReport::PrintContext &context)
{
    // Layout and title are fixed here rather than taken from the kind passed in, which is why that
    // parameter has no name. Styling comes first, so that a layout that cannot be arranged throws
    // before anything is read.
    Rpt::Report report = Rpt::Report::fromResource(QStringLiteral("RptOutStockGroup"));
    Rpt::Section &title = report.section(QStringLiteral("Section4"));
    Rpt::Control &shop = title.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(NoticeTitle, &title, &report.section(QStringLiteral("Section6")),
                                    &report.section(QStringLiteral("Section1")), &shop,
                                    report.findControl(QStringLiteral("LblFootNode")), &report.section(QStringLiteral("Section7")),
                                    &report.section(QStringLiteral("Section5")),
                                    report.findControl(QStringLiteral("LblFootSoft")), goPaper, rowHeight);
    if (width <= 0)
        throw Rpt::RptError(QStringLiteral("报表“%1”的格式无法排版").arg(NoticeTitle));
    Connection &c = DataEnv::instance().Conn();
    RowSet rows;
    {
        // The block ends the snapshot's life as soon as the rows are read, so it is not held while
        // the report is put together.
        ReportKinds::ReadSnapshot snapshot(c);
        rows = PurchaseKindsServer::warehousingNoticeRows(c, context.start, context.end);
    }
    report.data = Rpt::DataSource::fromRowSetExact(rows);
    report.caption = NoticeTitle;
    report.tag = NoticeTitle;
    shop.caption = gSysPara.ShopName.trimmed() + NoticeTitle;
    CentreShopTitle(shop, width);
    setCaption(report, "Lbl日期", QStringLiteral("销售日期：") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    report.windowMaximised = true;
    return report;
}

// The grid cell of the row under a header, trimmed; empty when the column is missing.
QString cell(const frmReport &w, int row, const QString &header)
{
    // Headers stand in row 0; the search starts at column 1 and the first match wins. An empty
    // result therefore means either a missing column or a blank cell, and printRecords() treats
    // both alike.
    for (int c = 1; c < w.grdData->cols(); ++c)
        if (w.grdData->textMatrix(0, c) == header)
            return w.grdData->textMatrix(row, c).trimmed();
    return QString();
}

void output(const Rpt::Report &report)
{
    // With a receiver set, nothing is sent to the printer; otherwise the main window is passed
    // along if there is one.
    if (PurchaseKindPrints::onPrint) {
        PurchaseKindPrints::onPrint(report);
        return;
    }
    Rpt::printOut(report, false, frmMain::exists() ? frmMain::instance() : nullptr);
}
}

Rpt::Report PurchaseKindPrints::ysRecord(const QString &jhFormNo, const QString &mediId, const QString &batchNo)
{
    const QString caption = QStringLiteral("药品购进验收入库记录");
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("rptGspjhreport"));
    r.data = Rpt::DataSource::fromRowSet(Procedures::call(DataEnv::instance().Conn(), QStringLiteral("hsp_RPTGspJhReportbyMedi"),
                                                          QVariantList{jhFormNo.trimmed(), mediId.trimmed(), batchNo.trimmed()})
                                             .rows);
    r.caption = caption;
    r.tag = caption;
    // The arrival notice uses the same layout resource with other wording. Each call loads its own
    // copy, so captions and hidden labels set for one print do not show up in the other.
    setCaption(r, "lblshopname", gSysPara.ShopName.trimmed() + QStringLiteral("药品入库通知单"));
    setCaption(r, "LblStyple", QString());
    setCaption(r, "Label5", QStringLiteral("入库日期："));
    setCaption(r, "Label10", QStringLiteral("数量"));
    setVisible(r, "Label4", true);
    setCaption(r, "Label23", QStringLiteral("采购员："));
    setVisible(r, "Label25", false);
    setCaption(r, "Label21", QStringLiteral("备注"));
    return r;
}

Rpt::Report PurchaseKindPrints::arriveNotice(const QString &orderFormNo, const QString &mediId)
{
    const QString caption = QStringLiteral("药品到货通知单（验收记录）");
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("rptGspjhreport"));
    r.data = Rpt::DataSource::fromRowSet(Procedures::call(DataEnv::instance().Conn(),
                                                          QStringLiteral("hsp_RPTGspJhbyOrderReportbyMediid"),
                                                          QVariantList{orderFormNo.trimmed(), mediId})
                                             .rows);
    r.caption = caption;
    r.tag = caption;
    setCaption(r, "lblshopname", gSysPara.ShopName.trimmed() + caption);
    setCaption(r, "Label5", QStringLiteral("到货日期"));
    setCaption(r, "Label21", QStringLiteral("实到数量"));
    setVisible(r, "Label4", false);
    setCaption(r, "Label23", QStringLiteral("采购员："));
    setCaption(r, "Label25", QString());
    setCaption(r, "Label10", QStringLiteral("拟购数量"));
    setVisible(r, "Label30", false);
    setVisible(r, "Label31", false);
    return r;
}

void PurchaseKindPrints::PrintYsRecord(const QString &jhFormNo, const QString &mediId, const QString &batchNo)
{
    output(ysRecord(jhFormNo, mediId, batchNo));
}

void PurchaseKindPrints::PrintArriveNotice(const QString &orderFormNo, const QString &mediId)
{
    output(arriveNotice(orderFormNo, mediId));
}

// Collects the row numbers first, then prints them one by one: for allRows every row under the
// header, otherwise the grid's current row unless that is the header. The same loop then serves
// both cases.
void PurchaseKindPrints::printRecords(frmReport &w, bool arrivalNotice, bool allRows)
{
    QList<int> rows;
    if (allRows) {
        for (int r = 1; r < w.grdData->rows(); ++r)
            rows << r;
    } else if (w.grdData->row() >= 1) {
        rows << w.grdData->row();
    }
    // A record covers every row of its key (one batch shelved in two rooms
    // is two rows): each is printed once.
    QSet<QStringList> printed;
    for (int r : std::as_const(rows)) {
        const QString receipt = cell(w, r, QStringLiteral("入库单号"));
        // The total row and an empty grid's row hold no receipt.
        if (receipt.isEmpty())
            continue;
        const QString routine = arrivalNotice ? QStringLiteral("PrintArriveNotice") : QStringLiteral("PrintYsRecord");
        const QString order = cell(w, r, QStringLiteral("订单号"));
        // A receipt that came without an order has no arrival notice.
        if (arrivalNotice && order.isEmpty())
            continue;
        // The key doubles as the argument list of the print call, so its order must match the at()
        // calls below. Receipt R1, drug M1, batch B1 on two rows gives one acceptance record; two
        // receipts of M1 on order D1 give one arrival notice.
        const QStringList key = arrivalNotice
            ? QStringList{order, cell(w, r, QStringLiteral("编码"))}
            : QStringList{receipt, cell(w, r, QStringLiteral("编码")), cell(w, r, QStringLiteral("生产批号"))};
        if (printed.contains(key))
            continue;
        // Marked before printing, so a record that fails is not tried again on its next row.
        printed.insert(key);
        try {
            if (arrivalNotice)
                PrintArriveNotice(key.at(0), key.at(1));
            else
                PrintYsRecord(key.at(0), key.at(1), key.at(2));
        } catch (const std::exception &e) {
            WriteErrLog(QStringLiteral("frmReport"), routine, QString::fromUtf8(e.what()));
        }
    }
}

void PurchaseKindPrints::registerAll()
{
    // The acceptance record prints the condition text its layout gives it.
    modReport::setPrintHook(25, headerLines([](Rpt::Report &r, const modReport::PrintContext &) {
        const ReportKinds::Kind *k = ReportKinds::find(25);
        setCaption(r, "lblCondition", k ? designedCaption(*k, "lblCondition") : QString());
    }));
    // The room summary: its title where the layout put it, the day and the
    // value box's text as the supplier line (only printed).
    modReport::setPrintHook(26, headerLines([](Rpt::Report &r, const modReport::PrintContext &context) {
        // Only left and width are put back; the caption set before this hook stays. Nothing moves
        // unless both the report and the layout have the label.
        if (const ReportKinds::Kind *k = ReportKinds::find(26)) {
            Rpt::Report designed = Rpt::Report::fromResource(k->definition.designer);
            const Rpt::Control *placed = designed.findControl(QStringLiteral("ShopName"));
            if (Rpt::Control *shop = r.findControl(QStringLiteral("ShopName")); shop && placed) {
                shop->left = placed->left;
                shop->width = placed->width;
            }
        }
        setCaption(r, "lblCondition", QStringLiteral("开单日期：") + dayOf(context.end));
        setCaption(r, "lbluserid", QStringLiteral("供货企业：") + context.kindText);
    }));
    modReport::setPrintHook(28, headerLines([](Rpt::Report &r, const modReport::PrintContext &context) {
        setCaption(r, "lblCondition", QStringLiteral("打印日期：") + dayOf(context.end));
    }));
    modReport::setPrintHook(902, headerLines([](Rpt::Report &r, const modReport::PrintContext &context) {
        setCaption(r, "lblCondition", QStringLiteral("入库日期：") + dayOf(context.end));
        setCaption(r, "lbluserid", QStringLiteral("供货企业：") + context.kindText);
    }));
    // Unlike the kinds above, this one sets build instead of adjust, so its report comes entirely
    // from warehousingNotice().
    modReport::PrintHook notice;
    notice.build = warehousingNotice;
    notice.modal = true;
    notice.previewOnPrint = true;
    modReport::setPrintHook(27, std::move(notice));

    frmReport::setRowMenu(25, [](frmReport &w, QMenu &menu) {
        // Two flags span the four items: arrival chooses between arrival notice and acceptance
        // record, all between every row and the current one.
        const struct {
            const char *name;
            const char *text;
            bool arrival;
            bool all;
        } items[] = {{"mnuprint", "打印入库验收所有记录", false, true},
                     {"MnuJHdt", "打印入库验收单条记录", false, false},
                     {"mnuPrintOrderall", "打印到货通知单全部", true, true},
                     {"mnuprintorderone", "打印到货通知单单条", true, false}};
        menu.setTitle(QStringLiteral("打印验收记录"));
        for (const auto &item : items) {
            QAction *a = menu.addAction(QString::fromUtf8(item.text));
            a->setObjectName(QString::fromLatin1(item.name));
            // The flags are copied out because the table is gone by the time an item is clicked.
            // Passing w as the context object drops the connection when the window is destroyed,
            // so the captured reference is not used afterwards.
            const bool arrival = item.arrival, all = item.all;
            QObject::connect(a, &QAction::triggered, &w, [&w, arrival, all] { printRecords(w, arrival, all); });
        }
    });
}
