#pragma once
// The audit window a pharmacist confirms a prescription sale in. The window
// itself (fingerprint reader and worker) plugs in here; until it does, an
// audit with prescription lines is cancelled without a pharmacist.
#include "AuditHandler.h"

#include <QList>
#include <QString>
#include <functional>

struct AuditWindowRequest {
    QList<SaleLine> lines;
    int lineCount = 0;
    int recipeCount = 0;
    QString dpNo;
    QString hostFolder;
    int waitSeconds = 10;
    // The open handler of the audit: the window counts the audit with
    // CheckRecord when it opens and queues the sale when it is confirmed.
    // Used on the window's thread only.
    CAuditHandler *handler = nullptr;
    // Reads every pharmacist over a connection of its own (the fingerprint
    // worker calls it on its thread, maybe after the window has gone): it
    // holds copies of the connection values, nothing of the caller's.
    std::function<int(const ApothecaryCallback &)> readApothecaries;
    // Shows a failure (title "错误") without waiting; logs it.
    std::function<void(const QString &text, bool warning)> show;
};

// Returns the window's answer text ("2*+*name*+*id", "3*+**+*", ...).
using AuditWindowHook = std::function<QString(const AuditWindowRequest &)>;
void setAuditWindowHook(AuditWindowHook hook);
const AuditWindowHook &auditWindowHook();
