#include "BillWindow.h"

#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "RowSet.h"
#include "frmBrow.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>
#include <utility>

// ================================================================ stamp

BillStamp::BillStamp(QWidget *parent) : QWidget(parent), m_text(QStringLiteral("已复核"))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

void BillStamp::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

QSize BillStamp::sizeHint() const
{
    return {twipsToPixelsX(1300), twipsToPixelsY(680)};
}

void BillStamp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(200, 0, 0);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(red, 3));
    p.drawRoundedRect(box, 8, 8);
    p.setPen(QPen(red, 1));
    p.drawRoundedRect(box.adjusted(5, 5, -5, -5), 5, 5);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(std::max(10, int(box.height() * 0.45)));
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, m_text);
}

// ================================================================ window

namespace {
QPushButton *makeButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLabel *makeLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->text();
    return QString::fromLocal8Bit(e.what());
}

QStringList errorList(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e); db && !db->dbErrors().isEmpty())
        return db->dbErrors();
    return DataEnv::instance().Conn().lastErrors();
}

Connection &conn()
{
    return DataEnv::instance().Conn();
}
}

// The keyboard rule every bill shares, watching the header boxes and the
// grid ahead of the window's own handlers: Enter through the header, and
// the grid's keys that open a cell (F2) or its list (F4, Alt+Down).
class BillWindow::KeyRule : public QObject {
public:
    explicit KeyRule(BillWindow *w) : QObject(w), m_w(w) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    BillWindow *m_w;
};

namespace {
bool isEnterKey(const QKeyEvent *k)
{
    return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
        && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A key of the grid that drops a cell's list down, as a combo box's own.
bool isListKey(const QKeyEvent *k)
{
    return (k->key() == Qt::Key_F4 && k->modifiers() == Qt::NoModifier)
        || (k->key() == Qt::Key_Down && k->modifiers() == Qt::AltModifier);
}

bool isEditKey(const QKeyEvent *k)
{
    return k->key() == Qt::Key_F2 && k->modifiers() == Qt::NoModifier;
}

// The kinds of control that take a header value by the keyboard.
bool isInputBox(const QWidget *w)
{
    if (auto *line = qobject_cast<const QLineEdit *>(w)) {
        const QWidget *p = line->parentWidget();
        return !line->isReadOnly() && !qobject_cast<const QComboBox *>(p) && !qobject_cast<const QAbstractSpinBox *>(p);
    }
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w);
}

// A box that shows a value the window fills (a read-only line box): the
// window may put the cursor there, and Enter then goes on along the header.
bool isShownBox(const QWidget *w)
{
    auto *line = qobject_cast<const QLineEdit *>(w);
    return line && line->isReadOnly() && !qobject_cast<const QComboBox *>(line->parentWidget())
        && !qobject_cast<const QAbstractSpinBox *>(line->parentWidget());
}

bool isPickerButton(const QWidget *w)
{
    auto *b = qobject_cast<const QAbstractButton *>(w);
    if (!b)
        return false;
    const QString t = b->text().remove(QLatin1Char('&')).trimmed();
    return t == QLatin1String("...") || t == QStringLiteral("…");
}

QString boxText(const QWidget *box)
{
    if (auto *line = qobject_cast<const QLineEdit *>(box))
        return line->text().trimmed();
    if (auto *combo = qobject_cast<const QComboBox *>(box))
        return combo->currentText().trimmed();
    return QStringLiteral("-");
}
}

bool BillWindow::KeyRule::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
        return false;
    auto *w = qobject_cast<QWidget *>(o);
    auto *k = static_cast<QKeyEvent *>(e);
    if (!w)
        return false;
    if (w == m_w->grdData) {
        const bool list = isListKey(k);
        if ((!list && !isEditKey(k)) || !m_w->gridTakesKey(k->key()) || m_w->windowKeyButton(k))
            return false;
        // Before the main window's menu keys of the same name.
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        m_w->editCurrentCell(list);
        return true;
    }
    if (e->type() != QEvent::KeyPress || !isEnterKey(k))
        return false;
    QWidget *box = m_w->headerBoxOf(w);
    if (!box && isShownBox(w) && m_w->isAncestorOf(w))
        box = w;
    return box && m_w->headerEnter(o, box, k);
}

BillWindow::BillWindow(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose, false);

    fraDJ = new QFrame(this);
    fraDJ->setObjectName(QStringLiteral("fraDJ"));
    fraDJ->setFrameShape(QFrame::StyledPanel);
    lblFormNO = makeLabel(QStringLiteral("lblFormNO"), QStringLiteral("单据号:"), fraDJ);
    txtFormNo = new QLineEdit(fraDJ);
    txtFormNo->setObjectName(QStringLiteral("txtFormNo"));
    lblDate = makeLabel(QStringLiteral("lblDate"), QStringLiteral("日期:"), fraDJ);
    dtpCreateDate = new QDateEdit(fraDJ);
    dtpCreateDate->setObjectName(QStringLiteral("dtpCreateDate"));
    dtpCreateDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    lblUsers = makeLabel(QStringLiteral("lblUsers"), QStringLiteral("操 作 员:"), fraDJ);
    txtUsers = new QLineEdit(fraDJ);
    txtUsers->setObjectName(QStringLiteral("txtUsers"));
    auto *dj = new QGridLayout(fraDJ);
    dj->setContentsMargins(6, 4, 6, 4);
    dj->addWidget(lblFormNO, 0, 0);
    dj->addWidget(txtFormNo, 0, 1);
    dj->addWidget(lblDate, 1, 0);
    dj->addWidget(dtpCreateDate, 1, 1);
    dj->addWidget(lblUsers, 2, 0);
    dj->addWidget(txtUsers, 2, 1);
    fraDJ->resize(twipsToPixelsX(3100), twipsToPixelsY(1300));

    fraFormInfo = new QFrame(this);
    fraFormInfo->setObjectName(QStringLiteral("fraFormInfo"));
    fraFormInfo->resize(fraFormInfo->width(), twipsToPixelsY(450));

    lblShopName = makeLabel(QStringLiteral("lblShopName"), QString(), this);

    grdData = new FlexGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));

    fraCommand = new QFrame(this);
    fraCommand->setObjectName(QStringLiteral("fraCommand"));
    m_commandRow = new QHBoxLayout(fraCommand);
    m_commandRow->setContentsMargins(4, 4, 4, 4);
    cmdSave = makeButton(QStringLiteral("cmdSave"), QStringLiteral("保存(&S)"), fraCommand);
    cmdNew = makeButton(QStringLiteral("cmdNew"), QStringLiteral("新建(&N)"), fraCommand);
    cmdDelete = makeButton(QStringLiteral("cmdDelete"), QStringLiteral("删除(&D)"), fraCommand);
    cmdCheck = makeButton(QStringLiteral("cmdCheck"), QStringLiteral("复核(&C)"), fraCommand);
    cmdBrow = makeButton(QStringLiteral("cmdBrow"), QStringLiteral("浏览(&B)"), fraCommand);
    cmdPrint = makeButton(QStringLiteral("cmdPrint"), QStringLiteral("单据打印(&P)"), fraCommand);
    cmdExit = makeButton(QStringLiteral("cmdExit"), QStringLiteral("退出(&E)"), fraCommand);
    for (QPushButton *b : {cmdSave, cmdNew, cmdDelete, cmdCheck, cmdBrow, cmdPrint, cmdExit})
        m_commandRow->addWidget(b);

    imgCheck = new BillStamp(this);
    imgCheck->setObjectName(QStringLiteral("imgCheck"));
    imgCheck->hide();

    // The editor's inputs lie in the grid's parent, hidden until a cell opens one.
    txtInput1 = new QLineEdit(this);
    txtInput1->setObjectName(QStringLiteral("txtInput1"));
    cboInput1 = new QComboBox(this);
    cboInput1->setObjectName(QStringLiteral("cboInput1"));
    cboInput1->setEditable(true);
    dtpInput1 = new QDateEdit(this);
    dtpInput1->setObjectName(QStringLiteral("dtpInput1"));
    dtpInput1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    for (QWidget *w : {static_cast<QWidget *>(txtInput1), static_cast<QWidget *>(cboInput1),
                       static_cast<QWidget *>(dtpInput1)})
        w->hide();

    // A button's mnemonic does not take the focus from the grid editor: a
    // value still in it is committed (or refused, stopping the action) first.
    connect(cmdSave, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdSave_Click(); });
    connect(cmdNew, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdNew_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdDelete_Click(); });
    connect(cmdCheck, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdCheck_Click(); });
    connect(cmdBrow, &QPushButton::clicked, this, [this] { if (commitPendingEdit()) cmdBrow_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { close(); });
    // A double-click in the grid is taken as Enter.
    connect(grdData, &FlexGrid::KeyPress, this, [this](short &key) {
        if (key == 13 && passFilledCell())
            return;
        grdData_KeyPress(key);
    });
    connect(grdData, &FlexGrid::DblClick, this, [this] {
        short key = 13;
        grdData_KeyPress(key);
    });
}

BillWindow::~BillWindow() = default;

void BillWindow::fitBillNoBox(QLineEdit *box)
{
    const int frame = box->hasFrame() ? 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const QMargins m = box->textMargins();
    // The box's own margin of 2 pixels a side, and the cursor.
    box->setMinimumWidth(BillNoTextWidth(box->fontMetrics()) + frame + 4 + m.left() + m.right() + 2);
}

void BillWindow::initWindow(const BillConfig &config)
{
    m_config = config;
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (m_config.lineTable.isEmpty())
        m_config.lineTable = m_config.headerTable + QStringLiteral("Detail");
    if (!plainName.match(m_config.headerTable).hasMatch() || !plainName.match(m_config.headerKey).hasMatch()
        || !plainName.match(m_config.lineTable).hasMatch())
        qFatal("A bill window must name its header table, key column and lines table (kind %d)", m_config.billKind);
    if (!m_config.caption.isEmpty())
        setWindowTitle(m_config.caption);
    CenterForm(this);
    SetFormIcon(this);
    SetTitleLabel(m_config.title, lblShopName, true);
    lblShopName->adjustSize();
    fraDJ->setEnabled(false);

    mclsEdit = new clsEditGrid(this);
    mclsEdit->BindGrid(grdData);
    mclsEdit->BindComBox(cboInput1);
    mclsEdit->BindText(txtInput1);
    mclsEdit->BindDTPicker(dtpInput1);
    mclsEdit->BindCanCommand(cmdExit);
    // The keys a window keeps from its grid (the counter's F2 and F4) it
    // keeps from the grid's editor as well.
    mclsEdit->hostKey = [this](const QKeyEvent *k) {
        return (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !gridTakesKey(k->key());
    };
    connect(mclsEdit, &clsEditGrid::FinishInput, this,
            [this](QString &value, int row, int col) { mclsEdit_FinishInput(value, row, col); }, Qt::DirectConnection);
    connect(mclsEdit, &clsEditGrid::OverGrdInput, this, [this](int row, int col) { mclsEdit_OverGrdInput(row, col); });
    connect(mclsEdit, &clsEditGrid::InterruptEvent, this, [this] { mclsEdit_InterruptEvent(); });

    if (!m_config.operLogOpen.isEmpty())
        WriteOperLog(m_config.operLogOpen);

    m_changed = false;
    cmdNew_Click();
    m_changed = false;

    // Every box of a bill number shows a whole number, and the window is never
    // smaller than its header, its command row and a few grid lines.
    for (QLineEdit *box : findChildren<QLineEdit *>())
        if (box->objectName().contains(QLatin1String("FormNo"), Qt::CaseInsensitive))
            fitBillNoBox(box);
    if (fraDJ->layout())
        fraDJ->resize(fraDJ->size().expandedTo(fraDJ->layout()->minimumSize()));
    fraCommand->adjustSize();
    const int margin = twipsToPixelsX(120);
    const int headerWidth = margin + fraDJ->width() + twipsToPixelsX(100)
        + (fraFormInfo->layout() ? fraFormInfo->layout()->minimumSize().width() : 0) + twipsToPixelsX(280);
    const int width = std::max({minimumWidth(), fraCommand->width() + 2 * margin, headerWidth});
    const int height = std::max(minimumHeight(), std::max(twipsToPixelsY(50) + fraDJ->height(), fraFormInfo->height())
                                                     + twipsToPixelsY(100)
                                                     + 6 * grdData->verticalHeader()->defaultSectionSize()
                                                     + fraCommand->height() + twipsToPixelsY(800));
    setMinimumSize(width, height);
    layoutWindow();
}

// ================================================================ states

QString BillWindow::saveMode() const
{
    return cmdNew->property("Tag").toString();
}

bool BillWindow::hasRight(int n)
{
    return n == 0 || JudgeRight(n);
}

bool BillWindow::gridEditable() const
{
    // The head office corrects even checked bills; a branch needs the right
    // and an unchecked bill.
    if (gShopId == QLatin1String("1000"))
        return true;
    return JudgeRight(RightBranchGridEdit) && imgCheck->isHidden();
}

void BillWindow::SetState(int state)
{
    m_state = state;
    const bool mayCheck = hasRight(m_config.rightCheck);
    const bool maySave = hasRight(m_config.rightSave);
    switch (state) {
    case 1:
        m_changed = false;
        cmdSave->setEnabled(maySave);
        cmdNew->setEnabled(true);
        cmdNew->setProperty("Tag", QStringLiteral("NEW"));
        cmdDelete->setEnabled(true);
        cmdCheck->setEnabled(mayCheck);
        cmdBrow->setEnabled(hasRight(m_config.rightBrowse));
        cmdPrint->setEnabled(false);
        fraFormInfo->setEnabled(true);
        imgCheck->hide();
        // The grid is emptied behind the editor's back: close it first.
        if (mclsEdit)
            mclsEdit->StopInput();
        newGrid();
        txtFormNo->clear();
        dtpCreateDate->setDate(QDate::fromString(GetServerTime(0), QStringLiteral("yyyy-MM-dd")));
        txtUsers->setText(gCurUser.UserID + QLatin1Char('-') + gCurUser.UserName);
        break;
    case 2:
    case 8:
        m_changed = true;
        cmdSave->setEnabled(maySave);
        cmdCheck->setEnabled(mayCheck);
        if (state == 2)
            cmdPrint->setEnabled(false);
        break;
    case 3:
        m_changed = false;
        cmdSave->setEnabled(false);
        cmdNew->setProperty("Tag", QStringLiteral("EDIT"));
        cmdDelete->setEnabled(true);
        cmdCheck->setEnabled(mayCheck);
        cmdPrint->setEnabled(false);
        fraFormInfo->setEnabled(true);
        fraDJ->setEnabled(false);
        imgCheck->hide();
        break;
    case 4:
        m_changed = false;
        cmdSave->setEnabled(false);
        cmdDelete->setEnabled(false);
        cmdCheck->setEnabled(false);
        cmdPrint->setEnabled(true);
        fraFormInfo->setEnabled(false);
        fraDJ->setEnabled(false);
        imgCheck->show();
        imgCheck->raise();
        txtInput1->hide();
        if (isVisible())
            cmdPrint->setFocus();
        break;
    default:
        break;
    }
    stateChanged(state);
    if (state == 1)
        focusStart();
}

void BillWindow::billLoaded(bool checked)
{
    cmdNew->setProperty("Tag", QStringLiteral("EDIT"));
    SetState(checked ? 4 : 3);
    m_changed = false;
}

void BillWindow::newGrid()
{
    grdData->setRows(2);
    int row = -1;
    ClearGridRow(grdData, row);
    SetRowNo(grdData, true);
}

QVector<int> BillWindow::lineRows() const
{
    QVector<int> rows;
    const int last = grdData->rows() == 2 ? 1 : grdData->rows() - 2;
    for (int r = 1; r <= last; ++r)
        rows.append(r);
    return rows;
}

void BillWindow::saveLines(const BillSaveArgs &args, const QVector<int> &rows)
{
    for (int row : rows)
        saveLine(args, row);
}

// ================================================================ save and check

BillWindow::Snapshot BillWindow::snapshot() const
{
    return {m_state, saveMode(), m_changed, txtFormNo->text()};
}

void BillWindow::restore(const Snapshot &s)
{
    m_state = s.state;
    cmdNew->setProperty("Tag", s.mode);
    m_changed = s.changed;
    txtFormNo->setText(s.formNo);
}

void BillWindow::logError(const QString &routine, const QString &text, const QStringList &dbErrors) const
{
    WriteErrLog(m_config.errModule, routine, text, dbErrors.isEmpty() ? nullptr : &dbErrors);
}

void BillWindow::notify(std::function<void()> show)
{
    m_notices.append(std::move(show));
    if (!conn().inTransaction())
        showNotices();
}

void BillWindow::showNotices()
{
    if (conn().inTransaction())
        return;
    const QVector<std::function<void()>> notices = std::exchange(m_notices, {});
    for (const auto &show : notices)
        show();
}

void BillWindow::commitSave(Connection &c)
{
    c.commit();
}

// A commit that failed may still have reached the server, the connection
// being lost on the way back, or sit in the embedded store's log. A number
// drawn in that save tells: when its header is there, the bill was saved,
// and saving it again as new would write it twice. The connection is opened
// again when it is gone.
namespace {
// A commit that failed with its outcome unknown: the connection reported it
// so, or the connection is gone. A commit the database refused is a failure.
bool outcomeUnknown(const Connection &c)
{
    return c.commitFailed() || !c.isOpen();
}
}

bool BillWindow::savedDespiteFailedCommit(const QString &formNo, bool drawnHere, bool *unknownNotice)
{
    *unknownNotice = false;
    Connection &c = conn();
    const CommitOutcome outcome = c.settleFailedCommit(m_config.headerTable, m_config.headerKey, formNo);
    if (outcome == CommitOutcome::Stored && drawnHere) {
        // The settling opened the store afresh: the stored bill is read there.
        try {
            learnStoredBill(formNo);
        } catch (const DbError &e) {
            // What the save wrote is what was stored; only its reading failed.
            logError(m_config.errSaveRoutine, e.text(), e.dbErrors());
        }
        return true;
    }
    if (outcome == CommitOutcome::Unknown || (outcome == CommitOutcome::Stored && !formNo.isEmpty())) {
        // Unknown, or a bill that was there before this save: its number cannot tell.
        *unknownNotice = !formNo.isEmpty();
    }
    return false;
}

bool BillWindow::SaveBill(int ownTrans)
{
    if (ownTrans == 1 && !hasRight(m_config.rightSave)) {
        Msg::info(QStringLiteral("您没有保存权限！！"));
        return false;
    }
    if (!Test())
        return false;
    return writeBill(ownTrans);
}

bool BillWindow::refuseWithoutLines()
{
    for (int r : lineRows())
        if (!grdData->textMatrix(r, m_config.keyCol).trimmed().isEmpty())
            return false;
    noLinesNotice();
    return true;
}

void BillWindow::noLinesNotice()
{
    notify([this, text = m_config.noLinesText] {
        Msg::info(text);
        if (grdData->isVisible())
            grdData->setFocus();
    });
}

int BillWindow::storedLineCount(const QString &formNo) const
{
    // Both names were checked to be plain names when the window started.
    return conn()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(m_config.lineTable, m_config.headerKey), {formNo})
        .toInt();
}

bool BillWindow::writeBill(int ownTrans)
{
    // A bill without a line is not written: no header, no number drawn.
    if (refuseWithoutLines())
        return false;
    const QString numberBefore = txtFormNo->text();
    Connection &c = conn();
    bool began = false;
    bool committing = false;
    BillSaveArgs args;
    try {
        if (ownTrans == 1) {
            c.begin();
            began = true;
        }
        args.formNo = txtFormNo->text().trimmed();
        // The connection keeps the texts of its last failure, however old:
        // only a failure of this draw is its reason.
        const QStringList errorsBefore = c.lastErrors();
        if (args.formNo.isEmpty()) {
            // Drawn inside the save's transaction: a rollback gives it back.
            args.formNo = GetNextFormNo(m_config.billKind).trimmed();
            txtFormNo->setText(args.formNo);
            args.newEdit = 1;
        }
        if (args.formNo.isEmpty()) {
            const QStringList errors = c.lastErrors();
            const QString pending = errors != errorsBefore ? errors.join(QLatin1Char('\n')) : QString();
            if (began)
                c.rollback();
            txtFormNo->setText(numberBefore);
            if (pending.isEmpty())
                notify([] { ShowMsg(QString(), 4); });
            else
                notify([pending] { Msg::box(pending, Msg::OK, Msg::Critical, QStringLiteral("提示")); });
            return false;
        }
        args.withTrans = ownTrans;
        args.operId = gCurUser.UserID;
        saveHeader(args);
        saveLines(args, lineRows());
        // The store decides: a window that wrote none of the lines it named
        // would leave a header alone, which is never kept.
        if (storedLineCount(args.formNo) == 0) {
            if (began) {
                began = false;
                c.rollback();
            }
            // Inside the caller's transaction the caller rolls back and restores.
            if (ownTrans == 1)
                txtFormNo->setText(numberBefore);
            logError(ownTrans == 1 ? m_config.errSaveRoutine : m_config.errCheckRoutine,
                     QStringLiteral("单据[%1]没有明细。").arg(args.formNo), {});
            noLinesNotice();
            return false;
        }
        if (began) {
            began = false;
            committing = true;
            commitSave(c);
            saveCommitted();
        }
        return true;
    } catch (const std::exception &e) {
        const QString text = errorText(e);
        const QStringList dbErrors = errorList(e);
        if (began)
            c.rollback();
        const QString routine = ownTrans == 1 ? m_config.errSaveRoutine : m_config.errCheckRoutine;
        bool unknown = false;
        committing = committing && outcomeUnknown(c);
        if (committing && savedDespiteFailedCommit(args.formNo, args.newEdit == 1, &unknown)) {
            saveCommitted();
            logError(routine, text, dbErrors);
            return true;
        }
        if (committing && c.inTransaction())
            c.rollback();
        // Inside the caller's transaction the caller rolls back and restores.
        if (ownTrans == 1)
            txtFormNo->setText(numberBefore);
        const QString shown = unknown ? Connection::unsettledCommitText(args.formNo) : text;
        notify([shown] { Msg::box(shown, Msg::OK, Msg::Critical, QStringLiteral("提示")); });
        logError(routine, text, dbErrors);
        return false;
    }
}

bool BillWindow::CheckBill(int withTrans)
{
    try {
        return applyCheck(withTrans);
    } catch (const std::exception &e) {
        const QString text = errorText(e);
        notify([text] { Msg::box(text, Msg::OK, Msg::Critical, QStringLiteral("提示")); });
        return false;
    }
}

bool BillWindow::commitPendingEdit()
{
    return !mclsEdit || mclsEdit->CommitEdit();
}

// ================================================================ buttons

void BillWindow::cmdSave_Click()
{
    if (!hasRight(m_config.rightSave)) {
        Msg::info(QStringLiteral("您没有保存权限！！"));
        return;
    }
    SetCmdEnabled(cmdSave, false);
    try {
        if (!TestStock() || !SaveBill(1)) {
            SetCmdEnabled(cmdSave, true);
            return;
        }
        SetState(3);
        if (hasRight(m_config.rightCheck)) {
            if (Msg::box(QStringLiteral("是否要对此单据进行复核？！"), Msg::YesNo, Msg::Question, QStringLiteral("提示"))
                != Msg::AnsYes) {
                SetCmdEnabled(cmdSave, false);
                return;
            }
            checkSavedBill();
            return;
        }
        Msg::info(QStringLiteral("单据保存成功！！"));
        SetCmdEnabled(cmdSave, m_config.reenableSaveAfterSave);
    } catch (const std::exception &e) {
        logError(m_config.errSaveRoutine, errorText(e), errorList(e));
        SetCmdEnabled(cmdSave, true);
    }
}

// The check offered after a save, in a transaction of its own: the saved bill
// stays saved whatever the check does, and a failed check leaves the window
// as the save left it.
bool BillWindow::checkInOwnTransaction(bool *raised)
{
    if (raised)
        *raised = false;
    Connection &c = conn();
    bool ok = false;
    bool committing = false;
    try {
        c.begin();
        ok = beforeCheckInTransaction() && CheckBill(1);
        committing = ok;
        if (ok)
            c.commit();
        else
            c.rollback();
    } catch (const std::exception &e) {
        ok = false;
        if (c.inTransaction())
            c.rollback();
        showNotices();
        logError(m_config.errCheckRoutine, errorText(e), errorList(e));
        // The saved bill is there either way: whether the check reached the
        // store its number cannot tell.
        bool unknown = false;
        const QString no = txtFormNo->text().trimmed();
        if (committing && outcomeUnknown(c) && !savedDespiteFailedCommit(no, false, &unknown) && unknown) {
            Msg::box(Connection::unsettledCommitText(no), Msg::OK, Msg::Critical, QStringLiteral("提示"));
            return false;
        }
        if (raised)
            *raised = true;
        return false;
    }
    showNotices();
    if (ok) {
        afterCheckCommitted();
        ok = checkStands();
    }
    return ok;
}

void BillWindow::checkSavedBill()
{
    const Snapshot before = snapshot();
    bool raised = false;
    if (checkInOwnTransaction(&raised)) {
        SetState(4);
        ShowMsg(QString(), 8);
        return;
    }
    if (m_state != before.state)
        SetState(before.state);
    restore(before);
    SetCmdEnabled(cmdSave, false);
    if (raised)
        ShowMsg(QString(), 5);
}

void BillWindow::cmdCheck_Click()
{
    SetCmdEnabled(cmdCheck, false);
    if (!TestStock()) {
        SetCmdEnabled(cmdCheck, true);
        return;
    }
    if (!hasRight(m_config.rightCheck)) {
        Msg::info(QStringLiteral("您没有复核权限！！"));
        SetCmdEnabled(cmdCheck, true);
        return;
    }
    // The validation may show messages: it runs before the transaction.
    if (!Test() || refuseWithoutLines()) {
        SetCmdEnabled(cmdCheck, true);
        return;
    }
    // Save and check are one transaction: a failure undoes both, and the
    // window goes back to how it was (a number drawn here is forgotten).
    // Messages wait until the transaction has ended.
    const Snapshot before = snapshot();
    Connection &c = conn();
    bool began = false;
    bool committing = false;
    try {
        c.begin();
        began = true;
        const CheckStep step = saveAndCheckInTransaction();
        if (step != CheckStep::Done) {
            began = false;
            c.rollback();
            restore(before);
            showNotices();
            if (step == CheckStep::CheckFailed)
                ShowMsg(QString(), 5);
            SetCmdEnabled(cmdCheck, true);
            return;
        }
        began = false;
        committing = true;
        commitSave(c);
    } catch (const std::exception &e) {
        const QString text = errorText(e);
        const QStringList dbErrors = errorList(e);
        if (began || c.inTransaction())
            c.rollback();
        logError(m_config.errCheckRoutine, text, dbErrors);
        // Saved and checked after all when the number drawn here is there.
        const QString no = txtFormNo->text().trimmed();
        bool unknown = false;
        committing = committing && outcomeUnknown(c);
        if (!(committing && savedDespiteFailedCommit(no, before.formNo.trimmed().isEmpty(), &unknown))) {
            restore(before);
            showNotices();
            if (unknown)
                Msg::box(Connection::unsettledCommitText(no), Msg::OK, Msg::Critical, QStringLiteral("提示"));
            else
                ShowMsg(QString(), 5);
            SetCmdEnabled(cmdCheck, true);
            return;
        }
    }
    saveCommitted();
    showNotices();
    afterCheckCommitted();
    if (!checkStands()) {
        // Saved, but the check was undone after its commit.
        SetState(3);
        SetCmdEnabled(cmdCheck, true);
        return;
    }
    ShowMsg(QString(), m_config.checkedMessage);
    SetState(4);
}

// ================================================================ shared flows

bool BillWindow::saveThenOfferCheck(int ownTrans)
{
    if (!SaveBill(ownTrans))
        return false;
    SetState(3);
    if (!hasRight(m_config.rightCheck) || ShowMsg(QString(), 6) != Msg::AnsYes) {
        ShowMsg(QString(), 7);
        return true;
    }
    // The bill is committed: a failed check leaves it saved, state 3.
    if (!checkInOwnTransaction()) {
        ShowMsg(QString(), 5);
        return false;
    }
    ShowMsg(QString(), 8);
    SetState(4);
    return true;
}

void BillWindow::saveClickThenOfferCheck()
{
    SetCmdEnabled(cmdSave, false);
    if (!saveThenOfferCheck(1) && m_state != 3 && m_state != 4)
        SetCmdEnabled(cmdSave, true);
}

bool BillWindow::loadBillWith(const QString &formNo, const BillLoad &load)
{
    const QString no = formNo.trimmed();
    if (no.isEmpty())
        return false;
    const RowSet head = load.header(no);
    if (head.isEmpty())
        return false;
    const RowSet lines = load.lines ? load.lines(no) : RowSet();
    if (mclsEdit)
        mclsEdit->StopInput();
    FlexGrid *g = grdData;
    // The grid is drawn again however a step ends.
    struct Redraw {
        FlexGrid *g;
        ~Redraw() { g->setRedraw(true); }
    } redraw{g};
    if (load.showHeader)
        load.showHeader(head);
    const bool checked = !head.text(0, load.checkerColumn).trimmed().isEmpty();
    g->setRedraw(false);
    g->setRows(2);
    int first = 1;
    ClearGridRow(g, first);
    g->setRows(lines.count() + 2);
    for (int i = 0; i < lines.count(); ++i)
        load.showLine(lines, i, i + 1);
    int last = g->rows() - 1;
    ClearGridRow(g, last);
    SetRowNo(g, true);
    if (load.shown)
        load.shown(head, lines);
    g->setRedraw(true);
    billLoaded(checked);
    return true;
}

void BillWindow::takeLines(int count, const std::function<void(int index, int row)> &showLine)
{
    if (mclsEdit)
        mclsEdit->StopInput();
    FlexGrid *g = grdData;
    struct Redraw {
        FlexGrid *g;
        ~Redraw() { g->setRedraw(true); }
    } redraw{g};
    g->setRedraw(false);
    g->setRows(2);
    int first = 1;
    ClearGridRow(g, first);
    g->setRows(count + 2);
    for (int i = 0; i < count; ++i)
        showLine(i, i + 1);
    int last = g->rows() - 1;
    ClearGridRow(g, last);
    SetRowNo(g, true);
    setChanged(true);
    if (state() != 4)
        cmdSave->setEnabled(true);
}

void BillWindow::browseAndLoad(const std::function<RowSet()> &list, const QString &caption, const QVector<int> &widths,
                               const QVector<int> &aligns, const std::function<void(const QString &formNo)> &load)
{
    const QString no = frmBrow::Init(list, caption, widths, aligns);
    if (!no.trimmed().isEmpty())
        load(no);
}

void BillWindow::printBillOrRecord(const std::function<void(const QString &formNo)> &bill,
                                   const std::function<void(const QString &formNo)> &record)
{
    SetCmdEnabled(cmdPrint, false);
    const QString no = txtFormNo->text().trimmed();
    try {
        if (record && gSysPara.GSPReport != 0)
            record(no);
        else
            bill(no);
    } catch (const std::exception &e) {
        logError(QStringLiteral("cmdPrint_Click"), errorText(e), errorList(e));
    }
    SetCmdEnabled(cmdPrint, true);
}

std::function<void()> focusAfterPreview(QWidget *button)
{
    return [target = QPointer<QWidget>(button)] {
        if (!target || !target->isVisible() || !target->isEnabled())
            return;
        target->window()->activateWindow();
        target->setFocus(Qt::OtherFocusReason);
    };
}

std::function<void()> BillWindow::focusNewOnPreviewClose()
{
    return focusAfterPreview(cmdNew);
}

BillWindow::CheckStep BillWindow::saveAndCheckInTransaction()
{
    if (!writeBill(0) || !beforeCheckInTransaction())
        return CheckStep::Stopped;
    return CheckBill(0) ? CheckStep::Done : CheckStep::CheckFailed;
}

bool BillWindow::askSaveFirst(int msgCode)
{
    if (!m_changed)
        return true;
    switch (ShowMsg(QString(), msgCode)) {
    case Msg::AnsYes:
        return saveAnswered();
    case Msg::AnsNo:
        m_changed = false;
        return true;
    default:
        return false;
    }
}

// Yes to a "save first?" question: a save like the Save button's, its right
// and its warehouse test first; the bill then stands saved.
bool BillWindow::saveAnswered()
{
    if (!hasRight(m_config.rightSave)) {
        Msg::info(QStringLiteral("你没有此权限！！"));
        return false;
    }
    if (!TestStock() || !SaveBill(1))
        return false;
    SetState(3);
    return true;
}

void BillWindow::cmdNew_Click()
{
    if (!askSaveFirst(10))
        return;
    SetState(1);
}

void BillWindow::cmdDelete_Click()
{
    DelGridRow(grdData, m_config.keyCol);
    SetState(2);
}

void BillWindow::cmdBrow_Click()
{
    if (!askSaveFirst(9))
        return;
    browseBills();
}

void BillWindow::mclsEdit_OverGrdInput(int, int)
{
    if (cmdSave->isEnabled() && cmdSave->isVisible())
        cmdSave->setFocus();
}

void BillWindow::closeEvent(QCloseEvent *event)
{
    // A value still in the grid editor is part of the bill being closed.
    if (!commitPendingEdit()) {
        event->ignore();
        return;
    }
    if (m_changed && !untouchedNewBill()) {
        const short answer = ShowMsg(QString(), 3);
        if (answer == Msg::AnsYes) {
            if (!saveAnswered()) {
                event->ignore();
                return;
            }
        } else if (answer == Msg::AnsNo) {
            m_changed = false;
        } else {
            event->ignore();
            return;
        }
    }
    if (mclsEdit)
        mclsEdit->HideAll();
    if (!m_closing && !m_config.operLogClose.isEmpty()) {
        m_closing = true;
        WriteOperLog(m_config.operLogClose);
    }
    event->accept();
}

// A new bill without a number and without a line holds nothing a save would
// keep (a bill is saved with its lines), whatever the window wrote into its
// boxes while starting it: closing it asks nothing.
bool BillWindow::untouchedNewBill() const
{
    if (m_state != 1 || !txtFormNo->text().trimmed().isEmpty())
        return false;
    for (int r = 1; r < grdData->rows(); ++r)
        for (int c = 1; c < grdData->cols(); ++c)
            if (!grdData->textMatrix(r, c).trimmed().isEmpty())
                return false;
    return true;
}

// ================================================================ keyboard

QList<QWidget *> BillWindow::headerPath() const
{
    QList<QWidget *> path;
    // The tab order runs through the whole top-level window and back.
    int steps = 0;
    for (QWidget *w = nextInFocusChain(); w && w != this && steps < 20000; w = w->nextInFocusChain(), ++steps) {
        if (!isAncestorOf(w) || !isInputBox(w) || !w->isVisible() || !w->isEnabled()
            || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (fraDJ->isAncestorOf(w) || fraCommand->isAncestorOf(w) || grdData->isAncestorOf(w) || w == txtInput1
            || w == cboInput1 || w == dtpInput1)
            continue;
        path << w;
    }
    return path;
}

QAbstractButton *BillWindow::headerPicker(QWidget *box) const
{
    int steps = 0;
    for (QWidget *w = box->nextInFocusChain(); w && w != box && w != this && steps < 200;
         w = w->nextInFocusChain(), ++steps) {
        if (box->isAncestorOf(w) || !w->isVisible())
            continue;
        if (isPickerButton(w))
            return static_cast<QAbstractButton *>(w);
        // The next box or any other button: the box has no picker of its own.
        if (isInputBox(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractItemView *>(w))
            return nullptr;
    }
    return nullptr;
}

QWidget *BillWindow::firstHeaderBox() const
{
    return headerPath().value(0);
}

QWidget *BillWindow::headerBoxOf(QWidget *w) const
{
    if (!w || !isAncestorOf(w))
        return nullptr;
    const QList<QWidget *> path = headerPath();
    for (QWidget *p = w; p && p != this; p = p->parentWidget())
        if (path.contains(p))
            return p;
    return nullptr;
}

void BillWindow::focusNextHeaderBox(QWidget *box)
{
    const QList<QWidget *> path = headerPath();
    QWidget *next = nullptr;
    if (const qsizetype at = path.indexOf(box); at >= 0) {
        next = path.value(at + 1);
    } else if (box) {
        // A control off the path: the first box after it in the tab order.
        int steps = 0;
        for (QWidget *w = box->nextInFocusChain(); w && w != box && w != this && steps < 20000;
             w = w->nextInFocusChain(), ++steps)
            if (path.contains(w)) {
                next = w;
                break;
            }
        if (next && path.indexOf(next) == 0 && !path.isEmpty())
            next = nullptr;   // round the chain: the header is behind it
    }
    if (next)
        next->setFocus(Qt::TabFocusReason);
    else
        enterGrid();
}

void BillWindow::enterGrid()
{
    if (!grdData->isEnabled() || !grdData->isVisible())
        return;
    moveTo(1, entryCols(1).value(0, m_config.keyCol));
    grdData->setFocus(Qt::TabFocusReason);
}

bool BillWindow::headerEnter(QObject *target, QWidget *box, QKeyEvent *key)
{
    if (m_inEnter)
        return false;
    const int asked = Msg::requestCount();
    QPointer<QWidget> before = QApplication::focusWidget();
    QPointer<QWidget> held = box;
    {
        // The window's own handling of the key, as if this rule were not there.
        QScopedValueRollback guard(m_inEnter, true);
        key->accept();
        QCoreApplication::sendEvent(target, key);
    }
    const bool taken = key->isAccepted();
    key->accept();
    if (!held || !isVisible() || taken || Msg::requestCount() != asked || QApplication::focusWidget() != before)
        return true;
    if (QAbstractButton *picker = headerPicker(box); picker && boxText(box).isEmpty()) {
        if (picker->isEnabled())
            picker->click();
        return true;
    }
    focusNextHeaderBox(box);
    return true;
}

bool BillWindow::focusNextPrevChild(bool next)
{
    if (m_inEnter && next) {
        QWidget *f = QApplication::focusWidget();
        if (f && isAncestorOf(f) && f != grdData && !grdData->isAncestorOf(f) && !fraCommand->isAncestorOf(f)) {
            QWidget *box = headerBoxOf(f);
            focusNextHeaderBox(box ? box : f);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void BillWindow::editCurrentCell(bool dropList)
{
    if (grdData->row() < 1 || grdData->row() >= grdData->rows())
        return;
    short key = 13;
    grdData_KeyPress(key);
    if (dropList && mclsEdit)
        mclsEdit->dropList();
}

void BillWindow::focusStart()
{
    if (!isVisible())
        return;
    QWidget *first = firstHeaderBox();
    if (!first)
        return;
    QWidget *f = QApplication::focusWidget();
    if (!f || !isAncestorOf(f))
        f = focusWidget();
    // A window that put the cursor into one of its header boxes keeps it;
    // the grid holds it only because the editor closed over it.
    if (headerBoxOf(f))
        return;
    first->setFocus(Qt::OtherFocusReason);
}

void BillWindow::watchKeys()
{
    if (!m_keyRule)
        m_keyRule = new KeyRule(this);
    // Installed last, the rule sees a key before the window's own filters.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (!isInputBox(w) && !isShownBox(w) && !(qobject_cast<QLineEdit *>(w) && isInputBox(w->parentWidget())))
            continue;
        if (fraDJ->isAncestorOf(w) || fraCommand->isAncestorOf(w) || grdData->isAncestorOf(w) || w == txtInput1
            || w == cboInput1 || w == dtpInput1 || cboInput1->isAncestorOf(w) || dtpInput1->isAncestorOf(w))
            continue;
        w->installEventFilter(m_keyRule);
    }
    grdData->installEventFilter(m_keyRule);
}

void BillWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    watchKeys();
    focusStart();
}

// ================================================================ layout

void BillWindow::addCommandButton(QPushButton *button, QPushButton *before)
{
    if (!button)
        return;
    button->setParent(fraCommand);
    button->setAutoDefault(false);
    const int at = before ? m_commandRow->indexOf(before) : -1;
    m_commandRow->insertWidget(at, button);
    layoutWindow();
}

void BillWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!isMinimized())
        layoutWindow();
}

void BillWindow::layoutWindow()
{
    const int w = width();
    const int h = height();
    fraDJ->move(twipsToPixelsX(120), twipsToPixelsY(50));
    const int djRight = fraDJ->geometry().right() + 1;
    lblShopName->move(djRight + twipsToPixelsX(300), twipsToPixelsY(180));

    const int gridLeft = fraDJ->x();
    // The title and the checked stamp keep a strip of their own above the
    // header frame: lying over its boxes they hid them and took their clicks.
    imgCheck->resize(twipsToPixelsX(1300), twipsToPixelsY(680));
    imgCheck->move(w - twipsToPixelsX(1300) - twipsToPixelsX(1000), twipsToPixelsY(100));
    lblShopName->adjustSize();
    const int strip = std::max(lblShopName->geometry().bottom(), imgCheck->geometry().bottom()) + 1 + twipsToPixelsY(50);
    // The grid starts below the bill frame, and below the strip and a header
    // frame taller than it.
    const int gridTop = std::max(fraDJ->geometry().bottom() + 1 + twipsToPixelsY(100),
                                 strip + fraFormInfo->height() + twipsToPixelsY(50));
    // A window's status bar lies along the bottom edge and its total just
    // below the grid's right end, each on its own strip.
    int bottom = h;
    if (auto *bar = findChild<QWidget *>(QStringLiteral("StatusBar1"), Qt::FindDirectChildrenOnly);
        bar && !bar->isHidden()) {
        const int barHeight = std::max(bar->sizeHint().height(), twipsToPixelsY(300));
        bar->setGeometry(0, h - barHeight, w, barHeight);
        bottom -= barHeight;
    }
    fraCommand->adjustSize();
    fraCommand->move((w - fraCommand->width()) / 2, bottom - fraCommand->height() - twipsToPixelsY(150));
    int gridBottom = fraCommand->y() - twipsToPixelsY(150);
    const int gridWidth = std::max(0, w - 2 * gridLeft);
    if (auto *total = findChild<QLabel *>(QStringLiteral("lblMoney"), Qt::FindDirectChildrenOnly);
        total && !total->isHidden()) {
        const int totalHeight = total->sizeHint().height();
        gridBottom -= totalHeight + 2;
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        total->setGeometry(gridLeft, gridBottom + 2, gridWidth, totalHeight);
    }
    grdData->setGeometry(gridLeft, gridTop, gridWidth, std::max(0, gridBottom - gridTop));

    const int infoLeft = djRight + twipsToPixelsX(100);
    const int infoHeight = fraFormInfo->height();
    fraFormInfo->setGeometry(infoLeft, std::max(0, gridTop - infoHeight - twipsToPixelsY(50)),
                             std::max(0, w - infoLeft - twipsToPixelsX(280)), infoHeight);

    imgCheck->raise();
}

QString BillWindow::cell(int row, int col) const
{
    return grdData->textMatrix(row, col).trimmed();
}

void BillWindow::setCell(int row, int col, const QString &text)
{
    grdData->setTextMatrix(row, col, text);
}

void BillWindow::refuse()
{
    mclsEdit->CancelInput();
}

void BillWindow::moveTo(int row, int col)
{
    if (row >= grdData->rows())
        row = grdData->rows() - 1;
    grdData->setRow(row);
    grdData->setCol(col);
    ShowGridCol(grdData, col);
}

bool BillWindow::cellFilled(int row, int col) const
{
    return !cell(row, col).isEmpty();
}

bool BillWindow::passFilledCell()
{
    const int row = grdData->row();
    const int col = grdData->col();
    if (row < 1 || row >= grdData->rows() || !imgCheck->isHidden() || entryCols(row).isEmpty()
        || !cellFilled(row, col))
        return false;
    moveToNextEntry(row, col);
    return true;
}

void BillWindow::moveToNextEntry(int row, int col)
{
    const QVector<int> cols = entryCols(row);
    const qsizetype at = cols.indexOf(col);
    // A cell outside the list goes on to the first one right of it.
    const auto next = at >= 0 ? cols.begin() + at + 1
                              : std::find_if(cols.begin(), cols.end(), [col](int c) { return c > col; });
    if (next != cols.end())
        moveTo(row, *next);
    else
        lineDone(row);
}

void BillWindow::lineDone(int row)
{
    const int next = std::min(row + 1, grdData->rows() - 1);
    moveTo(next, entryCols(next).value(0, m_config.keyCol));
}

void BillWindow::failAt(int row, int col)
{
    moveTo(row, col);
    grdData->setFocus();
}

QString BillWindow::errorText(const std::exception &e)
{
    return ::errorText(e);
}

void BillWindow::bindWindowKey(int key, QAbstractButton *button)
{
    m_windowKeys.append({key, button});
}

QAbstractButton *BillWindow::windowKeyButton(const QKeyEvent *event) const
{
    if (event->modifiers() != Qt::NoModifier)
        return nullptr;
    for (const auto &[key, button] : m_windowKeys)
        if (key == event->key() && button->isEnabled() && button->isVisible())
            return button;
    return nullptr;
}

bool BillWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && windowKeyButton(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void BillWindow::keyPressEvent(QKeyEvent *event)
{
    if (QAbstractButton *button = windowKeyButton(event)) {
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
