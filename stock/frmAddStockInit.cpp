/*
 * Adds opening stock rows one after another, or changes or deletes a single existing row, in the
 * same dialog. InitForm chooses the mode and records it in the "Tag" property of cmdOK, which
 * isEdit() reads for the later steps. While adding, Enter on the drug code runs txtMediID_Enter,
 * which fills the labels, the unit list and a proposed price. The OK button then goes through
 * ValidateInput and SaveStockInit, and either empties the fields for the next row or closes the
 * dialog. Warehouse, drug and batch form the key, and they are locked while a row is edited.
 */
#include "frmAddStockInit.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Procedures.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

std::function<void(frmAddStockInit &)> frmAddStockInit::onShown;

namespace {
const QString Hint = QStringLiteral("提示");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// A key text as the tables hold it: trimmed, and empty rather than null.
QString keyText(const QString &s)
{
    const QString t = s.trimmed();
    // trimmed() leaves a null string null. Passed on as SQL NULL it would equal no stored key, so
    // it becomes an empty text here.
    return t.isNull() ? QStringLiteral("") : t;
}

// A DbError supplies its own text; the cast gives null for other exceptions, whose what() is read
// as UTF-8.
QString errText(const std::exception &e)
{
    const auto *db = dynamic_cast<const DbError *>(&e);
    return db ? db->text() : QString::fromUtf8(e.what());
}
}

frmAddStockInit::frmAddStockInit(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddStockInit"));
    setWindowTitle(QStringLiteral("期初库存管理"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    cboStockID = new QComboBox(this);
    cboStockID->setEditable(true);
    txtMediID = new QLineEdit(this);
    lblMediName = new QLabel(this);
    lblSpec = new QLabel(this);
    lblFactory = new QLabel(this);
    txtBatchNO = new QLineEdit(this);
    txtPrice = new QLineEdit(this);
    cboUnit = new QComboBox(this);
    // A unit is chosen by typing its code, as in the grid's unit cells.
    cboUnit->setEditable(true);
    // By default an editable combo box appends the typed text to its list on Enter, and a
    // half-typed code would then look like a real unit.
    cboUnit->setInsertPolicy(QComboBox::NoInsert);
    dtpUsefulDate = new QDateEdit(this);
    dtpUsefulDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpUsefulDate->setCalendarPopup(true);
    txtQuan = new QLineEdit(this);
    cmdOK = new QPushButton(QStringLiteral("添加(&A)"), this);
    CmdDel = new QPushButton(QStringLiteral("删除(&D)"), this);
    cmdCancel = new QPushButton(QStringLiteral("放 弃(&C)"), this);
    cboStockID->setObjectName(QStringLiteral("cboStockID"));
    txtMediID->setObjectName(QStringLiteral("txtMediID"));
    txtBatchNO->setObjectName(QStringLiteral("txtBatchNO"));
    txtPrice->setObjectName(QStringLiteral("txtPrice"));
    cboUnit->setObjectName(QStringLiteral("cboUnit"));
    dtpUsefulDate->setObjectName(QStringLiteral("dtpUsefulDate"));
    txtQuan->setObjectName(QStringLiteral("txtQuan"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    CmdStock = new QPushButton(this);
    CmdStock->setToolTip(QStringLiteral("添加新库房"));
    CmdMediCode = new QPushButton(this);
    CmdMediCode->setToolTip(QStringLiteral("添加新药品信息"));
    CmdStock->setIcon(windowIcon());
    CmdMediCode->setIcon(windowIcon());
    InstallNumKeyFilter(txtPrice);
    InstallNumKeyFilter(txtQuan);

    auto *g = new QGridLayout;
    int row = 0;
    // The row counter is captured by reference, so the order of the calls below is the order on
    // screen. The optional third widget goes beside the field.
    auto add = [&](const char *caption, QWidget *w, QWidget *extra = nullptr) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        g->addWidget(w, row, 1);
        if (extra)
            g->addWidget(extra, row, 2);
        ++row;
    };
    add("库房编号:", cboStockID, CmdStock);
    add("药品编码:", txtMediID, CmdMediCode);
    add("药品名称:", lblMediName);
    add("规    格:", lblSpec);
    add("厂    商:", lblFactory);
    add("药品批号:", txtBatchNO);
    add("成本价格:", txtPrice);
    add("单    位:", cboUnit);
    add("有效日期:", dtpUsefulDate);
    add("数    量:", txtQuan);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(CmdDel);
    buttons->addWidget(cmdCancel);
    auto *main = new QGridLayout(this);
    main->addLayout(g, 0, 0);
    main->addLayout(buttons, 1, 0);

    SetFormIcon(this);
    CenterForm(this);
    FillStockCbo(cboStockID);
    // No room until one is chosen: a typed code is not added to a room's name.
    cboStockID->setCurrentIndex(-1);
    // The filter drives the Enter walk and the select-all on focus. It can sit on the combo boxes
    // themselves, because an editable QComboBox is the focus proxy of its line edit and receives
    // the keys first.
    for (QWidget *w : std::initializer_list<QWidget *>{cboStockID, txtMediID, txtBatchNO, txtPrice, cboUnit, dtpUsefulDate, txtQuan})
        w->installEventFilter(this);
    connect(cmdOK, &QPushButton::clicked, this, &frmAddStockInit::cmdOK_Click);
    connect(CmdDel, &QPushButton::clicked, this, &frmAddStockInit::CmdDel_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdStock, &QPushButton::clicked, this, &frmAddStockInit::CmdStock_Click);
    connect(CmdMediCode, &QPushButton::clicked, this, &frmAddStockInit::CmdMediCode_Click);
}

// Before InitForm has run the property is unset, which counts as adding.
bool frmAddStockInit::isEdit() const
{
    return cmdOK->property("Tag").toString() == QLatin1String("Edit");
}

// Prepares the fields for one of the two modes and then runs the dialog. True means that the
// dialog was shown, not that something was saved: cancelling gives true as well.
bool frmAddStockInit::InitForm(const QString &stock, const QString &mediId, const QString &batchNo)
{
    if (!stock.trimmed().isEmpty()) {
        CmdDel->show();
        txtMediID->setEnabled(false);
        cboStockID->setEnabled(false);
        txtBatchNO->setEnabled(false);
        // Must come before SetcboUnit below, which can only select a unit that is already in the
        // list.
        FillMediUnitCbo(cboUnit, mediId.trimmed());
        cmdOK->setProperty("Tag", QStringLiteral("Edit"));
        cmdOK->setText(QStringLiteral("确定(&Q)"));
        RowSet rs;
        try {
            rs = DataEnv::instance().open(QStringLiteral("SelInitStock"),
                                          {keyText(GetItemCode(stock.trimmed())), keyText(mediId), keyText(batchNo)});
        } catch (const std::exception &) {
            // A failed read ends as an empty result, so it gives the same message and the same
            // false as a missing row.
            rs = RowSet();
        }
        if (rs.isEmpty()) {
            Msg::box(QStringLiteral("读取期初库房信息时错误."), Msg::OK, Msg::Exclamation, Hint);
            return false;
        }
        txtMediID->setText(mediId.trimmed());
        // Sets the text directly, without selecting a list entry. ValidateInput leaves it as it
        // is, since it matches the warehouse text only while the box is enabled.
        cboStockID->setEditText(stock.trimmed());
        txtBatchNO->setText(batchNo.trimmed());
        lblSpec->setText(rs.text(0, QStringLiteral("Spec")));
        SetcboUnit(rs.text(0, QStringLiteral("Unit")).trimmed());
        lblFactory->setText(rs.text(0, QStringLiteral("FactoryName")));
        lblMediName->setText(rs.text(0, QStringLiteral("MediName")));
        txtQuan->setText(Money::fromStored(rs.value(0, QStringLiteral("Quantity"))).toString(3));
        txtPrice->setText(Money::fromStored(rs.value(0, QStringLiteral("Price"))).toString(3));
        // A text that does not parse gives an invalid QDate, which QDateEdit ignores, so the date
        // shown before stays.
        dtpUsefulDate->setDate(QDate::fromString(FormatByType(rs.value(0, QStringLiteral("UseFulDate")), 4).toString(),
                                                 QStringLiteral("yyyy-MM-dd")));
    } else {
        // Sets again everything the edit branch locks or renames, so the mode does not depend on
        // how the dialog was used before.
        cmdOK->setProperty("Tag", QStringLiteral("New"));
        cmdOK->setText(QStringLiteral("添加(&A)"));
        dtpUsefulDate->setDate(QDate::currentDate());
        txtMediID->setEnabled(true);
        cboStockID->setEnabled(true);
        txtBatchNO->setEnabled(true);
        CmdDel->hide();
    }
    if (onShown)
        onShown(*this);
    else
        exec();
    return true;
}

// Compares the whole text without regard to case: "a-盒" finds "A-盒", but "A" alone does not.
// Without a match the selection stays unchanged.
void frmAddStockInit::SetcboUnit(const QString &unit)
{
    for (int i = 0; i < cboUnit->count(); ++i)
        if (cboUnit->itemText(i).compare(unit, Qt::CaseInsensitive) == 0) {
            cboUnit->setCurrentIndex(i);
            return;
        }
}

// Empties what belongs to a drug but leaves the typed code, so that it can be corrected. The unit
// list goes too, since it holds the units of the previous drug.
void frmAddStockInit::ClearInput()
{
    lblMediName->clear();
    txtBatchNO->clear();
    lblSpec->clear();
    lblFactory->clear();
    cboUnit->clear();
    txtQuan->clear();
    txtPrice->clear();
    dtpUsefulDate->setDate(QDate::currentDate());
}

// Prepares for the next row after a save. Unlike ClearInput it also empties the code, but the unit
// list is only deselected; the next txtMediID_Enter refills it. The warehouse is left alone, so a
// series of rows can go into the same one.
void frmAddStockInit::ResetInput()
{
    txtMediID->clear();
    lblMediName->clear();
    txtBatchNO->clear();
    lblSpec->clear();
    lblFactory->clear();
    cboUnit->setCurrentIndex(-1);
    txtQuan->clear();
    txtPrice->clear();
    dtpUsefulDate->setDate(QDate::currentDate());
}

// Turns the typed text into one drug and fills the fields that depend on it. Focus moves on to the
// batch or the price when a drug is found, and stays on the code when the search brings nothing.
void frmAddStockInit::txtMediID_Enter()
{
    QString text = txtMediID->text().trimmed();
    if (text.isEmpty()) {
        txtMediID->setFocus();
        return;
    }
    try {
        RowSet found;
        // A search that returns false and one without rows are treated alike: the code stays,
        // selected for overtyping, and the details of any earlier drug are removed.
        if (!SearchMedi(text, found, QString(), 3) || found.isEmpty()) {
            txtMediID->setFocus();
            txtMediID->selectAll();
            ClearInput();
            return;
        }
        const QString mediId = found.text(0, QStringLiteral("MediID")).trimmed();
        const RowSet m = conn().query(QStringLiteral("SELECT MediID, MediName, Spec, COALESCE(FactoryName, '') AS FactoryName, "
                                                     "BatchSale FROM vMediInfo WHERE MediID = ?"),
                                      {mediId});
        if (m.isEmpty()) {
            ClearInput();
            return;
        }
        // A drug with BatchSale 0 (a NULL also reads as 0) has no batch. Its field is emptied and
        // disabled, which makes ValidateInput skip it and gives the key an empty batch.
        if (m.value(0, QStringLiteral("BatchSale")).toInt() == 0) {
            txtBatchNO->clear();
            txtBatchNO->setEnabled(false);
            txtPrice->setFocus();
        } else {
            txtBatchNO->setEnabled(true);
            txtBatchNO->setFocus();
        }
        // The typed text is replaced by the drug's own code, because validation and saving read
        // the key from this field.
        txtMediID->setText(mediId);
        lblMediName->setText(m.text(0, QStringLiteral("MediName")));
        lblSpec->setText(m.text(0, QStringLiteral("Spec")));
        lblFactory->setText(m.text(0, QStringLiteral("FactoryName")));
        FillMediUnitCbo(cboUnit, mediId);
        // A drug already in the opening stock proposes its unit and price.
        const RowSet prev = conn().query(QStringLiteral("SELECT I.UnitID || '-' || COALESCE(U.UnitName, '') AS unit, I.Price "
                                                        "FROM StockInit I LEFT JOIN MediUnit U ON I.UnitID = U.UnitID "
                                                        "WHERE I.MediID = ? ORDER BY I.StockID, I.BatchNo LIMIT 1"),
                                         {mediId});
        // The first row by warehouse, then batch, is used. If warehouse 01 holds the drug at 2.5
        // and 02 at 2.7, the proposal is 2.5. The unit list was filled just above, which
        // SetcboUnit needs.
        if (!prev.isEmpty()) {
            txtPrice->setText(Money::fromStored(prev.value(0, 1)).toString(3));
            SetcboUnit(prev.text(0, QStringLiteral("unit")));
        }
    } catch (const std::exception &e) {
        Msg::box(errText(e), Msg::OK, Msg::Information, Hint);
    }
}

// Checks the fields in screen order and stops at the first that fails, after a message and with
// the focus on it. The database is asked last, once the key fields are known to be filled.
bool frmAddStockInit::ValidateInput()
{
    try {
        // A room or unit typed and not taken by Enter is taken now, or
        // emptied when it names none: nothing is stored under a bare text.
        if (cboStockID->isEnabled())
            MatchComboText(cboStockID);
        MatchComboText(cboUnit);
        QString t = cboStockID->currentText();
        // The tests get the copy t, so nothing they do to the text reaches the field.
        if (!TestFieldValue(t, QStringLiteral("库房编码"), 1, 0, true, false)) {
            cboStockID->setFocus();
            return false;
        }
        t = txtMediID->text();
        if (!TestFieldValue(t, QStringLiteral("药品编码"), 1, 13, true, false)) {
            txtMediID->setFocus();
            return false;
        }
        if (txtBatchNO->isEnabled()) {
            t = txtBatchNO->text();
            if (!TestFieldValue(t, QStringLiteral("药品批号"), 1, 20, true, false)) {
                txtBatchNO->setFocus();
                return false;
            }
        }
        t = txtPrice->text();
        if (!TestFieldValue(t, QStringLiteral("成本价"), 3, 0, true, false)) {
            txtPrice->setFocus();
            return false;
        }
        // Zero passes; an amount below zero is refused. The quantity below follows the same rule.
        if (leadingMoney(txtPrice->text()) < Money()) {
            Msg::box(QStringLiteral("‘成本价’不能为负数"), Msg::OK, Msg::Information, Hint);
            txtPrice->setFocus();
            return false;
        }
        t = txtQuan->text();
        if (!TestFieldValue(t, QStringLiteral("数量"), 3, 0, true, false)) {
            txtQuan->setFocus();
            return false;
        }
        if (leadingMoney(txtQuan->text()) < Money()) {
            Msg::box(QStringLiteral("‘数量’不能为负数"), Msg::OK, Msg::Information, Hint);
            txtQuan->setFocus();
            return false;
        }
        if (cboUnit->currentText().trimmed().isEmpty()) {
            Msg::box(QStringLiteral("请选择药品的单位!"), Msg::OK, Msg::Information, Hint);
            cboUnit->setFocus();
            return false;
        }
        // An edited row must leave before the duplicate test, which would find that very row and
        // refuse the save.
        if (isEdit())
            return true;
        const RowSet rs = DataEnv::instance().open(
            QStringLiteral("SelInitStock"),
            {keyText(GetItemCode(cboStockID->currentText())), keyText(txtMediID->text()), keyText(txtBatchNO->text())});
        // No row under this warehouse, drug and batch means the key is free. Otherwise the message
        // names the existing entry and nothing is saved.
        if (rs.isEmpty())
            return true;
        Msg::box(QStringLiteral("期初库房 [") + GetItemName(cboStockID->currentText().trimmed()) + QStringLiteral("] 中编码为 [")
                     + txtMediID->text().trimmed() + QStringLiteral("] 品名为 [") + lblMediName->text()
                     + QStringLiteral("] 批号为 [") + txtBatchNO->text().trimmed() + QStringLiteral("] 的药品信息！"),
                 Msg::OK, Msg::Exclamation, Hint);
        return false;
    } catch (const std::exception &e) {
        Msg::box(errText(e), Msg::OK, Msg::Information, Hint);
        return false;
    }
}

// Writes the fields as they stand, so ValidateInput has to succeed first. New and changed rows go
// through the same procedure; the mode matters only for what happens after an error.
bool frmAddStockInit::SaveStockInit()
{
    try {
        // Builds the key just as the duplicate test does. The unit goes in as its code, the part
        // before the first dash: "01-盒" is sent as "01".
        Procedures::call(conn(), QStringLiteral("hsp_StockInitEdit"),
                         {keyText(GetItemCode(cboStockID->currentText())), keyText(txtMediID->text()), keyText(txtBatchNO->text()), dtpUsefulDate->date().toString(QStringLiteral("yyyy-MM-dd")),
                          cboUnit->currentText().trimmed().section(QLatin1Char('-'), 0, 0).trimmed(),
                          QVariant::fromValue(leadingMoney(txtPrice->text())), QVariant::fromValue(leadingMoney(txtQuan->text())),
                          gCurUser.UserID, 1});
    } catch (const std::exception &e) {
        Msg::box(errText(e), Msg::OK, Msg::Information, Hint);
        txtMediID->setFocus();
        // A change keeps its entries for another try. While adding, everything but the warehouse
        // and the drug code is emptied, and Enter on the code loads the drug again.
        if (!isEdit())
            ClearInput();
        return false;
    }
    Msg::box(QStringLiteral("数据保存成功! "), Msg::OK, Msg::Information, Hint);
    WriteOperLog(QStringLiteral("更新期初库存！"));
    return true;
}

// The button stays disabled during the whole run, because the message boxes on the way keep
// handling events and a second click could start another save.
void frmAddStockInit::cmdOK_Click()
{
    cmdOK->setEnabled(false);
    if (ValidateInput()) {
        if (isEdit()) {
            if (SaveStockInit()) {
                // Enabled again before closing, so the dialog object is left with a working
                // button.
                cmdOK->setEnabled(true);
                accept();
                return;
            }
        } else if (SaveStockInit()) {
            ResetInput();
            // ResetInput does not do this: the row just saved may have been for a drug without
            // batches, which disabled the field.
            txtBatchNO->setEnabled(true);
            txtMediID->setFocus();
        }
    }
    cmdOK->setEnabled(true);
}

// Deletes the row whose key is in the fields, after a question; any answer but yes leaves
// everything as it was. Success closes the dialog.
void frmAddStockInit::CmdDel_Click()
{
    if (Msg::box(QStringLiteral("是否确定册除此药品信息？ "), Msg::YesNo, Msg::Question, Hint) != Msg::AnsYes)
        return;
    try {
        Procedures::call(conn(), QStringLiteral("hsp_StockInitDel"),
                         {keyText(GetItemCode(cboStockID->currentText())), keyText(txtMediID->text()), keyText(txtBatchNO->text()), gCurUser.UserID});
    } catch (const std::exception &e) {
        // Must equal the text raised by the procedure character for character. With any other
        // wording the user gets the general message instead of this reason.
        const QString inUse = QStringLiteral("已有使用数据不能对期初库存进行修改！");
        Msg::box(errText(e) == inUse ? inUse : QStringLiteral("不能删除此药品信息！"), Msg::OK, Msg::Information, Hint);
        return;
    }
    Msg::box(QStringLiteral("数据删除成功！"), Msg::OK, Msg::Information, Hint);
    accept();
}

void frmAddStockInit::CmdStock_Click()
{
    // The warehouse list, as the main window's warehouse item opens it.
    if (JudgeRight(1))
        WindowRegistry::open(QStringLiteral("frmBaseInfo:库房信息管理"));
}

// Without the right the button is switched off at the first click, and nothing in this class
// enables it again.
void frmAddStockInit::CmdMediCode_Click()
{
    if (!JudgeRight(2)) {
        CmdMediCode->setEnabled(false);
        return;
    }
    WindowRegistry::openModal(QStringLiteral("frmMediInfo"));
}

// Two jobs: select the old text when a field gets the focus, and move on at Enter. Focus events
// still go on to the base class, while a handled Enter is swallowed; otherwise QDialog would press
// its default button in the middle of the entry.
bool frmAddStockInit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == txtMediID || watched == txtBatchNO || watched == txtQuan)
            static_cast<QLineEdit *>(watched)->selectAll();
        // A code typed into the room or the unit replaces the one shown.
        if (watched == cboStockID || watched == cboUnit)
            static_cast<QComboBox *>(watched)->lineEdit()->selectAll();
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    // MatchComboText leaves the box empty when the text names no warehouse. The list then opens,
    // and the focus does not move on to the drug.
    if (watched == cboStockID) {
        MatchComboText(cboStockID);
        if (!cboStockID->currentText().isEmpty())
            txtMediID->setFocus();
        else
            cboStockID->showPopup();
    } else if (watched == txtMediID) {
        txtMediID_Enter();
    } else if (watched == txtBatchNO) {
        txtPrice->setFocus();
    } else if (watched == txtPrice) {
        cboUnit->setFocus();
    } else if (watched == cboUnit) {
        MatchComboText(cboUnit);
        dtpUsefulDate->setFocus();
    } else if (watched == dtpUsefulDate) {
        txtQuan->setFocus();
    } else if (watched == txtQuan) {
        // The button is not watched by this filter, so the next Enter reaches it as an ordinary
        // key press.
        cmdOK->setFocus();
    } else {
        return QDialog::eventFilter(watched, event);
    }
    return true;
}
