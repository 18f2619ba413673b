/*
 * A tabbed settings dialog edits the shop's and this workstation's settings. The constructor
 * builds the pages, wires the signals and lets LoadValues fill the boxes from gSysPara, gStation,
 * gShopId and a few parameter rows of the database. OK runs Save, which tests the boxes, writes
 * the INI keys, then the database part in a transaction, puts the old INI file back if that part
 * fails, and finally reloads the globals. The member day mode and its rules take another path:
 * they reach the database as soon as they are chosen, added or deleted, so Cancel does not undo
 * them.
 */
#include "frmSetSysInfo.h"
#include "AppPaths.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "IniFile.h"
#include "Login.h"
#include "MemberDay.h"
#include "MessageService.h"
#include "SysParams.h"
#include "UserServer.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Shared by all instances of the dialog. While it holds a function, cmdChange_Click asks that
// instead of opening frmInputPSW.
std::function<bool()> g_passwordPrompt;

const QString kStation = QStringLiteral("Station");
const QString kTitle = QStringLiteral("提示");
const QString kSaveFailed = QStringLiteral("保存系统信息时出错！！");
const QString kStoreHint = QStringLiteral("如果不是连锁店的药房，本地编号设定为1000，如果是连锁店的分店请设定为该分店的编号。");

// Flag format of the check boxes in the INI keys; LPT and USB use trueFalse instead.
QString bit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// LoadValues recognises LPT and USB by the word "true" in any case, so a "1" written for them
// would come back as not chosen.
QString trueFalse(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

// A stored code selects the item with that code; a value outside the list
// leaves the combo as it was.
void selectCode(QComboBox *box, const QString &code)
{
    // The stored code is trimmed and put in upper case before the comparison, and the first match
    // wins. With the retail print list, "1" selects "1-80MM窄条打印纸", while "9" matches nothing and
    // the selection stays.
    for (int i = 0; i < box->count(); ++i)
        if (GetItemCode(box->itemText(i)) == code.trimmed().toUpper()) {
            box->setCurrentIndex(i);
            return;
        }
}

// For lists whose items carry no code, such as the port names. MatchFixedString without the case
// flag ignores case, so "lpt1" finds "LPT1"; a text that is not in the list changes nothing.
void selectText(QComboBox *box, const QString &text)
{
    const int i = box->findText(text.trimmed(), Qt::MatchFixedString);
    if (i >= 0)
        box->setCurrentIndex(i);
}

// At most nine digits are accepted, so a later toInt cannot overflow: 999999999 still fits an int.
// An empty text and a fraction fail, a leading sign and outer blanks pass.
bool isWhole(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d{1,9}$"));
    return re.match(text.trimmed()).hasMatch();
}

// Accepts "12", "12.", "12.5" and ".5", with or without a sign; refuses an empty text, a lone "."
// and exponents such as "1e3". The part before the point is held to nine digits, which keeps
// rounded within an int.
bool isNumber(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d{1,9}(\\.\\d*)?|\\.\\d+)$"));
    return re.match(text.trimmed()).hasMatch();
}

// The whole number a text of digits holds (rounded half away from zero).
int rounded(const QString &text)
{
    // Only the first decimal decides: "2.5" gives 3, "2.49" gives 2 and "-2.5" gives -3. The
    // direction is taken from the minus sign in the text and not from the number, because "-0.5"
    // has the whole part 0 and must still become -1.
    const QString t = text.trimmed();
    const int dot = t.indexOf(QLatin1Char('.'));
    int whole = (dot < 0 ? t : t.left(dot)).toInt();
    if (dot >= 0 && t.mid(dot + 1, 1).toInt() >= 5)
        whole += t.startsWith(QLatin1Char('-')) ? -1 : 1;
    return whole;
}

// Returns the default both for a row that does not exist and for one holding NULL; found tells
// these apart, as it is true for the NULL row. A DbError passes through to the caller.
int paraRow(const QString &name, int missing, bool *found = nullptr)
{
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelSysPara"), {name});
    if (found)
        *found = !rs.isEmpty();
    return rs.isEmpty() || rs.value(0, 0).isNull() ? missing : rs.value(0, 0).toInt();
}

// Thrown by writeDatabase and writeIni when a call reports failure by its result instead of by an
// exception. Save catches it, so it ends the save the same way as a DbError, with text as the
// message.
class SaveFailed {
public:
    QString text;
};
}

// Passing an empty function brings the frmInputPSW dialog back.
void frmSetSysInfo::setPasswordPrompt(std::function<bool()> prompt)
{
    g_passwordPrompt = std::move(prompt);
}

// The order matters: all widgets exist before the signals are connected, because ApplyLinks
// touches boxes on the retail and the member page, and LoadValues comes last because it writes to
// every page.
frmSetSysInfo::frmSetSysInfo(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetSysInfo"));
    setWindowTitle(QStringLiteral("系统设置"));
    auto *outer = new QVBoxLayout(this);
    lblTitle = new QLabel;
    SetTitleLabel(QStringLiteral("Arventa药房管理系统设置"), lblTitle, false);
    outer->addWidget(lblTitle);
    tabs = new QTabWidget(this);
    outer->addWidget(tabs, 1);

    // These helpers create widgets without a parent; adding them to a page's layout gives them
    // their owner. The object name repeats the member's name, so a box can be looked up by name.
    auto line = [](const char *name) {
        auto *e = new QLineEdit;
        e->setObjectName(QString::fromUtf8(name));
        return e;
    };
    auto check = [](const char *name, const char *caption) {
        auto *c = new QCheckBox(QString::fromUtf8(caption));
        c->setObjectName(QString::fromUtf8(name));
        return c;
    };
    auto combo = [](const char *name, const QStringList &items) {
        auto *c = new QComboBox;
        c->setObjectName(QString::fromUtf8(name));
        c->addItems(items);
        return c;
    };
    auto label = [](const char *text) { return new QLabel(QString::fromUtf8(text)); };
    const QStringList stockTypes{QStringLiteral("0-零售库房"), QStringLiteral("1-批发库房"), QStringLiteral("2-储药库房"),
                                 QStringLiteral("3-全部库房")};

    // store data
    {
        auto *page = new QWidget;
        auto *g = new QGridLayout(page);
        TxtUnitName = line("TxtUnitName");
        TxtYfNo = line("TxtYfNo");
        // Read-only for typing: a new number gets in through cmdChange_Click, which asks for the
        // password and checks the format before it calls setText.
        TxtYfNo->setReadOnly(true);
        TxtTelePhone = line("TxtTelePhone");
        TxtAddress = line("TxtAddress");
        TxtGsp = line("TxtGsp");
        TxtZtcNo = line("TxtZtcNo");
        TxtZtcIp = line("TxtZtcIp");
        TxtZtcDk = line("TxtZtcDk");
        for (QLineEdit *e : {TxtYfNo, TxtTelePhone, TxtAddress, TxtGsp, TxtZtcNo, TxtZtcIp, TxtZtcDk})
            e->setToolTip(kStoreHint);
        cmdChange = new QPushButton(QStringLiteral("改"));
        CmdSetup = new QPushButton(QStringLiteral("零售设置(&S)"));
        // r is the current grid row. The last widget of a row is added with r++, so a new line can
        // be put between two others without renumbering.
        int r = 0;
        g->addWidget(label("单位名称：*"), r, 0);
        g->addWidget(TxtUnitName, r++, 1, 1, 2);
        g->addWidget(label("本店编号：*"), r, 0);
        g->addWidget(TxtYfNo, r, 1);
        g->addWidget(cmdChange, r++, 2);
        const std::pair<const char *, QLineEdit *> rows[] = {{"联系电话：", TxtTelePhone}, {"通讯地址：", TxtAddress},
                                                             {"GSP认证号：", TxtGsp},      {"直通车编号：", TxtZtcNo},
                                                             {"直通车IP：", TxtZtcIp},     {"直通车端口：", TxtZtcDk}};
        for (const auto &[cap, box] : rows) {
            g->addWidget(label(cap), r, 0);
            g->addWidget(box, r++, 1, 1, 2);
        }
        g->addWidget(label("提示：带有*的地方请必须填写"), r++, 0, 1, 3);
        g->addWidget(label("     如果不是连锁店的药房，本店编号设定为1000，"), r++, 0, 1, 3);
        g->addWidget(label("       如果是连锁店的分店请设定为该分店的编号。"), r++, 0, 1, 3);
        g->addWidget(CmdSetup, r++, 0);
        // The empty row below the last one takes the spare height and keeps the rows together at
        // the top. The other grid pages do the same.
        g->setRowStretch(r, 1);
        tabs->addTab(page, QStringLiteral("系统设置"));
    }
    // reminder days and members
    {
        auto *page = new QWidget;
        auto *v = new QHBoxLayout(page);
        auto *days = new QGroupBox;
        auto *g = new QGridLayout(days);
        txtBeforeDays = line("txtBeforeDays");
        txtLargeDays = line("txtLargeDays");
        txtOrderBeforeDays = line("txtOrderBeforeDays");
        txtOrderLargeDays = line("txtOrderLargeDays");
        const std::tuple<const char *, const char *, QLineEdit *> rows[] = {
            {"提前显示快到期药品天数：", "近效", txtBeforeDays},
            {"不显示超过保质期药品天数：", "过期", txtLargeDays},
            {"提前显示快到期订单天数：", "催销", txtOrderBeforeDays},
            {"不显示超过到期订单天数：", "正常", txtOrderLargeDays}};
        int r = 0;
        for (const auto &[cap, mark, box] : rows) {
            g->addWidget(label(cap), r, 0);
            g->addWidget(box, r, 1);
            g->addWidget(label(mark), r++, 2);
        }
        g->setRowStretch(r, 1);
        v->addWidget(days, 2);

        auto *member = new QGroupBox(QStringLiteral("会员及会员日折扣设置"));
        auto *m = new QGridLayout(member);
        TxtMoney = line("TxtMoney");
        TxtJf = line("TxtJf");
        r = 0;
        m->addWidget(label("积分转换："), r, 0);
        // Boxes put into this loose layout get their parent when addLayout hangs it into the
        // page's grid.
        auto *pts = new QHBoxLayout;
        pts->addWidget(TxtMoney);
        pts->addWidget(label("元="));
        pts->addWidget(TxtJf);
        pts->addWidget(label("个积分"));
        m->addLayout(pts, r++, 1, 1, 3);
        m->addWidget(label("提示：会员多少消费额转换几个积分"), r++, 0, 1, 4);
        // The number before the dash is the mode stored in gSysPara.HYR and sent with each rule: 0
        // counts days of the month, 1 days of the week.
        CmbHyr = combo("CmbHyr", {QStringLiteral("0-按照每日计算"), QStringLiteral("1-按照星期计算")});
        m->addWidget(label("会员日折扣按照："), r, 0);
        m->addWidget(CmbHyr, r++, 1, 1, 3);
        // Kept as a member because CmbHyr_Click switches its caption between month and week;
        // Label29 below is kept to be shown or hidden there.
        Label15 = label("每月：");
        TxtDate = line("TxtDate");
        TxtZk = line("TxtZk");
        m->addWidget(Label15, r, 0);
        m->addWidget(TxtDate, r, 1);
        m->addWidget(label("折扣："), r, 2);
        m->addWidget(TxtZk, r++, 3);
        Label29 = label("提示：1代表星期日2代表星期一类推");
        m->addWidget(Label29, r++, 0, 1, 4);
        DtpBegintime = new QDateTimeEdit;
        DtpBegintime->setObjectName(QStringLiteral("DtpBegintime"));
        DtpBegintime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        // The default span runs from 00:00:01 to 23:59:59. Only the time part of both boxes is
        // read when a rule is added, so their date does not matter.
        DtpBegintime->setTime(QTime(0, 0, 1));
        DtpEndTime = new QDateTimeEdit;
        DtpEndTime->setObjectName(QStringLiteral("DtpEndTime"));
        DtpEndTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        DtpEndTime->setTime(QTime(23, 59, 59));
        m->addWidget(label("开始时间："), r, 0);
        m->addWidget(DtpBegintime, r, 1);
        m->addWidget(label("结束时间："), r, 2);
        m->addWidget(DtpEndTime, r++, 3);
        ChkSbJf = check("ChkSbJf", "会员日");
        TxtJb = line("TxtJb");
        auto *jb = new QHBoxLayout;
        jb->addWidget(ChkSbJf);
        jb->addWidget(TxtJb);
        jb->addWidget(label("倍积分"));
        m->addLayout(jb, r, 0, 1, 2);
        CmdAdd = new QPushButton(QStringLiteral("添加(&A)"));
        CmdDel = new QPushButton(QStringLiteral("删除(&D)"));
        m->addWidget(CmdAdd, r, 2);
        m->addWidget(CmdDel, r++, 3);
        m->addWidget(label("会员日折扣设置："), r++, 0, 1, 4);
        LisHy = new QListWidget;
        LisHy->setObjectName(QStringLiteral("LisHy"));
        m->addWidget(LisHy, r++, 0, 1, 4);
        v->addWidget(member, 3);
        tabs->addTab(page, QStringLiteral("开始设置"));
    }
    // retail
    {
        auto *page = new QWidget;
        auto *g = new QGridLayout(page);
        ChkPrint = check("ChkPrint", "打印零售单");
        ChkPrePrint = check("ChkPrePrint", "打印预览");
        CboSalePrintType = combo("CboSalePrintType", {QStringLiteral("0-241或120打印纸"), QStringLiteral("1-80MM窄条打印纸"),
                                                      QStringLiteral("2-57MM窄条打印纸")});
        ChkPrint57 = check("ChkPrint57", "是否打印店内对帐单");
        TxtDays = line("TxtDays");
        txtCopy = line("txtCopy");
        CmbStockType0 = combo("CmbStockType0", stockTypes);
        ChkQx = check("ChkQx", "支持钱箱");
        ChkCutPaper = check("ChkCutPaper", "支持切纸");
        TxtRow = line("TxtRow");
        // Both radio buttons end up in the same group box, where Qt makes them exclusive: choosing
        // one clears the other.
        OptLpt = new QRadioButton(QStringLiteral("并口"));
        OptUsb = new QRadioButton(QStringLiteral("USB口"));
        DkName = combo("DkName", {QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3")});
        ChkSaleKc = check("ChkSaleKc", "零售单显示剩余库存");
        ChkSaleDnm = check("ChkSaleDnm", "零售单上显示药品店内码");
        ChkMediCf = check("ChkMediCf", "支持处方审核");
        ChkMediDz = check("ChkMediDz", "药品允许打折");
        chkSaleZp = check("chkSaleZp", "支持零售赠品");
        chkSalePrice = check("chkSalePrice", "零售价受限不低于");
        cmbSalePrice = combo("cmbSalePrice", {QStringLiteral("0-进货价"), QStringLiteral("1-零售价"), QStringLiteral("2-成本价")});
        TxtBfb = line("TxtBfb");
        int r = 0;
        g->addWidget(ChkPrint, r, 0);
        g->addWidget(ChkPrePrint, r, 1);
        g->addWidget(ChkPrint57, r++, 2, 1, 2);
        g->addWidget(label("零售打印："), r, 0);
        g->addWidget(CboSalePrintType, r, 1);
        g->addWidget(label("打印份数："), r, 2);
        g->addWidget(txtCopy, r++, 3);
        g->addWidget(label("浏览时显示最近"), r, 0);
        auto *days = new QHBoxLayout;
        days->addWidget(TxtDays);
        days->addWidget(label("天内的零售单"));
        g->addLayout(days, r, 1);
        g->addWidget(label("零售药品选定库房类型："), r, 2);
        g->addWidget(CmbStockType0, r++, 3);
        g->addWidget(ChkQx, r, 0);
        g->addWidget(ChkCutPaper, r, 1);
        g->addWidget(label("POS打印机走纸行数："), r, 2);
        g->addWidget(TxtRow, r++, 3);
        auto *port = new QGroupBox(QStringLiteral("打印机端口选择"));
        auto *p = new QHBoxLayout(port);
        p->addWidget(OptLpt);
        p->addWidget(OptUsb);
        p->addWidget(label("并口名称："));
        p->addWidget(DkName);
        g->addWidget(port, r++, 0, 1, 4);
        g->addWidget(ChkSaleKc, r, 0);
        g->addWidget(ChkSaleDnm, r, 1);
        g->addWidget(ChkMediCf, r++, 2);
        g->addWidget(ChkMediDz, r, 0);
        g->addWidget(chkSaleZp, r++, 1);
        g->addWidget(chkSalePrice, r, 0);
        g->addWidget(cmbSalePrice, r, 1);
        auto *pct = new QHBoxLayout;
        pct->addWidget(TxtBfb);
        pct->addWidget(label("%"));
        g->addLayout(pct, r++, 2);
        g->setRowStretch(r, 1);
        tabs->addTab(page, QStringLiteral("零售设置"));
    }
    // branches and wholesale
    {
        auto *page = new QWidget;
        auto *g = new QGridLayout(page);
        ChkPrintFdJsd = check("ChkPrintFdJsd", "打印分店调拨结算单");
        ChkDisPlayClientPrice = check("ChkDisPlayClientPrice", "显示客户最近批发销售价");
        // Offers the same list as CmbStockType0 on the retail page, but is loaded from and saved
        // to its own setting, BsSaleStockType.
        CmbStockType1 = combo("CmbStockType1", stockTypes);
        TxtAddDotPrice = line("TxtAddDotPrice");
        TxtAddDotPriced = line("TxtAddDotPriced");
        int r = 0;
        g->addWidget(ChkPrintFdJsd, r++, 0, 1, 2);
        g->addWidget(ChkDisPlayClientPrice, r++, 0, 1, 2);
        g->addWidget(label("批发药品选定库房类型："), r, 0);
        g->addWidget(CmbStockType1, r++, 1);
        g->addWidget(label("显示进价加点从："), r, 0);
        auto *dots = new QHBoxLayout;
        dots->addWidget(TxtAddDotPrice);
        dots->addWidget(label("到"));
        dots->addWidget(TxtAddDotPriced);
        g->addLayout(dots, r++, 1);
        g->setRowStretch(r, 1);
        tabs->addTab(page, QStringLiteral("分店批发"));
    }
    // general
    {
        auto *page = new QWidget;
        auto *g = new QGridLayout(page);
        ChkMediHwh = check("ChkMediHwh", "药品信息中货位号允许重复");
        ChkHySalePrice = check("ChkHySalePrice", "会员销售执行会员价");
        fraFd = new QGroupBox(QStringLiteral("分店设置"));
        auto *fd = new QHBoxLayout(fraFd);
        // This choice and ChkJmd stay loaded and saved even while LoadValues hides the group
        // around them.
        CmbFdDb = combo("CmbFdDb", {QStringLiteral("0-近效期先出"), QStringLiteral("1-数量少先出"), QStringLiteral("2-特殊库先出")});
        ChkJmd = check("ChkJmd", "自动出库时加盟店不出特殊库药品");
        fd->addWidget(label("分店调拨："));
        fd->addWidget(CmbFdDb);
        fd->addWidget(ChkJmd);
        ChkAutoGHS = check("ChkAutoGHS", "手动生成供货商编码");
        TxtTmDm = line("TxtTmDm");
        CmbDk = combo("CmbDk", {QStringLiteral("Lpt1Port"), QStringLiteral("UsbPort"), QStringLiteral("NetPort"),
                                QStringLiteral("Com3Port")});
        ChkAutoMediid = check("ChkAutoMediid", "手动生成药品编码");
        chkShowDnm = check("chkShowDnm", "选择药品提示窗体中显示药品店内码");
        chkShowMedi = check("chkShowMedi", "选择药品提示窗体中显示药品编码");
        TxtQhDays = line("TxtQhDays");
        ChkHelpWord2 = check("ChkHelpWord2", "自动生成店内码");
        cboDefaultHelpWord = combo("cboDefaultHelpWord", {QStringLiteral("助记符-1"), QStringLiteral("助记符-2"),
                                                          QStringLiteral("助记符-3")});
        cboReportUnitLevel = combo("cboReportUnitLevel", {QStringLiteral("1-最小单位"), QStringLiteral("2-基本单位"),
                                                          QStringLiteral("3-最大单位")});
        TxtBrowDays = line("TxtBrowDays");
        ChkDiaoBo = check("ChkDiaoBo", "销售货位没有商品时提示调拔");
        ChkFu = check("ChkFu", "可以出现负库存");
        ChkUnit = check("ChkUnit", "销售时显示按最大、最小基本单位显示");
        ChkGSP = check("ChkGSP", "打印GSP报表记录");
        // A number box stands in its sentence, where the blank is.
        auto sentence = [&label](const char *before, QLineEdit *box, const char *after) {
            // The width is measured in the box's own font, five digits plus a margin, so it
            // follows the font size.
            box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
            auto *h = new QHBoxLayout;
            h->addWidget(label(before));
            h->addWidget(box);
            h->addWidget(label(after));
            h->addStretch();
            return h;
        };
        int r = 0;
        g->addWidget(ChkMediHwh, r, 0, 1, 2);
        g->addWidget(ChkHySalePrice, r++, 2, 1, 2);
        g->addWidget(fraFd, r++, 0, 1, 4);
        g->addWidget(ChkAutoGHS, r, 0, 1, 2);
        g->addWidget(ChkAutoMediid, r++, 2, 1, 2);
        g->addWidget(label("条码店名："), r, 0);
        g->addWidget(TxtTmDm, r, 1);
        g->addWidget(label("条码打印机端口："), r, 2);
        g->addWidget(CmbDk, r++, 3);
        g->addWidget(chkShowDnm, r, 0, 1, 2);
        g->addWidget(chkShowMedi, r++, 2, 1, 2);
        g->addLayout(sentence("根据最近", TxtQhDays, "天内销售数量制定请货计划"), r, 0, 1, 2);
        g->addWidget(ChkHelpWord2, r++, 2, 1, 2);
        g->addWidget(label("系统默认助记付："), r, 0);
        g->addWidget(cboDefaultHelpWord, r, 1);
        g->addWidget(label("报表使用单位："), r, 2);
        g->addWidget(cboReportUnitLevel, r++, 3);
        g->addLayout(sentence("浏览单据时显示最近", TxtBrowDays, "天内的单据"), r, 0, 1, 2);
        g->addWidget(ChkDiaoBo, r++, 2, 1, 2);
        g->addWidget(ChkFu, r, 0, 1, 2);
        g->addWidget(ChkUnit, r++, 2, 1, 2);
        g->addWidget(ChkGSP, r++, 0, 1, 2);
        g->setRowStretch(r, 1);
        tabs->addTab(page, QStringLiteral("通用设置"));
    }

    auto *buttons = new QHBoxLayout;
    cboSaleStockID = new QComboBox;
    cboSaleStockID->setObjectName(QStringLiteral("cboSaleStockID"));
    // Editable because LoadValues enters the stored stock room code with setEditText, which has no
    // effect on a combo without an edit line.
    cboSaleStockID->setEditable(true);
    // Kept out of sight: the sale stock room goes with the store's row.
    cboSaleStockID->setVisible(false);
    buttons->addWidget(cboSaleStockID);
    buttons->addStretch();
    cmdOK = new QPushButton(QStringLiteral("确定(&O)"));
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"));
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    outer->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &frmSetSysInfo::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdChange, &QPushButton::clicked, this, &frmSetSysInfo::cmdChange_Click);
    connect(CmdSetup, &QPushButton::clicked, this, &frmSetSysInfo::CmdSetup_Click);
    connect(CmdAdd, &QPushButton::clicked, this, &frmSetSysInfo::CmdAdd_Click);
    connect(CmdDel, &QPushButton::clicked, this, &frmSetSysInfo::CmdDel_Click);
    // activated fires on the user's choice and not on setCurrentIndex, so LoadValues has to call
    // CmbHyr_Click itself after setting the index.
    connect(CmbHyr, qOverload<int>(&QComboBox::activated), this, [this] { CmbHyr_Click(); });
    connect(LisHy, &QListWidget::itemClicked, this, [](QListWidgetItem *item) { Msg::info(item->text()); });
    // These three boxes, OptLpt and CboSalePrintType are the inputs ApplyLinks reads. A new
    // dependency there needs its own connection here, or it is refreshed only when another input
    // changes. OptUsb needs none, since it always switches OptLpt along with it.
    for (QCheckBox *c : {ChkPrint, chkSalePrice, ChkSbJf})
        connect(c, &QCheckBox::toggled, this, &frmSetSysInfo::ApplyLinks);
    connect(OptLpt, &QRadioButton::toggled, this, &frmSetSysInfo::ApplyLinks);
    connect(CboSalePrintType, qOverload<int>(&QComboBox::currentIndexChanged), this, &frmSetSysInfo::ApplyLinks);

    // The first four boxes are watched to select their text on entry, the last three to test their
    // number on leaving.
    for (QLineEdit *box : {txtBeforeDays, txtLargeDays, txtOrderBeforeDays, txtOrderLargeDays, TxtDays, TxtMoney, TxtJf})
        box->installEventFilter(this);

    resize(900, 600);
    SetFormIcon(this);
    CenterForm(this);
    LoadValues();
}

// Serves both groups of watched boxes and hands each event on to the base class, so the boxes
// still do their own focus handling.
bool frmSetSysInfo::eventFilter(QObject *o, QEvent *e)
{
    auto *box = qobject_cast<QLineEdit *>(o);
    if (!box)
        return QDialog::eventFilter(o, e);
    if (e->type() == QEvent::FocusIn
        && (box == txtBeforeDays || box == txtLargeDays || box == txtOrderBeforeDays || box == txtOrderLargeDays)) {
        // Queued, because focus arrives before the mouse click that caused it is handled: a
        // selection made right now would be lost when the click places the cursor. With the box as
        // context, the call is dropped if the box is gone by then.
        QMetaObject::invokeMethod(box, [box] { SelAllText(box); }, Qt::QueuedConnection);
    } else if (e->type() == QEvent::FocusOut && (box == TxtDays || box == TxtMoney || box == TxtJf)
               && isVisible() && !isNumber(box->text())) {
        // Not a number: the value held in memory comes back and the box keeps the focus.
        Msg::info(QStringLiteral("请输入一个数字！"));
        // Must name the same source for each box as LoadValues: TxtDays shows the station's
        // BrowDays, TxtMoney the amount HYJFChange and TxtJf the points HYJF.
        const short held = box == TxtDays ? gStation.BrowDays : box == TxtMoney ? gSysPara.HYJFChange : gSysPara.HYJF;
        box->setText(QString::number(held));
        // Focus is still on its way to another widget during FocusOut, so taking it back has to
        // wait until that change is complete.
        QMetaObject::invokeMethod(box, [box] { box->setFocus(); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(o, e);
}

// Without this, QDialog would answer Enter in a box by clicking its default button. A focused push
// button is left out so that Enter still presses it, and other keys, Escape among them, keep
// QDialog's behaviour.
void frmSetSysInfo::keyPressEvent(QKeyEvent *e)
{
    // Enter moves on to the next control, as in every settings box here.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !qobject_cast<QPushButton *>(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Derives what is visible and enabled from the current state alone, so it can be called at any
// time and more than once. A disabled box keeps its content and is still tested and saved.
void frmSetSysInfo::ApplyLinks()
{
    // Clears the preview before hiding it; otherwise a tick the user can no longer see would be
    // saved as PrePrint=1 next to RetailPrint=0.
    if (!ChkPrint->isChecked())
        ChkPrePrint->setChecked(false);
    ChkPrePrint->setVisible(ChkPrint->isChecked());
    const QString code = GetItemCode(CboSalePrintType->currentText());
    // The extra slip belongs to the two narrow paper widths, codes 1 and 2; with code 0, the 241
    // or 120 paper, its box is greyed out.
    ChkPrint57->setEnabled(code == QLatin1String("1") || code == QLatin1String("2"));
    DkName->setEnabled(OptLpt->isChecked());
    cmbSalePrice->setEnabled(chkSalePrice->isChecked());
    TxtBfb->setEnabled(chkSalePrice->isChecked());
    TxtJb->setEnabled(ChkSbJf->isChecked());
}

// Fills the boxes from the values in memory first and from the database second, so a failing query
// still leaves the first group filled. The signals are already connected, so ApplyLinks may run
// several times on the way; the call near the end settles the final state.
void frmSetSysInfo::LoadValues()
{
    const SysParaInfo &p = gSysPara;
    const StationInfo &s = gStation;
    TxtUnitName->setText(p.ShopName);
    TxtYfNo->setText(gShopId);
    TxtTelePhone->setText(p.Telephone);
    TxtAddress->setText(p.Address);
    TxtGsp->setText(p.GspNo);
    TxtZtcNo->setText(p.ZtcNo);
    TxtZtcIp->setText(p.ZtcIp);
    TxtZtcDk->setText(p.ZtcDk);
    txtBeforeDays->setText(QString::number(p.BeforeDays));
    txtLargeDays->setText(QString::number(p.LargeDays));
    txtOrderBeforeDays->setText(QString::number(p.OrderBeforeDays));
    txtOrderLargeDays->setText(QString::number(p.OrderLargeDays));
    TxtMoney->setText(QString::number(p.HYJFChange));
    TxtJf->setText(QString::number(p.HYJF));

    ChkPrint->setChecked(s.RetailPrint);
    ChkPrePrint->setChecked(s.PrePrint != 0);
    // The codes are held as numbers and the list items as text, hence the conversion; a stored
    // code that the list does not know leaves the first item selected.
    selectCode(CboSalePrintType, QString::number(s.SalePrint));
    ChkPrint57->setChecked(s.Print57MMDetail != 0);
    TxtDays->setText(QString::number(s.BrowDays));
    txtCopy->setText(QString::number(p.SalePrintCopy));
    selectCode(CmbStockType0, QString::number(p.SaleStockType));
    ChkQx->setChecked(s.QXGL.trimmed() == QLatin1String("1"));
    ChkCutPaper->setChecked(s.CUTPAPER != 0);
    TxtRow->setText(s.Row);
    OptLpt->setChecked(s.LPT.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    OptUsb->setChecked(s.USB.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    selectText(DkName, s.DKNAME);
    ChkSaleKc->setChecked(s.Salekc != 0);
    ChkSaleDnm->setChecked(s.SaleDnm != 0);
    ChkMediCf->setChecked(s.MediCf != 0);
    ChkMediDz->setChecked(s.SaleMediDz != 0);
    chkSaleZp->setChecked(s.SalerZp != 0);
    chkSalePrice->setChecked(s.Salepricesx != 0);
    selectCode(cmbSalePrice, QString::number(s.SXStyle));
    TxtBfb->setText(QString::number(s.SXBL));

    ChkPrintFdJsd->setChecked(p.PrintFdDbJsd != 0);
    ChkDisPlayClientPrice->setChecked(p.DisPlayClientPrice != 0);
    selectCode(CmbStockType1, QString::number(p.BsSaleStockType));
    TxtAddDotPrice->setText(QString::number(p.AddDotPrice));
    TxtAddDotPriced->setText(QString::number(p.AddDotPriced));

    ChkAutoGHS->setChecked(p.AutoGHS != 0);
    TxtTmDm->setText(s.TmDm);
    selectText(CmbDk, s.PrintPort);
    chkShowDnm->setChecked(p.ShowDnm != 0);
    chkShowMedi->setChecked(p.ShowMedi != 0);
    TxtQhDays->setText(p.QhDays);
    ChkHelpWord2->setChecked(p.AutoHelpWord2 != 0);
    // The stored number counts from 1 and the index from 0: 2 selects index 1, "助记符-2". Numbers
    // outside 1 to 3 are ignored.
    if (p.DefaultHelpWord >= 1 && p.DefaultHelpWord <= 3)
        cboDefaultHelpWord->setCurrentIndex(p.DefaultHelpWord - 1);
    selectCode(cboReportUnitLevel, QString::number(p.ReportUnitLevel));
    ChkUnit->setChecked(p.ShowUnit != 0);
    ChkGSP->setChecked(p.GSPReport != 0);
    // The state as loaded is remembered here and in the block below. writeDatabase compares the
    // boxes with it to find out which rows the user changed.
    m_diaoBo = p.DiaoBo != 0;
    m_fu = p.Fu != 0;
    m_autoMediId = p.AutoMediId != 0;
    ChkDiaoBo->setChecked(m_diaoBo);
    ChkFu->setChecked(m_fu);
    ChkAutoMediid->setChecked(m_autoMediId);

    try {
        bool found = false;
        // Two settings share the name BrowDays. This one is a database parameter for browsing
        // documents, 15 when the row is missing; the one in TxtDays is a key of the station's INI
        // file for retail slips. Keep them apart when changing either.
        const int brow = paraRow(QStringLiteral("BrowDays"), 15, &found);
        m_browDays = QString::number(brow);
        TxtBrowDays->setText(m_browDays);
        m_mediHwh = paraRow(QStringLiteral("MEDIHWH"), 0) != 0;
        m_hySalePrice = paraRow(QStringLiteral("HYSALEPRICE"), 0) != 0;
        // Unlike the two flags above, a missing JMDCK row counts as switched on.
        m_jmd = paraRow(QStringLiteral("JMDCK"), 1) != 0;
        ChkMediHwh->setChecked(m_mediHwh);
        ChkHySalePrice->setChecked(m_hySalePrice);
        ChkJmd->setChecked(m_jmd);
        selectCode(CmbFdDb, QString::number(paraRow(QStringLiteral("FDDB"), 0)));
        // The stored code is entered after the list has been filled, and MatchComboText works on
        // that entry. writeDatabase later takes the code back out of the combo's text.
        FillStockCbo(cboSaleStockID);
        cboSaleStockID->setEditText(p.SaleStockID);
        MatchComboText(cboSaleStockID);
        // The branch group is shown when GetFdType gives 1 for the current store number.
        fraFd->setVisible(GetFdType(gShopId) == 1);
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    }
    ChkSbJf->setChecked(false);
    // Needed even though the signals are connected: setChecked emits toggled only when the state
    // really changes, so a box that was already unticked would leave its dependents untouched.
    ApplyLinks();
    // Any stored mode other than 1 is shown as 0, days of the month.
    CmbHyr->setCurrentIndex(gSysPara.HYR == 1 ? 1 : 0);
    // Sets the captions for the mode and sends it through SetHyr as a choice by hand does. It
    // comes before FillMemberDays, which lists the rules of the mode in gSysPara.HYR.
    CmbHyr_Click();
    FillMemberDays();
}

// Stops at the first box that fails, after a message and with the focus on that box. Save writes
// nothing unless this returns true, and the writing methods convert the texts without testing them
// again.
bool frmSetSysInfo::testBoxes()
{
    const std::pair<QLineEdit *, const char *> days[] = {
        {txtBeforeDays, "提前显示快到期药品天数"}, {txtLargeDays, "不显示超过保质期药品天数"},
        {txtOrderBeforeDays, "提前显示快到期订单天数"}, {txtOrderLargeDays, "不显示超过到期订单天数"},
        {TxtBrowDays, "浏览业务单据的天数"},         {txtCopy, "零售打印份数"}};
    for (const auto &[box, caption] : days) {
        QString text = box->text();
        // The values are held as whole numbers: a fraction is no day count.
        bool ok = TestFieldValue(text, QString::fromUtf8(caption), 4, 0, true, true);
        if (ok && !isWhole(text)) {
            Msg::box(QStringLiteral("‘") + QString::fromUtf8(caption) + QStringLiteral("’输入数据不合法..."), Msg::OK,
                     Msg::Exclamation, kTitle);
            ok = false;
        }
        // Focus alone does not bring a hidden page to the front, so the page holding the box is
        // looked up and opened first. isAncestorOf also finds boxes nested in a group box.
        if (!ok) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(box))
                    tabs->setCurrentIndex(i);
            box->setFocus();
            return false;
        }
    }
    // A fraction is allowed here, unlike in the boxes above, because writeIni rounds this value:
    // "7.5" is stored as 8.
    if (!isNumber(TxtDays->text())) {
        Msg::info(QStringLiteral("请输入一个数字！"));
        TxtDays->setFocus();
        return false;
    }
    // These values must fit a 16-bit short: 32767 passes, 32768 is refused. isWhole is tested
    // first, so toInt gets a text it can convert, and an empty box is refused as well.
    for (QLineEdit *box : {TxtMoney, TxtJf, TxtBfb}) {
        if (!isWhole(box->text()) || box->text().trimmed().toInt() > 32767 || box->text().trimmed().toInt() < -32768) {
            Msg::info(QStringLiteral("请输入一个整形数字！"));
            box->setFocus();
            return false;
        }
    }
    return true;
}

// Runs inside the transaction that Save has opened and does not commit itself. Any exception
// leaves it halfway, and Save then gives up the whole part.
void frmSetSysInfo::writeDatabase()
{
    DataEnv &env = DataEnv::instance();
    // A result other than 0 counts as a failure even when no DbError is thrown; throwing keeps
    // Save from reaching the commit.
    if (env.execute(QStringLiteral("UpdateSysInfo"),
                    {GetItemCode(cboSaleStockID->currentText()),
                     GetItemCode(cboReportUnitLevel->currentText()).toInt(), TxtUnitName->text().trimmed(),
                     TxtTelePhone->text().trimmed(), TxtAddress->text().trimmed(), TxtGsp->text().trimmed()})
        != 0)
        throw SaveFailed{kSaveFailed};
    auto para = [&env](const char *name, int value) {
        env.execute(QStringLiteral("SetSysPara"), {QString::fromUtf8(name), value});
    };
    // Rows saved only when changed keep another workstation's value otherwise.
    if (TxtBrowDays->text().trimmed() != m_browDays)
        para("BrowDays", TxtBrowDays->text().trimmed().toInt());
    // With a box loaded as ticked and still ticked nothing is sent; unticking it sends 0. BrowDays
    // above compares texts, so "15" loaded and "15" in the box sends nothing either.
    if (ChkDiaoBo->isChecked() != (m_diaoBo != 0))
        para("DiaoBo", ChkDiaoBo->isChecked());
    if (ChkFu->isChecked() != (m_fu != 0))
        para("Fu", ChkFu->isChecked());
    if (ChkAutoMediid->isChecked() != (m_autoMediId != 0))
        para("AutoMediId", ChkAutoMediid->isChecked());
    // Written on each save without a comparison, as are HYJFChange and HYJF below, so the last
    // workstation to save decides these three.
    para("FDDB", GetItemCode(CmbFdDb->currentText()).toInt());
    if (ChkJmd->isChecked() != (m_jmd != 0))
        para("JMDCK", ChkJmd->isChecked());
    if (ChkHySalePrice->isChecked() != (m_hySalePrice != 0))
        para("HYSALEPRICE", ChkHySalePrice->isChecked());
    if (ChkMediHwh->isChecked() != (m_mediHwh != 0))
        para("MEDIHWH", ChkMediHwh->isChecked());
    para("HYJFChange", TxtMoney->text().trimmed().toInt());
    para("HYJF", TxtJf->text().trimmed().toInt());
    // The store number is kept in two places: here, and as ShopId in the INI file. Both take it
    // from the same box and have to stay equal, which is why a failed database part also takes the
    // INI keys back.
    env.execute(QStringLiteral("SetFdBh"), {TxtYfNo->text().trimmed()});
}

// Collects the keys in memory first and writes them at the end, so nothing touches the file while
// the boxes are being read. It can fail in two ways, with SaveFailed or with an IniFileError, and
// Save handles both.
void frmSetSysInfo::writeIni()
{
    // Every key in one rewrite of the file.
    QList<QPair<QString, QString>> keys;
    auto put = [&keys](const char *key, const QString &value) { keys.append({QString::fromUtf8(key), value}); };
    // In this list the number stands after the dash, "助记符-2", so the name part is saved here,
    // where the other coded lists save the code part.
    put("DefaultHelpWord", GetItemName(cboDefaultHelpWord->currentText()));
    put("BeforeDays", txtBeforeDays->text().trimmed());
    put("LargeDays", txtLargeDays->text().trimmed());
    // No box of this dialog edits LockScreen; the value in memory is written back as it is.
    put("LockScreen", gSysPara.LockScreen);
    put("OrderBeforeDays", txtOrderBeforeDays->text().trimmed());
    put("OrderLargeDays", txtOrderLargeDays->text().trimmed());
    put("ShowUnit", bit(ChkUnit->isChecked()));
    put("GSPReport", bit(ChkGSP->isChecked()));
    put("ShowMedi", bit(chkShowMedi->isChecked()));
    put("ShowDnm", bit(chkShowDnm->isChecked()));
    put("AddDotPrice", TxtAddDotPrice->text().trimmed());
    put("AddDotPriced", TxtAddDotPriced->text().trimmed());
    put("SaleStockType", GetItemCode(CmbStockType0->currentText()));
    put("BsSaleStockType", GetItemCode(CmbStockType1->currentText()));
    put("ShopId", TxtYfNo->text().trimmed());
    put("QhDays", TxtQhDays->text().trimmed());
    put("DisPlayClientPrice", bit(ChkDisPlayClientPrice->isChecked()));
    put("PrintFdDbJsd", bit(ChkPrintFdJsd->isChecked()));
    put("SalePrintCopy", txtCopy->text().trimmed());
    put("ZtcNo", TxtZtcNo->text().trimmed());
    put("ZtcIp", TxtZtcIp->text().trimmed());
    put("ZtcDk", TxtZtcDk->text().trimmed());
    put("RetailPrint", bit(ChkPrint->isChecked()));
    put("PrePrint", bit(ChkPrePrint->isChecked()));
    // The text may be a fraction, but LoadValues shows a whole number from gStation.BrowDays, so
    // "7.5" is saved as 8.
    put("BrowDays", QString::number(rounded(TxtDays->text())));
    put("SalePrint", GetItemCode(CboSalePrintType->currentText()));
    put("Print57MMDetail", bit(ChkPrint57->isChecked()));
    put("SaleMediDz", bit(ChkMediDz->isChecked()));
    put("QXGL", bit(ChkQx->isChecked()));
    put("CUTPAPER", bit(ChkCutPaper->isChecked()));
    put("SalePriceSx", bit(chkSalePrice->isChecked()));
    put("SxStyle", GetItemCode(cmbSalePrice->currentText()));
    put("SXBL", TxtBfb->text().trimmed());
    // The pair is written as words and not with bit, to match the comparison with "true" in
    // LoadValues.
    put("LPT", trueFalse(OptLpt->isChecked()));
    put("USB", trueFalse(OptUsb->isChecked()));
    // The items have no code, so the whole text is saved; selectText finds it again on loading.
    // PrintPort is handled the same way.
    put("DKNAME", DkName->currentText());
    put("Row", TxtRow->text().trimmed());
    put("SaleDnm", bit(ChkSaleDnm->isChecked()));
    put("SaleKc", bit(ChkSaleKc->isChecked()));
    put("PrintPort", CmbDk->currentText());
    put("TmDm", TxtTmDm->text().trimmed());
    put("MediCf", bit(ChkMediCf->isChecked()));
    put("SalerZp", bit(chkSaleZp->isChecked()));
    put("AutoHelpWord2", bit(ChkHelpWord2->isChecked()));
    put("AutoGHS", bit(ChkAutoGHS->isChecked()));
    // WriteINIKeys reports success with the text "1"; any other answer fails the save before a
    // transaction is opened.
    if (RWIniFile::shared().WriteINIKeys(kStation, keys) != QLatin1String("1"))
        throw SaveFailed{kSaveFailed};
}

// Returns true only after the file and the database have both been written. On a refusal or an
// error it has shown the message itself, and the globals keep their old values.
bool frmSetSysInfo::Save()
{
    // The same right, 33, also guards adding and deleting member day rules.
    if (!JudgeRight(33)) {
        Msg::info(QStringLiteral("你没有此权限！！"));
        return false;
    }
    if (!testBoxes())
        return false;
    RWIniFile &ini = RWIniFile::shared();
    // A name set earlier is kept; the default file is chosen only when none has been set yet.
    if (ini.IniFileName().isEmpty())
        ini.setIniFileName(programFile(QStringLiteral("Velmora.Ini")));
    // The keys go in only with the database part, and come out again when
    // that part cannot be committed. The file is written before the
    // transaction opens: nobody waits on the store's locks for a file.
    const QString iniName = ini.IniFileName();
    QFile f(iniName);
    // Decides what undoing means: a file that was there gets its old bytes back, one that this
    // save created is removed.
    const bool hadIni = f.exists();
    QByteArray before;
    if (hadIni && f.open(QIODevice::ReadOnly)) {
        before = f.readAll();
        f.close();
    }
    auto restoreIni = [&] {
        if (!hadIni) {
            QFile::remove(iniName);
            return;
        }
        // QSaveFile writes to a temporary file and replaces the real one on commit, so an
        // interrupted restore does not leave a half-written INI file.
        QSaveFile out(iniName);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(before);
            out.commit();
        }
    };
    Connection &c = DataEnv::instance().Conn();
    QString failure;
    // Set after writeIni has returned, so the restore runs when a later step failed and not when
    // writeIni itself did.
    bool iniWritten = false;
    try {
        writeIni();
        iniWritten = true;
        // Lives inside the try block, so after an exception it is destroyed uncommitted before the
        // handler runs, and the file is restored with this transaction object already gone. A
        // commit that throws a DbError takes the same way.
        Transaction t(c);
        writeDatabase();
        t.commit();
    } catch (const SaveFailed &e) {
        failure = e.text;
    } catch (const DbError &) {
        failure = kSaveFailed;
    } catch (const IniFileError &) {
        failure = kSaveFailed;
    }
    if (!failure.isEmpty() && iniWritten)
        restoreIni();
    if (!failure.isEmpty()) {
        Msg::error(failure);
        return false;
    }
    // Reached only after the commit. The store number and the sale stock room are taken from the
    // boxes, then the reloads bring the other globals up to date for the running program.
    gShopId = TxtYfNo->text().trimmed();
    gSysPara.SaleStockID = GetItemCode(cboSaleStockID->currentText());
    LoadSysPara();
    LoadStationInfo();
    Msg::info(QStringLiteral("保存系统信息成功,系统配置信息以改变,请重新运行软件！"));
    return true;
}

// When Save fails the dialog stays open with the typed values, so the user can correct them and
// try again.
void frmSetSysInfo::cmdOK_Click()
{
    if (Save())
        accept();
}

// Changes the box alone. The number reaches gShopId, the database and the INI file when Save runs,
// so Cancel still drops it.
void frmSetSysInfo::cmdChange_Click()
{
    bool right = false;
    if (g_passwordPrompt) {
        right = g_passwordPrompt();
    } else {
        frmInputPSW prompt(this);
        right = prompt.IsRight();
    }
    // Only an administrator who proves to be the one logged in changes the store id.
    try {
        // The group is queried only after the password was right, thanks to the short-circuit, and
        // a database error counts as a refusal. The same message covers a wrong password, a wrong
        // group and an error.
        right = right && UserServer::userGroup(DataEnv::instance().Conn(), gCurUser.UserID) == UserServer::AdminGroup;
    } catch (const DbError &) {
        right = false;
    }
    if (!right) {
        Msg::info(QStringLiteral("密码错误，您没有权利修改本店编号！"));
        return;
    }
    const QString id = Msg::input(QStringLiteral("请输入本店编号！"), kTitle).trimmed();
    // Exactly four digits after trimming: "1000" and "0012" pass, "100" and an empty input do not.
    // The number stays a text, which keeps leading zeros.
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    if (!fourDigits.match(id).hasMatch()) {
        Msg::info(QStringLiteral("本店编号必须是4位数字！"));
        return;
    }
    TxtYfNo->setText(id);
    Msg::info(QStringLiteral("本店编号修改成功！"));
}

void frmSetSysInfo::CmdSetup_Click()
{
    WindowRegistry::openModal(QStringLiteral("frmSaleSetup"));
}

// Rebuilds the list for the mode in gSysPara.HYR, so that value must be current before the call.
void frmSetSysInfo::FillMemberDays()
{
    LisHy->clear();
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("HyRList"), {gSysPara.HYR, QString()});
        for (int r = 0; r < rs.count(); ++r) {
            // Creating the item with LisHy as its parent also appends it to the list, which then
            // owns it.
            auto *item = new QListWidgetItem(rs.text(r, QStringLiteral("sm")), LisHy);
            // HyDate travels with the item out of sight; CmdDel_Click passes it to DelHyRule to
            // name the rule to delete.
            item->setData(Qt::UserRole, rs.value(r, QStringLiteral("HyDate")));
        }
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    }
}

namespace {
// Shared by the two places where the modes can clash: switching the mode, and adding a rule.
const QString kMixedModes = QStringLiteral(
    "错误！会员日不能同时按照每月或星期执行会员日折扣，请重新设置会员日折扣信息！");
}

// Takes effect at once, without OK. The captions change first; gSysPara.HYR follows only when the
// database has accepted the mode, so after an error it keeps the old one.
void frmSetSysInfo::CmbHyr_Click()
{
    const int mode = GetItemCode(CmbHyr->currentText()).toInt();
    Label15->setText(mode == 1 ? QStringLiteral("星期：") : QStringLiteral("每月："));
    Label29->setVisible(mode == 1);
    int others = 0;
    try {
        others = DataEnv::instance().execute(QStringLiteral("SetHyr"), {mode});
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
        return;
    }
    gSysPara.HYR = static_cast<short>(mode);
    // A positive result brings the warning about mixed month and week rules. It does not take the
    // new mode back.
    if (others > 0)
        Msg::info(kMixedModes);
}

// Tests the input, stores the rule at once through AddHyRule and appends it to the list. Each
// refusal puts the focus on the box to correct; nothing is stored before all tests have passed.
void frmSetSysInfo::CmdAdd_Click()
{
    if (!JudgeRight(33)) {
        Msg::info(QStringLiteral("你没有此权限！！"));
        return;
    }
    QString day = TxtDate->text().trimmed();
    QString zk = TxtZk->text().trimmed();
    QString jb = TxtJb->text().trimmed();
    // Returns nothing, which lets the refusals below be written as one statement, "return
    // refuse(box)", in a method that returns nothing either.
    auto refuse = [](QLineEdit *box) {
        box->setFocus();
    };
    // Day, discount and multiple are stored as whole numbers.
    auto whole = [](QString &text, const char *caption, int kind, QLineEdit *box) {
        if (!TestFieldValue(text, QString::fromUtf8(caption), kind, 0, true, true))
            return false;
        // Further down the texts are converted with toInt, which gives 0 for a fraction such as
        // "8.5", so they have to be refused here.
        if (!isWhole(text)) {
            Msg::box(QStringLiteral("‘") + QString::fromUtf8(caption) + QStringLiteral("’输入数据不合法..."), Msg::OK,
                     Msg::Exclamation, kTitle);
            return false;
        }
        Q_UNUSED(box);
        return true;
    };
    if (!whole(day, "日期", 6, TxtDate))
        return refuse(TxtDate);
    if (!whole(zk, "折扣", 7, TxtZk))
        return refuse(TxtZk);
    // The multiple is tested only when the member day box is ticked. Otherwise TxtJb is disabled,
    // its text is ignored and 0 is stored.
    if (ChkSbJf->isChecked() && !whole(jb, "积分倍数", 7, TxtJb))
        return refuse(TxtJb);
    const int mode = GetItemCode(CmbHyr->currentText()).toInt();
    const int d = day.toInt();
    // In week mode the day is 1 for Sunday to 7 for Saturday. The check also protects the array of
    // names below, which is indexed with d - 1.
    if (mode == 1 && (d < 1 || d > 7)) {
        Msg::info(QStringLiteral("提示1代表星期日，2代表星期一，类推，星期只能是在1至7之间的整数，请重新设定！"));
        return refuse(TxtDate);
    }
    int result = 0;
    try {
        result = DataEnv::instance().execute(
            QStringLiteral("AddHyRule"),
            {d, zk.toInt(), MemberDayTime(DtpBegintime->time()), MemberDayTime(DtpEndTime->time()),
             ChkSbJf->isChecked() ? jb.toInt() : 0, mode});
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
        return;
    }
    // AddHyRule reports a clash by its result: 1 when the rule does not go with the mode of the
    // others, 2 when the day already has one. Other results go on to the list.
    if (result == 1) {
        Msg::info(kMixedModes);
        return refuse(TxtDate);
    }
    if (result == 2) {
        static const char *const names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
        // Names the day as the user knows it: in week mode 1 gives names[0], "星期日", and 7 gives
        // names[6], "星期六"; in month mode 15 gives "每月15日".
        const QString which = mode == 1 ? QString::fromUtf8(names[d - 1]) : QStringLiteral("每月") + day + QStringLiteral("日");
        Msg::info(which + QStringLiteral("已经设置完成，如要重新设置，请先删除此日设置！"));
        return refuse(TxtDate);
    }
    try {
        // The new rule is read back instead of being put together here, so its text and its HyDate
        // key come from the same query as the rest of the list. Earlier items stay as they are.
        const RowSet rs = DataEnv::instance().open(QStringLiteral("HyRList"), {mode, QString::number(d)});
        for (int r = 0; r < rs.count(); ++r) {
            auto *item = new QListWidgetItem(rs.text(r, QStringLiteral("sm")), LisHy);
            item->setData(Qt::UserRole, rs.value(r, QStringLiteral("HyDate")));
        }
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    }
}

// Deletes the current rule in the database at once, after the right has been checked and the user
// has agreed. With no current item it does nothing.
void frmSetSysInfo::CmdDel_Click()
{
    QListWidgetItem *item = LisHy->currentItem();
    if (!item || LisHy->count() == 0)
        return;
    if (!JudgeRight(33)) {
        Msg::info(QStringLiteral("你没有此权限！！"));
        return;
    }
    if (Msg::box(QStringLiteral("确定删除") + item->text() + QStringLiteral("吗？"), Msg::YesNo, Msg::Question, kTitle)
        != Msg::AnsYes)
        return;
    try {
        DataEnv::instance().execute(QStringLiteral("DelHyRule"), {item->data(Qt::UserRole).toInt()});
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
        return;
    }
    // Deleting a QListWidgetItem also takes it out of its list. This comes after the database
    // call, so a rule that could not be deleted stays visible.
    delete item;
    Msg::info(QStringLiteral("删除成功！"));
}
