// Every delivered layout of the folders named in LAYOUT_FOLDERS, laid out as
// its print buttons lay it out (through the layout engine with each delivered
// layout name whose columns it carries, or as designed) with the longest
// values its fields can hold, and read as it prints: no two texts overlap, no
// text crosses a rule or leaves its cell, the margins or its table, and no
// caption is cut; in every table, laid out by the engine or placed by hand,
// no field is cut while its row has width free or a column stands empty on
// every row; and no caption is a field name.
#include "DataEnv.h"
#include "GspDbRecord.h"
#include "LayoutCheck.h"
#include "MessageService.h"
#include "PrintLayout.h"
#include "RptPaginate.h"
#include "RptRender.h"
#include "TestSupport.h"

#include <QDir>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

using namespace Rpt;

namespace {

struct LayoutColumns {
    QString name;
    QStringList ids;   // every column, printed or not
};

Control *findAny(Report &r, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (Control *c = r.findControl(QString::fromUtf8(n)))
            return c;
    return nullptr;
}

Section *firstOf(Report &r, SectionKind kind)
{
    for (int i = 0; i < r.sectionCount(); ++i)
        if (r.section(i).kind() == kind)
            return &r.section(i);
    return nullptr;
}

// The section holding the caption label of a column.
Section *sectionWith(Report &r, const QString &control)
{
    for (int i = 0; i < r.sectionCount(); ++i)
        if (r.section(i).find(control))
            return &r.section(i);
    return nullptr;
}

// True when the designer carries every column of the layout.
bool carries(Report &r, const LayoutColumns &l)
{
    for (const QString &id : l.ids) {
        Section *cap = sectionWith(r, QStringLiteral("lbl") + id);
        Control *txt = r.findControl(QStringLiteral("txt") + id);
        if (!cap || !txt || cap->kind() == SectionKind::Detail)
            return false;
    }
    return !l.ids.isEmpty();
}

// Stands for the record of a move between rooms, which GspDbRecord builds.
const QString GspDbCode = QStringLiteral("<GspDbRecord>");

const QString Digits20 = QStringLiteral("12345678901234567890");
const QString LongName = QStringLiteral("复方甘草酸苷注射液（小儿专用）国药准字号华康制药有限公司长春生物制品研究所分装厂");

// The longest value a field can hold, by its format and name.
QVariant longest(const QString &field, const QString &format)
{
    const QString f = field.toLower();
    if (format.contains(QLatin1Char('y')) || format.contains(QLatin1Char('M')) || f.contains(QStringLiteral("日期"))
        || f.contains(QStringLiteral("时间")) || f.contains(QStringLiteral("效期")) || f.contains(QStringLiteral("date"))
        || f.contains(QStringLiteral("time")))
        return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    const int dot = format.indexOf(QLatin1Char('.'));
    if (dot >= 0 && format.size() - dot - 1 >= 4)
        return QStringLiteral("99999.9999");
    if (!format.isEmpty() && !format.contains(QLatin1Char('y')))
        return QStringLiteral("9999999.99");
    for (const char *money : {"金额", "价", "额", "成本", "利润", "毛利", "差", "合计", "小计", "money", "price", "amount"})
        if (f.contains(QString::fromUtf8(money)))
            return QStringLiteral("9999999.99");
    for (const char *qty : {"数量", "件数", "库存", "率", "积分", "quan", "count"})
        if (f.contains(QString::fromUtf8(qty)))
            return QStringLiteral("9999999.999");
    return f.contains(QStringLiteral("名")) || f.contains(QStringLiteral("厂")) || f.contains(QStringLiteral("商"))
                   || f.contains(QStringLiteral("客户")) || f.contains(QStringLiteral("地址"))
                   || f.contains(QStringLiteral("备注")) || f.contains(QStringLiteral("规格"))
               ? QVariant(LongName)
               : QVariant(Digits20);
}

// Three rows in two groups, every field at its longest.
DataSource longestRows(const Report &r)
{
    QStringList cols;
    QHash<QString, QString> formats;
    for (int i = 0; i < r.sectionCount(); ++i) {
        const Section &s = r.section(i);
        for (const QString &g : s.groupBy)
            if (!cols.contains(g, Qt::CaseInsensitive))
                cols << g;
        for (int k = 1; k <= s.count(); ++k) {
            const Control &c = s.control(k);
            if (c.dataField.isEmpty() || cols.contains(c.dataField, Qt::CaseInsensitive))
                continue;
            cols << c.dataField;
            formats.insert(c.dataField, c.format);
        }
    }
    QVector<QVector<QVariant>> rows;
    for (int row = 0; row < 3; ++row) {
        QVector<QVariant> v;
        for (const QString &c : cols) {
            QVariant x = longest(c, formats.value(c));
            // The second group starts at the third row.
            if (row == 2 && x.typeId() == QMetaType::QString)
                x = x.toString().replace(0, 1, QStringLiteral("9"));
            v << x;
        }
        rows << v;
    }
    return DataSource(cols, rows);
}

}

class TestLayoutCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_store.reset(); }
    void deliveredLayouts_data();
    void deliveredLayouts();

private:
    std::unique_ptr<TestStore> m_store;
    QVector<LayoutColumns> m_layouts;
};

void TestLayoutCheck::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    const RowSet rows = DataEnv::instance().Conn().query(
        QStringLiteral("SELECT RptName, ColID FROM formatrpt WHERE RptType = 'P' ORDER BY RptName, Sort"));
    for (int i = 0; i < rows.count(); ++i) {
        const QString name = rows.text(i, QStringLiteral("RptName"));
        if (m_layouts.isEmpty() || m_layouts.last().name != name)
            m_layouts.append({name, {}});
        m_layouts.last().ids << rows.text(i, QStringLiteral("ColID")).trimmed();
    }
}

void TestLayoutCheck::deliveredLayouts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("everything");
    const QStringList folders = qEnvironmentVariable("LAYOUT_FOLDERS").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVERIFY2(!folders.isEmpty(), "LAYOUT_FOLDERS names no folder");
    for (const QString &folder : folders) {
        const QDir dir(folder);
        const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        QVERIFY2(!files.isEmpty(), qPrintable(folder));
        for (const QString &file : files) {
            const QString path = dir.filePath(file);
            Report r = Report::fromFile(path);
            int matched = 0;
            for (const LayoutColumns &l : m_layouts)
                if (carries(r, l)) {
                    QTest::addRow("%s %s", qPrintable(r.name), qPrintable(l.name)) << path << l.name << false;
                    // As a user may set it: every column and every rule on.
                    QTest::addRow("%s %s, every column and rule", qPrintable(r.name), qPrintable(l.name))
                        << path << l.name << true;
                    ++matched;
                }
            if (matched == 0)
                QTest::addRow("%s", qPrintable(r.name)) << path << QString() << false;
        }
        // The layouts this library builds in code go with its folder.
        if (dir.absolutePath().endsWith(QLatin1String("/printlayout/layouts")))
            QTest::addRow("rptGspDBreport, built in code") << GspDbCode << QString() << false;
    }
}

void TestLayoutCheck::deliveredLayouts()
{
    QFETCH(QString, path);
    QFETCH(QString, layout);
    QFETCH(bool, everything);
    Report r = path == GspDbCode ? GspDbRecord::layout(QStringLiteral("华康大药房连锁有限公司")) : Report::fromFile(path);
    Msg::Script script;
    Connection &conn = DataEnv::instance().Conn();
    if (everything) {
        conn.begin();
        conn.exec(QStringLiteral("UPDATE formatrpt SET IsShow = 'Y' WHERE RptName = ? AND IsShow = 'N'"), {layout});
        conn.exec(QStringLiteral("UPDATE FormatRptStyle SET DataShowVLine = 1, DataShowHLine = 1, ColShowHLine = 1, "
                                 "CaptalLine = 1, FootHLine = 1 WHERE RptName = ?"),
                  {layout});
    }
    const auto undo = qScopeGuard([&] {
        if (everything)
            conn.rollback();
    });
    if (!layout.isEmpty()) {
        const LayoutColumns *cols = nullptr;
        for (const LayoutColumns &l : m_layouts)
            if (l.name == layout)
                cols = &l;
        QVERIFY(cols);
        Section *data = firstOf(r, SectionKind::Detail);
        Section *caption = sectionWith(r, QStringLiteral("lbl") + cols->ids.first());
        // The retail bills keep their heading, group band and captions in one section.
        const bool sale = caption && caption->find(QStringLiteral("HSectionGroup"));
        Section *title = sale ? caption : r.findSection(QStringLiteral("Section4"));
        if (!title)
            title = firstOf(r, SectionKind::ReportHeader);
        QVERIFY(data && caption && title);
        Control *shop = nullptr;
        for (const char *n : {"ShopName", "LblShopName", "CapLblShopName", "capShopName", "lblshopname"})
            if ((shop = title->find(QString::fromUtf8(n))))
                break;
        for (int i = 1; !shop && i <= title->count(); ++i)
            if (title->control(i).kind == Kind::Label)
                shop = &title->control(i);
        if (!shop)
            shop = &title->add(Kind::Label, QStringLiteral("ShopName"));
        Section *foot = firstOf(r, SectionKind::ReportFooter);
        Section *home = foot ? foot : title;
        Control *note = findAny(r, {"lblrptfoot", "LblFootNode", "LblFootNote"});
        if (!note)
            note = &home->add(Kind::Label, QStringLiteral("lblrptfoot"));
        Control *credit = findAny(r, {"lblrptshowsoft", "LblFootSoft"});
        if (!credit)
            credit = &home->add(Kind::Label, QStringLiteral("lblrptshowsoft"));
        Section *groupFoot = firstOf(r, SectionKind::GroupFooter);
        int goPaper = 0, rowHeight = 0;
        const int width = sale ? ApplyRptStyleSale(layout, title, caption, data, shop, note, groupFoot, foot, credit,
                                                   goPaper, rowHeight)
                               : ApplyRptStyle(layout, title, caption, data, shop, note, groupFoot, foot, credit,
                                               goPaper, rowHeight);
        // The engine says what stopped it (inside the test's transaction, as a refused box).
        QVERIFY2(script.shown().isEmpty() && script.violations().isEmpty(), qPrintable(script.texts().join('\n')));
        QVERIFY(width > 0);
        shop->caption = QStringLiteral("华康大药房连锁有限公司") + r.caption;
        centreTitle(*shop, width);
    }
    // Captions may be cut only where even the widest page at the smallest
    // font has no room for them all.
    bool noRoom = false;
    if (!layout.isEmpty()) {
        const RowSet style = conn.query(QStringLiteral("SELECT * FROM FormatRptStyle WHERE RptName = ?"), {layout});
        const RowSet cols = conn.query(
            QStringLiteral("SELECT Caption FROM formatrpt WHERE RptName = ? AND IsShow <> 'N' AND RptType = 'P'"), {layout});
        Font f;
        f.size = 7;
        f.bold = !style.isEmpty() && style.value(0, QStringLiteral("ColFontBold")).toInt() == 1;
        const bool vRules = !style.isEmpty() && style.value(0, QStringLiteral("DataShowVLine")).toInt() == 1;
        int need = 0;
        for (int i = 0; i < cols.count(); ++i)
            need += textWidth(cols.text(i, QStringLiteral("Caption")).trimmed(), f) + 2 * CellPadding + 1 + (vRules ? 30 : 0);
        noRoom = need > std::max(r.page.paperWidth, r.page.paperHeight) - r.page.leftMargin - r.page.rightMargin;
    }
    r.data = longestRows(r);
    const PlacedDocument doc = paginate(r);
    QVERIFY(!doc.pages.isEmpty());
    // Every table is fitted to its page's rows, whether the engine laid it
    // out or it was placed by hand.
    QSet<QString> fields;
    if (const Section *data = firstOf(r, SectionKind::Detail))
        for (int i = 1; i <= data->count(); ++i)
            if (data->control(i).name.startsWith(QLatin1String("txt"), Qt::CaseInsensitive))
                fields.insert(data->control(i).name.mid(3).toLower());
    QStringList faults = LayoutCheck::faults(doc, r.page, noRoom, everything, true, fields);
    // No caption prints a field name: one the layout binds or a column id of its settings.
    QStringList columns = LayoutCheck::boundFields(r);
    for (const LayoutColumns &l : m_layouts)
        if (l.name == layout)
            columns << l.ids;
    faults << LayoutCheck::fieldNameCaptions(doc, columns);
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 (%2 page(s), %3 wide):\n").arg(r.name).arg(doc.pages.size()).arg(r.page.paperWidth)
                                          + faults.mid(0, 20).join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestLayoutCheck)
#include "tst_layoutcheck.moc"
