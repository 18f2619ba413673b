/*
 * Drives the settings window FrmLinkwright through its object names, and the built program through
 * its --save-defaults switch, then checks the boxes, the messages and the settings file. The table
 * from values() ties each stored name to its box and its default, and several tests walk it.
 * Settings and the site's ini file are put in place before the window is made or the program is
 * run, because both take their starting values from them. A Msg::Script in scope collects the
 * messages, so a test can click a button and read afterwards what was said.
 */
#include "FrmLinkwright.h"
#include "MessageService.h"
#include "RegSettings.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <sys/stat.h>

namespace {
const QString Sec = QStringLiteral("Sysinfo");
// No password is built in: without the site's setting the boxes start empty.
const QString DefaultPwd;

// One setting: the name it is stored under, the object name of the box that shows it, and the text
// expected when nothing is stored.
struct Value {
    QString name;
    QString box;
    QString def;
};

// The twelve values with their boxes and first-run defaults.
QVector<Value> values(const QString &pwd = DefaultPwd)
{
    // Spelling counts here: findChild() compares object names exactly, so "TxtRemoteDk" has to
    // stay as it is although the setting beside it is "RemoteDK".
    return {
        {QStringLiteral("localServer"), QStringLiteral("TxtLocalServerName"), QStringLiteral(".")},
        {QStringLiteral("localUser"), QStringLiteral("TxtLocalUser"), QStringLiteral("postgres")},
        {QStringLiteral("localPwd"), QStringLiteral("TxtLocalPwd"), pwd},
        {QStringLiteral("localTimeout"), QStringLiteral("TxtLocalTimeOut"), QStringLiteral("150")},
        {QStringLiteral("localDataBase"), QStringLiteral("TxtLocalDataBase"), QStringLiteral("Corvalis")},
        {QStringLiteral("localDk"), QStringLiteral("TxtLocalDk"), QStringLiteral("5432")},
        {QStringLiteral("RemoteServer"), QStringLiteral("TxtRemoteServer"), QStringLiteral(".")},
        {QStringLiteral("RemoteUser"), QStringLiteral("TxtRemoteUser"), QStringLiteral("postgres")},
        {QStringLiteral("RemotePwd"), QStringLiteral("TxtRemotePwd"), pwd},
        {QStringLiteral("RemoteTimeout"), QStringLiteral("TxtRemoteTimeOut"), QStringLiteral("300")},
        {QStringLiteral("RemoteDataBase"), QStringLiteral("TxtRemoteDataBase"), QStringLiteral("Corvalis")},
        {QStringLiteral("RemoteDK"), QStringLiteral("TxtRemoteDk"), QStringLiteral("5432")},
    };
}

// Ends the whole run through qFatal() when the box is missing, so callers can use the result
// without a null check.
QLineEdit *box(QWidget &w, const QString &name)
{
    auto *e = w.findChild<QLineEdit *>(name);
    if (!e)
        qFatal("no box %s", qPrintable(name));
    return e;
}

// A missing or unreadable file gives an empty array, the same as an empty file; tests that compare
// before and after first make sure something has been written.
QByteArray settingsBytes()
{
    QFile f(RegSettings::filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the built program's first-run set-up; returns its exit code.
int runSaveDefaults()
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display named and the platform set to xcb, Qt cannot start a window application. An
    // exit code of 0 therefore also shows that the set-up needs no display.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LINKWRIGHT_EXE), {QStringLiteral("--save-defaults")});
    // waitForFinished() is false as well when the program could not be started, so a missing
    // binary, a run of over 30 seconds and a crash all give -1, apart from the 0 and 1 the tests
    // expect.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// The mask drops the file type: a regular file with st_mode 0100600 gives 0600. A failing stat()
// gives -1, which equals no mode.
int fileMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
}

class TstLinkwright : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;

private slots:
    void init() { m_env = std::make_unique<TestEnv>(); }
    // Qt Test runs init() and cleanup() around each data row too. The reset here ends the old
    // environment before init() makes the next; the assignment in init() alone would build the new
    // one while the old still existed.
    void cleanup() { m_env.reset(); }

    void firstRunShowsDefaultsAndSavesAll()
    {
        Msg::Script script;
        FrmLinkwright w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("服务器设置"));
        for (const Value &v : values())
            QCOMPARE(box(w, v.box)->text(), v.def);
        QCOMPARE(box(w, QStringLiteral("TxtLocalPwd"))->echoMode(), QLineEdit::Password);
        QCOMPARE(box(w, QStringLiteral("TxtRemotePwd"))->echoMode(), QLineEdit::Password);

        // The click is handled before mouseClick() returns, so the message and the saved values
        // can be checked straight away.
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("CmdOk")), Qt::LeftButton);
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown()[0].text, QStringLiteral("服务器设置成功！"));
        QCOMPARE(script.shown()[0].title, QStringLiteral("设置提示"));
        QCOMPARE(script.shown()[0].icon, int(Msg::Information));
        QVERIFY(w.isHidden());

        for (const Value &v : values()) {
            // Asks for the name itself, since a matching text from read() need not mean that the
            // value was written.
            QVERIFY2(RegSettings::contains(Sec, v.name), qPrintable(v.name));
            QCOMPARE(RegSettings::read(Sec, v.name), v.def);
        }
        // The main program's readers match any case; the stored spellings stay the traditional ones.
        const QByteArray raw = settingsBytes();
        // A search in the raw bytes minds the case, unlike a lookup by name, so this pins the
        // spelling in the file.
        QVERIFY(raw.contains("localDk=5432"));
        QVERIFY(raw.contains("RemoteDK=5432"));
        // It holds passwords: the owner's alone.
        QCOMPARE(fileMode(RegSettings::filePath()), 0600);
    }

    void storedValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("stored text wins") << "localServer" << "db.example" << "TxtLocalServerName" << "db.example";
        // A value stored as empty counts like a missing one when the box is filled.
        QTest::newRow("empty shows default") << "localDataBase" << "" << "TxtLocalDataBase" << "Corvalis";
        QTest::newRow("empty password stays empty") << "RemotePwd" << "" << "TxtRemotePwd" << DefaultPwd;
        // Stored as LOCALDK but wanted by the window as localDk: the lookup ignores case, so 6543
        // is shown and not the default 5432.
        QTest::newRow("name in other case") << "LOCALDK" << "6543" << "TxtLocalDk" << "6543";
        QTest::newRow("remote port as the main program spells it") << "RemoteDk" << "7000" << "TxtRemoteDk" << "7000";
    }

    void storedValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, boxName);
        QFETCH(QString, shown);
        // Has to come before the window is made: the box is read below without show(), so the
        // constructor is what loads the values.
        RegSettings::write(Sec, name, stored);
        FrmLinkwright w;
        QCOMPARE(box(w, boxName)->text(), shown);
    }

    void saveTrimsAndWritesEmpty()
    {
        Msg::Script script;
        FrmLinkwright w;
        w.show();
        box(w, QStringLiteral("TxtLocalServerName"))->setText(QStringLiteral("  db.example \t"));
        box(w, QStringLiteral("TxtRemoteUser"))->setText(QStringLiteral(" clerk "));
        // Only blanks: after trimming nothing is left, and saving must store that nothing instead
        // of skipping the value or putting 5432 back.
        box(w, QStringLiteral("TxtRemoteDk"))->setText(QStringLiteral("   "));
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("CmdOk")), Qt::LeftButton);
        QCOMPARE(RegSettings::read(Sec, QStringLiteral("localServer")), QStringLiteral("db.example"));
        QCOMPARE(RegSettings::read(Sec, QStringLiteral("RemoteUser")), QStringLiteral("clerk"));
        QVERIFY(RegSettings::contains(Sec, QStringLiteral("RemoteDk")));
        // The third argument comes back only for a name that is not stored, so an empty result
        // here means an empty stored value. It is found under RemoteDk although the window writes
        // RemoteDK.
        QCOMPARE(RegSettings::read(Sec, QStringLiteral("RemoteDk"), QStringLiteral("missing")), QString());
    }

    void cancelLeavesSettings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel button") << "button";
        QTest::newRow("escape key") << "escape";
        QTest::newRow("close box") << "close";
    }

    void cancelLeavesSettings()
    {
        QFETCH(QString, how);
        RegSettings::write(Sec, QStringLiteral("localServer"), QStringLiteral("db.example"));
        const QByteArray before = settingsBytes();
        Msg::Script script;
        FrmLinkwright w;
        w.show();
        QLineEdit *server = box(w, QStringLiteral("TxtLocalServerName"));
        // Differs from the stored text, so a save on the way out would change the bytes compared
        // at the end.
        server->setText(QStringLiteral("other.example"));
        if (how == QLatin1String("button"))
            QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("CmdExit")), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(server, Qt::Key_Escape);
        else
            w.close();
        // QDialog turns both Escape and the close box into reject(), so the three ways must end
        // alike: hidden, rejected, without a message.
        QVERIFY(w.isHidden());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(script.shown().isEmpty());
        QCOMPARE(settingsBytes(), before);
    }

    void enterMovesFocusAndPressesAButton()
    {
        Msg::Script script;
        FrmLinkwright w;
        w.show();
        w.activateWindow();
        // focusWidget() reports a box only while its window is active, so the focus checks below
        // would fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QLineEdit *server = box(w, QStringLiteral("TxtLocalServerName"));
        server->setFocus();
        QTest::keyClick(server, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), box(w, QStringLiteral("TxtLocalUser")));

        // In a QDialog, Return in a box can press the default button. No message and no stored
        // value show that here it only moved the focus.
        QVERIFY(script.shown().isEmpty());
        QVERIFY(!RegSettings::contains(Sec, QStringLiteral("localServer")));

        // On the OK button Enter presses it, as Space does.
        auto *ok = w.findChild<QPushButton *>(QStringLiteral("CmdOk"));
        ok->setFocus();
        // The Enter key of the number pad is a key code of its own, apart from the Key_Return used
        // above.
        QTest::keyClick(ok, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown()[0].text, QStringLiteral("服务器设置成功！"));
        QVERIFY(w.isHidden());
        QVERIFY(RegSettings::contains(Sec, QStringLiteral("localServer")));
    }

    void defaultPasswordFromSetting_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("expected");
        // An empty array means that no ini file is written at all, not that an empty one is.
        QTest::newRow("no setting") << QByteArray() << DefaultPwd;
        QTest::newRow("setting") << QByteArray("[Setup]\r\nDefaultDbPassword=Site_Pw_42\r\n") << "Site_Pw_42";
    }

    void defaultPasswordFromSetting()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, expected);
        if (!ini.isEmpty())
            m_env->writeFile(QStringLiteral("Velmora.Ini"), ini);
        FrmLinkwright w;
        // One site setting serves both the local and the remote password box.
        QCOMPARE(box(w, QStringLiteral("TxtLocalPwd"))->text(), expected);
        QCOMPARE(box(w, QStringLiteral("TxtRemotePwd"))->text(), expected);
    }

    // The built program, as the first-run command runs it: no window (no
    // display either), only missing or empty values filled.
    void saveDefaultsFillsOnlyMissing()
    {
        m_env->writeFile(QStringLiteral("Velmora.Ini"), "[Setup]\r\nDefaultDbPassword=Site_Pw_42\r\n");
        // Three starting states: a value to be kept, one stored as empty that has to be filled,
        // and one stored under a spelling other than the program's own, which must count as
        // present.
        RegSettings::write(Sec, QStringLiteral("localServer"), QStringLiteral("db.example"));
        RegSettings::write(Sec, QStringLiteral("localUser"), QString());
        RegSettings::write(Sec, QStringLiteral("RemoteDk"), QStringLiteral("7000"));

        QCOMPARE(runSaveDefaults(), 0);

        // localUser was stored empty and so becomes "postgres"; RemoteDK finds the 7000 written as
        // RemoteDk, where a program that missed it would have added 5432.
        for (const Value &v : values(QStringLiteral("Site_Pw_42"))) {
            QString expected = v.def;
            if (v.name == QLatin1String("localServer"))
                expected = QStringLiteral("db.example");
            else if (v.name == QLatin1String("RemoteDK"))
                expected = QStringLiteral("7000");
            QCOMPARE(RegSettings::read(Sec, v.name), expected);
        }
        QCOMPARE(fileMode(RegSettings::filePath()), 0600);
    }

    // Once set up, a later start writes nothing (the settings file may be
    // one the user cannot write), with or without a site's password.
    void saveDefaultsAgainWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("no site password") << QByteArray();
        QTest::newRow("site password") << QByteArray("[Setup]\r\nDefaultDbPassword=Site_Pw_42\r\n");
    }

    void saveDefaultsAgainWritesNothing()
    {
        QFETCH(QByteArray, ini);
        if (!ini.isEmpty())
            m_env->writeFile(QStringLiteral("Velmora.Ini"), ini);
        QCOMPARE(runSaveDefaults(), 0);
        // Shows that the first run did write, so that the comparison after the second run means
        // something.
        QVERIFY(RegSettings::contains(Sec, QStringLiteral("localPwd")));
        const QByteArray before = settingsBytes();
        // A time long past: any write moves it to now.
        const QDateTime past(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
        {
            QFile f(RegSettings::filePath());
            // ReadWrite keeps the contents, which WriteOnly would cut to nothing, and
            // setFileTime() needs an open file. The block closes it before the program runs again.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(past, QFileDevice::FileModificationTime));
        }
        QCOMPARE(runSaveDefaults(), 0);
        // The time also gives away a rewrite with the same bytes, which the comparison of contents
        // would miss.
        QCOMPARE(QFileInfo(RegSettings::filePath()).lastModified().toUTC(), past);
        QCOMPARE(settingsBytes(), before);
    }

    // A settings file that cannot be written (these two hold for root too):
    // the window says so and stays with the values typed, and the first-run
    // set-up fails with a non-zero exit.
    void unwritableSettingsReported_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("a folder in the file's place") << "file";
        QTest::newRow("a file in the folder's place") << "folder";
    }

    void unwritableSettingsReported()
    {
        QFETCH(QString, blocker);
        const QFileInfo settings(RegSettings::filePath());
        // Either mkpath() makes a folder under the settings file's own name, or an empty file
        // takes the name of the folder it belongs in. The temporary QFile closes at the end of its
        // statement, but the file stays.
        if (blocker == QLatin1String("file"))
            QVERIFY(QDir().mkpath(settings.absoluteFilePath()));
        else
            QVERIFY(QFile(settings.absolutePath()).open(QIODevice::WriteOnly));

        Msg::Script script;
        FrmLinkwright w;
        w.show();
        box(w, QStringLiteral("TxtLocalServerName"))->setText(QStringLiteral("db.example"));
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("CmdOk")), Qt::LeftButton);
        QCOMPARE(script.shown().size(), 1);
        const Msg::Request &shown = script.shown()[0];
        QVERIFY2(shown.text.startsWith(QStringLiteral("服务器设置保存失败！")), qPrintable(shown.text));
        // The message must name the full path, so that the user can tell which file could not be
        // written.
        QVERIFY2(shown.text.contains(settings.absoluteFilePath()), qPrintable(shown.text));
        QCOMPARE(shown.icon, int(Msg::Critical));
        QVERIFY(w.isVisible());
        QCOMPARE(box(w, QStringLiteral("TxtLocalServerName"))->text(), QStringLiteral("db.example"));

        // Exactly 1, the program's own report of failure; a crash or a hang would give -1 from
        // runSaveDefaults().
        QCOMPARE(runSaveDefaults(), 1);
    }
};

// Supplies main() with the QApplication that the windows need. The moc file is included below
// because the class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(TstLinkwright)
#include "tst_linkwright.moc"
