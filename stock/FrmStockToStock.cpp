/*
 * Compares the stock of a chosen store with that of the current shop, drug by drug, and also holds
 * OpenHeadOfficeFor, the connection step shared with the stock search dialog. The constructor
 * builds the widgets and calls setUp; the search button runs CmdSearch_Click, which connects,
 * calls one stored procedure through gRemoteConn and copies its rows into the grid.
 */
#include "FrmStockToStock.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Checks that a store is chosen, reads the connection settings and opens the connection. The
// chosen store is only tested for being present: the settings are always those of store "1000".
// Each handled failure shows its message here, so callers just return on false.
bool OpenHeadOfficeFor(QComboBox *cmbFdid)
{
    if (GetItemCode(cmbFdid->currentText().trimmed()).isEmpty()) {
        Msg::info(QStringLiteral("请选择分店编号！"));
        cmbFdid->setFocus();
        return false;
    }
    RowSet rs;
    try {
        rs = DataEnv::instance().Conn().query(
            QStringLiteral("SELECT iporwebname, FdDatabase, Loginname, PWD, DataPort, TimeOut FROM FdInfo WHERE FdID = ?"),
            {QStringLiteral("1000")});
    } catch (const DbError &) {
        // A failed query is treated like a missing row, and both end in the message below.
        rs = RowSet();
    }
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("没有总店信息！"));
        return false;
    }
    // The indexes follow the column order of the SELECT. Column 3 bypasses this helper, so spaces
    // at its ends are kept, while the others are trimmed; a null TimeOut becomes 0.
    const auto text = [&](int i) { return rs.value(0, i).toString().trimmed(); };
    if (!OpenFdConn(text(0), text(1), text(2), rs.value(0, 3).toString(), text(4), short(rs.value(0, 5).toInt()))) {
        Msg::box(QStringLiteral("远程连接服务器时失败，请检查远程服务器的设置！"), Msg::OK, Msg::Critical,
                 QStringLiteral("提示"));
        return false;
    }
    return true;
}

namespace {
struct ColDef {
    const char *caption;
    int width;
    int align;
};
// Columns 1 to 6 must match the field list in CmdSearch_Click, and 7 and 8 the two quantities
// written there.
const ColDef Cols[] = {{"序号", 460, 4},     {"药品编码", 1000, 1}, {"店内码", 1000, 1},
                       {"药品名称", 1500, 1}, {"规格", 1000, 1},     {"生产厂家", 1500, 1},
                       {"单位", 800, 1},     {"库存数量", 1000, 1}, {"本店库存", 1000, 1}};
}

FrmStockToStock::FrmStockToStock(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmStockToStock"));
    setWindowTitle(QStringLiteral("库存对比"));
    resize(twipsToPixelsX(9165), twipsToPixelsY(6150));
    fraInfo = new QGroupBox(QStringLiteral("药品信息"), this);
    CmbFdid = new QComboBox(fraInfo);
    CmbFdid->setObjectName(QStringLiteral("CmbFdid"));
    CmbFdid->setMinimumWidth(180);
    DtpDate = new QDateEdit(fraInfo);
    DtpDate->setObjectName(QStringLiteral("DtpDate"));
    DtpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DtpDate->setCalendarPopup(true);
    CmdSearch = new QPushButton(QStringLiteral("查找(&S)"), fraInfo);
    auto *row = new QHBoxLayout(fraInfo);
    row->addWidget(new QLabel(QStringLiteral("对比分店："), fraInfo));
    row->addWidget(CmbFdid);
    row->addWidget(new QLabel(QStringLiteral("截止日期:"), fraInfo));
    row->addWidget(DtpDate);
    row->addWidget(CmdSearch);
    row->addStretch();
    grdData = new FlexGrid(this);
    cmdExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    auto *all = new QVBoxLayout(this);
    all->addWidget(fraInfo);
    all->addWidget(grdData, 1);
    all->addWidget(cmdExit, 0, Qt::AlignHCenter);
    connect(CmdSearch, &QPushButton::clicked, this, [this] { CmdSearch_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);
    SetFormIcon(this);
    CenterForm(this);
    // Runs last because it fills widgets that must already exist.
    setUp();
}

void FrmStockToStock::setUp()
{
    grdData->setCols(int(std::size(Cols)));
    grdData->setRows(2);
    for (int c = 0; c < int(std::size(Cols)); ++c) {
        grdData->setTextMatrix(0, c, QString::fromUtf8(Cols[c].caption));
        grdData->setColWidth(c, Cols[c].width);
        grdData->setColAlignment(c, Cols[c].align);
    }
    SetGridStyle(grdData);
    SetRowNo(grdData, true);
    DtpDate->setDate(QDate::currentDate().addDays(-1));
    CmbFdid->setEnabled(true);
    try {
        FillFdCbo(CmbFdid, QStringLiteral(""));   // an empty exclusion, never NULL
    } catch (const std::exception &) {
        // No stores listed: the search then asks for one.
    }
}

void FrmStockToStock::CmdSearch_Click()
{
    // Has to come before gRemoteConn is used; on false the old result is left as it was.
    if (!OpenHeadOfficeFor(CmbFdid))
        return;
    grdData->setRows(2);
    for (int c = 1; c < grdData->cols(); ++c)
        grdData->setTextMatrix(1, c, QString());
    // Switched on again at the end, which is also reached after a caught exception.
    grdData->setRedraw(false);
    try {
        const RowSet rs = Procedures::call(gRemoteConn(), QStringLiteral("Hsp_StockToStoc"),
                                           {GetItemCode(CmbFdid->currentText().trimmed()), gShopId,
                                            DtpDate->date().toString(QStringLiteral("yyyy-MM-dd"))})
                              .rows;
        const char *const fields[] = {"MediID", "helpword2", "MediName", "Spec", "Factoryname", "unitname"};
        for (int i = 0; i < rs.count(); ++i) {
            const int r = i + 1;
            // Field f lands in column f + 1, so "MediID" goes to column 1 and "unitname" to column
            // 6. A seventh field would need a new bound and would collide with the quantity in
            // column 7.
            for (int f = 0; f < 6; ++f)
                grdData->setTextMatrix(r, f + 1, rs.text(i, QString::fromLatin1(fields[f])).trimmed());
            grdData->setTextMatrix(r, 7, Money::fromStored(rs.value(i, QStringLiteral("stockquan"))).toString(3));
            grdData->setTextMatrix(r, 8, Money::fromStored(rs.value(i, QStringLiteral("Fdstockquan"))).toString(3));
            // Makes the row for the next record; after the last one it remains as the blank
            // closing row.
            grdData->setRows(grdData->rows() + 1);
        }
    } catch (const std::exception &) {
        // The grid keeps what was filled; the search reports nothing more.
    }
    // Two records give four rows, with row 3 blank. After an exception the last row may be half
    // filled, and this clears it so that only complete records stay.
    for (int c = 1; c < grdData->cols(); ++c)
        grdData->setTextMatrix(grdData->rows() - 1, c, QString());
    SetRowNo(grdData, true);
    grdData->setRedraw(true);
}
