/*
 * Shows reminder lists on tabs, such as expiring medicines and low stock, each read afresh when
 * its tab is chosen. tabMain_Click() runs the path: the tab's key picks the query, fill() lays the
 * rows in the grid, and the filter fields are rebuilt from the columns. Filtering and printing run
 * the query again rather than reading the grid. The retail form has two of the tabs and no filter.
 * Purchase prices are withheld by column name in the grid, the filter fields and the print,
 * according to the user's right.
 */
#include "frmDailyTip.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "GridFit.h"
#include "MessageService.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RegSettings.h"
#include "RptRender.h"
#include "WindowRegistry.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

std::function<void(const Rpt::Report &)> frmDailyTip::onPreview;

namespace {
struct Tab {
    const char *key;
    const char *caption;
};
const Tab Tabs[] = {{"DQMedi", "到期药品"},      {"DQSale", "到期销售订单"},     {"DQOrder", "到期进货订单"},
                    {"NoStock", "库存不足商品(&K)"}, {"MediYh", "养护到期药品"}, {"HySr", "会员生日提醒"},
                    {"Update", "数据更新"}};

// The position of an entry is the operator number that filtered() switches on, from 0 for 等于 to 6
// for 含有, so the order must not change on its own.
const QStringList Conditions = {QStringLiteral("等于"), QStringLiteral("大于"), QStringLiteral("大于等于"),
                                QStringLiteral("小于"), QStringLiteral("小于等于"), QStringLiteral("不等于"),
                                QStringLiteral("含有")};

// Gives the least column widths of a list. Entry 0 is the row number column and entry n the nth
// column of the full list, counted before any purchase price column is left out. A 0 hides the
// column. For NoStock the seven fixed entries grow to 16, or to 12 in the retail form. MediYh,
// having no test of its own, takes the last set.
QVector<int> widths(const QString &key, bool retail)
{
    if (key == QLatin1String("DQMedi"))
        return {460, 1500, 1000, 1500, 1200, 1500, 1500, 1500, 800, 800, retail ? 1200 : 0, 1200, 0, 1500};
    if (key == QLatin1String("DQOrder") || key == QLatin1String("HySr"))
        return {360, 1500, 2000, 1500, 1500, 2000, 1500, 1500};
    if (key == QLatin1String("DQSale"))
        return {360, 1500, 2000, 2000, 2000, 2000, 1500, 1500};
    if (key == QLatin1String("NoStock")) {
        QVector<int> w{360, 1000, 1500, 2000, 1000, 1000, 1200};
        for (int c = 7; c <= (retail ? 11 : 15); ++c)
            w << 1200;
        return w;
    }
    QVector<int> w{360, 1000, 1500, 2000, 1200, 1000};
    for (int c = 6; c <= 14; ++c)
        w << 1200;
    return w;
}

struct PrintInfo {
    const char *designer;
    const char *layout;
    const char *title;
    const char *retailTitle;
};

// Returns null for a list that has no print, such as HySr. The pointer leads into a static table
// that is never altered, so it stays valid.
const PrintInfo *printInfo(const QString &key)
{
    static const QHash<QString, PrintInfo> info = {
        {QStringLiteral("DQMedi"), {"RptDQMedi", "报警到期药品信息", "近效期药品催销表", "到期药品信息"}},
        {QStringLiteral("DQOrder"), {"RptDQOrder", "报警到期订单信息", "到期订单信息", "到期订单信息"}},
        {QStringLiteral("DQSale"), {"RptDQSale", "报警到期批发订单信息", "到期批发订单信息", "到期批发订单信息"}},
        {QStringLiteral("NoStock"), {"RptMediStockLimit", "报警库存不足药品", "库存不足药品报表", "库存不足药品报表"}},
        {QStringLiteral("MediYh"), {"RptStockMediYH", "库存药品养护档案", "库存药品质量养护记录", "库存药品质量养护记录"}}};
    const auto it = info.constFind(key);
    return it == info.constEnd() ? nullptr : &it.value();
}

// Columns of purchase prices: shown, filtered and printed only for a user
// holding right 50, as the sale window shows its purchase prices.
const int RightJhPrice = 50;
const QStringList PurchasePriceColumns = {QStringLiteral("小计金额"), QStringLiteral("成本价格"),
                                          QStringLiteral("订单金额"), QStringLiteral("最后进价"),
                                          QStringLiteral("询价价格")};

bool hiddenColumn(const QString &name)
{
    return PurchasePriceColumns.contains(name) && !JudgeRight(RightJhPrice);
}

// The columns of `rs` the current user may see; their positions in `kept`.
RowSet shownColumns(const RowSet &rs, QVector<int> *kept = nullptr)
{
    // With columns 0, 1 and 2 and column 1 hidden, at becomes {0, 2}; fill() needs these positions
    // to find the widths, which count the full list.
    QStringList columns;
    QVector<int> at;
    for (int c = 0; c < rs.columns().size(); ++c) {
        if (hiddenColumn(rs.columns()[c]))
            continue;
        columns << rs.columns()[c];
        at << c;
    }
    if (kept)
        *kept = at;
    if (at.size() == rs.columns().size())
        return rs;
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row;
        row.reserve(at.size());
        for (int c : std::as_const(at))
            row << rs.value(r, c);
        rows << row;
    }
    return RowSet(columns, rows);
}

// Gives a cell as an amount whether it came as Money or as text. Callers must test the result,
// since text that is no number gives none.
std::optional<Money> cellAmount(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return Money::parse(v.toString().trimmed());
}
}

frmDailyTip::frmDailyTip(bool retail, QWidget *parent) : QWidget(parent), m_retail(retail)
{
    setObjectName(retail ? QStringLiteral("frmSaleDailyTip") : QStringLiteral("frmDailyTip"));
    setWindowTitle(QStringLiteral("每日提示"));
    auto *lay = new QVBoxLayout(this);
    tabMain = new QTabBar(this);
    tabMain->setObjectName(QStringLiteral("tabMain"));
    for (const Tab &t : Tabs) {
        const QString key = QString::fromLatin1(t.key);
        if (retail && key != QLatin1String("DQMedi") && key != QLatin1String("NoStock"))
            continue;
        const int i = tabMain->addTab(QString::fromUtf8(t.caption));
        tabMain->setTabData(i, key);
    }
    lay->addWidget(tabMain);

    fradq = new QFrame(this);
    fradq->setObjectName(QStringLiteral("fradq"));
    auto *listLay = new QVBoxLayout(fradq);
    listLay->setContentsMargins(0, 0, 0, 0);
    FraOption = new QFrame(fradq);
    FraOption->setObjectName(QStringLiteral("FraOption"));
    auto *opt = new QHBoxLayout(FraOption);
    opt->setContentsMargins(0, 0, 0, 0);
    opt->addWidget(new QLabel(QStringLiteral("字段："), FraOption));
    cboField = new QComboBox(FraOption);
    cboField->setObjectName(QStringLiteral("cboField"));
    cboField->setMinimumWidth(140);
    opt->addWidget(cboField);
    opt->addWidget(new QLabel(QStringLiteral("条件："), FraOption));
    cboCondition = new QComboBox(FraOption);
    cboCondition->setObjectName(QStringLiteral("cboCondition"));
    opt->addWidget(cboCondition);
    opt->addWidget(new QLabel(QStringLiteral("值："), FraOption));
    txtValue = new QLineEdit(FraOption);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    opt->addWidget(txtValue, 1);
    cmdField = new QPushButton(QStringLiteral("过滤(&F)"), FraOption);
    cmdField->setObjectName(QStringLiteral("cmdField"));
    opt->addWidget(cmdField);
    listLay->addWidget(FraOption);
    grdData = new FlexGrid(fradq);
    grdData->setObjectName(QStringLiteral("grdData"));
    listLay->addWidget(grdData, 1);
    lay->addWidget(fradq, 1);
    FraOption->setVisible(!retail);

    // The branch data exchange frame belongs to its own subsystem: an empty
    // frame until that registers it.
    FrmUpdate = new QFrame(this);
    FrmUpdate->setObjectName(QStringLiteral("FrmUpdate"));
    auto *updLay = new QVBoxLayout(FrmUpdate);
    updLay->setContentsMargins(0, 0, 0, 0);
    // The retail form has no Update tab, so it does not ask for the frame. Once reparented, the
    // widget is owned by FrmUpdate and goes with it.
    if (!retail && WindowRegistry::has(QStringLiteral("FrmUpdate"))) {
        if (QWidget *w = WindowRegistry::instance(QStringLiteral("FrmUpdate"))) {
            w->setParent(FrmUpdate);
            updLay->addWidget(w);
        }
    }
    FrmUpdate->hide();
    lay->addWidget(FrmUpdate, 1);

    auto *bottom = new QHBoxLayout;
    chkShow = new QCheckBox(QStringLiteral("下次登陆继续显示提示"), this);
    chkShow->setObjectName(QStringLiteral("chkShow"));
    bottom->addWidget(chkShow);
    bottom->addStretch();
    cmdPint = new QPushButton(QStringLiteral("打印(&P)"), this);
    cmdPint->setObjectName(QStringLiteral("cmdPint"));
    bottom->addWidget(cmdPint);
    CmdOutPut = new QPushButton(QStringLiteral("导出(&O)"), this);
    CmdOutPut->setObjectName(QStringLiteral("CmdOutPut"));
    // It has no action.
    CmdOutPut->setEnabled(false);
    CmdOutPut->setVisible(!retail);
    bottom->addWidget(CmdOutPut);
    cmdClose = new QPushButton(QStringLiteral("关闭(&X)"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    bottom->addWidget(cmdClose);
    lay->addLayout(bottom);

    connect(tabMain, &QTabBar::currentChanged, this, &frmDailyTip::tabMain_Click);
    connect(cmdField, &QPushButton::clicked, this, &frmDailyTip::cmdField_Click);
    connect(cmdPint, &QPushButton::clicked, this, &frmDailyTip::cmdPint_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);

    resize(900, 560);
    SetFormIcon(this);
    SetGridStyle(grdData);
    chkShow->setChecked(gShowTip == 1);
    // The first tab added is already current, so this emits no signal; the explicit
    // tabMain_Click() below is what loads the first list.
    tabMain->setCurrentIndex(0);
    tabMain_Click();
    CenterForm(this);
}

// The key and not the position identifies a list: position 1 is DQSale in the full form but
// NoStock in the retail form.
QString frmDailyTip::currentKey() const
{
    return tabMain->tabData(tabMain->currentIndex()).toString();
}

// Changing the index fires currentChanged and so loads the list. A key with no tab in this form
// changes nothing.
void frmDailyTip::selectTab(const QString &key)
{
    for (int i = 0; i < tabMain->count(); ++i)
        if (tabMain->tabData(i).toString() == key)
            tabMain->setCurrentIndex(i);
}

// Fetches a list anew, for the expiry and order lists with the day limits from gSysPara; the
// second limit is passed negated, so a setting of 30 arrives as -30. A DbError passes through to
// the caller, and a key without a query, such as Update, gives an empty row set.
RowSet frmDailyTip::query(const QString &key)
{
    DataEnv &env = DataEnv::instance();
    if (key == QLatin1String("DQMedi"))
        return env.open(QStringLiteral("BrowDQMedi"), {int(gSysPara.BeforeDays), -int(gSysPara.LargeDays), QDate::currentDate()});
    if (key == QLatin1String("DQOrder"))
        return env.open(QStringLiteral("BrowDQOrder"), {int(gSysPara.OrderBeforeDays), -int(gSysPara.OrderLargeDays)});
    if (key == QLatin1String("DQSale"))
        return env.open(QStringLiteral("BrowDQSale"), {int(gSysPara.OrderBeforeDays), -int(gSysPara.OrderLargeDays)});
    if (key == QLatin1String("NoStock"))
        return env.open(m_retail ? QStringLiteral("RptMediStockLimit") : QStringLiteral("VbrowMedistockLimit"));
    if (key == QLatin1String("MediYh"))
        return env.open(QStringLiteral("RptStockMediYH"));
    if (key == QLatin1String("HySr"))
        return env.open(QStringLiteral("VbrowHySr"));
    return RowSet();
}

// Puts rows into the grid in three steps: the fill itself, the tidying of day counts and totals,
// and the widths. The caller must pass the full column set, because the hidden columns are taken
// out here and the positions of the others are needed for the widths.
void frmDailyTip::fill(const QString &key, const RowSet &all)
{
    // The widths follow the list's own columns, row numbers first.
    const QVector<int> w = widths(key, m_retail);
    QVector<int> kept;
    const RowSet rs = shownColumns(all, &kept);
    FillGridByRs(grdData, rs, 1, 1, QString(),
                 key == QLatin1String("DQMedi") && !m_retail ? QStringLiteral("距保质期天数") : QString());
    // The last grid row is taken as the total row; -1 stands for no total when the list is empty,
    // and the check below then skips it.
    const int total = rs.isEmpty() ? -1 : grdData->rows() - 1;
    grdData->setRedraw(false);
    for (int k = 0; k < rs.columns().size(); ++k) {
        const QString &name = rs.columns()[k];
        const int c = k + 1;
        // Days are whole days; only amounts of money add up (quantities of
        // different units and unit prices do not).
        if (name.endsWith(QStringLiteral("天数"))) {
            for (int r = 0; r < rs.count(); ++r)
                if (const std::optional<Money> d = cellAmount(rs.value(r, k)))
                    grdData->setTextMatrix(r + 1, c, d->toString(0));
        }
        // Clears the total of columns that are not amounts, but leaves the cell that holds the
        // caption 合计.
        if (total > 0 && !name.contains(QStringLiteral("金额")) && grdData->textMatrix(total, c) != QStringLiteral("合计"))
            grdData->setTextMatrix(total, c, QString());
    }
    // The widths of the list are the least each column gets: a caption or a
    // value wider than that widens its column, so neither shows cut.
    grdData->ensurePolished();
    grdData->horizontalHeader()->ensurePolished();
    for (int c = 0; c <= kept.size() && c < grdData->cols(); ++c) {
        // Turns a grid column back into its place in the full list. With kept {0, 2}, grid column
        // 2 gives kept[1] + 1 = 3, so it takes entry 3 of the widths and not entry 2, which
        // belongs to the hidden column.
        const int from = c == 0 ? 0 : kept[c - 1] + 1;
        const int least = from < w.size() ? w[from] : -1;
        // An entry of 0 stays 0, so a long text cannot bring a hidden column back. A column past
        // the end of the widths has least -1 and takes its text width.
        grdData->setColWidth(c, least == 0 ? 0 : std::max(least, GridColTextWidth(grdData, c)));
    }
    grdData->setRedraw(true);
    SetRowNo(grdData, false);
}

// Loads the list of the current tab. The filter fields are emptied before the query, so after a
// failed one no field of the previous list can be chosen.
void frmDailyTip::tabMain_Click()
{
    const QString key = currentKey();
    const bool update = key == QLatin1String("Update");
    fradq->setVisible(!update);
    FrmUpdate->setVisible(update);
    FraOption->setVisible(!m_retail && key == QLatin1String("NoStock"));
    cboField->clear();
    cboCondition->clear();
    if (update)
        return;
    RowSet rs;
    try {
        rs = query(key);
    } catch (const DbError &e) {
        // A failing list is reported and the window stays usable.
        WriteErrLog(objectName(), QStringLiteral("tabMain_Click"), e.text(), &e.dbErrors());
        // Not the texts alone: the expiry list's colours would stay.
        grdData->gridModel()->setBlankRow();
        Msg::error(e.numberAndText());
        return;
    }
    fill(key, rs);
    for (int k = 0; k < rs.columns().size(); ++k) {
        const QString name = rs.columns()[k];
        if (hiddenColumn(name))
            continue;
        const QString up = name.toUpper();
        if (up == QLatin1String("UNITNAME") || up == QLatin1String("CLSNAME") || up == QLatin1String("FACNAME"))
            continue;
        // The item data records whether the column is numeric; filtered() reads it to choose
        // between comparing amounts and comparing text.
        cboField->addItem(name, IsNumericField(rs, k) ? 1 : 0);
    }
    // Adding to an empty box selects its first entry, so the selection is removed again. Until
    // both boxes have a choice, filtered() lets every row through.
    cboField->setCurrentIndex(-1);
    cboCondition->addItems(Conditions);
    cboCondition->setCurrentIndex(-1);
}

// Returns false only when the condition cannot be applied, after telling the user; the callers
// then stop and leave things as they are. With no field or no condition chosen it returns true and
// *out holds all rows.
bool frmDailyTip::filtered(const RowSet &rs, RowSet *out)
{
    *out = rs;
    const int fieldItem = cboField->currentIndex();
    const int op = cboCondition->currentIndex();
    if (fieldItem < 0 || op < 0)
        return true;
    // The column is only ever one of the list's own.
    const int col = static_cast<int>(rs.columns().indexOf(cboField->itemText(fieldItem)));
    if (col < 0)
        return true;
    const bool numeric = cboField->itemData(fieldItem).toInt() == 1;
    QString value = txtValue->text();
    if (value == QLatin1String(" "))
        value.clear();
    std::optional<Money> number;
    if (numeric) {
        if (op == 6) {
            Msg::info(QStringLiteral("数值字段不能使用“含有”条件！"));
            return false;
        }
        number = Money::parse(value.trimmed());
        if (!number) {
            Msg::info(QStringLiteral("请输入正确的数值！"));
            return false;
        }
    }
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        const QVariant v = rs.value(r, col);
        int cmp = 0;
        bool keep = false;
        if (numeric) {
            // A cell without a number is dropped under every condition, 不等于 included.
            const std::optional<Money> m = cellAmount(v);
            if (!m)
                continue;
            // Brings the comparison down to a sign, as the text branch does, so one switch serves
            // both. For a cell of 12.5 against 10, cmp is 1, which 大于, 大于等于 and 不等于 keep.
            cmp = *m < *number ? -1 : (*number < *m ? 1 : 0);
        } else if (op == 6) {
            // "含有" matches the text as typed: "%" and "_" are themselves.
            keep = v.toString().contains(value);
        } else {
            // Text is compared by character code, so case matters and "10" comes before "9".
            cmp = QString::compare(v.toString(), value);
        }
        if (op != 6 || numeric) {
            switch (op) {
            case 0: keep = cmp == 0; break;
            case 1: keep = cmp > 0; break;
            case 2: keep = cmp >= 0; break;
            case 3: keep = cmp < 0; break;
            case 4: keep = cmp <= 0; break;
            case 5: keep = cmp != 0; break;
            default: break;
            }
        }
        if (keep)
            rows << rs.row(r);
    }
    *out = RowSet(rs.columns(), rows);
    return true;
}

// Filters a fresh query and not the rows on screen, so a second filter replaces the first instead
// of narrowing it.
void frmDailyTip::cmdField_Click()
{
    if (currentKey() != QLatin1String("NoStock") || cboField->currentIndex() < 0 || cboCondition->currentIndex() < 0)
        return;
    try {
        RowSet rows;
        if (!filtered(query(QStringLiteral("NoStock")), &rows))
            return;
        fill(QStringLiteral("NoStock"), rows);
    } catch (const DbError &e) {
        WriteErrLog(objectName(), QStringLiteral("cmdField_Click"), e.text(), &e.dbErrors());
        Msg::error(e.numberAndText());
    }
}

// Prints the current list from a new query, not from the grid. For NoStock in the full form the
// filter fields are applied as they stand at this moment, and a condition that filtered() refuses
// stops the print.
void frmDailyTip::cmdPint_Click()
{
    const QString key = currentKey();
    const PrintInfo *info = printInfo(key);
    if (!info || (m_retail && key != QLatin1String("DQMedi") && key != QLatin1String("NoStock")))
        return;
    try {
        RowSet rs = query(key);
        if (key == QLatin1String("NoStock") && !m_retail) {
            RowSet kept;
            if (!filtered(rs, &kept))
                return;
            rs = kept;
        }
        Rpt::Report report = Rpt::Report::fromResource(QString::fromLatin1(info->designer));
        Rpt::Control &title = report.control(QStringLiteral("ShopName"));
        int goPaper = 0, rowHeight = 0;
        ApplyRptStyle(QString::fromUtf8(info->layout), &report.section(QStringLiteral("Section4")),
                      &report.section(QStringLiteral("Section2")), &report.section(QStringLiteral("Section1")), &title,
                      &report.control(QStringLiteral("LblRptFoot")), nullptr, &report.section(QStringLiteral("Section5")),
                      &report.control(QStringLiteral("Lblrptshowsoft")), goPaper, rowHeight);
        title.caption = gSysPara.ShopName + QString::fromUtf8(m_retail ? info->retailTitle : info->title);
        // Purchase prices the user may not see leave no column in the print.
        rs = shownColumns(rs);
        for (int i = 0; i < report.sectionCount(); ++i) {
            Rpt::Section &sec = report.section(i);
            for (int k = 1; k <= sec.count(); ++k) {
                Rpt::Control &ctl = sec.control(k);
                if (ctl.dataField.isEmpty() || !hiddenColumn(ctl.dataField))
                    continue;
                ctl.visible = false;
                // The caption of a hidden field is found by name: txtPrice leads to lblPrice. It
                // may stand in another section, so all of them are searched.
                if (ctl.name.startsWith(QLatin1String("txt"), Qt::CaseInsensitive))
                    for (int j = 0; j < report.sectionCount(); ++j)
                        if (Rpt::Control *label = report.section(j).find(QStringLiteral("lbl") + ctl.name.mid(3)))
                            label->visible = false;
            }
        }
        // The title centred over the printable width.
        const QFontMetrics fm(QFont(QStringLiteral("宋体"), 16, QFont::Bold));
        // A caption that measures 200 gives 200 * 15 + 300 = 3300; on a report width of 11000 the
        // title starts at (11000 - 3300) / 2 = 3850. A title wider than the report starts at 0.
        const int titleWidth = fm.horizontalAdvance(title.caption) * 15 + 300;
        const int reportWidth = report.page.paperWidth - report.page.leftMargin - report.page.rightMargin;
        title.width = titleWidth;
        title.left = std::max(0, (reportWidth - titleWidth) / 2);
        QVector<QVector<QVariant>> rows;
        for (int r = 0; r < rs.count(); ++r) {
            QVector<QVariant> row;
            for (int c = 0; c < rs.columns().size(); ++c) {
                const QVariant v = rs.value(r, c);
                // Money goes to the report as text with two decimals; other values pass unchanged.
                row << (v.metaType() == QMetaType::fromType<Money>() ? QVariant(v.value<Money>().toString(2)) : v);
            }
            rows << row;
        }
        report.data = Rpt::DataSource(rs.columns(), rows);
        report.windowMaximised = true;
        if (onPreview)
            onPreview(report);
        else
            Rpt::preview(report, false, this);
    } catch (const DbError &e) {
        WriteErrLog(objectName(), QStringLiteral("cmdPint_Click"), e.text(), &e.dbErrors());
        Msg::error(e.numberAndText());
    } catch (const std::exception &e) {
        WriteErrLog(objectName(), QStringLiteral("cmdPint_Click"), QString::fromStdString(e.what()));
        Msg::error(QString::fromStdString(e.what()));
    }
}

void frmDailyTip::keyPressEvent(QKeyEvent *e)
{
    // Escape closes the reminder as 关闭 does; a control that uses the key
    // (an open list) keeps it.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The tick is saved on each close, whether by the button, Escape or the title bar, as all of them
// end here; there is no separate save. Both forms write the same setting.
void frmDailyTip::closeEvent(QCloseEvent *e)
{
    const QString value = chkShow->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    RegSettings::write(QStringLiteral("SysInfo"), QStringLiteral("ShowTip"), value);
    gSysPara.ShowTip = static_cast<short>(value.toShort());
    QWidget::closeEvent(e);
}
