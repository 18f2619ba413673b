/*
 * Shows Form1 and checks that it runs `service postgresql start` through PATH and then finishes by
 * itself. Each test gets a fresh TestEnv and points PATH into it, so a fake script, or no command
 * at all, is found instead of the real one. cleanup() puts the saved PATH back before the
 * environment goes.
 */
#include "Form1.h"
#include "MessageService.h"
#include "TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

class TstStartwell : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;
    QByteArray m_path;

    // A `service` that records its arguments and ends with the given code.
    void fakeService(int exitCode)
    {
        const QString bin = m_env->file(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString script = bin + QStringLiteral("/service");
        // Each argument goes on its own line, so args.txt shows how the command was split: a
        // single argument "postgresql start" would give one line and fail the comparison.
        m_env->writeFile(QStringLiteral("bin/service"),
                         QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1'\nexit %2\n")
                             .arg(m_env->file(QStringLiteral("args.txt")))
                             .arg(exitCode)
                             .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.toUtf8() + ':' + m_path);
    }

private slots:
    void initTestCase() { m_path = qgetenv("PATH"); }
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup()
    {
        qputenv("PATH", m_path);
        m_env.reset();
    }

    void runsServiceAndEnds_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::newRow("started") << 0;
        // A non-zero exit code must end the form as quietly as 0 does: hidden, with no message.
        QTest::newRow("already running or failed") << 1;
    }

    void runsServiceAndEnds()
    {
        QFETCH(int, exitCode);
        fakeService(exitCode);
        Msg::Script script;
        Form1 w;
        QSignalSpy ended(&w, &QDialog::finished);
        w.show();
        // wait() counts only a signal that arrives while it runs, so the form has to finish from
        // the event loop, after show() has returned.
        QVERIFY(ended.wait(20000));
        QVERIFY(w.isHidden());
        QVERIFY(script.shown().isEmpty());
        QFile args(m_env->file(QStringLiteral("args.txt")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), QByteArray("postgresql\nstart\n"));
    }

    void commandThatCannotStartIsReported()
    {
        const QString empty = m_env->file(QStringLiteral("empty"));
        QDir().mkpath(empty);
        // With only an empty directory in PATH the command cannot start at all; unlike a non-zero
        // exit, this must show one critical message.
        qputenv("PATH", empty.toUtf8());
        Msg::Script script;
        Form1 w;
        QSignalSpy ended(&w, &QDialog::finished);
        w.show();
        QVERIFY(ended.wait(20000));
        QCOMPARE(script.shown().size(), 1);
        QVERIFY(!script.shown()[0].text.isEmpty());
        QCOMPARE(script.shown()[0].icon, int(Msg::Critical));
    }
};

QTEST_MAIN(TstStartwell)
#include "tst_startwell.moc"
