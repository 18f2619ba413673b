// On an X display without a window manager, as the headless start serves
// the program, nothing hands the keyboard back when a dialog closes: the
// window under it must take it again, or its Alt letters do nothing.
#include "FocusReturn.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

class TestFocusReturn : public QObject {
    Q_OBJECT
private slots:
    void altLetterWorksAfterADialog_data();
    void altLetterWorksAfterADialog();
};

void TestFocusReturn::altLetterWorksAfterADialog_data()
{
    QTest::addColumn<bool>("parented");
    QTest::newRow("dialog over the window") << true;
    QTest::newRow("dialog without a parent") << false;
}

void TestFocusReturn::altLetterWorksAfterADialog()
{
    QFETCH(bool, parented);
    QMainWindow main;
    auto *save = new QPushButton(QStringLiteral("保存(&S)"));
    int saved = 0;
    connect(save, &QPushButton::clicked, [&saved] { ++saved; });
    main.setCentralWidget(save);
    main.resize(300, 200);
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));

    QDialog dialog(parented ? &main : nullptr);
    dialog.resize(200, 100);
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.activateWindow();
        QTimer::singleShot(200, &dialog, &QDialog::accept);
    });
    dialog.exec();

    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(&main), 10000);
    QTest::keyClick(&main, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(saved, 1, 10000);
}

// A display of its own, with no window manager on it.
int main(int argc, char **argv)
{
    QProcess xvfb;
    xvfb.setProgram(QStringLiteral("Xvfb"));
    xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    xvfb.start();
    if (!xvfb.waitForStarted(30000)) {
        qCritical("Xvfb could not be started");
        return 1;
    }
    QByteArray number;
    while (!number.contains('\n') && xvfb.waitForReadyRead(30000))
        number += xvfb.readAllStandardOutput();
    number = number.trimmed();
    if (number.isEmpty()) {
        qCritical("Xvfb gave no display");
        return 1;
    }
    qputenv("DISPLAY", ":" + number);
    qputenv("QT_QPA_PLATFORM", "xcb");
    int code = 0;
    {
        QApplication app(argc, argv);
        returnFocusAfterDialogs();
        TestFocusReturn t;
        code = QTest::qExec(&t, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(10000);
    return code;
}

#include "tst_focus_return.moc"
