// Enter on a focused push button presses it, in a plain window and in a
// dialog, and only that button; a button given the focus by the program shows
// its focus mark.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

class TestButtonKeys : public QObject {
    Q_OBJECT
private slots:
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void focusMarkWhenTheProgramMovesTheCursor();
    void altLetterTypesNothing();
    void listKeysDropAFocusedListBox_data();
    void listKeysDropAFocusedListBox();
    void enterPressesAToolButton();
};

namespace {
// A window that handles an Alt letter itself, as some windows do.
class AltWindow : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if ((e->modifiers() & Qt::AltModifier) && !e->text().isEmpty())
            keys << e->key();
        QWidget::keyPressEvent(e);
    }
};
}

void TestButtonKeys::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("focusedClicks");
    QTest::addColumn<int>("otherClicks");
    // The other button is the dialog's default: Enter still presses the focused one.
    QTest::newRow("window, Enter") << false << int(Qt::Key_Return) << 0 << true << 1 << 0;
    QTest::newRow("window, keypad Enter") << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << 1 << 0;
    QTest::newRow("window, Ctrl+Enter") << false << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << 0 << 0;
    QTest::newRow("window, disabled") << false << int(Qt::Key_Return) << 0 << false << 0 << 0;
    QTest::newRow("dialog, Enter") << true << int(Qt::Key_Return) << 0 << true << 1 << 0;
    QTest::newRow("window, a letter") << false << int(Qt::Key_A) << 0 << true << 0 << 0;
}

void TestButtonKeys::enterPressesTheFocusedButton()
{
    QFETCH(bool, dialog);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, enabled);
    QFETCH(int, focusedClicks);
    QFETCH(int, otherClicks);
    std::unique_ptr<QWidget> w(dialog ? new QDialog : new QWidget);
    auto *lay = new QVBoxLayout(w.get());
    auto *edit = new QLineEdit(w.get());
    auto *focused = new QPushButton(QStringLiteral("保存(&S)"), w.get());
    auto *other = new QPushButton(QStringLiteral("确定(&O)"), w.get());
    lay->addWidget(edit);
    lay->addWidget(focused);
    lay->addWidget(other);
    if (dialog) {
        focused->setAutoDefault(false);
        other->setDefault(true);
    }
    int a = 0, b = 0;
    connect(focused, &QPushButton::clicked, [&] { ++a; });
    connect(other, &QPushButton::clicked, [&] { ++b; });
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    focused->setFocus();
    focused->setEnabled(enabled);
    QTest::keyClick(focused, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(a, focusedClicks);
    QCOMPARE(b, otherClicks);
    // Enter in a line edit is the edit's, not a button's.
    a = 0;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(a, 0);
}

void TestButtonKeys::focusMarkWhenTheProgramMovesTheCursor()
{
    QWidget w;
    auto *lay = new QVBoxLayout(&w);
    auto *edit = new QLineEdit(&w);
    auto *save = new QPushButton(QStringLiteral("保存(&S)"), &w);
    lay->addWidget(edit);
    lay->addWidget(save);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    edit->setFocus(Qt::MouseFocusReason);
    QVERIFY(!w.testAttribute(Qt::WA_KeyboardFocusChange));
    save->setFocus(Qt::OtherFocusReason);
    QVERIFY(w.testAttribute(Qt::WA_KeyboardFocusChange));
    QStyleOptionButton opt;
    opt.initFrom(save);
    QVERIFY(opt.state & QStyle::State_HasFocus);
    QVERIFY(opt.state & QStyle::State_KeyboardFocusChange);
}

// An Alt letter that no button takes types nothing into a box (a password
// box would take it unseen), and reaches the window under the box; one that a
// button takes presses it.
void TestButtonKeys::altLetterTypesNothing()
{
    AltWindow w;
    auto *lay = new QVBoxLayout(&w);
    auto *password = new QLineEdit(&w);
    password->setEchoMode(QLineEdit::Password);
    auto *ok = new QPushButton(QStringLiteral("确定(&Q)"), &w);
    lay->addWidget(password);
    lay->addWidget(ok);
    int clicks = 0;
    connect(ok, &QPushButton::clicked, [&] { ++clicks; });
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("pw"));
    QTest::keyClick(password, Qt::Key_O, Qt::AltModifier);
    QTest::keyClick(password, Qt::Key_O, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(password->text(), QStringLiteral("pw"));
    QCOMPARE(w.keys, QList<int>({Qt::Key_O, Qt::Key_O}));
    QTest::keyClick(password, Qt::Key_Q, Qt::AltModifier);
    QTRY_COMPARE(clicks, 1);   // a mnemonic clicks after a moment
    QCOMPARE(password->text(), QStringLiteral("pw"));
}

void TestButtonKeys::listKeysDropAFocusedListBox_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F4") << false << int(Qt::Key_F4) << 0;
    QTest::newRow("Alt+Down") << false << int(Qt::Key_Down) << int(Qt::AltModifier);
    QTest::newRow("F4, typed box") << true << int(Qt::Key_F4) << 0;
    QTest::newRow("Alt+Down, typed box") << true << int(Qt::Key_Down) << int(Qt::AltModifier);
}

// A menu item on F4 (the main window's 会员管理) waits while a list box has
// the keys: F4 and Alt+Down drop the box's list.
void TestButtonKeys::listKeysDropAFocusedListBox()
{
    QFETCH(bool, editable);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QWidget w;
    auto *lay = new QVBoxLayout(&w);
    auto *box = new QComboBox(&w);
    box->setEditable(editable);
    box->addItems({QStringLiteral("1-零售一柜"), QStringLiteral("4-中心药库")});
    lay->addWidget(box);
    auto *menuItem = new QAction(&w);
    menuItem->setShortcut(QKeySequence(Qt::Key_F4));
    menuItem->setShortcutContext(Qt::ApplicationShortcut);
    w.addAction(menuItem);
    int ran = 0;
    connect(menuItem, &QAction::triggered, [&] { ++ran; });
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    box->setFocus();
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(box->view()->isVisible());
    QCOMPARE(ran, 0);
    box->hidePopup();
    // Elsewhere the menu item keeps its key.
    auto *other = new QPushButton(QStringLiteral("x"), &w);
    lay->addWidget(other);
    other->show();
    other->setFocus();
    QTest::keyClick(other, Qt::Key_F4);
    QCOMPARE(ran, 1);
}

void TestButtonKeys::enterPressesAToolButton()
{
    QWidget w;
    auto *lay = new QVBoxLayout(&w);
    auto *more = new QToolButton(&w);
    more->setText(QStringLiteral("…"));
    more->setFocusPolicy(Qt::StrongFocus);
    lay->addWidget(more);
    int clicks = 0;
    connect(more, &QToolButton::clicked, [&] { ++clicks; });
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    more->setFocus();
    QTest::keyClick(more, Qt::Key_Return);
    QCOMPARE(clicks, 1);
}

QTEST_MAIN(TestButtonKeys)
#include "tst_button_keys.moc"
