#pragma once
// Before a store confirms a transfer it received, it copies from the sending
// store the master data the transfer's lines refer to: the drug classes,
// units, stock rooms and drug types as a whole, and for each drug of the
// transfer its packaging rules, drug record, unit conversion, manufacturer and
// this store's prices (a franchise store keeps its own cost prices and the
// prices it already has).
#include "ExchangeFile.h"

// Copies the base data of transfer `transferNo` from `source` (the sending
// store's database) into `local`, all in one local transaction. False with
// nothing changed on any failure (`error` says why, for the error log). A drug
// without a price row of this store at the source keeps its prices and adds
// one error-log entry.
bool UpdateBaseInfo(Connection &local, Connection &source, const QString &storeId, short storeType,
                    const QString &transferNo, const QString &acceptFolder, QString *error = nullptr);
