// Which controls of a verification window get the look, and that giving it
// twice, or taking it back, leaves every control as it should be.
#include "ControlLook.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

using Maker = std::function<QWidget *(QWidget *)>;
// Lets a Maker travel in a QVariant, which the data table needs for its column and for QFETCH.
Q_DECLARE_METATYPE(Maker)

class TestControlLook : public QObject {
    Q_OBJECT
private slots:
    void classifies_data();
    void classifies();
    void applyingTwiceChangesNothing();
    void takingTheLookBackRestoresTheStyle();
};

// A row holds a function and not a widget, so that classifies() can build the control inside a
// dialog of its own. Several classes appear twice, with and without the property that changes
// their kind.
void TestControlLook::classifies_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<int>("kind");
    // The Maker parameter turns each lambda into the column's exact type; streamed directly, a
    // lambda would keep its own type and not fit the column.
    const auto add = [](const char *name, Maker m, int kind) { QTest::newRow(name) << m << kind; };
    add("push button", [](QWidget *p) { return new QPushButton(QStringLiteral("确 定"), p); }, PushButtonKind);
    add("default push button", [](QWidget *p) { auto *b = new QPushButton(p); b->setDefault(true); return b; }, PushButtonKind);
    // Guards the order of tests in ClassifyControl: this class is a QPushButton too.
    add("command link", [](QWidget *p) { return new QCommandLinkButton(p); }, NotSkinned);
    add("tool button", [](QWidget *p) { return new QToolButton(p); }, NotSkinned);
    add("check box", [](QWidget *p) { return new QCheckBox(p); }, CheckBoxKind);
    add("three-state check box", [](QWidget *p) { auto *c = new QCheckBox(p); c->setTristate(true); return c; }, CheckBoxKind);
    add("radio button", [](QWidget *p) { return new QRadioButton(p); }, RadioButtonKind);
    add("group box", [](QWidget *p) { return new QGroupBox(p); }, NotSkinned);
    add("edit", [](QWidget *p) { return new QLineEdit(p); }, BorderedKind);
    add("edit without border", [](QWidget *p) { auto *e = new QLineEdit(p); e->setFrame(false); return e; }, NotSkinned);
    add("text box", [](QWidget *p) { return new QPlainTextEdit(p); }, BorderedKind);
    add("text box without border", [](QWidget *p) { auto *e = new QPlainTextEdit(p); e->setFrameShape(QFrame::NoFrame); return e; }, NotSkinned);
    add("list box", [](QWidget *p) { return new QListWidget(p); }, BorderedKind);
    add("list box without border", [](QWidget *p) { auto *l = new QListWidget(p); l->setFrameShape(QFrame::NoFrame); return l; }, NotSkinned);
    add("tree", [](QWidget *p) { return new QTreeWidget(p); }, BorderedKind);
    add("combo box", [](QWidget *p) { return new QComboBox(p); }, DropDownKind);
    add("editable combo box", [](QWidget *p) { auto *c = new QComboBox(p); c->setEditable(true); return c; }, DropDownKind);
    // The view sits in the combo box's popup container, so this row also checks that the walk
    // reaches below a control that is itself skinned.
    add("combo box's list", [](QWidget *p) { return (new QComboBox(p))->view(); }, BorderedKind);
    // The popup alone separates this row from the next: the same class is a drop-down with it and
    // not skinned without it.
    add("date picker", [](QWidget *p) { auto *d = new QDateEdit(p); d->setCalendarPopup(true); return d; }, DropDownKind);
    add("up-down date picker", [](QWidget *p) { return new QDateEdit(p); }, NotSkinned);
    add("spin box", [](QWidget *p) { return new QSpinBox(p); }, UpDownKind);
    add("decimal spin box", [](QWidget *p) { return new QDoubleSpinBox(p); }, UpDownKind);
    add("scroll bar", [](QWidget *p) { return new QScrollBar(p); }, ScrollBarKind);
    add("calendar", [](QWidget *p) { return new QCalendarWidget(p); }, MonthCalendarKind);
    add("tab bar", [](QWidget *p) { return new QTabBar(p); }, TabKind);
    add("progress bar", [](QWidget *p) { return new QProgressBar(p); }, ProgressKind);
    add("slider", [](QWidget *p) { return new QSlider(p); }, TrackBarKind);
    add("label", [](QWidget *p) { return new QLabel(p); }, NotSkinned);
}

void TestControlLook::classifies()
{
    QFETCH(Maker, make);
    QFETCH(int, kind);
    // Owns the control made below and deletes it at the end of the row.
    QDialog window;
    QWidget *control = make(&window);
    QCOMPARE(ClassifyControl(control), kind);
    ApplyControlLook(&window);
    // The same range that applyTo() accepts; kinds from ScrollBarKind up are classified but must
    // keep the application's style.
    const bool skinned = kind >= PushButtonKind && kind <= UpDownKind;
    QCOMPARE(HasControlLook(control), skinned);
    QCOMPARE(control->style() != QApplication::style(), skinned);
    // Drawn in either case without trouble.
    window.resize(300, 200);
    // grab() renders the dialog although it was never shown, which runs the drawing code for the
    // row's control.
    QVERIFY(!window.grab().isNull());
}

namespace {
// A dialog with ten controls in a fixed order. The tests refer to positions 6 (group box) and 7
// (progress bar), so new controls belong at the end, and the expected count of skinned ones
// changes with them.
struct Window {
    QDialog dialog;
    // Plain pointers; the dialog owns the controls once the layout has taken them in.
    QList<QWidget *> controls;
    Window()
    {
        // Built on the dialog, so addWidget() makes the dialog the parent of the controls, and the
        // walk can find them.
        auto *layout = new QVBoxLayout(&dialog);
        controls << new QPushButton(QStringLiteral("考 勤")) << new QCheckBox(QStringLiteral("a"))
                 << new QRadioButton(QStringLiteral("b")) << new QListWidget << new QComboBox << new QSpinBox
                 << new QGroupBox << new QProgressBar << new QLineEdit;
        auto *disabled = new QPushButton(QStringLiteral("关 闭"));
        disabled->setEnabled(false);
        controls << disabled;
        for (QWidget *c : controls)
            layout->addWidget(c);
        dialog.resize(216, 300);
    }
    // Each control's style and whether it tracks the mouse (the parts a
    // control makes for itself while it is styled are left out).
    QList<QPair<QStyle *, bool>> state() const
    {
        QList<QPair<QStyle *, bool>> s;
        // Reads every listed control, so it must not be called after one of them has been deleted.
        for (QWidget *c : controls)
            s << qMakePair(c->style(), c->testAttribute(Qt::WA_Hover));
        return s;
    }
};
}

void TestControlLook::applyingTwiceChangesNothing()
{
    Window w;
    w.dialog.show();
    ApplyControlLook(&w.dialog);
    const auto once = w.state();
    const QImage first = w.dialog.grab().toImage();
    ApplyControlLook(&w.dialog);
    // Equal states show that the second call left style and hover alone; the images then show that
    // the painting is the same too.
    QCOMPARE(w.state(), once);
    QCOMPARE(w.dialog.grab().toImage(), first);
    // Six kinds carry the look; the group box and the progress bar do not.
    int skinned = 0;
    for (QWidget *c : w.controls)
        skinned += HasControlLook(c) ? 1 : 0;
    // Ten controls less the two plain ones. The line edit and the disabled button repeat kinds
    // already present, which is why six kinds give eight controls.
    QCOMPARE(skinned, 8);
    QVERIFY(!HasControlLook(w.controls.at(6)));
    QVERIFY(!HasControlLook(w.controls.at(7)));
    QCOMPARE(w.controls.at(6)->style(), QApplication::style());
}

void TestControlLook::takingTheLookBackRestoresTheStyle()
{
    Window w;
    const auto before = w.state();
    ApplyControlLook(&w.dialog);
    // Makes sure the look did change something; otherwise the comparison after removal would pass
    // without proving anything.
    QVERIFY(w.state() != before);
    ApplyControlLook(&w.dialog, false);
    QCOMPARE(w.state(), before);
    // A destroyed control leaves the list.
    ApplyControlLook(&w.dialog);
    QWidget *button = w.controls.first();
    // Deleting it emits destroyed(), which drops its record. The pointer is used afterwards as a
    // mere key, and the dialog no longer counts the button among its children.
    delete button;
    QVERIFY(!HasControlLook(button));
}

QTEST_MAIN(TestControlLook)
#include "tst_control_look.moc"
