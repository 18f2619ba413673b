/*
 * Shows a dialog of tick boxes for parts of the store's data and deletes the ticked parts in one
 * transaction. A change to a box goes to boxChanged, which applies two rule tables: one ticks
 * further boxes, the other keeps a box ticked while another needs it. updateOK then decides
 * whether the confirm button works. cmdOK_Click checks the right, the user accounts and the answer
 * to a warning before it runs the database calls. The tables must be filled after the boxes exist
 * and before their signals are connected, so that no change is handled without its rules.
 */
#include "frmDataInit.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MaintenanceServer.h"
#include "MessageService.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const int RightDataInit = 35;
}

// Boxes have to be made through here, since m_boxes is the list that the constructor connects to
// boxChanged and that updateOK scans. A box created on its own would apply no rules and could not
// enable cmdOK.
QCheckBox *frmDataInit::box(const QString &name, const QString &caption)
{
    auto *b = new QCheckBox(caption, this);
    b->setObjectName(name);
    m_boxes << b;
    return b;
}

frmDataInit::frmDataInit(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDataInit"));
    setWindowTitle(QStringLiteral("数据初始化管理"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    chkMediInfo = box(QStringLiteral("chkMediInfo"), QStringLiteral("药品基本信息"));
    chkGHS = box(QStringLiteral("chkGHS"), QStringLiteral("供货商信息"));
    chkUnit = box(QStringLiteral("chkUnit"), QStringLiteral("单位信息"));
    chkClient = box(QStringLiteral("chkClient"), QStringLiteral("批发客户信息"));
    chkUnitConvert = box(QStringLiteral("chkUnitConvert"), QStringLiteral("单位转换信息"));
    chkUser = box(QStringLiteral("chkUser"), QStringLiteral("用户信息"));
    chkHyInfo = box(QStringLiteral("chkHyInfo"), QStringLiteral("会员信息"));
    chkStockList = box(QStringLiteral("chkStockList"), QStringLiteral("库房信息"));
    chkFactory = box(QStringLiteral("chkFactory"), QStringLiteral("生产厂商信息"));
    chkMediType = box(QStringLiteral("chkMediType"), QStringLiteral("药品类型信息"));
    chkMediClass = box(QStringLiteral("chkMediClass"), QStringLiteral("药品类别信息"));
    chkUserGroup = box(QStringLiteral("chkUserGroup"), QStringLiteral("用户组信息"));
    ChkFdinfo = box(QStringLiteral("ChkFdinfo"), QStringLiteral("分店信息"));
    chkMediGroup = box(QStringLiteral("chkMediGroup"), QStringLiteral("捆绑药品信息"));
    chkPayMode = box(QStringLiteral("chkPayMode"), QStringLiteral("结款方式信息"));
    chkUseData = box(QStringLiteral("chkUseData"), QStringLiteral("使用数据"));
    chkClearStock = box(QStringLiteral("chkClearStock"), QStringLiteral("清除库房"));
    // Both hidden boxes start unticked: a hidden box that was ticked would
    // delete its table on every run without anyone choosing it.
    chkMediGroup->setVisible(false);
    // Neither rule table names chkPayMode, so no click in this dialog ticks it. chkMediGroup does
    // become ticked while hidden, through the rule of chkMediInfo.
    chkPayMode->setVisible(false);

    auto *lay = new QVBoxLayout(this);
    auto *base = new QGroupBox(QStringLiteral("基本信息数据"), this);
    auto *grid = new QGridLayout(base);
    const QList<QCheckBox *> shown = {chkMediInfo, chkGHS, chkUnit, chkClient, chkUnitConvert, chkUser, chkHyInfo,
                                      chkStockList, chkFactory, chkMediType, chkMediClass, chkUserGroup, ChkFdinfo};
    // Thirteen boxes in rows of three fill rows 0 to 4; the last, index 12, lands in row 4, column
    // 0. The hidden pair can therefore take row 5 without sharing a cell.
    for (int i = 0; i < shown.size(); ++i)
        grid->addWidget(shown[i], i / 3, i % 3);
    grid->addWidget(chkMediGroup, 5, 0);
    grid->addWidget(chkPayMode, 5, 1);
    lay->addWidget(base);
    auto *lower = new QGroupBox(this);
    auto *lowerLay = new QHBoxLayout(lower);
    lowerLay->addWidget(chkUseData);
    lowerLay->addWidget(chkClearStock);
    lay->addWidget(lower);
    cmdOK = new QPushButton(QStringLiteral("确定(&Q)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("放弃(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    lay->addLayout(buttons);

    // Only direct consequences need listing, as the rest follows in turn. Ticking chkUnit ticks
    // chkUnitConvert, that ticks chkMediInfo, and that ticks chkMediGroup, chkUseData and
    // chkClearStock, so one click selects six boxes.
    m_ticks = {
        {chkMediInfo, {chkMediGroup, chkUseData, chkClearStock}},
        {chkUnit, {chkUnitConvert, chkMediInfo}},
        {chkUnitConvert, {chkMediInfo}},
        {chkFactory, {chkMediInfo}},
        {chkMediType, {chkMediInfo}},
        {chkMediClass, {chkMediInfo, chkUseData, chkClearStock}},
        {chkMediGroup, {chkUseData, chkClearStock}},
        {chkGHS, {chkUseData, chkClearStock}},
        {chkStockList, {chkUseData, chkClearStock}},
        {chkClient, {chkUseData}},
        {chkClearStock, {chkUseData}},
        {chkUserGroup, {chkUser}},
    };
    // Read when a box is cleared: the key stays ticked while a box in its list is ticked. With
    // chkUnit ticked, clearing chkMediInfo has no lasting effect; chkUnit has to be cleared first.
    m_neededBy = {
        {chkMediInfo, {chkUnit, chkUnitConvert, chkFactory, chkMediType, chkMediClass}},
        {chkUnitConvert, {chkUnit}},
        {chkClearStock, {chkMediInfo, chkMediType, chkMediClass, chkFactory, chkUnit, chkUnitConvert, chkMediGroup}},
        {chkUseData, {chkStockList, chkMediInfo, chkMediType, chkMediClass, chkGHS, chkFactory, chkUnit, chkUnitConvert,
                      chkMediGroup, chkClient, chkClearStock}},
    };
    // toggled fires only when the state really changes, whether by a click or by setChecked. That
    // is what ends a chain of rules: setting a box that is already ticked starts no further round.
    for (QCheckBox *b : std::as_const(m_boxes))
        connect(b, &QCheckBox::toggled, this, [this, b](bool on) { boxChanged(b, on); });
    connect(cmdOK, &QPushButton::clicked, this, &frmDataInit::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::close);
    updateOK();
    SetFormIcon(this);
    adjustSize();
    CenterForm(this);
}

// A changed box applies its rules; boxes changed by them apply theirs in turn
// (each change comes back through here), until nothing changes.
void frmDataInit::boxChanged(QCheckBox *b, bool ticked)
{
    if (ticked) {
        // A box without an entry, such as chkHyInfo, gets an empty list from value() and changes
        // nothing else.
        for (QCheckBox *other : m_ticks.value(b))
            other->setChecked(true);
    } else {
        for (QCheckBox *needer : m_neededBy.value(b)) {
            if (needer->isChecked()) {
                // This re-enters boxChanged with ticked true, which applies the rules of b again
                // and refreshes cmdOK, so the outer call can return at once.
                b->setChecked(true);
                return;
            }
        }
        // Groups cannot be chosen without users. Here the clearing wins and takes chkUserGroup
        // along, where the table above would have ticked the box again.
        if (b == chkUser)
            chkUserGroup->setChecked(false);
    }
    updateOK();
}

void frmDataInit::updateOK()
{
    bool any = false;
    // Hidden boxes don't count, so cmdOK is never enabled by something the user cannot see.
    // isHidden() asks about the box itself; isVisible() would also be false for every box until
    // the dialog is on screen.
    for (QCheckBox *b : std::as_const(m_boxes))
        any = any || (b->isChecked() && !b->isHidden());
    cmdOK->setEnabled(any);
}

void frmDataInit::cmdOK_Click()
{
    // The slot is public and can be called without the button, so the state of the button is
    // tested here too.
    if (!cmdOK->isEnabled())
        return;
    // The menu checked the right when the window opened; the user in force
    // may have changed since.
    if (!JudgeRight(RightDataInit)) {
        Msg::box(QStringLiteral("你没有此权限！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
        return;
    }
    // As the user window, it never deletes the account of the user logged in.
    if (chkUser->isChecked()) {
        const QString refusal = MaintenanceServer::usersInitRefusal(gCurUser.UserID);
        if (!refusal.isEmpty()) {
            Msg::box(refusal, Msg::OK, Msg::Information, QStringLiteral("提示"));
            return;
        }
    }
    if (Msg::box(QStringLiteral("该操作将会删除数据库中的数据,\n如不慎会产生严重的后果。是否继续？"),
                 Msg::YesNo | Msg::DefaultButton2, Msg::Exclamation, QStringLiteral("警告！"))
        != Msg::AnsYes)
        return;

    DataEnv &env = DataEnv::instance();
    const QVariant oper = gCurUser.UserID;
    // Neither helper catches anything: a DbError from one call skips all the later ones and the
    // commit.
    const auto base = [&](const char *name) { env.execute(QStringLiteral("DeleteBaseInfo"), {QString::fromLatin1(name), 0, oper}); };
    const auto reset = [&](const char *kind) { env.execute(QStringLiteral("ResetFormNoBase"), {QString::fromLatin1(kind)}); };
    QString failure;
    try {
        Transaction t(env.Conn());
        if (chkMediInfo->isChecked()) {
            base("MediInfo");
            base("MediPriceInfo");
            base("DeductMedi");
            base("MediAssign");
            reset("Bill");
            base("BaseRate");
        }
        if (chkStockList->isChecked())
            base("StockList");
        if (chkGHS->isChecked()) {
            base("GHS");
            reset("GHS");
        }
        if (chkFactory->isChecked()) {
            base("Factory");
            reset("Factory");
        }
        if (chkUnit->isChecked())
            base("MediUnit");
        if (chkMediType->isChecked())
            base("MediType");
        if (chkClient->isChecked()) {
            base("Client");
            reset("Client");
        }
        if (chkMediInfo->isChecked())
            reset("Medi");
        if (chkPayMode->isChecked())
            base("PayMode");
        // The box is hidden but follows chkMediInfo, so this data goes when the medicines go.
        if (chkMediGroup->isChecked())
            base("GroupMedi");
        if (chkUnitConvert->isChecked()) {
            base("UnitConvertForm");
            reset("Pack");
        }
        if (chkMediClass->isChecked())
            base("MediClass");
        if (chkUser->isChecked())
            base("Users");
        // A ticked chkUserGroup implies a ticked chkUser, so the users have been deleted before
        // their groups.
        if (chkUserGroup->isChecked())
            base("UsersGroup");
        if (chkUseData->isChecked()) {
            env.execute(QStringLiteral("DeleteUseData"), {0, oper});
            base("PdByBatchNo");
        }
        // The rules keep chkUseData ticked while chkClearStock is, so the step above has run by
        // the time the stock goes.
        if (chkClearStock->isChecked())
            env.execute(QStringLiteral("DeleteStock"), {0, oper});
        if (ChkFdinfo->isChecked())
            base("FdInfo");
        if (chkHyInfo->isChecked())
            base("HyInfo");
        // The log entry belongs to the same transaction: no log, no deletion.
        env.execute(QStringLiteral("WriteOperationLog"), {QStringLiteral("进行数据初始化操作！"), gCurUser.UserID});
        t.commit();
    } catch (const DbError &e) {
        failure = e.numberAndText();
        WriteErrLog(QStringLiteral("frmDataInit"), QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
    }
    // Shown only once the transaction is over: nobody waits on its locks.
    if (!failure.isEmpty()) {
        // After a failure the dialog stays open with its ticks, so the same choice can be tried
        // again; only success closes it.
        Msg::box(failure, Msg::OK, Msg::Critical, QStringLiteral("错误"));
        return;
    }
    Msg::box(QStringLiteral("系统初始化成功！！"), Msg::OK, Msg::Information, QStringLiteral("提示"));
    close();
}
