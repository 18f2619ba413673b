/*
 * Fills two global records: gSysPara from the store database and the INI file, gStation from the
 * INI file alone. LoadSysPara works on a copy, and its first error ends the load with a message
 * and false, while LoadStationInfo writes straight into the global and passes over errors key by
 * key. LoadSysPara must run first, because it gives the shared INI reader the file name on which
 * the reads of both functions depend.
 */
#include "SysParams.h"
#include "AppPaths.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "IniFile.h"
#include "MessageService.h"
#include "ShellServer.h"
#include "VbConv.h"

#include <functional>

namespace {
// Thrown by the helpers below and caught in LoadSysPara, which shows number and text joined: 6 and
// 溢出 appear as "6溢出".
struct ParaError {
    int number;
    QString text;
};

short toShort(double v)
{
    // An empty result means that the value has no fitting short; it becomes error 6 and ends the
    // whole load.
    const auto s = toInt16HalfEven(v);
    if (!s)
        throw ParaError{6, QStringLiteral("溢出")};
    return *s;
}

RowSet selectPara(Connection &c, const QString &name)
{
    return c.query(QStringLiteral("SELECT Value FROM SysPara WHERE name = ?"), {name});
}

// Reads the first row only. A missing row gives error 3021, a Null 94 and a value out of range 6,
// but a text that is not a number converts to 0 without an error.
short paraValue(const RowSet &rs)
{
    if (rs.isEmpty())
        throw ParaError{3021, QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除，所需的操作要求一个当前的记录。")};
    const QVariant v = rs.value(0, 0);
    // Null has to be tested before the conversion, which would quietly turn it into 0.
    if (v.isNull())
        throw ParaError{94, QStringLiteral("无效使用 Null")};
    return toShort(v.toDouble());
}
}

bool LoadSysPara()
{
    try {
        Connection &c = DataEnv::instance().Conn();
        const RowSet info = DataEnv::instance().open(QStringLiteral("GetSysInfo"));
        // A negative count and an empty result are told apart: the first is reported here with its
        // own message, the second as error 3021 below.
        if (info.count() < 0) {
            Msg::box(QStringLiteral("系统表中有误！！"), Msg::OK, Msg::Critical, QStringLiteral("提示"));
            return false;
        }
        RWIniFile &ini = RWIniFile::shared();
        ini.setIniFileName(programFile(QStringLiteral("Velmora.Ini")));
        if (info.isEmpty())
            throw ParaError{3021, QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除，所需的操作要求一个当前的记录。")};

        // Starting from the current record lets fields that are not loaded here keep their values.
        SysParaInfo p = gSysPara;
        p.ShopName = info.text(0, QStringLiteral("ShopName"));
        p.Address = info.text(0, QStringLiteral("address"));
        p.Telephone = info.text(0, QStringLiteral("telephone"));
        // Unlike the values read through paraValue, a Null here counts as 0 and does not stop the
        // load.
        p.ReportUnitLevel = toShort(info.value(0, QStringLiteral("ReportUnitLevel")).toDouble());
        p.GspNo = info.text(0, QStringLiteral("gspno"));

        // These two are read before addDefaultParas runs, so their rows must already be in
        // SysPara; without them the load fails with 3021.
        p.DiaoBo = paraValue(selectPara(c, QStringLiteral("DiaoBo")));
        p.Fu = paraValue(selectPara(c, QStringLiteral("Fu")));

        // Must come before the loop below, where a name without a row ends the load.
        ShellServer::addDefaultParas(c);
        // The pointers lead into the local copy, so a failure halfway through the list leaves
        // gSysPara untouched.
        const std::pair<const char *, short *> defaults[] = {
            {"HYJFChange", &p.HYJFChange}, {"HYJF", &p.HYJF}, {"HYR", &p.HYR}, {"AutoMediId", &p.AutoMediId},
            {"FDDB", &p.FDDB}, {"JMDCK", &p.JMDCK}, {"HYSALEPRICE", &p.HYSALEPRICE}, {"MEDIHWH", &p.MEDIHWH}};
        for (const auto &[name, target] : defaults)
            *target = paraValue(selectPara(c, QString::fromUtf8(name)));

        const QString st = QStringLiteral("Station");
        // A number that does not fit a short throws and ends the whole load, whereas the station
        // settings below merely keep the old value.
        auto num = [&](const char *key, const char *def) {
            return toShort(leadingNumber(ini.ReadINI(st, QString::fromUtf8(key), QString::fromUtf8(def))));
        };
        auto text = [&](const char *key, const char *def) {
            return ini.ReadINI(st, QString::fromUtf8(key), QString::fromUtf8(def));
        };
        p.DefaultHelpWord = num("DefaultHelpWord", "1");
        p.BeforeDays = num("BeforeDays", "10");
        p.LargeDays = num("LargeDays", "10");
        p.OrderBeforeDays = num("OrderBeforeDays", "10");
        p.OrderLargeDays = num("OrderLargeDays", "10");
        p.ShowNavigation = num("ShowNavigation", "1");
        p.ShowUnit = num("ShowUnit", "1");
        p.GSPReport = num("GSPReport", "1");
        p.ShowMedi = num("ShowMedi", "1");
        p.ShowDnm = num("ShowDnm", "1");
        p.AddDotPrice = num("AddDotPrice", "0");
        p.AddDotPriced = num("AddDotPriced", "0");
        p.SaleStockType = num("salestocktype", "3");
        p.BsSaleStockType = num("Bssalestocktype", "3");
        p.DisPlayClientPrice = num("DisPlayClientPrice", "0");
        p.PrintFdDbJsd = num("PrintFdDbJsd", "0");
        p.SalePrintCopy = num("SalePrintCopy", "1");
        p.AutoHelpWord2 = num("AutoHelpWord2", "0");
        p.AutoGHS = num("AutoGHS", "0");
        p.QhDays = text("QhDays", "3");
        p.ZtcIp = text("ZtcIp", "");
        p.ZtcNo = text("ZtcNo", "");
        p.ZtcDk = text("ZtcDk", "");
        // Only a complete load replaces the record.
        gSysPara = p;
        return true;
    } catch (const ParaError &e) {
        Msg::box(QString::number(e.number) + e.text, Msg::OK, Msg::Critical, QStringLiteral("错误"));
    } catch (const DbError &e) {
        Msg::error(e.numberAndText());
    } catch (const IniFileError &e) {
        Msg::box(QString::number(e.number) + e.description, Msg::OK, Msg::Critical, QStringLiteral("错误"));
    }
    return false;
}

void LoadStationInfo()
{
    RWIniFile &ini = RWIniFile::shared();
    const QString st = QStringLiteral("Station");
    StationInfo &s = gStation;
    // Each key stands alone: a failed read or conversion keeps the field as it was.
    auto read = [&](const char *key, const char *def, const std::function<void(const QString &)> &apply) {
        try {
            apply(ini.ReadINI(st, QString::fromUtf8(key), QString::fromUtf8(def)));
        } catch (...) {
        }
    };
    // The returned function holds a reference to a field of the global gStation and writes to it
    // only when the conversion gave a value. The text goes through leadingNumber first, which
    // direct leaves out.
    auto rounded = [](short &field) {
        return [&field](const QString &v) {
            if (const auto x = toInt16HalfEven(leadingNumber(v)))
                field = *x;
        };
    };
    // Hands the whole text to textToInt16 and keeps the field when that gives no value.
    auto direct = [](short &field) {
        return [&field](const QString &v) {
            if (const auto x = textToInt16(v))
                field = *x;
        };
    };
    auto textOf = [](QString &field) { return [&field](const QString &v) { field = v; }; };
    // Stores the number as text again, with at most 15 significant digits: a number of 2.50
    // becomes "2.5".
    auto leadingText = [](QString &field) {
        return [&field](const QString &v) { field = QString::number(leadingNumber(v), 'g', 15); };
    };

    try {
        // Only exactly 1 switches this on. It is also the one setting that a failed read sets, to
        // true, instead of leaving it as it was.
        s.RetailPrint = leadingNumber(ini.ReadINI(st, QStringLiteral("RetailPrint"), QString())) == 1.0;
    } catch (...) {
        s.RetailPrint = true;
    }
    // A default goes through the same function as a stored value, so a missing key replaces the
    // field's earlier content, here with an empty text; only a failure keeps it.
    read("RetailStock", "", textOf(s.RetailStock));
    read("RetailTHStock", "", textOf(s.RetailTHStock));
    read("PrePrint", "0", direct(s.PrePrint));
    read("BrowDays", "2", direct(s.BrowDays));
    read("SalePrint", "0", rounded(s.SalePrint));
    read("Print57MMDetail", "1", rounded(s.Print57MMDetail));
    read("SaleMediDz", "0", rounded(s.SaleMediDz));
    read("QXGL", "0", leadingText(s.QXGL));
    read("CUTPAPER", "0", rounded(s.CUTPAPER));
    // LPT and USB are kept as text, so code that tests them has to compare words such as TRUE and
    // FALSE, not numbers.
    read("LPT", "TRUE", textOf(s.LPT));
    read("USB", "FALSE", textOf(s.USB));
    read("DKNAME", "Lpt1", textOf(s.DKNAME));
    read("Row", "0", leadingText(s.Row));
    read("SaleDnm", "0", rounded(s.SaleDnm));
    read("Salekc", "0", rounded(s.Salekc));
    read("MediCf", "0", rounded(s.MediCf));
    read("SalerZp", "0", rounded(s.SalerZp));
    read("PrintPort", "Lpt1Port", textOf(s.PrintPort));
    read("TmDm", "Tervane软件", textOf(s.TmDm));
    read("Salepricesx", "0", rounded(s.Salepricesx));
    read("SXStyle", "0", rounded(s.SXStyle));
    read("SXBL", "0", rounded(s.SXBL));
}
