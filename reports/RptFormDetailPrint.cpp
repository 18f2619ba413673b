// The reprints of the document list: the chosen document on its bill's
// layout, laid out by the layout engine under the bill's layout name, header
// values from the document's list row, lines from the database. Grouped
// print-outs read the document's classes and lines in one snapshot.
#include "DataEnv.h"
#include "DbError.h"
#include "DocListServer.h"
#include "ErrLog.h"
#include "FrmRptFormDetail.h"
#include "FrmRptFormatStyle.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "RowField.h"
#include "PrintLayout.h"
#include "Procedures.h"
#include "RptRender.h"
#include "modFunction.h"

#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>

#include <algorithm>
#include <exception>

// Shared by every instance of the form. While it is set, output hands it the finished report with
// the toPrinter and modal flags and then neither prints nor previews, and PrintSaleDetail skips
// its printer check. The report is a local of the print method passed by reference, so a hook that
// wants to keep it must copy it.
std::function<void(const Rpt::Report &, bool, bool)> FrmRptFormDetail::onReport;

namespace {
// Name under which printFailed logs. The missing-printer entry of PrintSaleDetail is logged with a
// small "f" at the front, so a case-sensitive search of the log needs both spellings.
const QString Module = QStringLiteral("FrmRptFormDetail");

// Asked for anew on each use, so no helper here holds on to a connection.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// "yyyy-MM-dd" of a date, a timestamp or a text beginning with one.
QString dateText(const QVariant &v)
{
    // A timestamp loses its time of day here; timeText is the variant that keeps it.
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Ten characters are exactly "yyyy-MM-dd": "2024-03-05 14:20:00" becomes "2024-03-05". A null
    // value gives empty text, so the label then shows its caption alone.
    return v.toString().trimmed().left(10);
}

// A stored time as "yyyy-MM-dd HH:mm:ss" on both engines (the embedded one
// hands its text, the server a timestamp).
QString timeText(const QVariant &v)
{
    // Both stored types must come out the same, so the format is spelled out instead of left to
    // the locale.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A pure date has no time to show; it prints as the date alone, without a made-up midnight.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Text passes through whole apart from the trimming, so whatever follows the seconds stays in.
    return v.toString().trimmed();
}

// An amount as plain decimal text: no grouping, no trailing zeros.
QString plain(const Money &m)
{
    // Four decimals are asked for first and the surplus is then cut away.
    QString t = m.toString(4);
    // The test for a point protects whole numbers: "12.5000" is cut to "12.5", and "100.0000" goes
    // to "100." and then "100", where the loop ends because the point is gone. Without that test
    // the zeros of 100 would go as well.
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    return t;
}

// A label the layout does not have is skipped silently, so a layout may leave out header labels
// without failing the print. A misspelt name is equally silent: the layout's own text then stays
// on the page.
void setCaption(Rpt::Report &r, const QString &name, const QString &text)
{
    if (Rpt::Control *c = r.findControl(name))
        c->caption = text;
}

// Binds a control to another column of the report's data. As in setCaption, a missing control is
// passed over, and a control that is not found under the given name keeps the binding from the
// layout.
void setField(Rpt::Report &r, const QString &name, const QString &field)
{
    if (Rpt::Control *c = r.findControl(name))
        c->dataField = field;
}

// The title at the centre of the laid-out width, or at the left edge when wider.
void centre(Rpt::Control &title, int width, bool sized)
{
    // Measured from the caption and font size as they are now, so the title's final caption must
    // be set before this call. With a width of 10000 and a text of 3000 the left edge is 3500; a
    // text of 12000 would give -1000 and is held at 0.
    const int tw = static_cast<int>(RptTitleWidth(title.caption, title.font.size));
    // When sized is false the control keeps the width from the layout, though its left edge is
    // still worked out from the width of the text.
    if (sized)
        title.width = tw;
    title.left = std::max(0, (width - tw) / 2);
}

// Groups the report by the line's top-level class.
void groupByClass(Rpt::Report &r, const QString &header, const QString &footer, const QString &nameBox)
{
    // Header and footer get the same key, so both change at the same class and the footer's totals
    // cover the lines under its header. The rows must carry GroupClassID and GroupClassName.
    if (Rpt::Section *s = r.findSection(header))
        s->groupBy = {QStringLiteral("GroupClassID")};
    if (Rpt::Section *s = r.findSection(footer))
        s->groupBy = {QStringLiteral("GroupClassID")};
    setField(r, nameBox, QStringLiteral("GroupClassName"));
}

// Adds price x quantity as `target` (replacing a column of that name).
RowSet withAmount(const RowSet &rs, const QString &target, const QString &price, const QString &quantity)
{
    // The source rows are left alone; a new row set is built with the amount written into every
    // row.
    QStringList cols = rs.columns();
    // An existing column of this name is overwritten in place, so the columns keep their order.
    int t = static_cast<int>(cols.indexOf(target));
    if (t < 0) {
        // A new column goes to the end: with five columns it becomes index 5, and every row must
        // grow to six values.
        cols << target;
        t = static_cast<int>(cols.size()) - 1;
    }
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        QVector<QVariant> row = rs.row(i);
        // The rows still have the old width when the column is new; without this the write to
        // row[t] would fall outside the row.
        if (row.size() < cols.size())
            row.resize(cols.size());
        // Price and quantity are read from the untouched source rs, not from the row being
        // changed, so the result does not depend on what is written to the target. The amount is
        // stored as a Money value.
        row[t] = QVariant::fromValue(
            Money::lineAmount(moneyOfValue(rs.value(i, price)), moneyOfValue(rs.value(i, quantity))));
        rows << row;
    }
    return RowSet(cols, std::move(rows));
}

// The names of the stock rooms of a document's lines, in order, once each.
QString roomsOf(const RowSet &rs, const QString &column)
{
    // Rooms of "A", "B", blank and "A" again give "A、B": names are compared after trimming, blanks
    // are left out, and first appearance sets the order. No lines give empty text.
    QStringList rooms;
    for (int i = 0; i < rs.count(); ++i) {
        const QString room = rs.text(i, column).trimmed();
        if (!room.isEmpty() && !rooms.contains(room))
            rooms << room;
    }
    return rooms.join(QStringLiteral("、"));
}

// A document's lines grouped by class, as the server reads them.
RowSet byClass(const QString &prefix, const QString &no)
{
    // The prefix tells the procedure which kind of document to read, for example OF for a purchase
    // order or TH for a purchase return. groupByClass depends on the class columns of these rows.
    return Procedures::call(conn(), QStringLiteral("Lsp_RptDocByClass"), QVariantList{prefix, no}).rows;
}

// Stored counts turned into Money for the named columns that exist.
RowSet money(RowSet rs, const QStringList &columns)
{
    // The callers' lists may name columns that a result lacks, so only those found are passed on
    // for conversion.
    QStringList present;
    for (const QString &c : columns)
        if (rs.columnIndex(c) >= 0)
            present << c;
    // With nothing to convert the rows come back as they were; PrintJHDetail passes an empty list
    // and gets exactly that. The parameter is the function's own copy, so it may be moved from
    // here.
    return present.isEmpty() ? rs : std::move(rs).withMoney(present);
}
}

// ================================================================ output

void FrmRptFormDetail::output(const Rpt::Report &report, bool toPrinter, bool modal)
{
    // Tested before anything else, so a set hook replaces both the printer and the preview.
    if (onReport) {
        onReport(report, toPrinter, modal);
        return;
    }
    if (toPrinter) {
        // A printer failure is raised as a DbError so that it reaches the same handlers as a
        // failed read and is logged and shown through printFailed.
        if (!Rpt::printOut(report, false, this))
            throw DbError(QStringLiteral("打印机不可用"));
        return;
    }
    // The modal flag is passed on from the print method. A modal preview holds up the code after
    // it, including the step that enables the print button again.
    Rpt::preview(report, modal, this);
}

// Common end of a failed print: log, tell the user, enable the button. The routine is the name the
// caller chose for the log, which need not be the method's own: PrintOrderByClass logs as
// cmddetailprint_Click. Because the button is enabled here, callers have nothing left to do
// afterwards.
void FrmRptFormDetail::printFailed(const QString &routine, const QString &error)
{
    WriteErrLog(Module, routine, error);
    Msg::box(QStringLiteral("打印失败 \n") + error, Msg::OK, Msg::Information, QStringLiteral("警告"));
    CmdDetailPrint->setEnabled(true);
}

// Runs a reprint: the button stays disabled while it works; a failure is
// logged and shown once; the button is enabled again at the end.
void FrmRptFormDetail::reprint(const QString &routine, const std::function<void()> &body)
{
    // Disabled before any work starts, so a second click cannot begin another reprint while this
    // one is under way.
    CmdDetailPrint->setEnabled(false);
    try {
        // Runs to its end before reprint returns, which is why the print methods can let their
        // lambdas capture locals and parameters by reference.
        body();
    } catch (const DbError &e) {
        // DbError has its own handler so that the error number is logged and shown along with the
        // text.
        printFailed(routine, e.numberAndText());
        return;
    } catch (const std::exception &e) {
        // Failures of other kinds have no number; their message bytes are read as UTF-8.
        printFailed(routine, QString::fromUtf8(e.what()));
        return;
    }
    CmdDetailPrint->setEnabled(true);
}

// ================================================================ grouped by class

void FrmRptFormDetail::PrintOrderByClass(const QString &number)
{
    // The other class-grouped prints follow the same path: load the layout, apply the saved style,
    // read the lines, bind and group them, fill the header, centre the title, output. The style
    // comes early because it yields the width the title is centred in.
    reprint(QStringLiteral("cmddetailprint_Click"), [&] {
        const QString no = number.trimmed();
        // The report is a value owned by this call. Restyling and rebinding change this copy, and
        // title is a reference into it, so r must outlive every use of title.
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptDjOrderFormCopy"));
        Rpt::Control &title = r.control(QStringLiteral("ShopName"));
        int goPaper = 0, rowHeight = 0;
        // The arguments are told apart by position: page heading, group header, line section,
        // title, foot label, group footer, the section with the bill total, software label. The
        // returned width is used for centring; goPaper and rowHeight are filled in too but not
        // read in this method.
        const int width = ApplyRptStyle(QStringLiteral("进货订货单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("LblRptFoot")),
                                        &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);
        RowSet lines = byClass(QStringLiteral("OF"), no);
        // The stored counts of the three named columns are converted first, then price times
        // quantity is written as 小计金额: 12.50 times 4 gives 50. That column is not in the
        // conversion list because withAmount already stores Money in it.
        lines = withAmount(money(lines, {QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("baserate")}),
                           QStringLiteral("小计金额"), QStringLiteral("单价"), QStringLiteral("数量"));
        r.data = Rpt::DataSource::fromRowSetExact(lines);
        groupByClass(r, QStringLiteral("Section6"), QStringLiteral("Section7"), QStringLiteral("txtGroupByClass"));
        r.caption = QStringLiteral("订货单据报表");
        // The tag repeats the layout name given to ApplyRptStyle. The two agree in all the print
        // methods here and should be changed together.
        r.tag = QStringLiteral("进货订货单");
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("订货单");
        setCaption(r, QStringLiteral("lbloperater"), QStringLiteral("复核：") + listText(no, QStringLiteral("复核")));
        setCaption(r, QStringLiteral("FormNo"), QStringLiteral("订货单号：") + no);
        setCaption(r, QStringLiteral("CreateDate"),
                   QStringLiteral("订货日期：") + dateText(listValue(no, QStringLiteral("订货时间")))
                       + QStringLiteral(" 有效日期：") + dateText(listValue(no, QStringLiteral("有效期"))));
        setCaption(r, QStringLiteral("GHS"), QStringLiteral("供货商：") + listText(no, QStringLiteral("供货商名称")));
        // Has to follow the caption above, since the text's width decides the left edge.
        centre(title, width, false);
        // The class total and the bill total are both bound to the computed column. The names
        // contain Chinese characters, so they are decoded as UTF-8; Latin-1 would garble them and
        // setField would then find nothing.
        for (const char *f : {"FunSection7小计金额", "FunSection5小计金额"})
            setField(r, QString::fromUtf8(f), QStringLiteral("小计金额"));
        output(r, false, false);
    });
}

// Prints a stock transfer with two amounts per line, at cost and at retail price. The layout
// provides one amount column, so the second is added here as a copy of the first in the heading,
// the lines and both total sections.
void FrmRptFormDetail::PrintTrans(const QString &number)
{
    reprint(QStringLiteral("PrintTrans"), [&] {
        const QString no = number.trimmed();
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptDjTransFormCopy"));
        Rpt::Control &title = r.control(QStringLiteral("ShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("调拨管理单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("LblRptFoot")),
                                        &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);
        RowSet lines = byClass(QStringLiteral("DB"), no);
        lines = money(lines, {QStringLiteral("数量"), QStringLiteral("零售价"), QStringLiteral("批发价"),
                              QStringLiteral("成本价")});
        // The two calls stack: the second works on the rows the first returned, so each line ends
        // up with both amounts. A cost of 8, a retail price of 10 and a quantity of 5 give 40 and
        // 50.
        lines = withAmount(lines, QStringLiteral("成本金额"), QStringLiteral("成本价"), QStringLiteral("数量"));
        lines = withAmount(lines, QStringLiteral("销售金额"), QStringLiteral("零售价"), QStringLiteral("数量"));
        r.data = Rpt::DataSource::fromRowSetExact(lines);
        groupByClass(r, QStringLiteral("Section6"), QStringLiteral("Section7"), QStringLiteral("txtGroupByClass"));

        // The layout's amount column prints the cost amount; the sales amount
        // follows it. Both are totalled per class and for the bill.
        Rpt::Control &costHead = r.control(QStringLiteral("lbl合计金额"));
        // Later steps copy this box and take its position for the totals, so its final place must
        // be settled before the sales column is built.
        Rpt::Control &cost = r.control(QStringLiteral("txt合计金额"));
        costHead.caption = QStringLiteral("成本金额");
        cost.dataField = QStringLiteral("成本金额");
        // Right edge of the cost column, where the sales column starts: a left of 6000 and a width
        // of 1100 give 7100.
        int left = cost.left + cost.width;
        // The applied style may leave the amount column hidden or without width. It is then shown
        // again and set after the laid-out columns: with a width of 9000, cost starts at 9000 and
        // sales at 10134. Both lie beyond the width used to centre the title.
        if (!cost.visible || cost.width <= 0) {
            cost.visible = costHead.visible = true;
            cost.left = costHead.left = width;
            cost.width = costHead.width = 1134;
            left = width + 1134;
        }
        Rpt::Control &saleHead = r.section(QStringLiteral("Section6")).add(Rpt::Kind::Label, QStringLiteral("lbl销售金额"));
        // The assignment copies everything from the cost heading, its look as well as its name,
        // caption and position. The three lines after it must therefore come later, or the new
        // label would be a second lbl合计金额 on top of the first.
        saleHead = costHead;
        saleHead.name = QStringLiteral("lbl销售金额");
        saleHead.caption = QStringLiteral("销售金额");
        saleHead.left = left;
        Rpt::Control &sale = r.section(QStringLiteral("Section1")).add(Rpt::Kind::TextBox, QStringLiteral("txt销售金额"));
        // Same copying for the line box. The data field has to be replaced too, otherwise the
        // sales column would print the cost amount again.
        sale = cost;
        sale.name = QStringLiteral("txt销售金额");
        sale.dataField = QStringLiteral("销售金额");
        sale.left = left;
        // Section7 closes a class and Section5 closes the bill; both get a cost total and a sales
        // total.
        for (const char *sec : {"Section7", "Section5"}) {
            const QString s = QString::fromLatin1(sec);
            // The name is put together from the section, for example FunSection7合计金额.
            Rpt::Control &sum = r.control(QStringLiteral("Fun") + s + QStringLiteral("合计金额"));
            sum.dataField = QStringLiteral("成本金额");
            sum.visible = true;
            // The total takes its position from the line box because the branch above may have
            // moved that box; the layout's own place for the total could then be in another
            // column.
            sum.left = cost.left;
            sum.width = cost.width;
            Rpt::Control &saleSum = r.section(s).add(Rpt::Kind::Function, QStringLiteral("Fun") + s + QStringLiteral("销售金额"));
            // Copied after the cost total has been placed and made visible, so the sales total
            // inherits its width and visibility and needs only its own name, field and left edge.
            saleSum = sum;
            saleSum.name = QStringLiteral("Fun") + s + QStringLiteral("销售金额");
            saleSum.dataField = QStringLiteral("销售金额");
            saleSum.left = left;
        }
        r.caption = QStringLiteral("调拔单据报表");
        r.tag = QStringLiteral("调拨管理单");
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("调拔单");
        setCaption(r, QStringLiteral("FormNo"), QStringLiteral("调拔单号：") + no);
        setCaption(r, QStringLiteral("CreateDate"), QStringLiteral("调拔日期：") + dateText(listValue(no, QStringLiteral("调拔时间"))));
        setCaption(r, QStringLiteral("Stock"), QStringLiteral("源库房：") + listText(no, QStringLiteral("源库房"))
                                                   + QStringLiteral(" 目的库房：") + listText(no, QStringLiteral("目的库房")));
        setCaption(r, QStringLiteral("lblOperater"), QStringLiteral("复核：") + listText(no, QStringLiteral("复核")));
        centre(title, width, false);
        output(r, false, false);
    });
}

// Prints a wholesale order grouped by class. It follows the purchase order print, with the
// customer in place of the supplier and the order price 订货单价 as the price column. Failures are
// logged under PrintByClass.
void FrmRptFormDetail::PrintBsOrderByClass(const QString &number)
{
    reprint(QStringLiteral("PrintByClass"), [&] {
        const QString no = number.trimmed();
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptDJBSOrderFormCopy"));
        Rpt::Control &title = r.control(QStringLiteral("ShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("批发订货单"), &r.section(QStringLiteral("section4")),
                                        &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("lblrptfoot")),
                                        &r.section(QStringLiteral("section7")), &r.section(QStringLiteral("section5")),
                                        &r.control(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
        RowSet lines = byClass(QStringLiteral("BO"), no);
        // The subtotal is worked out here from order price and quantity, replacing a column of
        // that name if the procedure returns one.
        lines = withAmount(money(lines, {QStringLiteral("订货单价"), QStringLiteral("数量"), QStringLiteral("baserate")}),
                           QStringLiteral("小计金额"), QStringLiteral("订货单价"), QStringLiteral("数量"));
        r.data = Rpt::DataSource::fromRowSetExact(lines);
        groupByClass(r, QStringLiteral("Section6"), QStringLiteral("section7"), QStringLiteral("txtGroupByClass"));
        r.caption = QStringLiteral("批发订货单");
        r.tag = QStringLiteral("批发订货单");
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("批发订货单");
        setCaption(r, QStringLiteral("FormNo"), QStringLiteral("订货单号：") + no);
        setCaption(r, QStringLiteral("CreateDate"),
                   QStringLiteral("订货日期：") + dateText(listValue(no, QStringLiteral("订货时间")))
                       + QStringLiteral(" 有效日期：") + dateText(listValue(no, QStringLiteral("有效期"))));
        setCaption(r, QStringLiteral("GHS"), QStringLiteral("批发客户：") + listText(no, QStringLiteral("客户名称")));
        setCaption(r, QStringLiteral("Operater"), QStringLiteral("复核：") + listText(no, QStringLiteral("复核")));
        centre(title, width, false);
        // This layout names its totals without 小计, unlike the purchase order layout. setField
        // ignores unknown names, so a list copied from the other method would leave the totals on
        // their old binding without an error.
        for (const char *f : {"FunSection7金额", "FunSection5金额"})
            setField(r, QString::fromUtf8(f), QStringLiteral("小计金额"));
        output(r, false, false);
    });
}

// Prints a purchase return grouped by class. The header joins the return's list row, which gives
// the supplier and the original receipt number, with the stock rooms gathered from the lines.
void FrmRptFormDetail::PrintJHThDetail(const QString &number)
{
    reprint(QStringLiteral("CmdDetailPrint_Click"), [&] {
        const QString no = number.trimmed();
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptDJTHFormCopy"));
        Rpt::Control &title = r.control(QStringLiteral("ShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("进货退货单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("lblRptFoot")),
                                        &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("lblRptShowSoft")), goPaper, rowHeight);
        RowSet lines = byClass(QStringLiteral("TH"), no);
        // Return price times return quantity; the converted columns are the same two that feed the
        // product.
        lines = withAmount(money(lines, {QStringLiteral("退货单价"), QStringLiteral("退货数量")}), QStringLiteral("小计金额"),
                           QStringLiteral("退货单价"), QStringLiteral("退货数量"));
        // The lines are passed on without being moved from, because roomsOf reads them again for
        // the header.
        r.data = Rpt::DataSource::fromRowSetExact(lines);
        groupByClass(r, QStringLiteral("Section6"), QStringLiteral("Section7"), QStringLiteral("TxtGroupByClass"));
        r.caption = QStringLiteral("进货退货单据报表");
        r.tag = QStringLiteral("进货退货单");
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("退货单");
        setCaption(r, QStringLiteral("FormNo"), QStringLiteral("退货单号：") + no + QStringLiteral(" 进货单号：")
                                                    + listText(no, QStringLiteral("进货单号")));
        setCaption(r, QStringLiteral("CreateDate"), QStringLiteral("退货日期：") + dateText(listValue(no, QStringLiteral("退货时间"))));
        // The rooms the lines went back from.
        setCaption(r, QStringLiteral("GHS"), QStringLiteral("供货商：") + listText(no, QStringLiteral("供货商名称"))
                                                 + QStringLiteral(" 库房：") + roomsOf(lines, QStringLiteral("退货货位")));
        setCaption(r, QStringLiteral("lblOperater"), QStringLiteral("复核：") + listText(no, QStringLiteral("复核")));
        centre(title, width, false);
        for (const char *f : {"FunSection7小计金额", "FunSection5小计金额"})
            setField(r, QString::fromUtf8(f), QStringLiteral("小计金额"));
        output(r, false, false);
    });
}

// Prints a wholesale sale grouped by class. Its line amounts are the stored ones, converted and
// not recalculated.
void FrmRptFormDetail::PrintBsDetail(const QString &number)
{
    reprint(QStringLiteral("PrintBsDetail"), [&] {
        const QString no = number.trimmed();
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptBsSaleGroup"));
        Rpt::Control &title = r.control(QStringLiteral("ShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("批发销售单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("LblFootNode")),
                                        &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("LblFootSoft")), goPaper, rowHeight);
        RowSet lines = byClass(QStringLiteral("BS"), no);
        // 小计金额 is in this list because no withAmount call follows: the amount on the page is the
        // one the procedure returned.
        lines = money(lines, {QStringLiteral("数量"), QStringLiteral("批发单价"), QStringLiteral("小计金额"),
                              QStringLiteral("件数"), QStringLiteral("参考零售价"), QStringLiteral("参考批发价")});
        r.data = Rpt::DataSource::fromRowSetExact(lines);
        groupByClass(r, QStringLiteral("Section6"), QStringLiteral("Section7"), QStringLiteral("txtGroupClassName"));
        // The box is hidden and the rooms of all lines are listed once in the header instead. The
        // lookup allows for a layout without this box.
        if (Rpt::Control *stock = r.findControl(QStringLiteral("txtGroupStock")))
            stock->visible = false;
        r.caption = QStringLiteral("批发销售单据报表");
        r.tag = QStringLiteral("批发销售单");
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("批发销售单");
        setCaption(r, QStringLiteral("Lbl单号"), QStringLiteral("批发销售单号：") + no);
        setCaption(r, QStringLiteral("Lbl日期"), QStringLiteral("批发销售日期：") + dateText(listValue(no, QStringLiteral("销售时间"))));
        setCaption(r, QStringLiteral("Lbl供货商"), QStringLiteral("批发客户：") + listText(no, QStringLiteral("客户名称"))
                                                     + QStringLiteral("  库房：") + roomsOf(lines, QStringLiteral("stockname")));
        setCaption(r, QStringLiteral("Lbl操作员"), QStringLiteral("复核： ") + listText(no, QStringLiteral("复核")));
        // Emptied so that the text these two labels have in the layout does not show on the page.
        setCaption(r, QStringLiteral("Lblfs"), QString());
        setCaption(r, QStringLiteral("Lblgsp"), QString());
        // With true the title box is also resized to its text, so that box and text are centred
        // together.
        centre(title, width, true);
        // The one print here whose preview is modal. The button is enabled after the body returns,
        // so it stays disabled until that preview is closed.
        output(r, false, true);
    });
}

// Prints a retail return grouped by class, with a closing line of amounts due, paid back and given
// as change. againPrint has no influence: a repeated print looks the same as a first one.
void FrmRptFormDetail::PrintSaleTH(const QString &number, bool againPrint)
{
    Q_UNUSED(againPrint);
    reprint(QStringLiteral("PrintSaleTh"), [&] {
        const QString no = number.trimmed();
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptSaleThGroup"));
        Rpt::Control &title = r.control(QStringLiteral("ShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("药品零退单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("lblrptfoot")),
                                        &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
        // Only a return checked out has lines to print.
        RowSet lines = byClass(QStringLiteral("ST"), no);
        lines = withAmount(money(lines, {QStringLiteral("单价"), QStringLiteral("数量")}), QStringLiteral("小计金额"),
                           QStringLiteral("单价"), QStringLiteral("数量"));
        // What was paid back and the change come from the return itself.
        const RowSet head = Procedures::call(conn(), QStringLiteral("Lsp_RptDocHead"), QVariantList{QStringLiteral("ST"), no}).rows;
        // Read by position, first the amount paid back and then the change, so the procedure's
        // column order matters here. Without a head row both fall back to a default Money instead
        // of stopping the print.
        const Money paid = head.isEmpty() ? Money() : Money::fromStored(head.value(0, 0));
        const Money change = head.isEmpty() ? Money() : Money::fromStored(head.value(0, 1));
        r.data = Rpt::DataSource::fromRowSetExact(lines);
        groupByClass(r, QStringLiteral("Section6"), QStringLiteral("Section7"), QStringLiteral("txtGroup药品类型"));
        r.caption = QStringLiteral("销售退货单据报表");
        r.tag = QStringLiteral("药品零退单");
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("零售退货单");
        setCaption(r, QStringLiteral("FormNo"), QStringLiteral("退货单号：") + no + QStringLiteral("  零售单号：")
                                                    + listText(no, QStringLiteral("零售单号")));
        setCaption(r, QStringLiteral("CreateDate"), QStringLiteral("退货时间：") + dateText(listValue(no, QStringLiteral("退货时间"))));
        setCaption(r, QStringLiteral("GHS"), QStringLiteral("开票：") + listText(no, QStringLiteral("开票")));
        // The amount due comes from the list row, the other two from the head row just read. plain
        // drops idle decimals, so 12.5000 shows as 12.5.
        setCaption(r, QStringLiteral("Fun备注"),
                   QStringLiteral("应返金额：") + plain(moneyOfValue(listValue(no, QStringLiteral("退货金额"))))
                       + QStringLiteral("  实返金额：") + plain(paid) + QStringLiteral("  找零金额：") + plain(change));
        centre(title, width, false);
        output(r, false, false);
    });
}

// Prints a retail sale grouped by class. It does not go through reprint but handles the button and
// the errors itself, so every way out must enable the button: the missing-printer exit, the normal
// end, and printFailed in the two handlers. flag has no influence on the result.
void FrmRptFormDetail::PrintSaleDetail(const QString &number, int flag)
{
    Q_UNUSED(flag);
    CmdDetailPrint->setEnabled(false);
    try {
        // Checked before any database work, and needed even though the report goes to a preview.
        // With a hook set no printer is required, so a machine without one can still build the
        // report.
        if (!onReport && QPrinterInfo::availablePrinters().isEmpty()) {
            WriteErrLog(QStringLiteral("frmRptFormDetail"), QStringLiteral("PrintSaleDetail"),
                        QStringLiteral("打印失败，请确定打印机是否安装正确！ "));
            Msg::box(QStringLiteral("打印失败，请确定打印机是否安装正确！ "), Msg::OK, Msg::Information, QStringLiteral("警告"));
            // This exit returns straight from the try block and bypasses the enabling at its end.
            CmdDetailPrint->setEnabled(true);
            return;
        }
        const QString no = number.trimmed();
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptRetailCopy"));
        Rpt::Control &title = r.control(QStringLiteral("LblShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("药品零售单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("lblrptfoot")),
                                        &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
        RowSet lines = byClass(QStringLiteral("SF"), no);
        // The stored subtotal is converted and printed as it is. Columns the result does not have
        // are ignored by money.
        lines = money(lines, {QStringLiteral("零售单价"), QStringLiteral("折扣率"), QStringLiteral("数量"),
                              QStringLiteral("小计金额"), QStringLiteral("参考零售价"), QStringLiteral("BaseCount"),
                              QStringLiteral("BaseSalePrice"), QStringLiteral("BasebatchPrice2")});
        r.data = Rpt::DataSource::fromRowSetExact(lines);
        groupByClass(r, QStringLiteral("Section6"), QStringLiteral("Section7"), QStringLiteral("txtGroup药品类型"));
        r.caption = QStringLiteral("销售单据报表");
        r.tag = QStringLiteral("药品零售单");
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("药品零售单");
        setCaption(r, QStringLiteral("LblFormNo"), QStringLiteral("销售单号：") + no);
        setCaption(r, QStringLiteral("LblCreateDate"), QStringLiteral("零售时间：") + dateText(listValue(no, QStringLiteral("销售时间"))));
        setCaption(r, QStringLiteral("LblOperater"), QStringLiteral("开票：") + listText(no, QStringLiteral("开票")));
        for (const char *f : {"FunSection7金额", "FunSection5金额"})
            setField(r, QString::fromUtf8(f), QStringLiteral("小计金额"));
        // Reads one amount of the sale's list row and formats it for the closing line. The column
        // names hold Chinese characters, hence the UTF-8 decoding.
        const auto amount = [&](const char *column) {
            return plain(moneyOfValue(listValue(no, QString::fromUtf8(column))));
        };
        // Four amounts in one caption: due, rounded off, received and change.
        setCaption(r, QStringLiteral("Fun备注"),
                   QStringLiteral("应收金额：") + amount("总计金额") + QStringLiteral(" 抹零金额：") + amount("抹零金额")
                       + QStringLiteral(" 收款金额：") + amount("收款金额") + QStringLiteral(" 找零金额：") + amount("找零金额"));
        centre(title, width, true);
        output(r, false, false);
        CmdDetailPrint->setEnabled(true);
    } catch (const DbError &e) {
        // printFailed enables the button, so nothing follows the handlers.
        printFailed(QStringLiteral("PrintSaleDetail"), e.numberAndText());
    } catch (const std::exception &e) {
        printFailed(QStringLiteral("PrintSaleDetail"), QString::fromUtf8(e.what()));
    }
}

// Prints a purchase receipt. Unlike the class-grouped prints it leaves the grouping of the
// layout's sections as it is and reads its rows through DataEnv.
void FrmRptFormDetail::PrintJHDetail(const QString &number)
{
    reprint(QStringLiteral("PrintJHDetail"), [&] {
        const QString no = number.trimmed();
        // The receipt's own print-out rows, grouped by stock room; checked receipts only.
        const RowSet lines = money(DataEnv::instance().open(QStringLiteral("JHPrint"), {no}), {});
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptDJJHBase"));
        Rpt::Control &title = r.control(QStringLiteral("ShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("进货入库单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("LblRptFoot")),
                                        &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("Lblrptshowsoft")), goPaper, rowHeight);
        r.data = Rpt::DataSource::fromRowSet(lines);
        // The group heading shows the stock room here, although the box is named after the class.
        setField(r, QStringLiteral("txtGroupClassName"), QStringLiteral("stockname"));
        r.caption = QStringLiteral("进货单据报表");
        r.tag = QStringLiteral("进货入库单");
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("进货单");
        setCaption(r, QStringLiteral("FormNo"), QStringLiteral("进货单号：") + no + QStringLiteral(" 订货单号：")
                                                    + listText(no, QStringLiteral("进货订单")));
        setCaption(r, QStringLiteral("CreateDate"), QStringLiteral("进货日期：") + dateText(listValue(no, QStringLiteral("进货时间"))));
        // The room is taken from the receipt's list row, not gathered from the lines as the return
        // prints do.
        setCaption(r, QStringLiteral("GHS"), QStringLiteral("供货商：") + listText(no, QStringLiteral("供货商名称"))
                                                 + QStringLiteral(" 库房：") + listText(no, QStringLiteral("进货货位")));
        setCaption(r, QStringLiteral("Operater"), QStringLiteral("复核：") + listText(no, QStringLiteral("复核")));
        setCaption(r, QStringLiteral("LblJkfs"), QString());
        centre(title, width, true);
        // Must be set before output, which is where the report is handed on.
        r.windowMaximised = true;
        output(r, false, false);
    });
}

// Prints a wholesale return. Header, classes and lines come from three separate reads; the lines
// are then put into class order by hand and the header labels are arranged in four rows worked out
// from the font size.
void FrmRptFormDetail::PrintBtDetail(const QString &number)
{
    reprint(QStringLiteral("PrintBtDetail"), [&] {
        const QString no = number.trimmed();
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptBTGroup"));
        r.caption = QStringLiteral(" 批销退货单");
        r.tag = QStringLiteral("批销退货单");
        Rpt::Control &title = r.control(QStringLiteral("Label1"));
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("批发退货单");
        // Declared outside the block so that the rows outlive the snapshot.
        RowSet head, classes, lines;
        {
            // Holds one view of the database for the three reads; without it a change in between
            // could leave lines whose class is missing from the class list, and those would drop
            // out below. The block ends right after the reads, before the slower layout work.
            DocListServer::Snapshot snapshot(conn());
            head = DataEnv::instance().open(QStringLiteral("BTForm"), {no});
            classes = DataEnv::instance().open(QStringLiteral("BSTHGroup"), {no});
            lines = DataEnv::instance().open(QStringLiteral("BSTHGroupDetail"), {no});
        }
        // If the return is not found the header labels keep the text of the layout, and the print
        // goes on.
        if (!head.isEmpty()) {
            setCaption(r, QStringLiteral("lblUser"), GetItemCode(head.text(0, QStringLiteral("Userinfo"))).toUpper());
            setCaption(r, QStringLiteral("lblFormNO"), head.text(0, QStringLiteral("BTFormNO")));
            setCaption(r, QStringLiteral("lblClient"), head.text(0, QStringLiteral("client")));
            setCaption(r, QStringLiteral("lblBSFormNO"), head.text(0, QStringLiteral("BSFormNO")));
            setCaption(r, QStringLiteral("lblCreateDate"), dateText(head.value(0, QStringLiteral("CreateDate"))));
            signChecker(r, head.text(0, QStringLiteral("Checker")));
        }
        // The return's rooms are those of its lines.
        setCaption(r, QStringLiteral("lblStock"), roomsOf(lines, QStringLiteral("退货货位")));
        int goPaper = 0, rowHeight = 0;
        // Applied before the header is arranged by hand, since the steps below read font size, top
        // and height as the style leaves them and then set their own values.
        const int width = ApplyRptStyle(QStringLiteral("批销退货单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("LblRptFoot")),
                                        &r.section(QStringLiteral("Section7")), &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);
        centre(title, width, true);

        // The header labels: captions as wide as "退货客户:", values after them, four rows.
        Rpt::Control &oper = r.control(QStringLiteral("Lbl操作员"));
        double size = oper.font.size;
        // One width for all six captions, so that the values beside them line up wherever the
        // captions do.
        const int w = static_cast<int>(RptTitleWidth(QStringLiteral("退货客户:"), size));
        // Each pair is a caption label and the label holding its value.
        const QPair<const char *, const char *> pairs[] = {{"Lbl操作员", "lblUser"},         {"Lbl退货客户", "lblClient"},
                                                           {"Lbl批发退货单号", "lblFormNO"}, {"Lbl退货库房", "lblStock"},
                                                           {"Lbl单据生成日期", "lblCreateDate"}, {"Lbl批发单据号", "lblBSFormNO"}};
        Rpt::Section &s4 = r.section(QStringLiteral("Section4"));
        // Controls of a section are counted from 1, so the loop includes count().
        for (int i = 1; i <= s4.count(); ++i) {
            Rpt::Control &c = s4.control(i);
            // Lines and the title keep their height. The others get six times the font size plus
            // the width of one full character, so at size 10 that is 60 plus the character's
            // width.
            if (c.kind != Rpt::Kind::Line && c.name.compare(QStringLiteral("Label1"), Qt::CaseInsensitive) != 0)
                c.height = static_cast<int>(6 * c.font.size + RptTitleWidth(QStringLiteral("高"), c.font.size));
        }
        for (const auto &[cap, val] : pairs) {
            Rpt::Control &c = r.control(QString::fromUtf8(cap));
            c.width = w;
            // The value starts where its caption ends: a caption at 300 with a width of 900 puts
            // the value at 1200.
            r.control(QString::fromLatin1(val)).left = c.left + w;
        }
        // Read after the loop above, so h is the new label height. The operator's row at t is the
        // first of the four and stays where it is; the other rows are placed from it.
        const int h = oper.height, t = oper.top;
        const auto rowOf = [&](std::initializer_list<const char *> names, int top) {
            for (const char *n : names)
                r.control(QString::fromUtf8(n)).top = top;
        };
        // With t at 800 and h at 250 the next three rows are at 1050, 1300 and 1550.
        rowOf({"Lbl退货客户", "lblClient"}, t + h);
        rowOf({"Lbl批发退货单号", "lblFormNO", "Lbl批发单据号", "lblBSFormNO"}, t + 2 * h);
        rowOf({"Lbl退货库房", "lblStock"}, t + 3 * h);
        // The section ends right under the last row: 1550 plus a label height of 250 gives 1800. A
        // taller room label would push the end down by its own height.
        s4.height = t + 3 * h + r.control(QStringLiteral("lblStock")).height;

        // One group a drug class, in the order of the classes.
        QStringList cols = lines.columns();
        // Added as the last column, matching the class name appended to each row in the loop
        // below.
        cols << QStringLiteral("ClassName");
        QVector<QVector<QVariant>> rows;
        for (int g = 0; g < classes.count(); ++g) {
            const QString id = classes.text(g, QStringLiteral("ClassID"));
            for (int i = 0; i < lines.count(); ++i) {
                if (lines.text(i, QStringLiteral("ClassID")) != id)
                    continue;
                QVector<QVariant> row = lines.row(i);
                row << classes.text(g, QStringLiteral("ClassName"));
                rows << row;
            }
        }
        RowSet grouped = money(RowSet(cols, std::move(rows)),
                               {QStringLiteral("退货单价"), QStringLiteral("退货金额"), QStringLiteral("退货数量"),
                                QStringLiteral("批发价格"), QStringLiteral("批发数量"), QStringLiteral("MaxConvert"),
                                QStringLiteral("BaseRate")});
        // These rows carry ClassID and not the GroupClassID that groupByClass sets, so the two
        // sections are given their key here.
        if (Rpt::Section *g6 = r.findSection(QStringLiteral("Section6")))
            g6->groupBy = {QStringLiteral("ClassID")};
        if (Rpt::Section *g7 = r.findSection(QStringLiteral("Section7")))
            g7->groupBy = {QStringLiteral("ClassID")};
        r.data = Rpt::DataSource::fromRowSetExact(grouped);
        r.windowMaximised = true;
        output(r, false, false);
    });
}

// ================================================================ settlements

void FrmRptFormDetail::PrintBatchJK(const QString &number)
{
    // Prints a wholesale settlement as one plain list, without class groups.
    reprint(QStringLiteral("PrintBatchJK"), [&] {
        const QString no = number.trimmed();
        // A wholesale return's lines count negative.
        const RowSet lines = DataEnv::instance().open(QStringLiteral("RptBatchJK"), {no});
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptJKByBatchJK"));
        Rpt::Control &title = r.control(QStringLiteral("LblShopName"));
        int goPaper = 0, rowHeight = 0;
        // Section2 takes the place the grouped layouts give to Section6, and nullptr stands where
        // they pass a group footer, because this layout is used without one.
        const int width = ApplyRptStyle(QStringLiteral("批发结款单"), &r.section(QStringLiteral("section4")),
                                        &r.section(QStringLiteral("section2")), &r.section(QStringLiteral("section1")),
                                        &title, &r.control(QStringLiteral("lblRptFoot")), nullptr,
                                        &r.section(QStringLiteral("section5")),
                                        &r.control(QStringLiteral("lblRptShowSoft")), goPaper, rowHeight);
        r.data = Rpt::DataSource::fromRowSet(lines);
        r.caption = QStringLiteral("批发结款单据报表");
        r.tag = QStringLiteral("批发结款单");
        if (Rpt::Control *c = r.findControl(QStringLiteral("LblCondition")))
            c->visible = false;
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("批发结款单");
        centre(title, width, true);
        setCaption(r, QStringLiteral("Lbl操作员"), QStringLiteral("复核：") + listText(no, QStringLiteral("复核")));
        setCaption(r, QStringLiteral("Lbl结款单号"), QStringLiteral("结款单号：") + no);
        setCaption(r, QStringLiteral("Lbl结款日期"), QStringLiteral("结款日期：") + dateText(listValue(no, QStringLiteral("结款时间"))));
        setCaption(r, QStringLiteral("Lbl批发客户"), QStringLiteral("批发客户：") + listText(no, QStringLiteral("批发客户名称")));
        output(r, false, false);
    });
}

// Prints a supplier settlement, built like the wholesale settlement. An empty result is not
// treated as an error here, unlike in the two prints by medicine.
void FrmRptFormDetail::PrintGhsJk(const QString &number)
{
    reprint(QStringLiteral("PrintGhsJk"), [&] {
        const QString no = number.trimmed();
        // The query and the layout resource below share a name but are two separate things.
        const RowSet lines = DataEnv::instance().open(QStringLiteral("RptDJJKForm"), {no});
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptDJJKForm"));
        Rpt::Control &title = r.control(QStringLiteral("LblShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("进退货结款单"), &r.section(QStringLiteral("section4")),
                                        &r.section(QStringLiteral("section2")), &r.section(QStringLiteral("section1")),
                                        &title, &r.control(QStringLiteral("lblRptFoot")), nullptr,
                                        &r.section(QStringLiteral("section5")),
                                        &r.control(QStringLiteral("lblRptShowSoft")), goPaper, rowHeight);
        r.data = Rpt::DataSource::fromRowSet(lines);
        r.caption = QStringLiteral("结款单据报表");
        r.tag = QStringLiteral("进退货结款单");
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("结款单");
        centre(title, width, true);
        // The label's name speaks of wholesale, but in this layout it takes the supplier
        // settlement's number.
        setCaption(r, QStringLiteral("Lbl批发结款单号"), QStringLiteral("结款单号：") + no);
        setCaption(r, QStringLiteral("Lbl结款日期"), QStringLiteral("结款日期：") + dateText(listValue(no, QStringLiteral("结款时间"))));
        setCaption(r, QStringLiteral("Lbl供货商"), QStringLiteral("供货商：") + listText(no, QStringLiteral("供货商名称")));
        setCaption(r, QStringLiteral("Lbl操作员"), QStringLiteral("复核：") + listText(no, QStringLiteral("复核")));
        output(r, false, false);
    });
}

// Prints a supplier settlement by medicine, for receipts and purchase returns. The header values
// come from a head row read together with the lines, not from the document list.
void FrmRptFormDetail::PrintGhsJkByMedi(const QString &number)
{
    // The first two characters of the bill number shown on the form give its kind: a number
    // beginning with "JH" passes. The comparison is case-sensitive, and any other kind returns
    // without a message, before the button is touched.
    const QString bill = LblmFormNo->text().trimmed().left(2);
    if (bill != QLatin1String("JH") && bill != QLatin1String("TH"))
        return;
    reprint(QStringLiteral("cmddetailprint_Click"), [&] {
        const QString no = number.trimmed();
        RowSet head, lines;
        {
            // Head and lines belong to one settlement, so both are read from the same state of the
            // database.
            DocListServer::Snapshot snapshot(conn());
            head = Procedures::call(conn(), QStringLiteral("Lsp_RptDocHead"), QVariantList{QStringLiteral("JM"), no}).rows;
            lines = Procedures::call(conn(), QStringLiteral("RptGHSJKByMediForm"), QVariantList{no}).rows;
        }
        // The header comes from the lines: a settlement without lines prints nothing.
        if (lines.isEmpty() || head.isEmpty())
            throw DbError(QStringLiteral("结款单%1没有明细").arg(no));
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptGHSJKByMediForm"));
        Rpt::Control &title = r.control(QStringLiteral("LblShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("进退货按药品结款单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section2")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("lblRptFoot")), nullptr,
                                        &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("lblRptShowSoft")), goPaper, rowHeight);
        // Needs goPaper and rowHeight from ApplyRptStyle, so it must come after it, and the number
        // of lines, so the rows must already be read.
        SetRptPaper(&r, lines.count(), rowHeight, 256, goPaper, lines.count(), r.section(QStringLiteral("Section1")).height);
        r.data = Rpt::DataSource::fromRowSet(lines);
        r.caption = QStringLiteral("进退货按药品结款单");
        r.tag = QStringLiteral("进退货按药品结款单");
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("进退货按药品结款单");
        centre(title, width, true);
        setCaption(r, QStringLiteral("Lbl结款单号"), QStringLiteral("结款单号：") + no);
        // The settlement prints its full time here, where the other document headers show only the
        // date.
        setCaption(r, QStringLiteral("Lbl结款日期"), QStringLiteral("结款日期：") + timeText(head.value(0, QStringLiteral("createdate"))));
        setCaption(r, QStringLiteral("Lbl供货商"), QStringLiteral("供货商：") + head.text(0, QStringLiteral("partner")));
        // The name printed is that of the user now logged in, not the one recorded with the
        // document.
        setCaption(r, QStringLiteral("Lbl操作员"), QStringLiteral("操作员：") + gCurUser.UserID);
        setCaption(r, QStringLiteral("Lbl进货单号"), QStringLiteral("进货单号：") + head.text(0, QStringLiteral("formno")));
        output(r, false, false);
    });
}

// Customer-side twin of PrintGhsJkByMedi, for wholesale sales and wholesale returns. It differs in
// going directly to the printer.
void FrmRptFormDetail::PrintClientJkByMedi(const QString &number)
{
    const QString bill = LblmFormNo->text().trimmed().left(2);
    if (bill != QLatin1String("BS") && bill != QLatin1String("BT"))
        return;
    reprint(QStringLiteral("CmdDetailPrint_Click"), [&] {
        const QString no = number.trimmed();
        RowSet head, lines;
        {
            // The lines come through DataEnv and the head through a procedure; the snapshot spans
            // both.
            DocListServer::Snapshot snapshot(conn());
            head = Procedures::call(conn(), QStringLiteral("Lsp_RptDocHead"), QVariantList{QStringLiteral("BM"), no}).rows;
            lines = DataEnv::instance().open(QStringLiteral("RptClientJKByMedi"), {no});
        }
        // Checked before the layout is loaded, so an empty settlement ends in an error message and
        // no blank page reaches the printer.
        if (lines.isEmpty() || head.isEmpty())
            throw DbError(QStringLiteral("结款单%1没有明细").arg(no));
        Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptClientJKByMediForm"));
        Rpt::Control &title = r.control(QStringLiteral("LblShopName"));
        int goPaper = 0, rowHeight = 0;
        const int width = ApplyRptStyle(QStringLiteral("批发按药品结款单"), &r.section(QStringLiteral("Section4")),
                                        &r.section(QStringLiteral("Section2")), &r.section(QStringLiteral("Section1")),
                                        &title, &r.control(QStringLiteral("lblRptFoot")), nullptr,
                                        &r.section(QStringLiteral("Section5")),
                                        &r.control(QStringLiteral("lblRptShowSoft")), goPaper, rowHeight);
        // The paper is set from the number of lines before the report is sent out; there is no
        // preview in which a wrong size would be noticed.
        SetRptPaper(&r, lines.count(), rowHeight, 256, goPaper, lines.count(), r.section(QStringLiteral("Section1")).height);
        r.data = Rpt::DataSource::fromRowSet(lines);
        r.caption = QStringLiteral("批发按药品结款单");
        r.tag = QStringLiteral("批发按药品结款单");
        title.caption = gSysPara.ShopName.trimmed() + QStringLiteral("批发按药品结款单");
        centre(title, width, true);
        setCaption(r, QStringLiteral("Lbl结款单号"), QStringLiteral("结款单号：") + no);
        setCaption(r, QStringLiteral("Lbl结款日期"), QStringLiteral("结款日期：") + timeText(head.value(0, QStringLiteral("createdate"))));
        setCaption(r, QStringLiteral("Lbl批发客户"), QStringLiteral("批发客户：") + head.text(0, QStringLiteral("partner")));
        setCaption(r, QStringLiteral("Lbl操作员"), QStringLiteral("操作员：") + gCurUser.UserID);
        setCaption(r, QStringLiteral("Lbl批发单号"), QStringLiteral("批发单号：") + head.text(0, QStringLiteral("formno")));
        // Straight to the printer: no preview, no dialog.
        output(r, true, false);
    });
}
