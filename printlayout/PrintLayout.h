#pragma once
// The layout engine every print button calls: it lays a report layout out
// from the stored column and style settings of a layout name (tables
// FormatRptStyle and formatrpt) and returns the width of the printed row.
//
// What a layout must carry for the engine (names compared without regard to
// case; <sec> is the name of the section holding the control):
//   title section      H<sec>Line1 (and further rules named "H...")
//   caption section    lbl<ColID> per column; H<sec>Line1, H<sec>Line2;
//                      V<sec>Line1 .. V<sec>Line<n+1> for n columns with vertical rules;
//                      group captions named "???Group..." (a label "LblG..." opens the band)
//   data section       txt<ColID> per column; H<sec>Line1; V<sec>Line1 ..
//   group/report foot  Fun<sec><ColID> totals; "LblGroup..." total captions;
//                      lblNote<k>_1 .. lblNote<k>_<k> signatures
//   retail layouts     HSectionGroup in the title section, HSectionApart in the group foot
#include "RptModel.h"

#include <QPair>
#include <QStringList>
#include <QVector>

class RowSet;

int ApplyRptStyle(const QString &RptName, Rpt::Section *secTitle, Rpt::Section *secCaption, Rpt::Section *secData,
                  Rpt::Control *lblTitle, Rpt::Control *lblFootNote, Rpt::Section *secGroupFoot,
                  Rpt::Section *secFoot, Rpt::Control *lblCredit, int &GoPaper, int &RowHeight);

// The retail bills: heading, group band and column captions share one section.
int ApplyRptStyleSale(const QString &RptName, Rpt::Section *secTitle, Rpt::Section *secCaption,
                      Rpt::Section *secData, Rpt::Control *lblTitle, Rpt::Control *lblFootNote,
                      Rpt::Section *secGroupFoot, Rpt::Section *secFoot, Rpt::Control *lblCredit, int &GoPaper,
                      int &RowHeight);

// The paper-size step of the document print-outs: the printer keeps the paper
// it has, so this does nothing and returns 0.
int SetRptPaper(Rpt::Report *report, int rows, int rowHeight, int paperCode, int extra, int rows2, int rowHeight2);

// A checked bill signed by its checker: the checker ("code-name") stands
// after the signature caption "复核员：" wherever the print-out has one; an
// empty checker (a bill not checked) leaves the line to be signed by hand.
void signChecker(Rpt::Report &report, const QString &checker);

// The text of the credit line that FootMyFootNode switches on.
QString RptCreditText();

// A bill's print-out on a designed layout of four sections without groups
// (report header, column captions, detail, report footer; `sections` in that
// order), with the labels LblShopName, lblRptFoot and lblRptShowSoft: laid
// out under `layoutName`, the rows bound, each label of `captions` given its
// caption and the title centred over the printed row.
Rpt::Report layOutPlainBill(const QString &resource, const QString &layoutName, const QStringList &sections,
                            const QString &tag, const QVector<QPair<QString, QString>> &captions, const RowSet &rows);
