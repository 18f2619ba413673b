/*
 * Builds two member dialogs on one shared base. The base creates the boxes, resets and checks
 * them, and packs them into the argument list for UpdateHyinfo; the derived dialogs decide what is
 * loaded, when it is saved and whether the window closes. FrmAddHyinfo goes from prepare to the
 * modal window and, on OK, through TestInput to SaveHyInfo; it closes after an edit but clears
 * itself for the next member after an insert. FrmHyAdd only inserts, through gHyConn. The values
 * remembered at load time must be taken after the boxes are filled, because saving compares the
 * boxes with them.
 */
#include "FrmAddHyinfo.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString ListCaption = QStringLiteral("会员信息管理");
// Compared with gShopId: under this id the store box lists all stores and stays enabled, under
// another id it is locked.
const QString HeadOffice = QStringLiteral("1000");

// Both the box and the remembered loaded text come from this two-decimal form, so rounding a
// stored value for display does not count as a change when saving.
QString amountText(const QVariant &stored)
{
    return Money::fromStored(stored).toString(2);
}
}

// ---------------------------------------------------------------- shared fields

MemberDialogBase::MemberDialogBase(QWidget *parent) : PartnerDialog(parent)
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    // No length cap: a longer code (a scanned card) is kept and refused by
    // testFields in bytes, never cut to one that no longer matches.
    for (int i = 0; i < 8; ++i) {
        auto *e = new QLineEdit(page);
        e->setObjectName(QStringLiteral("txtGHSInfo%1").arg(i));
        txtGHSInfo << e;
    }
    CmbSex = new QComboBox(page);
    CmbSex->setObjectName(QStringLiteral("CmbSex"));
    CmbSex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    DtpAge = makeOptionalDate(page, QStringLiteral("DtpAge"));
    DtpCreateDate = makeOptionalDate(page, QStringLiteral("DtpCreateDate"));
    CmbUsingFlag = new QComboBox(page);
    CmbUsingFlag->setObjectName(QStringLiteral("CmbUsingFlag"));
    CmbUsingFlag->addItems({QStringLiteral("0-正在使用"), QStringLiteral("1-停止使用"), QStringLiteral("2-暂停使用")});
    // A store id may be typed as well as chosen.
    CmbFdid = new QComboBox(page);
    CmbFdid->setObjectName(QStringLiteral("CmbFdid"));
    CmbFdid->setEditable(true);
    // An editable combo box would otherwise add typed text to its list on Enter; this keeps the
    // list to the stores read from FdInfo.
    CmbFdid->setInsertPolicy(QComboBox::NoInsert);

    form->addRow(QStringLiteral("会员编号："), txtGHSInfo[0]);
    form->addRow(QStringLiteral("会员姓名："), txtGHSInfo[1]);
    form->addRow(QStringLiteral("性    别："), CmbSex);
    form->addRow(QStringLiteral("出生日期："), DtpAge);
    form->addRow(QStringLiteral("身份证号："), txtGHSInfo[2]);
    form->addRow(QStringLiteral("联系电话："), txtGHSInfo[3]);
    form->addRow(QStringLiteral("地    址："), txtGHSInfo[4]);
    form->addRow(QStringLiteral("消费金额："), txtGHSInfo[5]);
    form->addRow(QStringLiteral("会员积分："), txtGHSInfo[6]);
    form->addRow(QStringLiteral("创建日期："), DtpCreateDate);
    form->addRow(QStringLiteral("使用状态："), CmbUsingFlag);
    form->addRow(QStringLiteral("分店编号："), CmbFdid);
    form->addRow(QStringLiteral("备   注:"), txtGHSInfo[7]);
    // The key filter sits on the two amount boxes only; testFields still checks their whole text
    // before a save.
    InstallNumKeyFilter(txtGHSInfo[5]);
    InstallNumKeyFilter(txtGHSInfo[6]);

    // The tab and the buttons get no layout here. Each derived constructor places them in its own
    // layout and connects cmdOK to its own slot; only cancel behaves the same in both.
    TabGHS = new QTabWidget(this);
    TabGHS->setObjectName(QStringLiteral("TabGHS"));
    TabGHS->addTab(page, QStringLiteral("添加"));
    cmdOK = new QPushButton(QStringLiteral("确定(&Q)"), this);
    cmdCancel = new QPushButton(QStringLiteral("放 弃(&C)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void MemberDialogBase::EnableButton(bool enabled)
{
    QLineEdit *box = txtGHSInfo[0];
    box->setEnabled(enabled);
    QPalette p = box->palette();
    // Without a colour group, setColor writes the active, inactive and disabled groups alike, so
    // the box keeps this colour while it is disabled too.
    p.setColor(QPalette::Base, QApplication::palette().color(enabled ? QPalette::Base : QPalette::Button));
    box->setPalette(p);
}

void MemberDialogBase::keyPressEvent(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    QWidget *f = focusWidget();
    // The combo box is editable, so the focus may be on its inner line edit instead of the combo
    // itself; the parent test covers that case.
    if (enter && f && (f == CmbFdid || f->parentWidget() == CmbFdid) && CmbFdid->currentText().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("分店编号不能为空！"));
        CmbFdid->setFocus();
        // Leaving before the base call keeps Enter from PartnerDialog's own key handling, so the
        // focus stays in the empty store box.
        return;
    }
    PartnerDialog::keyPressEvent(e);
}

// Must run before a record or store is filled in, since it also empties the store list and enables
// its box. The callers then select or lock the store.
void MemberDialogBase::resetFields()
{
    for (QLineEdit *e : txtGHSInfo)
        e->clear();
    // Both amounts are required in testFields, so a new member starts with 0 and not with an empty
    // box.
    txtGHSInfo[5]->setText(QStringLiteral("0"));
    txtGHSInfo[6]->setText(QStringLiteral("0"));
    CmbSex->setCurrentIndex(0);
    CmbUsingFlag->setCurrentIndex(0);
    setOptionalDate(DtpAge, QVariant());
    setOptionalDate(DtpCreateDate, QDate::currentDate());
    // Forgets the time of a record shown earlier; otherwise saveArgs could give it to a new member
    // created on the same day.
    m_loadedCreated = QDateTime();
    CmbFdid->clear();
    CmbFdid->setEnabled(true);
}

QString MemberDialogBase::code() const
{
    return txtGHSInfo[0]->text().trimmed();
}

// An item such as 1000-name goes through GetItemCode; 1000 typed alone has no dash and is returned
// as it stands, trimmed.
QString MemberDialogBase::storeCode() const
{
    const QString t = CmbFdid->currentText().trimmed();
    return t.contains(QLatin1Char('-')) ? GetItemCode(t) : t;
}

QString MemberDialogBase::ownStoreItem()
{
    // Joining with a NULL name would make the whole text NULL and lose the id, hence the COALESCE.
    // A store without a name gives the id and a trailing dash.
    const RowSet rs = DataEnv::instance().Conn().query(
        QStringLiteral("SELECT FdID || '-' || COALESCE(FdName, '') AS FdInfo FROM FdInfo WHERE FdID = ?"), {gShopId});
    return rs.isEmpty() ? QString() : rs.value(0, 0).toString();
}

// Qt makes the first item current when it is added to an empty combo box, so a caller that wants
// another choice, or none, has to set it afterwards.
void MemberDialogBase::fillAllStores()
{
    CmbFdid->clear();
    const RowSet rs = DataEnv::instance().Conn().query(
        QStringLiteral("SELECT FdID || '-' || COALESCE(FdName, '') AS FdInfo FROM FdInfo ORDER BY FdID"));
    for (int r = 0; r < rs.count(); ++r)
        CmbFdid->addItem(rs.value(r, 0).toString());
}

// Stops at the first field that fails, in table order, and asks the database only when all of them
// pass. A DbError is not caught here; both TestInput methods catch it.
bool MemberDialogBase::testFields()
{
    struct Check {
        QWidget *box;
        int index;   // into txtGHSInfo, -1 for the store box
        const char *caption;
        int kind;
        short size;
        bool required;
    };
    // Kind 3 is used for the two amounts, which carry no size; the other rows use kind 1 with a
    // size limit. Identity card, telephone, address and memo may be empty.
    const Check checks[] = {{txtGHSInfo[0], 0, "会员编号", 1, 18, true},  {txtGHSInfo[1], 1, "会员姓名", 1, 20, true},
                            {txtGHSInfo[2], 2, "身份证号", 1, 20, false}, {txtGHSInfo[3], 3, "联系电话", 1, 255, false},
                            {txtGHSInfo[4], 4, "地址", 1, 255, false},    {txtGHSInfo[5], 5, "消费金额", 3, 0, true},
                            {txtGHSInfo[6], 6, "会员积分", 3, 0, true},   {txtGHSInfo[7], 7, "备注", 1, 255, false},
                            {CmbFdid, -1, "分店编号", 1, 255, true}};
    for (const Check &c : checks) {
        // The check works on a trimmed local copy, so the text in the box stays as typed.
        QString t = c.index >= 0 ? txtGHSInfo[c.index]->text().trimmed() : CmbFdid->currentText().trimmed();
        if (!TestFieldValue(t, QString::fromUtf8(c.caption), c.kind, c.size, c.required, false)) {
            c.box->setFocus();
            return false;
        }
    }
    // The store box accepts free text, so the id part must be found in FdInfo. An invalid result
    // means that no such store exists.
    if (!DataEnv::instance().Conn().scalar(QStringLiteral("SELECT FdID FROM FdInfo WHERE FdID = ?"), {storeCode()}).isValid()) {
        Msg::info(QStringLiteral("分店编号错误，请重新选择！"));
        CmbFdid->setFocus();
        return false;
    }
    return true;
}

// Null for balance or points is passed on as it is; SaveHyInfo uses it for a box that was not
// changed.
QVariantList MemberDialogBase::saveArgs(const QVariant &money, const QVariant &points, bool isNew) const
{
    // A day left as loaded keeps its stored time of day.
    const QVariant day = optionalDate(DtpCreateDate);
    // The box gives back a day only. With 2024-03-05 14:20 loaded and the day untouched, the full
    // time is sent; with the day set to 2024-03-06, that day is sent. A new member has no loaded
    // time, so the day is used.
    const QVariant created =
        m_loadedCreated.isValid() && day.toDate() == m_loadedCreated.date() ? QVariant(m_loadedCreated) : day;
    // The values are matched by position, so their order must stay that of the procedure's
    // parameters. The state goes as its code part, and the last value is 1 for an insert and 0 for
    // an update.
    return {code(),
            txtGHSInfo[1]->text().trimmed(),
            CmbSex->currentText(),
            optionalDate(DtpAge),
            txtGHSInfo[2]->text().trimmed(),
            txtGHSInfo[3]->text().trimmed(),
            txtGHSInfo[4]->text().trimmed(),
            money,
            points,
            created,
            GetItemCode(CmbUsingFlag->currentText()),
            gCurUser.UserID,
            storeCode(),
            txtGHSInfo[7]->text().trimmed(),
            isNew ? 1 : 0};
}

// ---------------------------------------------------------------- FrmAddHyinfo

FrmAddHyinfo::FrmAddHyinfo(QWidget *parent) : MemberDialogBase(parent)
{
    setObjectName(QStringLiteral("FrmAddHyinfo"));
    setWindowTitle(ListCaption);
    CmdDel = new QPushButton(QStringLiteral("删除(D)"), this);
    CmdDel->setObjectName(QStringLiteral("CmdDel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TabGHS);
    addButtonRow(layout, {cmdOK, CmdDel, cmdCancel});
    connect(cmdOK, &QPushButton::clicked, this, &FrmAddHyinfo::cmdOK_Click);
    connect(CmdDel, &QPushButton::clicked, this, &FrmAddHyinfo::CmdDel_Click);
    watchTextBoxes();
}

// An empty key sets up a new member, another key loads that member. The result is false when the
// own store or the record is not found, or when a database error has been shown.
bool FrmAddHyinfo::prepare(const QString &mFiledID)
{
    const QString key = mFiledID.trimmed();
    try {
        resetFields();
        // Hand changes of balances and points need their own right.
        const bool mayChange = JudgeRight(RightMemberPoints);
        // A box disabled here also counts as untouched in SaveHyInfo, so without the right no
        // amount is sent, whatever the box shows.
        txtGHSInfo[5]->setEnabled(mayChange);
        txtGHSInfo[6]->setEnabled(mayChange);
        setNewMode(key.isEmpty(), cmdOK, CmdDel);
        EnableButton(key.isEmpty());
        TabGHS->setTabText(0, key.isEmpty() ? QStringLiteral("添加") : QStringLiteral("编辑"));
        if (key.isEmpty()) {
            // The start value 0 is remembered as loaded, so a new member saved with 0 left in
            // place sends null for that amount.
            m_loadedMoney = txtGHSInfo[5]->text();
            m_loadedPoints = txtGHSInfo[6]->text();
            if (gShopId == HeadOffice) {
                fillAllStores();
                // Undoes the automatic choice of the first store. The user has to pick one, as
                // testFields refuses an empty store box.
                CmbFdid->setCurrentIndex(-1);
                CmbFdid->setEditText(QString());
            } else {
                const QString own = ownStoreItem();
                // Without its own row in FdInfo the branch could not pass the store test on
                // saving, so the dialog is not opened at all.
                if (own.isEmpty()) {
                    Msg::info(QStringLiteral("本地编号设置错误，请进入参数设置重新设定！"));
                    return false;
                }
                CmbFdid->addItem(own);
                CmbFdid->setCurrentIndex(0);
                // A branch creates members for itself only, so its single item cannot be changed.
                CmbFdid->setEnabled(false);
            }
            return true;
        }
        const RowSet rs = readRecord(QStringLiteral("HyUInfoSel"), key, QStringLiteral("读取会员信息时错误."));
        if (rs.isEmpty())
            return false;
        const auto text = [&rs](const char *f) { return rs.text(0, QString::fromLatin1(f)).trimmed(); };
        txtGHSInfo[0]->setText(text("HyID"));
        txtGHSInfo[1]->setText(text("HyName"));
        txtGHSInfo[2]->setText(text("CardId"));
        // findText gives -1 for a value not in the list; qMax turns that into 0, the first entry.
        CmbSex->setCurrentIndex(qMax(0, CmbSex->findText(text("Sex"))));
        setOptionalDate(DtpAge, rs.value(0, QStringLiteral("CsDate")));
        txtGHSInfo[3]->setText(text("TelePhone"));
        txtGHSInfo[4]->setText(text("Address"));
        txtGHSInfo[5]->setText(amountText(rs.value(0, QStringLiteral("HyXfMoney"))));
        txtGHSInfo[6]->setText(amountText(rs.value(0, QStringLiteral("HyJf"))));
        // Taken from the boxes after formatting, not from the record, so that the comparison in
        // SaveHyInfo is text against like text.
        m_loadedMoney = txtGHSInfo[5]->text();
        m_loadedPoints = txtGHSInfo[6]->text();
        if (gShopId == HeadOffice)
            fillAllStores();
        CmbFdid->setEnabled(gShopId == HeadOffice);
        // At a branch the list is empty after the reset, so the search gives -1 and the member's
        // store is shown as edit text. The same path keeps a store that is not in the head
        // office's list.
        const int at = CmbFdid->findText(text("fdinfo"));
        if (at >= 0)
            CmbFdid->setCurrentIndex(at);
        else
            CmbFdid->setEditText(text("fdinfo"));
        setOptionalDate(DtpCreateDate, rs.value(0, QStringLiteral("Createdate")));
        m_loadedCreated = rs.value(0, QStringLiteral("Createdate")).toDateTime();
        // Text that is not a number becomes 0, and a number outside 0 to 2 also selects the first
        // state.
        const int state = text("UsingFlag").toInt();
        CmbUsingFlag->setCurrentIndex(state >= 0 && state <= 2 ? state : 0);
        txtGHSInfo[7]->setText(text("Memo"));
        return true;
    } catch (const DbError &e) {
        Msg::error(e.text());
        return false;
    }
}

// The focus goes to the code for a new member and to the name for an existing one, whose code box
// is disabled.
void FrmAddHyinfo::InitForm(const QString &mFiledID)
{
    if (!prepare(mFiledID))
        return;
    (mFiledID.trimmed().isEmpty() ? txtGHSInfo[0] : txtGHSInfo[1])->setFocus();
    showModal();
}

// The store type is tested first, so a store that may not write is stopped before the fields are
// checked. The code is tested for duplicates only in new mode, because an edited member would find
// its own record.
bool FrmAddHyinfo::TestInput()
{
    try {
        if (!TestMemberStoreType() || !testFields())
            return false;
        return !isNewMode(cmdOK)
               || codeIsFree(QStringLiteral("HyInfoSel"), code(), QStringLiteral("会员编号"), txtGHSInfo[0], objectName());
    } catch (const DbError &e) {
        Msg::info(e.text());
        return false;
    }
}

bool FrmAddHyinfo::SaveHyInfo(int newEdit)
{
    // An untouched box leaves the stored value alone, so points a counter
    // booked since the dialog opened are kept.
    const auto given = [](QLineEdit *box, const QString &loaded) -> QVariant {
        // The comparison is by text: with 12.50 loaded, an unchanged 12.50 gives null, while 20
        // gives that amount. Retyping it as 12.5 also counts as a change and sends the same value
        // again.
        if (!box->isEnabled() || box->text().trimmed() == loaded.trimmed())
            return QVariant();
        const std::optional<Money> m = Money::parse(box->text().trimmed());
        return m ? QVariant::fromValue(*m) : QVariant();
    };
    return savePartner(objectName(), QStringLiteral("UpdateHyinfo"),
                       saveArgs(given(txtGHSInfo[5], m_loadedMoney), given(txtGHSInfo[6], m_loadedPoints), newEdit == 1));
}

// Resets the text boxes only. Sex, dates, state and store keep their values for the next member
// entered in the same window.
void FrmAddHyinfo::ClearInput()
{
    for (QLineEdit *e : txtGHSInfo)
        e->clear();
    try {
        SetClassId(txtGHSInfo[0], QStringLiteral("HYAAAAAA"));
    } catch (const DbError &e) {
        // The previous member is already stored at this point, so a failure here is only logged
        // and the user types the next code by hand.
        txtGHSInfo[0]->clear();
        WriteErrLog(objectName(), QStringLiteral("ClearInput"), e.text(), &e.dbErrors());
    }
    txtGHSInfo[5]->setText(QStringLiteral("0"));
    txtGHSInfo[6]->setText(QStringLiteral("0"));
    // Remembers the fresh zeros; otherwise the next save would compare them with the amounts of an
    // earlier entry.
    m_loadedMoney = txtGHSInfo[5]->text();
    m_loadedPoints = txtGHSInfo[6]->text();
    txtGHSInfo[1]->setFocus();
}

void FrmAddHyinfo::cmdOK_Click()
{
    // The mode is read once before saving, so the save step and the step after it act on the same
    // answer.
    const bool fresh = isNewMode(cmdOK);
    saveGuarded(cmdOK, objectName(), [this, fresh] { return TestInput() && SaveHyInfo(fresh ? 1 : 0); },
                [this, fresh] {
                    if (!fresh) {
                        accept();
                        return;
                    }
                    RowSet added;
                    try {
                        // The row has to be read before ClearInput, which replaces the text that
                        // code() returns. If reading fails, the set stays empty and the window is
                        // still cleared, since the save itself succeeded.
                        added = DataEnv::instance().open(QStringLiteral("SelHyInfo"), {code()});
                    } catch (const DbError &e) {
                        WriteErrLog(objectName(), QStringLiteral("cmdOK_Click"), e.text(), &e.dbErrors());
                    }
                    WriteNewToForm(ListCaption, added);
                    ClearInput();
                });
}

void FrmAddHyinfo::CmdDel_Click()
{
    // The code box is disabled in edit mode, so code() still names the member that was loaded.
    deletePartner(CmdDel, QStringLiteral("确定要删除此会员吗？"), &TestMemberStoreType, QStringLiteral("DelHyInfo"), code(),
                  QStringLiteral("会员删除成功！ "), QStringLiteral("此会员正在使用，不能删除！"));
}

// ---------------------------------------------------------------- FrmHyAdd

FrmHyAdd::FrmHyAdd(QWidget *parent) : MemberDialogBase(parent)
{
    setObjectName(QStringLiteral("FrmHyAdd"));
    setWindowTitle(QStringLiteral("会员卡发放管理"));
    lblShopName = new QLabel(this);
    lblShopName->setObjectName(QStringLiteral("lblShopName"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblShopName);
    layout->addWidget(TabGHS);
    addButtonRow(layout, {cmdOK, cmdCancel});
    connect(cmdOK, &QPushButton::clicked, this, &FrmHyAdd::cmdOK_Click);
    // A new card starts with nothing on it; the counter books money and points.
    txtGHSInfo[5]->setReadOnly(true);
    txtGHSInfo[6]->setReadOnly(true);
    txtGHSInfo[5]->setEnabled(false);
    txtGHSInfo[6]->setEnabled(false);
    watchTextBoxes();
}

// Repeats the whole setup on each call with an empty code, so the caller must write the new code
// after this call; the reset would erase it.
void FrmHyAdd::InitForm(const QString &mFiledID)
{
    if (!mFiledID.trimmed().isEmpty())
        return;
    SetTitleLabel(QStringLiteral("会员卡发放管理"), lblShopName, true);
    resetFields();
    cmdOK->setProperty("Tag", QStringLiteral("New"));
    cmdOK->setText(QStringLiteral("添加(&A)"));
    EnableButton(true);
    TabGHS->setTabText(0, QStringLiteral("添加"));
    // Cleared first, because an earlier preparation may have set it.
    m_storeMissing = false;
    try {
        const QString own = ownStoreItem();
        if (gShopId == HeadOffice) {
            fillAllStores();
            // The head office's own store is preselected but can be changed. If it is not in the
            // list, findText gives -1 and nothing is selected.
            CmbFdid->setCurrentIndex(CmbFdid->findText(own));
        } else {
            CmbFdid->setEnabled(false);
            if (own.isEmpty()) {
                m_storeMissing = true;
                Msg::error(QStringLiteral("本地编号设置错误，请进入参数设置重新设定！"));
            } else {
                CmbFdid->addItem(own);
                CmbFdid->setCurrentIndex(0);
            }
        }
    } catch (const DbError &e) {
        // A failed read counts as a missing store, so cmdOK_Click refuses to save while the locked
        // box is empty.
        m_storeMissing = true;
        CmbFdid->setEnabled(false);
        Msg::error(e.text());
    }
}

bool FrmHyAdd::TestInput()
{
    try {
        if (!testFields())
            return false;
        // The duplicate test asks the same connection that the save writes to; the main connection
        // may hold other members. The store test in testFields does use the main connection.
        if (gHyConn().scalar(QStringLiteral("SELECT HyID FROM HyInfo WHERE HyID = ?"), {code()}).isValid()) {
            Msg::box(QStringLiteral("已有此会员编号（") + code() + QStringLiteral("）..."), Msg::OK, Msg::Exclamation,
                     QStringLiteral("提示"));
            txtGHSInfo[0]->setFocus();
            return false;
        }
        return true;
    } catch (const DbError &e) {
        Msg::info(e.text());
        return false;
    }
}

void FrmHyAdd::cmdOK_Click()
{
    // The user cannot fill a locked, empty store box, so the click ends here. The required-field
    // check is run on an empty text just for its message, and no save is started.
    if (m_storeMissing && !CmbFdid->isEnabled() && CmbFdid->currentText().trimmed().isEmpty()) {
        QString t;
        TestFieldValue(t, QStringLiteral("分店编号"), 1, 255, true, false);
        return;
    }
    // Balance and points stay 0 on a new card.
    saveGuarded(cmdOK, objectName(),
                [this] { return TestInput() && savePartner(objectName(), QStringLiteral("UpdateHyinfo"), saveArgs({}, {}, true), &gHyConn()); },
                [this] { accept(); });
}
