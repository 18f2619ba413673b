/*
 * Implements the dialog in which one drug is added, changed or deleted together with a price for
 * each unit of its packing rule. LoadForm fills the lists, picks new or edit mode and, in an edit,
 * copies the stored record before loading the unit levels and then their prices. Enter and arrow
 * keys lead through the boxes by the handlers kept in m_keys. On OK the open price cell is
 * committed first, Test checks the form, and Update writes the drug and its prices in one
 * transaction. The mode is held in the Tag property of cmdOk, which isNew reads.
 */
#include "frmMedi.h"
#include "BaseInfoEditor.h"
#include "CHelpCode.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "GridCols.h"
#include "Login.h"
#include "MediCatalogue.h"
#include "MessageService.h"
#include "Money.h"
#include "Procedures.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>

namespace {
const QString kHint = QStringLiteral("提示");
// The two values of cmdOk's Tag property; LoadForm sets one of them and isNew compares with this
// one.
const QString kNew = QStringLiteral("New");
const QString kEdit = QStringLiteral("Edit");
// The pickers show this date as empty: a certificate without a date.
const QDate kNoDate(1900, 1, 1);

// Column numbers of the price grid, in the order in which SetPriceGrid lists the headings. The
// four price columns ColSale to ColBatch2 must stay next to each other: loops run from the first
// to the last, and Test and loadPrices index arrays by the distance from ColSale.
enum PriceCol { ColUnitId = 1, ColUnitName = 2, ColQuantity = 3, ColSubUnit = 4, ColSale = 5, ColBatch = 6,
                ColBatch1 = 7, ColBatch2 = 8 };

// The code part of a "code-name" item as stored (case kept); empty without "-".
QString itemCode(const QString &text)
{
    // Only the first dash splits, so "12-A-B" gives "12". Text typed without a dash gives an empty
    // code, which Test relies on to refuse entries not taken from a list.
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : text.left(dash).trimmed();
}

QString comboText(const QComboBox *c)
{
    return c->currentText();
}

// An editable combo takes any text, listed or not. A fixed list changes only when the text is one
// of its items and otherwise keeps its present choice.
void setComboText(QComboBox *c, const QString &text)
{
    if (c->isEditable())
        c->setEditText(text);
    else if (c->findText(text) >= 0)
        c->setCurrentIndex(c->findText(text));
}

// Selects the item whose code (or name, or whole text) equals the value;
// a value matching no item leaves the combo as it was.
enum class Match { Code, Name, Whole };
void selectItem(QComboBox *c, const QString &value, Match how)
{
    // The value is trimmed and compared without regard to case, and the first matching item wins.
    const QString v = value.trimmed();
    for (int i = 0; i < c->count(); ++i) {
        const QString t = c->itemText(i);
        const QString part = how == Match::Code ? itemCode(t) : how == Match::Name ? GetItemName(t) : t;
        if (part.compare(v, Qt::CaseInsensitive) == 0) {
            c->setCurrentIndex(i);
            if (c->isEditable())
                c->setEditText(t);
            return;
        }
    }
}

// Text that is empty or no number becomes zero without a message, so callers that must tell the
// two apart have to check the text first, as Test and ConfirmPrice do.
Money numberOf(const QString &text)
{
    return Money::parse(text.trimmed()).value_or(Money());
}

// Rounds to a whole number, then divides the raw value by the scale: "12.6" gives 13. The result
// is 64 bits wide, so Test compares it with the int range before a save.
qlonglong wholeOf(const QString &text)
{
    return numberOf(text).rounded(0).raw() / Money::Scale;
}

QString priceText(Money m)
{
    return m.rounded(3).toString(3);
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Errors met inside a transaction are shown once it is closed.
struct Failure {
    // The text is both logged and shown to the user; the list of database errors goes to the log
    // only.
    QString text;
    QStringList dbErrors;
};
}

// Builds the widgets, lays them out, sets the defaults and only then connects the signals. The
// lists that come from the database stay empty until LoadForm runs, so a dialog that was only
// constructed is not ready for use.
frmMedi::frmMedi(bool quick, QWidget *parent) : QDialog(parent), m_quick(quick)
{
    setObjectName(quick ? QStringLiteral("FrmMediAdd") : QStringLiteral("frmMedi"));
    setWindowTitle(quick ? QStringLiteral("药品添加管理") : QStringLiteral("药品管理"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto box = [this](const char *name, QWidget *parent) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto combo = [](const char *name, QWidget *parent, bool editable, const QStringList &items = {}) {
        auto *c = new QComboBox(parent);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(editable);
        // Without this, Qt would add typed text to the list when Enter is pressed, and Test would
        // then find an invented maker among the listed ones.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(items);
        return c;
    };
    auto button = [this](const char *name, const QString &caption, const QString &tip = {}) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog react to Enter by default. Here Enter moves from box to box,
        // so it must not press a button as well.
        b->setAutoDefault(false);
        b->setToolTip(tip);
        return b;
    };
    auto date = [](const char *name, QWidget *parent) {
        auto *d = new QDateEdit(parent);
        d->setObjectName(QString::fromLatin1(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        // QDateEdit shows its special text in place of the date when the date equals the minimum.
        // With kNoDate as the minimum, "no date" therefore looks blank.
        d->setMinimumDate(kNoDate);
        // A single space, because Qt turns the special text off when it is given an empty string.
        d->setSpecialValueText(QStringLiteral(" "));
        d->setDate(kNoDate);
        return d;
    };
    const QStringList haveNot{QStringLiteral("有"), QStringLiteral("无")};

    txtMediID = box("txtMediID", this);
    txtMediName = box("txtMediName", this);
    tabMedi = new QTabWidget(this);
    tabMedi->setObjectName(QStringLiteral("tabMedi"));
    fraMedi = new QGroupBox(tabMedi);
    fraMedi->setObjectName(QStringLiteral("fraMedi"));
    QWidget *f = fraMedi;
    txtEMediName = box("txtEMediName", f);
    txtLMediName = box("txtLMediName", f);
    txtHelpWord1 = box("txtHelpWord1", f);
    txtHelpWord2 = box("txtHelpWord2", f);
    txtHelpWord3 = box("txtHelpWord3", f);
    cboClassID = combo("cboClassID", f, true);
    cboTypeID = combo("cboTypeID", f, true);
    m_cboFactID = combo("cboFactID", f, true);
    txtSpec = box("txtSpec", f);
    cboUnitConvertID = combo("cboUnitConvertID", f, true);
    chkBatchSale = new QCheckBox(QStringLiteral("管理批号"), f);
    chkBatchSale->setObjectName(QStringLiteral("chkBatchSale"));
    chkIsBind = new QCheckBox(QStringLiteral("捆绑药品"), f);
    chkIsBind->setObjectName(QStringLiteral("chkIsBind"));
    lblIsBind = new QLabel(QStringLiteral("注：捆绑药品没有批号管理"), f);
    m_txtMemo = box("txtMemo", f);
    txtAllowNO = box("txtAllowNO", f);
    CmbTj = combo("CmbTj", f, true, {QStringLiteral("是"), QStringLiteral("否")});
    // The number before the dash is what saveArgs stores, converted to an integer, so the items
    // may be reworded but must keep their number and dash.
    m_CboSaleType = combo("CboSaleType", f, false,
                          {QStringLiteral("0-非医保"), QStringLiteral("1-甲类药品"), QStringLiteral("2-乙类药品")});
    // The digit behind the dash is used, not the letter in front: MakeHelpWord2 builds it into the
    // shop code, and LoadForm finds the item again by it.
    CmbSaleJb = combo("CmbSaleJb", f, false,
                      {QStringLiteral("A级-1"), QStringLiteral("B级-2"), QStringLiteral("C级-3"), QStringLiteral("D级-4"),
                       QStringLiteral("Z级-0")});
    TXTYHMonth = box("TXTYHMonth", f);
    TxtHwh = box("TxtHwh", f);
    TxtHyJf = box("TxtHyJf", f);
    TxtXq = box("TxtXq", f);
    TxtTcbl = box("TxtTcbl", f);
    txtCbBl = box("txtCbBl", f);
    CmbJyFs = combo("CmbJyFs", f, false,
                    {QStringLiteral("现金"), QStringLiteral("代理"), QStringLiteral("代销"), QStringLiteral("停售")});
    m_CmbStock = combo("CmbStock", f, true);
    CmbLsGz = combo("CmbLsGz", f, false);
    CmbCfLb = combo("CmbCfLb", f, false,
                    {QStringLiteral("OTC甲"), QStringLiteral("OTC乙"), QStringLiteral("一般处方药"),
                     QStringLiteral("严管处方药")});
    TxtEth_Id = box("TxtEth_Id", f);
    TxtEth_UnitCode = box("TxtEth_UnitCode", f);

    auto *other = new QWidget(tabMedi);
    auto *fraFirst = new QGroupBox(QStringLiteral("首营品种 "), other);
    DtpYpzcz = date("DtpYpzcz", fraFirst);
    DtpGmp = date("DtpGmp", fraFirst);
    DtpSbZcz = date("DtpSbZcz", fraFirst);
    CmbBzh = combo("CmbBzh", fraFirst, false, haveNot);
    CmbSms = combo("CmbSms", fraFirst, false, haveNot);
    CmbHpJ = combo("CmbHpJ", fraFirst, false, haveNot);
    CmbWjpw = combo("CmbWjpw", fraFirst, false, haveNot);
    CmbZlbz = combo("CmbZlbz", fraFirst, false, haveNot);
    auto *fraPrice = new QGroupBox(QStringLiteral("价格信息   "), other);
    grdData = new FlexGrid(fraPrice);
    grdData->setObjectName(QStringLiteral("grdData"));
    txtEdit = box("txtEdit", fraPrice);

    cmdOk = button("cmdOk", QStringLiteral("添加(&A)"));
    cmdCancer = button("cmdCancer", QStringLiteral("取消(&C)"));
    CmdDel = button("CmdDel", QStringLiteral("删除(&D)"));
    CmdBdMedi = button("CmdBdMedi", QStringLiteral("比对"), QStringLiteral("比对监管药品"));
    CmdFactory = button("CmdFactory", QStringLiteral("..."), QStringLiteral("添加新生产厂家"));
    CmdUnit = button("CmdUnit", QStringLiteral("..."), QStringLiteral("添加新包装"));
    Cmdstock = button("Cmdstock", QStringLiteral("..."), QStringLiteral("添加新库房"));

    // Layout: label and control pairs, a "*" beside each required field.
    auto *g = new QGridLayout(fraMedi);
    int row = 0;
    int col = 0;
    // Adds one label and control at the next free place. A field takes three grid columns (label,
    // control, star), so fields start at columns 0, 3 and 6, and `extra` shares the control's
    // cell.
    auto put = [&](const QString &caption, QWidget *w, bool required = false, QWidget *extra = nullptr) {
        g->addWidget(new QLabel(caption, fraMedi), row, col);
        if (extra) {
            auto *h = new QHBoxLayout;
            h->addWidget(w, 1);
            h->addWidget(extra);
            g->addLayout(h, row, col + 1);
        } else {
            g->addWidget(w, row, col + 1);
        }
        if (required)
            g->addWidget(new QLabel(QStringLiteral("*"), fraMedi), row, col + 2);
        col += 3;
        // After the third field col is 9 and the next field starts a new row.
        if (col >= 9) {
            col = 0;
            ++row;
        }
    };
    put(QStringLiteral("英文名称:"), txtEMediName);
    put(QStringLiteral("通用名称:"), txtLMediName);
    put(QStringLiteral("零售柜组:"), CmbLsGz);
    put(QStringLiteral("销售级别:"), CmbSaleJb);
    put(QStringLiteral("药品类别:"), cboClassID, true);
    put(QStringLiteral("规    格:"), txtSpec, true);
    put(QStringLiteral("包    装:"), cboUnitConvertID, true, CmdUnit);
    put(QStringLiteral("批准文号:"), txtAllowNO, true, CmdBdMedi);
    put(QStringLiteral("助记符1:"), txtHelpWord1);
    put(QStringLiteral("店内码:"), txtHelpWord2);
    put(QStringLiteral("条形码:"), txtHelpWord3);
    put(QStringLiteral("药品剂型:"), cboTypeID, true);
    put(QStringLiteral("生产厂家:"), m_cboFactID, true, CmdFactory);
    put(QStringLiteral("医保药品:"), m_CboSaleType);
    put(QStringLiteral("养护期:"), TXTYHMonth, false, new QLabel(QStringLiteral("天"), fraMedi));
    put(QStringLiteral("货位号:"), TxtHwh);
    put(QStringLiteral("特价商品:"), CmbTj);
    put(QStringLiteral("对应积分:"), TxtHyJf);
    put(QStringLiteral("保质期:"), TxtXq, false, new QLabel(QStringLiteral("月"), fraMedi));
    put(QStringLiteral("提成比例:"), TxtTcbl);
    put(QStringLiteral("成本比例:"), txtCbBl);
    put(QStringLiteral("经营方式:"), CmbJyFs);
    put(QStringLiteral("储存条件:"), m_CmbStock, false, Cmdstock);
    put(QStringLiteral("处方类别:"), CmbCfLb);
    put(QStringLiteral("监管序号:"), TxtEth_Id);
    put(QStringLiteral("监管代码:"), TxtEth_UnitCode);
    put(QStringLiteral("备    注:"), m_txtMemo);
    // Steps past a row that may be partly filled, so that the check boxes cannot land on top of
    // fields. With the 27 fields above, the last row is already complete and one grid row just
    // stays empty.
    ++row;
    auto *checks = new QHBoxLayout;
    checks->addWidget(chkBatchSale);
    checks->addWidget(chkIsBind);
    checks->addWidget(lblIsBind);
    checks->addStretch(1);
    g->addLayout(checks, row++, 0, 1, 9);
    g->addWidget(new QLabel(QStringLiteral("注释：0代表不养护    注释：此药品如果不受药监局监管时，请将监管序号设置为0\n"
                                           "注释：提成比例代表按照零售价的百分比提成，成本比例代表成本加价比例"),
                            fraMedi),
                 row++, 0, 1, 9);
    tabMedi->addTab(fraMedi, QStringLiteral("基本信息"));

    auto *fg = new QGridLayout(fraFirst);
    const QList<QPair<QString, QWidget *>> firstFields{
        {QStringLiteral("药品注册证："), DtpYpzcz}, {QStringLiteral("GMP认证："), DtpGmp},
        {QStringLiteral("商标注册证："), DtpSbZcz}, {QStringLiteral("包装盒样品："), CmbBzh},
        {QStringLiteral("药品说明书："), CmbSms},   {QStringLiteral("24号令批件："), CmbHpJ},
        {QStringLiteral("物价批文："), CmbWjpw},    {QStringLiteral("质量标准："), CmbZlbz}};
    // Four label and picker pairs to a row: for i = 5 the label goes to row 1, column 2, and the
    // picker to column 3.
    for (int i = 0; i < firstFields.size(); ++i) {
        fg->addWidget(new QLabel(firstFields[i].first, fraFirst), i / 4, (i % 4) * 2);
        fg->addWidget(firstFields[i].second, i / 4, (i % 4) * 2 + 1);
    }
    auto *pl = new QVBoxLayout(fraPrice);
    pl->addWidget(grdData);
    auto *ol = new QVBoxLayout(other);
    ol->addWidget(fraFirst);
    ol->addWidget(fraPrice, 1);
    tabMedi->addTab(other, QStringLiteral("其他信息"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("药品编码:"), this));
    top->addWidget(txtMediID);
    top->addWidget(new QLabel(QStringLiteral("商品名称:"), this));
    top->addWidget(txtMediName, 1);
    top->addWidget(new QLabel(QStringLiteral("*"), this));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("* 为必需添写项"), this));
    buttons->addStretch(1);
    for (QPushButton *b : {cmdOk, CmdDel, cmdCancer})
        buttons->addWidget(b);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(tabMedi, 1);
    main->addLayout(buttons);

    // Load.
    SetFormIcon(this);
    // The code box stays closed until LoadForm opens it for a new drug whose code the clerk types.
    txtMediID->setEnabled(false);
    InstallNumKeyFilter(txtMediID);
    // These are wide limits for typing only; the real length of the names, help codes and approval
    // number is checked in Test.
    for (QLineEdit *e : {txtMediName, txtEMediName, txtLMediName, txtHelpWord1, txtHelpWord2, txtHelpWord3, txtAllowNO,
                         m_txtMemo})
        e->setMaxLength(255);
    // Checked by no byte limit: the boxes hold what their columns hold.
    txtSpec->setMaxLength(60);
    TxtEth_UnitCode->setMaxLength(40);
    // Runs before the signals are connected below, so setting the defaults starts no help code,
    // type check or reload of the unit levels.
    ClearFields();
    SetPriceGrid();
    // LoadForm, SetUnitConvert and done all call into this editor, so it has to exist and be bound
    // to the grid and its text box before any of them runs.
    mclsEdit = new clsEditGrid(this);
    mclsEdit->BindGrid(grdData);
    mclsEdit->BindText(txtEdit);
    mclsEdit->BindCanCommand(cmdCancer);
    // The bundle flag is shown in edition 2 only. The hidden box still carries the stored flag:
    // copyRecord sets it and saveArgs writes it back, so an edit in another edition does not lose
    // it.
    if (gVersion.Edition != 2) {
        chkIsBind->hide();
        lblIsBind->hide();
    }
    CenterForm(this);

    connect(grdData, &FlexGrid::KeyPress, this, [this](short &k) { EditPriceCell(k); });
    // A double click opens the cell just as Enter does, since 13 is the key code of Enter.
    connect(grdData, &FlexGrid::DblClick, this, [this] { EditPriceCell(13); });
    connect(mclsEdit, &clsEditGrid::FinishInput, this, &frmMedi::FinishInput);
    connect(cmdOk, &QPushButton::clicked, this, &frmMedi::cmdOk_Click);
    // Cancel ends in done like every other way of closing the dialog, which drops an open cell
    // editor.
    connect(cmdCancer, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdDel, &QPushButton::clicked, this, &frmMedi::CmdDel_Click);
    connect(CmdBdMedi, &QPushButton::clicked, this, &frmMedi::CmdBdMedi_Click);
    connect(CmdFactory, &QPushButton::clicked, this, &frmMedi::CmdFactory_Click);
    connect(Cmdstock, &QPushButton::clicked, this, &frmMedi::Cmdstock_Click);
    connect(CmdUnit, &QPushButton::clicked, this, &frmMedi::CmdUnit_Click);
    // A bundle has no batch control: ticking it unticks the batch box and closes it. Unticking
    // opens the batch box again only if JudgeEnable has not locked the bundle box itself.
    connect(chkIsBind, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkBatchSale->setChecked(false);
        chkBatchSale->setEnabled(!on && chkIsBind->isEnabled());
    });
    // Each change of the trade name rewrites help code 1, also over a code typed by hand. The new
    // help code in turn runs CheckTypeCode through the connection below.
    connect(txtMediName, &QLineEdit::textChanged, this,
            [this](const QString &name) { txtHelpWord1->setText(gHelpCode().IndexCode(name.trimmed())); });
    connect(txtHelpWord1, &QLineEdit::textChanged, this, [this] { CheckTypeCode(); });
    // activated comes from the user's choice only, so selecting the type from code, as copyRecord
    // does, runs no check. The same holds for the packing rule below.
    connect(cboTypeID, &QComboBox::activated, this, [this] { CheckTypeCode(); });
    // Every click reloads the levels, prices back to 0.
    connect(cboUnitConvertID, &QComboBox::activated, this,
            [this](int i) { SetUnitConvert(itemCode(cboUnitConvertID->itemText(i))); });

    // Keys and the focus order.
    auto go = [](QWidget *w) {
        // Returns true even when the target is disabled: the key is then used up and the focus
        // stays where it is. The handlers rely on this result to tell eventFilter that the key was
        // theirs.
        if (w->isEnabled())
            w->setFocus();
        return true;
    };
    // Read once while the dialog is built and copied into the handlers, so a later change of the
    // setting does not alter the focus order of this window.
    const bool autoHelp2 = gSysPara.AutoHelpWord2 == 1;
    // A handler that returns false lets the key through to the widget, so ordinary typing is not
    // touched.
    keyed(txtMediID, [=, this](int k) { return isEnter(k) && go(txtMediName); });
    keyed(txtMediName, [=, this](int k) { return (isEnter(k) || k == Qt::Key_Down) && go(txtEMediName); });
    // Right leaves this box for the approval number instead of moving the text cursor; Left leads
    // back from there.
    keyed(txtEMediName, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Down)
            return go(txtLMediName);
        if (k == Qt::Key_Up)
            return go(txtMediName);
        return k == Qt::Key_Right && go(txtAllowNO);
    });
    keyed(txtLMediName, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Down)
            return go(CmbLsGz);
        return k == Qt::Key_Up && go(txtEMediName);
    });
    // Enter with no counter group shows the message and keeps the focus, because the group is the
    // first part of the shop code that the next box draws.
    keyed(CmbLsGz, [=, this](int k) {
        if (!isEnter(k))
            return false;
        if (comboText(CmbLsGz).trimmed().isEmpty()) {
            Msg::info(QStringLiteral("请选择柜组！"));
            return true;
        }
        return go(CmbSaleJb);
    });
    // Enter on the sales level draws a new shop code, in an edit too, and replaces the one shown.
    // MakeHelpWord2 moves the focus itself, so nothing is done here when it fails.
    keyed(CmbSaleJb, [this](int k) {
        if (!isEnter(k))
            return false;
        MakeHelpWord2();
        return true;
    });
    keyed(cboClassID, [=, this](int k) {
        if (isEnter(k)) {
            MatchComboText(cboClassID);
            if (!comboText(cboClassID).trimmed().isEmpty())
                go(txtSpec);
            return true;
        }
        return k == Qt::Key_Left && go(txtLMediName);
    });
    // The packing rule is disabled for a drug that has stock, and moving to a disabled box would
    // leave the focus here. The step goes straight to the approval number in that case.
    keyed(txtSpec, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Down)
            return go(cboUnitConvertID->isEnabled() ? static_cast<QWidget *>(cboUnitConvertID) : txtAllowNO);
        return k == Qt::Key_Up && go(cboClassID);
    });
    // Enter searches for the rule instead of simply moving on; with no text nothing happens and
    // the focus stays.
    keyed(cboUnitConvertID, [=, this](int k) {
        if (isEnter(k)) {
            if (!comboText(cboUnitConvertID).trimmed().isEmpty())
                searchUnit();
            return true;
        }
        return k == Qt::Key_Left && go(txtSpec);
    });
    keyed(txtAllowNO, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Down)
            return go(txtHelpWord1);
        if (k == Qt::Key_Left)
            return go(txtEMediName);
        return k == Qt::Key_Up
            && go(cboUnitConvertID->isEnabled() ? static_cast<QWidget *>(cboUnitConvertID) : txtSpec);
    });
    // The shop code is a stop on the way down only when AutoHelpWord2 is 1; otherwise the bar code
    // box follows directly.
    keyed(txtHelpWord1, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Down)
            return go(autoHelp2 ? txtHelpWord2 : txtHelpWord3);
        if (k == Qt::Key_Left)
            return go(txtLMediName);
        return k == Qt::Key_Up && go(txtAllowNO);
    });
    keyed(txtHelpWord2, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Down)
            return go(txtHelpWord3);
        return k == Qt::Key_Up && go(txtHelpWord1);
    });
    keyed(txtHelpWord3, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Down)
            return go(cboTypeID);
        return k == Qt::Key_Up && go(txtHelpWord2);
    });
    keyed(cboTypeID, [=, this](int k) {
        if (isEnter(k)) {
            MatchComboText(cboTypeID);
            if (!comboText(cboTypeID).trimmed().isEmpty())
                go(m_cboFactID);
            return true;
        }
        return k == Qt::Key_Left && go(txtHelpWord3);
    });
    keyed(m_cboFactID, [=, this](int k) {
        if (isEnter(k)) {
            searchFactory();
            return true;
        }
        return k == Qt::Key_Left && go(cboTypeID);
    });
    keyed(m_CboSaleType, [=, this](int k) {
        if (isEnter(k)) {
            if (m_CboSaleType->currentIndex() >= 0)
                go(TXTYHMonth);
            return true;
        }
        return k == Qt::Key_Left && go(m_cboFactID);
    });
    keyed(TXTYHMonth, [=, this](int k) {
        if (isEnter(k)) {
            if (!TXTYHMonth->text().trimmed().isEmpty())
                go(TxtHwh);
            return true;
        }
        return k == Qt::Key_Left && go(m_cboFactID);
    });
    keyed(TxtHwh, [=, this](int k) {
        if (isEnter(k))
            return go(chkBatchSale->isEnabled() ? static_cast<QWidget *>(chkBatchSale) : CmbTj);
        return k == Qt::Key_Left && go(TXTYHMonth);
    });
    keyed(chkBatchSale, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Right || k == Qt::Key_Down)
            return go(CmbTj);
        return (k == Qt::Key_Left || k == Qt::Key_Up) && go(TxtHwh);
    });
    // The box is editable, so only the two listed answers let the focus move on. Test demands the
    // same two before a save.
    keyed(CmbTj, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Down) {
            const QString t = comboText(CmbTj).trimmed();
            if (t == QStringLiteral("是") || t == QStringLiteral("否"))
                go(TxtHyJf);
            return true;
        }
        return k == Qt::Key_Up && chkBatchSale->isEnabled() && go(chkBatchSale);
    });
    keyed(TxtHyJf, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Down)
            return go(TxtXq);
        return k == Qt::Key_Up && go(CmbTj);
    });
    keyed(TxtXq, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Right || k == Qt::Key_Down)
            return go(TxtTcbl);
        return (k == Qt::Key_Left || k == Qt::Key_Up) && go(TxtHyJf);
    });
    keyed(TxtTcbl, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Right || k == Qt::Key_Down)
            return go(CmbJyFs);
        return (k == Qt::Key_Left || k == Qt::Key_Up) && go(TxtXq);
    });
    keyed(CmbJyFs, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Right)
            return go(m_CmbStock);
        return k == Qt::Key_Left && go(TxtTcbl);
    });
    keyed(m_CmbStock, [=, this](int k) {
        if (isEnter(k)) {
            searchStock();
            return true;
        }
        return k == Qt::Key_Left && go(CmbJyFs);
    });
    // The grid lies on the second tab, so that tab is raised before the grid gets the focus. Row 1
    // exists even without a packing rule, because the grid keeps its heading and at least one row.
    auto toGrid = [this] {
        tabMedi->setCurrentIndex(1);
        grdData->setRow(1);
        grdData->setCol(ColSale);
        grdData->setFocus();
        return true;
    };
    keyed(m_txtMemo, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Down)
            return toGrid();
        return k == Qt::Key_Up && go(m_CmbStock);
    });
    keyed(chkIsBind, [=, this](int k) {
        if (isEnter(k) || k == Qt::Key_Right || k == Qt::Key_Down)
            return toGrid();
        return (k == Qt::Key_Left || k == Qt::Key_Up)
            && go(chkBatchSale->isEnabled() ? static_cast<QWidget *>(chkBatchSale) : m_txtMemo);
    });
    // These boxes already have the filter from keyed. Qt keeps one entry for each filter object,
    // so installing it again does not make eventFilter run twice.
    for (QLineEdit *e : {txtMediID, txtMediName, txtEMediName, txtLMediName, txtHelpWord1, txtHelpWord2, txtHelpWord3,
                         m_txtMemo, txtAllowNO})
        e->installEventFilter(this);
    // Repaint after the combos that change the layout's contents.
    for (QComboBox *c : {m_cboFactID, m_CboSaleType, cboUnitConvertID, m_CmbStock})
        c->installEventFilter(this);
}

QWidget *frmMedi::CboSaleType()
{
    return m_CboSaleType;
}

QWidget *frmMedi::txtMemo()
{
    return m_txtMemo;
}

// The name under which errors are logged. It is the same text as the object name set in the
// constructor, so the two uses of this dialog can be told apart in the log.
QString frmMedi::module() const
{
    return m_quick ? QStringLiteral("FrmMediAdd") : QStringLiteral("frmMedi");
}

// Valid only after LoadForm has set the Tag; before that the property is missing and the answer is
// false.
bool frmMedi::isNew() const
{
    return cmdOk->property("Tag").toString() == kNew;
}

// Hands over a null pointer instead of an empty list when there are no database errors to record.
void frmMedi::logError(const QString &routine, const QString &text, const QStringList &dbErrors)
{
    WriteErrLog(module(), routine, text, dbErrors.isEmpty() ? nullptr : &dbErrors);
}

// Registers the one key handler of a widget; a second call for the same widget replaces the first.
// The handler gets the key code and returns true when the key is used up.
void frmMedi::keyed(QWidget *w, std::function<bool(int)> handler)
{
    m_keys.insert(w, std::move(handler));
    w->installEventFilter(this);
}

// Handles keys and focus changes for the watched widgets: a key may draw the drug code and is then
// offered to the widget's handler, a text box gaining the focus gets its text selected, and a
// combo losing it causes a repaint. Only a key taken by a handler stops here; the rest goes on to
// QDialog.
bool frmMedi::eventFilter(QObject *o, QEvent *e)
{
    auto *w = qobject_cast<QWidget *>(o);
    if (e->type() == QEvent::KeyPress && w) {
        // Drawing the code does not use up the key, so the character still reaches the name box.
        // Keys without text, such as the arrows, draw nothing.
        auto *k = static_cast<QKeyEvent *>(e);
        // A key in the trade name while no code is shown draws one.
        if (w == txtMediName && txtMediID->text().isEmpty() && !k->text().isEmpty())
            SetMediNo();
        const auto it = m_keys.constFind(w);
        // Handlers see a key only without Ctrl, Shift or Alt. The keypad flag is masked out, as
        // otherwise Enter on the number pad would be refused.
        const bool plain = (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (it != m_keys.constEnd() && plain && it.value()(k->key()))
            return true;
    } else if (e->type() == QEvent::FocusIn) {
        // The selection waits for the next turn of the event loop, because a mouse click places
        // the cursor after the focus event and would undo it. Passing the box as context cancels
        // the call if the box is destroyed first.
        auto *box = qobject_cast<QLineEdit *>(o);
        if (box && (box == txtMediID || box == txtMediName || box == txtEMediName || box == txtLMediName
                    || box == txtHelpWord1 || box == txtHelpWord2 || box == txtHelpWord3 || box == m_txtMemo
                    || box == txtAllowNO))
            QTimer::singleShot(0, box, [box] { SelAllText(box); });
    } else if (e->type() == QEvent::FocusOut && qobject_cast<QComboBox *>(o)) {
        CtrRefresh();
    }
    return QDialog::eventFilter(o, e);
}

// In the quick editor the start box gets the focus each time the window becomes active, so also
// after a message or a dialog opened from here is closed.
void frmMedi::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    if (m_quick && e->type() == QEvent::ActivationChange && isActiveWindow())
        focusStartBox();
}

void frmMedi::showEvent(QShowEvent *e)
{
    // The picker opens the quick editor through the registry without InitForm.
    if (m_quick && !m_loaded && !LoadForm(QString(), QString()))
        QTimer::singleShot(0, this, &QDialog::reject);
    QDialog::showEvent(e);
}

// accept and reject both end here. The cell editor is stopped first, and clearing m_loaded makes
// the quick editor load fresh lists and empty fields when it is shown again.
void frmMedi::done(int r)
{
    mclsEdit->StopInput();
    m_loaded = false;
    QDialog::done(r);
}

// The code box comes first only when the clerk types codes and the box is open, which is the case
// for a new drug; in an edit the focus goes to the trade name.
void frmMedi::focusStartBox()
{
    if (gSysPara.AutoMediId == 1 && txtMediID->isEnabled())
        txtMediID->setFocus();
    else
        txtMediName->setFocus();
}

// findChildren also returns widgets nested deeper. update only asks for a repaint, and Qt joins
// such requests, so the loop paints nothing at once.
void frmMedi::CtrRefresh()
{
    for (QWidget *w : findChildren<QWidget *>())
        if (w != tabMedi)
            w->update();
    fraMedi->update();
}

// ---------------------------------------------------------------- defaults and lists

void frmMedi::ClearFields()
{
    // Puts the fields back to the defaults of a new drug. The number boxes get "0" and not an
    // empty text, since Test requires a number in them.
    for (QLineEdit *e : {txtMediID, txtMediName, txtEMediName, txtLMediName, txtHelpWord1, txtHelpWord2, txtHelpWord3,
                         txtSpec, m_txtMemo, txtAllowNO, TxtHwh, TxtXq, TxtEth_UnitCode})
        e->clear();
    for (QLineEdit *e : {TxtHyJf, TxtTcbl, TXTYHMonth, TxtEth_Id, txtCbBl})
        e->setText(QStringLiteral("0"));
    // Overrides the clearing above: a new drug starts with a shelf life of 24 months.
    TxtXq->setText(QStringLiteral("24"));
    for (QComboBox *c : {cboClassID, m_cboFactID, cboTypeID, cboUnitConvertID}) {
        // Index -1 drops the choice, and clearing the edit text removes anything typed that
        // belongs to no item.
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
    // These fixed lists start on their first item. CmbLsGz has no items before FullGz has run,
    // hence the test of the count.
    for (QComboBox *c : {m_CboSaleType, CmbLsGz, CmbSaleJb, CmbJyFs})
        c->setCurrentIndex(c->count() > 0 ? 0 : -1);
    CmbTj->setCurrentIndex(1);
    CmbTj->setEditText(QStringLiteral("否"));
    // A new drug starts with batch control and not as a bundle. The bundle box goes first, so that
    // its slot has done its work before the batch box is ticked.
    chkIsBind->setChecked(false);
    chkBatchSale->setChecked(true);
}

void frmMedi::FullCboClassID()
{
    // Database errors pass from here to LoadForm, which logs them and gives up. An empty list is
    // no error: the user is told and loading goes on.
    const RowSet rs = DataEnv::instance().open(QStringLiteral("MediClassSel"));
    cboClassID->clear();
    FillCboByRs(cboClassID, rs, QStringLiteral("ClassID"), QStringLiteral("ClassName"));
    // Qt makes the first item added to an empty combo the current one; without the reset a new
    // drug would show a class nobody chose.
    cboClassID->setCurrentIndex(-1);
    cboClassID->setEditText(QString());
    if (cboClassID->count() == 0)
        Msg::info(QStringLiteral("没有‘药品类别’信息..."));
}

void frmMedi::FullFactory()
{
    const RowSet rs = DataEnv::instance().open(QStringLiteral("Factory"));
    m_cboFactID->clear();
    FillCboByRs(m_cboFactID, rs, QStringLiteral("FactoryID"), QStringLiteral("FactoryName"));
    m_cboFactID->setCurrentIndex(-1);
    if (m_cboFactID->count() == 0)
        Msg::info(QStringLiteral("没有‘生产厂家’信息..."));
}

void frmMedi::FullMediType()
{
    const RowSet rs = DataEnv::instance().open(QStringLiteral("MediType"));
    cboTypeID->clear();
    FillCboByRs(cboTypeID, rs, QStringLiteral("TypeID"), QStringLiteral("TypeName"));
    cboTypeID->setCurrentIndex(-1);
    if (cboTypeID->count() == 0)
        Msg::info(QStringLiteral("没有‘药品类型’信息..."));
}

// Keeps the rules in m_rules as well as in the combo, because ShowSearchUnit filters that copy
// without asking the database. A new rule can be found only after this has run again.
void frmMedi::FullUnitConvert()
{
    m_rules = DataEnv::instance().open(QStringLiteral("UnitConvertForm"));
    cboUnitConvertID->clear();
    FillCboByRs(cboUnitConvertID, m_rules, QStringLiteral("UnitConvertID"), QStringLiteral("Name"));
    cboUnitConvertID->setCurrentIndex(-1);
    if (cboUnitConvertID->count() == 0)
        Msg::info(QStringLiteral("没有‘单位换算规则’信息..."));
}

// Unlike the maker, type and rule lists, this one gets no reset to "nothing chosen" after it is
// filled.
void frmMedi::FullStock()
{
    const RowSet rs = DataEnv::instance().open(QStringLiteral("MediStockList"));
    m_CmbStock->clear();
    FillCboByRs(m_CmbStock, rs, QStringLiteral("StockID"), QStringLiteral("StockName"));
    if (m_CmbStock->count() == 0)
        Msg::info(QStringLiteral("没有储药库房信息，请建立！"));
}

// Uses the same query as FullStock but passes the two columns the other way round, so the StockID
// is the name part of an item. That is why the group is read with GetItemName and selected with
// Match::Name.
void frmMedi::FullGz()
{
    const RowSet rs = DataEnv::instance().open(QStringLiteral("MediStockList"));
    CmbLsGz->clear();
    FillCboByRs(CmbLsGz, rs, QStringLiteral("StockName"), QStringLiteral("StockID"));
    CmbLsGz->setCurrentIndex(-1);
    if (CmbLsGz->count() == 0)
        Msg::info(QStringLiteral("没有零售柜台信息，请建立！"));
}

// Fills the four lists in turn and stops at the first database error, which is logged and reported
// as false. LoadForm must then not go on, since copyRecord needs the lists to select from.
bool frmMedi::SetInfo()
{
    try {
        FullFactory();
        FullMediType();
        FullUnitConvert();
        FullStock();
        return true;
    } catch (const DbError &e) {
        logError(QStringLiteral("SetInfo"), e.text(), e.dbErrors());
        return false;
    }
}

// ---------------------------------------------------------------- searches

void frmMedi::ShowFactory(const QString &text)
{
    // Reads the makers again on each search, so one added a moment ago with the "..." button is
    // found. Code and short name are searched for the text as a part: "12" also finds "112", and
    // an empty text lists all makers.
    m_factories = DataEnv::instance().open(QStringLiteral("Factory"));
    m_cboFactID->clear();
    for (int r = 0; r < m_factories.count(); ++r) {
        const QString id = m_factories.text(r, QStringLiteral("FactoryID")).trimmed();
        const QString shortName = m_factories.text(r, QStringLiteral("ShortName")).trimmed();
        if (id.contains(text, Qt::CaseInsensitive) || shortName.contains(text, Qt::CaseInsensitive))
            m_cboFactID->addItem(id + QLatin1Char('-') + m_factories.text(r, QStringLiteral("FactoryName")).trimmed());
    }
    // Exactly one hit is chosen. With none or several the text is emptied, and searchFactory takes
    // that empty text as "not decided yet".
    if (m_cboFactID->count() == 1) {
        m_cboFactID->setCurrentIndex(0);
        m_cboFactID->setEditText(m_cboFactID->itemText(0));
    } else {
        m_cboFactID->setCurrentIndex(-1);
        m_cboFactID->setEditText(QString());
    }
}

// Runs on Enter in the maker box. An item such as "12-ABC" is searched by its code "12", other
// text as typed. One hit moves the focus on, several open the list, and none leaves the box empty.
void frmMedi::searchFactory()
{
    const QString t = comboText(m_cboFactID);
    try {
        ShowFactory(t.contains(QLatin1Char('-')) ? itemCode(t) : t.trimmed());
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, kHint);
        return;
    }
    if (!comboText(m_cboFactID).trimmed().isEmpty())
        m_CboSaleType->setFocus();
    else if (m_cboFactID->count() > 0 && isVisible())
        m_cboFactID->showPopup();
}

// Works like ShowFactory on the storage places, but searches code and full name. One hit is
// chosen; otherwise the text is emptied for searchStock to see.
void frmMedi::ShowStock(const QString &text)
{
    const RowSet rs = DataEnv::instance().open(QStringLiteral("MediStockSearchList"));
    m_CmbStock->clear();
    for (int r = 0; r < rs.count(); ++r) {
        const QString id = rs.text(r, QStringLiteral("StockID")).trimmed();
        const QString name = rs.text(r, QStringLiteral("StockName")).trimmed();
        if (id.contains(text, Qt::CaseInsensitive) || name.contains(text, Qt::CaseInsensitive))
            m_CmbStock->addItem(id + QLatin1Char('-') + name);
    }
    if (m_CmbStock->count() == 1) {
        m_CmbStock->setCurrentIndex(0);
        m_CmbStock->setEditText(m_CmbStock->itemText(0));
    } else {
        m_CmbStock->setCurrentIndex(-1);
        m_CmbStock->setEditText(QString());
    }
}

void frmMedi::searchStock()
{
    const QString t = comboText(m_CmbStock);
    try {
        ShowStock(t.contains(QLatin1Char('-')) ? itemCode(t) : t.trimmed());
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, kHint);
        return;
    }
    // Text in the box means one hit, so the focus moves on to the memo. The list is opened only
    // while the dialog is visible and has hits to offer.
    if (!comboText(m_CmbStock).trimmed().isEmpty())
        m_txtMemo->setFocus();
    else if (m_CmbStock->count() > 0 && isVisible())
        m_CmbStock->showPopup();
}

void frmMedi::ShowSearchUnit(const QString &text)
{
    // Refills the combo from m_rules without a query, keeping the rules whose code or help code
    // contains the text. Empty text keeps them all, so a failed search can be widened by clearing
    // the box.
    cboUnitConvertID->clear();
    const QString upper = text.toUpper();
    for (int r = 0; r < m_rules.count(); ++r) {
        const QString id = m_rules.text(r, QStringLiteral("UnitConvertID")).trimmed();
        const QString help = m_rules.text(r, QStringLiteral("HelpCode")).trimmed();
        if (id.toUpper().contains(upper) || help.toUpper().contains(upper))
            cboUnitConvertID->addItem(id + QLatin1Char('-') + m_rules.text(r, QStringLiteral("Name")).trimmed());
    }
    if (cboUnitConvertID->count() == 1) {
        cboUnitConvertID->setCurrentIndex(0);
        cboUnitConvertID->setEditText(cboUnitConvertID->itemText(0));
    } else {
        cboUnitConvertID->setCurrentIndex(-1);
        cboUnitConvertID->setEditText(QString());
    }
}

// Searches the rule and loads its levels, which sets the prices back to 0. When the search is not
// decided the code is empty, and SetUnitConvert then leaves the grid cleared.
void frmMedi::searchUnit()
{
    const QString t = comboText(cboUnitConvertID);
    ShowSearchUnit(t.contains(QLatin1Char('-')) ? itemCode(t) : t.trimmed());
    SetUnitConvert(itemCode(comboText(cboUnitConvertID)));
    // The grid shows whether it worked: row 1 has a unit only if one rule was found and it has
    // levels. A rule without levels is treated as not found, and the text is cleared.
    if (!grdData->textMatrix(1, ColUnitId).trimmed().isEmpty()) {
        txtAllowNO->setFocus();
    } else {
        cboUnitConvertID->setEditText(QString());
        if (cboUnitConvertID->count() > 0 && isVisible())
            cboUnitConvertID->showPopup();
    }
}

// ---------------------------------------------------------------- opening

void frmMedi::InitForm(const QString &mFiledID, const QString &mClassID)
{
    // When loading fails the dialog is not shown at all. exec below blocks until the dialog
    // closes.
    if (!LoadForm(mFiledID, mClassID))
        return;
    // The clerk types at once: the first box, not the first button, holds the focus.
    focusStartBox();
    exec();
}

// Prepares the dialog for a new drug when the code is empty, else for an edit of that drug. The
// lists must be filled before the record, and the unit levels before the prices. Returns false
// when the lists or the record cannot be read.
bool frmMedi::LoadForm(const QString &mFiledID, const QString &mClassID)
{
    Q_UNUSED(mClassID);
    // Set before the dialog is shown, or showEvent would load the quick editor a second time. Each
    // failing exit sets it back to false.
    m_loaded = true;
    // An open cell editor must go before the grid under it is cleared.
    mclsEdit->StopInput();
    ClearFields();
    SetPriceGrid();
    try {
        FullCboClassID();
        FullGz();
    } catch (const DbError &e) {
        logError(QStringLiteral("SetInfo"), e.text(), e.dbErrors());
        m_loaded = false;
        return false;
    }
    if (!SetInfo()) {
        m_loaded = false;
        return false;
    }
    const QString code = mFiledID.trimmed();
    if (code.isEmpty()) {
        cmdOk->setProperty("Tag", kNew);
        cmdOk->setText(QStringLiteral("添加(&A)"));
        CmdDel->setEnabled(false);
        editFlag = false;
        cboClassID->setEditText(QString());
        CmbTj->setCurrentIndex(1);
        CmbTj->setEditText(QStringLiteral("否"));
        CmbJyFs->setCurrentIndex(0);
        CmbCfLb->setCurrentIndex(0);
        // The code can be typed only when AutoMediId is 1; with other settings it is drawn by
        // GetClassId.
        txtMediID->setEnabled(gSysPara.AutoMediId == 1);
        // The empty code opens the rule, the flags and the price editor again, which an earlier
        // edit of a drug with stock may have locked.
        JudgeEnable(QString());
    } else {
        cmdOk->setProperty("Tag", kEdit);
        cmdOk->setText(QStringLiteral("确定(&Q)"));
        CmdDel->setEnabled(true);
        // The code is the key under which Update saves, so it must not change during an edit.
        txtMediID->setEnabled(false);
        RowSet rs;
        try {
            rs = DataEnv::instance().open(QStringLiteral("SelMediInfo"), {code});
        } catch (const DbError &e) {
            logError(QStringLiteral("SetInfo"), e.text(), e.dbErrors());
        }
        // A failed query leaves the rows empty too, so the same message covers a database error
        // and a drug that no longer exists.
        if (rs.isEmpty()) {
            Msg::box(QStringLiteral("读取药品信息错误!"), Msg::OK, Msg::Critical, QStringLiteral("错误"));
            m_loaded = false;
            return false;
        }
        copyRecord(rs);
        // The second character of the shop code is the sales level: for "210007" it is "1", which
        // selects the item ending in "-1". With no shop code the first level is chosen, and a code
        // of one character changes nothing.
        if (gSysPara.AutoHelpWord2 == 1) {
            const QString hw2 = txtHelpWord2->text().trimmed();
            if (hw2.isEmpty())
                CmbSaleJb->setCurrentIndex(0);
            else if (hw2.size() >= 2)
                selectItem(CmbSaleJb, hw2.mid(1, 1), Match::Name);
        }
        // Comes after copyRecord, because the state of the batch box depends on whether the record
        // ticked the bundle box.
        JudgeEnable(code);
        // Builds one row for each unit with prices of 0. loadPrices then fills rows by their unit
        // and would find none if the order were reversed.
        SetUnitConvert(itemCode(comboText(cboUnitConvertID)));
        loadPrices(code);
    }
    tabMedi->setCurrentIndex(0);
    return true;
}

void frmMedi::copyRecord(const RowSet &rs)
{
    // A column missing from the result gives an empty text instead of an error.
    auto text = [&rs](const char *col) {
        const int i = rs.columnIndex(QString::fromLatin1(col));
        return i < 0 ? QString() : rs.value(0, i).toString().trimmed();
    };
    auto money = [&rs](const char *col) {
        const int i = rs.columnIndex(QString::fromLatin1(col));
        return i < 0 ? QString() : Money::fromStored(rs.value(0, i)).toPlainString();
    };
    // Accepts a real date or text starting with one: "2024-05-01 00:00:00" is cut to its first ten
    // characters. A null, missing or unreadable value becomes kNoDate and shows as blank.
    auto dateOf = [&rs](QDateEdit *d, const char *col) {
        const int i = rs.columnIndex(QString::fromLatin1(col));
        const QVariant v = i < 0 ? QVariant() : rs.value(0, i);
        QDate date = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
        d->setDate(date.isValid() ? date : kNoDate);
    };
    dateOf(DtpYpzcz, "Ypzcz");
    dateOf(DtpGmp, "Gmp");
    dateOf(DtpSbZcz, "SbZcz");
    selectItem(CmbBzh, text("Bzh"), Match::Whole);
    selectItem(CmbSms, text("Sms"), Match::Whole);
    selectItem(CmbHpJ, text("HpJ"), Match::Whole);
    selectItem(CmbWjpw, text("Wjpw"), Match::Whole);
    selectItem(CmbZlbz, text("Zlbz"), Match::Whole);
    txtEMediName->setText(text("EMediName"));
    txtLMediName->setText(text("LMediName"));
    // The trade name is still empty here, since ClearFields ran before, so the CheckTypeCode that
    // this change sets off returns without a query.
    txtHelpWord1->setText(text("HelpWord1"));
    txtHelpWord2->setText(text("HelpWord2"));
    txtHelpWord3->setText(text("HelpWord3"));
    txtSpec->setText(text("Spec"));
    m_txtMemo->setText(text("Memo"));
    txtAllowNO->setText(text("AllowNo"));
    TXTYHMonth->setText(text("YHMonth"));
    TxtHwh->setText(text("Hwh"));
    TxtHyJf->setText(money("HyJf"));
    TxtXq->setText(text("Xq"));
    TxtTcbl->setText(money("Tcbl"));
    txtCbBl->setText(money("CbBl"));
    TxtEth_Id->setText(text("Eth_Id"));
    TxtEth_UnitCode->setText(text("Eth_UnitCode"));
    selectItem(cboClassID, text("ClassID"), Match::Code);
    selectItem(cboTypeID, text("TypeID"), Match::Code);
    selectItem(m_cboFactID, text("FactID"), Match::Code);
    selectItem(cboUnitConvertID, text("UnitConvertID"), Match::Code);
    selectItem(m_CboSaleType, text("SaleType"), Match::Code);
    selectItem(m_CmbStock, text("Stock"), Match::Code);
    // Matched by the name part because FullGz puts the StockID there.
    selectItem(CmbLsGz, text("LsGz"), Match::Name);
    selectItem(CmbJyFs, text("JyFs"), Match::Whole);
    selectItem(CmbCfLb, text("CfLb"), Match::Whole);
    CmbTj->setEditText(text("CustomID"));
    // The bundle flag comes before the batch flag: ticking it unticks the batch box, and the
    // stored batch value set on the next line then has the last word.
    chkIsBind->setChecked(text("IsBind") == QLatin1String("1"));
    chkBatchSale->setChecked(text("BatchSale") == QLatin1String("1"));
    // Last, as the form does: the trade name remakes help code 1.
    txtMediID->setText(text("MediID"));
    // By now the drug type is selected as well, so a check started by the new help code looks up
    // the type of this drug.
    txtMediName->setText(text("MediName"));
}

// Fills the rows made by SetUnitConvert with the stored prices. A unit without a stored price
// keeps its 0, and a stored price for a unit outside the rule is passed over. On a database error
// all prices stay as they are.
void frmMedi::loadPrices(const QString &mediId)
{
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SelMediPriceInfo"), {mediId});
    } catch (const DbError &e) {
        logError(QStringLiteral("SetInfo"), e.text(), e.dbErrors());
        return;
    }
    // Each stored price goes to the row of its own unit.
    for (int r = 0; r < rs.count(); ++r) {
        const QString unit = rs.text(r, QStringLiteral("UnitID")).trimmed();
        for (int g = 1; g < grdData->rows(); ++g) {
            if (grdData->textMatrix(g, ColUnitId).trimmed().compare(unit, Qt::CaseInsensitive) != 0)
                continue;
            // The names stand in the order of the grid's columns, so c = 2 puts BatchPrice1 into
            // column 7, ColBatch1.
            const char *cols[] = {"SalePrice", "BatchPrice", "BatchPrice1", "BatchPrice2"};
            for (int c = 0; c < 4; ++c)
                grdData->setCellMoney(g, ColSale + c, Money::fromStored(rs.value(r, QString::fromLatin1(cols[c]))), 3);
        }
    }
}

// Locks the packing rule, both flags and the price editor when the MediHasStock query returns a
// row for the drug. An empty code skips the query and unlocks them.
void frmMedi::JudgeEnable(const QString &mediId)
{
    bool locked = false;
    if (!mediId.trimmed().isEmpty()) {
        try {
            locked = !DataEnv::instance()
                          .open(QStringLiteral("MediHasStock"), {mediId.trimmed(), mediId.trimmed()})
                          .isEmpty();
        } catch (const DbError &e) {
            logError(QStringLiteral("JudgeEnable"), e.text(), e.dbErrors());
            locked = true;   // unknown stock: the rule stays as it is
        }
    }
    cboUnitConvertID->setEnabled(!locked);
    chkIsBind->setEnabled(!locked);
    // The batch box has two conditions, no lock and no bundle; the slot of the bundle box keeps to
    // the same two.
    chkBatchSale->setEnabled(!locked && !chkIsBind->isChecked());
    CmdUnit->setEnabled(!locked);
    // EditPriceCell tests this state, so disabling the text box is what keeps the prices from
    // being changed. It is hidden as well in case it is open.
    txtEdit->setEnabled(!locked);
    if (locked)
        txtEdit->hide();
}

// ---------------------------------------------------------------- price grid

void frmMedi::SetPriceGrid()
{
    SetGridStyle(grdData);
    const int ed = gVersion.Edition;
    // The headings must follow the order of PriceCol. Width 0 hides a column: the sale price in
    // edition 1 and the three others in edition 0. Hidden columns still hold values, which Test
    // checks and Update saves.
    IniGridCols(grdData, {{QString(), 250, 4},
                          {QStringLiteral("单位编码"), 0, 1},
                          {QStringLiteral("单位"), 600, 4},
                          {QStringLiteral("数量"), 900, 7},
                          {QStringLiteral("子单位"), 900, 4},
                          {QStringLiteral("销售价"), ed == 1 ? 0 : 1200, 7},
                          {QStringLiteral("批发价"), ed == 0 ? 0 : 1200, 7},
                          {QStringLiteral("参考(批)"), ed == 0 ? 0 : 1200, 7},
                          {QStringLiteral("会员价"), ed == 0 ? 0 : 1200, 7}});
    grdData->setRows(2);
    int all = -1;
    ClearGridRow(grdData, all);
}

// Rebuilds the grid with one row for each level of the rule and all prices at 0. An empty code
// leaves one blank row, which Test later refuses because its prices are missing. A database error
// is logged only.
void frmMedi::SetUnitConvert(const QString &ruleId)
{
    // The open editor belongs to a row that may be gone after the rebuild.
    mclsEdit->StopInput();
    int all = -1;
    ClearGridRow(grdData, all);
    grdData->setRows(2);
    if (ruleId.trimmed().isEmpty())
        return;
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("SelUnitConvertDetail"), {ruleId.trimmed()});
        QString before;
        // Row 0 holds the headings, so level k stands in row k and comes from record k - 1.
        for (int k = 1; k <= rs.count(); ++k) {
            if (grdData->rows() <= k)
                grdData->setRows(k + 1);
            const QString name = rs.text(k - 1, QStringLiteral("UnitName")).trimmed();
            grdData->setTextMatrix(k, 0, QString::number(k));
            grdData->setTextMatrix(k, ColUnitId, rs.text(k - 1, QStringLiteral("UnitID")).trimmed());
            grdData->setTextMatrix(k, ColUnitName, name);
            // The quantity keeps its four places; the prices multiply by it, not by its text.
            grdData->setCellMoney(k, ColQuantity, Money::fromStored(rs.value(k - 1, QStringLiteral("Quantity"))), 3);
            // The sub-unit is the unit of the level before; the first level names itself. For the
            // levels tablet, strip, box the column reads tablet, tablet, strip.
            grdData->setTextMatrix(k, ColSubUnit, k == 1 ? name : before);
            // A price of 0 instead of a blank cell, since Test takes a blank as missing, and in a
            // hidden column nobody could fill it in.
            for (int c = ColSale; c <= ColBatch2; ++c)
                grdData->setCellMoney(k, c, Money(), 3);
            before = name;
        }
    } catch (const DbError &e) {
        logError(QStringLiteral("SetUnitConvert"), e.text());
    }
}

// Opens the editor on the current cell for a key or a double click, after checking that a rule is
// chosen, that the cell is a price of a unit row and that the prices are not locked.
void frmMedi::EditPriceCell(short keyAscii)
{
    if (comboText(cboUnitConvertID).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("请选择单位换算规则..."));
        cboUnitConvertID->setFocus();
        return;
    }
    const int row = grdData->row();
    const int col = grdData->col();
    if (col < ColSale || col > ColBatch2 || row < 1 || !txtEdit->isEnabled())
        return;
    // Levels are filled from the top down, because ConfirmPrice compares a price with the one in
    // the row above. The first gap is named to the user and becomes the current row.
    for (int r = 1; r < row; ++r) {
        if (grdData->textMatrix(r, col).trimmed().isEmpty()) {
            Msg::info(QStringLiteral("请先填写单位为“") + grdData->textMatrix(r, ColUnitName).trimmed()
                      + QStringLiteral("”的") + grdData->textMatrix(0, col) + QStringLiteral("..."));
            grdData->setRow(r);
            grdData->setFocus();
            return;
        }
    }
    mclsEdit->ShowText(keyAscii, 2, 0, true, true);
}

// Decides whether a typed price may stand. Text that is no number is refused without a question;
// zero, or a price not above that of the smaller unit, needs a yes from the user.
bool frmMedi::ConfirmPrice(const QString &value, int row, int col)
{
    const std::optional<Money> v = Money::parse(value.trimmed());
    if (!v)
        return false;
    const QString caption = grdData->textMatrix(0, col);
    // Zero is asked about once and then accepted without the comparison below.
    if (v->isZero())
        return Msg::box(QStringLiteral("你确定‘") + caption + QStringLiteral("’为0吗？"), Msg::YesNo, Msg::Question, kHint)
            == Msg::AnsYes;
    if (row <= 1)
        return true;
    // A larger unit is expected to cost more than the one before. With 0.5 in row 1, a 5 in row 2
    // passes at once, while 0.5 or less brings up the question.
    if (*v > grdData->cellMoney(row - 1, col))
        return true;
    return Msg::box(QStringLiteral("你确定“") + caption + QStringLiteral("”每") + grdData->textMatrix(row, ColUnitName).trimmed()
                        + QStringLiteral("的价格比每") + grdData->textMatrix(row - 1, ColUnitName).trimmed()
                        + QStringLiteral("\n的价格小(或等于)吗?"),
                    Msg::YesNo, Msg::Question, kHint)
        == Msg::AnsYes;
}

void frmMedi::ComputePrice(int col)
{
    // Level k is the level-1 price times the quantities of levels 2 to k,
    // taken exactly and rounded once to the three places shown. All levels are
    // worked out before any is shown: a product past Money's range throws and
    // leaves the column as it was.
    const Money first = grdData->cellMoney(1, col);
    // num / den is the product of the quantities so far, kept as an exact fraction. For a price of
    // 0.125 and quantities 10 and 2.5 it is 10/1 and then 25/1, which gives levels of 1.250 and
    // 3.125.
    QVector<Money> levels;
    __int128 num = 1;
    __int128 den = 1;
    // Multiplies in place and throws on overflow of 128 bits. It throws a DbError because that is
    // what FinishInput catches to put the old price back.
    auto mul = [](__int128 &into, __int128 by) {
        if (__builtin_mul_overflow(into, by, &into))
            throw DbError(QStringLiteral("溢出"), 6);
    };
    for (int k = 2; k <= grdData->rows() - 1; ++k) {
        const Money q = grdData->cellMoney(k, ColQuantity);
        // A whole quantity multiplies num alone. Another one uses its raw value over the scale:
        // 2.5 is 25000/10000.
        if (q.raw() % Money::Scale == 0) {
            mul(num, q.raw() / Money::Scale);
        } else {
            mul(num, q.raw());
            mul(den, Money::Scale);
        }
        // Keep the fraction small so deep rules stay in range.
        __int128 a = num < 0 ? -num : num, b = den;
        // Euclid's algorithm leaves the greatest common divisor in a. For 250000/10000 it is
        // 10000, and the fraction becomes 25/1.
        while (b != 0) {
            const __int128 t = a % b;
            a = b;
            b = t;
        }
        if (a > 1) {
            num /= a;
            den /= a;
        }
        // Each level starts again from the exact first price, not from the rounded level before,
        // so rounding errors do not add up. A price of 0.3333 times 3 gives 1.000, while the 0.333
        // on show would give 0.999.
        __int128 product = first.raw();
        mul(product, num);
        __int128 scaled = den;
        mul(scaled, 10);   // ten-thousandths to thousandths
        // The division yields thousandths, and the factor 10 turns them back into the
        // ten-thousandths that Money counts in.
        levels << Money::fromRaw(roundHalfAwayDiv(product, scaled)) * 10;
    }
    // levels[0] belongs to row 2, since row 1 holds the price that was typed.
    for (int k = 0; k < levels.size(); ++k)
        grdData->setCellMoney(k + 2, col, levels[k], 3);
}

// Takes over a typed price, passes a first-level price on to the larger units and moves to the
// next cell. `value` is changed to the text with three places. An empty entry leaves the cell as
// it is.
void frmMedi::FinishInput(QString &value, int row, int col)
{
    QString typed = value.trimmed();
    if (typed.isEmpty())
        return;
    QString narrow;
    ConvertNarrow(typed, narrow);
    typed = narrow.trimmed();
    if (!ConfirmPrice(typed, row, col)) {
        mclsEdit->CancelInput();
        return;
    }
    // Both text and amount are kept for a refusal: a cell that was blank must become blank again
    // and not 0.000, and the amount may have more places than the text shows.
    const QString before = grdData->textMatrix(row, col);
    const Money beforeValue = grdData->cellMoney(row, col);
    // The typed figure is the price; the cell shows it to three places.
    const Money price = numberOf(typed);
    value = priceText(price);
    // Stored before ComputePrice is called, which reads the first price from the grid.
    grdData->setCellMoney(row, col, price, 3);
    // Only row 1 recalculates, and it overwrites the prices of the larger units in that column,
    // also those typed by hand. A price typed in a lower row changes its own cell only.
    if (row == 1) {
        try {
            ComputePrice(col);
        } catch (const DbError &e) {
            // A price whose higher levels no amount can hold is refused here.
            if (before.trimmed().isEmpty())
                grdData->setTextMatrix(row, col, before);
            else
                grdData->setCellMoney(row, col, beforeValue, 3);
            Msg::box(e.text(), Msg::OK, Msg::Exclamation, kHint);
            mclsEdit->CancelInput();
            return;
        }
    }
    // The next cell goes to the right and then to the first shown price of the next row: in
    // edition 2 from column 8 of row 1 to column 5 of row 2, in edition 1 to column 6. In edition
    // 0 the cell stays, as it does at the very last price.
    const int ed = gVersion.Edition;
    int nextRow = row;
    int nextCol = col;
    if (col == ColSale)
        nextCol = ed == 0 ? ColSale : ColBatch;
    else if (col == ColBatch || col == ColBatch1)
        nextCol = col + 1;
    else if (col == ColBatch2 && row < grdData->rows() - 1) {
        nextRow = row + 1;
        nextCol = ed == 1 ? ColBatch : ColSale;
    }
    grdData->setRow(nextRow);
    grdData->setCol(nextCol);
}

// ---------------------------------------------------------------- codes

QString frmMedi::GetClassId(int sType)
{
    // Asks the database procedure for a drug code. No row gives an empty text, and database errors
    // go to the caller.
    QVariantList args{QStringLiteral("Medi"), sType};
    const ProcResult r = Procedures::call(DataEnv::instance().Conn(), QStringLiteral("Lsp_SelClassId"), args);
    return r.rows.isEmpty() ? QString() : r.rows.text(0, QStringLiteral("classid")).trimmed();
}

// Draws a code once a drug class is present; the class is only a condition and is not passed on.
// An error is logged and leaves the box empty, so the next key in the trade name tries again.
void frmMedi::SetMediNo()
{
    if (cboClassID->count() == 0 || comboText(cboClassID).trimmed().isEmpty())
        return;
    try {
        txtMediID->setText(GetClassId(0));
    } catch (const DbError &e) {
        logError(QStringLiteral("SetMediNo"), e.text(), e.dbErrors());
    }
}

void frmMedi::MakeHelpWord2()
{
    if (comboText(CmbSaleJb).trimmed().isEmpty()) {
        Msg::info(QStringLiteral("必须选择销售级别！"));
        CmbSaleJb->setFocus();
        return;
    }
    // The prefix is the counter group followed by the digit of the sales level, both taken from
    // the name part of their items.
    const QString prefix = GetItemName(comboText(CmbLsGz).trimmed()) + GetItemName(comboText(CmbSaleJb).trimmed());
    try {
        QVariantList args{prefix};
        const ProcResult r = Procedures::call(DataEnv::instance().Conn(), QStringLiteral("hsp_gethelpword2"), args);
        // The number is one above the one returned, padded to four digits: prefix "21" and No 7
        // give "210008". Without a row the count starts at 0001.
        const int no = r.rows.isEmpty() ? 0 : r.rows.value(0, QStringLiteral("No")).toInt();
        txtHelpWord2->setText(prefix + QStringLiteral("%1").arg(no + 1, 4, 10, QLatin1Char('0')));
        // Remembered so that Update can tell a drawn code from one typed later; only a drawn code
        // is taken through hsp_takehelpword2 when saving.
        m_drawnHelp2 = txtHelpWord2->text();
        m_drawnPrefix = prefix;
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, kHint);
        return;
    }
    cboClassID->setFocus();
}

// Warns when the type's code has no entry in the MediTypeCode query. It is only a warning and
// blocks neither typing nor saving, and it does nothing until both trade name and type are filled.
void frmMedi::CheckTypeCode()
{
    const QString type = comboText(cboTypeID).trimmed();
    if (txtMediName->text().trimmed().isEmpty() || type.isEmpty())
        return;
    try {
        if (DataEnv::instance().open(QStringLiteral("MediTypeCode"), {itemCode(type)}).isEmpty())
            Msg::box(QStringLiteral("剂型码错误，不能生成商品码，请检查剂型码是否登记！"), Msg::OK, Msg::Information,
                     QStringLiteral("提示："));
    } catch (const DbError &e) {
        logError(QStringLiteral("CheckTypeCode"), e.text(), e.dbErrors());
    }
}

// ---------------------------------------------------------------- checks

bool frmMedi::fieldOk(QLineEdit *box, const QString &caption, int kind, short size, bool required)
{
    // The check works on a copy that it may alter. Size -1 sets no length limit, as the
    // specification uses it. On failure the box gets the focus if it is enabled, and the caller
    // should stop.
    QString t = box->text();
    if (!TestFieldValue(t, caption, kind, size, required, false)) {
        if (box->isEnabled())
            box->setFocus();
        return false;
    }
    // Written back only when changed, because setting the trade name would remake help code 1.
    if (t != box->text())
        box->setText(t);
    return true;
}

// Checks only that a required combo has text. Whether the text carries a code is checked later in
// Test.
bool frmMedi::comboOk(QComboBox *box, const QString &caption)
{
    QString t = comboText(box);
    if (!TestFieldValue(t, caption, 1, -1, true, false)) {
        box->setFocus();
        return false;
    }
    return true;
}

// Checks the whole form before a save and stops at the first failure, usually with the focus on
// the field at fault. The checks of the fields come first, and those that query the database last.
// A database error counts as a failure.
bool frmMedi::Test()
{
    try {
        if (!TestHeadOfficeWrite())
            return false;
        if (cboClassID->count() == 0) {
            Msg::info(QStringLiteral("请在“药品信息管理”窗体中添加药品类信息(大类、中类、小类三级)!"), QStringLiteral("提示 "));
            return false;
        }
        // Only codes typed by the clerk are checked for form; a drawn code is taken as it comes.
        if (gSysPara.AutoMediId == 1) {
            QString code = txtMediID->text();
            if (!TestFieldValue(code, QStringLiteral("药品编码"), 1, 13, true, false))
                return false;
            static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
            if (!digits.match(code.trimmed()).hasMatch()) {
                Msg::info(QStringLiteral("药品编码中不能包含字符！！"));
                if (txtMediID->isEnabled())
                    txtMediID->setFocus();
                return false;
            }
        }
        if (!fieldOk(txtMediName, QStringLiteral("药品名称"), 1, 80, true)
            || !fieldOk(txtEMediName, QStringLiteral("药品英文名称"), 1, 80, false)
            || !fieldOk(txtLMediName, QStringLiteral("药品通用名称"), 1, 80, false)
            || !fieldOk(txtSpec, QStringLiteral("规格"), 1, -1, true)
            || !comboOk(m_cboFactID, QStringLiteral("生产厂家")) || !comboOk(cboClassID, QStringLiteral("药品类别"))
            || !comboOk(cboTypeID, QStringLiteral("药品类型")) || !comboOk(cboUnitConvertID, QStringLiteral("单位规则"))
            || !fieldOk(txtAllowNO, QStringLiteral("批准文号"), 1, 60, true)
            || !fieldOk(txtHelpWord1, QStringLiteral("助记符1"), 1, 40, false)
            || !fieldOk(txtHelpWord2, QStringLiteral("助记符2"), 1, 40, false)
            || !fieldOk(txtHelpWord3, QStringLiteral("条形码"), 1, 40, false))
            return false;
        // The code must name a listed maker: the editor opens a drug only with its maker.
        const QString factId = itemCode(comboText(m_cboFactID));
        // Compares codes exactly with the items now in the list. Text without a dash has an empty
        // code, which skips the loop and is refused.
        bool listed = false;
        for (int i = 0; i < m_cboFactID->count() && !listed && !factId.isEmpty(); ++i)
            listed = itemCode(m_cboFactID->itemText(i)) == factId;
        if (!listed) {
            Msg::info(QStringLiteral("生产厂商输入不正确！ "));
            return false;
        }
        // The combo is editable, so it may hold text without a code; saving that would store an
        // empty class.
        if (itemCode(comboText(cboClassID)).isEmpty()) {
            Msg::info(QStringLiteral("类别输入不正确！ "));
            return false;
        }
        if (itemCode(comboText(cboTypeID)).isEmpty()) {
            Msg::info(QStringLiteral("类型输入不正确！ "));
            return false;
        }
        if (!fieldOk(TxtHwh, QStringLiteral("货位号"), 1, 20, false))
            return false;
        const QString tj = comboText(CmbTj).trimmed();
        if (tj != QStringLiteral("是") && tj != QStringLiteral("否")) {
            Msg::info(QStringLiteral("特价药品不能为空！"));
            CmbTj->setFocus();
            return false;
        }
        if (!fieldOk(TxtHyJf, QStringLiteral("对应积分"), 3, 0, true) || !fieldOk(TxtXq, QStringLiteral("保质期"), 3, 0, true)
            || !fieldOk(TxtTcbl, QStringLiteral("提成比例"), 3, 0, true)
            || !fieldOk(txtCbBl, QStringLiteral("成本比例"), 3, 0, true))
            return false;
        // The two numbers the save would otherwise take unchecked.
        if (!fieldOk(TXTYHMonth, QStringLiteral("养护期"), 3, 0, true))
            return false;
        // Whole-number columns: kind 3 bounds no negative number, the column does.
        for (const auto &[box, caption] : {std::pair{TxtXq, QStringLiteral("保质期")},
                                           std::pair{TXTYHMonth, QStringLiteral("养护期")}}) {
            // Compared as 64-bit numbers, so 3000000000 is seen as too large for an int column
            // instead of failing during the save.
            const qlonglong n = wholeOf(box->text());
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
                Msg::box(QStringLiteral("‘") + caption + QStringLiteral("’输入数据不合法..."), Msg::OK, Msg::Exclamation,
                         kHint);
                box->setFocus();
                return false;
            }
        }
        // One to eleven digits: no sign, no blank and no number too long for toLongLong in
        // saveArgs. A drug that is not supervised has "0" here.
        static const QRegularExpression ethId(QStringLiteral("^[0-9]{1,11}$"));
        if (!ethId.match(TxtEth_Id->text().trimmed()).hasMatch()) {
            Msg::info(QStringLiteral("监管序号必须为数字！"));
            TxtEth_Id->setFocus();
            return false;
        }
        // One ending for each price column, picked by the distance from ColSale.
        static const char *const endings[] = {"的销售价...", "的第批发价...", "的第参考批发价...", "的第参考零售价..."};
        // Covers hidden columns too. A grid without a loaded rule has one blank row and is caught
        // here as well.
        for (int r = 1; r < grdData->rows(); ++r) {
            for (int c = ColSale; c <= ColBatch2; ++c) {
                if (!grdData->textMatrix(r, c).trimmed().isEmpty())
                    continue;
                Msg::info(QStringLiteral("请填写药品，每") + grdData->textMatrix(r, ColUnitName).trimmed()
                          + QString::fromUtf8(endings[c - ColSale]));
                tabMedi->setCurrentIndex(1);
                grdData->setRow(r);
                grdData->setCol(c);
                grdData->setFocus();
                return false;
            }
        }
        DataEnv &env = DataEnv::instance();
        const QString code = txtMediID->text().trimmed();
        const QString hwh = TxtHwh->text().trimmed();
        // A new code must not exist yet. A drug with the same name, approval number and
        // specification only raises a question, with No as the default answer.
        if (isNew()) {
            if (!env.open(QStringLiteral("SelMediInfo"), {code}).isEmpty()) {
                Msg::box(QStringLiteral("已有此药品编码！（") + code + QStringLiteral("）..."), Msg::OK, Msg::Exclamation, kHint);
                return false;
            }
            const QString name = txtMediName->text().trimmed();
            const QString allow = txtAllowNO->text().trimmed();
            const QString spec = txtSpec->text().trimmed();
            if (!env.open(QStringLiteral("MediSameNameAllowSpec"), {name, allow, spec}).isEmpty()
                && Msg::box(QStringLiteral("此药品名称和批准文号和规格的药品已经存在！（药品名称：") + name
                                + QStringLiteral("，规格：") + spec + QStringLiteral("，批准文号：") + allow
                                + QStringLiteral("）"),
                            Msg::YesNo | Msg::DefaultButton2, Msg::Question, QStringLiteral("药品提示"))
                       != Msg::AnsYes)
                return false;
        }
        // A shelf place is checked for other use only when MEDIHWH is 0 and a place was entered.
        // This applies to edits as well as new drugs.
        if (gSysPara.MEDIHWH == 0 && !hwh.isEmpty()
            && !env.open(QStringLiteral("MediHwhUsed"), {hwh, code}).isEmpty()) {
            Msg::info(QStringLiteral("当前货位号为：") + hwh + QStringLiteral("已经被使用，请重新建立货位号！"),
                      QStringLiteral("错误提示"));
            TxtHwh->setFocus();
            return false;
        }
        return true;
    } catch (const DbError &e) {
        logError(QStringLiteral("Test"), e.text(), e.dbErrors());
        Msg::error(e.text());
        return false;
    }
}

// ---------------------------------------------------------------- save

QVariantList frmMedi::saveArgs(int NewEdit) const
{
    // The list is positional, in the order that Hsp_UpdateMediInfo receives it. Update replaces
    // entry 6, the shop code, by its index, so a value added before it would shift that index.
    auto t = [](const QLineEdit *e) { return e->text().trimmed(); };
    auto date = [](const QDateEdit *d) {
        // A picker left at kNoDate is sent as a null date, so 1900-01-01 is not stored as a real
        // one.
        return d->date() == kNoDate || !d->date().isValid() ? QVariant(QMetaType::fromType<QDate>()) : QVariant(d->date());
    };
    return {t(txtMediID),
            t(txtMediName),
            t(txtEMediName),
            t(txtLMediName),
            itemCode(comboText(m_cboFactID)),
            t(txtHelpWord1),
            t(txtHelpWord2),
            t(txtHelpWord3),
            itemCode(comboText(cboClassID)),
            itemCode(comboText(cboTypeID)),
            t(txtSpec),
            itemCode(comboText(cboUnitConvertID)),
            chkBatchSale->isChecked() ? 1 : 0,
            chkIsBind->isChecked() ? 1 : 0,
            t(m_txtMemo),
            t(txtAllowNO),
            NewEdit,
            gCurUser.UserID,
            comboText(CmbTj).trimmed(),
            itemCode(comboText(m_CboSaleType)).toInt(),
            wholeOf(TXTYHMonth->text()),
            t(TxtHwh),
            numberOf(TxtHyJf->text()).toStored(),
            wholeOf(TxtXq->text()),
            numberOf(TxtTcbl->text()).toStored(),
            comboText(CmbJyFs).trimmed(),
            itemCode(comboText(m_CmbStock).trimmed()),
            date(DtpYpzcz),
            date(DtpGmp),
            date(DtpSbZcz),
            comboText(CmbBzh),
            comboText(CmbSms),
            comboText(CmbHpJ),
            comboText(CmbWjpw),
            comboText(CmbZlbz),
            comboText(CmbCfLb),
            TxtEth_Id->text().trimmed().toLongLong(),
            t(TxtEth_UnitCode),
            GetItemName(comboText(CmbLsGz).trimmed()).trimmed(),
            numberOf(txtCbBl->text()).toStored()};
}

// Writes the drug, its prices and its unit conversion in one transaction; NewEdit is 1 for a new
// drug and 0 for a change. Returns false after showing the error. Test must have passed before,
// since bad numbers would be saved as 0.
bool frmMedi::Update(int NewEdit)
{
    const QString code = txtMediID->text().trimmed();
    Connection &c = DataEnv::instance().Conn();
    // Filled in the catch block and handled after it, when the Transaction object has already been
    // destroyed. A message box thus does not keep the transaction open while it waits for the
    // user.
    std::optional<Failure> failure;
    QString takenHelp2;
    try {
        Transaction t(c);
        QVariantList args = saveArgs(NewEdit);
        const QString help2 = txtHelpWord2->text().trimmed();
        // Only a shop code that is still the drawn one is taken this way; a code typed by the
        // clerk is saved as it stands.
        if (!m_drawnHelp2.isEmpty() && help2 == m_drawnHelp2) {
            QVariantList take{help2, m_drawnPrefix, code};
            const ProcResult r = Procedures::call(c, QStringLiteral("hsp_takehelpword2"), take);
            // The procedure may return another code than the one shown. That one replaces entry 6
            // before the drug is saved.
            if (!r.rows.isEmpty())
                takenHelp2 = r.rows.text(0, QStringLiteral("HelpWord2")).trimmed();
            if (!takenHelp2.isEmpty())
                args[6] = takenHelp2;
        }
        Procedures::call(c, QStringLiteral("Hsp_UpdateMediInfo"), args);
        // The old prices are removed first and all rows written anew, so units that left the rule
        // keep no price.
        Procedures::call(c, QStringLiteral("Lsp_DeletePrice"), QVariantList{code});
        QVector<QVariantList> prices;
        for (int r = 1; r < grdData->rows(); ++r) {
            QVariantList p{code, grdData->textMatrix(r, ColUnitId).trimmed()};
            // Takes the amounts behind the cells, not their text, so a price typed with four
            // places is saved in full.
            for (int col = ColSale; col <= ColBatch2; ++col)
                p << grdData->cellMoney(r, col).toStored();
            p << gCurUser.UserID;
            prices << p;
        }
        // Each call gets its own copy of the list, so the second loop below sends the same values
        // whatever a call does to its arguments.
        for (QVariantList p : prices)
            Procedures::call(c, QStringLiteral("Hsp_AddMediPriceInfo"), p);
        if (NewEdit == 1)
            for (QVariantList p : prices)
                Procedures::call(c, QStringLiteral("Hsp_AddFDMediPriceInfo"), p);
        // Inside the save, so no lookup ever sees the drug without its units.
        Procedures::call(c, QStringLiteral("Lsp_GetMediConvert"), QVariantList{code, QString()});
        // The last step: an error in any call above skips it and leads to the failure path.
        t.commit();
    } catch (const DbError &e) {
        failure = Failure{e.text(), e.dbErrors()};
    }
    if (failure) {
        logError(QStringLiteral("Update"), failure->text, failure->dbErrors);
        Msg::error(failure->text);
        return false;
    }
    // The code the drug was saved with; drawing again starts afresh.
    if (!takenHelp2.isEmpty())
        txtHelpWord2->setText(takenHelp2);
    // Forgets the drawn code after a successful save, so the next save does not take it again.
    m_drawnHelp2.clear();
    m_drawnPrefix.clear();
    // Tells the open catalogue window about a new drug. This happens after the commit, so an error
    // is only logged and the save still counts as successful.
    if (NewEdit == 1 && !m_quick) {
        if (auto *catalogue = dynamic_cast<MediCatalogue *>(WindowRegistry::find(QStringLiteral("frmMediInfo")))) {
            try {
                catalogue->AddNewInfo(itemCode(comboText(cboClassID)),
                                      DataEnv::instance().open(QStringLiteral("MediInfoSel"), {code}));
            } catch (const DbError &e) {
                logError(QStringLiteral("Update"), e.text(), e.dbErrors());
            }
        }
    }
    return true;
}

// Commits the open cell, checks and saves. An edit closes the dialog on success; after adding, the
// dialog stays open and is set up for the next drug. A failure leaves the entries in place.
void frmMedi::cmdOk_Click()
{
    // Comes first, so that a price still being typed is checked and saved with the rest; if it is
    // not accepted, nothing is saved.
    if (!mclsEdit->CommitEdit())
        return;
    const bool fresh = isNew();
    try {
        // The code is drawn at the moment of saving and replaces the one shown since the name was
        // typed. Each further try draws again.
        if (fresh && gSysPara.AutoMediId == 0)
            txtMediID->setText(GetClassId(0));
        if (!Test())
            return;
        // A rule must yield a base unit in this query, or the drug is not saved.
        if (DataEnv::instance()
                .open(QStringLiteral("MediBaseUnitName"), {itemCode(comboText(cboUnitConvertID))})
                .isEmpty()) {
            const QString text = QStringLiteral("包装规则没有基本单位，不能保存。");
            logError(QStringLiteral("CmdOk_Click"), text);
            Msg::error(text);
            return;
        }
    } catch (const DbError &e) {
        logError(QStringLiteral("CmdOk_Click"), e.text(), e.dbErrors());
        Msg::error(e.text());
        return;
    }
    if (!fresh) {
        if (Msg::box(QStringLiteral("是否确定修改？"), Msg::YesNo | Msg::DefaultButton2, Msg::Question, kHint) != Msg::AnsYes)
            return;
        if (Update(0))
            accept();
        return;
    }
    if (!Update(1))
        return;
    ClearFields();
    SetPriceGrid();
    Msg::info(QStringLiteral("新药品添加成功！ "), QStringLiteral("提示 "));
    // Loads new mode again, with fresh lists, an empty form and a blank price grid.
    LoadForm(QString(), QString());
    // The next drug starts on the first counter group.
    if (CmbLsGz->count() > 0)
        CmbLsGz->setCurrentIndex(0);
    focusStartBox();
}

// Asks the user, checks the right to write and then lets the procedure decide. The messages wait
// until the transaction is closed, and the dialog closes only after a real deletion.
void frmMedi::CmdDel_Click()
{
    if (Msg::box(QStringLiteral("是否确定删除？"), Msg::YesNo, Msg::Question, kHint) != Msg::AnsYes)
        return;
    if (!TestHeadOfficeWrite())
        return;
    const QString code = txtMediID->text().trimmed();
    Connection &c = DataEnv::instance().Conn();
    int used = 0;
    std::optional<Failure> failure;
    try {
        Transaction t(c);
        // A return value other than 0 means the drug is in use and was not deleted. That is a
        // normal result and not an error, so the transaction is still committed.
        used = Procedures::call(c, QStringLiteral("Hsp_DeleteMediInfo"), QVariantList{code}).ret;
        t.commit();
    } catch (const DbError &e) {
        failure = Failure{e.text(), e.dbErrors()};
    }
    if (failure) {
        logError(QStringLiteral("CmdDel_Click"), failure->text, failure->dbErrors);
        Msg::error(failure->text);
        return;
    }
    if (used != 0) {
        Msg::info(QStringLiteral("药品信息已经使用，不能删除！"));
        return;
    }
    Msg::info(QStringLiteral("删除成功！ "));
    accept();
}

// ---------------------------------------------------------------- other buttons

void frmMedi::openQuickDialog(const QString &name)
{
    // Opens a registered window as a modal dialog; an unknown name does nothing. The lists here
    // are not reloaded afterwards, but searchFactory and searchStock query again, so a new entry
    // is found with Enter.
    QWidget *w = WindowRegistry::instance(name);
    if (!w)
        return;
    // Tells the dialog which kind of editor opened it. The Tag is also set when empty, so that a
    // value from an earlier opening does not remain.
    if (auto *d = dynamic_cast<BaseInfoDialog *>(w))
        d->Tag = m_quick ? QStringLiteral("MediAdd") : QString();
    ShowFormModal(w);
}

void frmMedi::CmdFactory_Click()
{
    openQuickDialog(QStringLiteral("Frmaddfactory"));
}

void frmMedi::Cmdstock_Click()
{
    openQuickDialog(QStringLiteral("FrmAddNewStock"));
}

void frmMedi::CmdUnit_Click()
{
    if (!WindowRegistry::openModal(QStringLiteral("frmUnitConvert")))
        return;
    // Reloading the list clears the chosen rule, which must not happen to a drug whose rule is
    // locked.
    if (!cboUnitConvertID->isEnabled())
        return;
    try {
        // Also renews m_rules, so the search finds a rule just added. The choice is empty
        // afterwards and has to be made again.
        FullUnitConvert();
    } catch (const DbError &e) {
        logError(QStringLiteral("CmdUnit_Click"), e.text(), e.dbErrors());
    }
}

// Looks for the supervised drug by name, approval number and specification. A hit fills in its
// number and code from the first row; with none, a window opens for the user to choose.
void frmMedi::CmdBdMedi_Click()
{
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("MediEthicals"), {txtMediName->text().trimmed(),
                                                                       txtAllowNO->text().trimmed(),
                                                                       txtSpec->text().trimmed()});
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Information, kHint);
        return;
    }
    if (rs.isEmpty()) {
        // The supervised-drug window reads and writes its opener, named here.
        if (QWidget *w = WindowRegistry::instance(QStringLiteral("FrmJgMedi"))) {
            // Set before the window is shown, since that window finds this dialog by the name
            // given here.
            w->setProperty("Opener", objectName());
            ShowFormModal(w);
        }
        return;
    }
    TxtEth_Id->setText(rs.text(0, QStringLiteral("Eth_Id")).trimmed());
    TxtEth_UnitCode->setText(rs.text(0, QStringLiteral("Eth_UnitCode")).trimmed());
    // The list is fixed, so a category that is not among its items leaves the present choice
    // unchanged.
    setComboText(CmbCfLb, rs.text(0, QStringLiteral("Eth_orbit")).trimmed());
}
