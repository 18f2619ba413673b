#pragma once
// The counter's audit tests read the audit tables where the library keeps
// them: the store's database on PostgreSQL, a file of their own beside an
// embedded store.
#include "AuditCodec.h"
#include "Connection.h"
#include "DBHandler.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace OrdwellCounter {
// Rows of at most seven columns.
inline QList<QVariantList> auditRows(TestStore &s, const QString &sql, const QVariantList &args = {})
{
    QList<QVariantList> out;
    if (testingPostgres()) {
        const RowSet rs = s.conn().query(sql, args);
        for (int r = 0; r < rs.count(); ++r)
            out << QVariantList(rs.row(r).begin(), rs.row(r).end());
        return out;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(CDBHandler::auditFileFor(s.db.values().database));
        db.open();
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &a : args)
            q.addBindValue(a);
        q.exec();
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < 7 && q.value(i).isValid(); ++i)
                row << q.value(i);
            out << row;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return out;
}

// Today's counters A to G of store `shop`, deciphered; empty without a row.
inline QList<qint64> todaysCounters(TestStore &s, const char *phrase, const QString &shop)
{
    const auto day = auditRows(s, QStringLiteral("SELECT A, B, C, D, E, F, G FROM AuditInfo WHERE DpNo = ? AND AuditDate = ?"),
                               {shop, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))});
    QList<qint64> values;
    if (day.size() != 1)
        return values;
    const AuditCodec::CounterCipher cipher(phrase);
    for (const QVariant &v : day.first())
        values << cipher.decipher(v.toString()).value_or(-1);
    return values;
}

// What the library logged today in the program folder's "log".
inline QString todaysLog(TestStore &s)
{
    QFile log(s.env.file(QStringLiteral("log/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Acts on the pharmacist's audit window ("药师审核") once it is shown: it
// runs modally inside the audit, so the test reaches it from the event loop.
inline void onAuditWindow(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("药师审核")) {
                timer->stop();
                timer->deleteLater();
                act(w);
                return;
            }
    });
    timer->start(20);
}

inline void clickButton(QWidget *window, const QString &text)
{
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == text)
            b->click();
}

inline QStringList statusLines(QWidget *window)
{
    QStringList out;
    if (auto *list = window->findChild<QListWidget *>())
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
    return out;
}
}
