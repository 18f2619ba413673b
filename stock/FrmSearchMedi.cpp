/*
 * Fills a grid with the stock of the store picked in a combo box, using the typed text and, for
 * stores other than "1000", a date. The constructor builds the widgets and ends in setUp, which
 * prepares the grid and the store list; the button, or Enter in the text field, then leads to
 * CmdSearch_Click. A search goes on to gRemoteConn only after OpenHeadOfficeFor has returned true.
 * Rows come from a stored procedure or from a query, and both results pass through one fill loop
 * that relies on a blank last row.
 */
#include "FrmSearchMedi.h"
#include "Connections.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "FrmStockToStock.h"
#include "Procedures.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct ColDef {
    const char *caption;
    int width;
    int align;
};
// The order is fixed: CmdSearch_Click writes to these columns by literal index, so moving or
// inserting an entry means changing the numbers there too.
const ColDef Cols[] = {{"序号", 460, 4},     {"货位编号", 1100, 1}, {"药品编码", 1000, 1}, {"店内码", 1000, 1},
                       {"药品名称", 1500, 1}, {"规格", 1000, 1},     {"生产厂家", 1500, 1}, {"库存数量", 1000, 1},
                       {"药品批号", 1200, 1}, {"有效期", 1300, 4}};

// Accepts an expiry as a real date or as text, since the two lookups may deliver it differently.
// Null gives an empty cell; text is cut to ten characters, so "2025-03-31 00:00:00" becomes
// "2025-03-31".
QString dateText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString().trimmed().left(10);
}
}

FrmSearchMedi::FrmSearchMedi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSearchMedi"));
    setWindowTitle(QStringLiteral("查看公司库存"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
    // The sizes are in twips, 1440 to the inch: at 96 dpi 15 twips make a pixel, so 9165 by 6150
    // is 611 by 410.
    resize(twipsToPixelsX(9165), twipsToPixelsY(6150));
    fraInfo = new QGroupBox(QStringLiteral("药品信息"), this);
    CmbFdid = new QComboBox(fraInfo);
    CmbFdid->setObjectName(QStringLiteral("CmbFdid"));
    CmbFdid->setMinimumWidth(160);
    txtMediInfo = new QLineEdit(fraInfo);
    txtMediInfo->setObjectName(QStringLiteral("txtMediInfo"));
    txtMediInfo->installEventFilter(this);
    DtpDate = new QDateEdit(fraInfo);
    DtpDate->setObjectName(QStringLiteral("DtpDate"));
    DtpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DtpDate->setCalendarPopup(true);
    CmdSearch = new QPushButton(QStringLiteral("查找(&S)"), fraInfo);
    auto *note = new QLabel(QStringLiteral("注意：在药品查找信息中输入药品编码、店内码、助记符内码"), fraInfo);
    note->setStyleSheet(QStringLiteral("color: blue"));
    auto *box = new QVBoxLayout(fraInfo);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("分店编号："), fraInfo));
    row->addWidget(CmbFdid);
    row->addWidget(new QLabel(QStringLiteral("药品查找信息："), fraInfo));
    row->addWidget(txtMediInfo, 1);
    row->addWidget(new QLabel(QStringLiteral("截止日期:"), fraInfo));
    row->addWidget(DtpDate);
    row->addWidget(CmdSearch);
    box->addLayout(row);
    box->addWidget(note);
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
    // Must stay last, because setUp uses the grid, the date field and the combo box created above.
    setUp();
}

void FrmSearchMedi::setUp()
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

bool FrmSearchMedi::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtMediInfo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (!txtMediInfo->text().trimmed().isEmpty())
                CmdSearch_Click();
            // Enter is consumed even when the field is empty. Passed on, it would reach QDialog,
            // which can click a default button and so start a search of its own.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FrmSearchMedi::CmdSearch_Click()
{
    // The helper shows its own message on failure, so nothing is added here and the previous
    // result stays in the grid. Success also means that the store code read below is not empty.
    if (!OpenHeadOfficeFor(CmbFdid))
        return;
    const QString store = GetItemCode(CmbFdid->currentText().trimmed());
    const QString typed = txtMediInfo->text().trimmed();
    // Back to the heading and one blank row, which is the state the fill loop starts from. Column
    // 0 is left to SetRowNo.
    grdData->setRows(2);
    for (int c = 1; c < grdData->cols(); ++c)
        grdData->setTextMatrix(1, c, QString());
    // Drawing stays off until the last line of this method. An early return added in between would
    // leave the grid without repainting.
    grdData->setRedraw(false);
    try {
        Connection &remote = gRemoteConn();
        RowSet rs;
        // Column names of the result: the live lookup names some of them its own way.
        QString roomCol = QStringLiteral("stockid"), expiryCol = QStringLiteral("有效期");
        // The date field plays no part in this branch, and the typed text is handed over even when
        // empty.
        if (store == QLatin1String("1000")) {
            // The head office's live stock over every warehouse, by help code.
            rs = Procedures::call(remote, QStringLiteral("sp_SaleSelMediInfo"), {typed, 1, QStringLiteral("allstockid")}).rows;
            roomCol = QStringLiteral("StockRoom");
            expiryCol = QStringLiteral("UsefulDate");
        } else {
            // The left joins keep stock rows whose warehouse or drug has no entry in the joined
            // tables. The date must equal createdate exactly, so a day without stored rows gives
            // an empty list.
            QString sql = QStringLiteral(
                "SELECT a.MediID, c.HelpWord2, c.MediName, a.BatchNo, c.Spec, c.FactoryName, a.usefuldate AS \"有效期\", "
                "b.StockID || '-' || b.StockName AS stockid, a.BaseConvert AS quantity FROM StockByFd a "
                "LEFT OUTER JOIN StockList b ON a.StockID = b.StockID LEFT OUTER JOIN vMediInfo c ON a.MediID = c.MediID "
                "WHERE a.Fdid = ? AND a.createdate = ?");
            QVariantList args{store, DtpDate->date().toString(QStringLiteral("yyyy-MM-dd"))};
            if (!typed.isEmpty()) {
                // The typed text is matched literally: its "%", "_" and "!" stand for themselves.
                const QString pattern = QLatin1Char('%') + Dialect::likeEscape(typed) + QLatin1Char('%');
                sql += QStringLiteral(" AND (a.MediID LIKE ? ESCAPE '!' OR c.HelpWord2 LIKE ? ESCAPE '!' "
                                      "OR c.HelpWord1 LIKE ? ESCAPE '!' OR c.MediName LIKE ? ESCAPE '!')");
                // One value for each of the four placeholders just added, in addition to the store
                // and the date: six in all, in the order of the question marks.
                args << pattern << pattern << pattern << pattern;
            }
            sql += QStringLiteral(" ORDER BY a.MediID, a.StockID, a.BatchNo");
            rs = remote.query(sql, args);
        }
        // Record i goes to row i + 1, below the heading. That row already exists: row 1 from the
        // reset, each later one added at the end of the previous pass.
        for (int i = 0; i < rs.count(); ++i) {
            const int r = i + 1;
            grdData->setTextMatrix(r, 2, rs.text(i, QStringLiteral("MediID")).trimmed());
            grdData->setTextMatrix(r, 3, rs.text(i, QStringLiteral("helpword2")).trimmed());
            grdData->setTextMatrix(r, 4, rs.text(i, QStringLiteral("MediName")).trimmed());
            grdData->setTextMatrix(r, 8, rs.text(i, QStringLiteral("BatchNo")).trimmed());
            grdData->setTextMatrix(r, 5, rs.text(i, QStringLiteral("Spec")).trimmed());
            grdData->setTextMatrix(r, 9, dateText(rs.value(i, expiryCol)));
            grdData->setTextMatrix(r, 6, rs.text(i, QStringLiteral("Factoryname")).trimmed());
            grdData->setTextMatrix(r, 7, Money::fromStored(rs.value(i, QStringLiteral("Quantity"))).toString(3));
            grdData->setTextMatrix(r, 1, rs.text(i, roomCol).trimmed());
            grdData->setRows(grdData->rows() + 1);
        }
    } catch (const std::exception &) {
        // The grid keeps what was filled; the search reports nothing more.
    }
    // After three records the grid has five rows: heading, rows 1 to 3 and a blank row 4. If an
    // exception broke off the third record, row 3 is the last one and its partly written cells are
    // wiped here.
    for (int c = 1; c < grdData->cols(); ++c)
        grdData->setTextMatrix(grdData->rows() - 1, c, QString());
    SetRowNo(grdData, true);
    grdData->setRedraw(true);
}
