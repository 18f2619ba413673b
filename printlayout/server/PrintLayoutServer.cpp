/*
 * Stores the delivered print layouts of reports in two tables, one style row per report and one
 * row per column, and looks up who checked a bill. registerAll queues the work as numbered
 * migration steps: the tables first, then the delivered rows, then a repair of captions in stores
 * that already hold rows. Seeding turns one-letter codes into the stored words and passes through
 * the same row writer that other callers can use directly. One table of field names and captions
 * serves both the writing of new rows and the repair of old ones, so the two agree.
 */
#include "PrintLayoutServer.h"
#include "Migrations.h"
#include "Connection.h"
#include "DbError.h"

#include <QRegularExpression>

#include <QVector>

namespace {
// FormatRptStyle takes one row per report, while formatrpt is keyed by report, column and RptType,
// so a column may stand once per type in the same report. No foreign key ties the two tables
// together; it is writeLayoutRows that fills both under one RptName. The INSERT statements there
// repeat these column names with their spelling as it stands, such as CaptalFontName and
// DataRowHeigh, so a renamed column has to change in both places.
const char *const SchemaV1 = R"SQL(
CREATE TABLE FormatRptStyle (
    RptName VARCHAR(100) NOT NULL PRIMARY KEY,
    CaptalFontName VARCHAR(50),
    CaptalFontSize REAL,
    CaptalFontBold SMALLINT,
    CaptalFontItalic SMALLINT,
    CaptalFontUnderLine SMALLINT,
    CaptalLine SMALLINT,
    CaptalLineStyle SMALLINT,
    ColFontName VARCHAR(50),
    ColFontSize REAL,
    ColFontBold SMALLINT,
    ColFontItalic SMALLINT,
    ColFontUnderLine SMALLINT,
    ColShowHLine SMALLINT,
    ColShowHLineStyle SMALLINT,
    DataFontName VARCHAR(50),
    DataFontSize REAL,
    DataFontBold SMALLINT,
    DataFontItalic SMALLINT,
    DataFontUnderLine SMALLINT,
    DataRowHeigh INTEGER,
    DataShowVLine SMALLINT,
    DataShowHLine SMALLINT,
    DataShowLineStyle SMALLINT,
    FootFontName VARCHAR(50),
    FootFontSize REAL,
    FootFontBold SMALLINT,
    FootFontItalic SMALLINT,
    FootFontUnderLine SMALLINT,
    FootHLine SMALLINT,
    FootHlineStyle SMALLINT,
    FootFootNodeFlag SMALLINT,
    FootFootNode VARCHAR(255),
    FootMyFootNode SMALLINT,
    GoPaper INTEGER
);
CREATE TABLE formatrpt (
    RptName VARCHAR(100) NOT NULL,
    ColID VARCHAR(50) NOT NULL,
    RptType CHAR(1) NOT NULL,
    Caption VARCHAR(20),
    Align VARCHAR(10),
    Width DOUBLE PRECISION,
    Sort INTEGER,
    IsShow CHAR(1),
    PRIMARY KEY (RptName, ColID, RptType)
);
)SQL";

// Pairs a report's name, which becomes RptName in both tables, with its columns in print order.
struct SeedLayout {
    const char *name;
    std::vector<PrintLayoutServer::DeliveredColumn> cols;
};

// The layouts of the base-data lists, the drug lists and the price-change bill,
// as delivered: the usual columns print, the rest wait in the column window.
QVector<SeedLayout> seedLayouts()
{
    // Each column gives its id, width, alignment letter and show letter. The place in the list
    // matters, since writeLayoutRows numbers Sort from it: moving an entry moves the column. An id
    // may appear only once per layout, because all rows are written with the same RptType and a
    // repeat would break the primary key.
    return {
        {"供货商信息",
         {{"供货商编号", 1134, 'L', 'S'}, {"供货商名称", 2268, 'L', 'S'}, {"助记符", 851, 'L', 'N'},
          {"创建日期", 1134, 'C', 'N'}, {"所在区域", 1134, 'L', 'N'}, {"联系人", 851, 'L', 'Y'},
          {"传真", 1134, 'L', 'N'}, {"电话", 1134, 'L', 'Y'}, {"地址", 2268, 'L', 'Y'},
          {"退货金额", 1134, 'R', 'N'}, {"进货金额", 1134, 'R', 'N'}, {"结帐金额", 1134, 'R', 'N'},
          {"抹零金额", 1134, 'R', 'N'}, {"备注", 1701, 'L', 'N'}, {"供货商类型", 1134, 'L', 'N'},
          {"营业执照", 1134, 'L', 'N'}, {"药品经营许可证", 1134, 'L', 'N'}, {"GSP认证", 1134, 'L', 'N'},
          {"税务登记证", 1134, 'L', 'N'}, {"质量保证协议", 1134, 'L', 'N'}, {"商品条码证", 1134, 'L', 'N'},
          {"医疗器械生产许可证", 1134, 'L', 'N'}, {"医疗器械经营许可证", 1134, 'L', 'N'},
          {"卫生许可证", 1134, 'L', 'N'}, {"合格供货方档案", 1134, 'L', 'N'}, {"质量体系证明", 1134, 'L', 'N'},
          {"一般纳税人", 1134, 'L', 'N'}, {"组织机构代码证", 1134, 'L', 'N'}, {"药品生产许可证", 1134, 'L', 'N'},
          {"许可证编号", 1134, 'L', 'N'}, {"营业执照编号", 1134, 'L', 'N'}, {"gspgmp编号", 1134, 'L', 'N'},
          {"合同开始时间", 1134, 'C', 'N'}, {"合同结束时间", 1134, 'C', 'N'}}},
        {"批发客户信息",
         {{"客户编号", 1134, 'L', 'S'}, {"客户名称", 2268, 'L', 'S'}, {"助记符", 851, 'L', 'N'},
          {"创建日期", 1134, 'C', 'N'}, {"所在区域", 1134, 'L', 'N'}, {"联系人", 851, 'L', 'Y'},
          {"传真", 1134, 'L', 'N'}, {"电话", 1134, 'L', 'Y'}, {"批发级别", 1134, 'L', 'Y'},
          {"地址", 2268, 'L', 'Y'}, {"销售金额", 1134, 'R', 'N'}, {"退货金额", 1134, 'R', 'N'},
          {"结帐金额", 1134, 'R', 'N'}, {"抹零金额", 1134, 'R', 'N'}, {"备注", 1701, 'L', 'N'}}},
        {"生产厂商信息",
         {{"厂商编号", 1134, 'L', 'S'}, {"厂商名称", 2835, 'L', 'S'}, {"简记名称", 1134, 'L', 'Y'},
          {"备注", 2268, 'L', 'Y'}, {"许可证编号", 1134, 'L', 'N'}, {"许可证有效期", 1134, 'C', 'N'},
          {"营业执照编号", 1134, 'L', 'N'}, {"营业执照有效期", 1134, 'C', 'N'}, {"GMP证书编号", 1134, 'L', 'N'},
          {"GMP证书有效期", 1134, 'C', 'N'}}},
        {"药品类型信息", {{"剂型编号", 1134, 'L', 'S'}, {"剂型名称", 2835, 'L', 'S'}, {"剂型码", 1134, 'L', 'Y'}}},
        {"库房信息",
         {{"库房编码", 1134, 'L', 'S'}, {"库房名称", 2268, 'L', 'S'}, {"库房类型", 1701, 'L', 'Y'},
          {"备注", 2835, 'L', 'Y'}}},
        {"药品基本信息表",
         {{"编码", 1134, 'L', 'S'}, {"名称", 2268, 'L', 'S'}, {"英文名", 1134, 'L', 'N'}, {"拉丁名", 1134, 'L', 'N'},
          {"助记码1", 851, 'L', 'N'}, {"助记码2", 851, 'L', 'N'}, {"商品码", 1134, 'L', 'N'},
          {"规格", 1134, 'L', 'Y'}, {"单位", 567, 'C', 'Y'}, {"包装", 567, 'L', 'N'}, {"包装名称", 851, 'L', 'N'},
          {"生产厂商", 2268, 'L', 'Y'}, {"类别", 1134, 'L', 'N'}, {"类型", 851, 'L', 'N'},
          {"批次管理", 851, 'C', 'N'}, {"批价1", 851, 'R', 'N'}, {"批价2", 851, 'R', 'N'}, {"批价3", 851, 'R', 'N'},
          {"售价", 851, 'R', 'Y'}, {"CustomID", 1134, 'L', 'N'}}},
        {"设置提成药品信息表",
         {{"药品编码", 1134, 'L', 'S'}, {"店内码", 1134, 'L', 'N'}, {"药品名称", 2268, 'L', 'S'},
          {"规格", 1134, 'L', 'Y'}, {"生产厂商", 2268, 'L', 'Y'}, {"单位", 567, 'C', 'Y'},
          {"开始时间", 1134, 'C', 'Y'}, {"结束时间", 1134, 'C', 'Y'}, {"提成金额", 851, 'R', 'Y'},
          {"强制方式", 851, 'C', 'Y'}, {"强制数量", 851, 'R', 'Y'}}},
        {"捆绑药品信息",
         {{"药品编号", 1134, 'L', 'S'}, {"药品名称", 2835, 'L', 'S'}, {"单位", 851, 'C', 'Y'},
          {"规格", 1701, 'L', 'Y'}, {"组成数量", 1134, 'R', 'Y'}}},
        {"库存警戒线信息",
         {{"药品编码", 1134, 'L', 'S'}, {"药品名称", 2268, 'L', 'S'}, {"单位", 567, 'C', 'Y'},
          {"规格", 1134, 'L', 'Y'}, {"生产厂商", 2268, 'L', 'Y'}, {"最高警戒线", 1134, 'R', 'Y'},
          {"最低警戒线", 1134, 'R', 'Y'}}},
        {"调售价单据报表",
         {{"药品编码", 1134, 'L', 'S'}, {"药品名称", 1701, 'L', 'S'}, {"单位", 567, 'C', 'Y'},
          {"规格", 1134, 'L', 'Y'}, {"生产厂商", 1701, 'L', 'N'}, {"售价", 851, 'R', 'Y'},
          {"批发价1", 851, 'R', 'N'}, {"批发价2", 851, 'R', 'N'}, {"批发价3", 851, 'R', 'N'},
          {"新售价", 851, 'R', 'Y'}, {"新批发价1", 851, 'R', 'N'}, {"新批发价2", 851, 'R', 'N'},
          {"新批发价3", 851, 'R', 'N'}, {"最后进价", 851, 'R', 'N'}, {"库存数量", 851, 'R', 'Y'},
          {"调价后零售进销差价", 1134, 'R', 'N'}, {"调价后批发进销差价", 1134, 'R', 'N'},
          {"customid", 1134, 'L', 'N'}, {"店内码", 1134, 'L', 'N'}}},
    };
}

// Gives the word stored in formatrpt.Align for a seed letter; 'L' and any letter not listed become
// 左. The result is a UTF-8 literal, so it is decoded with fromUtf8 before it is bound.
const char *alignWord(char a)
{
    switch (a) {
    case 'C': return "中";
    case 'R': return "右";
    default: return "左";
    }
}

// Gives the IsShow value for a seed letter; anything but 'S' or 'Y' is stored as N.
const char *showWord(char s)
{
    switch (s) {
    case 'S': return "S";
    case 'Y': return "Y";
    default: return "N";
    }
}

// The field names that designers bind in place of a column name, and the
// words the report windows and the other print-outs show for them.
struct FieldCaption {
    // Plain Latin text, since both users read it as Latin-1; its case doesn't matter to them.
    const char *field;
    // UTF-8 text, decoded when it is bound or returned.
    const char *caption;
};
// A new entry reaches newly written rows through deliveredCaption, but rows already stored take it
// only when mendFieldNameCaptions runs again.
const FieldCaption FieldCaptions[] = {
    {"ClsName", "药品类别"},
    {"UnitName", "单位"},
    {"FacName", "生产厂商"},
    {"CustomID", "自定义编码"},
};

// The delivered rows of the designer layouts.
void seedLayoutRows(Connection &c)
{
    for (const SeedLayout &l : seedLayouts())
        PrintLayoutServer::writeLayoutRows(c, QString::fromUtf8(l.name), l.cols);
}
}

// Translates the letter codes and hands over to the overload below, which does the writing.
void PrintLayoutServer::writeLayoutRows(Connection &c, const QString &rptName, const std::vector<DeliveredColumn> &cols)
{
    std::vector<LayoutColumn> words;
    words.reserve(cols.size());
    for (const DeliveredColumn &col : cols)
        words.push_back({col.id, col.width, alignWord(col.align), showWord(col.show)});
    writeLayoutRows(c, rptName, words);
}

// Inserts the style row and then the column rows. It neither deletes nor updates, so a report name
// that already has a style row violates the primary key at the first statement. Align and show
// words are stored as given, without a check.
void PrintLayoutServer::writeLayoutRows(Connection &c, const QString &rptName, const std::vector<LayoutColumn> &cols)
{
    const QString song = QStringLiteral("宋体");
    // The five bound values are the report name and the font of the title, column heads, data and
    // foot, in that order; everything else is literal. The values are matched by position: sizes
    // come out as 16, 10, 9 and 9, and DataRowHeigh as 300.
    c.exec(QStringLiteral(
               "INSERT INTO FormatRptStyle (RptName, CaptalFontName, CaptalFontSize, CaptalFontBold, "
               "CaptalFontItalic, CaptalFontUnderLine, CaptalLine, CaptalLineStyle, ColFontName, ColFontSize, "
               "ColFontBold, ColFontItalic, ColFontUnderLine, ColShowHLine, ColShowHLineStyle, DataFontName, "
               "DataFontSize, DataFontBold, DataFontItalic, DataFontUnderLine, DataRowHeigh, DataShowVLine, "
               "DataShowHLine, DataShowLineStyle, FootFontName, FootFontSize, FootFontBold, FootFontItalic, "
               "FootFontUnderLine, FootHLine, FootHlineStyle, FootFootNodeFlag, FootFootNode, FootMyFootNode, "
               "GoPaper) VALUES (?, ?, 16, 1, 0, 0, 1, 1, ?, 10, 1, 0, 0, 1, 1, ?, 9, 0, 0, 0, 300, 0, 0, 1, "
               "?, 9, 1, 0, 0, 1, 1, 0, '', 0, 0)"),
           {rptName, song, song, song, song});
    // Sort starts at 1 and follows the list. In 调售价单据报表 the eighteenth entry, customid, is stored
    // with Caption 自定义编码, Align 左, Width 1134, Sort 18 and IsShow N; ColID keeps the field name.
    int sort = 1;
    for (const LayoutColumn &col : cols) {
        const QString id = QString::fromUtf8(col.id);
        c.exec(QStringLiteral("INSERT INTO formatrpt (RptName, ColID, RptType, Caption, Align, Width, Sort, IsShow) "
                              "VALUES (?, ?, 'P', ?, ?, ?, ?, ?)"),
               {rptName, id, deliveredCaption(id), QString::fromUtf8(col.align), double(col.width), sort++,
                QString::fromUtf8(col.show)});
    }
}

// Compares the trimmed id with the field names regardless of case, so both "CustomID" and
// "customid" give 自定义编码. An id not in the table is its own caption, trimmed.
QString PrintLayoutServer::deliveredCaption(const QString &colId)
{
    const QString id = colId.trimmed();
    for (const FieldCaption &f : FieldCaptions)
        if (id.compare(QLatin1String(f.field), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(f.caption);
    return id;
}

int PrintLayoutServer::mendFieldNameCaptions(Connection &c)
{
    int changed = 0;
    // The last condition limits the update to rows whose caption still equals the field name:
    // ClsName captioned "clsname" becomes 药品类别, while one captioned 类别 keeps its wording. A mended
    // row no longer matches, so a second run leaves it alone.
    for (const FieldCaption &f : FieldCaptions)
        changed += c.exec(QStringLiteral("UPDATE formatrpt SET Caption = ? WHERE UPPER(TRIM(ColID)) = ? "
                                         "AND UPPER(TRIM(Caption)) = UPPER(TRIM(ColID))"),
                          {QString::fromUtf8(f.caption), QString::fromLatin1(f.field).toUpper()});
    return changed;
}

void PrintLayoutServer::registerAll()
{
    // Step 2 inserts into the tables step 1 creates, so their numbers must keep that order. Rows
    // from step 2 already get their captions from deliveredCaption, and step 4 finds nothing to
    // change in them.
    Migrations::add(QStringLiteral("printlayout"), 1, QString::fromUtf8(SchemaV1));
    Migrations::add(QStringLiteral("printlayout"), 2, seedLayoutRows);
    // Stores laid out before captions were kept apart from field names print
    // "ClsName" and the like over their columns. (Step 3 is the transfer
    // layout's, registered by the stock subsystem.)
    Migrations::add(QStringLiteral("printlayout"), 4, [](Connection &c) { mendFieldNameCaptions(c); });
}

// Returns the checker of a bill as "id-name", or a null string when no row matches or the checker
// id is empty.
QString PrintLayoutServer::billChecker(Connection &c, const QString &table, const QString &key, const QString &formNo)
{
    // Table and column names can't be bound as parameters and go into the SQL text itself, so they
    // are matched against this pattern before the query is built. A qualified name such as "a.b"
    // is refused with a DbError because of its dot.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(table).hasMatch() || !identifier.match(key).hasMatch())
        throw DbError(QStringLiteral("单据表名无效：%1.%2").arg(table, key));
    // The left join keeps a bill whose checker has no Users row; the name is then empty and id 007
    // comes back as "007-". The bill number is bound, trimmed, and only the first row is read.
    const RowSet rs = c.query(QStringLiteral("SELECT TRIM(F.CheckerID) AS id, TRIM(COALESCE(U.UserName, '')) AS name FROM %1 F "
                                             "LEFT JOIN Users U ON U.UserID = F.CheckerID WHERE F.%2 = ?")
                                  .arg(table, key),
                              {formNo.trimmed()});
    if (rs.isEmpty() || rs.text(0, QStringLiteral("id")).isEmpty())
        return QString();
    return rs.text(0, QStringLiteral("id")) + QLatin1Char('-') + rs.text(0, QStringLiteral("name"));
}
