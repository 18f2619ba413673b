#pragma once
// The bill print-outs of the loss, overflow and correction windows: a banded
// report laid out in code (report header, one group per drug class or storage
// location, detail, group and bill totals), then shaped by the stored
// column and style settings of its layout name through ApplyRptStyle.
#include "RptModel.h"

#include <QString>
#include <functional>

class QWidget;

namespace StockBillPrint {
// Tests put the report here in place of the preview window.
extern std::function<void(const Rpt::Report &)> onPreview;

// The delivered column rows of a layout name, written when it has none yet.
void ensureLayout(const QString &layoutName);

// Loss ("报损单据报表") or overflow ("升溢单据报表") bill, grouped by class.
// Header texts are the window's. False (after telling the user) on a database error.
struct Header {
    QString shopTitle;
    QString formNo;       // e.g. "报损单号：LS..."
    QString createDate;   // e.g. "报损日期：2026-12-13"
    QString stock;        // e.g. "报损库房：01-零售库"
    QString operatorText; // "操作员：0001"
    QString memo;         // "备注：..."
};
bool printLoss(QWidget *parent, const QString &layoutName, const QString &formNo, const Header &h);
// Correction bill ("库存校正单"), grouped by storage location.
bool printCorrection(QWidget *parent, const QString &formNo, const Header &h);
}
