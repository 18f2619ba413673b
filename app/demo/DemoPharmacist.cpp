/*
 * Sets up a pharmacist whose fingerprint can be checked without a real reader. seed links the demo
 * drug to its supervision entry, then has enrol build a template and stored scramble it for the
 * database. writeFingers draws later impressions of the same synthetic finger, and
 * chooseFolderReader points the station at a folder of them. Enrolment stays below impression
 * FirstServed and serving starts there, so no served image was used for the template.
 */
#include "DemoPharmacist.h"

#include "AuditCodec.h"
#include "FingerprintLibs.h"
#include "IniFile.h"
#include "fpsynth.h"

#include <QDir>

namespace DemoPharmacist {
namespace {
// Impressions from this one on are served by the folder reader.
constexpr int FirstServed = 10;
}

QByteArray enrol(unsigned fingerId, int *used)
{
    const FingerprintEntries fp = LoadFingerprintLibs();
    if (!fp.GetTz || !fp.GetMB3)
        return {};
    const fpsynth::Finger finger(fingerId);
    unsigned char features[3][256];
    int made = 0;
    int index = 0;
    // A refused impression leaves `made` alone, so the next one overwrites its slot. At most ten
    // are tried.
    for (; index < FirstServed && made < 3; ++index)
        if (fp.GetTz(finger.impression(index).pixels.data(), features[made]))
            ++made;
    // The loop leaves index one past the last impression taken: if 0, 2 and 3 are accepted, index
    // is 4 and `used` gets 3.
    if (used)
        *used = index - 1;
    if (made < 3)
        return {};
    QByteArray templ(256, '\0');
    if (!fp.GetMB3(features[0], features[1], features[2], reinterpret_cast<unsigned char *>(templ.data())))
        return {};
    return templ;
}

QByteArray stored(const QByteArray &templ)
{
    QByteArray s = templ;
    // Scrambling reaches byte 254, so a shorter template is returned unchanged. Writing to the
    // copy leaves the caller's template as it was.
    if (s.size() >= 255)
        AuditCodec::ScrambleTemplate(reinterpret_cast<unsigned char *>(s.data()));
    return s;
}

void seed(Connection &c)
{
    // If several drugs bear the name, the lowest code is taken; if none does, only the pharmacist
    // is added.
    const RowSet drug = c.query(QStringLiteral("SELECT MediID, COALESCE(AllowNo, '') FROM MediInfo WHERE MediName = ? "
                                               "ORDER BY MediID LIMIT 1"),
                                {DrugName});
    if (!drug.isEmpty()) {
        const QString mediId = drug.value(0, 0).toString();
        const QString approval = drug.value(0, 1).toString();
        c.exec(QStringLiteral("INSERT INTO Ethicals (Eth_Id, Eth_tym, Eth_spm, Eth_gg, Eth_pzwh, Eth_orbit, Eth_UnitCode) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {1003, DrugName, DrugName, QStringLiteral("0.25g*24粒"), approval, QStringLiteral("一般处方药"),
                SupervisionCode});
        c.exec(QStringLiteral("UPDATE MediInfo SET Eth_Id = ?, Eth_UnitCode = ? WHERE MediID = ?"),
               {1003, SupervisionCode, mediId});
        c.exec(QStringLiteral("INSERT INTO RecipeEthicals (eth_unitcode, Memo, ETH_PZWH) VALUES (?, ?, ?)"),
               {SupervisionCode, QStringLiteral("处方药"), approval});
    }
    const QByteArray templ = enrol(FingerId);
    if (templ.isEmpty())
        return;
    // A typed null, so the unused template columns are bound as binary data.
    const QVariant none(QMetaType(QMetaType::QByteArray));
    c.exec(QStringLiteral("INSERT INTO apothecaryinfo (Id, DisphId, DpName, CIdCard, CSex, Postion, CEntCode, BData1, "
                          "BData2, BData3, BData4) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {1, QStringLiteral("YS001"), Name, IdCard, QStringLiteral("女"), QStringLiteral("执业药师"),
            QStringLiteral("3301"), stored(templ), none, none, none});
}

void chooseFolderReader(const QString &iniFile)
{
    const RWIniFile &ini = RWIniFile::shared();
    const QString station = QStringLiteral("Station");
    // A value no setting holds tells a missing key from an empty one.
    const QString missing = QStringLiteral("\x01");
    auto has = [&](const QString &key) { return ini.ReadINI(station, key, missing, iniFile) != missing; };
    // An empty reader setting also counts as present and is kept.
    if (has(QStringLiteral("FingerReader")))
        return;
    ini.WriteINI(station, QStringLiteral("FingerReader"), QStringLiteral("folder"), iniFile);
    if (!has(QStringLiteral("FingerFolder")))
        ini.WriteINI(station, QStringLiteral("FingerFolder"), QStringLiteral("fingers"), iniFile);
}

bool writeFingers(const QString &folder, int count)
{
    if (!QDir().mkpath(folder))
        return false;
    const fpsynth::Finger finger(FingerId);
    for (int i = 0; i < count; ++i) {
        // Zero padding makes name order equal serving order: 001.pgm holds impression 10, 002.pgm
        // impression 11.
        const QString name = QStringLiteral("%1.pgm").arg(i + 1, 3, 10, QLatin1Char('0'));
        if (!fpsynth::writePgm(QDir(folder).filePath(name).toStdString(), finger.impression(FirstServed + i)))
            return false;
    }
    return true;
}
}
