/*
 * Dialog for keeping packaging units and the rules that chain those units into levels. Each half
 * pairs a list with its boxes: selecting a row fills the boxes, and the add and edit buttons
 * change caption to become confirm and cancel while an entry is open. A new rule is typed level by
 * level into the grid; the editor object reports each finished cell to FinishInput, which checks
 * it, fills dependent cells and rebuilds the rule's name and help code. Saving validates first,
 * writes inside a transaction, shows any error after that scope has ended, and then updates the
 * list, whose selection signal refreshes the rest of the form.
 */
#include "frmUnitConvert.h"
#include "CHelpCode.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace {
const QString kHint = QStringLiteral("提示");
const QString kModule = QStringLiteral("frmUnitConvert");
// Column 4 of the grid marks the base unit with this text. Name building, validation and saving
// all compare against it, so it must stay equal to the first entry of m_baseItems.
const QString kYes = QStringLiteral("是");

// These captions also hold the state of the form: unitFrameAtRest and convertFrameAtRest compare
// the add button's text with kAddUnit or kAddConvert. Setting a caption therefore switches the
// mode, and a button given any other text counts as being in an entry.
const QString kAddUnit = QStringLiteral("添 加(&A)");
const QString kEditUnit = QStringLiteral("编 辑(&E)");
const QString kOkUnit = QStringLiteral("确 定(&O)");
const QString kCancelUnit = QStringLiteral("取 消(&C)");
const QString kAddConvert = QStringLiteral("添 加(&T)");
const QString kEditConvert = QStringLiteral("编 辑(&B)");
const QString kSaveConvert = QStringLiteral("保 存(&S)");
const QString kAbandonConvert = QStringLiteral("放 弃(&G)");

// A button is disabled while its click runs.
class Busy {
public:
    explicit Busy(QPushButton *b) : m_b(b) { m_b->setEnabled(false); }
    // The destructor runs on each early return and when an exception leaves the handler, so no
    // exit path has to enable the button itself.
    ~Busy() { m_b->setEnabled(true); }
    // A copy would enable the button when it died, while the original handler was still running.
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    QPushButton *m_b;
};

// Disabled boxes take the menu-bar colour, enabled ones white.
void EnableTxtbox(QLineEdit *box, bool enabled)
{
    box->setEnabled(enabled);
    QPalette p = box->palette();
    // The colour for a disabled box is read from the box's own palette, so it follows the desktop
    // theme; white for an enabled box is fixed.
    p.setColor(QPalette::Base, enabled ? QColor(Qt::white) : p.color(QPalette::Window));
    box->setPalette(p);
}

// A "code-name" item that keeps its code as stored: a unit code may itself
// hold a "-", so the code is never read back from the text. Unit codes keep
// their case, so the row they name is found on either engine.
void addCodeItem(QListWidget *list, const QString &code, const QString &name)
{
    auto *it = new QListWidgetItem(code + QLatin1Char('-') + name, list);
    it->setData(Qt::UserRole, code);
}

QString currentCode(const QListWidget *list)
{
    const QListWidgetItem *it = list->currentItem();
    return it ? it->data(Qt::UserRole).toString() : QString();
}

QString currentName(const QListWidget *list)
{
    const QListWidgetItem *it = list->currentItem();
    // Cuts the code and the one hyphen after it off the item text, by the stored code's length and
    // not by searching for a hyphen. With code "A-1" and text "A-1-盒", the size is 3, so the name
    // starts at position 4 and is "盒".
    return it ? it->text().mid(it->data(Qt::UserRole).toString().size() + 1) : QString();
}

// Errors met inside a save's transaction are shown once it is closed.
struct SaveFailure {
    QString text;
    QString title;
};
}

// Builds the widgets, then loads the data, then connects the buttons. The order in the load part
// matters: the list signals are connected and mclsEdit is created before the lists are filled,
// because filling selects the first row and that runs the click handlers, which use both.
frmUnitConvert::frmUnitConvert(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUnitConvert"));
    setWindowTitle(QStringLiteral("单位转换信息管理"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinMaxButtonsHint);
    setMinimumSize(twipsToPixelsX(10500), twipsToPixelsY(6200));

    auto button = [this](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        // Push buttons in a QDialog are auto-default, so Enter in a line edit would press one of
        // them. Here Enter moves the focus from box to box through the returnPressed connections
        // instead.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    auto box = [this](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };

    // Units.
    fraUnit = new QGroupBox(QStringLiteral("包装单位"), this);
    lstUnit = new QListWidget(fraUnit);
    lstUnit->setObjectName(QStringLiteral("lstUnit"));
    txtUnitID = box(QStringLiteral("txtUnitID"));
    TxtUnitName = box(QStringLiteral("TxtUnitName"));
    cmdAddUnit = button(QStringLiteral("cmdAddUnit"), kAddUnit);
    cmdEditUnit = button(QStringLiteral("cmdEditUnit"), kEditUnit);
    // 退出(&E) keeps Alt+E: two equal keys in one window run neither.
    cmdEditUnit->setShortcut(QKeySequence());
    CmdUnitDel = button(QStringLiteral("CmdUnitDel"), QStringLiteral("删除(&R)"));
    auto *unitForm = new QGridLayout;
    unitForm->addWidget(new QLabel(QStringLiteral("单位编码:"), this), 0, 0);
    unitForm->addWidget(txtUnitID, 0, 1);
    unitForm->addWidget(new QLabel(QStringLiteral("单位名称:"), this), 1, 0);
    unitForm->addWidget(TxtUnitName, 1, 1);
    auto *unitButtons = new QHBoxLayout;
    unitButtons->addWidget(cmdAddUnit);
    unitButtons->addWidget(cmdEditUnit);
    unitButtons->addWidget(CmdUnitDel);
    auto *unitLayout = new QVBoxLayout(fraUnit);
    unitLayout->addWidget(lstUnit, 1);
    unitLayout->addLayout(unitForm);
    unitLayout->addLayout(unitButtons);

    // Rules.
    fraConvert = new QGroupBox(QStringLiteral("包装规则"), this);
    lstUnitConvert = new QListWidget(fraConvert);
    lstUnitConvert->setObjectName(QStringLiteral("lstUnitConvert"));
    txtConvertID = box(QStringLiteral("txtConvertID"));
    txtConvertName = box(QStringLiteral("txtConvertName"));
    TxtHelpCode = box(QStringLiteral("TxtHelpCode"));
    grdData = new FlexGrid(fraConvert);
    grdData->setObjectName(QStringLiteral("grdData"));
    cmdAddConvert = button(QStringLiteral("cmdAddConvert"), kAddConvert);
    cmdEditConvert = button(QStringLiteral("cmdEditConvert"), kEditConvert);
    CmdDel = button(QStringLiteral("CmdDel"), QStringLiteral("删除(&D)"));
    cmdExit = button(QStringLiteral("cmdExit"), QStringLiteral("退出(&E)"));
    // The two cell editors are siblings of the grid and are added to no layout, so layout changes
    // do not move them. They are handed to mclsEdit further down.
    txtInput = new QLineEdit(grdData->parentWidget());
    txtInput->setObjectName(QStringLiteral("txtInput"));
    cboInput = new QComboBox(grdData->parentWidget());
    cboInput->setObjectName(QStringLiteral("cboInput"));
    cboInput->setEditable(true);
    auto *ruleForm = new QGridLayout;
    // Two rows: on a 1024-pixel screen the three captions do not fit on one.
    ruleForm->addWidget(new QLabel(QStringLiteral("包装规则编号:"), this), 0, 0);
    ruleForm->addWidget(txtConvertID, 0, 1);
    ruleForm->addWidget(new QLabel(QStringLiteral("助记码："), this), 0, 2);
    ruleForm->addWidget(TxtHelpCode, 0, 3);
    ruleForm->addWidget(new QLabel(QStringLiteral("包装规则名称;"), this), 1, 0);
    ruleForm->addWidget(txtConvertName, 1, 1, 1, 3);
    ruleForm->setColumnStretch(1, 1);
    ruleForm->setColumnStretch(3, 1);
    auto *ruleRight = new QVBoxLayout;
    ruleRight->addLayout(ruleForm);
    ruleRight->addWidget(grdData, 1);
    auto *ruleTop = new QHBoxLayout;
    ruleTop->addWidget(lstUnitConvert, 1);
    ruleTop->addLayout(ruleRight, 3);
    auto *ruleButtons = new QHBoxLayout;
    ruleButtons->addStretch(1);
    for (QPushButton *b : {cmdAddConvert, cmdEditConvert, CmdDel, cmdExit})
        ruleButtons->addWidget(b);
    auto *ruleLayout = new QVBoxLayout(fraConvert);
    ruleLayout->addLayout(ruleTop, 1);
    ruleLayout->addLayout(ruleButtons);

    auto *main = new QHBoxLayout(this);
    main->addWidget(fraUnit, 1);
    main->addWidget(fraConvert, 3);

    // Load.
    SetFormIcon(this);
    CenterForm(this);
    CmdUnitDel->setEnabled(false);
    connect(lstUnit, &QListWidget::currentRowChanged, this, [this] { lstUnit_Click(); });
    connect(lstUnitConvert, &QListWidget::currentRowChanged, this, [this] { lstUnitConvert_Click(); });
    // A click on the rule already selected abandons an add or edit, as a
    // click on another rule does.
    connect(lstUnitConvert, &QListWidget::itemClicked, this, [this] {
        if (!convertFrameAtRest())
            lstUnitConvert_Click();
    });
    // Must exist before FilllstUnitConvert: selecting the first rule calls lstUnitConvert_Click,
    // which begins with mclsEdit->StopInput().
    mclsEdit = new clsEditGrid(this);
    IniGrid();
    FillLstUnit();
    FilllstUnitConvert();
    // All five boxes start locked. Later code unlocks the two unit boxes and the rule name; the
    // rule code and the help code stay locked, since the first comes from the database and the
    // second is derived from the name.
    for (QLineEdit *e : {txtUnitID, TxtUnitName, txtConvertID, txtConvertName, TxtHelpCode})
        EnableTxtbox(e, false);
    FillText(QStringLiteral("Unit"));
    FillText(QStringLiteral("Convert"));
    m_baseItems = {kYes, QStringLiteral("否")};
    cboInput->addItems(m_baseItems);

    mclsEdit->BindGrid(grdData);
    mclsEdit->BindText(txtInput);
    mclsEdit->BindComBox(cboInput);
    mclsEdit->BindCanCommand(cmdExit);
    connect(grdData, &FlexGrid::KeyPress, this, [this](short &k) { ShowGridEditor(k); });
    // A double click opens the editor in the same way as Enter, whose key code is 13.
    connect(grdData, &FlexGrid::DblClick, this, [this] { ShowGridEditor(13); });
    connect(mclsEdit, &clsEditGrid::FinishInput, this, &frmUnitConvert::FinishInput);
    connect(mclsEdit, &clsEditGrid::OverGrdInput, this, [this] { OverGrdInput(); });

    connect(cmdAddUnit, &QPushButton::clicked, this, &frmUnitConvert::cmdAddUnit_Click);
    connect(cmdEditUnit, &QPushButton::clicked, this, &frmUnitConvert::cmdEditUnit_Click);
    connect(CmdUnitDel, &QPushButton::clicked, this, &frmUnitConvert::CmdUnitDel_Click);
    connect(cmdAddConvert, &QPushButton::clicked, this, &frmUnitConvert::cmdAddConvert_Click);
    connect(cmdEditConvert, &QPushButton::clicked, this, &frmUnitConvert::cmdEditConvert_Click);
    connect(CmdDel, &QPushButton::clicked, this, &frmUnitConvert::CmdDel_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::close);

    connect(txtUnitID, &QLineEdit::returnPressed, this, [this] { TxtUnitName->setFocus(); });
    connect(TxtUnitName, &QLineEdit::returnPressed, this, [this] { cmdAddUnit->setFocus(); });
    connect(txtConvertID, &QLineEdit::returnPressed, this, [this] {
        if (txtConvertName->isEnabled())
            txtConvertName->setFocus();
    });
    connect(txtConvertName, &QLineEdit::returnPressed, this, [this] {
        if (grdData->isEnabled())
            grdData->setFocus();
    });
    // textEdited is emitted for the user's typing and not for setText. A name set by FillText or
    // ShowPackName therefore does not pass through here, and those methods set the help code
    // themselves.
    connect(txtConvertName, &QLineEdit::textEdited, this,
            [this](const QString &name) { TxtHelpCode->setText(PackHelpCode(name)); });
}

void frmUnitConvert::keyPressEvent(QKeyEvent *event)
{
    // The window closes by its exit button only; Esc belongs to the grid's editor.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- names

QString frmUnitConvert::PackName(const std::vector<Level> &levels)
{
    // Builds the name from the outermost level inwards, as unit, "x", quantity, with the base unit
    // in brackets. Levels 片 (1, base), 板 (10), 盒 (5) give "盒x5板x10[片]x1", and the final cut leaves
    // "盒x5板x10[片]". The cut takes exactly two characters, so the first level's quantity must be
    // the single character "1", which FinishInput writes into row 1. An empty level list gives an
    // empty name.
    QString name;
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        name += it->isBase ? QLatin1Char('[') + it->unitName + QLatin1Char(']') : it->unitName;
        name += QLatin1Char('x') + it->quantity;
    }
    name.chop(2);   // the "x1" of the first level
    return name;
}

QString frmUnitConvert::PackHelpCode(const QString &name)
{
    // Strips the marks PackName adds, so "盒x5板x10[片]" is looked up as "盒5板10片". A lowercase x or a
    // bracket that belongs to a unit's own name is removed as well.
    QString plain = name;
    plain.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('x'));
    return gHelpCode().GetHelpCode(plain);
}

int frmUnitConvert::levelCount() const
{
    // Leaves out the heading row and the blank row kept at the bottom for the next entry. A fresh
    // grid of two rows therefore has 0 levels, and one with the first level filled has three rows
    // and 1 level. The max keeps a grid with fewer than two rows from giving a negative count.
    return std::max(0, grdData->rows() - 2);
}

void frmUnitConvert::ShowPackName()
{
    std::vector<Level> levels;
    for (int r = 1; r <= levelCount(); ++r) {
        // Rows without a unit code add nothing to the name.
        if (grdData->textMatrix(r, 1).trimmed().isEmpty())
            continue;
        levels.push_back({grdData->textMatrix(r, 2).trimmed(), grdData->textMatrix(r, 3).trimmed(),
                          grdData->textMatrix(r, 4).trimmed() == kYes});
    }
    const QString name = PackName(levels);
    txtConvertName->setText(name);
    // An empty name gets an empty help code directly, without a call to the help code service.
    TxtHelpCode->setText(name.isEmpty() ? QString() : PackHelpCode(name));
}

// ---------------------------------------------------------------- lists

void frmUnitConvert::IniGrid()
{
    SetGridStyle(grdData);
    IniGridCols(grdData, {{QString(), 360, 4},
                          {QStringLiteral("单位编码"), 1000, 1},
                          {QStringLiteral("单位名称"), 1500, 4},
                          {QStringLiteral("数    量 "), 1500, 7},
                          {QStringLiteral("是否为基本单位"), 1500, 4}});
}

void frmUnitConvert::FillLstUnit()
{
    // Signals stay blocked while the list is cleared and refilled, so lstUnit_Click does not run
    // for rows that are going away. They must be released before setCurrentRow, because its signal
    // is what fills the boxes.
    QSignalBlocker block(lstUnit);
    lstUnit->clear();
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("MediUnit"));
        for (int r = 0; r < rs.count(); ++r)
            addCodeItem(lstUnit, rs.value(r, 0).toString().trimmed(), rs.value(r, 1).toString().trimmed());
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Exclamation, kHint);
    }
    block.unblock();
    if (lstUnit->count() > 0)
        lstUnit->setCurrentRow(0);
    else
        lstUnit_Click();
}

void frmUnitConvert::FilllstUnitConvert()
{
    QSignalBlocker block(lstUnitConvert);
    lstUnitConvert->clear();
    try {
        const RowSet rs = DataEnv::instance().open(QStringLiteral("UnitConvertForm"));
        for (int r = 0; r < rs.count(); ++r)
            addCodeItem(lstUnitConvert, rs.value(r, 0).toString().trimmed(), rs.value(r, 1).toString().trimmed());
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Exclamation, kHint);
    }
    block.unblock();
    if (lstUnitConvert->count() > 0) {
        lstUnitConvert->setCurrentRow(0);
    } else {
        // No rule: an empty grid and empty boxes.
        grdData->setRows(2);
        int one = 1;
        ClearGridRow(grdData, one);
        FillText(QStringLiteral("Convert"));
        CmdDel->setEnabled(false);
    }
}

void frmUnitConvert::FillText(const QString &kind)
{
    // "Unit" fills the unit boxes; any other value is treated as the rule side. Everything is
    // taken from the selected list item except the help code, which the list does not hold and
    // which is queried by rule code. With nothing selected the query is skipped and the boxes are
    // emptied.
    if (kind == QLatin1String("Unit")) {
        txtUnitID->setText(currentCode(lstUnit));
        TxtUnitName->setText(currentName(lstUnit));
        return;
    }
    const QString code = currentCode(lstUnitConvert);
    txtConvertID->setText(code);
    txtConvertName->setText(currentName(lstUnitConvert));
    QString help;
    if (!code.isEmpty()) {
        try {
            const RowSet rs = DataEnv::instance().open(QStringLiteral("UnitConvertHelpCode"), {code});
            if (!rs.isEmpty())
                help = rs.value(0, 0).toString().trimmed();
        } catch (const DbError &e) {
            Msg::box(e.text(), Msg::OK, Msg::Exclamation, kHint);
        }
    }
    TxtHelpCode->setText(help);
}

bool frmUnitConvert::FillConvertGrid()
{
    try {
        // The query runs before the grid is reset, so if it throws, the rows already on screen
        // stay as they were and the method returns false.
        const RowSet rs = DataEnv::instance().open(QStringLiteral("BrowUnitConertDetail"), {currentCode(lstUnitConvert)});
        IniGrid();
        FillGridByRs(grdData, rs);
        SetRowNo(grdData);
        return true;
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Exclamation, kHint);
        return false;
    }
}

void frmUnitConvert::lstUnit_Click()
{
    CmdUnitDel->setEnabled(lstUnit->currentItem() != nullptr);
    FillText(QStringLiteral("Unit"));
}

void frmUnitConvert::lstUnitConvert_Click()
{
    // Cell entry is stopped before the grid is refilled, so that an open editor does not stay over
    // a row that now belongs to another rule.
    mclsEdit->StopInput();
    FillConvertGrid();
    FillText(QStringLiteral("Convert"));
    CmdDel->setEnabled(lstUnitConvert->currentItem() != nullptr);
    // If an add or edit was open, the edit button is currently the abandon button, so calling its
    // handler takes the cancel branch and returns the frame to rest.
    if (!convertFrameAtRest())
        cmdEditConvert_Click();
}

// ---------------------------------------------------------------- units

bool frmUnitConvert::unitFrameAtRest() const
{
    return cmdAddUnit->text() == kAddUnit;
}

void frmUnitConvert::setUnitBoxes(bool enabled)
{
    EnableTxtbox(txtUnitID, enabled);
    EnableTxtbox(TxtUnitName, enabled);
}

void frmUnitConvert::cmdAddUnit_Click()
{
    // The button has two roles. At rest it opens an empty entry; otherwise it confirms the open
    // one, new or edited as m_unitNewEdit tells (1 or 0). Database errors from the checks are
    // caught at the bottom, while SaveUnit reports its own.
    Busy busy(cmdAddUnit);
    CmdUnitDel->setEnabled(false);
    try {
        if (unitFrameAtRest()) {
            m_unitNewEdit = 1;
            cmdAddUnit->setText(kOkUnit);
            cmdEditUnit->setText(kCancelUnit);
            setUnitBoxes(true);
            txtUnitID->clear();
            TxtUnitName->clear();
            txtUnitID->setFocus();
            return;
        }
        // The cheap input checks come first, so the head office test is reached only with values
        // that could be saved.
        if (!TestUnitInput() || !TestHeadOfficeWrite())
            return;
        if (!SaveUnit())
            return;
        // After adding a unit the frame stays in add mode with empty boxes, so several units can
        // be entered in a row. After an edit it goes back to rest.
        if (m_unitNewEdit == 1) {
            txtUnitID->clear();
            TxtUnitName->clear();
            txtUnitID->setFocus();
        } else {
            setUnitBoxes(false);
            cmdAddUnit->setText(kAddUnit);
            cmdEditUnit->setText(kEditUnit);
        cmdEditUnit->setShortcut(QKeySequence());
            cmdEditUnit->setShortcut(QKeySequence());
        }
    } catch (const std::exception &e) {
        showError(QStringLiteral("CmdAddUnit_Click"), e, QStringLiteral("错误"));
    }
}

bool frmUnitConvert::TestUnitInput()
{
    QString code = txtUnitID->text().trimmed();
    if (!TestFieldValue(code, QStringLiteral("单位编码"), 1, 2, true, false)) {
        txtUnitID->setFocus();
        return false;
    }
    QString name = TxtUnitName->text().trimmed();
    if (!TestFieldValue(name, QStringLiteral("单位名称"), 1, 10, true, false)) {
        TxtUnitName->setFocus();
        return false;
    }
    // Only a new unit is checked for an existing code. In an edit the code box is locked and the
    // code is expected to be found, so the same test would refuse every edit.
    if (m_unitNewEdit == 1 && !DataEnv::instance().open(QStringLiteral("SelUnit"), {code}).isEmpty()) {
        Msg::box(QStringLiteral("已有此单位编码（") + code + QStringLiteral("）..."), Msg::OK, Msg::Exclamation, kHint);
        txtUnitID->setFocus();
        return false;
    }
    return true;
}

bool frmUnitConvert::SaveUnit()
{
    const QString code = txtUnitID->text().trimmed();
    const QString name = TxtUnitName->text().trimmed();
    QString failure;
    try {
        Connection &c = DataEnv::instance().Conn();
        Transaction t(c);
        // The same statement serves both cases; m_unitNewEdit tells it whether the unit is new (1)
        // or edited (0).
        DataEnv::instance().execute(QStringLiteral("UpdateUnit"), {code, name, m_unitNewEdit, gCurUser.UserID});
        t.commit();
    } catch (const DbError &e) {
        failure = e.text();
        WriteErrLog(kModule, QStringLiteral("CmdAddUnit_Click"), e.text(), &e.dbErrors());
    }
    if (!failure.isEmpty()) {
        Msg::error(failure);
        return false;
    }
    // An edited item is deleted and added again, so the unit moves to the end of the list and is
    // selected there. Signals are blocked because lstUnit_Click would refill boxes that already
    // hold the saved values, and in add mode the caller clears them anyway.
    QSignalBlocker block(lstUnit);
    if (m_unitNewEdit == 0)
        delete lstUnit->currentItem();
    addCodeItem(lstUnit, code, name);
    if (m_unitNewEdit == 0)
        lstUnit->setCurrentRow(lstUnit->count() - 1);
    return true;
}

void frmUnitConvert::cmdEditUnit_Click()
{
    Busy busy(cmdEditUnit);
    CmdUnitDel->setEnabled(false);
    if (!unitFrameAtRest()) {
        cmdAddUnit->setText(kAddUnit);
        cmdEditUnit->setText(kEditUnit);
        // Cancelling discards what was typed by reading code and name back from the selected list
        // item.
        FillText(QStringLiteral("Unit"));
        setUnitBoxes(false);
        CmdUnitDel->setEnabled(lstUnit->currentItem() != nullptr);
        return;
    }
    if (!lstUnit->currentItem())
        return;
    m_unitNewEdit = 0;
    cmdAddUnit->setText(kOkUnit);
    cmdEditUnit->setText(kCancelUnit);
    // Only the name is opened. The code identifies the stored unit, and SaveUnit sends it back
    // unchanged to find that unit.
    EnableTxtbox(TxtUnitName, true);
    TxtUnitName->setFocus();
}

void frmUnitConvert::CmdUnitDel_Click()
{
    Busy busy(CmdUnitDel);
    if (!lstUnit->currentItem())
        return;
    const QString code = currentCode(lstUnit);
    const QString name = currentName(lstUnit);
    if (!TestHeadOfficeWrite())
        return;
    // The second button, No, is the preset answer, so pressing Enter by habit does not delete.
    if (Msg::box(QStringLiteral("确定要删除单位为：'") + name + QStringLiteral("'的信息吗？"),
                 Msg::YesNo | Msg::DefaultButton2, Msg::Question, kHint) != Msg::AnsYes)
        return;
    bool inUse = false;
    QString failure;
    try {
        DataEnv &env = DataEnv::instance();
        Transaction t(env.Conn());
        // The usage check and the delete share one transaction. When the unit is in use nothing
        // has been changed, and the commit merely closes the transaction before the message is
        // shown.
        inUse = !env.open(QStringLiteral("UnitInUse"), {code}).isEmpty();
        if (!inUse)
            env.execute(QStringLiteral("DelUnit"), {code});
        t.commit();
    } catch (const DbError &e) {
        failure = e.text();
        WriteErrLog(kModule, QStringLiteral("CmdUnitDel_Click"), e.text(), &e.dbErrors());
    }
    if (!failure.isEmpty()) {
        Msg::error(failure);
        return;
    }
    if (inUse) {
        Msg::info(QStringLiteral("单位名称为：'") + name + QStringLiteral("'的信息正在使用，不能删除！"));
        return;
    }
    Msg::info(QStringLiteral("单位名称为：'") + name + QStringLiteral("'的信息删除功成！"));
    FillLstUnit();
}

// ---------------------------------------------------------------- rules

bool frmUnitConvert::convertFrameAtRest() const
{
    return cmdAddConvert->text() == kAddConvert;
}

void frmUnitConvert::restoreConvertFrame()
{
    // Puts flag, captions and boxes back to rest. It leaves the delete button, the grid and the
    // box contents alone; callers refresh those themselves.
    m_convertEditing = false;
    cmdAddConvert->setText(kAddConvert);
    cmdEditConvert->setText(kEditConvert);
    EnableTxtbox(txtConvertID, false);
    EnableTxtbox(txtConvertName, false);
}

void frmUnitConvert::cmdAddConvert_Click()
{
    Busy busy(cmdAddConvert);
    try {
        if (convertFrameAtRest()) {
            CmdDel->setEnabled(false);
            // Argument 0 asks for a code to display; SaveUnitConvert asks again with 1 for the
            // code it stores. The query stands before the captions change, so if it throws, the
            // frame still counts as at rest.
            const RowSet rs = DataEnv::instance().open(QStringLiteral("SelUnitPackCode"), {0});
            txtConvertID->setText(rs.isEmpty() ? QString() : rs.text(0, QStringLiteral("PackCode")).trimmed());
            m_convertNewEdit = 1;
            m_convertEditing = false;
            cmdAddConvert->setText(kSaveConvert);
            cmdEditConvert->setText(kAbandonConvert);
            txtConvertName->clear();
            TxtHelpCode->clear();
            IniGrid();
            grdData->setRows(2);
            int one = 1;
            ClearGridRow(grdData, one);
            // Entry starts in the unit code cell of the first level, since ShowGridEditor refuses
            // the other columns until the row has a code.
            grdData->setRow(1);
            grdData->setCol(1);
            grdData->setFocus();
            return;
        }
        if (!TestConvertInput())
            return;
        // An edited rule may keep its name, and the lookup would then find the rule itself, so
        // only new rules are tested for a duplicate name.
        if (!m_convertEditing && !TestName())
            return;
        if (!TestHeadOfficeWrite())
            return;
        SaveUnitConvert();
    } catch (const std::exception &e) {
        showError(QStringLiteral("CmdAddConvert_Click"), e, kHint);
    }
}

bool frmUnitConvert::TestConvertInput()
{
    QString code = txtConvertID->text().trimmed();
    if (!TestFieldValue(code, QStringLiteral("转换规则编码"), 1, 10, true, false)) {
        txtConvertID->setFocus();
        return false;
    }
    // Editing a rule changes its name and help code but not its levels, so the grid is checked for
    // new rules only.
    if (!m_convertEditing && !TestLevels())
        return false;
    QString name = txtConvertName->text().trimmed();
    if (!TestFieldValue(name, QStringLiteral("包装规则名称"), 1, 50, true, false))
        return false;
    QString help = TxtHelpCode->text().trimmed();
    return TestFieldValue(help, QStringLiteral("助记码"), 1, 20, true, false);
}

// A new rule's name is built from its levels, so they are tested first: a
// rule without levels asks for its base unit, not for a name.
bool frmUnitConvert::TestLevels()
{
    const int last = levelCount();
    int base = 0;
    for (int r = 1; r <= last && base == 0; ++r)
        if (grdData->textMatrix(r, 4).trimmed() == kYes)
            base = r;
    if (base == 0) {
        Msg::info(QStringLiteral("请选择一个基本单位!"));
        // The cursor goes to the base unit column of the last filled level. With no level entered
        // there is no such row, and only the message appears.
        if (last >= 1) {
            grdData->setRow(last);
            grdData->setCol(4);
        }
        return false;
    }
    // Every level above the first needs its quantity before anything is written.
    for (int r = 2; r <= last; ++r) {
        // A quantity that cannot be parsed, or one below 1 such as 0.5, stops the save at its
        // cell. Row 1 is skipped because SaveUnitConvert writes 1 for it whatever the cell says.
        const auto q = Money::parse(grdData->textMatrix(r, 3).trimmed());
        if (!q || *q < Money::fromInt(1)) {
            ShowMsg(QStringLiteral("数量"), 11);
            grdData->setRow(r);
            grdData->setCol(3);
            return false;
        }
    }
    return true;
}

bool frmUnitConvert::TestName()
{
    const QString name = txtConvertName->text().trimmed();
    if (!DataEnv::instance().open(QStringLiteral("UnitConvertByName"), {name}).isEmpty()) {
        Msg::info(QStringLiteral("此包装信息已经存在，不必再次录入！"));
        return false;
    }
    return true;
}

bool frmUnitConvert::SaveUnitConvert()
{
    DataEnv &env = DataEnv::instance();
    QString code = txtConvertID->text().trimmed();
    const QString name = txtConvertName->text().trimmed();
    const QString help = TxtHelpCode->text().trimmed();
    // For a new rule the heading and each level are written in one transaction; for an edited rule
    // only the heading is. A nonzero result from either statement counts as failure, and the
    // commit is then skipped, so a rule is not committed with part of its levels.
    const bool isNew = !m_convertEditing;
    std::optional<SaveFailure> failure;
    try {
        Transaction t(env.Conn());
        if (isNew) {
            // The code shown was a proposal; the one kept is drawn here, so
            // two workstations never save under one code.
            const RowSet rs = env.open(QStringLiteral("SelUnitPackCode"), {1});
            code = rs.isEmpty() ? QString() : rs.text(0, QStringLiteral("PackCode")).trimmed();
        }
        if (env.execute(QStringLiteral("UpdateUnitConvert"), {code, name, isNew ? 1 : 0, gCurUser.UserID, help}) != 0) {
            failure = SaveFailure{QStringLiteral("保存失败"), kHint};
        } else if (isNew) {
            // The loop ends at the first level that fails. The row number is stored as the level
            // number, so the order in the grid is the order of the levels.
            for (int r = 1; r <= levelCount() && !failure; ++r) {
                // TestLevels has already made sure that the quantities from row 2 on can be
                // parsed, so the zero fallback only satisfies the type.
                const Money quan = r == 1 ? Money::fromInt(1)
                                          : Money::parse(grdData->textMatrix(r, 3).trimmed()).value_or(Money());
                QVariantList args{code, grdData->textMatrix(r, 1).trimmed(), r, QVariant::fromValue(quan),
                                  grdData->textMatrix(r, 4).trimmed() == kYes ? 1 : 0, gCurUser.UserID};
                if (env.execute(QStringLiteral("UpdateUnitDetail"), args) != 0)
                    failure = SaveFailure{QStringLiteral("更新单位转换规则细表失败 "), kHint};
            }
        }
        if (!failure)
            t.commit();
    } catch (const DbError &e) {
        WriteErrLog(kModule, QStringLiteral("CmdAddConvert_Click"), e.text(), &e.dbErrors());
        failure = SaveFailure{e.text(), QStringLiteral("错误")};
    }
    if (failure) {
        // The title chooses the icon: a refused statement carries kHint and is shown as
        // information, while a database error carries another title and is shown as critical.
        Msg::box(failure->text, Msg::OK, failure->title == kHint ? Msg::Information : Msg::Critical, failure->title);
        return false;
    }

    // The code drawn inside the transaction can differ from the one proposed when the entry was
    // opened, so the box is brought up to date.
    txtConvertID->setText(code);
    QSignalBlocker block(lstUnitConvert);
    if (!isNew)
        delete lstUnitConvert->currentItem();
    addCodeItem(lstUnitConvert, code, name);
    block.unblock();
    // Selecting the saved rule shows its levels and ends the mode.
    lstUnitConvert->setCurrentRow(lstUnitConvert->count() - 1);
    // Called explicitly as well, so that returning to rest does not depend on the selection
    // signal. Repeating it changes nothing.
    restoreConvertFrame();
    return true;
}

void frmUnitConvert::cmdEditConvert_Click()
{
    Busy busy(cmdEditConvert);
    try {
        // While an entry is open this button abandons it: the captions go back first, then boxes
        // and grid are reloaded from the selected rule, which discards typed levels and names.
        if (!convertFrameAtRest()) {
            mclsEdit->StopInput();
            restoreConvertFrame();
            CmdDel->setEnabled(lstUnitConvert->currentItem() != nullptr);
            FillText(QStringLiteral("Convert"));
            FillConvertGrid();
            return;
        }
        if (!lstUnitConvert->currentItem())
            return;
        m_convertNewEdit = 0;
        // This flag separates an edit from an add. It keeps ShowGridEditor from opening cells and
        // makes the save skip the level checks and the level rows.
        m_convertEditing = true;
        CmdDel->setEnabled(false);
        cmdAddConvert->setText(kSaveConvert);
        cmdEditConvert->setText(kAbandonConvert);
        EnableTxtbox(txtConvertName, true);
        txtConvertName->setFocus();
    } catch (const std::exception &e) {
        showError(QStringLiteral("CmdEditConvert_Click"), e, kHint);
    }
}

void frmUnitConvert::CmdDel_Click()
{
    Busy busy(CmdDel);
    if (!lstUnitConvert->currentItem())
        return;
    const QString code = currentCode(lstUnitConvert);
    const QString name = currentName(lstUnitConvert);
    if (!TestHeadOfficeWrite())
        return;
    if (Msg::box(QStringLiteral("确定要删除包装：") + name + QStringLiteral(" 的信息码？"),
                 Msg::YesNo | Msg::DefaultButton2, Msg::Question, kHint) != Msg::AnsYes)
        return;
    // Starts at a value that means neither outcome handled below: 0 is a deleted rule, after which
    // the list is reloaded, and 1 is a rule still in use.
    int result = -1;
    QString failure;
    try {
        Transaction t(DataEnv::instance().Conn());
        result = DataEnv::instance().execute(QStringLiteral("DelConvertID"), {code});
        t.commit();
    } catch (const DbError &e) {
        failure = e.text();
        WriteErrLog(kModule, QStringLiteral("CmdDel_Click"), e.text(), &e.dbErrors());
    }
    if (!failure.isEmpty()) {
        Msg::error(failure);
        return;
    }
    if (result == 0) {
        Msg::info(QStringLiteral("包装：'") + name + QStringLiteral("' 的信息删除成功！"));
        FilllstUnitConvert();
    } else if (result == 1) {
        Msg::info(QStringLiteral("包装：'") + name + QStringLiteral("' 的信息正在使用，不能删除！"));
    }
}

void frmUnitConvert::showError(const QString &routine, const std::exception &e, const QString &title)
{
    // A DbError brings its own text and a list of engine errors for the log. Any other exception
    // has only what(), read as UTF-8, and is logged without such a list.
    const auto *db = dynamic_cast<const DbError *>(&e);
    const QString text = db ? db->text() : QString::fromUtf8(e.what());
    WriteErrLog(kModule, routine, text, db ? &db->dbErrors() : nullptr);
    Msg::box(text, Msg::OK, Msg::Critical, title);
}

// ---------------------------------------------------------------- level entry

void frmUnitConvert::ShowGridEditor(short keyAscii)
{
    // Levels are typed only while a new rule is being added.
    if (convertFrameAtRest() || m_convertEditing)
        return;
    if (txtConvertID->text().trimmed().isEmpty()) {
        Msg::box(QStringLiteral("单位转换规则编码不能为空"), Msg::OK, Msg::Exclamation, kHint);
        return;
    }
    const int row = grdData->row();
    const int col = grdData->col();
    // A row must have its unit before quantity or base flag, because FinishInput clears or resets
    // both whenever the unit code is entered. The cursor is sent back to the code column.
    if (col != 1 && grdData->textMatrix(row, 1).trimmed().isEmpty()) {
        Msg::box(QStringLiteral("请先填写单位编码"), Msg::OK, Msg::Exclamation, kHint);
        grdData->setCol(1);
        ShowGridCol(grdData, 1);
        return;
    }
    switch (col) {
    case 1:
        mclsEdit->ShowText(keyAscii, 1, 2, true, false);
        break;
    case 3:
        // The first level's quantity is fixed at 1, so its cell does not open. Column 2 falls to
        // the default branch because the unit name is filled in from the code.
        if (row != 1)
            mclsEdit->ShowText(keyAscii, 2, 0, true, false);
        break;
    case 4:
        mclsEdit->ShowComboBox(keyAscii, &m_baseItems, 1, -1, true);
        break;
    default:
        break;
    }
}

void frmUnitConvert::FinishInput(QString &value, int row, int col)
{
    DataEnv &env = DataEnv::instance();
    switch (col) {
    case 1: {
        const QString typed = value.trimmed();
        RowSet unit;
        try {
            unit = env.open(QStringLiteral("SelUnit"), {typed});
        } catch (const DbError &e) {
            Msg::box(e.text(), Msg::OK, Msg::Exclamation, kHint);
            mclsEdit->CancelInput();
            return;
        }
        if (unit.isEmpty()) {
            Msg::info(QStringLiteral("不存在药品编码为‘") + typed + QStringLiteral("’的药品！！"));
            mclsEdit->CancelInput();
            return;
        }
        // The code as stored in the database goes into the cell, not the typed form, so a
        // difference in case does not reach the saved rule.
        const QString code = unit.value(0, 0).toString().trimmed();
        // Entering the same code again skips the search for duplicates. Otherwise the other rows
        // are compared without regard to case, so "ab" is refused when "AB" is already a level.
        if (typed != grdData->textMatrix(row, 1).trimmed()) {
            for (int r = 1; r < grdData->rows(); ++r) {
                if (r != row && grdData->textMatrix(r, 1).trimmed().compare(code, Qt::CaseInsensitive) == 0) {
                    Msg::info(QStringLiteral("单位编码为‘") + code + QStringLiteral(" 的药品已存在，请重新输入！！"));
                    mclsEdit->CancelInput();
                    return;
                }
            }
        }
        grdData->setTextMatrix(row, 1, code);
        grdData->setTextMatrix(row, 2, unit.value(0, 1).toString().trimmed());
        // Quantity and base flag belonged to the previous unit of this row, so a new code clears
        // them. Row 1 gets its fixed quantity at once and moves on to the base flag; other rows go
        // to the quantity.
        grdData->setTextMatrix(row, 4, QString());
        if (row == 1) {
            grdData->setTextMatrix(row, 3, QStringLiteral("1"));
            grdData->setCol(4);
        } else {
            grdData->setTextMatrix(row, 3, QString());
            grdData->setCol(3);
        }
        // Filling the last row adds a new blank one, which keeps the layout levelCount relies on.
        // It must happen before ShowPackName: with row 1 just filled, two rows would count as 0
        // levels and the name would stay empty, while three rows count as 1.
        if (row == grdData->rows() - 1)
            grdData->setRows(grdData->rows() + 1);
        SetRowNo(grdData, false);
        ShowPackName();
        break;
    }
    case 3: {
        const auto q = Money::parse(value.trimmed());
        // Zero, negative and unparsable input is rejected as not being a quantity. A positive
        // value below 1, such as 0.5, gets a message of its own, since a level has to hold at
        // least one of the level beneath it.
        if (!q || *q <= Money()) {
            ShowMsg(QStringLiteral("数量"), 11);
            mclsEdit->CancelInput();
            return;
        }
        if (*q < Money::fromInt(1)) {
            Msg::info(QStringLiteral("单位不能小于上一级单位"));
            return;
        }
        grdData->setTextMatrix(row, 3, q->toPlainString());
        grdData->setCol(4);
        ShowPackName();
        break;
    }
    case 4: {
        const QString v = value.trimmed();
        // A rule has one base unit, so 是 is refused while another row carries it. To move the
        // base, the old row must first be set to 否.
        if (v == kYes) {
            for (int r = 1; r < grdData->rows(); ++r) {
                if (r != row && grdData->textMatrix(r, 4).trimmed() == kYes) {
                    Msg::info(QStringLiteral("一个单位规则里只能有一个基本单位!"));
                    return;
                }
            }
        }
        grdData->setTextMatrix(row, 4, v);
        ShowPackName();
        // Continues at the code cell of the next row, which after the last level is the blank row
        // waiting for a new one.
        if (row + 1 < grdData->rows())
            grdData->setRow(row + 1);
        grdData->setCol(1);
        break;
    }
    default:
        break;
    }
}

void frmUnitConvert::OverGrdInput()
{
    mclsEdit->StopInput();
    // During an entry the add button is the save button, so when grid input ends, the focus is
    // already on the next step.
    cmdAddConvert->setFocus();
}
