/*
 * Builds and runs a modal picker with a tree of bills on the left and the lines of the bill
 * pointed at on the right. The constructor lays out the widgets and fills the tree from the
 * config, and run() shows the dialog and hands back m_choice. Mouse clicks and key moves both
 * reach NodeClick, which cuts a node key down to a bill number. showLines then loads the rows
 * through the config's callback and records the number as the choice. OK accepts that choice or
 * hands over to the config's own handler, which closes through finish(); Cancel empties it.
 */
#include "BillTreePicker.h"
#include "MessageService.h"
#include "FlexGrid.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

std::function<void(BillTreePicker &)> BillTreePicker::onShown;

namespace {
QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}
}

BillTreePicker::BillTreePicker(Config config, QWidget *parent) : QDialog(parent), m_config(std::move(config))
{
    setObjectName(m_config.objectName);
    setWindowTitle(m_config.title);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twipsToPixelsX(9915), twipsToPixelsY(4695));

    auto *label1 = new QLabel(m_config.treeCaption, this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->move(twipsToPixelsX(120), twipsToPixelsY(30));
    tvwOrder = new QTreeWidget(this);
    tvwOrder->setObjectName(QStringLiteral("tvwOrder"));
    tvwOrder->setHeaderHidden(true);
    tvwOrder->setGeometry(twipsRect(120, 240, 3075, 4245));
    ImgLine = new QLabel(this);
    ImgLine->setObjectName(QStringLiteral("ImgLine"));
    ImgLine->setCursor(Qt::SizeHorCursor);
    ImgLine->setGeometry(twipsToPixelsX(3195), twipsToPixelsY(225), twipsToPixelsX(90), tvwOrder->height());
    ImgLine->installEventFilter(this);
    auto *label2 = new QLabel(m_config.listCaption, this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->move(twipsToPixelsX(3300), twipsToPixelsY(30));
    lvwOrderDetail = new QTreeWidget(this);
    lvwOrderDetail->setObjectName(QStringLiteral("lvwOrderDetail"));
    lvwOrderDetail->setRootIsDecorated(false);
    lvwOrderDetail->setGeometry(twipsRect(3330, 225, 6210, 3825));
    lvwOrderDetail->setHeaderLabels(m_config.columns);
    // The shorter of the two lists sets the end, so a config with fewer widths than captions
    // leaves the remaining columns at their default width.
    for (int c = 0; c < m_config.widths.size() && c < m_config.columns.size(); ++c)
        lvwOrderDetail->setColumnWidth(c, twipsToPixelsX(m_config.widths[c]));
    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsRect(5610, 4170, 1155, 310));
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twipsRect(6900, 4170, 1155, 310));

    auto *root = new QTreeWidgetItem(tvwOrder, {m_config.rootText});
    root->setData(0, Qt::UserRole, QStringLiteral("R"));
    for (const Bill &b : m_config.bills) {
        const QString no = b.number.trimmed();
        auto *node = new QTreeWidgetItem(root, {m_config.billPrefix + b.number});
        // The key carries the trimmed number while the node's text keeps the number as given, so
        // the choice handed back has no padding.
        node->setData(0, Qt::UserRole, QStringLiteral("A") + no);
        for (int d = 0; d < b.details.size(); ++d) {
            auto *kid = new QTreeWidgetItem(node, {b.details[d]});
            // Detail nodes take their letter from their position: the first text gives "B", the
            // second "C". The number after the letter is the bill's own, which lets NodeClick
            // treat a detail node as its bill.
            kid->setData(0, Qt::UserRole, QString(QChar(u'B' + d)) + no);
        }
    }
    root->setExpanded(true);
    // Made current before the signals are connected, so filling the tree reads no lines; m_choice
    // already starts as "R".
    tvwOrder->setCurrentItem(root);
    // A bill's node shows its whole number: the tree is widened, the list
    // beside it narrowed, to hold the widest node.
    int widest = 0;
    for (int i = 0; i < root->childCount(); ++i)
        widest = std::max(widest, tvwOrder->fontMetrics().horizontalAdvance(root->child(i)->text(0)));
    // Two levels of indentation, the item's own padding, the frame and room
    // for the vertical scroll bar.
    const int needed = 2 * tvwOrder->indentation() + widest + 12 + 2 * tvwOrder->frameWidth()
        + tvwOrder->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // moveSplitter makes the whole move or none. The list starts at 6210 twips and has to stay
    // above 5000, so a widening of about 1210 twips or more is refused and the tree keeps its
    // width.
    if (needed > tvwOrder->width())
        moveSplitter(pixelsToTwipsX(needed - tvwOrder->width()) + 15);

    // A click that also changes the current node reaches NodeClick through both connections; for a
    // bill, showLines drops the second call because the choice is already the same.
    connect(tvwOrder, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { NodeClick(item->data(0, Qt::UserRole).toString()); });
    // The keys move the pointed node as the mouse does, and Enter takes the
    // bill pointed at.
    connect(tvwOrder, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            NodeClick(item->data(0, Qt::UserRole).toString());
    });
    cmdOK->setDefault(true);
    tvwOrder->setFocus();
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

QString BillTreePicker::run()
{
    CenterForm(this);
    if (onShown) {
        onShown(*this);
        // Rejecting leaves result() at 0, the same as no answer yet, so visibility is tested as
        // well to notice a hook that cancelled.
        if (result() != 0 || !isVisible())
            return m_choice;
    }
    exec();
    // The close box keeps the choice as it stands.
    return m_choice;
}

void BillTreePicker::NodeClick(const QString &key)
{
    if (key.isEmpty())
        return;
    const QChar kind = key.at(0);
    // The root's key goes on whole, any other key loses its letter: "A123" and "C123" both become
    // "123" and show the same bill.
    showLines(kind == QLatin1Char('R') ? QStringLiteral("R") : key.mid(1));
}

void BillTreePicker::showLines(const QString &choice)
{
    // Moving between a bill and its detail nodes gives the same number and ends here, without
    // another read.
    if (choice == m_choice)
        return;
    lvwOrderDetail->clear();
    if (choice == QLatin1String("R")) {
        if (!m_config.rootKeepsChoice)
            m_choice = choice;
        return;
    }
    if (m_config.lines) {
        ++m_reads;
        const QVector<QStringList> rows = m_config.lines(choice);
        for (const QStringList &r : rows) {
            auto *item = new QTreeWidgetItem(lvwOrderDetail, r);
            // Starts at 1, so the first column keeps its left alignment and the rest line up on
            // the right.
            for (int c = 1; c < r.size(); ++c)
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    // Recorded after the read, so a callback that throws leaves this bill unrecorded and pointing
    // at it again asks for its lines again.
    m_choice = choice;
}

void BillTreePicker::cmdOK_Click()
{
    if (m_config.ok) {
        m_config.ok(*this);
        return;
    }
    // The length test also turns away the root: "R" and an empty choice are far below the 17 bytes
    // needed. A config with its own ok handler never gets here and has to judge the choice itself.
    if (GetByteLen(m_choice.trimmed()) > 16) {
        accept();
        return;
    }
    ShowMsg(m_config.chooseItem, 1);
}

void BillTreePicker::finish(bool keepChoice)
{
    // run() returns the text and not the dialog's result, so an empty choice is what tells the
    // caller that nothing was taken, although the dialog is accepted either way.
    if (!keepChoice)
        m_choice.clear();
    accept();
}

void BillTreePicker::cmdCancel_Click()
{
    lvwOrderDetail->clear();
    // Emptied before reject(), since run() returns m_choice whatever the result. Escape and the
    // close box reach reject() without passing here.
    m_choice.clear();
    reject();
}

bool BillTreePicker::moveSplitter(int dxTwips)
{
    const int treeW = pixelsToTwipsX(tvwOrder->width());
    const int listW = pixelsToTwipsX(lvwOrderDetail->width());
    // Limits are checked in twips before anything moves. With the tree at 3075 and the list at
    // 6210, a move of 1000 gives 4075 and 5210 and is made; 1210 would leave the list at 5000 and
    // is refused, as is -2975, which would leave the tree at 100.
    if (treeW + dxTwips <= 100 || listW - dxTwips <= 5000)
        return false;
    const int dx = twipsToPixelsX(dxTwips);
    ImgLine->move(ImgLine->x() + dx, ImgLine->y());
    tvwOrder->resize(tvwOrder->width() + dx, tvwOrder->height());
    // The list's left edge moves by dx and its width shrinks by the same dx, so its right edge
    // stays where it was.
    lvwOrderDetail->setGeometry(lvwOrderDetail->x() + dx, lvwOrderDetail->y(), lvwOrderDetail->width() - dx,
                                lvwOrderDetail->height());
    return true;
}

bool BillTreePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ImgLine) {
        // The cast is made before the type is known; the pointer is used in the mouse cases alone
        // and must not be touched in any other.
        auto *me = static_cast<QMouseEvent *>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (me->button() == Qt::LeftButton) {
                m_dragging = true;
                m_dragX = int(me->globalPosition().x());
                ImgLine->setStyleSheet(QStringLiteral("background: palette(mid);"));
            }
            return true;
        case QEvent::MouseMove:
            if (m_dragging && (me->buttons() & Qt::LeftButton)) {
                const int x = int(me->globalPosition().x());
                // The reference point advances only when the move was made. After a refusal the
                // distance keeps counting from the last accepted position, so the bar does not
                // drift away from the mouse when it comes back.
                if (moveSplitter(pixelsToTwipsX(x - m_dragX)))
                    m_dragX = x;
            }
            return true;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            ImgLine->setStyleSheet(QString());
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
