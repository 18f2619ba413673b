// The in-grid editor over a small host window, and field validation. Widgets
// run offscreen with scripted message boxes.
#include "FlexGrid.h"
#include "MessageService.h"
#include "clsEditGrid.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QtTest>
#include <functional>

namespace {
// A bill-like window: code (text, required), quantity (number, optional, no
// negatives), unit (combo), expiry (date picker), batch date (masked box),
// remark (text, "备注"), with a save and a cancel button.
class Host : public QWidget {
public:
    // Builds the window and wires its three sides: the grid asks for an editor through open(), the
    // editor hands values back through FinishInput, and each event a test cares about lands in
    // log. The editors are children of the same widget as the grid, because they are placed over
    // cells in that widget's coordinates.
    Host()
    {
        resize(700, 420);
        grid = new FlexGrid(this);
        // The grid ends at y = 310 and the buttons start at 330, so a click on a button can never
        // land on a cell.
        grid->setGeometry(10, 10, 660, 300);
        grid->setCols(7);
        grid->setRows(4);
        const QStringList heads = {QStringLiteral("序号"), QStringLiteral("药品编码"), QStringLiteral("数量"),
                                   QStringLiteral("单位"), QStringLiteral("有效期"), QStringLiteral("批号日期"),
                                   QStringLiteral("备注")};
        for (int c = 0; c < heads.size(); ++c) {
            // The caption in row 0 is what refusals quote, so the texts expected in
            // refusedValueKeepsEditorOpen depend on these headings: column 2 gives ‘数量’不能为负数.
            grid->setTextMatrix(0, c, heads[c]);
            grid->setColWidth(c, 1300);
        }
        grid->setColAlignment(2, 7);
        txt = new QLineEdit(this);
        msk = new QLineEdit(this);
        cbo = new QComboBox(this);
        // Tests type codes such as "02" into this box, which a combo with a fixed list would not
        // take as text.
        cbo->setEditable(true);
        cbo->addItems({QStringLiteral("01-片"), QStringLiteral("02-盒")});
        dtp = new QDateEdit(this);
        // The ampersand makes Alt+S press this button; editorKeysReachNoMenuItem relies on it.
        // Alt+E does the same for the cancel button below.
        save = new QPushButton(QStringLiteral("保存(&S)"), this);
        save->setGeometry(10, 330, 80, 30);
        cancel = new QPushButton(QStringLiteral("退出(&E)"), this);
        cancel->setGeometry(100, 330, 80, 30);
        eg.BindGrid(grid);
        eg.BindText(txt);
        eg.BindMask(msk);
        eg.BindComBox(cbo);
        eg.BindDTPicker(dtp);
        eg.BindCanCommand(cancel);
        // The signal passes its key code by reference, so a handler could change it. This one only
        // reads it and leaves the code as it came.
        QObject::connect(grid, &FlexGrid::KeyPress, this, [this](short &k) { open(k); });
        QObject::connect(grid, &FlexGrid::DblClick, this, [this] {
            // A double-click is passed on as Enter (13), which opens the editor on the cell's own
            // text; a printable code would start a new text with that character.
            short k = 13;
            open(k);
        });
        QObject::connect(&eg, &clsEditGrid::FinishInput, this, [this](QString &v, int r, int c) {
            // Logged before the callback runs, so the entry shows the value as the editor
            // delivered it, even when the callback changes or refuses it.
            log << QStringLiteral("finish %1@%2,%3").arg(v).arg(r).arg(c);
            if (onFinish)
                onFinish(v, r, c);
            else
                grid->setTextMatrix(r, c, v);
        });
        QObject::connect(&eg, &clsEditGrid::OverGrdInput, this, [this](int r, int c) {
            log << QStringLiteral("over %1,%2").arg(r).arg(c);
            if (onOver)
                onOver();
        });
        QObject::connect(&eg, &clsEditGrid::InterruptEvent, this, [this] {
            log << QStringLiteral("interrupt");
            // The flag is lowered as soon as the event arrives, so one raised Interrupt stands for
            // one event.
            eg.Interrupt = false;
        });
        QObject::connect(save, &QPushButton::clicked, this, [this] { log << QStringLiteral("save"); });
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { log << QStringLiteral("cancel"); });
        // A menu item of the frame the window lies in, by its keys.
        for (const QKeySequence &k : {QKeySequence(Qt::Key_F4), QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_F3),
                                      QKeySequence(Qt::CTRL | Qt::Key_J), QKeySequence(Qt::CTRL | Qt::Key_F4)}) {
            auto *item = new QAction(this);
            // The action belongs to the host window and has the default window-wide shortcut, so
            // it fires while any control of the active window holds the focus, an editor included.
            // A key that slips past the editor therefore shows up in the log, for example as "menu
            // F2".
            item->setShortcut(k);
            addAction(item);
            QObject::connect(item, &QAction::triggered, this, [this, k] { log << QStringLiteral("menu ") + k.toString(); });
        }
    }

    // Picks the editor by the current column. The arguments after the key are the value kind, the
    // size limit, whether a value is required and, for text and masked boxes, whether negatives
    // are refused. Column 1 is thus a required text of at most 13 bytes, column 2 an optional
    // number that may not be negative.
    void open(short k)
    {
        switch (grid->col()) {
        case 1: eg.ShowText(k, 1, 13, true, false); break;
        case 2: eg.ShowText(k, 2, 0, false, true); break;
        // The null list keeps the items filled in the constructor. A size of -1 turns the wording
        // for an empty value from 请填写 (fill in) to 请选择 (choose).
        case 3: eg.ShowComboBox(k, nullptr, 1, -1, true); break;
        case 4: eg.ShowDTPicker(newDate); break;
        case 5: eg.ShowMask(k, 5, 0, true, false); break;
        // Also serves columns a test adds later: interruptAndInterruptSetp widens the grid to 12
        // columns and types into column 10 through this branch.
        default: eg.ShowText(k, 1, 20, true, false); break;
        }
    }

    // Puts the grid on a cell and gives it the focus.
    void at(int r, int c)
    {
        grid->setRow(r);
        grid->setCol(c);
        grid->setFocus();
    }

    // Grid rows count the heading as row 0 but the model does not, hence r - 1: cell (1, 2) is
    // model index (0, 2). The point is in viewport coordinates, so mouse events using it must go
    // to grid->viewport().
    QPoint cellCentre(int r, int c) const { return grid->visualRect(grid->gridModel()->index(r - 1, c)).center(); }

    // The controls are children of this window and are deleted by its QWidget base. The member eg
    // is destroyed before that, while the widgets bound to it still exist.
    FlexGrid *grid;
    QLineEdit *txt, *msk;
    QComboBox *cbo;
    QDateEdit *dtp;
    QPushButton *save, *cancel;
    clsEditGrid eg;
    // Date offered to ShowDTPicker for a cell holding none; left empty, the picker starts on
    // today.
    QString newDate;
    // Everything that happened, in order. Tests compare the whole list, so an unexpected event
    // fails them just as an absent one does.
    QStringList log;
    // Replaces the default write to the cell when set. It may refuse by calling eg.CancelInput()
    // before it returns.
    std::function<void(QString &, int, int)> onFinish;
    std::function<void()> onOver;
};

// Return means something different by receiver: on the grid it opens an editor, in an editor it
// commits, in a dropped list it takes the item.
void enter(QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }
}

// Qt Test runs init() before and cleanup() after every test function and every data row, so each
// starts with a new window, an empty log and no recorded messages. Each test drives the editor by
// key and mouse events and then checks the log, the scripted messages, the cell text and the
// focus.
class TestEditGrid : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void gridSignalsAndNoEditingInPlace();
    void maskedDateTakesSeparators_data();
    void maskedDateTakesSeparators();
    void comboListFitsItsTexts();
    void maskedDateCorrections_data();
    void maskedDateCorrections();
    void typedLetterOpensTextEditor();
    void doubleClickOpensWithTrimmedTextSelected();
    void refusedValueKeepsEditorOpen_data();
    void refusedValueKeepsEditorOpen();
    void hostRefusalAndCancelButton();
    void leavingByClickCommits();
    void enterOnEmptyFirstColumnEndsLines();
    void optionalBlankNumberReachesHostAsZero();
    void escapeClosesWithoutEvent();
    void interruptAndInterruptSetp();
    void hideAllAndStopInput();
    void scrollingWithPendingValue();
    void datePicker_data();
    void datePicker();
    void datePickerCalendarCommits();
    void tabCommitsToGrid();
    void comboMatchesItsList();
    void droppedListChoosesByTypedCode();
    void listKeyDropsTheCellsList_data();
    void listKeyDropsTheCellsList();
    void codeTypedAfterAListChoiceReplacesIt_data();
    void codeTypedAfterAListChoiceReplacesIt();
    void editorKeysReachNoMenuItem_data();
    void editorKeysReachNoMenuItem();
    void cancelButtonLeavesTheEditorAlone_data();
    void cancelButtonLeavesTheEditorAlone();
    void abandonedCancelPressKeepsTheValue();

    void testFieldValue_data();
    void testFieldValue();

private:
    Host *host = nullptr;
    Msg::Script *script = nullptr;
};

void TestEditGrid::init()
{
    // Made before the window and deleted after it, so message boxes are scripted for the window's
    // whole life and none can stop the run waiting for an answer.
    script = new Msg::Script;
    host = new Host;
    host->show();
    host->activateWindow();
    // Focus checks and shortcuts work only in the active window, so no test may begin before
    // activation has arrived.
    QVERIFY(QTest::qWaitForWindowActive(host));
}

void TestEditGrid::cleanup()
{
    // The window goes first: closing it can still move the focus while an editor is open, and the
    // script must be there for whatever that sets off.
    delete host;
    host = nullptr;
    delete script;
    script = nullptr;
}

void TestEditGrid::gridSignalsAndNoEditingInPlace()
{
    FlexGrid *g = host->grid;
    // Drops only the host's own KeyPress handler, so the keys below are recorded and open no
    // editor. The DblClick handler stays connected.
    QObject::disconnect(g, &FlexGrid::KeyPress, host, nullptr);
    QList<short> typed;
    QObject::connect(g, &FlexGrid::KeyPress, host, [&](short &k) {
        typed << k;
        // Zeroes the code through the reference, after it has been recorded.
        k = 0;
    });
    int dbl = 0;
    QObject::connect(g, &FlexGrid::DblClick, host, [&] { ++dbl; });
    host->at(1, 1);
    QTest::keyClicks(g, QStringLiteral("b"));
    QTest::keyClick(g, Qt::Key_Return);
    QTest::keyClick(g, Qt::Key_Escape);
    QTest::keyClick(g, Qt::Key_F2);
    // Four keys were sent but three codes arrive: the letter, Enter as 13 and Escape as 27. F2
    // raises no KeyPress, and so cannot open an editor either.
    QCOMPARE(typed, (QList<short>{'b', 13, 27}));
    // The view opens no editor of its own.
    QVERIFY(g->viewport()->findChildren<QWidget *>().isEmpty());
    QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!(g->gridModel()->flags(g->gridModel()->index(0, 1)) & Qt::ItemIsEditable));
    // The host's handler still opens its text box on this double-click. That box is a child of the
    // host, so the viewport must remain without child widgets.
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, host->cellCentre(1, 2));
    QCOMPARE(dbl, 1);
    QVERIFY(g->viewport()->findChildren<QWidget *>().isEmpty());
}

void TestEditGrid::typedLetterOpensTextEditor()
{
    host->at(2, 1);
    QTest::keyClicks(host->grid, QStringLiteral("a"));
    QVERIFY(host->txt->isVisible());
    QVERIFY(host->txt->hasFocus());
    // The typed key becomes the whole text with the cursor behind it and nothing selected. Were
    // the "a" selected, the next key would replace it and the result could not be "a01".
    QCOMPARE(host->txt->text(), QStringLiteral("a"));
    QCOMPARE(host->txt->cursorPosition(), 1);
    QVERIFY(!host->txt->hasSelectedText());
    QCOMPARE(host->eg.editorKind(), int(clsEditGrid::KindText));
    QVERIFY(host->eg.isInputting());
    QCOMPARE(host->eg.editRow(), 2);
    QCOMPARE(host->eg.editCol(), 1);
    // Over the cell, in the grid's container.
    const QRect cell = host->grid->visualRect(host->grid->gridModel()->index(1, 1));
    // visualRect() answers in viewport coordinates while the box's position is relative to the
    // host, so the corner has to be mapped before the two can be compared.
    const QPoint cellAt = host->grid->viewport()->mapTo(host, cell.topLeft());
    QCOMPARE(host->txt->pos(), cellAt);
    // Two pixels either way leave room for the grid line and frame; the width is not meant to
    // match exactly.
    QVERIFY(qAbs(host->txt->width() - cell.width()) <= 2);

    QTest::keyClicks(host->txt, QStringLiteral("01"));
    enter(host->txt);
    QCOMPARE(host->log, QStringList{QStringLiteral("finish a01@2,1")});
    QCOMPARE(host->grid->textMatrix(2, 1), QStringLiteral("a01"));
    QVERIFY(!host->txt->isVisible());
    QVERIFY(host->grid->hasFocus());
    QVERIFY(script->shown().isEmpty());
}

void TestEditGrid::doubleClickOpensWithTrimmedTextSelected()
{
    // The blanks around the number show that the editor trims the cell text when it opens.
    host->grid->setTextMatrix(1, 2, QStringLiteral("  12.5 "));
    host->grid->setFocus();
    QTest::mouseDClick(host->grid->viewport(), Qt::LeftButton, {}, host->cellCentre(1, 2));
    QVERIFY(host->txt->isVisible());
    QCOMPARE(host->txt->text(), QStringLiteral("12.5"));
    // All of it is selected, so the first key typed replaces the old value, unlike opening by a
    // letter, where typing goes on behind it.
    QCOMPARE(host->txt->selectedText(), QStringLiteral("12.5"));
    // The quantity column is right-aligned, and so is its editor.
    QCOMPARE(host->txt->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

void TestEditGrid::refusedValueKeepsEditorOpen_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::newRow("not a number") << 2 << "x" << "‘数量’输入数据不合法..." << int(Msg::Exclamation);
    QTest::newRow("negative") << 2 << "-1" << "‘数量’不能为负数" << int(Msg::Exclamation);
    // Fourteen ASCII letters are 14 bytes, one more than the 13 that open() allows for column 1.
    QTest::newRow("too long") << 1 << "ABCDEFGHIJKLMN" << "‘药品编码’最长不能超过13个字节数..." << int(Msg::Information);
    // Eight digits fill the mask completely, yet 2023 is not a leap year: the refusal comes from
    // the calendar check, not from an incomplete box.
    QTest::newRow("masked date") << 5 << "20230229" << "‘批号日期’时间格式不合法！" << int(Msg::Information);
}

void TestEditGrid::refusedValueKeepsEditorOpen()
{
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, icon);
    host->at(1, col);
    // The first character goes to the grid and opens the editor, the rest go to the box. For "x"
    // the rest is empty and nothing more is typed.
    QTest::keyClicks(host->grid, typed.left(1));
    QLineEdit *box = col == 5 ? host->msk : host->txt;
    QVERIFY(box->hasFocus());
    QTest::keyClicks(box, typed.mid(1));
    // displayText() includes the dashes of the masked box, which is how the selection is compared
    // further down.
    const QString shownValue = box->displayText();
    enter(box);
    QCOMPARE(script->texts(), QStringList{message});
    QCOMPARE(script->shown().at(0).icon, icon);
    QCOMPARE(script->shown().at(0).title, QStringLiteral("提示"));
    // A value that fails the field check never reaches the host, so no "finish" is logged; that
    // differs from a refusal by the host itself.
    QVERIFY(host->log.isEmpty());
    QVERIFY(box->isVisible());
    QVERIFY(box->hasFocus());
    QCOMPARE(box->selectedText(), shownValue);
    QVERIFY(host->eg.isCancelled());
    QVERIFY(host->eg.isInputting());

    // A click on another control validates again and is dropped.
    QTest::mouseClick(host->save, Qt::LeftButton);
    QCOMPARE(script->texts(), (QStringList{message, message}));
    // The press on the save button set off the second check and was then swallowed: no "save" is
    // logged, so the button's action cannot run on a line with a bad value.
    QCOMPARE(host->log, QStringList());
    QVERIFY(box->hasFocus());

    // A good value goes through.
    box->selectAll();
    // 2024 is a leap year, so the 29th of February passes here; "5" is acceptable both as a code
    // and as a quantity.
    QTest::keyClicks(box, col == 5 ? QStringLiteral("20240229") : QStringLiteral("5"));
    enter(box);
    QCOMPARE(host->log.size(), 1);
    QVERIFY(host->log.at(0).startsWith(QStringLiteral("finish ")));
    QVERIFY(!box->isVisible());
    QVERIFY(!host->eg.isCancelled());
}

void TestEditGrid::hostRefusalAndCancelButton()
{
    // Refuses every value and writes nothing, as a host does when a value is well formed but wrong
    // for its data.
    host->onFinish = [this](QString &, int, int) { host->eg.CancelInput(); };
    host->at(1, 2);
    QTest::keyClicks(host->grid, QStringLiteral("7"));
    enter(host->txt);
    QCOMPARE(host->log, QStringList{QStringLiteral("finish 7@1,2")});
    QVERIFY(host->txt->isVisible());
    QCOMPARE(host->txt->selectedText(), QStringLiteral("7"));
    QVERIFY(host->eg.isCancelled());

    // Any other control makes the host look at the value again.
    QTest::mouseClick(host->save, Qt::LeftButton);
    // Enter caused the first entry and the press on save the second. There is no "save" between or
    // after them, since the refused press is dropped.
    QCOMPARE(host->log, (QStringList{QStringLiteral("finish 7@1,2"), QStringLiteral("finish 7@1,2")}));
    QVERIFY(host->txt->isVisible());

    // The cancel button neither commits nor refuses: the refused value is
    // dropped with its editor, the cell as it was.
    QTest::mouseClick(host->cancel, Qt::LeftButton);
    // mid(2) skips the two earlier "finish" entries. A third one here would mean that the cancel
    // button had committed the value.
    QCOMPARE(host->log.mid(2), QStringList{QStringLiteral("cancel")});
    QVERIFY(script->shown().isEmpty());
    QVERIFY(!host->txt->isVisible());
    QVERIFY(!host->eg.isInputting() && !host->eg.isCancelled());
    QCOMPARE(host->grid->textMatrix(1, 2), QString());
    // With the editor closed nothing is pending any more, so the same click that was swallowed
    // above now goes through.
    QTest::mouseClick(host->save, Qt::LeftButton);
    QCOMPARE(host->log.mid(3), QStringList{QStringLiteral("save")});
}

void TestEditGrid::leavingByClickCommits()
{
    host->at(1, 2);
    QTest::keyClicks(host->grid, QStringLiteral("4"));
    QTest::mouseClick(host->save, Qt::LeftButton);
    // The order matters: the value is committed when the press takes the focus away, the button's
    // action runs on release. A save action therefore finds the cell already written.
    QCOMPARE(host->log, (QStringList{QStringLiteral("finish 4@1,2"), QStringLiteral("save")}));
    QVERIFY(!host->txt->isVisible());
    // The focus stays where the user clicked; only a commit by Enter or Tab returns it to the
    // grid.
    QVERIFY(host->save->hasFocus());

    // Moving the focus from code commits as well.
    host->at(2, 2);
    QTest::keyClicks(host->grid, QStringLiteral("6"));
    host->save->setFocus();
    QCOMPARE(host->log.last(), QStringLiteral("finish 6@2,2"));
    QVERIFY(!host->txt->isVisible());
    QVERIFY(host->save->hasFocus());
}

void TestEditGrid::enterOnEmptyFirstColumnEndsLines()
{
    // Moves on to the save button as a bill would at the end of its lines. The editor must not
    // pull the focus back to the grid afterwards.
    host->onOver = [this] { host->save->setFocus(); };
    host->at(3, 1);
    QTest::keyClick(host->grid, Qt::Key_Return);
    QVERIFY(host->txt->isVisible());
    QCOMPARE(host->txt->text(), QString());
    enter(host->txt);
    // Not validated although the code is required, and no value reaches the host.
    QCOMPARE(host->log, QStringList{QStringLiteral("over 3,1")});
    QVERIFY(script->shown().isEmpty());
    QVERIFY(host->save->hasFocus());
    QVERIFY(!host->eg.isInputting());
    QVERIFY(!host->txt->isVisible());
    // The button shows it holds the cursor (what the style reads to draw
    // its focus mark), though no Tab put it there.
    QStyleOption look;
    // initFrom() takes the focus from the widget and the keyboard-focus mark from its window. Qt
    // sets that mark for Tab and similar moves but not for a plain setFocus(), so finding it here
    // shows that the editor sets it.
    look.initFrom(host->save);
    QVERIFY(look.state & QStyle::State_HasFocus);
    QVERIFY(look.state & QStyle::State_KeyboardFocusChange);
}

void TestEditGrid::optionalBlankNumberReachesHostAsZero()
{
    host->at(2, 2);
    QTest::keyClick(host->grid, Qt::Key_Return);
    enter(host->txt);
    // The quantity is optional, so blank is accepted, but it is turned into "0" before the host
    // sees it. Code that sums the column never meets an empty entered quantity.
    QCOMPARE(host->log, QStringList{QStringLiteral("finish 0@2,2")});
    QCOMPARE(host->grid->textMatrix(2, 2), QStringLiteral("0"));
}

void TestEditGrid::escapeClosesWithoutEvent()
{
    host->at(1, 1);
    QTest::keyClicks(host->grid, QStringLiteral("x"));
    QTest::keyClick(host->txt, Qt::Key_Escape);
    QVERIFY(!host->txt->isVisible());
    QVERIFY(host->grid->hasFocus());
    // The typed "x" is dropped without any check or event; the host is not told that an editor was
    // open.
    QVERIFY(host->log.isEmpty());
    QVERIFY(!host->eg.isInputting());
}

void TestEditGrid::interruptAndInterruptSetp()
{
    host->onFinish = [this](QString &v, int r, int c) {
        host->grid->setTextMatrix(r, c, v);
        // Raised while FinishInput is being handled. The editor looks at the flag once the handler
        // returns and then emits InterruptEvent, which is why "interrupt" follows "finish" in the
        // log.
        host->eg.Interrupt = true;
    };
    host->at(1, 2);
    QTest::keyClicks(host->grid, QStringLiteral("3"));
    enter(host->txt);
    QCOMPARE(host->log, (QStringList{QStringLiteral("finish 3@1,2"), QStringLiteral("interrupt")}));
    QVERIFY(!host->eg.Interrupt);

    // On the last line's tenth column, Enter also ends the lines.
    host->log.clear();
    // Back to the default handler, which writes the cell.
    host->onFinish = nullptr;
    host->grid->setCols(12);
    host->grid->setRows(3);
    host->eg.InterruptSetp = true;
    host->at(1, 10);
    QTest::keyClicks(host->grid, QStringLiteral("8"));
    enter(host->txt);
    // The value is handed over first and the end of the lines reported second, so a host reacting
    // to "over" already has the last cell filled.
    QCOMPARE(host->log, (QStringList{QStringLiteral("finish 8@1,10"), QStringLiteral("over 1,10")}));
    QVERIFY(!host->eg.isInputting());
}

void TestEditGrid::hideAllAndStopInput()
{
    host->at(1, 2);
    QTest::keyClicks(host->grid, QStringLiteral("3"));
    // HideAll() does not touch an editor with a value in progress; only StopInput() below throws
    // it away. A host can call HideAll() without losing what is being typed.
    host->eg.HideAll();
    QVERIFY(host->txt->isVisible());
    QCOMPARE(host->txt->text(), QStringLiteral("3"));
    host->eg.StopInput();
    QVERIFY(!host->txt->isVisible());
    QVERIFY(host->txt->text().isEmpty());
    QVERIFY(!host->eg.isInputting());
    QVERIFY(!host->eg.isCancelled());
    QVERIFY(host->grid->hasFocus());
    // StopInput() closes and empties the editor with no commit, so the "3" never reaches the host.
    QVERIFY(host->log.isEmpty());
    // With no editor shown there is nothing to come back from: a host
    // reloading its lines while the cursor moves on leaves it where it went.
    host->save->setFocus();
    host->eg.StopInput();
    QVERIFY(host->save->hasFocus());
}

void TestEditGrid::scrollingWithPendingValue()
{
    // Eighty rows do not fit the grid's height, so the scroll bar has a range to move in.
    host->grid->setRows(80);
    host->at(1, 2);
    QTest::keyClicks(host->grid, QStringLiteral("9"));
    // Scrolling with an unchecked value commits it just as leaving the editor would.
    host->grid->verticalScrollBar()->setValue(5);
    QCOMPARE(host->log, QStringList{QStringLiteral("finish 9@1,2")});
    QVERIFY(!host->txt->isVisible());

    // A refused value stays in its editor, which follows the cell.
    host->grid->verticalScrollBar()->setValue(0);
    host->at(3, 2);
    QTest::keyClicks(host->grid, QStringLiteral("y"));
    enter(host->txt);
    QCOMPARE(script->shown().size(), 1);
    const int y = host->txt->y();
    host->grid->verticalScrollBar()->setValue(1);
    QVERIFY(host->txt->isVisible());
    QVERIFY(host->txt->y() < y);
    // Still one message: scrolling does not check a refused value again, otherwise each turn of
    // the wheel would show the box anew.
    QCOMPARE(script->shown().size(), 1);
    QCOMPARE(host->log.size(), 1);
}

void TestEditGrid::datePicker_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("newDate");
    QTest::addColumn<QString>("expected");
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QTest::newRow("empty: today") << "" << "" << today;
    // A date in the cell wins over the offered one and is trimmed first; the offered date counts
    // only for an empty cell, as in the row below.
    QTest::newRow("cell's date") << " 2024-03-05 " << "2023-01-02" << "2024-03-05";
    QTest::newRow("offered date") << "" << " 2023-01-02 " << "2023-01-02";
}

void TestEditGrid::datePicker()
{
    QFETCH(QString, cell);
    QFETCH(QString, newDate);
    QFETCH(QString, expected);
    host->grid->setTextMatrix(2, 4, cell);
    host->newDate = newDate;
    host->at(2, 4);
    QTest::keyClick(host->grid, Qt::Key_Return);
    QVERIFY(host->dtp->isVisible());
    QVERIFY(host->dtp->hasFocus());
    QCOMPARE(host->eg.editorKind(), int(clsEditGrid::KindDate));
    // The test sets no limits itself: these are the ones the picker has after being bound and
    // opened.
    QCOMPARE(host->dtp->minimumDate(), QDate(1980, 1, 1));
    QCOMPARE(host->dtp->maximumDate(), QDate(2050, 12, 30));
    enter(host->dtp);
    // Enter without a change still commits the date shown, always written as yyyy-MM-dd.
    QCOMPARE(host->log, QStringList{QStringLiteral("finish %1@2,4").arg(expected)});
    QVERIFY(!host->dtp->isVisible());
}

void TestEditGrid::datePickerCalendarCommits()
{
    host->at(1, 4);
    QTest::keyClick(host->grid, Qt::Key_Return);
    // calendarWidget() is null unless the picker uses a calendar popup. The host never switches
    // that on, so this line depends on the editor having done it.
    QWidget *popup = host->dtp->calendarWidget()->window();
    QVERIFY(popup != host->window());
    popup->show();
    // Changing the date while the calendar is up commits nothing yet; closing the calendar does.
    // The wait below allows for a commit that comes through the event loop.
    host->dtp->setDate(QDate(2031, 7, 9));
    popup->hide();
    QTRY_COMPARE(host->log, QStringList{QStringLiteral("finish 2031-07-09@1,4")});
    QVERIFY(!host->dtp->isVisible());
}

void TestEditGrid::tabCommitsToGrid()
{
    host->at(1, 2);
    QTest::keyClicks(host->grid, QStringLiteral("2"));
    QTest::keyClick(host->txt, Qt::Key_Tab);
    QCOMPARE(host->log, QStringList{QStringLiteral("finish 2@1,2")});
    QVERIFY(!host->txt->isVisible());
    // The focus goes back to the grid, not to the next control in the window's tab order.
    QVERIFY(host->grid->hasFocus());

    // A refused value holds the focus.
    QTest::keyClicks(host->grid, QStringLiteral("q"));
    QTest::keyClick(host->txt, Qt::Key_Tab);
    QCOMPARE(script->shown().size(), 1);
    QVERIFY(host->txt->hasFocus());
}

void TestEditGrid::comboMatchesItsList()
{
    host->at(1, 3);
    QTest::keyClicks(host->grid, QStringLiteral("0"));
    QVERIFY(host->cbo->isVisible());
    // The list has items beginning with "0", but the box shows only what was typed; the match is
    // made on commit.
    QCOMPARE(host->cbo->currentText(), QStringLiteral("0"));
    QTest::keyClicks(host->cbo, QStringLiteral("2"));
    enter(host->cbo);
    // "02" is enough to find "02-盒", and the host receives the whole item, not the typed code.
    QCOMPARE(host->log, QStringList{QStringLiteral("finish 02-盒@1,3")});
    QCOMPARE(host->cbo->count(), 2);   // nothing added to the list
    QVERIFY(!host->cbo->isVisible());

    // No match empties the text; the unit is required and chosen from a list.
    host->at(2, 3);
    // KeepUnlisted is false here, so the unmatched "z" is emptied before validation. The message
    // is therefore the one for an empty required field, not one about an unknown value.
    QTest::keyClicks(host->grid, QStringLiteral("z"));
    enter(host->cbo);
    QCOMPARE(script->texts(), QStringList{QStringLiteral("请选择‘单位’")});
    QVERIFY(host->cbo->isVisible());
    QVERIFY(host->eg.isCancelled());
    // Drops the refused value; otherwise moving to the cell below would check it again and add a
    // second message.
    host->eg.StopInput();

    // A list handed over replaces the host's; the trailing empty slot is not shown.
    const QStringList list = {QStringLiteral("A-甲"), QStringLiteral("B-乙"), QString()};
    host->at(2, 3);
    host->eg.ShowComboBox(13, &list, 1, -1, true);
    // Three slots were passed and two items are shown, the empty last one being left out.
    QCOMPARE(host->cbo->count(), 2);
    // The text behind the dash also finds its item: "乙" becomes "B-乙".
    host->cbo->setEditText(QStringLiteral("乙"));
    enter(host->cbo);
    QCOMPARE(host->log.last(), QStringLiteral("finish B-乙@2,3"));
}

// A code typed into the dropped list chooses its item however slowly it is
// typed (the list's own search forgets the "0" of "03" after a pause); Enter
// takes the item from the list, Enter again commits the cell. A code naming
// no item closes the list with the code kept, for the cell to refuse.
void TestEditGrid::droppedListChoosesByTypedCode()
{
    // The interval is an application-wide setting, so it is kept here and put back at the end for
    // the tests that follow.
    const int interval = QApplication::keyboardInputInterval();
    // One millisecond, while slowly() waits two before each key: the view's own search has
    // forgotten the previous key every time. Choosing "03" can then only work by the code the
    // editor collects itself.
    QApplication::setKeyboardInputInterval(1);
    auto slowly = [](QWidget *w, const QString &keys) {
        for (const QChar k : keys)
            QTest::keyClick(w, k.toLatin1(), Qt::NoModifier, 2);
    };
    const QStringList list = {QStringLiteral("01-片"), QStringLiteral("02-盒"), QStringLiteral("03-瓶")};
    QAbstractItemView *view = host->cbo->view();
    host->at(1, 3);
    host->eg.ShowComboBox(13, &list, 1, -1, true);
    host->eg.dropList();
    QTRY_VERIFY(view->isVisible());
    slowly(view, QStringLiteral("03"));
    // Rows count from 0, so row 2 is "03-瓶". A search that had lost the "0" would have looked for
    // "3", which begins no item.
    QCOMPARE(view->currentIndex().row(), 2);
    enter(view);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(host->cbo->currentText(), QStringLiteral("03-瓶"));
    // Enter in the list only carries the item into the box. The cell is committed by a second
    // Enter, sent to the box itself.
    QVERIFY(host->log.isEmpty());
    enter(host->cbo);
    QCOMPARE(host->log, QStringList{QStringLiteral("finish 03-瓶@1,3")});

    // Backspace takes a key back; a code of no item is kept and refused.
    host->at(2, 3);
    host->eg.ShowComboBox(13, &list, 1, -1, true);
    host->eg.dropList();
    QTRY_VERIFY(view->isVisible());
    slowly(view, QStringLiteral("1"));
    QTest::keyClick(view, Qt::Key_Backspace);
    slowly(view, QStringLiteral("9"));
    // "1", Backspace and "9" leave the code "9", which no item starts with. The list then points
    // at nothing, so Enter cannot take an item the user did not mean.
    QVERIFY(!view->currentIndex().isValid());
    enter(view);
    QTRY_VERIFY(!view->isVisible());
    // The code survives the closing of the list and is refused only when the cell is committed,
    // through the same emptying and message as in comboMatchesItsList.
    QCOMPARE(host->cbo->currentText(), QStringLiteral("9"));
    enter(host->cbo);
    QCOMPARE(script->texts(), QStringList{QStringLiteral("请选择‘单位’")});
    QCOMPARE(host->log.size(), 1);
    host->eg.StopInput();
    QApplication::setKeyboardInputInterval(interval);
}

// F4 and Alt+Down in the open list cell drop its list, as in a combo box,
// and never run the frame's menu item of that key. Escape closes the list,
// then the editor; the cell keeps its value and a code typed after the list
// closed replaces the text instead of joining it.
void TestEditGrid::listKeyDropsTheCellsList_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<bool>("typedFirst");   // the editor opened by a typed key, not Enter
    QTest::newRow("F4") << QKeyCombination(Qt::Key_F4) << false;
    QTest::newRow("Alt+Down") << QKeyCombination(Qt::AltModifier, Qt::Key_Down) << false;
    QTest::newRow("Alt+Up") << QKeyCombination(Qt::AltModifier, Qt::Key_Up) << false;
    QTest::newRow("F4 after a typed code") << QKeyCombination(Qt::Key_F4) << true;
}

void TestEditGrid::listKeyDropsTheCellsList()
{
    QFETCH(QKeyCombination, key);
    QFETCH(bool, typedFirst);
    QAbstractItemView *view = host->cbo->view();
    // The second item is used so that a list opening on its first row by default would be noticed.
    host->grid->setTextMatrix(1, 3, QStringLiteral("02-盒"));
    host->at(1, 3);
    if (typedFirst)
        QTest::keyClicks(host->grid, QStringLiteral("0"));
    else
        enter(host->grid);
    QVERIFY(host->cbo->isVisible());
    // The key is sent to whichever widget really holds the focus, the combo or its line edit, as a
    // key from the keyboard would be.
    QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());

    QTRY_VERIFY(view->isVisible());
    // The list opens on the cell's value (or on what was typed), so Enter
    // there keeps it.
    QCOMPARE(view->currentIndex().data().toString(), typedFirst ? QStringLiteral("01-片") : QStringLiteral("02-盒"));
    QVERIFY2(!host->log.join(QLatin1Char('|')).contains(QStringLiteral("menu")), qPrintable(host->log.join(QLatin1Char('|'))));

    // Sent to the list, Escape closes the list alone; the editor below stays open until it gets
    // its own Escape.
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY(!view->isVisible());
    QVERIFY(host->cbo->isVisible());
    QVERIFY(host->eg.isInputting());
    // A code typed now replaces what the box shows.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("01"));
    // Only the start is compared, so a box that completes the code to the whole item passes as
    // well. An appended code would give "02-盒01" and fail.
    QVERIFY2(host->cbo->currentText().startsWith(QStringLiteral("01")), qPrintable(host->cbo->currentText()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!host->cbo->isVisible());
    QVERIFY(host->grid->hasFocus());
    QCOMPARE(host->grid->textMatrix(1, 3), QStringLiteral("02-盒"));
    QVERIFY2(host->log.isEmpty(), qPrintable(host->log.join(QLatin1Char('|'))));
    QVERIFY(script->shown().isEmpty());
}

// An item taken from the dropped list by Enter (pointed at by the arrows or
// by its typed code) closes the list with the box's text standing selected,
// as Escape does: a code typed next replaces the item's text, never joins it.
void TestEditGrid::codeTypedAfterAListChoiceReplacesIt_data()
{
    QTest::addColumn<QString>("inList");   // keys typed into the dropped list
    QTest::newRow("Down, Enter") << QString();
    QTest::newRow("code, Enter") << QStringLiteral("02");
}

void TestEditGrid::codeTypedAfterAListChoiceReplacesIt()
{
    QFETCH(QString, inList);
    QAbstractItemView *view = host->cbo->view();
    host->grid->setTextMatrix(1, 3, QStringLiteral("01-片"));
    host->at(1, 3);
    enter(host->grid);
    QVERIFY(host->cbo->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    QTRY_VERIFY(view->isVisible());
    if (inList.isEmpty()) {
        // Two steps reach the second item whether the list opened on the first or on none; at the
        // last row a further Down stays put.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
    } else {
        QTest::keyClicks(view, inList);
    }
    QVERIFY(view->currentIndex().isValid());
    enter(view);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(host->cbo->currentText(), QStringLiteral("02-盒"));
    // Taking the item has not committed the cell: the editor is still open with "02-盒" in it.
    QVERIFY(host->eg.isInputting());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("01"));
    QVERIFY2(host->cbo->currentText().startsWith(QStringLiteral("01")), qPrintable(host->cbo->currentText()));
    enter(QApplication::focusWidget());
    // The "01" typed over the selected text is matched again on commit. Had it joined the old
    // text, "02-盒01" would match no item and be refused.
    QCOMPARE(host->grid->textMatrix(1, 3), QStringLiteral("01-片"));
    QVERIFY(script->shown().isEmpty());
}

// A key typed into an open editor is the editor's: an F-key or a Ctrl key
// runs no menu item of the frame, whichever editor is open; the window's
// Alt letters still press its buttons; a key the host keeps for itself
// passes on.
void TestEditGrid::editorKeysReachNoMenuItem_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<bool>("hostKeeps");
    QTest::addColumn<QStringList>("log");
    const QStringList none;
    QTest::newRow("F4 in a text cell") << 1 << QKeyCombination(Qt::Key_F4) << false << none;
    QTest::newRow("F2 in a text cell") << 1 << QKeyCombination(Qt::Key_F2) << false << none;
    QTest::newRow("F3 in a list cell") << 3 << QKeyCombination(Qt::Key_F3) << false << none;
    QTest::newRow("Ctrl+J in a date cell") << 4 << QKeyCombination(Qt::ControlModifier, Qt::Key_J) << false << none;
    QTest::newRow("Ctrl+F4 in a masked cell") << 5 << QKeyCombination(Qt::ControlModifier, Qt::Key_F4) << false << none;
    // The only row in which the frame's F2 item runs: the host claims the key through hostKey, so
    // the editor lets it pass.
    QTest::newRow("F2 the host keeps") << 1 << QKeyCombination(Qt::Key_F2) << true << QStringList{"menu F2"};
    // No "finish" stands before "save": a mnemonic leaves the focus in the editor, so the "5" is
    // still pending when the button's action runs. A host that needs the value calls CommitEdit()
    // first.
    QTest::newRow("Alt letter of a button") << 2 << QKeyCombination(Qt::AltModifier, Qt::Key_S) << false
                                            << QStringList{"save"};
}

void TestEditGrid::editorKeysReachNoMenuItem()
{
    QFETCH(int, col);
    QFETCH(QKeyCombination, key);
    QFETCH(bool, hostKeeps);
    QFETCH(QStringList, log);
    // Left unset in the other rows, which covers a host that claims no keys.
    if (hostKeeps)
        host->eg.hostKey = [key](const QKeyEvent *k) { return k->keyCombination() == key; };
    host->grid->setTextMatrix(1, 1, QStringLiteral("D1"));
    host->at(1, col);
    QTest::keyClicks(host->grid, QStringLiteral("5"));
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != host->grid);
    QTest::keyClick(editor, key.key(), key.keyboardModifiers());
    // The log is compared whole, so this also shows that the key did not commit the "5" typed
    // before it.
    QTRY_COMPARE(host->log, log);
    QVERIFY(script->shown().isEmpty());
}

// The bound cancel button, pressed by the mouse, by Space or by its Alt
// letter, closes an open editor as it is: no value reaches the host, no
// refusal is shown (a required cell left empty), the cell keeps its value,
// and the button's own action runs.
void TestEditGrid::cancelButtonLeavesTheEditorAlone_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("press");
    // Three ways of pressing for each of three columns make nine rows, named for example "list,
    // Space".
    for (const char *how : {"mouse", "Alt letter", "Space"}) {
        QTest::addRow("required code, %s", how) << 1 << QString::fromLatin1(how);
        QTest::addRow("list, %s", how) << 3 << QString::fromLatin1(how);
        QTest::addRow("masked date, %s", how) << 5 << QString::fromLatin1(how);
    }
}

void TestEditGrid::cancelButtonLeavesTheEditorAlone()
{
    QFETCH(int, col);
    QFETCH(QString, press);
    host->grid->setTextMatrix(2, 1, QStringLiteral("D2"));
    host->grid->setTextMatrix(2, col, col == 1 ? QStringLiteral("D2") : QStringLiteral("01-片"));
    // Read back from the grid, so the check at the end compares with what the cell really held.
    const QString before = host->grid->textMatrix(2, col);
    host->at(2, col);
    enter(host->grid);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != host->grid);
    // Emptied: leaving it any other way is refused.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    // All three columns are required, so an empty editor would bring up a message if any check
    // ran. That makes the silence below meaningful.
    QTest::keyClick(editor, Qt::Key_Delete);
    if (press == QLatin1String("mouse")) {
        QTest::mouseClick(host->cancel, Qt::LeftButton);
    } else if (press == QLatin1String("Alt letter")) {
        // The shortcut reaches the button while the focus is still in the editor, so here the
        // editor closes without any focus change having started it.
        QTest::keyClick(editor, Qt::Key_E, Qt::AltModifier);
    } else {
        // The focus arrives at the button before anything is pressed. The check has to wait at
        // that moment, because only the Space that follows tells that the editor is to be dropped.
        host->cancel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(host->cancel, Qt::Key_Space);
    }
    QTRY_COMPARE(host->log, QStringList{QStringLiteral("cancel")});
    QVERIFY2(script->shown().isEmpty(), qPrintable(script->texts().join(QLatin1Char('|'))));
    QVERIFY(!editor->isVisible());
    QVERIFY(!host->eg.isInputting() && !host->eg.isCancelled());
    QCOMPARE(host->grid->textMatrix(2, col), before);
}

// A press on the cancel button that is let go off the button presses
// nothing: the editor stays open with the value typed into it.
void TestEditGrid::abandonedCancelPressKeepsTheValue()
{
    host->grid->setTextMatrix(1, 1, QStringLiteral("D1"));
    host->at(1, 2);
    QTest::keyClicks(host->grid, QStringLiteral("5"));
    QCOMPARE(host->txt->text(), QStringLiteral("5"));
    QTest::mousePress(host->cancel, Qt::LeftButton);
    // The move and the release lie 20 pixels outside the button's corner, so Qt emits no clicked()
    // and the press counts for nothing.
    QTest::mouseMove(host->cancel, QPoint(-20, -20));
    QTest::mouseRelease(host->cancel, Qt::LeftButton, {}, QPoint(-20, -20));
    // Neither "cancel" nor "finish": the press itself must not close the editor, and taking the
    // focus must not commit the value.
    QVERIFY(host->log.isEmpty());
    QVERIFY(host->txt->isVisible());
    QCOMPARE(host->txt->text(), QStringLiteral("5"));
    QVERIFY(host->eg.isInputting());
}

// Each row gives the arguments of TestFieldValue, the text as it must come back and the message
// expected. The optional blank number is the only row whose text changes.
void TestEditGrid::testFieldValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("noNegatives");
    QTest::addColumn<QString>("after");     // the text as it comes back
    QTest::addColumn<QString>("message");   // empty: accepted
    QTest::addColumn<int>("icon");

    const int info = Msg::Information, excl = Msg::Exclamation;
    QTest::newRow("required empty") << "" << "药品编码" << 1 << 13 << true << false << "" << "请填写‘药品编码’" << info;
    QTest::newRow("required empty, chosen") << "" << "单位" << 1 << -1 << true << false << "" << "请选择‘单位’" << info;
    // The same required flag is passed as for the code, but the caption 备注 is exempt, so an empty
    // remark is accepted.
    QTest::newRow("remark may be empty") << "" << "备注" << 1 << 50 << true << false << "" << "" << 0;
    // Each Chinese character counts as two bytes: seven make 14, over the limit of 13, while the
    // six in the next row make 12 and pass.
    QTest::newRow("7 chinese in 13 bytes") << "阿莫西林胶囊片" << "品名" << 1 << 13 << true << false << "阿莫西林胶囊片"
                                          << "‘品名’最长不能超过13个字节数..." << info;
    QTest::newRow("6 chinese in 13 bytes") << "阿莫西林胶囊" << "品名" << 1 << 13 << true << false << "阿莫西林胶囊" << ""
                                          << 0;
    // A size of 0 means no limit, so 300 characters are accepted.
    QTest::newRow("text without limit") << QString(300, QLatin1Char('x')) << "说明" << 1 << 0 << false << false
                                        << QString(300, QLatin1Char('x')) << "" << 0;
    QTest::newRow("kind 4 at 255") << "255" << "份数" << 4 << 0 << true << false << "255" << "" << 0;
    QTest::newRow("kind 4 over") << "256" << "份数" << 4 << 0 << true << false << "256" << "‘份数’不能大于255." << excl;
    // The bound itself is allowed; one hundredth more, in the next row, is refused.
    QTest::newRow("kind 2 at bound") << "21000000" << "数量" << 2 << 0 << true << false << "21000000" << "" << 0;
    QTest::newRow("kind 2 over") << "21000000.01" << "数量" << 2 << 0 << true << false << "21000000.01"
                                 << "‘数量’不能大于 21000000" << excl;
    QTest::newRow("kind 3 over") << "100000000" << "金额" << 3 << 0 << true << false << "100000000"
                                 << "‘金额’不能大于99999999 " << excl;
    // What the grid's sums and the browse filter could not read as the same
    // number is refused at entry: group commas, exponents, a fifth decimal.
    QTest::newRow("group commas refused") << "1,000" << "数量" << 2 << 0 << true << false << "1,000"
                                         << "‘数量’输入数据不合法..." << excl;
    QTest::newRow("group commas past the bound refused") << "99,000,000" << "金额" << 3 << 0 << true << false
                                                         << "99,000,000" << "‘金额’输入数据不合法..." << excl;
    QTest::newRow("exponent refused") << "1e3" << "数量" << 2 << 0 << true << false << "1e3"
                                      << "‘数量’输入数据不合法..." << excl;
    QTest::newRow("negative exponent refused") << "5e-1" << "数量" << 2 << 0 << true << false << "5e-1"
                                               << "‘数量’输入数据不合法..." << excl;
    QTest::newRow("exponent past the double range refused") << "1e400" << "金额" << 3 << 0 << true << false << "1e400"
                                                            << "‘金额’输入数据不合法..." << excl;
    QTest::newRow("fifth decimal refused") << "0.12345" << "单价" << 0 << 0 << true << false << "0.12345"
                                           << "‘单价’输入数据不合法..." << excl;
    // Only significant decimals count: 1.230000 equals 1.23 and passes, while 0.12345 above needs
    // five. The text keeps its zeros.
    QTest::newRow("zeros past the fourth decimal") << "1.230000" << "单价" << 0 << 0 << true << false << "1.230000"
                                                   << "" << 0;
    QTest::newRow("sign and point") << "+.5" << "数量" << 2 << 0 << true << true << "+.5" << "" << 0;
    // A 1 with 30 zeros is plain digits, so it is well formed and refused by the bound of its
    // kind, not as bad data. Negative and unbounded kinds follow below, each with its own message.
    QTest::newRow("kind 3 past any amount") << "1" + QString(30, QLatin1Char('0')) << "金额" << 3 << 0 << true << false
                                            << "1" + QString(30, QLatin1Char('0')) << "‘金额’不能大于99999999 " << excl;
    // The sign decides first: with negatives refused, the message is about the sign and not about
    // the size.
    QTest::newRow("negative past any amount") << "-1" + QString(30, QLatin1Char('0')) << "数量" << 2 << 0 << true << true
                                              << "-1" + QString(30, QLatin1Char('0')) << "‘数量’不能为负数" << excl;
    // Kind 9 has no bound to report, so a number too large to hold is refused as invalid data; the
    // 12 digits of the later row still pass.
    QTest::newRow("unbounded past any amount") << "1" + QString(30, QLatin1Char('0')) << "编号" << 9 << 0 << true
                                               << false << "1" + QString(30, QLatin1Char('0'))
                                               << "‘编号’输入数据不合法..." << excl;
    QTest::newRow("kind 6 over") << "32" << "日" << 6 << 0 << true << false << "32" << "‘日’不能大于31" << excl;
    QTest::newRow("kind 7 at 100") << "100" << "折扣" << 7 << 0 << true << false << "100" << "" << 0;
    QTest::newRow("kind 7 over") << "100.5" << "折扣" << 7 << 0 << true << false << "100.5" << "‘折扣’不能大于100" << excl;
    QTest::newRow("negative refused") << "-1" << "数量" << 2 << 0 << true << true << "-1" << "‘数量’不能为负数" << excl;
    QTest::newRow("negative allowed") << "-1" << "数量" << 2 << 0 << true << false << "-1" << "" << 0;
    QTest::newRow("other kind unbounded") << "123456789012" << "编号" << 9 << 0 << true << true << "123456789012" << ""
                                          << 0;
    QTest::newRow("other kind negative") << "-5" << "编号" << 9 << 0 << true << true << "-5" << "‘编号’不能为负数" << excl;
    // Blanks count as empty. For an optional number the text is replaced by "0" and accepted; the
    // same blanks in a required field are refused and left as typed.
    QTest::newRow("optional blank number") << "  " << "数量" << 2 << 0 << false << true << "0" << "" << 0;
    // Blanks alone are no value, for codes and numbers alike.
    QTest::newRow("required blank code") << "   " << "药品编码" << 1 << 13 << true << false << "   "
                                         << "请填写‘药品编码’" << info;
    QTest::newRow("required blank choice") << " " << "单位" << 1 << -1 << true << false << " " << "请选择‘单位’" << info;
    QTest::newRow("required blank number") << "  " << "数量" << 2 << 0 << true << true << "  " << "请填写‘数量’"
                                           << info;
    QTest::newRow("not a number") << "12a" << "数量" << 2 << 0 << false << false << "12a" << "‘数量’输入数据不合法..."
                                  << excl;
    QTest::newRow("date") << "2024-02-29" << "有效期" << 5 << 0 << true << false << "2024-02-29" << "" << 0;
    // Slashes and one-digit parts are accepted, and the text is not rewritten to the dashed form.
    QTest::newRow("date with slashes") << "2024/3/5" << "有效期" << 5 << 0 << true << false << "2024/3/5" << "" << 0;
    QTest::newRow("no such date") << "2023-02-29" << "有效期" << 5 << 0 << true << false << "2023-02-29"
                                  << "‘有效期’时间格式不合法！" << info;
}

void TestEditGrid::testFieldValue()
{
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(int, kind);
    QFETCH(int, size);
    QFETCH(bool, required);
    QFETCH(bool, noNegatives);
    QFETCH(QString, after);
    QFETCH(QString, message);
    QFETCH(int, icon);
    // text is passed by reference and may be rewritten, which is why it is compared with the
    // expected text after the call, for refused values as well.
    const bool ok = TestFieldValue(text, caption, kind, static_cast<short>(size), required, noNegatives);
    QCOMPARE(ok, message.isEmpty());
    QCOMPARE(text, after);
    if (message.isEmpty()) {
        QVERIFY(script->shown().isEmpty());
    } else {
        // Exactly one message for a refusal: the first failed check ends the validation.
        QCOMPARE(script->texts(), QStringList{message});
        QCOMPARE(script->shown().at(0).icon, icon);
        QCOMPARE(script->shown().at(0).title, QStringLiteral("提示"));
    }
}

QTEST_MAIN(TestEditGrid)
#include "tst_editgrid.moc"

void TestEditGrid::maskedDateTakesSeparators_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value");
    QTest::newRow("digits only") << "20281231" << "2028-12-31";
    QTest::newRow("with dashes") << "2028-12-31" << "2028-12-31";
    // The slash after "1" closes the month as 01; the lone 5 has no separator after it and becomes
    // 05 when Enter commits.
    QTest::newRow("slashes, one-digit month and day") << "2028/1/5" << "2028-01-05";
    QTest::newRow("dots") << "2028.11.30" << "2028-11-30";
}

void TestEditGrid::maskedDateTakesSeparators()
{
    QFETCH(QString, typed);
    QFETCH(QString, value);
    host->at(1, 5);
    QTest::keyClicks(host->grid, typed.left(1));
    QVERIFY(host->msk->hasFocus());
    QTest::keyClicks(host->msk, typed.mid(1));
    enter(host->msk);
    QCOMPARE(script->texts(), QStringList());
    // Whatever separators were typed, the host gets the one form with dashes and two-digit parts.
    QCOMPARE(host->log, QStringList{QStringLiteral("finish %1@1,5").arg(value)});
}

void TestEditGrid::comboListFitsItsTexts()
{
    // A narrow column's list still shows each entry whole.
    host->grid->setColWidth(3, 600);
    const QStringList salers{QStringLiteral("0001-系统管理员"), QStringLiteral("0002-收款员")};
    host->at(1, 3);
    host->eg.ShowComboBox(13, &salers, 1, -1, true);
    QVERIFY(host->cbo->isVisible());
    const QFontMetrics fm(host->cbo->view()->font());
    // First shows that the box really is narrower than the text, for otherwise the check of the
    // list's width would prove nothing.
    QVERIFY(host->cbo->width() < fm.horizontalAdvance(salers.at(0)));
    QVERIFY(host->cbo->view()->minimumWidth() > fm.horizontalAdvance(salers.at(0)));
}

// Corrections inside a typed date: a part selected and typed again, a
// backspace, a short part closed by its separator.
void TestEditGrid::maskedDateCorrections_data()
{
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("value");
    // Positions count in "2028-12-31": 5 and 6 are the month, 8 and 9 the day. Typing "3/" over
    // the month gives 03 and leaves the day 31 alone.
    QTest::newRow("month typed again") << 5 << 2 << "3/" << "2028-03-31";
    QTest::newRow("month typed again, no separator") << 5 << 2 << "03" << "2028-03-31";
    QTest::newRow("day typed again short") << 8 << 2 << "5" << "2028-12-05";
    // Seven characters from 0 cover "2028-12". "2027/" fills the year, "1/" closes the month as
    // 01, and the untouched day stays 31.
    QTest::newRow("year and month typed again") << 0 << 7 << "2027/1/" << "2027-01-31";
    // The first slash empties the selected month and stays in it, so the 1 that follows is still
    // taken as a month and the second slash closes it as 01.
    QTest::newRow("month cleared by a separator, then typed") << 5 << 2 << "/1/" << "2028-01-31";
    // The selection "2-31" begins at the month's second digit, so a 1 remains. The slash closes
    // that as 01 and the 5 becomes day 05.
    QTest::newRow("month and day selected, separator typed") << 6 << 4 << "/5" << "2028-01-05";
}

void TestEditGrid::maskedDateCorrections()
{
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, then);
    QFETCH(QString, value);
    host->at(1, 5);
    QTest::keyClicks(host->grid, QStringLiteral("2"));
    // Together with the key that opened the editor this fills in 2028-12-31, the date each row
    // then corrects.
    QTest::keyClicks(host->msk, QStringLiteral("0281231"));
    host->msk->setSelection(selStart, selLength);
    QTest::keyClicks(host->msk, then);
    enter(host->msk);
    QCOMPARE(host->log, QStringList{QStringLiteral("finish %1@1,5").arg(value)});
}
