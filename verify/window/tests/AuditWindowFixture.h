/*
 * Builds a store on the engine under test in which the audit window can run. Constructing the
 * fixture writes the counter phrase, opens the audit handler on the store's connection and points
 * the station settings at an empty finger folder. A test then enrols pharmacists, serves finger
 * images and passes the request to a window; afterwards it reads the queue, the counters and the
 * messages shown. The request points back into the fixture for its handler and message list, so
 * the fixture has to outlive each window made from it.
 */
#pragma once
// What the audit window's tests share: a store on the engine under test with
// its audit handler, pharmacists enrolled from synthetic fingers, and the
// folder reader named in the workstation settings.
#include "AppPaths.h"
#include "AuditCodec.h"
#include "AuditDlg.h"
#include "Connection.h"
#include "CounterAudit.h"
#include "DBHandler.h"
#include "DemoPharmacist.h"
#include "LogFile.h"
#include "RegSettings.h"
#include "TestSupport.h"
#include "YsCheckImpl.h"
#include "fpsynth.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>

namespace AuditWindowTest {
const char Phrase[] = "phrase-of-the-window";
const QString Shop = QStringLiteral("1000");

inline QString connText(const ConnValues &v)
{
    QString s = QStringLiteral("Provider = MSdatashape;UID=") + v.user + QStringLiteral(";Driver={SQL Server};Database=")
                + v.database + QStringLiteral(";Server=") + v.server;
    // A port follows the server after a comma: server db1 with port 1500 ends in
    // "Server=db1,1500". A blank port adds nothing, not even the comma.
    if (!v.port.trimmed().isEmpty())
        s += QLatin1Char(',') + v.port.trimmed();
    return s;
}

inline SaleLine line(const QString &bill, const QString &id, const QString &pzwh)
{
    // The approval number goes in before the drug's id, the reverse of this function's parameter
    // order; both are strings, so a swap would compile.
    return SaleLine{bill, QStringLiteral("2026-12-15 09:30:00"), pzwh, QStringLiteral("阿莫西林胶囊"), id,
                    QStringLiteral("胶囊剂"), QStringLiteral("0.25g*24粒"), QStringLiteral("盒"), QStringLiteral("1"),
                    QStringLiteral("12.5")};
}

inline QStringList statusLines(const CAuditDlg &w)
{
    QStringList out;
    for (int i = 0; i < w.statusList()->count(); ++i)
        out << w.statusList()->item(i)->text();
    return out;
}

struct WindowStore {
    // Declared first, so it is built before the handler that connects to it and destroyed after
    // it.
    TestStore store;
    QString ds;
    CDBHandler handler;
    QStringList shown;
    QString fingers;

    WindowStore()
    {
        // counters() reads with the same Phrase, so the two must change together.
        RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(Phrase));
        GetLogFile().setFolder(store.env.file(QStringLiteral("log")));
        ds = connText(store.db.values());
        // A constructor cannot report failure and QVERIFY would merely return from it, so a
        // handler that does not open ends the run.
        if (!handler.Open(ds, store.db.values().user, store.db.values().password))
            qFatal("audit handler: %s", qPrintable(handler.lastError()));
        fingers = store.env.file(QStringLiteral("fingers"));
        QDir().mkpath(fingers);
        // The folder is given relative here and as a full path in `fingers`; both must name the
        // same place.
        store.env.writeFile(QStringLiteral("Velmora.Ini"),
                            "[Station]\r\nFingerReader=folder\r\nFingerFolder=fingers\r\n");
    }

    void addPharmacist(int id, const QString &name, const QString &idCard, const QList<QByteArray> &templates)
    {
        QVariantList args{id, QStringLiteral("P%1").arg(id), name, idCard, QStringLiteral("女"), QStringLiteral("药师"),
                          QStringLiteral("3301")};
        // Seven values plus four templates fill the eleven placeholders. With one template BData1
        // is filled and the other three are bound as typed nulls; a fifth template would be
        // ignored.
        for (int i = 0; i < 4; ++i)
            args << (i < templates.size() ? QVariant(DemoPharmacist::stored(templates.at(i)))
                                          : QVariant(QMetaType(QMetaType::QByteArray)));
        store.conn().exec(QStringLiteral("INSERT INTO apothecaryinfo (Id, DisphId, DpName, CIdCard, CSex, Postion, "
                                         "CEntCode, BData1, BData2, BData3, BData4) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          args);
    }

    // The folder reader's next image: an impression of a synthetic finger.
    void serve(const QString &name, unsigned finger, int impression)
    {
        QVERIFY(fpsynth::writePgm(QDir(fingers).filePath(name).toStdString(), fpsynth::Finger(finger).impression(impression)));
    }

    AuditWindowRequest request(const QList<SaleLine> &lines, int recipes)
    {
        AuditWindowRequest r;
        r.lines = lines;
        r.lineCount = int(lines.size());
        r.recipeCount = recipes;
        r.dpNo = Shop;
        r.hostFolder = programFolder();
        r.waitSeconds = 10;
        r.handler = &handler;
        r.readApothecaries = CYsCheck::apothecaryReader(3, ds, store.db.values().user, store.db.values().password);
        r.show = [this](const QString &text, bool) { shown << text; };
        return r;
    }

    QList<QVariantList> queue() { return OrdwellCounter::auditRows(store, QStringLiteral("SELECT ApothecaryName, ApothecaryId, SellNo FROM MessageQueue")); }
    int queuedLines() { return int(OrdwellCounter::auditRows(store, QStringLiteral("SELECT SellNo FROM MessageQueueInfo")).size()); }
    QList<qint64> counters() { return OrdwellCounter::todaysCounters(store, Phrase, Shop); }
};

// Enrolled once for the run: the template library is slow enough.
inline QByteArray templateOf(unsigned finger)
{
    static QHash<unsigned, QByteArray> made;
    if (!made.contains(finger))
        made.insert(finger, DemoPharmacist::enrol(finger));
    return made.value(finger);
}
}
