#include "frmSaleSetup.h"
#include "AppPaths.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "IniFile.h"
#include "MessageService.h"
#include "VbConv.h"
#include "modFunction.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <optional>

namespace {
const QString kModule = QStringLiteral("frmSaleSetup");
const QString kStation = QStringLiteral("Station");
const QString kRateName = QStringLiteral("HYJFChange");

// A number as typed into a box, rounded half to even to a whole 16-bit
// number as the settings are read back at start-up; nullopt when the text
// is no number or the whole number does not fit.
std::optional<short> wholeNumber(const QString &text)
{
    const std::optional<Money> n = numberValue(text);
    if (!n)
        return std::nullopt;
    return toInt16HalfEven(double(n->raw()) / double(Money::Scale));
}

bool isNumber(const QString &text)
{
    return numberValue(text).has_value();
}

void place(QWidget *w, int x, int y, int width, int height)
{
    w->setGeometry(twipsToPixelsX(x), twipsToPixelsY(y), twipsToPixelsX(width), twipsToPixelsY(height));
}

// Shows the item of exactly this text, none when the list does not hold it.
void showText(QComboBox *combo, const QString &text)
{
    combo->setCurrentIndex(text.isEmpty() ? -1 : combo->findText(text, Qt::MatchExactly));
}
}

frmSaleSetup::frmSaleSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSaleSetup"));
    setWindowTitle(QStringLiteral("零售设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(true);
    setFixedSize(twipsToPixelsX(4395), twipsToPixelsY(3570));

    auto label = [](QWidget *owner, const QString &text, int x, int y, int width) {
        auto *l = new QLabel(text, owner);
        place(l, x, y, width, 300);
        return l;
    };
    auto stockCombo = [this](const QString &name, int y, int width) {
        auto *c = new QComboBox(Frame1);
        c->setObjectName(name);
        place(c, 1500, y, width, 300);
        return c;
    };

    Frame1 = new QGroupBox(QStringLiteral("零售设置"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    place(Frame1, 60, 30, 4245, 1995);
    label(Frame1, QStringLiteral("零售货位："), 480, 240, 1000);
    CboStockID = stockCombo(QStringLiteral("CboStockID"), 240, 2415);
    label(Frame1, QStringLiteral("零退货位："), 480, 630, 1000);
    CboThStock = stockCombo(QStringLiteral("CboThStock"), 630, 2430);
    label(Frame1, QStringLiteral("零售打印："), 480, 1020, 1000);
    CboSalePrintType = stockCombo(QStringLiteral("CboSalePrintType"), 1020, 2415);
    CboSalePrintType->addItems({QStringLiteral("0-241打印纸"), QStringLiteral("1-窄条打印纸")});

    ChkPrint = new QCheckBox(QStringLiteral("打印零售单"), Frame1);
    ChkPrint->setObjectName(QStringLiteral("ChkPrint"));
    place(ChkPrint, 750, 1380, 1500, 270);
    ChkPrint->setChecked(true);
    ChkPrePrint = new QCheckBox(QStringLiteral("打印预览"), Frame1);
    ChkPrePrint->setObjectName(QStringLiteral("ChkPrePrint"));
    place(ChkPrePrint, 2430, 1320, 1300, 330);

    label(Frame1, QStringLiteral("浏览时显示最近"), 480, 1680, 1380);
    TxtDays = new QLineEdit(Frame1);
    TxtDays->setObjectName(QStringLiteral("TxtDays"));
    TxtDays->setMaxLength(4);
    place(TxtDays, 1860, 1680, 495, 270);
    label(Frame1, QStringLiteral("天内的零售单"), 2400, 1680, 1300);

    Frame2 = new QGroupBox(QStringLiteral("会员设置"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    place(Frame2, 60, 2070, 4245, 1035);
    label(Frame2, QStringLiteral("积分转换："), 600, 270, 1000);
    TxtMoney = new QLineEdit(Frame2);
    TxtMoney->setObjectName(QStringLiteral("TxtMoney"));
    place(TxtMoney, 1620, 270, 795, 285);
    label(Frame2, QStringLiteral("元=1个积分"), 2460, 270, 1200);
    LblHint = label(Frame2, QStringLiteral("提示：会员多少消费额转换一个积分"), 690, 720, 3400);
    LblHint->setObjectName(QStringLiteral("LblHint"));
    QPalette blue = LblHint->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    LblHint->setPalette(blue);

    CmdOk = new QPushButton(QStringLiteral("保存(&S)"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    place(CmdOk, 990, 3150, 915, 315);
    CmdQuit = new QPushButton(QStringLiteral("取消(&C)"), this);
    CmdQuit->setObjectName(QStringLiteral("CmdQuit"));
    place(CmdQuit, 2520, 3150, 945, 315);
    for (QPushButton *b : {CmdOk, CmdQuit}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(ChkPrint, &QCheckBox::toggled, this, [this] { ChkPrint_Click(); });
    connect(CmdOk, &QPushButton::clicked, this, [this] { CmdOk_Click(); });
    connect(CmdQuit, &QPushButton::clicked, this, &QDialog::reject);
    TxtDays->installEventFilter(this);
    TxtMoney->installEventFilter(this);
    CmdOk->installEventFilter(this);

    Load();
}

void frmSaleSetup::Load()
{
    RowSet rooms;
    try {
        rooms = DataEnv::instance().Conn().query(
            QStringLiteral("SELECT StockID, StockName FROM StockList ORDER BY StockName"));
    } catch (const DbError &e) {
        WriteErrLog(kModule, QStringLiteral("Load"), e.text(), &e.dbErrors());
        Msg::error(e.numberAndText());
    }
    if (!rooms.isEmpty()) {
        CboStockID->clear();
        for (int r = 0; r < rooms.count(); ++r) {
            const QString item = rooms.text(r, QStringLiteral("StockID")).trimmed() + QLatin1Char('-')
                + rooms.text(r, QStringLiteral("StockName")).trimmed();
            CboStockID->addItem(item);
            CboThStock->addItem(item);
        }
    }
    showText(CboStockID, gStation.RetailStock.trimmed());
    showText(CboThStock, gStation.RetailTHStock.trimmed());
    ChkPrePrint->setChecked(gStation.PrePrint != 0);
    TxtDays->setText(QString::number(gStation.BrowDays));
    // The rate is the whole store's: another workstation may have changed it
    // since this one started, and a save here must not put the old one back.
    QString rate = QString::number(gSysPara.HYJFChange);
    try {
        const QVariant stored = DataEnv::instance().Conn().scalar(
            QStringLiteral("SELECT Value FROM SysPara WHERE name = ?"), {kRateName});
        if (!stored.isNull())
            rate = QString::number(stored.toLongLong());
    } catch (const DbError &e) {
        WriteErrLog(kModule, QStringLiteral("Load"), e.text(), &e.dbErrors());
    }
    TxtMoney->setText(rate);
    CboSalePrintType->setCurrentIndex(gStation.SalePrint == 0 ? 0 : gStation.SalePrint == 1 ? 1 : -1);
    ChkPrint->setChecked(gStation.RetailPrint);
    ChkPrint_Click();
}

void frmSaleSetup::ChkPrint_Click()
{
    if (ChkPrint->isChecked()) {
        ChkPrePrint->setVisible(true);
    } else {
        ChkPrePrint->setVisible(false);
        ChkPrePrint->setChecked(false);
    }
}

bool frmSaleSetup::TxtDays_Validate()
{
    if (isNumber(TxtDays->text()))
        return true;
    m_validating = true;
    Msg::info(QStringLiteral("请输入一个数字！"));
    TxtDays->setFocus();
    m_validating = false;
    return false;
}

bool frmSaleSetup::TxtMoney_Validate()
{
    if (isNumber(TxtMoney->text()))
        return true;
    m_validating = true;
    Msg::info(QStringLiteral("请输入一个数字！"));
    TxtMoney->setFocus();
    m_validating = false;
    return false;
}

bool frmSaleSetup::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusOut && (o == TxtDays || o == TxtMoney) && !m_validating && isVisible()) {
        // Only a move to another control of this window checks the box (not a
        // message box or another window coming up); cancelling is never held up.
        const auto reason = static_cast<QFocusEvent *>(e)->reason();
        QWidget *next = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && next && next != CmdQuit
            && next->window() == this) {
            m_holdClick = false;
            const bool ok = o == TxtDays ? TxtDays_Validate() : TxtMoney_Validate();
            // Refused: the box has the focus again and keeps its editing state.
            if (!ok) {
                // A mouse press on save moves the focus first; the press that
                // follows must not save over the refusal.
                m_holdClick = next == CmdOk;
                return true;
            }
        }
    }
    if (o == CmdOk && e->type() == QEvent::MouseButtonPress && m_holdClick) {
        m_holdClick = false;
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void frmSaleSetup::CmdOk_Click()
{
    // The checks below place the focus themselves.
    const QScopedValueRollback<bool> quiet(m_validating, true);
    if (CboStockID->currentText().isEmpty()) {
        Msg::info(QStringLiteral("货位不能为空！ "));
        CboStockID->setFocus();
        return;
    }
    if (!isNumber(TxtDays->text())) {
        Msg::info(QStringLiteral("请输入一个数字！"));
        TxtDays->setFocus();
        return;
    }
    // The rate is kept as a whole number the start-up can read back.
    if (!wholeNumber(TxtMoney->text())) {
        Msg::info(QStringLiteral("请输入一个整形数字！"));
        TxtMoney->setFocus();
        return;
    }
    if (!SaveSaleSetup())
        return;
    Msg::info(QStringLiteral("保存成功 ！ "));
    accept();
}

bool frmSaleSetup::SaveSaleSetup()
{
    bool complete = true;

    // The settings file: every key is tried; the running record takes only
    // what reached the file, so the program never runs on a value it lost.
    const QString ini = programFile(QStringLiteral("Velmora.Ini"));
    QStringList failedKeys;
    QString iniError;
    auto write = [&](const QString &key, const QString &value) {
        try {
            if (RWIniFile::shared().WriteINI(kStation, key, value, ini) == QLatin1String("1"))
                return true;
        } catch (const IniFileError &e) {
            iniError = QString::number(e.number) + e.description;
        }
        failedKeys << key;
        return false;
    };
    const bool print = ChkPrint->isChecked();
    const QString stock = CboStockID->currentText();
    const QString thStock = CboThStock->currentText();
    const short prePrint = ChkPrePrint->isChecked() ? 1 : 0;
    const std::optional<short> days = wholeNumber(TxtDays->text());
    if (write(QStringLiteral("RetailPrint"), print ? QStringLiteral("1") : QStringLiteral("0")))
        gStation.RetailPrint = print;
    if (write(QStringLiteral("RetailStock"), stock))
        gStation.RetailStock = stock;
    if (write(QStringLiteral("RetailTHStock"), thStock))
        gStation.RetailTHStock = thStock;
    if (write(QStringLiteral("PrePrint"), QString::number(prePrint)))
        gStation.PrePrint = prePrint;
    // The browsers keep their period until the next start.
    if (days)
        write(QStringLiteral("BrowDays"), QString::number(*days));
    else
        failedKeys << QStringLiteral("BrowDays");
    // A print form the list cannot show (the 57 mm receipt, set elsewhere)
    // stays as it is.
    if (CboSalePrintType->currentIndex() >= 0) {
        const QString code = GetItemCode(CboSalePrintType->currentText().trimmed());
        if (write(QStringLiteral("SalePrint"), code))
            gStation.SalePrint = code.toShort();
    }
    if (!failedKeys.isEmpty()) {
        complete = false;
        const QString text = (iniError.isEmpty() ? QStringLiteral("无法写入设置文件：%1").arg(ini) : iniError)
            + QStringLiteral("\r\n") + failedKeys.join(QStringLiteral("、"));
        WriteErrLog(kModule, QStringLiteral("SaveSaleSetup"), text);
        Msg::error(text);
    }

    // The member-point rate of the whole store.
    const std::optional<short> rate = wholeNumber(TxtMoney->text());
    QString dbFailure;
    if (!rate) {
        dbFailure = QStringLiteral("请输入一个整形数字！");
    } else {
        try {
            Connection &c = DataEnv::instance().Conn();
            Transaction t(c);
            // A store that never started this version has no row yet.
            if (c.exec(QStringLiteral("UPDATE SysPara SET Value = ? WHERE name = ?"), {int(*rate), kRateName}) == 0)
                c.exec(QStringLiteral("INSERT INTO SysPara (name, Value, Memo) VALUES (?, ?, ?)"),
                       {kRateName, int(*rate), QStringLiteral("积分转换")});
            t.commit();
            gSysPara.HYJFChange = *rate;
        } catch (const DbError &e) {
            WriteErrLog(kModule, QStringLiteral("SaveSaleSetup"), e.text(), &e.dbErrors());
            dbFailure = e.numberAndText();
        }
    }
    if (!dbFailure.isEmpty()) {
        complete = false;
        Msg::error(dbFailure);
    }
    return complete;
}
