#pragma once
// The head office's branch information query: a tree of information kinds
// beside the report query window. A double-click on a kind (or 刷新) runs that
// kind's statement over the branches' copies for the pickers' range; the
// filter bar narrows the rows shown; 预览 and 打印 hand them to the kind's
// print-out; 导出 writes them to a workbook.
#include "ReportQueryWindow.h"

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace Rpt {
class Report;
}

class FrmFdSale : public ReportQueryWindow {
    Q_OBJECT
public:
    explicit FrmFdSale(QWidget *parent = nullptr);
    ~FrmFdSale() override;

    QTreeWidget *TvwInfo = nullptr;

    // The tree's node of a key ("F", "H", "S", ...); nullptr when none.
    QTreeWidgetItem *node(const QString &key) const;
    // Selects the node of a key, as a click does (no query).
    void selectNode(const QString &key);
    // The double-click on the selected node: the hint on a group node, then
    // the query of the selected kind.
    void TvwInfo_DblClick();

    // Runs the selected kind's statement for the pickers' range and resets the
    // filter bar; the root and the group nodes run none. False when the
    // database refused it (reported, the rows shown kept).
    bool RefreshData();

    // Previews ("Preview") or prints (anything else) the rows shown with the
    // layout of the kind selected in the tree; kinds without a print-out, and
    // a window that has not queried yet, do nothing.
    void PrintReport(const QString &ShowType);

    void toolButtonClick(const QString &key) override;
    void cmdField_Click() override;

    // Tests: receives every print-out instead of the preview window or the
    // printer, with the key of the button.
    static std::function<void(const Rpt::Report &, const QString &showType)> onReport;

    struct Kind;

protected:
    QString caption() const override;
    BaseQuery baseQuery(const QDateTime &start, const QDateTime &end) const override;
    BaseQuery filteredQuery(const QDateTime &start, const QDateTime &end, const QString &condition,
                            const QVariantList &conditionArgs) const override;
    QStringList moneyColumns() const override;
    bool queryOnLoad() const override { return false; }
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;

private:
    void buildTree();
    const Kind *selectedKind() const;
    const Kind *statementKind() const;
    // The kinds that count in the drug's base unit show the quantity to the
    // 1/10000 they hold it (1.0833 盒), not rounded to the fen.
    void showBaseQuantities();

    // The kind whose rows the grid shows; nullptr before the first query.
    const Kind *m_shownKind = nullptr;
    // Set while RefreshData runs a kind's statement without a filter.
    const Kind *m_refreshKind = nullptr;
    bool m_shownOnce = false;
};
