/*
 * Maintains a supplier together with its salesmen and the purchase prices agreed through each of
 * them, on three tabs that build on one another. The supplier code on the first tab is the key for
 * the other two, and the identity card number in the salesman box on the second tab further
 * selects which prices the third one shows and changes. Salesmen and new prices are refused until
 * the supplier itself is stored. Each write tests the store type first, and its buttons are
 * disabled while it runs. The grids are filled again from the database after a change instead of
 * being patched.
 */
#include "frmAddGHJInfo.h"
#include "CHelpCode.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Money.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

namespace {
const QString ListCaption = QStringLiteral("供货商信息管理");
const QString Module = QStringLiteral("frmAddGHJInfo");
const QString Hint = QStringLiteral("提示");
const QString HeadOfficeOnly = QStringLiteral("本店不是总店,没有建立基本信息的权限！");
const QString NoSupplier = QStringLiteral("供货商信息不存在,请添加!");
const QString AskMore = QStringLiteral("是否修改业务员信息及经营药品的信息？");
// Lowest day of the date boxes and at the same time their empty state, so this day itself cannot
// be entered as a real date.
const QDate EmptyDate(1900, 1, 1);

// The supplier's date fields in the order of the save's arguments.
const char *const DateFields[] = {"Yyzz",      "MediJyzXkz", "Gsp",     "SwDjz",   "Zlbzxy", "Sptmz",  "YlqxScxkz",
                                  "YlqxJyxkz", "Wsxkz",      "Zzjgdmz", "Ypscxkz", "HtFrom", "HtTo"};
// Runs parallel to DateFields: entry i labels date box i, so the two arrays must change together.
// SaveGhs also addresses these boxes by number, with 9 and 10 for the organisation code and drug
// production licences and 11 and 12 for the start and end of the contract.
const char *const DateCaptions[] = {"营业执照：",         "药品经营许可证：",   "GSP/GMP认证：",   "税务登记证：",
                                    "质量保证协议：",     "商品条码证：",       "医疗器械生产许可证：",
                                    "医疗器械经营许可证：", "卫生许可证：",     "组织机构代码证：",
                                    "药品生产许可证：",   "合同开始日期：",     "合同结束日期："};

QDateEdit *newDateBox(QWidget *owner, const QString &name)
{
    auto *d = new QDateEdit(owner);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The minimum date stands for "no date": the picker then shows nothing.
    d->setMinimumDate(EmptyDate);
    // Qt treats an empty special text as none at all and would then display the minimum date, so a
    // blank is used.
    d->setSpecialValueText(QStringLiteral(" "));
    // A new box starts on today and not on the empty state; prepare and ClearGhsInput go back to
    // today as well.
    d->setDate(QDate::currentDate());
    return d;
}

QComboBox *newCombo(QWidget *owner, const char *name, const QStringList &items)
{
    auto *c = new QComboBox(owner);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

// Selects the item equal to the stored text; a text that is no item leaves nothing selected.
void selectItem(QComboBox *c, const QString &stored)
{
    c->setCurrentIndex(c->findText(stored.trimmed()));
    MatchComboText(c);
}

// Gives an empty text when nothing is selected, so a stored value that matched no item is not
// replaced by the first item on the next save.
QString comboText(const QComboBox *c)
{
    return c->currentIndex() < 0 ? QString() : c->currentText().trimmed();
}

// Enter together with Shift, Ctrl or Alt does not count and is passed on to the normal handling.
bool isEnter(QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const auto *k = static_cast<QKeyEvent *>(e);
    return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier;
}
}

// ---------------------------------------------------------------- building

frmAddGHJInfo::frmAddGHJInfo(QWidget *parent) : BaseInfoDialog(parent)
{
    setObjectName(Module);
    setWindowTitle(ListCaption);
    TabGHS = new QTabWidget(this);
    TabGHS->setObjectName(QStringLiteral("TabGHS"));

    // ---- tab 0: the supplier
    auto *page0 = new QWidget(TabGHS);
    // No length cap on the boxes the checks count in bytes: a longer text is
    // kept and refused there, never cut.
    const char *const labels[] = {"编  号：", "单位名称：", "助记码：", "联系人：", "电话：",
                                  "传真：",   "所在区域：", "地  址：", "备  注："};
    auto *left = new QFormLayout;
    for (int i = 0; i < 9; ++i) {
        auto *b = new QLineEdit(page0);
        // The position in txtGHSInfo is the field number used by the checks, the save and the
        // load: 0 code, 1 name, 2 help code, 3 link man, 4 telephone, 5 fax, 6 area, 7 address, 8
        // memo. Inserting a box in the middle would shift them all.
        b->setObjectName(QStringLiteral("txtGHSInfo_%1").arg(i));
        b->installEventFilter(this);
        txtGHSInfo << b;
        left->addRow(QString::fromUtf8(labels[i]), b);
    }
    auto *licence = new QGroupBox(QStringLiteral("首营企业"), page0);
    auto *right = new QFormLayout(licence);
    CmbGhsType = newCombo(licence, "CmbGhsType", {QStringLiteral("经营"), QStringLiteral("生产")});
    CmbHgghfda = newCombo(licence, "CmbHgghfda", {QStringLiteral("有"), QStringLiteral("无")});
    CmbZltxzm = newCombo(licence, "CmbZltxzm", {QStringLiteral("有"), QStringLiteral("无")});
    CmbYbnsr = newCombo(licence, "CmbYbnsr", {QStringLiteral("是"), QStringLiteral("否")});
    right->addRow(QStringLiteral("供货商类型："), CmbGhsType);
    for (int i = 0; i < 13; ++i) {
        // The object name is built from the field name, and dateBox finds the box again by it:
        // "Gsp" gives "DtpGsp". Renaming one without the other would break the loading of dates.
        QDateEdit *d = newDateBox(licence, QStringLiteral("Dtp") + QString::fromLatin1(DateFields[i]));
        d->installEventFilter(this);
        dates << d;
        right->addRow(QString::fromUtf8(DateCaptions[i]), d);
    }
    right->addRow(QStringLiteral("合格供货方档案："), CmbHgghfda);
    right->addRow(QStringLiteral("质量体系证明："), CmbZltxzm);
    right->addRow(QStringLiteral("一般纳税人："), CmbYbnsr);
    auto text255 = [licence](const char *name) {
        auto *b = new QLineEdit(licence);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    TxtXkZBh = text255("TxtXkZBh");
    TxtYyzzbh = text255("TxtYyzzbh");
    TxtGspGmpBh = text255("TxtGspGmpBh");
    right->addRow(QStringLiteral("许可证编号："), TxtXkZBh);
    right->addRow(QStringLiteral("营业执照编号："), TxtYyzzbh);
    right->addRow(QStringLiteral("GSP/GMP编号："), TxtGspGmpBh);

    auto newButton = [this](const QString &caption, const QString &name) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        // Keeps the dialog from pressing a button on Enter, because eventFilter uses that key to
        // walk through the boxes.
        b->setAutoDefault(false);
        return b;
    };
    cmdOK = newButton(QStringLiteral("添加(&A)"), QStringLiteral("cmdOK"));
    CmdDel = newButton(QStringLiteral("删除(D)"), QStringLiteral("CmdDel"));
    // One exit button for each tab, all of them closing the whole dialog.
    for (int i = 0; i < 3; ++i) {
        QPushButton *c = newButton(QStringLiteral("退出(&C)"), QStringLiteral("cmdCancel_%1").arg(i));
        connect(c, &QPushButton::clicked, this, &QDialog::reject);
        cmdCancel << c;
    }
    auto *row0 = new QHBoxLayout;
    row0->addStretch(1);
    for (QPushButton *b : {cmdOK, CmdDel, cmdCancel[0]})
        row0->addWidget(b);
    auto *grid0 = new QGridLayout(page0);
    grid0->addLayout(left, 0, 0);
    grid0->addWidget(licence, 0, 1);
    grid0->addLayout(row0, 1, 0, 1, 2);
    TabGHS->addTab(page0, QStringLiteral("供货商信息"));

    // ---- tab 1: salesmen
    auto *page1 = new QWidget(TabGHS);
    auto *form1 = new QFormLayout;
    auto text50 = [page1](const char *name) {
        auto *b = new QLineEdit(page1);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    TxtYwyName = text50("TxtYwyName");
    TxtCard = text50("TxtCard");
    TxttelePhone = text50("TxttelePhone");
    DtpWts = newDateBox(page1, QStringLiteral("DtpWts"));
    for (QWidget *w : std::initializer_list<QWidget *>{TxtYwyName, TxtCard, TxttelePhone, DtpWts})
        w->installEventFilter(this);
    form1->addRow(QStringLiteral("业务员姓名："), TxtYwyName);
    form1->addRow(QStringLiteral("身份证号码："), TxtCard);
    form1->addRow(QStringLiteral("电话："), TxttelePhone);
    form1->addRow(QStringLiteral("委托书："), DtpWts);
    grdYwy = new FlexGrid(page1);
    grdYwy->setObjectName(QStringLiteral("grdYwy"));
    Command2 = newButton(QStringLiteral("保存"), QStringLiteral("Command2"));
    CmdYwyDel = newButton(QStringLiteral("删除"), QStringLiteral("CmdYwyDel"));
    CmdSearChYwy = newButton(QStringLiteral("查找"), QStringLiteral("CmdSearChYwy"));
    auto *row1 = new QHBoxLayout;
    row1->addStretch(1);
    for (QPushButton *b : {Command2, CmdYwyDel, CmdSearChYwy, cmdCancel[1]})
        row1->addWidget(b);
    auto *v1 = new QVBoxLayout(page1);
    v1->addLayout(form1);
    v1->addWidget(grdYwy, 1);
    v1->addLayout(row1);
    TabGHS->addTab(page1, QStringLiteral("业务员信息"));

    // ---- tab 2: agreed prices
    auto *page2 = new QWidget(TabGHS);
    auto *form2 = new QFormLayout;
    auto text2 = [page2](const char *name, int chars, bool readOnly) {
        auto *b = new QLineEdit(page2);
        b->setObjectName(QString::fromLatin1(name));
        // Unlike the supplier boxes, these are capped while typing, and the cap counts characters
        // rather than bytes.
        b->setMaxLength(chars);
        b->setReadOnly(readOnly);
        return b;
    };
    TxtMediId = text2("TxtMediId", 100, false);
    TxtMediName = text2("TxtMediName", 80, true);
    TxtSpec = text2("TxtSpec", 60, true);
    TxtFac = text2("TxtFac", 80, true);
    TxtJhPrice = text2("TxtJhPrice", 20, false);
    InstallNumKeyFilter(TxtJhPrice, true);
    CmbUnit = new QComboBox(page2);
    CmbUnit->setObjectName(QStringLiteral("CmbUnit"));
    for (QWidget *w : std::initializer_list<QWidget *>{TxtMediId, CmbUnit, TxtJhPrice})
        w->installEventFilter(this);
    form2->addRow(QStringLiteral("药品编号:"), TxtMediId);
    form2->addRow(QStringLiteral("药品名称:"), TxtMediName);
    form2->addRow(QStringLiteral("规格:"), TxtSpec);
    form2->addRow(QStringLiteral("生产厂家:"), TxtFac);
    form2->addRow(QStringLiteral("单位:"), CmbUnit);
    form2->addRow(QStringLiteral("进价:"), TxtJhPrice);
    grdData = new FlexGrid(page2);
    grdData->setObjectName(QStringLiteral("grdData"));
    CmdAdd = newButton(QStringLiteral("添加"), QStringLiteral("CmdAdd"));
    CmdDelete = newButton(QStringLiteral("删除"), QStringLiteral("CmdDelete"));
    auto *row2 = new QHBoxLayout;
    row2->addStretch(1);
    for (QPushButton *b : {CmdAdd, CmdDelete, cmdCancel[2]})
        row2->addWidget(b);
    auto *v2 = new QVBoxLayout(page2);
    v2->addLayout(form2);
    v2->addWidget(grdData, 1);
    v2->addLayout(row2);
    TabGHS->addTab(page2, QStringLiteral("产品信息"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TabGHS);

    SetGridStyle(grdYwy);
    SetGridStyle(grdData);
    // The column positions are fixed knowledge elsewhere: FillYwyGrid writes card, name, telephone
    // and letter date into columns 1 to 4, and grdYwy_DblClick reads them back by the same
    // numbers.
    IniGridCols(grdYwy, {{QStringLiteral("序号"), 460, 4},
                         {QStringLiteral("身份证"), 2500, 1},
                         {QStringLiteral("业务员"), 1500, 1},
                         {QStringLiteral("电话"), 2500, 1},
                         {QStringLiteral("委托书"), 2000, 1}});
    // LoadPrices fills columns 1 to 7 in this order, and grdData_DblClick reads the code, name,
    // specification, factory and price from columns 1, 3, 4, 5 and 7.
    IniGridCols(grdData, {{QStringLiteral("序号"), 460, 4},
                          {QStringLiteral("药品编码"), 1000, 1},
                          {QStringLiteral("店内码"), 1000, 1},
                          {QStringLiteral("药品名称"), 1500, 1},
                          {QStringLiteral("规格"), 1000, 1},
                          {QStringLiteral("生产厂家"), 1500, 1},
                          {QStringLiteral("单位"), 800, 1},
                          {QStringLiteral("进货单价"), 1200, 7}});

    // Every change of the name but a load's fills the help code.
    connect(txtGHSInfo[1], &QLineEdit::textChanged, this, [this](const QString &name) {
        // textChanged fires for setText and clear as well as for typing, so prepare raises
        // m_loading around its work. ClearGhsInput does not raise it; there an emptied name
        // empties the help code too.
        if (!m_loading)
            // The help code made from the name is an abbreviation: cut to its column.
            txtGHSInfo[2]->setText(name.trimmed().isEmpty() ? QString() : gHelpCode().GetHelpCode(name.trimmed()).left(20));
    });
    connect(cmdOK, &QPushButton::clicked, this, &frmAddGHJInfo::cmdOK_Click);
    connect(CmdDel, &QPushButton::clicked, this, &frmAddGHJInfo::CmdDel_Click);
    connect(Command2, &QPushButton::clicked, this, &frmAddGHJInfo::Command2_Click);
    connect(CmdYwyDel, &QPushButton::clicked, this, &frmAddGHJInfo::CmdYwyDel_Click);
    connect(CmdSearChYwy, &QPushButton::clicked, this, &frmAddGHJInfo::CmdSearChYwy_Click);
    connect(grdYwy, &FlexGrid::DblClick, this, &frmAddGHJInfo::grdYwy_DblClick);
    connect(CmdAdd, &QPushButton::clicked, this, &frmAddGHJInfo::CmdAdd_Click);
    connect(CmdDelete, &QPushButton::clicked, this, &frmAddGHJInfo::CmdDelete_Click);
    connect(grdData, &FlexGrid::DblClick, this, &frmAddGHJInfo::grdData_DblClick);
    connect(TabGHS, &QTabWidget::currentChanged, this, &frmAddGHJInfo::TabGHS_Click);
    watchTextBoxes();
    cmdOK->setProperty("Tag", QStringLiteral("New"));
}

// The comparison ignores case, and an unknown field gives null. The loop in prepare passes the
// result on unchecked, which holds because it takes its names from DateFields, the same array that
// named the boxes.
QDateEdit *frmAddGHJInfo::dateBox(const QString &field) const
{
    for (QDateEdit *d : dates)
        if (d->objectName().compare(QStringLiteral("Dtp") + field, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

// Translates the empty state into a null date for the commands; setDateOf does the reverse, so an
// unknown date survives loading and saving as unknown.
QDate frmAddGHJInfo::dateOf(const QDateEdit *box)
{
    return box->date() == box->minimumDate() ? QDate() : box->date();
}

void frmAddGHJInfo::setDateOf(QDateEdit *box, const QVariant &value)
{
    const QDate d = value.isNull() ? QDate() : value.toDate();
    box->setDate(d.isValid() ? d : box->minimumDate());
}

QString frmAddGHJInfo::code() const
{
    return txtGHSInfo[0]->text().trimmed();
}

// Affects just the code box: it is open when the user types the code, and closed when the code
// comes from the counter or belongs to a stored supplier.
void frmAddGHJInfo::EnableButton(bool b)
{
    txtGHSInfo[0]->setEnabled(b);
}

// Shows the refusal itself, so callers simply stop on false. They call it after the field checks
// or the confirmation question, which keeps the message for a user who really was about to write.
bool frmAddGHJInfo::mayWrite()
{
    if (GetFdType(gShopId) == 1)
        return true;
    Msg::info(HeadOfficeOnly);
    return false;
}

// ---------------------------------------------------------------- opening

bool frmAddGHJInfo::proposeCode(const QString &routine)
{
    // On failure the code box is emptied and the error is shown here. prepare passes the false on,
    // so the dialog is not opened; ClearGhsInput ignores it and leaves the open dialog with an
    // empty code, which CheckGhsInput then refuses.
    try {
        SetClassId(txtGHSInfo[0], QStringLiteral("GHSAAAAA"));
    } catch (const DbError &e) {
        txtGHSInfo[0]->clear();
        WriteErrLog(Module, routine, e.text(), &e.dbErrors());
        Msg::error(e.text());
        return false;
    }
    return true;
}

bool frmAddGHJInfo::prepare(const QString &mFiledID)
{
    const QString key = mFiledID.trimmed();
    // Until it is lowered again, the clearing and loading below do not make the name box
    // regenerate the help code.
    m_loading = true;
    TabGHS->setCurrentIndex(0);
    for (QLineEdit *b : txtGHSInfo)
        b->clear();
    for (QLineEdit *b : {TxtXkZBh, TxtYyzzbh, TxtGspGmpBh, TxtYwyName, TxtCard, TxttelePhone})
        b->clear();
    for (QComboBox *c : {CmbGhsType, CmbHgghfda, CmbZltxzm, CmbYbnsr})
        c->setCurrentIndex(0);
    for (QDateEdit *d : dates)
        d->setDate(QDate::currentDate());
    DtpWts->setDate(QDate::currentDate());
    // The price tab is reset too, since the same dialog object can be prepared again for another
    // supplier while prices of the former one are still in its boxes.
    ClearPriceInput();
    CmbUnit->clear();
    setPriceEditMode(false);
    setNewMode(key.isEmpty(), cmdOK, CmdDel);
    bool ok = true;
    if (key.isEmpty()) {
        EnableButton(true);
        // With this setting at 0 the code is drawn from the counter and locked; with another value
        // the box stays open and the user types the code.
        if (gSysPara.AutoGHS == 0) {
            ok = proposeCode(QStringLiteral("InitForm"));
            EnableButton(false);
        }
    } else {
        EnableButton(false);
        const RowSet rs = readRecord(QStringLiteral("GHSInfoSel"), key, QStringLiteral("读取供货商信息时错误."));
        ok = !rs.isEmpty();
        if (ok) {
            const char *const fields[] = {"GHSID",     "GHSName",  "HelpCode", "LinkMan", "Telephone",
                                          "Fax",       "LocalInfo", "Address", "Memo"};
            // The field array follows the numbering of the boxes, so column i of it belongs in box
            // i.
            for (int i = 0; i < 9; ++i)
                txtGHSInfo[i]->setText(rs.text(0, QString::fromLatin1(fields[i])).trimmed());
            TxtXkZBh->setText(rs.text(0, QStringLiteral("XkZBh")).trimmed());
            TxtYyzzbh->setText(rs.text(0, QStringLiteral("Yyzzbh")).trimmed());
            TxtGspGmpBh->setText(rs.text(0, QStringLiteral("GspGmpBh")).trimmed());
            selectItem(CmbGhsType, rs.text(0, QStringLiteral("GhsType")));
            selectItem(CmbHgghfda, rs.text(0, QStringLiteral("Hgghfda")));
            selectItem(CmbZltxzm, rs.text(0, QStringLiteral("Zltxzm")));
            selectItem(CmbYbnsr, rs.text(0, QStringLiteral("Ybnsr")));
            // Dates that are null in the record become empty here, replacing the today set above.
            // Without this an unknown date would be saved as the current day.
            for (const char *f : DateFields)
                setDateOf(dateBox(QString::fromLatin1(f)), rs.value(0, QString::fromLatin1(f)));
        }
    }
    m_loading = false;
    // Runs after the code box is filled, because the salesmen are read by that code. For a new
    // supplier with an empty code it just empties the grid.
    if (ok)
        LoadYwy();
    return ok;
}

void frmAddGHJInfo::InitForm(const QString &mFiledID)
{
    if (!prepare(mFiledID))
        return;
    (txtGHSInfo[0]->isEnabled() ? txtGHSInfo[0] : txtGHSInfo[1])->setFocus();
    showModal();
}

// ---------------------------------------------------------------- the supplier

bool frmAddGHJInfo::CheckGhsInput()
{
    struct Check {
        QLineEdit *box;
        const char *caption;
        short bytes;
        bool required;
    };
    // What the supplier table holds, so nothing is cut on the way.
    const Check checks[] = {{txtGHSInfo[0], "编号", 10, true},       {txtGHSInfo[1], "单位名称", 60, true},
                            {txtGHSInfo[2], "助记码", 20, false},    {txtGHSInfo[6], "所在区域", 20, false},
                            {txtGHSInfo[3], "联系人", 100, false},   {txtGHSInfo[5], "传真", 100, false},
                            {txtGHSInfo[7], "地址", 80, false},      {txtGHSInfo[4], "电话", 100, false},
                            {txtGHSInfo[8], "备注", 255, false},     {TxtXkZBh, "许可证编号", 255, false},
                            {TxtYyzzbh, "营业执照编号", 255, false}, {TxtGspGmpBh, "GSP/GMP编号", 255, false}};
    // Stops at the first text that is missing or too long. The focus moves only to an enabled box,
    // since the code box may be locked.
    for (const Check &c : checks) {
        QString t = c.box->text().trimmed();
        if (!TestFieldValue(t, QString::fromUtf8(c.caption), 1, c.bytes, c.required, false)) {
            if (c.box->isEnabled())
                c.box->setFocus();
            return false;
        }
    }
    // Kept after the field checks and before the query for the code, so a store without the right
    // does not search the database in vain.
    if (!mayWrite())
        return false;
    // When a supplier is edited its code is bound to exist already, so this test is made for a new
    // one alone.
    return !isNewMode(cmdOK) || codeIsFree(QStringLiteral("GHSInfoSel"), code(), QStringLiteral("供货商编码"), txtGHSInfo[0], Module);
}

bool frmAddGHJInfo::SaveGhs()
{
    const bool fresh = isNewMode(cmdOK);
    auto t = [](const QLineEdit *b) { return b->text().trimmed(); };
    // The order is that of the command's parameters and not of the boxes: after the code and name
    // come area, link man, fax, telephone, address and memo. The values go by position, so a
    // swapped pair would be stored in the wrong fields.
    QVariantList args{code(),
                      t(txtGHSInfo[1]),
                      t(txtGHSInfo[6]),
                      t(txtGHSInfo[3]),
                      t(txtGHSInfo[5]),
                      t(txtGHSInfo[4]),
                      t(txtGHSInfo[7]),
                      t(txtGHSInfo[8]),
                      fresh ? 1 : 0,
                      gCurUser.UserID,
                      t(txtGHSInfo[2]),
                      comboText(CmbGhsType)};
    for (int i = 0; i < 9; ++i)
        args << dateOf(dates[i]);
    // The remaining dates do not follow on in one block: dates 0 to 8 are already added, then come
    // three combos, dates 9 and 10, the three licence numbers, and finally the contract dates 11
    // and 12. Together with the 12 values above that makes 31 arguments.
    args << comboText(CmbHgghfda) << comboText(CmbZltxzm) << comboText(CmbYbnsr) << dateOf(dates[9])
         << dateOf(dates[10]) << t(TxtXkZBh) << t(TxtYyzzbh) << t(TxtGspGmpBh) << dateOf(dates[11]) << dateOf(dates[12]);
    RowSet added;
    // A read-back command is named for a new supplier only, as only then is the resulting row
    // needed for the list.
    if (!saveRecord(Module, QStringLiteral("UpdateGHSInfo"), args, fresh ? QStringLiteral("SelGHSInfo") : QString(),
                    code(), &added))
        return false;
    if (fresh)
        WriteNewToForm(ListCaption, added);
    return true;
}

void frmAddGHJInfo::ClearGhsInput()
{
    // The memo and the licence numbers stay for the next supplier of the same kind.
    for (int i = 0; i < 8; ++i)
        txtGHSInfo[i]->clear();
    for (QComboBox *c : {CmbGhsType, CmbHgghfda, CmbZltxzm, CmbYbnsr})
        c->setCurrentIndex(0);
    for (QDateEdit *d : dates)
        d->setDate(QDate::currentDate());
    // The next code is drawn before the focus is set. With counter codes the user goes on in the
    // name box, because the code box is locked; otherwise typing starts at the code.
    if (gSysPara.AutoGHS == 0) {
        proposeCode(QStringLiteral("cmdOK_Click"));
        txtGHSInfo[1]->setFocus();
    } else {
        txtGHSInfo[0]->setFocus();
    }
    // The code has changed or is empty by now, so the grid must drop the salesmen of the supplier
    // just saved.
    LoadYwy();
}

void frmAddGHJInfo::cmdOK_Click()
{
    // Read before the save, so the question and the step after it fit the mode in which the button
    // was pressed.
    const bool fresh = isNewMode(cmdOK);
    saveGuarded(cmdOK, Module, [this] { return CheckGhsInput() && SaveGhs(); }, [this, fresh] {
        const int answer = Msg::box(fresh ? QStringLiteral("是否添加业务员信息及经营药品的信息？") : AskMore, Msg::YesNo,
                                    Msg::Question, Hint);
        // Yes keeps the supplier in the form, because the other tabs work with its code. No clears
        // the form after an addition and closes the dialog after an edit.
        if (answer == Msg::AnsYes) {
            TabGHS->setCurrentIndex(1);
            TxtYwyName->setFocus();
        } else if (fresh) {
            ClearGhsInput();
        } else {
            accept();
        }
    });
}

void frmAddGHJInfo::CmdDel_Click()
{
    CmdDel->setEnabled(false);
    // Keeps -1 when the user declines, the store type forbids it or the command throws; then no
    // result message follows. A result of 0 means deleted, and above 0 means still in use.
    int result = -1;
    try {
        if (Msg::box(QStringLiteral("确定要删除此供货商吗？"), Msg::YesNo | Msg::DefaultButton2, Msg::Question, Hint)
                == Msg::AnsYes
            && mayWrite())
            result = DataEnv::instance().execute(QStringLiteral("DelGHSInfo"), {code()});
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("CmdDel_Click"), e.text(), &e.dbErrors());
        Msg::error(e.text());
    }
    CmdDel->setEnabled(true);
    if (result == 0) {
        Msg::info(QStringLiteral("删除成功！ "));
        accept();
    } else if (result > 0) {
        Msg::info(QStringLiteral("此供货商正在使用，不能删除！"));
    }
}

// ---------------------------------------------------------------- salesmen

// Salesmen and prices belong to a saved supplier.
bool frmAddGHJInfo::supplierSaved()
{
    // A database error is not caught here. Both callers, Command2_Click and CheckGhsJsMedi through
    // CmdAdd_Click, run inside a try block that logs and shows it.
    return !code().isEmpty() && !DataEnv::instance().open(QStringLiteral("GHSInfoSel"), {code()}).isEmpty();
}

bool frmAddGHJInfo::CheckGhsYwy()
{
    const std::pair<QLineEdit *, const char *> checks[] = {
        {TxtYwyName, "业务员姓名"}, {TxtCard, "身份证"}, {TxttelePhone, "电话"}};
    for (const auto &[box, caption] : checks) {
        QString t = box->text().trimmed();
        // All three entries are required and limited to 50; the first one that fails gets the
        // focus.
        if (!TestFieldValue(t, QString::fromUtf8(caption), 1, 50, true, false)) {
            box->setFocus();
            return false;
        }
    }
    return true;
}

void frmAddGHJInfo::FillYwyGrid(const RowSet &rs)
{
    grdYwy->setRedraw(false);
    // One heading row and one data row to begin with. The grid grows by a row after each record,
    // so a blank row remains at the end: three records give five rows, and r stands on row 4 when
    // the loop ends.
    grdYwy->setRows(2);
    int r = 1;
    for (int i = 0; i < rs.count(); ++i, ++r) {
        grdYwy->setTextMatrix(r, 1, rs.text(i, QStringLiteral("card")).trimmed());
        grdYwy->setTextMatrix(r, 2, rs.text(i, QStringLiteral("ywyname")).trimmed());
        grdYwy->setTextMatrix(r, 3, rs.text(i, QStringLiteral("telephone")).trimmed());
        const QVariant wts = rs.value(i, QStringLiteral("wts"));
        // A null date is shown as empty text. A double-click parses that text to an invalid date,
        // and setDateOf turns this into the empty state again.
        grdYwy->setTextMatrix(r, 4, wts.isNull() ? QString() : wts.toDate().toString(QStringLiteral("yyyy-MM-dd")));
        grdYwy->setRows(grdYwy->rows() + 1);
    }
    // Blanks the last row explicitly, so an empty result leaves no earlier salesman standing in
    // row 1. Column 0 is left out because SetRowNo is called for it afterwards.
    for (int c = 1; c < grdYwy->cols(); ++c)
        grdYwy->setTextMatrix(r, c, QString());
    SetRowNo(grdYwy, true);
    grdYwy->setRedraw(true);
}

void frmAddGHJInfo::LoadYwy()
{
    RowSet rs;
    try {
        // Without a code no query is made. After an error, which is logged and not shown, rs is
        // still empty and the grid is cleared as well.
        if (!code().isEmpty())
            rs = DataEnv::instance().open(QStringLiteral("SelGhsYwy"), {code()});
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("LoadYwy"), e.text(), &e.dbErrors());
    }
    FillYwyGrid(rs);
}

void frmAddGHJInfo::Command2_Click()
{
    if (!CheckGhsYwy())
        return;
    Command2->setEnabled(false);
    bool done = false;
    try {
        if (mayWrite()) {
            // The salesman is stored under the supplier's code, so a code that has only been typed
            // or drawn but not yet saved is refused.
            if (!supplierSaved()) {
                Msg::info(NoSupplier);
            } else {
                {
                    // The inner block ends the transaction before the messages below, so no
                    // transaction stays open while a box waits for the user.
                    Transaction t(DataEnv::instance().Conn());
                    DataEnv::instance().execute(QStringLiteral("UpdateGHSYwy"),
                                                {code(), 1, TxtCard->text().trimmed(), TxtYwyName->text().trimmed(),
                                                 TxttelePhone->text().trimmed(), dateOf(DtpWts)});
                    t.commit();
                }
                // Set after the commit; a refusal or an exception leaves it false, and the entries
                // then stay in the boxes for another try.
                done = true;
            }
        }
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("Command2_Click"), e.text(), &e.dbErrors());
        Msg::error(e.text());
    }
    Command2->setEnabled(true);
    if (!done)
        return;
    Msg::info(QStringLiteral("业务员添加成功！"));
    LoadYwy();
    // Yes must leave the salesman's boxes filled, since the price tab takes the card number from
    // TxtCard. Moving to tab 2 also triggers TabGHS_Click, which loads that salesman's prices.
    if (Msg::box(AskMore, Msg::YesNo, Msg::Question, Hint) == Msg::AnsYes) {
        TabGHS->setCurrentIndex(2);
        TxtMediId->setFocus();
    } else {
        TxtYwyName->clear();
        TxtCard->clear();
        TxttelePhone->clear();
        DtpWts->setDate(QDate::currentDate());
        TxtYwyName->setFocus();
    }
}

void frmAddGHJInfo::CmdSearChYwy_Click()
{
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SearchGhsYwy"), {code(), TxtYwyName->text().trimmed(),
                                                                       TxtCard->text().trimmed(),
                                                                       TxttelePhone->text().trimmed()});
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("CmdSearChYwy_Click"), e.text(), &e.dbErrors());
        Msg::error(e.text());
        // Leaves the grid as it was, while LoadYwy clears it after an error.
        return;
    }
    FillYwyGrid(rs);
}

void frmAddGHJInfo::grdYwy_DblClick()
{
    const int r = grdYwy->row();
    // Skips the heading, a row number out of range and the blank row at the end, which has no card
    // number.
    if (r < 1 || r >= grdYwy->rows() || grdYwy->textMatrix(r, 1).trimmed().isEmpty())
        return;
    TxtCard->setText(grdYwy->textMatrix(r, 1));
    TxtYwyName->setText(grdYwy->textMatrix(r, 2));
    TxttelePhone->setText(grdYwy->textMatrix(r, 3));
    setDateOf(DtpWts, QDate::fromString(grdYwy->textMatrix(r, 4), QStringLiteral("yyyy-MM-dd")));
}

void frmAddGHJInfo::CmdYwyDel_Click()
{
    // The salesman to delete is the one whose card number stands in the box, which need not be the
    // row marked in the grid.
    const QString card = TxtCard->text().trimmed();
    if (card.isEmpty()) {
        Msg::info(QStringLiteral("请选择要删除的业务员！"));
        return;
    }
    CmdYwyDel->setEnabled(false);
    int result = -1;
    try {
        if (Msg::box(QStringLiteral("确定要删除此") + txtGHSInfo[1]->text().trimmed() + QStringLiteral("的业务员吗？"),
                     Msg::YesNo | Msg::DefaultButton2, Msg::Question, Hint)
                == Msg::AnsYes
            && mayWrite())
            result = DataEnv::instance().execute(QStringLiteral("DelGHSYwy"), {code(), card});
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("CmdywyDel_Click"), e.text(), &e.dbErrors());
        Msg::error(e.text());
    }
    CmdYwyDel->setEnabled(true);
    if (result > 0) {
        Msg::info(QStringLiteral("此业务员正在使用，不能删除！"));
    } else if (result == 0) {
        Msg::info(QStringLiteral("业务员删除成功！ "));
        LoadYwy();
    }
}

// ---------------------------------------------------------------- agreed prices

void frmAddGHJInfo::TabGHS_Click(int index)
{
    // Prices are read on each visit to the tab, because the card number they depend on can change
    // on the salesman tab in between.
    if (index == 2 && !m_loading)
        LoadPrices();
}

void frmAddGHJInfo::LoadPrices()
{
    // m_prices stays in step with the grid, with grid row r showing record r - 1. It is emptied
    // first, so that a failed or skipped query leaves both without prices.
    m_prices = RowSet();
    try {
        if (!code().isEmpty() && !TxtCard->text().trimmed().isEmpty())
            m_prices = DataEnv::instance().open(QStringLiteral("SelGhsJsMedi"), {code(), TxtCard->text().trimmed()});
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("LoadPrices"), e.text(), &e.dbErrors());
    }
    grdData->setRedraw(false);
    grdData->setRows(2);
    int r = 1;
    const char *const fields[] = {"MediId", "Dnm", "MediName", "Spec", "Factory", "unit"};
    for (int i = 0; i < m_prices.count(); ++i, ++r) {
        // Column 0 holds the row number, so field c goes to column c + 1: "MediId" to column 1 and
        // "unit" to column 6.
        for (int c = 0; c < 6; ++c)
            grdData->setTextMatrix(r, c + 1, m_prices.text(i, QString::fromLatin1(fields[c])).trimmed());
        // Three decimals are for display; grdData_DblClick takes the price from m_prices instead,
        // to keep a fourth one.
        grdData->setTextMatrix(r, 7, Money::fromStored(m_prices.value(i, QStringLiteral("jhprice"))).toString(3));
        grdData->setRows(grdData->rows() + 1);
    }
    for (int c = 1; c < grdData->cols(); ++c)
        grdData->setTextMatrix(r, c, QString());
    SetRowNo(grdData, true);
    grdData->setRedraw(true);
}

void frmAddGHJInfo::FillUnits(const QString &mediId, const QString &select)
{
    CmbUnit->clear();
    FillCboByRs(CmbUnit, DataEnv::instance().open(QStringLiteral("SelUnitByMediID"), {mediId}), QStringLiteral("Unit"),
                QString());
    if (!select.isEmpty()) {
        // A unit that the drug's own list does not contain is added, so the stored one can still
        // be shown and selected. Without a requested unit the first is taken, or none when the
        // list is empty.
        if (CmbUnit->findText(select) < 0)
            CmbUnit->addItem(select);
        CmbUnit->setCurrentIndex(CmbUnit->findText(select));
    } else {
        CmbUnit->setCurrentIndex(CmbUnit->count() > 0 ? 0 : -1);
    }
}

bool frmAddGHJInfo::TxtMediId_Enter()
{
    QString typed = TxtMediId->text();
    RowSet rs;
    try {
        // Nothing is changed when the search finds no drug. Otherwise the typed text is replaced
        // by the code of the first row, which the price commands use as their key.
        if (!SearchMedi(typed, rs, QString(), 3))
            return false;
        const QString medi = rs.text(0, QStringLiteral("MediID")).trimmed();
        TxtMediName->setText(rs.text(0, QStringLiteral("MediName")).trimmed());
        TxtMediId->setText(medi);
        TxtSpec->setText(rs.text(0, QStringLiteral("Spec")).trimmed());
        TxtFac->setText(rs.text(0, QStringLiteral("factoryName")).trimmed());
        FillUnits(medi);
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("TxtMediId_KeyPress"), e.text(), &e.dbErrors());
        Msg::error(e.text());
        return false;
    }
    TxtJhPrice->setFocus();
    return true;
}

void frmAddGHJInfo::setPriceEditMode(bool edit)
{
    // The flag, the button caption and the delete button change together here. The flag later
    // decides whether CmdAdd_Click sends a new price or a changed one, so it should not be set on
    // its own.
    m_priceEdit = edit;
    CmdAdd->setText(edit ? QStringLiteral("确定") : QStringLiteral("添加"));
    CmdDelete->setEnabled(edit);
}

void frmAddGHJInfo::ClearPriceInput()
{
    // Leaves the unit combo alone: prepare empties it, and CmdDelete_Click sets its selection back
    // itself.
    for (QLineEdit *b : {TxtMediId, TxtMediName, TxtSpec, TxtFac, TxtJhPrice})
        b->clear();
}

bool frmAddGHJInfo::CheckGhsJsMedi()
{
    QString t = TxtCard->text().trimmed();
    // The salesman belongs to another tab, so that tab is brought to the front before the focus is
    // set.
    if (!TestFieldValue(t, QStringLiteral("业务员"), 1, 50, true, false)) {
        TabGHS->setCurrentIndex(1);
        TxtYwyName->setFocus();
        return false;
    }
    t = TxtMediId->text().trimmed();
    if (!TestFieldValue(t, QStringLiteral("药品编码"), 1, 100, true, false)) {
        TxtMediId->setFocus();
        return false;
    }
    t = comboText(CmbUnit);
    if (!TestFieldValue(t, QStringLiteral("单位"), 1, -1, true, false)) {
        CmbUnit->setFocus();
        return false;
    }
    t = TxtJhPrice->text().trimmed();
    if (!TestFieldValue(t, QStringLiteral("药品进价"), 3, 0, true, true)) {
        TxtJhPrice->setFocus();
        return false;
    }
    // A filled card box is not enough, as the number may have been typed without being saved; it
    // must exist for this supplier.
    if (DataEnv::instance().open(QStringLiteral("GhsYwyExists"), {code(), TxtCard->text().trimmed()}).isEmpty()) {
        Msg::info(QStringLiteral("业务员信息不存在,请选择!"));
        TabGHS->setCurrentIndex(1);
        TxtYwyName->setFocus();
        return false;
    }
    // An edited price comes from a grid row, so the tests for a stored supplier and for a
    // duplicate apply to additions only. The duplicate test would otherwise refuse each edit.
    if (m_priceEdit)
        return true;
    if (!supplierSaved()) {
        Msg::info(NoSupplier);
        return false;
    }
    // The key is supplier, card number and drug, without the unit: the same drug in a second unit
    // is refused as already added.
    if (!DataEnv::instance()
             .open(QStringLiteral("GhsJsMediExists"), {code(), TxtCard->text().trimmed(), TxtMediId->text().trimmed()})
             .isEmpty()) {
        Msg::info(QStringLiteral("已经添加完成,不能重复添加!"));
        return false;
    }
    return true;
}

void frmAddGHJInfo::CmdAdd_Click()
{
    // Kept before the work starts; it becomes the last argument of the command, 1 for a new price
    // and 0 for a changed one.
    const bool fresh = !m_priceEdit;
    CmdAdd->setEnabled(false);
    bool done = false;
    try {
        if (CheckGhsJsMedi() && mayWrite()) {
            const QString priceText = TxtJhPrice->text().trimmed();
            // A text that does not parse as a whole falls back to the number at its beginning.
            const Money price = Money::parse(priceText).value_or(leadingMoney(priceText));
            {
                Transaction t(DataEnv::instance().Conn());
                DataEnv::instance().execute(QStringLiteral("UpdateGHSMediid"),
                                            {code(), TxtCard->text().trimmed(), TxtMediId->text().trimmed(),
                                             GetItemCode(CmbUnit->currentText()), QVariant::fromValue(price),
                                             fresh ? 1 : 0});
                t.commit();
            }
            done = true;
        }
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("CmdAdd_Click"), e.text(), &e.dbErrors());
        Msg::error(e.text());
    }
    CmdAdd->setEnabled(true);
    if (!done)
        return;
    // Reloading needs the code and the card number, and neither is touched by ClearPriceInput. The
    // card number stays for the next price of the same salesman.
    LoadPrices();
    ClearPriceInput();
    setPriceEditMode(false);
    TxtMediId->setFocus();
}

void frmAddGHJInfo::grdData_DblClick()
{
    const int r = grdData->row();
    if (r < 1 || r >= grdData->rows() || grdData->textMatrix(r, 1).trimmed().isEmpty())
        return;
    TxtMediId->setText(grdData->textMatrix(r, 1));
    TxtMediName->setText(grdData->textMatrix(r, 3));
    TxtSpec->setText(grdData->textMatrix(r, 4));
    TxtFac->setText(grdData->textMatrix(r, 5));
    // The stored price is the base unit's: the unit box shows that unit.
    try {
        // Grid row 1 belongs to record 0 of m_prices, hence r - 1; the bound check covers a grid
        // row without a record. If the units cannot be read, the error is logged and the row is
        // still opened for editing.
        FillUnits(grdData->textMatrix(r, 1), r - 1 < m_prices.count() ? m_prices.text(r - 1, QStringLiteral("baseunit")).trimmed()
                                                                       : QString());
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("grdData_DblClick"), e.text(), &e.dbErrors());
    }
    // The box takes the stored price to all its places: confirmed unchanged,
    // it must not come back rounded to the grid's three.
    TxtJhPrice->setText(r - 1 < m_prices.count()
                            ? Money::fromStored(m_prices.value(r - 1, QStringLiteral("jhprice"))).toString(4)
                            : grdData->textMatrix(r, 7));
    // From here on the add button confirms this row instead of adding one, and the delete button
    // becomes available.
    setPriceEditMode(true);
    TxtJhPrice->setFocus();
}

void frmAddGHJInfo::CmdDelete_Click()
{
    if (Msg::box(QStringLiteral("确定删除此药品吗?"), Msg::YesNo, Msg::Information, Hint) != Msg::AnsYes)
        return;
    CmdDelete->setEnabled(false);
    bool done = false;
    try {
        if (mayWrite()) {
            DataEnv::instance().execute(QStringLiteral("DelGhsJsMedi"),
                                        {code(), TxtCard->text().trimmed(), TxtMediId->text().trimmed()});
            done = true;
        }
    } catch (const DbError &e) {
        WriteErrLog(Module, QStringLiteral("CmdDelete_Click"), e.text(), &e.dbErrors());
        Msg::error(e.text());
    }
    // After a failure or a refusal the row is still being edited, so the button comes back. After
    // a deletion it stays off, because setPriceEditMode(false) keeps it disabled until another row
    // is chosen.
    if (!done) {
        CmdDelete->setEnabled(true);
        return;
    }
    Msg::box(QStringLiteral("删除成功！"), Msg::OK, Msg::NoIcon, QString());
    LoadPrices();
    ClearPriceInput();
    CmbUnit->setCurrentIndex(CmbUnit->count() > 0 ? 0 : -1);
    // The deleted price cannot be edited any more: the next one is a new one.
    setPriceEditMode(false);
}

// ---------------------------------------------------------------- keys

void frmAddGHJInfo::enterNext(QLineEdit *from)
{
    const int i = static_cast<int>(txtGHSInfo.indexOf(from));
    if (i < 0)
        return;
    // Disabled boxes are passed over. With a locked code, Enter in the memo finds no further box
    // and ends on the save button.
    for (int k = i + 1; k < txtGHSInfo.size(); ++k) {
        if (txtGHSInfo[k]->isEnabled()) {
            txtGHSInfo[k]->setFocus();
            return;
        }
    }
    // From the memo back to the code when it may be typed, else to the save.
    if (txtGHSInfo[0]->isEnabled())
        txtGHSInfo[0]->setFocus();
    else
        cmdOK->setFocus();
}

bool frmAddGHJInfo::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Delete empties a date picker: the date is then not known.
        if (auto *d = qobject_cast<QDateEdit *>(o); d && k->key() == Qt::Key_Delete) {
            // The minimum date is the empty state, which dateOf reads as null. The key is
            // consumed, so the picker does not also delete a part of the date.
            d->setDate(d->minimumDate());
            return true;
        }
    }
    if (isEnter(e)) {
        if (auto *box = qobject_cast<QLineEdit *>(o); box && txtGHSInfo.contains(box)) {
            enterNext(box);
            return true;
        }
        // Enter leads from the name to the card number, the telephone and then the letter date;
        // the last is not handled here and keeps its own reaction to Enter.
        if (o == TxtYwyName || o == TxtCard || o == TxttelePhone) {
            (o == TxtYwyName ? static_cast<QWidget *>(TxtCard)
                             : o == TxtCard ? static_cast<QWidget *>(TxttelePhone) : static_cast<QWidget *>(DtpWts))
                ->setFocus();
            return true;
        }
        if (o == TxtMediId) {
            TxtMediId_Enter();
            return true;
        }
        if (o == CmbUnit) {
            TxtJhPrice->setFocus();
            return true;
        }
        if (o == TxtJhPrice) {
            // Enter moves to the button without pressing it, so a price is not stored by the same
            // keystroke that ends its entry.
            CmdAdd->setFocus();
            return true;
        }
    }
    return BaseInfoDialog::eventFilter(o, e);
}
