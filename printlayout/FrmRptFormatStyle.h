#pragma once
// "设置打印报表": the print style of one layout name (one FormatRptStyle row):
// fonts and rules of the four areas, row height, foot note and paper feed.
#include "RptModel.h"

#include <QDialog>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmRptFormatStyle : public QDialog {
    Q_OBJECT
public:
    explicit FrmRptFormatStyle(QWidget *parent = nullptr);

    // One area's record.
    struct StyleRec {
        QString fontName;
        double fontSize = 0;
        short bold = 0, italic = 0, underline = 0;
        short line = 0;
        short lineStyle = 1;
    };
    enum Area { Title = 0, Column = 1, Data = 2, Foot = 3 };

    // Loads the style row, fills the window and shows it modally; false when
    // there is no row for the name or it could not be read.
    bool IniLoad(const QString &rptName);
    // The loading half of IniLoad, without showing the window.
    bool load(const QString &rptName);
    void SetRptStyle();
    void ShowGoPaper(const QString &rptName, int goPaper);
    // Writes the row back; false when it failed (logged, window stays open).
    bool updatestyle(const QString &rptName);

    const StyleRec &record(Area a) const { return m_rec[a]; }
    int rowHeight() const { return m_rowHeight; }
    // The message refusing a typed row height, or an empty text when it is accepted.
    QString rowHeightRefusal(const QString &text) const;

    // The font dialog: given the preset, returns the chosen font (the preset
    // when cancelled). Tests replace it.
    static std::function<Rpt::Font(const Rpt::Font &preset)> fontChooser;

    // Controls, by the window's own names.
    QLineEdit *TxtRptFontName, *TxtRptFontSize, *TxtColFontName, *TxtColFontSize;
    QLineEdit *TxtDataFoot, *TxtDataFootSize, *TxtFootfont, *TxtFootSize;
    QPushButton *CmdCaptionFont, *CmdColFont, *CmdData, *CmdFoot;
    QCheckBox *ChkRpt[3], *ChkCol[3], *ChkData[3], *ChkFoot[3];
    QCheckBox *ChkRptShowLine, *ChkColShowLine, *ChkDataHLine, *ChkDataVLine, *ChkFootLine;
    QGroupBox *FraRptLine, *FraCol, *FraColData, *Frame1;
    QButtonGroup *OptRptLine, *OptColLine, *OptDataLine, *OptFootLine;
    QLineEdit *TxtRowHeigh;
    QCheckBox *Check1;
    QLineEdit *TxtFoot;
    QGroupBox *FraGoPaper;
    QLineEdit *TxtGoPaper;
    QLabel *LblRptName;
    QPushButton *CmdSave, *CmdQuit;

public slots:
    void CmdSave_Click();
    void chooseFont(int area);

private:
    QWidget *buildArea(int area, const QString &title);
    void setLineOption(QButtonGroup *g, int style);
    void updateLineFrame(int area);

    QString m_rptName;
    StyleRec m_rec[4];
    short m_vLine = 0;
    int m_rowHeight = 0;
    short m_footNoteFlag = 0;
    QString m_footNote;
    QString m_lastError;
    QLineEdit *m_nameBox[4];
    QLineEdit *m_sizeBox[4];
    QCheckBox **m_fontBoxes[4];
    QCheckBox *m_lineBox[4];
    QGroupBox *m_lineFrame[4];
    QButtonGroup *m_lineOpt[4];
};

// The width in twips a title takes at a font size (characters x size x 22,
// a size above its rounded value counting one point more).
double RptTitleWidth(const QString &text, double size);

// A number typed into a box of the setup windows: the whole trimmed text must
// be a finite number; nullopt otherwise.
std::optional<double> RptNumber(const QString &text);
