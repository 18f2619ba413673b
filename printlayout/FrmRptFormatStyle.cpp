/*
 * Lets the user edit the print style of one report: fonts and separator lines for four areas, row
 * height, foot note and paper feed. load() reads the report's row into member fields and
 * SetRptStyle() shows them in the widgets. Clicks and the font chooser update the fields at once,
 * whereas typed texts stay in their boxes until saving. CmdSave_Click() checks the typed numbers,
 * updatestyle() writes all columns in one update, and the window closes only when that succeeds.
 * The per-area arrays share one area number as index and must stay in the same order.
 */
#include "FrmRptFormatStyle.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "MessageService.h"
#include "RptRender.h"
#include "RptStore.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
const char *const Module = "frmRptformatstyle";
// Largest point size per area. The messages below spell the same numbers out, so a changed limit
// needs a changed text.
const double SizeLimit[4] = {28, 20, 20, 20};
const char *const SizeMessage[4] = {"报表标题区字体不能大于28号。", "数据标题区字体不能大于20号。",
                                    "显示数据区字体不能大于20号。", "汇总区字体不能大于20号。"};
// Start of the column names of each area: "Captal" and "FontName" make CaptalFontName. The
// spelling has to match the table.
const char *const Prefix[4] = {"Captal", "Col", "Data", "Foot"};
// Beyond this a paper feed no longer fits the 32-bit column.
const double MaxGoPaper = 2147483647.0;
// What the FootFootNode column holds.
const int FootNoteLength = 255;
// The document layouts whose paper feed the window edits.
const QStringList PaperFeedLayouts = {
    QStringLiteral("进货订货单"), QStringLiteral("进货入库单"), QStringLiteral("进货退货单"), QStringLiteral("进退货结款单"),
    QStringLiteral("批发订货单"), QStringLiteral("批发销售单"), QStringLiteral("批销退货单"), QStringLiteral("批发结款单"),
    QStringLiteral("药品零售单"), QStringLiteral("药品零退单")};

// Null counts as 0. Other values pass unchanged instead of being reduced to 0 or 1, because line
// styles such as 4 are read through here as well.
short flagOf(const QVariant &v)
{
    return v.isNull() ? 0 : short(v.toInt());
}

// The program's conversion of a number to a whole one: halves to the even neighbour.
int wholeNumber(double v)
{
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. The caller must have checked
    // that the value fits an int.
    return int(std::nearbyint(v));
}

// Cancelling returns the preset itself, so the caller applies the old font again and needs no
// separate case for it.
Rpt::Font defaultChooser(const Rpt::Font &preset)
{
    QFont initial(preset.name);
    // Qt does not accept a point size of zero or less; in that case the dialog starts with the
    // font's default size.
    if (preset.size > 0)
        initial.setPointSizeF(preset.size);
    initial.setBold(preset.bold);
    initial.setItalic(preset.italic);
    initial.setUnderline(preset.underline);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, QApplication::activeWindow());
    if (!ok)
        return preset;
    Rpt::Font out;
    out.name = f.family();
    out.size = f.pointSizeF();
    out.bold = f.bold();
    out.italic = f.italic();
    out.underline = f.underline();
    return out;
}
}

// A replaceable hook: chooseFont() calls whatever is stored here, so the font choice can be
// supplied without opening a dialog.
std::function<Rpt::Font(const Rpt::Font &)> FrmRptFormatStyle::fontChooser = defaultChooser;

// A size that rounds down gets one added: 10.4 counts as 11.4, while 10.6 rounds up to 11 and
// stays 10.6. One character at size 10 gives 1 * 10 * 22 = 220. chooseFont() adds size * 8 to this
// for the row height, so size 10 leads to 300.
double RptTitleWidth(const QString &text, double size)
{
    if (size > std::nearbyint(size))
        size += 1;
    return text.size() * size * 22;
}

std::optional<double> RptNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

FrmRptFormatStyle::FrmRptFormatStyle(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置打印报表"));
    setObjectName(QStringLiteral("FrmRptFormatStyle"));
    auto *main = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("报表名称:"), this));
    LblRptName = new QLabel(this);
    LblRptName->setObjectName(QStringLiteral("LblRptName"));
    head->addWidget(LblRptName, 1);
    main->addLayout(head);

    // Each buildArea() call fills the array slots of its area, which the member assignments at the
    // end of the constructor depend on.
    auto *grid = new QGridLayout;
    grid->addWidget(buildArea(Title, QStringLiteral("  报表标题  ")), 0, 0);
    grid->addWidget(buildArea(Column, QStringLiteral("  数据标题")), 0, 1);
    grid->addWidget(buildArea(Data, QStringLiteral("  显示数据 ")), 1, 0);
    grid->addWidget(buildArea(Foot, QStringLiteral("  显示汇总 ")), 1, 1);
    main->addLayout(grid);

    FraGoPaper = new QGroupBox(QStringLiteral("  打印走纸距离"), this);
    auto *gp = new QHBoxLayout(FraGoPaper);
    gp->addWidget(new QLabel(QStringLiteral("相对距离："), FraGoPaper));
    TxtGoPaper = new QLineEdit(FraGoPaper);
    TxtGoPaper->setObjectName(QStringLiteral("TxtGoPaper"));
    gp->addWidget(TxtGoPaper);
    // The label gives the unit: an entry of 50 stands for 5 mm.
    gp->addWidget(new QLabel(QStringLiteral("X 0.1 毫米"), FraGoPaper));
    main->addWidget(FraGoPaper);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    CmdSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    CmdQuit = new QPushButton(QStringLiteral("退出(&Q)"), this);
    buttons->addWidget(CmdSave);
    buttons->addWidget(CmdQuit);
    main->addLayout(buttons);
    connect(CmdSave, &QPushButton::clicked, this, &FrmRptFormatStyle::CmdSave_Click);
    connect(CmdQuit, &QPushButton::clicked, this, &QDialog::reject);

    // From here on the named members become second names for the widgets kept in the arrays. They
    // are plain pointer copies, so they have to come after all four buildArea() calls.
    TxtRptFontName = m_nameBox[Title];
    TxtRptFontSize = m_sizeBox[Title];
    TxtColFontName = m_nameBox[Column];
    TxtColFontSize = m_sizeBox[Column];
    TxtDataFoot = m_nameBox[Data];
    TxtDataFootSize = m_sizeBox[Data];
    TxtFootfont = m_nameBox[Foot];
    TxtFootSize = m_sizeBox[Foot];
    ChkRptShowLine = m_lineBox[Title];
    ChkColShowLine = m_lineBox[Column];
    ChkDataHLine = m_lineBox[Data];
    ChkFootLine = m_lineBox[Foot];
    FraRptLine = m_lineFrame[Title];
    FraCol = m_lineFrame[Column];
    FraColData = m_lineFrame[Data];
    Frame1 = m_lineFrame[Foot];
    OptRptLine = m_lineOpt[Title];
    OptColLine = m_lineOpt[Column];
    OptDataLine = m_lineOpt[Data];
    OptFootLine = m_lineOpt[Foot];
}

// Builds one area's group box and connects its controls to the area's record. The data area also
// gets the vertical line box and the row height, the foot area the foot note. The widgets belong
// to their Qt parents, so nothing here is deleted by hand.
QWidget *FrmRptFormatStyle::buildArea(int area, const QString &title)
{
    auto *box = new QGroupBox(title, this);
    auto *lay = new QGridLayout(box);
    // Name and size are read-only: they change through chooseFont() alone, which is where the size
    // limit is applied.
    m_nameBox[area] = new QLineEdit(box);
    m_nameBox[area]->setReadOnly(true);
    m_sizeBox[area] = new QLineEdit(box);
    m_sizeBox[area]->setReadOnly(true);
    m_sizeBox[area]->setMaximumWidth(60);
    auto *fontBtn = new QPushButton(QStringLiteral("字体..."), box);
    lay->addWidget(new QLabel(QStringLiteral("字体:"), box), 0, 0);
    lay->addWidget(m_nameBox[area], 0, 1);
    lay->addWidget(m_sizeBox[area], 0, 2);
    lay->addWidget(fontBtn, 0, 3);
    // The area is captured by value because the handler runs long after this function has
    // returned.
    connect(fontBtn, &QPushButton::clicked, this, [this, area] { chooseFont(area); });
    switch (area) {
    case Title: CmdCaptionFont = fontBtn; break;
    case Column: CmdColFont = fontBtn; break;
    case Data: CmdData = fontBtn; break;
    default: CmdFoot = fontBtn; break;
    }

    // Points at the first of three check boxes of the area, in the order bold, italic, underline.
    // SetRptStyle() and chooseFont() index them by that order.
    QCheckBox **boxes = area == Title ? ChkRpt : area == Column ? ChkCol : area == Data ? ChkData : ChkFoot;
    m_fontBoxes[area] = boxes;
    const QString captions[3] = {QStringLiteral(" 粗体"), QStringLiteral(" 斜体"), QStringLiteral(" 下划线")};
    for (int i = 0; i < 3; ++i) {
        boxes[i] = new QCheckBox(captions[i], box);
        lay->addWidget(boxes[i], 1, i);
        // Connected to clicked and not to toggled: setChecked() in SetRptStyle() does not fire it,
        // so showing a loaded style never writes back into the record.
        connect(boxes[i], &QCheckBox::clicked, this, [this, area, i](bool on) {
            short &f = i == 0 ? m_rec[area].bold : i == 1 ? m_rec[area].italic : m_rec[area].underline;
            f = on ? 1 : 0;
        });
    }

    const QString lineCaption = area == Data ? QStringLiteral("  显示横线分隔")
                                : area == Foot ? QStringLiteral("显示横线分隔")
                                               : QStringLiteral("显示分隔线");
    m_lineBox[area] = new QCheckBox(lineCaption, box);
    lay->addWidget(m_lineBox[area], 2, 0, 1, 2);
    connect(m_lineBox[area], &QCheckBox::clicked, this, [this, area](bool on) {
        m_rec[area].line = on ? 1 : 0;
        updateLineFrame(area);
    });
    if (area == Data) {
        ChkDataVLine = new QCheckBox(QStringLiteral("  显示竖线分隔"), box);
        lay->addWidget(ChkDataVLine, 2, 2, 1, 2);
        // The vertical line has its own flag but shares the line style of the data area, so it too
        // can show or hide the style frame.
        connect(ChkDataVLine, &QCheckBox::clicked, this, [this](bool on) {
            m_vLine = on ? 1 : 0;
            updateLineFrame(Data);
        });
    }

    m_lineFrame[area] = new QGroupBox(box);
    auto *fl = new QHBoxLayout(m_lineFrame[area]);
    m_lineOpt[area] = new QButtonGroup(m_lineFrame[area]);
    const QString styles[3] = {QStringLiteral("实线"), QStringLiteral("虚线"), QStringLiteral("点划线")};
    for (int i = 0; i < 3; ++i) {
        auto *opt = new QRadioButton(styles[i], m_lineFrame[area]);
        m_lineOpt[area]->addButton(opt, i);
        fl->addWidget(opt);
    }
    // Button ids 0, 1 and 2 are stored as styles 1, 2 and 4. setLineOption() holds the reverse
    // mapping, and the two must be changed together.
    connect(m_lineOpt[area], &QButtonGroup::idClicked, this,
            [this, area](int id) { m_rec[area].lineStyle = short(id == 0 ? 1 : id == 1 ? 2 : 4); });
    lay->addWidget(m_lineFrame[area], 3, 0, 1, 4);

    if (area == Data) {
        lay->addWidget(new QLabel(QStringLiteral("行高:"), box), 4, 0);
        TxtRowHeigh = new QLineEdit(box);
        lay->addWidget(TxtRowHeigh, 4, 1);
    }
    if (area == Foot) {
        Check1 = new QCheckBox(QStringLiteral(" 在报表中显脚注"), box);
        lay->addWidget(Check1, 4, 0, 1, 2);
        TxtFoot = new QLineEdit(box);
        // Stops the typing at the column's length, so a longer note never reaches the update.
        TxtFoot->setMaxLength(FootNoteLength);
        lay->addWidget(TxtFoot, 5, 0, 1, 4);
        // Unticking hides the note but keeps its text in the box, so ticking again before saving
        // brings it back.
        connect(Check1, &QCheckBox::clicked, this, [this](bool on) {
            m_footNoteFlag = on ? 1 : 0;
            TxtFoot->setVisible(on);
            if (on)
                TxtFoot->setFocus();
        });
    }
    return box;
}

void FrmRptFormatStyle::setLineOption(QButtonGroup *g, int style)
{
    // A stored style that is none of the three selects no option.
    g->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, hence the switch to
    // non-exclusive around this loop.
    for (QAbstractButton *b : g->buttons())
        b->setChecked(false);
    g->setExclusive(true);
    // Style 4 selects the third option; a stored 3 selects none. The record keeps such a value
    // until an option is clicked, so saving writes it back unchanged.
    const int id = style == 1 ? 0 : style == 2 ? 1 : style == 4 ? 2 : -1;
    if (id >= 0)
        g->button(id)->setChecked(true);
}

// The data area shows its style choice when either the horizontal or the vertical line is on.
// Hiding the frame leaves the stored style alone.
void FrmRptFormatStyle::updateLineFrame(int area)
{
    const bool on = area == Data ? (m_rec[Data].line != 0 || m_vLine != 0) : m_rec[area].line != 0;
    m_lineFrame[area]->setVisible(on);
}

// Reads the style row and fills fields first, widgets second. A report without a row brings a
// message, a database error goes to the log alone; both return false.
bool FrmRptFormatStyle::load(const QString &rptName)
{
    m_rptName = rptName;
    Connection &conn = DataEnv::instance().Conn();
    try {
        const RowSet rs = RptStore::readStyle(conn, rptName);
        if (rs.isEmpty()) {
            Msg::info(QStringLiteral("没有报表") + rptName + QStringLiteral(" 的信息"));
            return false;
        }
        // The font columns follow one naming pattern in all areas, so prefix and suffix are enough
        // to read them.
        for (int a = 0; a < 4; ++a) {
            const QString p = QString::fromLatin1(Prefix[a]);
            StyleRec &r = m_rec[a];
            r.fontName = rs.text(0, p + QStringLiteral("FontName"));
            r.fontSize = rs.value(0, p + QStringLiteral("FontSize")).toDouble();
            r.bold = flagOf(rs.value(0, p + QStringLiteral("FontBold")));
            r.italic = flagOf(rs.value(0, p + QStringLiteral("FontItalic")));
            r.underline = flagOf(rs.value(0, p + QStringLiteral("FontUnderLine")));
        }
        // The line columns follow no common pattern and are named one by one. updatestyle() writes
        // the same names, so a change here needs one there.
        m_rec[Title].line = flagOf(rs.value(0, QStringLiteral("CaptalLine")));
        m_rec[Title].lineStyle = flagOf(rs.value(0, QStringLiteral("CaptalLineStyle")));
        m_rec[Column].line = flagOf(rs.value(0, QStringLiteral("ColShowHLine")));
        m_rec[Column].lineStyle = flagOf(rs.value(0, QStringLiteral("ColShowHLineStyle")));
        m_rec[Data].line = flagOf(rs.value(0, QStringLiteral("DataShowHLine")));
        m_rec[Data].lineStyle = flagOf(rs.value(0, QStringLiteral("DataShowLineStyle")));
        m_rec[Foot].line = flagOf(rs.value(0, QStringLiteral("FootHLine")));
        m_rec[Foot].lineStyle = flagOf(rs.value(0, QStringLiteral("FootHlineStyle")));
        m_vLine = flagOf(rs.value(0, QStringLiteral("DataShowVLine")));
        m_rowHeight = rs.value(0, QStringLiteral("DataRowHeigh")).toInt();
        m_footNoteFlag = flagOf(rs.value(0, QStringLiteral("FootFootNodeFlag")));
        m_footNote = rs.text(0, QStringLiteral("FootFootNode"));
        SetRptStyle();
        ShowGoPaper(rptName, rs.value(0, QStringLiteral("GoPaper")).toInt());
        LblRptName->setText(rptName);
        return true;
    } catch (const DbError &e) {
        WriteErrLog(QString::fromLatin1(Module), QStringLiteral("iniload"),
                    e.text() + QStringLiteral("\nstrerr = select * from FormatRptStyle where RptName ='%1'")
                                   .arg(rptName.trimmed()),
                    &e.dbErrors());
    }
    return false;
}

// Blocks until the window is closed. True means that the report was found and shown, not that
// anything was saved.
bool FrmRptFormatStyle::IniLoad(const QString &rptName)
{
    if (!load(rptName))
        return false;
    exec();
    return true;
}

void FrmRptFormatStyle::SetRptStyle()
{
    for (int a = 0; a < 4; ++a) {
        const StyleRec &r = m_rec[a];
        m_nameBox[a]->setText(r.fontName);
        // Shown from the stored value as it is; the size limits apply when a font is chosen, not
        // when one is loaded.
        m_sizeBox[a]->setText(QString::number(r.fontSize));
        m_fontBoxes[a][0]->setChecked(r.bold != 0);
        m_fontBoxes[a][1]->setChecked(r.italic != 0);
        m_fontBoxes[a][2]->setChecked(r.underline != 0);
        m_lineBox[a]->setChecked(r.line != 0);
        setLineOption(m_lineOpt[a], r.lineStyle);
    }
    ChkDataVLine->setChecked(m_vLine != 0);
    for (int a = 0; a < 4; ++a)
        updateLineFrame(a);
    TxtRowHeigh->setText(QString::number(m_rowHeight));
    Check1->setChecked(m_footNoteFlag != 0);
    TxtFoot->setText(m_footNote);
    // Set explicitly because the handler of Check1 reacts to clicks and not to the setChecked()
    // above.
    TxtFoot->setVisible(m_footNoteFlag != 0);
}

// The box is filled even when its frame stays hidden, because saving reads it for every report: a
// layout without a visible feed gets its loaded value written back.
void FrmRptFormatStyle::ShowGoPaper(const QString &rptName, int goPaper)
{
    TxtGoPaper->setText(QString::number(goPaper));
    FraGoPaper->setVisible(PaperFeedLayouts.contains(rptName.trimmed()));
}

// Offers the area's present font, then takes over the choice in both widgets and record. For the
// caption and data areas it also replaces the row height, including one typed by hand.
void FrmRptFormatStyle::chooseFont(int area)
{
    Rpt::Font preset;
    preset.name = m_nameBox[area]->text();
    preset.size = m_sizeBox[area]->text().toDouble();
    preset.bold = m_fontBoxes[area][0]->isChecked();
    preset.italic = m_fontBoxes[area][1]->isChecked();
    preset.underline = m_fontBoxes[area][2]->isChecked();
    const Rpt::Font chosen = fontChooser ? fontChooser(preset) : preset;
    // An empty name means no choice was made; nothing has been changed up to this point.
    if (chosen.name.isEmpty())
        return;
    double size = chosen.size;
    m_nameBox[area]->setText(chosen.name);
    // The size is cut to the limit and not refused: 30 chosen for the title becomes 28, and the
    // other attributes are still taken.
    if (size > SizeLimit[area]) {
        Msg::box(QString::fromUtf8(SizeMessage[area]), Msg::OK, Msg::Information, QStringLiteral("Arventa药房管理系统"));
        size = SizeLimit[area];
    }
    m_sizeBox[area]->setText(QString::number(size));
    m_fontBoxes[area][0]->setChecked(chosen.bold);
    m_fontBoxes[area][1]->setChecked(chosen.italic);
    m_fontBoxes[area][2]->setChecked(chosen.underline);
    // Repeated in the record because setting the widgets from code does not run their click
    // handlers, and saving reads the fonts from the record.
    StyleRec &r = m_rec[area];
    r.fontName = chosen.name;
    r.fontSize = size;
    r.bold = chosen.bold ? 1 : 0;
    r.italic = chosen.italic ? 1 : 0;
    r.underline = chosen.underline ? 1 : 0;
    // The row height follows the size actually kept, not the one asked for.
    if (area == Column || area == Data)
        TxtRowHeigh->setText(QString::number(RptTitleWidth(QStringLiteral("字"), size) + size * 8));
}

// Returns the message to show, or an empty text when the height is acceptable. Both bounds are
// themselves allowed.
QString FrmRptFormatStyle::rowHeightRefusal(const QString &text) const
{
    const std::optional<double> v = RptNumber(text);
    if (!v)
        return QStringLiteral("行高输入不正确！");
    // The caption row and the data rows both take this height: it must hold a
    // line of the larger of their fonts, and no more than a page.
    int least = 0;
    // Uses the fonts as currently chosen, saved or not. If one line needs 180 and the other 240,
    // then 239 is refused and 240 passes.
    for (Area a : {Column, Data}) {
        Rpt::Font f;
        f.name = m_rec[a].fontName;
        f.size = m_rec[a].fontSize;
        f.bold = m_rec[a].bold != 0;
        f.italic = m_rec[a].italic != 0;
        least = std::max(least, Rpt::fontLineHeight(f));
    }
    // The upper bound comes from a default page setup, not from anything stored with this report.
    const Rpt::PageSetup page;
    const int most = page.paperHeight - page.topMargin - page.bottomMargin;
    if (*v < least)
        return QStringLiteral("行高不能小于%1（所选字体一行的高度）！").arg(least);
    if (*v > most)
        return QStringLiteral("行高不能大于%1（一页的高度）！").arg(most);
    return QString();
}

// Writes the record, the flags and the typed values in one update. Bad numbers are thrown as
// DbError, so they take the same path as a database failure: logged, kept in m_lastError and
// answered with false.
bool FrmRptFormatStyle::updatestyle(const QString &rptName)
{
    // Text for the log only and never executed. It is replaced just before the update, so a logged
    // error shows how far the save had come.
    QString statement = QStringLiteral("SELECT * FROM FormatRptStyle  where RptName= '%1'").arg(rptName);
    Connection &conn = DataEnv::instance().Conn();
    try {
        const std::optional<double> rowHeight = RptNumber(TxtRowHeigh->text());
        if (!rowHeight)
            throw DbError(QStringLiteral("行高“%1”不是数字").arg(TxtRowHeigh->text()));
        const std::optional<double> paper = RptNumber(TxtGoPaper->text());
        if (!paper)
            throw DbError(QStringLiteral("走纸距离“%1”不是数字").arg(TxtGoPaper->text()));
        // Neither may wrap round in its 32-bit column.
        if (std::fabs(*rowHeight) > MaxGoPaper || std::fabs(*paper) > MaxGoPaper)
            throw DbError(QStringLiteral("行高或走纸距离超出范围"));
        // Rounded, so a typed 300.5 is stored as 300. The conversion to int relies on the range
        // check just before.
        const int newRowHeight = wholeNumber(*rowHeight);
        QVariantMap v;
        for (int a = 0; a < 4; ++a) {
            const QString p = QString::fromLatin1(Prefix[a]);
            v[p + QStringLiteral("FontName")] = m_rec[a].fontName;
            v[p + QStringLiteral("FontSize")] = m_rec[a].fontSize;
            // Stored as plain 0 or 1, even if the loaded value was some other non-zero number.
            v[p + QStringLiteral("FontBold")] = m_rec[a].bold ? 1 : 0;
            v[p + QStringLiteral("FontItalic")] = m_rec[a].italic ? 1 : 0;
            v[p + QStringLiteral("FontUnderLine")] = m_rec[a].underline ? 1 : 0;
        }
        v[QStringLiteral("CaptalLine")] = m_rec[Title].line;
        v[QStringLiteral("CaptalLineStyle")] = m_rec[Title].lineStyle;
        v[QStringLiteral("ColShowHLine")] = m_rec[Column].line;
        v[QStringLiteral("ColShowHLineStyle")] = m_rec[Column].lineStyle;
        v[QStringLiteral("DataShowHLine")] = m_rec[Data].line;
        v[QStringLiteral("DataShowLineStyle")] = m_rec[Data].lineStyle;
        v[QStringLiteral("DataShowVLine")] = m_vLine;
        v[QStringLiteral("DataRowHeigh")] = newRowHeight;
        v[QStringLiteral("FootHLine")] = m_rec[Foot].line;
        v[QStringLiteral("FootHlineStyle")] = m_rec[Foot].lineStyle;
        v[QStringLiteral("FootFootNodeFlag")] = m_footNoteFlag;
        // With the box unticked an empty note is stored, so the former text is gone from the table
        // after saving.
        v[QStringLiteral("FootFootNode")] = Check1->isChecked() ? TxtFoot->text() : QString();
        v[QStringLiteral("GoPaper")] = wholeNumber(*paper);
        statement = QStringLiteral("UPDATE FormatRptStyle SET ... WHERE RptName = '%1'").arg(rptName);
        // An update that touches no row raises no error by itself; without this test the user
        // would be told of a success although nothing was stored.
        if (RptStore::updateStyle(conn, rptName.trimmed(), v) == 0)
            throw DbError(QStringLiteral("没有报表%1 的信息").arg(rptName));
        // Follows only after the update went through, so a failed save leaves the field at the
        // last stored height.
        m_rowHeight = newRowHeight;
        return true;
    } catch (const DbError &e) {
        m_lastError = e.text();
        WriteErrLog(QString::fromLatin1(Module), QStringLiteral("updatestyle"),
                    e.text() + QStringLiteral("\nstrsql = ") + statement, &e.dbErrors());
    }
    return false;
}

// Checks the typed values, saves, and closes on success. Each refused value gets a message and the
// focus, and the window stays open.
void FrmRptFormatStyle::CmdSave_Click()
{
    // An empty feed counts as 0 and is shown as such before the check, which would otherwise
    // refuse it as no number.
    if (TxtGoPaper->text().trimmed().isEmpty())
        TxtGoPaper->setText(QStringLiteral("0"));
    const std::optional<double> paper = RptNumber(TxtGoPaper->text());
    if (!paper || std::fabs(*paper) > MaxGoPaper) {
        Msg::info(QStringLiteral("走纸距离输入不正确！"));
        TxtGoPaper->setFocus();
        return;
    }
    // Stricter than the check in updatestyle(), which asks only for a number in range: here the
    // height must also suit the chosen fonts and the page.
    const QString rowMsg = rowHeightRefusal(TxtRowHeigh->text());
    if (!rowMsg.isEmpty()) {
        Msg::info(rowMsg);
        TxtRowHeigh->setFocus();
        return;
    }
    // Cleared so that the failure message cannot show the reason of an earlier attempt.
    m_lastError.clear();
    if (!updatestyle(m_rptName)) {
        // Logged already; the window stays open with what was typed.
        Msg::box(QStringLiteral("数据修改失败！") + (m_lastError.isEmpty() ? QString() : QLatin1Char('\n') + m_lastError),
                 Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
        return;
    }
    Msg::info(QStringLiteral("数据修改成功！"));
    // Ends the exec() that IniLoad() is waiting in.
    accept();
}
