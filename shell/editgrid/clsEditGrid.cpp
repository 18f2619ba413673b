#include "clsEditGrid.h"

#include <QAbstractItemView>
#include <QStyle>

#include "FlexGrid.h"
#include "Gbk.h"
#include "MessageService.h"
#include "VbConv.h"
#include "modFunction.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QScopedValueRollback>
#include <QTimer>

#include <cmath>

namespace {
const QString kEscTip = QStringLiteral("按 ESC 取消输入");

bool isEnter(const QKeyEvent *k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }

// A line edit under a mask reads its separators back even when nothing was
// typed; such a box counts as empty.
QString maskText(const QLineEdit *box)
{
    const QString t = box->text();
    for (const QChar c : t)
        if (c != QLatin1Char('-') && c != QLatin1Char(' ')) {
            // A month or day left at one digit ("2028-01-5") gets its zero.
            QStringList parts = t.split(QLatin1Char('-'));
            for (int i = 1; i < parts.size(); ++i)
                if (parts[i].trimmed().size() == 1)
                    parts[i] = parts[i].trimmed().rightJustified(2, QLatin1Char('0'));
            return parts.join(QLatin1Char('-'));
        }
    return QString();
}

// A date typed with its separators ("2028-12-31", "2028/1/5") into the
// masked box: the mask puts the separators itself, so a typed one only closes
// the part being typed, a one-digit month or day getting its leading zero.
// True when the key was such a separator (it is then used up).
bool maskSeparator(QLineEdit *box, const QString &typed)
{
    if (typed.size() != 1 || !QStringLiteral("-/.").contains(typed.at(0)))
        return false;
    const QString mask = box->inputMask().section(QLatin1Char(';'), 0, 0);
    // With a selection, typing replaces it: the box clears the selected
    // digits itself, keeping those after it in their places.
    if (box->hasSelectedText())
        box->del();
    QString text = box->text();
    const int pos = box->cursorPosition();
    // The part the cursor is in: from the separator before it to the next.
    int start = pos;
    while (start > 0 && mask.at(start - 1) != QLatin1Char('-'))
        --start;
    int end = pos;
    while (end < mask.size() && mask.at(end) != QLatin1Char('-'))
        ++end;
    const QString part = text.mid(start, pos - start).trimmed();
    if (part.isEmpty() || end >= mask.size() || pos >= end)
        return true;
    text.replace(start, end - start, part.rightJustified(end - start, QLatin1Char('0')));
    box->setText(text);
    box->setCursorPosition(end + 1);
    return true;
}

QDate readDate(const QString &text)
{
    const QVariant v = FormatByType(QVariant(text.trimmed()), 4);
    return QDate::fromString(v.toString(), QStringLiteral("yyyy-MM-dd"));
}
}

clsEditGrid::clsEditGrid(QObject *parent) : QObject(parent) {}

clsEditGrid::~clsEditGrid()
{
    watchApp(false);
}

void clsEditGrid::setFindCbo(bool)
{
    // The combo editor always matches its text against its list.
}

// ---------------------------------------------------------------- binding

void clsEditGrid::BindGrid(FlexGrid *grid)
{
    if (m_grid)
        disconnect(m_grid, nullptr, this, nullptr);
    m_grid = grid;
    if (!grid)
        return;
    // The grid is only ever written by its host: no editing in place, one
    // current cell at a time.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(grid, &FlexGrid::Scrolled, this, &clsEditGrid::gridScrolled);
    for (QWidget *e : {static_cast<QWidget *>(m_text.data()), static_cast<QWidget *>(m_mask.data()),
                       static_cast<QWidget *>(m_combo.data()), static_cast<QWidget *>(m_date.data())})
        if (e)
            QWidget::setTabOrder(e, grid);
}

void clsEditGrid::BindText(QLineEdit *box)
{
    m_text = box;
    prepareLineEditor(box);
}

void clsEditGrid::BindMask(QLineEdit *box)
{
    m_mask = box;
    if (box)
        // Digits only: "#" would take a typed "-" as a sign inside the date.
        box->setInputMask(QStringLiteral("0000-00-00"));
    prepareLineEditor(box);
}

void clsEditGrid::prepareLineEditor(QLineEdit *box)
{
    if (!box)
        return;
    box->clear();
    box->setToolTip(kEscTip);
    box->hide();
    box->setFrame(false);
    box->installEventFilter(this);
    if (m_grid)
        QWidget::setTabOrder(box, m_grid);
}

void clsEditGrid::BindComBox(QComboBox *box)
{
    m_combo = box;
    if (!box)
        return;
    box->setEditable(true);
    // Enter commits the typed text; it must not add it to the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->hide();
    box->setToolTip(kEscTip);
    box->setCurrentIndex(-1);
    box->installEventFilter(this);
    if (box->lineEdit())
        box->lineEdit()->installEventFilter(this);
    // The dropped list's keys, ahead of the list's own search (which loses
    // a code typed slowly) and of its Enter (which would only choose).
    box->view()->installEventFilter(this);
    // An item taken from the list is written into the box after the list
    // has closed: it stands selected too, so that a code typed next
    // replaces it.
    connect(box, &QComboBox::activated, this, [this] {
        if (m_kind == KindCombo && m_input && m_combo && m_combo->isVisible() && m_combo->lineEdit())
            m_combo->lineEdit()->selectAll();
    });
    if (m_grid)
        QWidget::setTabOrder(box, m_grid);
}

void clsEditGrid::BindDTPicker(QDateEdit *picker)
{
    m_date = picker;
    if (!picker)
        return;
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setDateRange(QDate(1980, 1, 1), QDate(2050, 12, 30));
    picker->setCalendarPopup(true);
    picker->hide();
    picker->installEventFilter(this);
    // Closing the drop-down calendar commits the chosen date.
    if (QCalendarWidget *cal = picker->calendarWidget())
        if (QWidget *popup = cal->window(); popup && popup != picker->window())
            popup->installEventFilter(this);
}

void clsEditGrid::BindCanCommand(QAbstractButton *cancel)
{
    // Pressing it leaves an open editor alone: no commit, no refusal. It is
    // closed as the button goes down, before the button's own action (the
    // window's exit question) runs, by the mouse, Space or its Alt letter.
    if (m_cancelButton) {
        disconnect(m_cancelButton, nullptr, this, nullptr);
        m_cancelButton->removeEventFilter(this);
    }
    m_cancelButton = cancel;
    m_cancelArmed = false;
    if (cancel) {
        connect(cancel, &QAbstractButton::pressed, this, &clsEditGrid::cancelPressed);
        cancel->installEventFilter(this);
    }
}

void clsEditGrid::cancelPressed()
{
    // Pressed by the mouse: a press let go off the button is no click and
    // keeps the value typed; the release on the button closes the editor
    // (see eventFilter), before the click runs the button's action.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
        m_cancelArmed = true;
        return;
    }
    closeForCancel();
}

void clsEditGrid::closeForCancel()
{
    m_cancelArmed = false;
    QWidget *e = openEditor();
    if (m_busy || !e || !e->isVisible())
        return;
    m_input = false;
    m_cancel = false;
    m_deferred = false;
    m_pressRefused = false;
    // The focus stays where the press put it (on the button); pressed by
    // its Alt letter the keys were in the editor, and they go to the cell,
    // where the clerk is back if the exit is called off.
    QScopedValueRollback leaving(m_leaving, true);
    if (m_combo && m_kind == KindCombo)
        m_combo->hidePopup();
    const QWidget *focus = QApplication::focusWidget();
    const bool keysInEditor = focus && (focus == e || e->isAncestorOf(focus));
    HideAll();
    if (m_grid && keysInEditor)
        m_grid->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- opening

QWidget *clsEditGrid::editorOf(int kind) const
{
    switch (kind) {
    case KindText: return m_text;
    case KindCombo: return m_combo;
    case KindDate: return m_date;
    case KindMask: return m_mask;
    default: return nullptr;
    }
}

bool clsEditGrid::isEditorWidget(const QWidget *w) const
{
    for (int k = KindText; k <= KindMask; ++k) {
        const QWidget *e = editorOf(k);
        if (e && w && (w == e || e->isAncestorOf(w)))
            return true;
    }
    return false;
}

void clsEditGrid::placeEditor(QWidget *editor, int kind)
{
    if (!editor || !m_grid)
        return;
    m_row = m_grid->row();
    m_col = m_grid->col();
    editor->setFont(m_grid->font());
    const QModelIndex index = m_grid->gridModel()->index(m_row - 1, m_col);
    {
        // The editor, and a combo's list under it, lie over the cell inside
        // the grid: a cell scrolled out of sight is brought into it first.
        QScopedValueRollback guard(m_scrolling, true);
        m_grid->scrollTo(index);
    }
    const QRect cell = m_grid->visualRect(index);
    QWidget *container = editor->parentWidget();
    if (!container || !cell.isValid())
        return;
    const QPoint at = container->mapFromGlobal(m_grid->viewport()->mapToGlobal(cell.topLeft()));
    switch (kind) {
    case KindCombo:
        editor->setGeometry(at.x() - twipsToPixelsX(25), at.y() - twipsToPixelsY(50),
                            cell.width() + twipsToPixelsX(40), editor->height());
        break;
    case KindDate:
        editor->setGeometry(at.x() - twipsToPixelsX(25), at.y() - twipsToPixelsY(30),
                            cell.width() + twipsToPixelsX(30), cell.height() + twipsToPixelsY(30));
        break;
    default:
        editor->setGeometry(at.x(), at.y(), std::max(cell.width() - twipsToPixelsX(8), 1),
                            std::max(cell.height() - twipsToPixelsY(8), 1));
        break;
    }
}

void clsEditGrid::hideOthers(int kind)
{
    // One editor at a time over the grid.
    QScopedValueRollback busy(m_busy, true);
    for (int k = KindText; k <= KindMask; ++k)
        if (k != kind)
            if (QWidget *e = editorOf(k); e && e->isVisible())
                e->hide();
}

void clsEditGrid::showLineEdit(QLineEdit *box, int kind, short keyAscii, int mType, short mSize, bool mMax, bool mPlue)
{
    if (!box)
        return;
    hideOthers(kind);
    placeEditor(box, kind);
    if (keyAscii == 13) {
        box->setText(m_grid ? m_grid->textMatrix(m_row, m_col).trimmed() : QString());
        box->selectAll();
    } else if (keyAscii == 27) {
        box->clear();
    } else {
        box->setText(QString(QChar(static_cast<char16_t>(keyAscii))));
        box->setCursorPosition(1);
    }
    if (kind == KindText && m_grid) {
        switch (m_grid->colAlignment(m_col)) {
        case 1: box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter); break;
        case 7: box->setAlignment(Qt::AlignRight | Qt::AlignVCenter); break;
        case 4: box->setAlignment(Qt::AlignCenter); break;
        default: break;
        }
    }
    m_type = mType;
    m_size = mSize;
    m_max = mMax;
    m_plue = mPlue;
    m_kind = kind;
    m_input = true;
    m_cancel = false;
    watchApp(true);
    box->show();
    box->setFocus(Qt::OtherFocusReason);
    box->raise();
}

void clsEditGrid::ShowText(short keyAscii, int mType, short mSize, bool mMax, bool mPlue)
{
    showLineEdit(m_text, KindText, keyAscii, mType, mSize, mMax, mPlue);
}

void clsEditGrid::ShowMask(short keyAscii, int mType, short mSize, bool mMax, bool mPlue)
{
    showLineEdit(m_mask, KindMask, keyAscii, mType, mSize, mMax, mPlue);
}

void clsEditGrid::ShowComboBox(short keyAscii, const QStringList *vList, int mType, short mSize, bool mMax)
{
    QComboBox *box = m_combo;
    if (!box)
        return;
    hideOthers(KindCombo);
    if (vList) {
        box->clear();
        QStringList items = *vList;
        if (!items.isEmpty() && items.last().isEmpty())
            items.removeLast();
        box->addItems(items);
        box->setCurrentIndex(-1);
    }
    // The list is as wide as its longest entry, not as the column: "0001-系统
    // 管理员" must be read whole to be chosen.
    if (box->view()) {
        const QFontMetrics fm(box->view()->font());
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(box->itemText(i)));
        const int frame = 2 * box->view()->frameWidth() + fm.averageCharWidth() * 2
            + box->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        box->view()->setMinimumWidth(widest + frame);
    }
    placeEditor(box, KindCombo);
    box->show();
    box->setFocus(Qt::OtherFocusReason);
    if (keyAscii == 13) {
        box->setEditText(m_grid ? m_grid->textMatrix(m_row, m_col) : QString());
        if (box->lineEdit())
            box->lineEdit()->selectAll();
    } else if (keyAscii == 27) {
        box->setEditText(QString());
    } else {
        box->setEditText(QString(QChar(static_cast<char16_t>(keyAscii))));
        if (box->lineEdit())
            box->lineEdit()->end(false);
    }
    box->raise();
    m_type = mType;
    m_size = mSize;
    m_max = mMax;
    m_kind = KindCombo;
    m_input = true;
    m_cancel = false;
    watchApp(true);
}

void clsEditGrid::ShowDTPicker(const QString &newDate)
{
    QDateEdit *picker = m_date;
    if (!picker)
        return;
    hideOthers(KindDate);
    placeEditor(picker, KindDate);
    // The cell's own date first, then the one offered, then today.
    QDate d;
    const QString cell = m_grid ? m_grid->textMatrix(m_row, m_col).trimmed() : QString();
    if (!cell.isEmpty())
        d = readDate(cell);
    if (!d.isValid() && !newDate.trimmed().isEmpty())
        d = readDate(newDate);
    if (!d.isValid())
        d = QDate::currentDate();
    picker->setDate(d);
    picker->show();
    picker->setFocus(Qt::OtherFocusReason);
    picker->raise();
    m_kind = KindDate;
    m_input = true;
    m_cancel = false;
    watchApp(true);
}

// ---------------------------------------------------------------- ending

void clsEditGrid::HideAll()
{
    // A pending commit or a refused value keeps its editor.
    if (m_input || m_cancel)
        return;
    const bool shown = (m_text && m_text->isVisible()) || (m_mask && m_mask->isVisible())
                       || (m_combo && m_combo->isVisible()) || (m_date && m_date->isVisible());
    {
        QScopedValueRollback busy(m_busy, true);
        if (m_text) {
            m_text->clear();
            m_text->hide();
        }
        if (m_mask) {
            m_mask->clear();
            m_mask->hide();
        }
        if (m_combo) {
            m_combo->setCurrentIndex(-1);
            m_combo->hide();
        }
        if (m_date)
            m_date->hide();
    }
    watchApp(false);
    m_deferred = false;
    // When the user is moving to another control the focus goes there, not
    // back to the grid; with no editor shown there is nothing to come back
    // from (a window reloading its lines leaves the cursor where it is).
    if (shown && m_grid && m_grid->isEnabled() && !m_leaving)
        m_grid->setFocus(Qt::OtherFocusReason);
}

void clsEditGrid::CancelInput()
{
    m_cancel = true;
}

void clsEditGrid::StopInput()
{
    m_input = false;
    m_cancel = false;
    HideAll();
}

bool clsEditGrid::CommitEdit()
{
    QWidget *e = openEditor();
    if (m_busy || !e || !e->isVisible())
        return true;
    if (m_input)
        return commitInput();
    // A refused value not typed over since still stands refused.
    return !m_cancel;
}

void clsEditGrid::dropList()
{
    if (!(m_kind == KindCombo && m_input && m_combo && m_combo->isVisible() && m_combo->count() > 0))
        return;
    // The list opens on the item the box shows (the cell's value), not on
    // its first item, so Enter there keeps the value.
    QAbstractItemView *view = m_combo->view();
    const QModelIndex typed = view->currentIndex();
    m_combo->showPopup();
    int at = m_combo->findText(m_combo->currentText().trimmed(), Qt::MatchFixedString);
    if (at < 0 && typed.isValid())
        at = typed.row();
    if (at >= 0) {
        const QModelIndex index = m_combo->model()->index(at, m_combo->modelColumn(), m_combo->rootModelIndex());
        view->setCurrentIndex(index);
        view->scrollTo(index);
    }
}

QString clsEditGrid::editorText() const
{
    switch (m_kind) {
    case KindText: return m_text ? m_text->text() : QString();
    case KindMask: return m_mask ? maskText(m_mask) : QString();
    case KindCombo: return m_combo ? m_combo->currentText() : QString();
    default: return QString();
    }
}

bool clsEditGrid::commitInput()
{
    if (!m_input)
        return !m_cancel;
    QScopedValueRollback busy(m_busy, true);
    m_input = false;
    const QString raw = editorText();
    switch (m_kind) {
    case KindText:
    case KindMask:
        m_value = editorText();
        break;
    case KindCombo:
        if (m_combo) {
            const QString typed = m_combo->currentText();
            MatchComboText(m_combo);
            if (KeepUnlisted && m_combo->currentIndex() < 0 && m_combo->isEditable())
                m_combo->setEditText(typed);
        }
        m_value = editorText();
        break;
    case KindDate:
        m_value = m_date ? FormatByType(QVariant(m_date->date()), 4).toString() : QString();
        break;
    default:
        return true;
    }
    m_cancel = false;
    if (m_max && m_kind != KindDate && raw.trimmed().isEmpty() && m_grid && m_grid->cols() > 1 && m_row >= 1 && m_row < m_grid->rows()
        && m_grid->textMatrix(m_row, 1).trimmed().isEmpty()) {
        // A required cell left empty on a row that holds nothing: there is
        // nothing to take and nothing to ask, wherever the user goes next.
        m_busy = false;
        HideAll();
        return true;
    }
    bool ok = true;
    if (m_kind != KindDate)
        ok = TestFieldValue(m_value, m_grid ? m_grid->textMatrix(0, m_col) : QString(), m_type, m_size, m_max, m_plue);
    if (ok) {
        emit FinishInput(m_value, m_row, m_col);
        if (!m_cancel) {
            m_input = false;
            m_busy = false;
            HideAll();
            return true;
        }
    }
    m_input = true;
    m_cancel = true;
    showRefused();
    return false;
}

void clsEditGrid::showRefused()
{
    QScopedValueRollback busy(m_busy, true);
    switch (m_kind) {
    case KindText:
    case KindMask:
        if (QLineEdit *box = m_kind == KindText ? m_text.data() : m_mask.data()) {
            box->show();
            box->setFocus(Qt::OtherFocusReason);
            box->selectAll();
        }
        break;
    case KindCombo:
        if (m_combo) {
            m_combo->setFocus(Qt::OtherFocusReason);
            if (m_combo->lineEdit())
                m_combo->lineEdit()->selectAll();
        }
        break;
    case KindDate:
        if (m_date)
            m_date->setFocus(Qt::OtherFocusReason);
        break;
    default:
        break;
    }
}

void clsEditGrid::escape()
{
    m_input = false;
    m_cancel = false;
    HideAll();
}

// Enter in the text or masked editor.
void clsEditGrid::editorEnter()
{
    if (m_grid && m_grid->col() == 1 && editorText().isEmpty()) {
        // End of lines: the empty value is not validated, and a host moving
        // the focus away here does not commit it.
        {
            QScopedValueRollback busy(m_busy, true);
            emit OverGrdInput(m_grid->row(), m_grid->col());
        }
        m_input = false;
        if (QWidget *e = openEditor(); e && e->isVisible() && !e->hasFocus() && !m_cancel) {
            // The host has moved on; the empty editor has nothing to keep.
            QScopedValueRollback leaving(m_leaving, true);
            HideAll();
        }
        return;
    }
    commitInput();
    if (Interrupt)
        emit InterruptEvent();
    if (InterruptSetp && m_grid && (m_grid->col() == 10 || m_grid->col() == 11)
        && m_grid->rows() == m_grid->row() + 2) {
        if (m_cancel) {
            m_input = false;
            return;
        }
        m_input = true;
        emit OverGrdInput(m_grid->row(), m_grid->col());
        m_input = false;
    }
}

void clsEditGrid::gridScrolled()
{
    if (!m_input || m_scrolling || !m_grid)
        return;
    QScopedValueRollback guard(m_scrolling, true);
    // The editor follows its cell.
    if (m_grid->row() != m_row)
        m_grid->setRow(m_row);
    if (m_grid->col() != m_col)
        m_grid->setCol(m_col);
    placeEditor(openEditor(), m_kind);
    if (!m_cancel)
        commitInput();
}

// ---------------------------------------------------------------- focus

bool clsEditGrid::leaveEditor()
{
    QWidget *e = openEditor();
    if (!e || !e->isVisible())
        return true;
    if (m_input) {
        QScopedValueRollback leaving(m_leaving, true);
        return commitInput();
    }
    // Without a pending value the text editors hold the focus (a refused
    // value after the last line, or an end-of-lines Enter) until a key is
    // typed or Esc closes them; the date picker lets it go.
    return m_kind == KindDate;
}

bool clsEditGrid::pressElsewhere(QWidget *target)
{
    // The window moves the focus before the press is delivered; when that
    // move was refused, the press itself is dropped so that a button under a
    // refused value is not clicked.
    if (!m_pressRefused)
        return false;
    m_pressRefused = false;
    QWidget *e = openEditor();
    return e && target && target->window() == e->window() && !isEditorWidget(target);
}

bool clsEditGrid::focusLeaving(QWidget *editor, QFocusEvent *focus)
{
    if (m_busy || !editor->isVisible() || editor != openEditor())
        return false;
    if (focus->reason() == Qt::ActiveWindowFocusReason || focus->reason() == Qt::PopupFocusReason)
        return false;
    QWidget *now = QApplication::focusWidget();
    if (!now || isEditorWidget(now) || now->window() != editor->window())
        return false;
    if (m_cancelButton && (now == m_cancelButton || m_cancelButton->isAncestorOf(now))) {
        // The cancel button does not validate; the next control that does
        // gets the editor's value checked first.
        m_deferred = true;
        return false;
    }
    m_pressRefused = false;
    if (!leaveEditor()) {
        m_pressRefused = focus->reason() == Qt::MouseFocusReason;
        QScopedValueRollback busy(m_busy, true);
        editor->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

void clsEditGrid::focusArriving(QWidget *target, QFocusEvent *focus)
{
    QWidget *e = openEditor();
    if (!m_deferred || m_busy || !e || !e->isVisible() || isEditorWidget(target) || target->window() != e->window())
        return;
    if (focus->reason() == Qt::ActiveWindowFocusReason || focus->reason() == Qt::PopupFocusReason)
        return;
    if (m_cancelButton && (target == m_cancelButton || m_cancelButton->isAncestorOf(target)))
        return;
    m_deferred = false;
    m_pressRefused = false;
    if (!leaveEditor()) {
        m_pressRefused = focus->reason() == Qt::MouseFocusReason;
        QScopedValueRollback busy(m_busy, true);
        e->setFocus(Qt::OtherFocusReason);
    }
}

bool clsEditGrid::ownsKey(const QKeyEvent *key) const
{
    const int k = key->key();
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (hostKey && hostKey(key))
        return false;
    // Alt and a letter is a button of the window; Alt+Down drops a list.
    if (mods & Qt::AltModifier)
        return k == Qt::Key_Down || k == Qt::Key_Up;
    return (k >= Qt::Key_F1 && k <= Qt::Key_F35) || (mods & (Qt::ControlModifier | Qt::MetaModifier));
}

bool clsEditGrid::editorKey(QWidget *editor, QKeyEvent *key)
{
    if (m_busy || editor != openEditor())
        return false;
    if (key->key() == Qt::Key_Escape) {
        escape();
        return true;
    }
    if (m_kind == KindCombo && m_combo
        && ((key->key() == Qt::Key_F4 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            || ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)
                && (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier))) {
        // The cell's list, as a combo box drops its own.
        dropList();
        return true;
    }
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        // Tab leaves for the grid, which stands next in the tab order: an
        // accepted value closes the editor and the grid takes the focus.
        if (m_input) {
            commitInput();
            return true;
        }
        // Without a pending value the text editors keep the focus; the date
        // picker lets it go.
        return m_kind != KindDate;
    }
    switch (m_kind) {
    case KindText:
    case KindMask:
        if (isEnter(key)) {
            editorEnter();
            return true;
        }
        if (m_kind == KindMask && m_mask && maskSeparator(m_mask, key->text()))
            return true;
        if (key->key() != Qt::Key_Shift && key->key() != Qt::Key_Control && key->key() != Qt::Key_Alt
            && key->key() != Qt::Key_Meta)
            m_input = true;
        return false;
    case KindCombo:
    case KindDate:
        if (isEnter(key)) {
            commitInput();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Keys in the dropped list of the open combo editor: a typed code goes into
// the box and the list shows the item it names, whatever the pause between
// the keys. Enter takes that item from the list as the list's own Enter
// does (the next Enter commits the cell); a code that names no item closes
// the list with the code kept, for the cell's Enter to refuse.
bool clsEditGrid::listKey(QEvent *event)
{
    QAbstractItemView *view = m_combo->view();
    if (event->type() == QEvent::Show) {
        m_typed.clear();
        return false;
    }
    if (event->type() == QEvent::Hide) {
        // The list closed, by Escape or on its item: the box's text stands
        // selected again, so that a code typed next replaces it.
        if (m_kind == KindCombo && m_input && m_combo->isVisible() && m_combo->lineEdit())
            m_combo->lineEdit()->selectAll();
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (m_busy || m_kind != KindCombo || !m_input || !view->isVisible()
        || (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) != Qt::NoModifier)
        return false;
    const bool enter = isEnter(key) && !view->currentIndex().isValid() && !m_typed.isEmpty();
    const bool back = key->key() == Qt::Key_Backspace;
    const QString text = key->text();
    const bool typed = !isEnter(key) && !back && text.size() == 1 && text.at(0).isPrint();
    if (!enter && !back && !typed)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        key->accept();
        return true;
    }
    if (enter) {
        m_combo->hidePopup();
        m_combo->setEditText(m_typed);
        return true;
    }
    if (back)
        m_typed.chop(1);
    else
        m_typed += text;
    followTyped();
    return true;
}

void clsEditGrid::followTyped()
{
    // The item whose code is the typed text, else the first one beginning with it.
    const QString typed = m_typed.trimmed();
    int found = -1;
    if (!typed.isEmpty()) {
        for (int i = 0; i < m_combo->count() && found < 0; ++i) {
            const QString item = m_combo->itemText(i).trimmed();
            const QString code = item.contains(QLatin1Char('-')) ? GetItemCode(item) : item.toUpper();
            if (code == typed.toUpper())
                found = i;
        }
        for (int i = 0; i < m_combo->count() && found < 0; ++i)
            if (m_combo->itemText(i).trimmed().startsWith(typed, Qt::CaseInsensitive))
                found = i;
    }
    m_combo->setEditText(m_typed);
    QAbstractItemView *view = m_combo->view();
    const QModelIndex index =
        found < 0 ? QModelIndex() : m_combo->model()->index(found, m_combo->modelColumn(), m_combo->rootModelIndex());
    view->setCurrentIndex(index);
    if (index.isValid())
        view->scrollTo(index);
}

bool clsEditGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cancelButton && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (m_cancelArmed && me->button() == Qt::LeftButton && m_cancelButton->rect().contains(me->position().toPoint()))
            closeForCancel();
        m_cancelArmed = false;
        return false;
    }
    if (watched == m_cancelButton)
        return false;
    // The list's keys arrive once: through the application's filter while an
    // editor is open (which then takes them), else through the list's own.
    if (m_combo && watched == m_combo->view() && listKey(event))
        return true;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (QWidget *w = qobject_cast<QWidget *>(watched); w && !m_busy && isEditorWidget(w)) {
            QWidget *e = openEditor();
            if (e && e->isVisible() && (w == e || e->isAncestorOf(w)) && ownsKey(static_cast<QKeyEvent *>(event))) {
                // The key comes to the editor as a key press instead.
                event->accept();
                return true;
            }
        }
        break;
    case QEvent::KeyPress:
        if (QWidget *w = qobject_cast<QWidget *>(watched); w && isEditorWidget(w)) {
            QWidget *e = openEditor();
            if (e && (w == e || e->isAncestorOf(w)))
                return editorKey(e, static_cast<QKeyEvent *>(event));
        }
        break;
    case QEvent::FocusOut:
        if (QWidget *w = qobject_cast<QWidget *>(watched); w && isEditorWidget(w)) {
            QWidget *e = openEditor();
            if (e && (w == e || e->isAncestorOf(w)))
                return focusLeaving(e, static_cast<QFocusEvent *>(event));
        }
        break;
    case QEvent::FocusIn:
        if (m_deferred && watched->isWidgetType())
            focusArriving(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_watchingApp && watched->isWidgetType())
            return pressElsewhere(static_cast<QWidget *>(watched));
        break;
    case QEvent::Hide:
        // The date picker's drop-down calendar closed.
        if (m_date && m_kind == KindDate && m_input && m_date->calendarWidget()
            && watched == m_date->calendarWidget()->window() && watched != m_date->window()) {
            QTimer::singleShot(0, this, [this] {
                if (m_kind == KindDate && m_input && m_date && m_date->isVisible())
                    commitInput();
            });
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void clsEditGrid::watchApp(bool on)
{
    // Presses on other controls are watched while an editor is open, so a
    // refused value keeps a click from reaching its button.
    if (on)
        m_deferred = false;
    if (on == m_watchingApp || !qApp)
        return;
    m_watchingApp = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// ---------------------------------------------------------------- validation

namespace {
bool readsAsDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    static const char *const formats[] = {
        "yyyy-M-d", "yyyy/M/d", "yyyy.M.d",
        "yyyy-M-d H:m", "yyyy/M/d H:m", "yyyy-M-d H:m:s", "yyyy/M/d H:m:s", "yyyy-MM-ddTHH:mm:ss",
    };
    for (const char *f : formats)
        if (QDateTime::fromString(t, QLatin1String(f)).isValid()
            || QDate::fromString(t, QLatin1String(f)).isValid())
            return true;
    return false;
}

bool refuse(const QString &text, int icon)
{
    Msg::box(text, Msg::OK, icon, QStringLiteral("提示"));
    return false;
}
}

bool TestFieldValue(QString &text, const QString &caption, int kind, short size, bool required, bool noNegatives)
{
    const QString quoted = QStringLiteral("‘") + caption;
    // Blanks alone are no value: a required code of "   " is as missing as "".
    if (text.trimmed().isEmpty() && caption != QStringLiteral("备注") && required)
        return refuse((size >= 0 ? QStringLiteral("请填写") : QStringLiteral("请选择")) + quoted + QStringLiteral("’"),
                      Msg::Information);
    if (kind == 1) {
        const qsizetype limit = size > 0 ? size : 99999999;
        if (Gbk::encode(text).size() > limit)
            return refuse(quoted + QStringLiteral("’最长不能超过") + QString::number(size) + QStringLiteral("个字节数..."),
                          Msg::Information);
        return true;
    }
    if (kind == 5) {
        if (readsAsDate(text))
            return true;
        return refuse(quoted + QStringLiteral("’时间格式不合法！"), Msg::Information);
    }
    if (!required && text.trimmed().isEmpty()) {
        text = QStringLiteral("0");
        return true;
    }
    // One reading of numbers for the field test, the grid sums and the browse
    // filter: what it cannot read exactly is refused here, at entry.
    const NumberRead n = readNumber(text);
    if (n.status == NumberRead::Invalid)
        return refuse(quoted + QStringLiteral("’输入数据不合法..."), Msg::Exclamation);
    struct Bound {
        int kind;
        int64_t max;
        const char *message;
    };
    static const Bound bounds[] = {
        {2, 21000000, "’不能大于 21000000"},
        {3, 99999999, "’不能大于99999999 "},
        {4, 255, "’不能大于255."},
        {6, 31, "’不能大于31"},
        {7, 100, "’不能大于100"},
    };
    for (const Bound &b : bounds)
        if (b.kind == kind && !n.negative && (n.status == NumberRead::TooLarge || n.value > Money::fromInt(b.max)))
            return refuse(quoted + QString::fromUtf8(b.message), Msg::Exclamation);
    if (n.negative && noNegatives && (n.status == NumberRead::TooLarge || n.value < Money()))
        return refuse(quoted + QStringLiteral("’不能为负数"), Msg::Exclamation);
    // Past an amount's range nothing downstream could hold the number.
    if (n.status == NumberRead::TooLarge)
        return refuse(quoted + QStringLiteral("’输入数据不合法..."), Msg::Exclamation);
    return true;
}
