#pragma once
// What the key table tests share: a session of the demo store's
// administrator at the head office with every window registered, and keys
// typed one by one into whatever holds the focus, as a clerk types them.
#include "BillWindow.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "Startup.h"
#include "WindowCatalog.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QtTest>

namespace KeyTable {

inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The administrator of the demo store in `c`, logged in at the head office,
// on a 1024×768 screen with every window registered.
inline void logInDemoAdmin(Connection &c)
{
    InitVersion();
    gShopId = QStringLiteral("1000");
    gSysPara = SysParaInfo();
    gSysPara.ShopName = c.scalar(QStringLiteral("SELECT ShopName FROM SysInfo")).toString();
    gSysPara.BsSaleStockType = 3;
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    gCurUser.RightIndex = c.scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'")).toString();
    WindowRegistry::clear();
    registerAllWindows();
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1024, 768));
}

inline QString focusName()
{
    QWidget *f = QApplication::focusWidget();
    return f ? QString::fromLatin1(f->metaObject()->className()) + QLatin1Char(' ') + f->objectName()
             : QStringLiteral("nothing");
}

// The grid's current cell is wholly in view while the grid has the focus.
inline void cursorInView(FlexGrid *g, const QString &after)
{
    if (g && QApplication::focusWidget() == g)
        QVERIFY2(g->colIsVisible(g->col()),
                 qPrintable(QStringLiteral("column %1 out of view after %2").arg(g->col()).arg(after)));
}

// Keys to the focused control, one by one: plain characters, and {Enter},
// {Esc}, {Down}, {Right}, {Tab}, {Backtab}, {F2}, {F4}, {Alt+Down} and {Alt+X} for
// those keys; while a list is dropped down its keys go to the list.
inline void typeKeys(FlexGrid *g, const QString &keys)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // A dropped list takes the keys while it is open, as on a keyboard.
        QWidget *popup = QApplication::activePopupWidget();
        QWidget *focus = popup ? (popup->focusWidget() ? popup->focusWidget() : popup) : QApplication::focusWidget();
        QVERIFY2(focus, qPrintable(QStringLiteral("nothing has the focus before ") + keys.mid(i)));
        if (keys.at(i) == QLatin1Char('{')) {
            const qsizetype end = keys.indexOf(QLatin1Char('}'), i);
            const QString name = keys.mid(i + 1, end - i - 1);
            i = end;
            if (name == QLatin1String("Enter"))
                QTest::keyClick(focus, Qt::Key_Return);
            else if (name == QLatin1String("Esc"))
                QTest::keyClick(focus, Qt::Key_Escape);
            else if (name == QLatin1String("Down"))
                QTest::keyClick(focus, Qt::Key_Down);
            else if (name == QLatin1String("Right"))
                QTest::keyClick(focus, Qt::Key_Right);
            else if (name == QLatin1String("Tab"))
                QTest::keyClick(focus, Qt::Key_Tab);
            else if (name == QLatin1String("Backtab"))
                QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
            else if (name == QLatin1String("F2"))
                QTest::keyClick(focus, Qt::Key_F2);
            else if (name == QLatin1String("F4"))
                QTest::keyClick(focus, Qt::Key_F4);
            else if (name == QLatin1String("Alt+Down"))
                QTest::keyClick(focus, Qt::Key_Down, Qt::AltModifier);
            else if (name.startsWith(QLatin1String("Alt+")))
                QTest::keyClick(focus, Qt::Key(Qt::Key_A + (name.at(4).unicode() - 'A')), Qt::AltModifier);
            else
                QFAIL(qPrintable(QStringLiteral("unknown key ") + name));
        } else {
            // A pause before each character, longer than the key interval
            // initTestCase sets: what a code chooses may not hang on typing fast.
            QTest::keyClick(focus, keys.at(i).toLatin1(), Qt::NoModifier, 2);
        }
        cursorInView(g, keys.left(i + 1));
        if (QTest::currentTestFailed())
            return;
    }
}

// Every work window of the main window gone, unsaved bills dropped unasked.
inline void closeWorkWindows()
{
    QList<QPointer<QWidget>> open;
    for (QMdiSubWindow *s : frmMain::instance()->mdiArea()->subWindowList()) {
        if (auto *bill = qobject_cast<BillWindow *>(s->widget()))
            bill->setChanged(false);
        open << s;
    }
    for (const QPointer<QWidget> &w : open)
        delete w.data();
    settle();
}

// `text` with each "%key%" of `values` replaced by its value.
inline QString fill(QString text, const QMap<QString, QString> &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text.replace(QLatin1Char('%') + it.key() + QLatin1Char('%'), it.value());
    return text;
}

} // namespace KeyTable
