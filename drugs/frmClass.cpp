/*
 * Adds or renames drug classes whose codes carry the parent's code as a prefix. prepare stores the
 * mode in the "Tag" property of cmdOk, and TestClassInput, SaveClass and cmdOk_Click read it
 * there, so prepare must run before OK is pressed. While the user moves between the boxes, the
 * event filter calls codeLeft, which proposes a name, and nameEntered, which selects the part to
 * overwrite. OK checks the input, writes it in a transaction and then passes the node to an open
 * catalogue window.
 */
#include "frmClass.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kHint = QStringLiteral("提示");
// These two words serve both as the mode kept in the Tag of cmdOk and as the middle part of the
// window name, so windowName and the parser in registerWindow have to share them.
const QString kNew = QStringLiteral("New");
const QString kEdit = QStringLiteral("Edit");
}

frmClass::frmClass(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmClass"));
    setWindowTitle(QStringLiteral("药品类别管理"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    tabClass = new QTabBar(this);
    tabClass->setObjectName(QStringLiteral("tabClass"));
    tabClass->addTab(QStringLiteral(" 添 加"));
    txtClassID = new QLineEdit(this);
    txtClassID->setObjectName(QStringLiteral("txtClassID"));
    txtClassName = new QLineEdit(this);
    txtClassName->setObjectName(QStringLiteral("txtClassName"));
    cmdOk = new QPushButton(QStringLiteral("添加(&A)"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // A push button with autoDefault or default set clicks itself on Enter. With both off, the key
    // reaches keyPressEvent of the dialog, which moves the focus on instead of saving.
    for (QPushButton *b : {cmdOk, cmdCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("编码:"), this), 0, 0);
    form->addWidget(txtClassID, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("(2*级数位)"), this), 0, 2);
    form->addWidget(new QLabel(QStringLiteral("名称:"), this), 1, 0);
    form->addWidget(txtClassName, 1, 1, 1, 2);
    auto *note = new QLabel(QStringLiteral("注：新加药品类别的编码前几个字符，必须是其父类的编码(除顶级类),"
                                           "每一级的编码必须是两位字符。"),
                            this);
    note->setWordWrap(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabClass);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setFixedSize(twipsToPixelsX(4830), twipsToPixelsY(2925));

    SetFormIcon(this);
    CenterForm(this);
    txtClassID->installEventFilter(this);
    txtClassName->installEventFilter(this);
    // textEdited fires for typing but not for setText, so a code changed by hand drops the old
    // name, while prepare can fill both boxes without losing one.
    connect(txtClassID, &QLineEdit::textEdited, txtClassName, &QLineEdit::clear);
    connect(cmdOk, &QPushButton::clicked, this, &frmClass::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString frmClass::windowName(const QString &code, bool NewEdit)
{
    return QStringLiteral("frmClass:") + (NewEdit ? kNew : kEdit) + QLatin1Char(':') + code.trimmed();
}

void frmClass::registerWindow()
{
    // Splits the argument at its first colon: "Edit:0102" gives mode "Edit" and code "0102", and
    // "New" alone gives an empty code. A mode other than Edit, in upper or lower case, opens a new
    // class.
    WindowRegistry::addFamily(QStringLiteral("frmClass"), [](const QString &argument) -> QWidget * {
        const int colon = argument.indexOf(QLatin1Char(':'));
        const QString mode = colon < 0 ? argument : argument.left(colon);
        const QString code = colon < 0 ? QString() : argument.mid(colon + 1);
        auto *dlg = new frmClass;
        // prepare has already told the user why the class cannot be edited, so the dialog is
        // deleted here and the caller gets null. Otherwise the caller receives a dialog that has
        // no parent.
        if (!dlg->prepare(code, mode.compare(kEdit, Qt::CaseInsensitive) != 0)) {
            delete dlg;
            return nullptr;
        }
        return dlg;
    });
}

// Sets caption, button text, Tag and the state of the code box together, because the later steps
// take the mode from them. An edit locks the code, since it is the key under which the name is
// saved.
bool frmClass::prepare(const QString &mFiledID, bool NewEdit)
{
    txtClassID->clear();
    txtClassName->clear();
    if (NewEdit) {
        cmdOk->setProperty("Tag", kNew);
        cmdOk->setText(QStringLiteral("添加(&A)"));
        tabClass->setTabText(0, QStringLiteral(" 添 加"));
        txtClassID->setEnabled(true);
        txtClassID->setText(mFiledID.trimmed());
        txtClassID->setFocus();
        return true;
    }
    tabClass->setTabText(0, QStringLiteral(" 修 改"));
    txtClassID->setEnabled(false);
    cmdOk->setProperty("Tag", kEdit);
    cmdOk->setText(QStringLiteral("确定(&Q)"));
    // Stays empty when the query throws, so a database error and a missing class end in the same
    // message and the same false; the error itself goes to the log.
    RowSet rs;
    try {
        rs = DataEnv::instance().open(QStringLiteral("SelMediClass"), {mFiledID.trimmed()});
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmClass"), QStringLiteral("InitForm"), e.text(), &e.dbErrors());
    }
    if (rs.isEmpty()) {
        Msg::box(QStringLiteral("读取药品类别信息时错误."), Msg::OK, Msg::Exclamation, kHint);
        return false;
    }
    txtClassID->setText(rs.value(0, 0).toString().trimmed());
    txtClassName->setText(rs.value(0, 1).toString().trimmed());
    txtClassName->setFocus();
    return true;
}

void frmClass::InitForm(const QString &mFiledID, bool NewEdit)
{
    if (!prepare(mFiledID, NewEdit)) {
        close();
        return;
    }
    exec();
}

void frmClass::keyPressEvent(QKeyEvent *event)
{
    // Enter moves on as Tab does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmClass::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtClassID && event->type() == QEvent::FocusIn) {
        // Delayed until the line edit has handled the focus event itself, which could otherwise
        // change the selection again. The box is the timer's context object, so the call is
        // dropped if the box is destroyed first.
        QTimer::singleShot(0, txtClassID, [this] { SelAllText(txtClassID); });
    } else if (watched == txtClassID && event->type() == QEvent::FocusOut) {
        // Focus leaves the code box before it enters the name box, so the proposed name is in
        // place when the delayed nameEntered picks its selection.
        codeLeft();
    } else if (watched == txtClassName && event->type() == QEvent::FocusIn) {
        // After the line edit's own focus handling, which may select all.
        QTimer::singleShot(0, txtClassName, [this] { nameEntered(); });
    }
    return QDialog::eventFilter(watched, event);
}

// Returns an empty string for an unknown code. A DbError passes through to codeLeft, which shows
// it.
QString frmClass::className(const QString &code)
{
    const RowSet rs = DataEnv::instance().open(QStringLiteral("MediClassName"), {code});
    return rs.isEmpty() ? QString() : rs.value(0, 0).toString().trimmed();
}

// Leaving the code box proposes the parents' names for a small class.
void frmClass::codeLeft()
{
    // In an edit the code box is disabled, and the name loaded by prepare must not be cleared or
    // replaced by a proposal.
    if (!txtClassID->isEnabled())
        return;
    const QString code = txtClassID->text().trimmed();
    // Codes of the two upper levels get no proposal, and leaving the box empties the name.
    if (code.size() <= 5) {
        txtClassName->clear();
        return;
    }
    try {
        // For code "010203" the names of "01" and "0102" are looked up; if they are "A" and "B",
        // the box gets "A-B-". A parent that is not found adds neither name nor hyphen. The text
        // is set after both lookups, so an error leaves the box as it was.
        QString name;
        const QString large = className(code.left(2));
        if (!large.isEmpty())
            name += large + QLatin1Char('-');
        const QString medium = className(code.left(4));
        if (!medium.isEmpty())
            name += medium + QLatin1Char('-');
        txtClassName->setText(name);
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Exclamation, kHint);
    }
}

// Typing replaces only the class's own part of a proposed name.
void frmClass::nameEntered()
{
    const QString code = txtClassID->text().trimmed();
    const QString name = txtClassName->text();
    int start = 0;
    // For a code of six characters the own part starts after the second hyphen: in "A-B-C" the
    // hyphens are at 1 and 3, so the selection starts at 4 and covers "C". With fewer than two
    // hyphens the whole name is selected.
    if (code.size() == 6) {
        const int first = name.indexOf(QLatin1Char('-'));
        const int second = first < 0 ? -1 : name.indexOf(QLatin1Char('-'), first + 1);
        start = second < 0 ? 0 : second + 1;
    } else if (code.size() <= 4) {
        // Shorter codes have at most one parent, so one hyphen is enough: "A-B" selects "B", and a
        // name without a hyphen is selected whole.
        const int first = name.indexOf(QLatin1Char('-'));
        start = first < 0 ? 0 : first + 1;
    }
    txtClassName->setSelection(start, static_cast<int>(name.size()) - start);
}

// Runs the checks on the text first and the queries after them, so that the parent lookup can rely
// on a code of even length. A refusal by one of these checks puts the focus on the box concerned;
// a DbError is shown and also counts as a refusal.
bool frmClass::TestClassInput()
{
    DataEnv &env = DataEnv::instance();
    txtClassID->setText(txtClassID->text().trimmed());
    QString code = txtClassID->text();
    if (!TestFieldValue(code, QStringLiteral("类别编码"), 1, 6, true, false)) {
        txtClassID->setFocus();
        return false;
    }
    // The tree shows only codes of 2, 4 and 6 characters.
    if (code.size() % 2 != 0) {
        Msg::box(QStringLiteral("类别编码必须是2位、4位或6位字符！"), Msg::OK, Msg::Exclamation, kHint);
        txtClassID->setFocus();
        return false;
    }
    QString name = txtClassName->text().trimmed();
    if (!TestFieldValue(name, QStringLiteral("类别名称"), 1, 80, true, false)) {
        txtClassName->setFocus();
        return false;
    }
    try {
        // An edit finds its own row under this code, so the duplicate check applies to new
        // classes.
        if (cmdOk->property("Tag").toString() == kNew && !env.open(QStringLiteral("SelMediClass"), {code}).isEmpty()) {
            Msg::box(QStringLiteral("已有此类别编码（") + code + QStringLiteral("）..."), Msg::OK, Msg::Exclamation, kHint);
            txtClassID->setFocus();
            return false;
        }
        // A code of two characters is a top-level class and has no parent to look up.
        if (code.size() < 3)
            return true;
        // Cutting the last level gives the parent: "010203" has 6 characters, n is 4 and the
        // parent is "0102".
        const int n = static_cast<int>(code.size()) - 2;
        const QString parent = code.left(n);
        if (env.open(QStringLiteral("SelMediClass"), {parent}).isEmpty()) {
            Msg::box(QStringLiteral("您输入类别编码的前") + QString::number(n) + QStringLiteral("个字符不是其\n"
                                                                                    "顶级类的编码，请重试..."),
                     Msg::OK, Msg::Exclamation, kHint);
            txtClassID->setFocus();
            return false;
        }
        // Rows returned here mean that drugs hang directly on the parent, which therefore cannot
        // take subclasses.
        if (!env.open(QStringLiteral("TestLastClass"), {parent}).isEmpty()) {
            Msg::box(QStringLiteral("你输入类别的父类下已有药品，\n不能再加子类..."), Msg::OK, Msg::Exclamation, kHint);
            txtClassID->setFocus();
            return false;
        }
    } catch (const DbError &e) {
        Msg::box(e.text(), Msg::OK, Msg::Exclamation, kHint);
        return false;
    }
    return true;
}

// Writes the class and, after the commit, tells the catalogue window. EditNode is found by name at
// run time, so a change to its name or to its parameters (QString, QString, bool) still compiles
// here but the call then fails.
bool frmClass::SaveClass()
{
    const QString code = txtClassID->text().trimmed();
    const QString name = txtClassName->text().trimmed();
    const bool isNew = cmdOk->property("Tag").toString() == kNew;
    QString failure;
    try {
        // commit is reached when execute has not thrown; the catch keeps the error text, which
        // then stops the method before the catalogue is told of a class that was not saved.
        Transaction t(DataEnv::instance().Conn());
        DataEnv::instance().execute(QStringLiteral("UpdateMediClass"), {code, name, isNew ? 1 : 0, gCurUser.UserID});
        t.commit();
    } catch (const DbError &e) {
        failure = e.text();
        WriteErrLog(QStringLiteral("frmClass"), QStringLiteral("SaveClass"), e.text(), &e.dbErrors());
    }
    if (!failure.isEmpty()) {
        Msg::error(failure);
        return false;
    }
    // The catalogue's tree follows only while the catalogue is open.
    if (QWidget *catalogue = WindowRegistry::find(QStringLiteral("frmMediInfo")))
        QMetaObject::invokeMethod(catalogue, "EditNode", Q_ARG(QString, code), Q_ARG(QString, name), Q_ARG(bool, isNew));
    return true;
}

void frmClass::cmdOk_Click()
{
    // Disabled while the checks and the save run, so a second click cannot start another save. It
    // is enabled again before the result is looked at, which covers the refused case too.
    cmdOk->setEnabled(false);
    const bool saved = TestClassInput() && TestHeadOfficeWrite() && SaveClass();
    cmdOk->setEnabled(true);
    if (!saved)
        return;
    if (cmdOk->property("Tag").toString() == kEdit) {
        accept();
        return;
    }
    // After a new class the dialog stays open with empty boxes for the next one; the Tag still
    // says New.
    txtClassID->clear();
    txtClassName->clear();
    txtClassID->setFocus();
}
