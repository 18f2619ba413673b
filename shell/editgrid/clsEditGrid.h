#pragma once
// The in-grid editor: a window's grid is never edited in place. The host binds
// its grid and up to four ordinary input controls lying in the grid's parent;
// on a typed key or a double-click it asks for one of them to be opened over
// the current cell. The value typed there is validated and handed to the host
// through FinishInput; the host writes the cell or refuses with CancelInput,
// which keeps the editor open on the refused value.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class FlexGrid;
class QAbstractButton;
class QComboBox;
class QDateEdit;
class QFocusEvent;
class QKeyEvent;
class QLineEdit;
class QWidget;

class clsEditGrid : public QObject {
    Q_OBJECT
public:
    // Open editor kinds (editorKind()).
    enum Kind { KindNone = 0, KindText = 1, KindCombo = 2, KindDate = 3, KindMask = 4 };

    explicit clsEditGrid(QObject *parent = nullptr);
    ~clsEditGrid() override;

    void setFindCbo(bool find);                 // FindCbo: accepted, ignored
    void BindGrid(FlexGrid *grid);
    void BindText(QLineEdit *box);
    void BindMask(QLineEdit *box);             // masked box: QLineEdit with mask "####-##-##"
    void BindComBox(QComboBox *box);           // editable combo
    void BindDTPicker(QDateEdit *picker);
    void BindCanCommand(QAbstractButton *cancel);
    void ShowText(short keyAscii, int mType, short mSize, bool mMax, bool mPlue);
    void ShowMask(short keyAscii, int mType, short mSize, bool mMax, bool mPlue);
    // vList replaces the combo's items (a trailing empty slot is not shown);
    // nullptr keeps the list the host has filled.
    void ShowComboBox(short keyAscii, const QStringList *vList, int mType, short mSize, bool mMax);
    void ShowDTPicker(const QString &newDate);
    void HideAll();
    void CancelInput();
    void StopInput();
    // Commits a value still in the open editor, as leaving it would: true when
    // nothing was pending or the value was taken; false when it was refused
    // (its message shown, the editor kept on it). A button's mnemonic does not
    // move the focus, so the host calls this before the button's action.
    bool CommitEdit();
    // Drops the open combo editor's list down, as F4 or Alt+Down in a combo
    // box does; nothing when the open editor holds no list. While it is down
    // a typed code goes into the box and the list follows it to its item.
    void dropList();
    bool Interrupt = false;
    bool InterruptSetp = false;
    // A combo text that matches no item is handed to the host as typed (the
    // host tests it and gives its own message) instead of being emptied.
    bool KeepUnlisted = false;
    // While an editor is open the keys typed into it are its own: an F-key
    // or a Ctrl key never reaches a menu shortcut of the main window (the
    // window's Alt letters still do). A host that keeps a key for itself or
    // for the main window even then (the counter's F2) says so here.
    std::function<bool(const QKeyEvent *key)> hostKey;
    // read-only state (tests and hosts)
    int editorKind() const { return m_kind; }
    bool isInputting() const { return m_input; }
    bool isCancelled() const { return m_cancel; }
    int editRow() const { return m_row; }
    int editCol() const { return m_col; }

signals:
    void FinishInput(QString &strReturn, int row, int col);   // direct connection; host may change strReturn or call CancelInput()
    void OverGrdInput(int mRow, int mCol);
    void InterruptEvent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Empties, hides and hooks a text or masked editor.
    void prepareLineEditor(QLineEdit *box);
    QWidget *editorOf(int kind) const;
    QWidget *openEditor() const { return editorOf(m_kind); }
    bool isEditorWidget(const QWidget *w) const;   // one of the editors or inside one
    void placeEditor(QWidget *editor, int kind);
    void hideOthers(int kind);
    void showLineEdit(QLineEdit *box, int kind, short keyAscii, int mType, short mSize, bool mMax, bool mPlue);
    QString editorText() const;
    bool commitInput();                  // false when the value was refused
    void showRefused();
    void editorEnter();
    void escape();
    void gridScrolled();
    bool leaveEditor();                  // true: the focus may leave the open editor
    bool editorKey(QWidget *editor, QKeyEvent *key);
    // A key typed into the open editor that no shortcut may take from it.
    bool ownsKey(const QKeyEvent *key) const;
    // The bound cancel button is being pressed: the open editor closes as
    // it is, nothing committed or checked.
    void cancelPressed();
    void closeForCancel();
    bool focusLeaving(QWidget *editor, QFocusEvent *focus);
    void focusArriving(QWidget *target, QFocusEvent *focus);
    bool pressElsewhere(QWidget *target);
    void watchApp(bool on);
    // A key in the combo editor's dropped list; true when it was used.
    bool listKey(QEvent *event);
    void followTyped();

    QPointer<FlexGrid> m_grid;
    QPointer<QLineEdit> m_text;
    QPointer<QLineEdit> m_mask;
    QPointer<QComboBox> m_combo;
    QPointer<QDateEdit> m_date;
    QPointer<QAbstractButton> m_cancelButton;
    // A mouse press on the cancel button closes the editor only once it
    // ends on the button as a click.
    bool m_cancelArmed = false;

    int m_kind = KindNone;
    QString m_value;
    bool m_input = false;
    bool m_cancel = false;
    int m_row = 0;
    int m_col = 0;
    int m_type = 0;
    short m_size = 0;
    bool m_max = false;
    bool m_plue = false;
    bool m_busy = false;        // a commit, hide or end-of-lines event is running
    bool m_leaving = false;     // the focus is on its way to another control
    bool m_scrolling = false;
    bool m_watchingApp = false;
    bool m_pressRefused = false; // the press that tried to take the focus is dropped
    bool m_deferred = false;     // the focus went to the cancel button; the value is not checked yet
    QString m_typed;             // the code typed since the combo's list dropped down
};

// Field validation; shows its own message, title "提示".
bool TestFieldValue(QString &text, const QString &caption, int kind, short size, bool required, bool noNegatives);
