#pragma once
// The demo store's pharmacist: enrolled from a synthetic finger with the
// template library, so the whole audit runs on a workstation whose reader
// is the folder reader serving other impressions of the same finger. And the
// demo prescription drug the pharmacist confirms: 阿莫西林胶囊, listed in
// RecipeEthicals by its supervision code and its approval number.
#include "Connection.h"

#include <QByteArray>
#include <QString>

namespace DemoPharmacist {
inline constexpr unsigned FingerId = 7001;
inline const QString Name = QStringLiteral("林药师");
inline const QString IdCard = QStringLiteral("330106198805120027");
inline const QString DrugName = QStringLiteral("阿莫西林胶囊");
inline const QString SupervisionCode = QStringLiteral("8100003");

// A template of the synthetic finger made with GetMB3 from the first three
// of its impressions that give a feature; empty when the template library
// is missing or refuses. `used` gets the last impression taken.
QByteArray enrol(unsigned fingerId, int *used = nullptr);
// The template as apothecaryinfo keeps it: bytes 0 to 254 scrambled.
QByteArray stored(const QByteArray &templ);
// Lists the demo prescription drug and, when the template library is there,
// adds the pharmacist. Part of the demo store's transaction.
void seed(Connection &c);
// Writes `count` further impressions of the pharmacist's finger as PGM
// images into `folder` (made when missing), named in serving order.
bool writeFingers(const QString &folder, int count = 12);
// Names the folder reader on "fingers" in section "Station" of the settings
// file when it names no reader yet, so the demo runs without a reader; a
// setting already there is kept.
void chooseFolderReader(const QString &iniFile);
}
