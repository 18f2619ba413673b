/*
 * Drives the main window of an MDI pharmacy program from one static table of menu items. The
 * constructor turns the table into menus, a toolbar and a status bar; SetMenu then enables or
 * hides items by the user's rights string, the shop and the edition. Menu items, toolbar buttons
 * and the mnu..._Click wrappers for table items meet in runItem, which tests the right again and
 * opens a window through WindowRegistry or runs a built-in command. MenuRights answers rights
 * questions from the same table, also as the guard SetMenu installs in the registry. The rest
 * looks after the navigator window, closing and arranging child windows, and Alt letters shared
 * between menu titles and the active window.
 */
#include "frmMain.h"
#include "AppPaths.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "IniFile.h"
#include "Login.h"
#include "MessageService.h"
#include "Startup.h"
#include "WindowRegistry.h"
#include "frmAbout.h"
#include "frmBack.h"
#include "modCorvalis.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QSqlDatabase>
#include <QTabBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace {
// Clears itself when the frame is destroyed, so exists() turns false and the next instance()
// builds a new frame instead of returning a dangling pointer.
QPointer<frmMain> g_main;

// Sub is a submenu and Sep a separator. Front and Shown both open a registry window; they differ
// in the flag keepsBehind() returns, false for Front and true for Shown. Modal uses openModal(),
// None does nothing when clicked, and Special is told apart by its target at the end of runItem.
enum How : quint8 { Sub, Sep, Front, Shown, Modal, None, Special };

struct ItemDef {
    // Unique and case-sensitive: mnuDqMediAssign (right 4) and mnuDQMediAssign (right 82) are two
    // different rows.
    const char *name;
    const char *caption;
    // Empty for a title on the menu bar. Otherwise the parent must be a Sub row that stands
    // earlier in the table, because buildMenus makes a single pass and looks the parent up among
    // the menus already made.
    const char *parent;
    // Position in the user's rights string, counted from 1. 0 means the item asks for no right of
    // its own, though a parent's right still applies.
    int right;
    How how;
    // A leading '@' marks a command handled in runItem. Anything else goes whole to
    // WindowRegistry, including the part after a colon, as in "frmLossForm:0" and "frmLossForm:1".
    const char *target = nullptr;
    const char *shortcut = nullptr;
    // Written to the operation log once the window has opened; null writes nothing. Only the Front
    // and Shown branch of runItem looks at it.
    const char *log = nullptr;
};

// The menu tree in menu order: object name, caption, parent, right, how it
// opens, the window (registry name) or command, shortcut, log entry.
const ItemDef kItems[] = {
    {"mnuBaseInfo", "基本信息(&B)", "", 0, Sub},
    {"mnuBaseInfoGHS", "供货商信息管理(&G)", "mnuBaseInfo", 1, Front, "frmBaseInfo:供货商信息管理"},
    {"mnuBaseInfoClient", "批发客户信息管理(&P)", "mnuBaseInfo", 1, Front, "frmBaseInfo:批发客户信息管理"},
    {"mnuPayMode", "分店信息管理", "mnuBaseInfo", 75, Front, "frmBaseInfo:分店信息管理"},
    {"mnuBaseInfoStock", "库房信息管理(&S)", "mnuBaseInfo", 1, Front, "frmBaseInfo:库房信息管理"},
    {"mnuFactory", "生产厂商信息管理(&F)", "mnuBaseInfo", 1, Front, "frmBaseInfo:生产厂商信息管理"},
    {"mnuMediType", "药品剂型管理(&T)", "mnuBaseInfo", 1, Front, "frmBaseInfo:药品类型信息管理"},
    {"MnuHygl", "会员管理", "mnuBaseInfo", 68, Front, "frmBaseInfo:会员信息管理", "F4"},
    {"mnuSepBaseInfo1", "", "mnuBaseInfo", 0, Sep},
    {"mnuBaseInfoConvert", "单位转换信息(&U)", "mnuBaseInfo", 1, Modal, "frmUnitConvert"},
    {"mnuBaseInfoMediInfo", "药品信息管理(&I)", "mnuBaseInfo", 2, Modal, "frmMediInfo"},
    {"mnuGroupMedi", "捆绑药品信息管理", "mnuBaseInfo", 2, Shown, "frmGroupMedi"},
    {"mnuDeductMedi", "设置提成药品(&D)", "mnuBaseInfo", 3, Shown, "FrmDeductMedi"},
    {"mnuDqMediAssign", "分店任务管理(&A)", "mnuBaseInfo", 4, Shown, "FrmFdRwMang"},

    {"MnuManage", "业务管理(&M)", "", 0, Sub},
    {"mnuManageJH", "进货管理(&J)", "MnuManage", 0, Sub},
    {"mnuJHOrder", "订货管理(&D)", "mnuManageJH", 5, Front, "frmOrder"},
    {"mnuJHJH", "进货管理(&J)", "mnuManageJH", 7, Front, "frmJH", "Ctrl+J"},
    {"MnuBdBsForm", "请货管理(&S)", "mnuManageJH", 62, Front, "FrmQhOrder"},
    {"mnuJHTH", "退货管理(&T)", "mnuManageJH", 9, Front, "frmTH"},
    {"mnuManageSale", "销售管理(&X)", "MnuManage", 0, Sub},
    {"mnuSaleSale", "零售管理(&L)", "mnuManageSale", 20, Special, "frmSaleForm", "Ctrl+L"},
    {"mnuSaleTH", "零退管理(&B)", "mnuManageSale", 21, Front, "frmSaleTHForm", "F6"},
    {"mnuSepSale1", "", "mnuManageSale", 0, Sep},
    {"mnuBSOrderform", "批发订单管理(&D)", "mnuManageSale", 22, Front, "frmBSOrderForm"},
    {"mnuBatchSaleForm", "批发销售(&X)", "mnuManageSale", 24, Front, "frmBatchSaleForm", "Ctrl+X"},
    {"mnuBatchTHForm", "批发退货管理(&T)", "mnuManageSale", 26, Front, "frmBSTH"},
    {"MnuZpzc", "赠出管理(&Z)", "mnuManageSale", 64, Front, "FrmZpZc"},
    {"mnuSepChangePrice", "", "mnuManageSale", 0, Sep},
    {"mnuChangePriceBySale", "调整售价(&M)", "mnuManageSale", 18, Front, "frmChangeSalePrice"},
    {"mnuManageJK", "结款管理(&C)", "MnuManage", 0, Sub},
    {"MnuJxFpGl", "进项发票管理", "mnuManageJK", 61, Front, "FrmJxFpGl"},
    {"mnuJKByJH", "进退货结款管理(&L)", "mnuManageJK", 28, Front, "frmJK"},
    {"mnuJTHGhsByMedi", "进退货按药品结款(&M)", "mnuManageJK", 28, Shown, "FrmGHSJkByMedi"},
    {"mnuSepBatchJK", "", "mnuManageJK", 0, Sep},
    {"mnuBatchJKForm", "批发结款(&P)", "mnuManageJK", 30, Front, "frmBSJKForm"},
    {"mnuBSJkByMedi", "批发按药品结款(&M)", "mnuManageJK", 30, Shown, "FrmBSJkByMedi"},
    {"mnuManageJS", "结算管理(&J)", "MnuManage", 0, Sub},
    {"mnuskyjs", "收款员结算", "mnuManageJS", 65, Shown, "FrmSkyjs", "F2"},
    {"mnurjs", "日结算", "mnuManageJS", 66, Shown, "FrmDayReport", "F3"},

    {"Mnustock", "库房管理(&H)", "", 0, Sub},
    {"mnuBaseInfoMediGroup", "分店调拨管理(&B)", "Mnustock", 73, Front, "FrmFdTrans", nullptr, "进入分店调拨管理系统！！"},
    {"MnuFdFhGl", "分店返货管理(&F)", "Mnustock", 0, Front, "FrmFdTh"},
    {"TelConnection", "分店调拨确认(&T)", "Mnustock", 74, Front, "FrmFDACTrans", nullptr, "进入分店确认管理系统！！"},
    {"mnuSepStock1", "", "Mnustock", 0, Sep},
    {"mnuStockTrans", "调拔管理(&D)", "Mnustock", 11, Front, "frmTransForm", nullptr, "进入调拨单的管理系统！！"},
    {"mnuStockLoss", "报损管理(&B)", "Mnustock", 13, Front, "frmLossForm:0"},
    {"mnuSYMgr", "升溢管理(&S)", "Mnustock", 15, Front, "frmLossForm:1"},
    {"mnuStockPD", "盘点管理(&P)", "Mnustock", 36, Front, "frmPDForm", "Ctrl+P"},
    {"RightStock", "库存校正(&Z)", "Mnustock", 53, Shown, "FrmRight"},
    {"MnuMediCostPriceModify", "修改成本价", "Mnustock", 59, Front, "FrmMediCostPriceModify"},
    {"mnuDQMediAssign", "到期药品分配", "Mnustock", 82, Front, "frmDQMediAssign"},
    {"mnuSepStock2", "", "Mnustock", 0, Sep},
    {"mnuStockLimt", "库存警戒线管理(&J)", "Mnustock", 17, Front, "frmStockLimit"},
    {"mnuBrowPD", "盘点单查询", "Mnustock", 36, Front, "Frm_BrowPD"},

    {"mnuReport", "财务报表(&R)", "", 0, Sub},
    {"mnuReportOrder", "订货报表(&A)", "mnuReport", 40, Sub},
    {"mnuRpt11", "按药品汇总报表(&A)", "mnuReportOrder", 0, Front, "ShowReport:11"},
    {"mnuRpt12", "按类别汇总报表(&B)", "mnuReportOrder", 0, Front, "ShowReport:12"},
    {"mnuRptD1100", "按订货单报表(&F)", "mnuReportOrder", 0, Front, "ShowReportDetail:1100"},
    {"mnuRpt13", "按供货商汇总报表(&C)", "mnuReportOrder", 0, Front, "ShowReport:13"},
    {"mnuRpt14", "按供货商明细报表(&D)", "mnuReportOrder", 0, Front, "ShowReport:14"},
    {"mnuReportJH", "进货报表(&B)", "mnuReport", 41, Sub},
    {"mnuRpt21", "按药品汇总报表(&A)", "mnuReportJH", 0, Front, "ShowReport:21"},
    {"mnuRpt22", "按分类汇总报表(&B)", "mnuReportJH", 0, Front, "ShowReport:22"},
    {"mnuRpt26", "按库房汇总表(&G)", "mnuReportJH", 0, Front, "ShowReport:26"},
    {"mnuRptD1101", "按进货单报表(&F)", "mnuReportJH", 0, Front, "ShowReportDetail:1101"},
    {"mnuRpt27", "药品内部调拨单", "mnuReportJH", 0, Front, "ShowReport:27"},
    {"mnuRpt25", "进货验收记录报表(&E)", "mnuReportJH", 0, Front, "ShowReport:25"},
    {"mnuRpt23", "按供货商汇总报表(&C)", "mnuReportJH", 0, Front, "ShowReport:23"},
    {"mnuRpt24", "按供货商明细报表(&D)", "mnuReportJH", 0, Front, "ShowReport:24"},
    {"mnuRpt28", "查询供货商药品明细", "mnuReportJH", 0, Front, "ShowReport:28"},
    {"mnuReportTH", "退货报表(&C)", "mnuReport", 42, Sub},
    {"mnuRpt31", "按药品汇总报表(&A)", "mnuReportTH", 0, Front, "ShowReport:31"},
    {"mnuRpt32", "按分类汇总报表(&B)", "mnuReportTH", 0, Front, "ShowReport:32"},
    {"mnuRptD1102", "按退货单报表(&F)", "mnuReportTH", 0, Front, "ShowReportDetail:1102"},
    {"mnuRpt33", "按供货商汇总报表(&C)", "mnuReportTH", 0, Front, "ShowReport:33"},
    {"mnuRpt34", "按供货商明细报表(&D)", "mnuReportTH", 0, Front, "ShowReport:34"},
    {"mnuReportFd", "分店数据报表", "mnuReport", 72, Sub},
    {"MnuFdTransReport", "分店调出报表", "mnuReportFd", 0, Front, "FrmFdTransBrow"},
    {"MnuFdInPutReport", "分店调入报表", "mnuReportFd", 0, Front, "FrmFdTransInput"},
    {"MnuFdStockReport", "分店库存报表", "mnuReportFd", 0, Front, "FrmFdStock"},
    {"MnuFdQhReport", "分店请货报表", "mnuReportFd", 0, Front, "FrmFdQhReport"},
    {"MnuFdWpsMedi", "分店未配送药品", "mnuReportFd", 0, Front, "FrmFdWpsMedi"},
    {"MnuFdZxYp", "分店滞销药品查询", "mnuReportFd", 0, Front, "FrmFdZxMedi"},
    {"MnuFdRwSearch", "分店任务情况查询", "mnuReportFd", 0, Front, "FrmFdRwSearch"},
    {"mnuReportStock", "库存报表(&D)", "mnuReport", 43, Sub},
    {"mnuRpt41", "库存汇总报表(&A)", "mnuReportStock", 0, Front, "ShowReport:41"},
    {"mnuRpt42", "按库房汇总报表(&B)", "mnuReportStock", 0, Front, "ShowReport:42"},
    {"mnuRpt43", "按批号库存报表(&C)", "mnuReportStock", 0, Front, "ShowReport:43"},
    {"mnuRpt44", "库房库存余额报表(&D)", "mnuReportStock", 0, Front, "ShowReport:44"},
    {"mnuRpt411", "库存校正明细报表", "mnuReportStock", 0, Front, "ShowReport:411"},
    {"mnuRpt412", "成本校正明细报表", "mnuReportStock", 0, Front, "ShowReport:412"},
    {"mnuRpt45", "出库汇总报表(&E)", "mnuReportStock", 0, Front, "ShowReport:45"},
    {"mnuRpt46", "按库房入库汇总报表(&F)", "mnuReportStock", 0, Front, "ShowReport:46"},
    {"mnuRpt47", "按库房出库汇总报表(&G)", "mnuReportStock", 0, Front, "ShowReport:47"},
    {"mnuSepRptTransform", "", "mnuReportStock", 0, Sep},
    {"mnuRptTransform", "调拨报表(&H)", "mnuReportStock", 0, Shown, "FrmRptTransform"},
    {"mnuRptD1301", "按调拔单报表(&T)", "mnuReportStock", 0, Front, "ShowReportDetail:1301"},
    {"mnuRpt493", "滞销商品明细报表", "mnuReportStock", 0, Front, "ShowReport:493"},
    {"mnuRptD1601", "库存药品明细帐报表", "mnuReportStock", 0, Front, "ShowReportDetail:1601"},
    {"mnuRpt495", "陈列药品质量检查表", "mnuReportStock", 0, Front, "ShowReport:495"},
    {"mnuRpt496", "库存药品养护档案", "mnuReportStock", 0, Front, "ShowReport:496"},
    {"mnuReportStockChange", "库存变动报表", "mnuReport", 60, Sub},
    {"mnuRpt492", "零售药品库存报表(&I)", "mnuReportStockChange", 0, Front, "ShowReport:492"},
    {"mnuRpt490", "批售药品库存报表(&S)", "mnuReportStockChange", 0, Front, "ShowReport:490"},
    {"mnuRpt491", "调拨药品库存报表(O)", "mnuReportStockChange", 0, Front, "ShowReport:491"},
    {"MnuFdStockBdReport", "分店调拨库存报表", "mnuReportStockChange", 0, Shown, "FrmFdTransBd"},
    {"mnuRpt494", "购货计划报表(&G)", "mnuReportStockChange", 0, Front, "ShowReport:494"},
    {"mnuRptBorder", "批发订货报表(&O)", "mnuReport", 44, Sub},
    {"mnuRpt61", "按药品汇总报表(&A)", "mnuRptBorder", 0, Front, "ShowReport:61"},
    {"mnuRpt62", "按类别汇总报表(&B)", "mnuRptBorder", 0, Front, "ShowReport:62"},
    {"mnuRptD1200", "按订货单据报表(&F)", "mnuRptBorder", 0, Front, "ShowReportDetail:1200"},
    {"mnuRpt63", "按批发客户汇总报表(&C)", "mnuRptBorder", 0, Front, "ShowReport:63"},
    {"mnuRpt64", "按批发客户明细报表(&D)", "mnuRptBorder", 0, Front, "ShowReport:64"},
    {"mnuReportSale", "销售报表(&E)", "mnuReport", 45, Sub},
    {"mnuRptSale", "零售报表(&A)", "mnuReportSale", 0, Sub},
    {"mnuRpt511", "按药品汇总报表(&A)", "mnuRptSale", 0, Front, "ShowReport:511"},
    {"mnuRpt512", "按分类汇总报表(&B)", "mnuRptSale", 0, Front, "ShowReport:512"},
    {"mnuRptD1203", "按零售单据报表(&S)", "mnuRptSale", 0, Front, "ShowReportDetail:1203"},
    {"mnuRptD1204", "按零退单据报表(&T)", "mnuRptSale", 0, Front, "ShowReportDetail:1204"},
    {"mnuRpt1002", "按零售货位汇总(&K)", "mnuRptSale", 0, Front, "ShowReport:1002"},
    {"mnuRpt513", "按操作员汇总报表(&C)", "mnuRptSale", 0, Front, "ShowReport:513"},
    {"mnuRpt514", "按销售员零售汇总报表(&X)", "mnuRptSale", 0, Front, "ShowReport:514"},
    {"mnuRpt1004", "零售明细报表", "mnuRptSale", 0, Front, "ShowReport:1004"},
    {"mnuRpt1005", "零退明细报表", "mnuRptSale", 0, Front, "ShowReport:1005"},
    {"mnuRptBySaleMode", "按销售方式汇总报表", "mnuRptSale", 0, None},
    {"mnuRptBatchSale", "批发销售报表(&B)", "mnuReportSale", 0, Sub},
    {"mnuRpt551", "按药品汇总报表(&A)", "mnuRptBatchSale", 0, Front, "ShowReport:551"},
    {"mnuRpt552", "按分类汇总报表(&B)", "mnuRptBatchSale", 0, Front, "ShowReport:552"},
    {"mnuRptD1201", "按批销单据报表(&F)", "mnuRptBatchSale", 0, Front, "ShowReportDetail:1201"},
    {"mnuRptD1202", "按批退单据报表(&T)", "mnuRptBatchSale", 0, Front, "ShowReportDetail:1202"},
    {"mnuRpt553", "按批发客户汇总报表(&C)", "mnuRptBatchSale", 0, Front, "ShowReport:553"},
    {"mnuRpt554", "按销售员批发汇总报表(&X)", "mnuRptBatchSale", 0, Front, "ShowReport:554"},
    {"mnuRpt555", "批发实际销售记录(&S)", "mnuRptBatchSale", 0, Front, "ShowReport:555"},
    {"mnuRpt559", "批发挂帐销售记录(&G)", "mnuRptBatchSale", 0, Front, "ShowReport:559"},
    {"mnuRpt556", "批发退货记录(&O)", "mnuRptBatchSale", 0, Front, "ShowReport:556"},
    {"mnuRpt30", "调价报表(&T)", "mnuReportSale", 69, Front, "ShowReport:30"},
    {"mnuRpt51", "按药品销售汇总报表(&C)", "mnuReportSale", 0, Front, "ShowReport:51"},
    {"mnuRpt52", "按类别销售汇总报表(&D)", "mnuReportSale", 0, Front, "ShowReport:52"},
    {"mnuRpt571", "分配的到期药品销售查询(&F)", "mnuReportSale", 0, Front, "ShowReport:571"},
    {"mnuRptPs", "配送销售报表", "mnuReportSale", 0, Sub},
    {"mnuRpt557", "配送结算报表(&P)", "mnuRptPs", 0, Front, "ShowReport:557"},
    {"mnuRpt558", "配送明细报表(&D)", "mnuRptPs", 0, Front, "ShowReport:558"},
    {"mnuReportJK", "结款报表(&G)", "mnuReport", 46, Sub},
    {"mnuRptJHJK", "进货结款报表(&A)", "mnuReportJK", 0, Sub},
    {"mnuRpt71", "按供货商结款报表(&A)", "mnuRptJHJK", 0, Front, "ShowReport:71"},
    {"mnuRpt72", "应结帐款报表(&B)", "mnuRptJHJK", 0, Front, "ShowReport:72"},
    {"mnuRptD1401", "按药品结款报表(&J)", "mnuRptJHJK", 0, Front, "ShowReportDetail:1401"},
    {"mnuRptD1403", "按单据结款报表(&D)", "mnuRptJHJK", 0, Front, "ShowReportDetail:1403"},
    {"mnuRpt29", "进退货结款报表", "mnuRptJHJK", 0, Front, "ShowReport:29"},
    {"mnuRptBSJK", "批发结款报表(&B)", "mnuReportJK", 0, Sub},
    {"mnuRpt73", "按批发客户结款报表(&A)", "mnuRptBSJK", 0, Front, "ShowReport:73"},
    {"mnuRpt74", "按批发客户应结报表(&B)", "mnuRptBSJK", 0, Front, "ShowReport:74"},
    {"mnuRptD1402", "按药品结款单报表(&J)", "mnuRptBSJK", 67, Front, "ShowReportDetail:1402"},
    {"mnuRptD1404", "按单据结款单报表(&D)", "mnuRptBSJK", 0, Front, "ShowReportDetail:1404"},
    {"mnuRpt20", "批退货结款报表(&R)", "mnuRptBSJK", 0, Front, "ShowReport:20"},
    {"mnuReportJS", "结算报表(&S)", "mnuReport", 71, Sub},
    {"mnuRptD2001", "收款员日结算(&U)", "mnuReportJS", 0, Front, "ShowReportDetail:2001"},
    {"mnuRptD2002", "日结算报表(&D)", "mnuReportJS", 0, Front, "ShowReportDetail:2002"},
    {"mnuRptDayTotal", "日结算统计报表(&A)", "mnuReportJS", 0, None},
    {"mnuReportGain", "利润报表(&H)", "mnuReport", 47, Sub},
    {"mnuRpt1001", "药品销售价格报表(&P)", "mnuReportGain", 0, Front, "ShowReport:1001"},
    {"mnuRpt413", "药品利润明细报表(&L)", "mnuReportGain", 0, Front, "ShowReport:413"},
    {"mnuRpt81", "按药品汇总报表(&A)", "mnuReportGain", 0, Front, "ShowReport:81"},
    {"mnuRpt82", "按药品分类汇总报表(&B)", "mnuReportGain", 0, Front, "ShowReport:82"},
    {"mnuRpt83", "按药品统计销售利润(&C)", "mnuReportGain", 0, Front, "ShowReport:83"},
    {"mnuRpt1003", "按零售货位统计汇总报表(&S)", "mnuReportGain", 0, Front, "ShowReport:1003"},
    {"mnuRpt84", "按药品统计批发利润(&D)", "mnuReportGain", 0, Front, "ShowReport:84"},
    {"mnuRpt562", "按药品不强制提成报表(&B)", "mnuReportGain", 0, Front, "ShowReport:562"},
    {"mnuRpt561", "按药品强制提成报表(&Q)", "mnuReportGain", 0, Front, "ShowReport:561"},
    {"mnuRpt563", "按药品售价提成报表", "mnuReportGain", 0, Front, "ShowReport:563"},
    {"mnuRpt85", "按销售员统计利润(&X)", "mnuReportGain", 0, Front, "ShowReport:85"},
    {"MnuFdSale", "分店信息情况查询", "mnuReportGain", 0, Front, "FrmFdSale"},
    {"MnuZprh", "分店销售情况查询", "mnuReportGain", 63, Front, "FrmZpMang"},
    {"mnuReportJXC", "进销存综合报表(&I)", "mnuReport", 0, None},
    {"mnuReportLoss", "报损报溢报表(&B)", "mnuReport", 49, Sub},
    {"mnuRpt40", "报损汇总报表(按库房进行汇总)(&K)", "mnuReportLoss", 0, Front, "ShowReport:40"},
    {"mnuRpt400", "报损汇总报表(按单据汇总)(&D)", "mnuReportLoss", 0, Front, "ShowReport:400"},
    {"mnuRpt49", "报溢汇总报表(按库房进行汇总)(&Y)", "mnuReportLoss", 0, Front, "ShowReport:49"},
    {"mnuRpt48", "报溢汇总报表(按单据汇总)(&B)", "mnuReportLoss", 0, Front, "ShowReport:48"},
    {"mnuReportAnaly", "销售分析(&J)", "mnuReport", 48, Sub},
    {"mnuRptAnalyByClass", "按分类统计销售利润(&A)", "mnuReportAnaly", 0, Front, "frmAnalyGainByClass"},
    {"mnuRptAnaleyBySaleBatch", "批发、销售利润统计(&B)", "mnuReportAnaly", 0, Front, "frmAnalyGainByBatchSale"},
    {"mnuRptAnalyByMediType", "按药品类型统计销售利润(&C)", "mnuReportAnaly", 0, Front, "frmAnalyGainByMediType"},
    {"mnuRptAnalyByTime", "按时间统计销售利润(&D)", "mnuReportAnaly", 0, Front, "frmAnalyGainByTime"},
    {"SalerTotal", "销售员结账(&S)", "mnuReport", 55, Shown, "Frm_SaleTotal"},
    {"mnuReportZp", "赠品报表(&Z)", "mnuReport", 70, Sub},
    {"mnuRpt901", "赠品按批号库存报表(&S)", "mnuReportZp", 0, Front, "ShowReport:901"},
    {"mnuRpt902", "赠品入库报表(&I)", "mnuReportZp", 0, Front, "ShowReport:902"},
    {"mnuRpt903", "赠品出库报表(&O)", "mnuReportZp", 0, Front, "ShowReport:903"},
    {"mnuSepReport1", "", "mnuReport", 0, Sep},
    {"mnuRpt101", "批发销售成本表", "mnuReport", 0, Front, "ShowReport:101"},
    {"mnuRpt102", "库存商品明细表", "mnuReport", 0, Front, "ShowReport:102"},
    {"mnuRpt103", "批发销售成本明细表", "mnuReport", 0, Front, "ShowReport:103"},

    {"mnuTool", "工具(&T)", "", 0, Sub},
    {"mnuSystemReLogin", "重新登录(&R)", "mnuTool", 0, Special, "@relogin"},
    {"mnuSystemPassWord", "修改口令(&M)", "mnuTool", 0, Modal, "frmModify"},
    {"mnuSystemLock", "屏幕锁定(&L)", "mnuTool", 0, Shown, "frmLock", "Ctrl+C"},
    {"mnuSepTool1", "", "mnuTool", 0, Sep},
    {"mnuToolSet", "系统设置(&S)", "mnuTool", 33, Sub},
    {"MnuParaSetup", "参数设置(&C)", "mnuToolSet", 0, Modal, "frmSetSysInfo"},
    {"MnuPrintSetup", "打印设置(&P)", "mnuToolSet", 0, Modal, "FrmRptSetup"},
    {"mnuToolUsers", "用户管理(&U)", "mnuTool", 32, Shown, "frmUserAdmin"},
    {"mnuDataBackUp", "数据备份(&B)", "mnuTool", 38, Shown, "frmBackup"},
    {"mnuDataRestore", "数据恢复(&R)", "mnuTool", 38, Shown, "frmRestore"},
    {"mnuToolStockInit", "期初库存管理(&I)", "mnuTool", 34, Front, "frmInitStock"},
    {"mnuToolDataInit", "数据初始化(&D)", "mnuTool", 35, Special, "frmDataInit"},
    {"mnuSepTool2", "", "mnuTool", 0, Sep},
    {"mnuToolEveryTip", "每日提示(&E)", "mnuTool", 37, Special, "@everyTip"},
    {"mnuToolOperationLog", "操作日志(&O)", "mnuTool", 39, Front, "frmOperLog"},
    {"mnuToolBillDel", "清理未复核单据", "mnuTool", 81, Front, "FrmBillDel"},

    {"mnuwindows", "系统(&S)", "", 0, Sub},
    {"mnuHelp", "帮助(&H)", "mnuwindows", 0, Special, "@help"},
    {"mnuAbout", "关于...(&A)", "mnuwindows", 0, Shown, "frmAbout"},
    {"mnuSepWindows1", "", "mnuwindows", 0, Sep},
    {"mnuWindowCascade", "层叠(&C)", "mnuwindows", 0, Special, "@cascade"},
    {"mnuWindowTileHorizontal", "横向平铺(&P)", "mnuwindows", 0, Special, "@tileH"},
    {"mnuWindowTileVertical", "纵向平铺(&V)", "mnuwindows", 0, Special, "@tileV"},
    {"mnuCloseAllWindows", "关闭所有窗口(&T)", "mnuwindows", 0, Special, "@closeAll"},
    {"mnuSepWindows2", "", "mnuwindows", 0, Sep},
    {"mnuSystemExit", "退出系统(&X)", "mnuwindows", 0, Special, "@exit"},
};

// The key serves as the action's object name, as the icon name and as the key in m_buttons. The
// item must be a name from kItems, since the button borrows both its action and its enabled state
// from that row.
struct Toolbar {
    const char *key;
    const char *caption;
    const char *item;
};
const Toolbar kButtons[] = {
    {"Lock", "屏幕锁定", "mnuSystemLock"},        {"MediInfo", "药品信息管理", "mnuBaseInfoMediInfo"},
    {"JH", "进货管理", "mnuJHJH"},                {"Sale", "销售", "mnuSaleSale"},
    {"BatchSale", "批发", "mnuBatchSaleForm"},    {"JK", "供货商结款", "mnuJKByJH"},
    {"BatchJK", "批发客户结款", "mnuBatchJKForm"}, {"Exit", "退出系统", "mnuSystemExit"},
};

// The table's captions are UTF-8 literals. A null field becomes a null QString, so a missing
// target tests as empty.
QString str(const char *s) { return s ? QString::fromUtf8(s) : QString(); }

// Lookups over the table, built once.
struct Index {
    // Case-sensitive, unlike the window lookup below.
    QHash<QString, int> byName;                 // object name -> row
    // Holds a list because several items may open one window; windowAllowed() then needs just one
    // of them to be granted.
    QHash<QString, QStringList> itemsByWindow;  // registry name (lower case) -> items
    Index()
    {
        for (int i = 0; i < int(std::size(kItems)); ++i) {
            const ItemDef &d = kItems[i];
            // A repeated name would silently replace the earlier row in the hash, and two actions
            // would run the later row. The check works in debug builds only.
            Q_ASSERT(!byName.contains(str(d.name)));
            byName.insert(str(d.name), i);
            const QString target = str(d.target);
            // The reminder windows open at start-up whatever the rights, so only
            // their menu item is guarded, not the windows themselves.
            if (!target.isEmpty() && !target.startsWith(QLatin1Char('@')))
                itemsByWindow[target.toLower()] << str(d.name);
        }
    }
    // Returns a pointer into the static table, which stays valid for the whole run, or null for an
    // unknown name.
    const ItemDef *find(const QString &name) const
    {
        const auto it = byName.constFind(name);
        return it == byName.constEnd() ? nullptr : &kItems[*it];
    }
};

const Index &index()
{
    // Built on the first call rather than at program start, so it does not depend on the order in
    // which static objects are initialised.
    static const Index i;
    return i;
}

// A window item: its target names a window rather than a command.
bool opensWindow(const ItemDef &d)
{
    // Sub, Sep and None rows have no target, so the null test must come before the look at the
    // first character.
    return d.target && d.target[0] != '@';
}
} // namespace

// ---------------------------------------------------------------- MenuRights

bool MenuRights::right(const QString &rights, int k)
{
    // With rights "101", k = 1 and k = 3 are granted, k = 2 is refused by its '0', and k = 4 is
    // refused because it lies past the end. A short or empty string therefore denies. k = 0 is
    // refused here too, so callers must skip items that need no right before asking.
    return k >= 1 && k <= rights.size() && rights.at(k - 1) == QLatin1Char('1');
}

// Climbs from the item to its menu title, and each level that names a right must be granted.
// mnuRptD1402 needs 67 itself, mnuRptBSJK needs none and mnuReportJK needs 46, so both 67 and 46
// must be set. mnuRpt11 has no right of its own but still depends on 40 from mnuReportOrder.
bool MenuRights::granted(const QString &item, const QString &rights)
{
    // Positions count from the first character, so leading blanks would shift every right by their
    // number.
    const QString trimmed = rights.trimmed();
    for (const ItemDef *d = index().find(item); d; d = index().find(str(d->parent))) {
        if (d->right && !right(trimmed, d->right))
            return false;
        // An empty parent marks a title on the menu bar, the end of the climb.
        if (!*d->parent)
            break;
    }
    return true;
}

// Works from the window back to the menu items that open it; one granted item is enough. Names are
// trimmed and lower-cased as in the index, so " FRMORDER" finds mnuJHOrder and depends on right 5.
bool MenuRights::windowAllowed(const QString &windowName, const QString &rights)
{
    const QStringList items = index().itemsByWindow.value(windowName.trimmed().toLower());
    // A window that no menu item opens has no right attached to it here, which lets windows
    // started by other means through.
    if (items.isEmpty())
        return true;
    for (const QString &item : items) {
        if (granted(item, rights))
            return true;
    }
    return false;
}

// Names come in table order, with submenus and separators included.
QStringList MenuRights::allItems()
{
    QStringList l;
    for (const ItemDef &d : kItems)
        l << str(d.name);
    return l;
}

// Gives an empty string for an unknown name, for a submenu or separator, and for items that run a
// command.
QString MenuRights::windowOf(const QString &item)
{
    const ItemDef *d = index().find(item);
    return d && opensWindow(*d) ? str(d->target) : QString();
}

// runItem passes this as the second argument of WindowRegistry::open, so changing a row between
// Front and Shown changes how its window is opened.
bool MenuRights::keepsBehind(const QString &item)
{
    const ItemDef *d = index().find(item);
    return d && d->how == Shown;
}

// ---------------------------------------------------------------- frmMain

frmMain *frmMain::instance()
{
    // The frame is made on demand. The constructor must not call instance(), directly or through
    // something it opens, because g_main is still null until the constructor has returned and a
    // second frame would be started.
    if (!g_main)
        g_main = new frmMain;
    return g_main;
}

bool frmMain::exists()
{
    // Lets callers ask about the frame without creating it, which instance() would do.
    return !g_main.isNull();
}

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    // A confirmed exit destroys the frame, which is what clears g_main.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QApplication::windowIcon());
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdi);
    // When the active window closes, the one active before it takes over
    // (not the next one made, nor the navigator made first).
    m_mdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &frmMain::yieldMnemonics);

    // Background picture named by the screen size, with the 1024x768 one as fallback.
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
    // The size is in device-independent pixels: a 1920x1080 screen at 100% scaling looks for
    // bmp/1920x1080.jpg, while the same screen at 150% looks for bmp/1280x720.jpg.
    QString bmp = programFile(QStringLiteral("bmp/%1x%2.jpg").arg(screen.width()).arg(screen.height()));
    if (!QFile::exists(bmp))
        bmp = programFile(QStringLiteral("bmp/1024x768.jpg"));
    const QPixmap pm(bmp);
    // If neither picture can be loaded, the work area keeps its default background.
    if (!pm.isNull())
        m_mdi->setBackground(pm);

    // The shell's own windows go through the registry like every other one.
    if (!WindowRegistry::has(QStringLiteral("frmAbout")))
        WindowRegistry::add(QStringLiteral("frmAbout"), [] { return new frmAbout(frmMain::instance()); });
    // The lambda asks for the frame when the window is opened, not now, since g_main is not set
    // yet. It also means a frame built later becomes the parent, even though the registration is
    // from an earlier one. The has() test leaves an entry that already exists alone.
    if (!WindowRegistry::has(QStringLiteral("frmModify")))
        WindowRegistry::add(QStringLiteral("frmModify"), [] { return new frmModify(frmMain::instance()); });
    if (!WindowRegistry::has(QStringLiteral("frmLock")))
        WindowRegistry::add(QStringLiteral("frmLock"), [] { return new frmLock(frmMain::instance()); });

    // The actions start out enabled. Until SetMenu has applied a user's rights, the test in
    // runItem is what refuses an item.
    buildMenus();
    buildToolBar();
    buildStatusBar();
    resize(1024, 700);
}

// One pass over the table is enough because parents stand before their children. Each row ends up
// in m_items, which SetMenu and the edition methods later use to enable or hide it.
void frmMain::buildMenus()
{
    QHash<QString, QMenu *> menus;
    for (const ItemDef &d : kItems) {
        const QString name = str(d.name);
        QMenu *parent = *d.parent ? menus.value(str(d.parent)) : nullptr;
        QAction *a = nullptr;
        if (d.how == Sub) {
            QMenu *m = parent ? parent->addMenu(str(d.caption)) : menuBar()->addMenu(str(d.caption));
            m->setObjectName(name);
            menus.insert(name, m);
            // A submenu is stored through its menu action, so it can be disabled or hidden by name
            // just like a plain item.
            a = m->menuAction();
        } else if (d.how == Sep) {
            // Separators and plain items use the parent without a null test, so such a row must
            // name a Sub row above it; only submenus may stand directly on the menu bar.
            a = parent->addSeparator();
        } else {
            a = parent->addAction(str(d.caption));
            // The name is captured by value, because the local variable is gone by the time the
            // item is clicked.
            connect(a, &QAction::triggered, this, [this, name] { runItem(name); });
            if (d.shortcut)
                a->setShortcut(QKeySequence(str(d.shortcut)));
        }
        a->setObjectName(name);
        m_items.insert(name, a);
    }
}

void frmMain::buildToolBar()
{
    tbrMain = addToolBar(QStringLiteral("tbrMain"));
    tbrMain->setObjectName(QStringLiteral("tbrMain"));
    tbrMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Keeps the bar docked where it is.
    tbrMain->setMovable(false);
    tbrMain->setIconSize(QSize(32, 32));
    for (const Toolbar &b : kButtons) {
        const QString key = str(b.key);
        const QString item = str(b.item);
        QAction *a = tbrMain->addAction(NavArt::toolIcon(key), str(b.caption));
        a->setObjectName(key);
        // A button does what its menu item does, rights test included.
        connect(a, &QAction::triggered, this, [this, item] { runItem(item); });
        m_buttons.insert(key, a);
    }
    tbrMain->addSeparator();
    ChkShowN = new QCheckBox(QStringLiteral("显示导航图"), tbrMain);
    ChkShowN->setObjectName(QStringLiteral("ChkShowN"));
    // Set before the signal is connected, so building the toolbar does not already create the
    // navigator.
    ChkShowN->setChecked(true);
    // eventFilter waits for this box to lose the focus and then saves its state; toggling alone
    // only shows or hides the navigator.
    ChkShowN->installEventFilter(this);
    connect(ChkShowN, &QCheckBox::toggled, this, &frmMain::showNavigator);
    tbrMain->addWidget(ChkShowN);
    CmdSetup = new QPushButton(QStringLiteral("纸张设置"), tbrMain);
    CmdSetup->setObjectName(QStringLiteral("CmdSetup"));
    CmdSetup->setAutoDefault(false);
    connect(CmdSetup, &QPushButton::clicked, this, &frmMain::printerSetup);
    tbrMain->addWidget(CmdSetup);
}

// The keys become object names, and panel() finds the labels by them. A label renamed here must be
// renamed in SetMenu and updateClock as well, since both use the result without a null test.
void frmMain::buildStatusBar()
{
    const QStringList keys = {QStringLiteral("Content"), QStringLiteral("No"), QStringLiteral("ServerName"),
                              QStringLiteral("Operater"), QStringLiteral("Data"), QStringLiteral("Time")};
    for (const QString &k : keys) {
        auto *l = new QLabel(this);
        l->setObjectName(k);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        // Only the first panel gets a stretch factor and takes the spare width; the others stay as
        // wide as their text.
        statusBar()->addWidget(l, k == QLatin1String("Content") ? 1 : 0);
    }
    panel(QStringLiteral("Content"))->setText(QStringLiteral("Arventa药房管理系统"));
    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &frmMain::updateClock);
    m_clock->start(1000);
    // Fills the date and time at once; the timer's first tick comes a second later.
    updateClock();
}

void frmMain::updateClock()
{
    // One reading serves both panels, so around midnight the date and the time cannot come from
    // different days.
    const QDateTime now = QDateTime::currentDateTime();
    panel(QStringLiteral("Data"))->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
    panel(QStringLiteral("Time"))->setText(now.toString(QStringLiteral("HH:mm:ss")));
}

QLabel *frmMain::panel(const QString &key) const
{
    // The labels are created with the frame as parent, but adding them to the status bar makes it
    // their parent, so the search starts there. An unknown key gives null.
    return statusBar()->findChild<QLabel *>(key);
}

QAction *frmMain::menuItem(const QString &name) const
{
    // Null for a name that is not in the table.
    return m_items.value(name);
}

// An unknown name counts as disabled. Because SetMenu uses granted(), which climbs the parents, an
// item under a refused submenu reports false too.
bool frmMain::isItemEnabled(const QString &name) const
{
    const QAction *a = menuItem(name);
    return a && a->isEnabled();
}

// Tells only whether the item itself was hidden. When the retail edition hides mnuReportOrder,
// mnuRpt11 below it still reports true although nobody can reach it.
bool frmMain::isItemVisible(const QString &name) const
{
    const QAction *a = menuItem(name);
    return a && a->isVisible();
}

QAction *frmMain::toolButton(const QString &key) const
{
    return m_buttons.value(key);
}

// Brings the whole shell in line with gCurUser, gShopId, gLocalServer and gVersion, so these must
// be filled in first. It has to run again whenever one of them changes, as nothing here watches
// them.
void frmMain::SetMenu()
{
    panel(QStringLiteral("Operater"))->setText(QStringLiteral("操作员:  ") + gCurUser.UserID.trimmed()
                                               + QLatin1Char('-') + gCurUser.UserName);
    panel(QStringLiteral("No"))->setText(QStringLiteral("本店编号：") + gShopId);
    panel(QStringLiteral("ServerName"))->setText(QStringLiteral("服务器名称：") + gLocalServer);

    // Trimmed once here because MenuRights::right() counts positions as they stand and is called
    // directly further down.
    const QString rights = gCurUser.RightIndex.trimmed();
    for (const ItemDef &d : kItems) {
        if (d.how == Sep)
            continue;
        QAction *a = m_items.value(str(d.name));
        bool on = MenuRights::granted(str(d.name), rights);
        // A window that is not part of this build opens nothing.
        if (on && opensWindow(d))
            on = WindowRegistry::has(str(d.target));
        // Command targets are skipped by the window test above, so the daily tip needs its own.
        // qstrcmp accepts the null target of a submenu and reports it as different.
        if (on && qstrcmp(d.target, "@everyTip") == 0)
            on = WindowRegistry::has(dailyTipWindow());
        a->setEnabled(on);
    }

    // Rights 50, 57 and 58 belong to no menu item, so they are read straight from the string into
    // globals.
    gRightJhPrice = MenuRights::right(rights, 50);
    gRightEditPrice = MenuRights::right(rights, 57);
    gRightLowPrice = MenuRights::right(rights, 58);

    // Has to follow the loop above, because each button copies the enabled state its menu item has
    // just received.
    for (const Toolbar &b : kButtons)
        m_buttons.value(str(b.key))->setEnabled(isItemEnabled(str(b.item)));

    // The two items exclude each other: shop "1000" sees mnuBaseInfoMediGroup, other shops see
    // MnuFdFhGl. This must stay ahead of SetShowVer, since an edition may hide
    // mnuBaseInfoMediGroup and a later setVisible(true) would bring it back.
    const bool headOffice = gShopId == QLatin1String("1000");
    m_items.value(QStringLiteral("mnuBaseInfoMediGroup"))->setVisible(headOffice);
    m_items.value(QStringLiteral("MnuFdFhGl"))->setVisible(!headOffice);

    // From now on every open of a window is checked against the rights in force.
    WindowRegistry::setGuard([](const QString &name) { return MenuRights::windowAllowed(name, gCurUser.RightIndex); });

    SetToolBar();
    SetShowVer();
    // Comes last so that the navigator is refreshed when the items have their final state. It does
    // not exist until it has been shown once.
    if (m_nav)
        m_nav->refresh();
}

// Edition 0 loses the two batch buttons and edition 1 the retail sale button; other values keep
// them all. Buttons are hidden separately because SetMenu copies only the enabled state from the
// menu items, not whether they are visible.
void frmMain::SetToolBar()
{
    if (gVersion.Edition == 0) {
        m_buttons.value(QStringLiteral("BatchSale"))->setVisible(false);
        m_buttons.value(QStringLiteral("BatchJK"))->setVisible(false);
    } else if (gVersion.Edition == 1) {
        m_buttons.value(QStringLiteral("Sale"))->setVisible(false);
    }
}

void frmMain::SetShowVer()
{
    // An edition other than 0, 1 or 2 hides nothing further.
    switch (gVersion.Edition) {
    case 0: SetVerRetail(); break;
    case 1: SetBatchSale(); break;
    case 2: SetAll(); break;
    default: break;
    }
}

// Works in one direction only: nothing here shows an item again, so a later SetMenu with another
// edition leaves earlier ones hidden. Hiding does not change the enabled state, and names missing
// from the table are skipped.
void frmMain::hideItems(const QStringList &names)
{
    for (const QString &n : names) {
        if (QAction *a = m_items.value(n))
            a->setVisible(false);
    }
}

void frmMain::SetVerRetail()
{
    // Hiding a submenu such as mnuReportOrder or mnuRptBSJK puts all the reports below it out of
    // reach, so they need not be listed. mnuSepBatchJK goes together with the two items that
    // follow it, mnuBatchJKForm and mnuBSJkByMedi.
    hideItems({QStringLiteral("mnuBaseInfoClient"), QStringLiteral("mnuBaseInfoMediGroup"), QStringLiteral("mnuJHOrder"),
               QStringLiteral("mnuBSOrderform"), QStringLiteral("mnuSepChangePrice"), QStringLiteral("mnuSepBatchJK"),
               QStringLiteral("mnuBatchJKForm"), QStringLiteral("mnuBSJkByMedi"), QStringLiteral("mnuReportOrder"),
               QStringLiteral("mnuRptBorder"), QStringLiteral("mnuRptBSJK"), QStringLiteral("mnuSepRptTransform"),
               QStringLiteral("mnuRptAnaleyBySaleBatch"), QStringLiteral("mnuRpt84")});
    // Only the full edition keeps bundle drugs.
    hideItems({QStringLiteral("mnuGroupMedi")});
}

// Version 4.5 meets both conditions and loses both lists, version 5.0 loses only the second, and a
// version below 4 loses only mnuGroupMedi.
void frmMain::SetBatchSale()
{
    const float v = gVersion.VersionNumber;
    hideItems({QStringLiteral("mnuGroupMedi")});
    // The bounds carry the f suffix so that they have the same precision as v. A version of 4.99
    // then equals the upper bound; compared with a double it might fall just beside it.
    if (v >= 4.0f && v <= 4.99f)
        hideItems({QStringLiteral("mnuBaseInfoMediGroup"), QStringLiteral("mnuJHOrder"), QStringLiteral("mnuBSOrderform"),
                   QStringLiteral("mnuRptBorder"), QStringLiteral("mnuReportOrder"), QStringLiteral("MnuPrintSetup")});
    // Takes away the retail side of the menus: selling, retail returns and the retail reports.
    // mnuBaseInfoMediGroup is named again because version 5 and later never pass through the list
    // above.
    if ((v >= 4.0f && v <= 4.99f) || v >= 5.0f)
        hideItems({QStringLiteral("mnuBaseInfoMediGroup"), QStringLiteral("mnuSaleSale"), QStringLiteral("mnuSaleTH"),
                   QStringLiteral("mnuRptSale")});
}

// Only versions 4.0 to 4.99 are cut down; 5.0, for example, keeps every item its rights and shop
// allow.
void frmMain::SetAll()
{
    const float v = gVersion.VersionNumber;
    if (v >= 4.0f && v <= 4.99f)
        hideItems({QStringLiteral("mnuBaseInfoMediGroup"), QStringLiteral("mnuJHOrder"), QStringLiteral("mnuReportOrder"),
                   QStringLiteral("MnuPrintSetup"), QStringLiteral("mnuRptBorder")});
}

// The common way in for menu, toolbar and code. It looks the row up, tests the right against the
// current user and then acts by the row's kind: Front, Shown and Modal rows need nothing but their
// table entry, while a Special row needs a branch of its own below.
void frmMain::runItem(const QString &name)
{
    const ItemDef *d = index().find(name);
    // Rows marked None show up in the menu but open nothing, so they leave without a message.
    if (!d || d->how == Sub || d->how == Sep || d->how == None)
        return;
    // The menu state is not the only guard: shortcuts and callers of the
    // public handlers come through here too.
    if (!MenuRights::granted(name, gCurUser.RightIndex)) {
        Msg::box(QStringLiteral("你没有此权限！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    const QString target = str(d->target);
    switch (d->how) {
    case Front:
    case Shown:
        // The log entry is written only if open() reports success, so a window that failed to open
        // leaves no trace of having been entered.
        if (WindowRegistry::open(target, MenuRights::keepsBehind(name)) && d->log)
            WriteOperLog(str(d->log));
        return;
    case Modal:
        WindowRegistry::openModal(target);
        return;
    // Only Special rows get this far, and they are told apart by their target.
    default:
        break;
    }
    if (target == QLatin1String("frmSaleForm")) {
        // The registry is asked first, so the database is not queried, and no member-day message
        // appears, for a window that does not exist.
        if (WindowRegistry::has(target) && TestMemberDays())
            WindowRegistry::open(target);
    } else if (target == QLatin1String("frmDataInit")) {
        // Checked before the prompt, so nobody is asked for a password in vain.
        if (!WindowRegistry::has(target))
            return;
        // The window opens only when the prompt reports a correct password; the right tested above
        // is not enough for this item.
        frmInputPSW prompt(this);
        if (prompt.IsRight())
            WindowRegistry::open(target, true);
    } else if (target == QLatin1String("@everyTip")) {
        WindowRegistry::open(dailyTipWindow());
    } else if (target == QLatin1String("@relogin")) {
        mnuRelogin_Click();
    } else if (target == QLatin1String("@help")) {
        mnuHelp_Click();
    } else if (target == QLatin1String("@cascade")) {
        // The numbers 0, 1 and 2 are arrange()'s codes for cascade, bands one above another, and
        // columns side by side.
        arrange(0);
    } else if (target == QLatin1String("@tileH")) {
        arrange(1);
    } else if (target == QLatin1String("@tileV")) {
        arrange(2);
    } else if (target == QLatin1String("@closeAll")) {
        CloseAllWindows();
    } else if (target == QLatin1String("@exit")) {
        mnuExit_Click();
    }
}

// Decides whether the retail window may open. It returns false both for clashing settings and for
// a failed query, having told the user the reason in either case.
bool frmMain::TestMemberDays()
{
    const int mode = gSysPara.HYR;
    // Other values of HYR have no opposite kind to clash with, so the database is not asked.
    if (mode != 0 && mode != 1)
        return true;
    int clashing = 0;
    try {
        // Looks for rows of the other kind: mode 0 counts those with flag 1, and mode 1 those with
        // flag 0. A single such row is enough to block the sale.
        clashing = DataEnv::instance().Conn().scalar(QStringLiteral("SELECT COUNT(*) FROM HyRZk WHERE flag = ?"), {mode == 0 ? 1 : 0}).toInt();
    } catch (const DbError &e) {
        // The error is logged under the menu handler's name, because the check runs only when that
        // item is chosen.
        WriteErrLog(QStringLiteral("frmMain"), QStringLiteral("mnuSaleSale_Click"), e.text(), &e.dbErrors());
        Msg::error(e.numberAndText());
        return false;
    }
    if (clashing > 0) {
        Msg::box(QStringLiteral("错误！会员日不能同时按照每月或星期执行会员日折扣，请重新设置会员日折扣信息！"), Msg::OK,
                 Msg::Information, QStringLiteral("提示"));
        return false;
    }
    return true;
}

// These public handlers go through runItem, so a caller gets the same rights test and message as a
// click in the menu.
void frmMain::mnuBaseInfoGHS_Click() { runItem(QStringLiteral("mnuBaseInfoGHS")); }
void frmMain::mnuBaseInfoClient_Click() { runItem(QStringLiteral("mnuBaseInfoClient")); }
void frmMain::mnuBaseInfoStock_Click() { runItem(QStringLiteral("mnuBaseInfoStock")); }
void frmMain::mnuFactory_Click() { runItem(QStringLiteral("mnuFactory")); }
void frmMain::mnuMediType_Click() { runItem(QStringLiteral("mnuMediType")); }
void frmMain::mnuBaseInfoConvert_Click() { runItem(QStringLiteral("mnuBaseInfoConvert")); }
void frmMain::mnuBaseInfoMediInfo_Click() { runItem(QStringLiteral("mnuBaseInfoMediInfo")); }

frmBack *frmMain::navigator() const
{
    // Null until the navigator has been shown for the first time.
    return m_nav;
}

// Creates the navigator on the first call with true and only hides or shows it after that, so it
// keeps its state between calls.
void frmMain::showNavigator(bool show)
{
    if (!show) {
        if (m_navSub)
            m_navSub->hide();
        return;
    }
    if (!m_nav) {
        m_nav = new frmBack(this);
        // With customised hints and a title only, the frame has no close, minimise or maximise
        // buttons; the toolbar's check box is the way to remove it.
        m_navSub = m_mdi->addSubWindow(m_nav, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        m_navSub->setObjectName(QStringLiteral("frmBackWindow"));
        // addSubWindow makes windows delete themselves when closed. Switched off here, closing
        // merely hides the navigator, and m_nav and m_navSub remain usable.
        m_navSub->setAttribute(Qt::WA_DeleteOnClose, false);
        m_navSub->setWindowTitle(m_nav->windowTitle());
        // The size must be fitted to the content before it is fixed, because a fixed size would
        // stop any later adjustment.
        m_navSub->adjustSize();
        m_navSub->setFixedSize(m_navSub->size());
        m_navSub->move(0, 0);
        // The work area maximises the window it activates while another is
        // maximised; the navigator has a fixed size and would only lose its
        // frame, so it goes back to its place.
        connect(m_navSub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
            if (now & Qt::WindowMaximized)
                QTimer::singleShot(0, this, [this] {
                    // Runs from the event loop, after the state change has finished, because
                    // restoring the window in the middle of it would interfere with the work area.
                    // By then the window may be gone or already restored, hence the second look.
                    if (m_navSub && m_navSub->isMaximized()) {
                        m_navSub->showNormal();
                        m_navSub->move(0, 0);
                    }
                });
        });
    }
    // The widget and the frame around it each have their own shown state, so both are asked to
    // show.
    m_nav->show();
    m_navSub->show();
}

// Every child but the navigator is asked to close, even after one has refused, so those willing
// are gone when this returns false. A refusal comes from the window's own close handling. The list
// is a copy, so closing windows does not disturb the loop.
bool frmMain::closeChildWindows()
{
    bool all = true;
    for (QMdiSubWindow *s : m_mdi->subWindowList()) {
        if (s != m_navSub && !s->close())
            all = false;
    }
    return all;
}

// Closes the children in the work area first and then the separate windows, leaving the frame and
// the navigator open. False means at least one window is still there, which mnuRelogin_Click takes
// as a reason to stop.
bool frmMain::CloseAllWindows()
{
    bool all = closeChildWindows();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Only ordinary windows and dialogs count; popups, tool tips and the like are left alone,
        // as are hidden windows.
        const Qt::WindowType type = w->windowType();
        if (w == this || !w->isVisible() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        if (!w->close())
            all = false;
    }
    return all;
}

void frmMain::arrange(int how)
{
    QList<QMdiSubWindow *> subs;
    // The navigator keeps its fixed place, and hidden or minimised windows take up no share of the
    // space.
    for (QMdiSubWindow *s : m_mdi->subWindowList()) {
        if (s != m_navSub && s->isVisible() && !s->isMinimized())
            subs << s;
    }
    // With no window to arrange, the tiling below would divide by zero.
    if (subs.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *s = subs[i];
        // A maximised window has to return to its normal state before a new position or size can
        // take effect.
        s->showNormal();
        if (how == 0) {
            const int step = 28;
            // Number of steps before the cascade starts again at the corner. For an area of
            // 1000x600 and a window of 400x300 the smaller gap is 300, and 300 / 28 + 1 gives 11
            // places, from 0 to 280. A window larger than the area could give zero or less; qMax
            // keeps at least one place, so the modulo below never divides by zero.
            const int room = qMax(1, qMin(area.width() - s->width(), area.height() - s->height()) / step + 1);
            s->move((i % room) * step, (i % room) * step);
            // Later windows lie over earlier ones, which keeps the title bars visible in steps.
            s->raise();
        } else if (how == 1) {
            // Horizontal tiling: full-width bands one above another.
            const int h = area.height() / n;
            // Integer division may leave a strip at the bottom: three windows in a height of 700
            // get 233 each, start at 0, 233 and 466, and leave one pixel free.
            s->setGeometry(0, i * h, area.width(), h);
        } else {
            // The same division by width: 1000 for three windows gives columns of 333 at 0, 333
            // and 666.
            const int w = area.width() / n;
            s->setGeometry(i * w, 0, w, area.height());
        }
    }
}

void frmMain::printerSetup()
{
    // Static, so the choices last until the program ends and the dialog opens with them the next
    // time. It is created on the first call, when the application object already exists.
    static QPrinter printer;
    QPrintDialog dlg(&printer, this);
    dlg.setWindowTitle(QStringLiteral("设置打印报表使用的纸张类型"));
    // The result needs no test: the dialog itself writes the settings to the printer when
    // accepted.
    dlg.exec();
}

void frmMain::mnuHelp_Click()
{
    const QString help = programFile(QStringLiteral("Corvalis.chm"));
    // Checked beforehand so that a missing file gets its own message, apart from the case below
    // where the file exists but cannot be opened.
    if (!QFile::exists(help)) {
        Msg::box(QStringLiteral("找不到帮助文件：") + help, Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(help)))
        Msg::box(QStringLiteral("无法打开帮助文件：") + help, Msg::OK, Msg::Critical, QStringLiteral("错误"));
}

void frmMain::mnuRelogin_Click()
{
    if (!CloseAllWindows())
        return;   // a window refused to close (its own save question)
    // The login blocks every other window until somebody logs in; meanwhile the
    // previous user and rights stay in force.
    auto *login = new frmLogin(this);
    // Has to be set before the dialog is shown, like the two settings that follow.
    login->setRelogin(true);
    login->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is opened with show(), not exec(), so this method returns at once. The modality
    // is what keeps the other windows blocked until the dialog closes.
    login->setWindowModality(Qt::ApplicationModal);
    SetMenu();
    login->show();
}

void frmMain::mnuLock_Click()
{
    // Taken through the menu item, so locking from code follows the same path as Ctrl+C or the
    // toolbar button.
    runItem(QStringLiteral("mnuSystemLock"));
}

void frmMain::mnuExit_Click()
{
    // Only starts the closing; closeEvent asks the question and may still refuse.
    close();
}

// Serves two unrelated purposes: it notices controls of the active window appearing or vanishing,
// and it saves the navigator setting. It swallows no event itself; each one is passed on to
// QMainWindow.
bool frmMain::eventFilter(QObject *o, QEvent *e)
{
    // m_lettersDue merges a burst of events: switching a tab may show and hide dozens of controls,
    // yet only one recalculation is queued. isWidgetType() must come before the cast, and the
    // ancestor test drops controls of windows that were active earlier and still carry the filter.
    if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && m_lettersOf && !m_lettersDue && o->isWidgetType()
        && (o == m_lettersOf || m_lettersOf->isAncestorOf(static_cast<QWidget *>(o)))) {
        // One look at the letters once the window has shown or hidden all it
        // meant to.
        m_lettersDue = true;
        QTimer::singleShot(0, this, [this] {
            m_lettersDue = false;
            // Asks for the active window anew, as it may have changed since the event that queued
            // this call.
            yieldMnemonics(m_mdi->activeSubWindow());
        });
    }
    // Saving waits until the focus leaves the box, so clicking it back and forth writes the file
    // once at most, and not at all if it ends where it began.
    if (o == ChkShowN && e->type() == QEvent::FocusOut) {
        const short value = ChkShowN->isChecked() ? 1 : 0;
        if (value != gSysPara.ShowNavigation) {
            RWIniFile::shared().WriteINI(QStringLiteral("Station"), QStringLiteral("ShowNavigation"),
                                         QString::number(value), programFile(QStringLiteral("Velmora.Ini")));
            // Kept equal to what was written, otherwise the comparison above would write again at
            // each loss of focus.
            gSysPara.ShowNavigation = value;
        }
    }
    return QMainWindow::eventFilter(o, e);
}

// The children close first, with their own save questions, and one refusal cancels the exit before
// the user is asked about leaving. Answering no keeps the frame open, but the children closed so
// far stay closed.
void frmMain::closeEvent(QCloseEvent *e)
{
    if (!closeChildWindows()) {
        e->ignore();
        return;
    }
    if (Msg::box(QStringLiteral("是否退出系统！！"), Msg::YesNo, Msg::Information, QStringLiteral("提示")) != Msg::AnsYes) {
        e->ignore();
        // Puts the navigator back to what the check box says once the exit has been called off.
        if (m_nav)
            showNavigator(ChkShowN->isChecked());
        return;
    }
    e->accept();
    // Queued so that the frame finishes closing before the other windows are asked to. The timer
    // has no receiver object on purpose: the frame may be deleted before it fires, and the call
    // must still run.
    QTimer::singleShot(0, [] { UnloadAllForms(); });
}

// Asks the remaining visible windows to close and ignores refusals. The frame is left out because
// it handles its own closing; if it is already destroyed, g_main is null and matches no window.
void UnloadAllForms()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w != g_main)
            w->close();
    }
}

namespace {
// Where a caption's mnemonic "&" stands ("&&" is a plain "&"); -1 without one.
int mnemonicAt(const QString &text)
{
    // Stops one short of the end, so a lone "&" as the last character is no mnemonic. "保存(&S)"
    // gives 3; in "A&&B&C" the pair at 1 is skipped as a whole and the result is 4.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) != QLatin1Char('&'))
            return i;
        ++i;
    }
    return -1;
}

// The mnemonic letter, upper-cased; null without one.
QChar mnemonicOf(const QString &text)
{
    const int i = mnemonicAt(text);
    // Upper case on both sides makes "&s" and "&S" count as the same letter when they are
    // compared.
    return i < 0 ? QChar() : text.at(i + 1).toUpper();
}

// Removes the marker and keeps the letter, so "系统(&S)" becomes "系统(S)" and the title hardly
// changes for the reader.
QString withoutMnemonic(QString text)
{
    if (const int i = mnemonicAt(text); i >= 0)
        text.remove(i, 1);
    return text;
}

// The Alt letters a window's shown controls answer to: captions of buttons,
// of labels with a buddy, of group boxes and of tabs, and actions given an
// Alt+letter key.
QSet<QChar> altLetters(const QWidget *form)
{
    QSet<QChar> taken;
    auto add = [&taken](const QString &text) {
        if (const QChar c = mnemonicOf(text); !c.isNull())
            taken.insert(c);
    };
    // Visibility is tested relative to the form rather than the screen, so the letters are found
    // even if the form itself is not on screen yet.
    const auto widgets = form->findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        // A control the window hid (no right for it, a page not shown) has
        // no shortcut to win.
        if (!w->isVisibleTo(form))
            continue;
        if (auto *b = qobject_cast<const QAbstractButton *>(w)) {
            add(b->text());
        } else if (auto *l = qobject_cast<const QLabel *>(w)) {
            // A label's "&" becomes a shortcut only when there is a buddy to receive the focus;
            // otherwise the letter is free.
            if (l->buddy())
                add(l->text());
        } else if (auto *g = qobject_cast<const QGroupBox *>(w)) {
            add(g->title());
        } else if (auto *t = qobject_cast<const QTabBar *>(w)) {
            // The tab titles count even for pages not in front, since their letters work from any
            // page; disabled and hidden tabs do not.
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabEnabled(i) && t->isTabVisible(i))
                    add(t->tabText(i));
        }
    }
    auto addKey = [&taken](const QKeySequence &k) {
        // Only one key press with Alt alone can collide with a menu title. Ctrl+Alt+S or a
        // sequence of two keys is left out.
        if (k.count() != 1 || k[0].keyboardModifiers() != Qt::AltModifier)
            return;
        // The key's name tells letters from other keys: Alt+S yields "S" and counts, while Alt+F4
        // yields "F4", two characters, and does not. Digits and other single characters are taken
        // in as well, which does no harm to the comparison.
        const QString key = QKeySequence(k[0].key()).toString();
        if (key.size() == 1)
            taken.insert(key.at(0).toUpper());
    };
    const auto actions = form->findChildren<QAction *>();
    for (const QAction *a : actions)
        if (a->isEnabled() && a->isVisible())
            addKey(a->shortcut());
    // A QShortcut has no visible state like an action, so being enabled is the only test.
    const auto shortcuts = form->findChildren<QShortcut *>();
    for (const QShortcut *sc : shortcuts)
        if (sc->isEnabled())
            addKey(sc->key());
    return taken;
}
}

frmMain::~frmMain()
{
    // The work area reports its last window going while the frame's own
    // members are already gone.
    disconnect(m_mdi, nullptr, this, nullptr);
}

// Called when the work area activates a window, with null when none is left, and again from
// eventFilter when controls of that window come or go. It can be repeated freely, because each
// title is worked out from its stored original and not from its present text.
void frmMain::yieldMnemonics(QMdiSubWindow *active)
{
    // Two equal mnemonics in one window run neither: while a window of the
    // work area is active, a menu title sharing a letter with one of its
    // buttons ("保存(&S)" against "系统(&S)") gives its mnemonic up, and gets
    // it back when that window is no longer active.
    // Letters of a page the window shows later (a tab's frame) count from
    // then on: its controls are watched showing and hiding.
    QSet<QChar> taken;
    // The navigator counts as no window here, so the menu titles have all their letters while it
    // is active.
    QWidget *form = active && active != m_navSub ? active->widget() : nullptr;
    if (form) {
        taken = altLetters(form);
        // The filters are installed only when the form changes, not at each recalculation. Coming
        // back to a form seen before is no problem, since Qt does not install the same filter
        // twice on one object.
        if (form != m_lettersOf) {
            m_lettersOf = form;
            form->installEventFilter(this);
            const auto widgets = form->findChildren<QWidget *>();
            for (QWidget *w : widgets)
                w->installEventFilter(this);
        }
    } else {
        // Filters on the earlier form stay installed, but eventFilter tests this pointer first and
        // ignores their events.
        m_lettersOf = nullptr;
    }
    for (QAction *a : menuBar()->actions()) {
        // The title is recorded the first time it is seen, while it still has its mnemonic;
        // without that copy a removed "&" could not be put back.
        auto it = m_menuTitles.find(a);
        if (it == m_menuTitles.end())
            it = m_menuTitles.insert(a, a->text());
        const QChar c = mnemonicOf(*it);
        // If the active form uses S, "系统(&S)" turns into "系统(S)", while titles with other letters
        // keep or regain their original text.
        const QString wanted = !c.isNull() && taken.contains(c) ? withoutMnemonic(*it) : *it;
        // Leaves an unchanged title alone, which spares the menu bar a needless update.
        if (a->text() != wanted)
            a->setText(wanted);
    }
}
