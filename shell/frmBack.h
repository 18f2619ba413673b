#pragma once
// The picture navigator: five business areas, each a diagram of picture
// marks that open the area's windows, and up to six report labels. Every
// click first asks the main window's menu item for the same function.
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

class frmMain;
class QLabel;

// The program's own pictures, drawn here rather than kept as files: tab
// pictures n·1000 (normal) and n·1000 + 1 (selected) for areas 4 to 8, mark
// pictures ending in 0 (normal) and 1 (highlight), the report icon and the
// toolbar icons by key.
namespace NavArt {
QPixmap picture(int id);
QPixmap reportIcon();
QIcon toolIcon(const QString &key);
}

class frmBack : public QWidget {
    Q_OBJECT
public:
    explicit frmBack(frmMain *main, QWidget *parent = nullptr);

    // 4 purchasing, 5 wholesale, 6 retail, 7 stock, 8 system.
    int currentArea() const { return m_area; }
    bool isHighlighted() const { return m_highlight; }
    QWidget *background() const { return m_back; }
    QLabel *mark(const QString &name) const;
    QLabel *tab(int area) const;
    QLabel *reportLabel(int index) const;   // lblRptInfo(index)
    QLabel *reportIcon(int index) const;    // imgRPT(index)
    // The picture number a mark or tab shows now.
    int pictureOf(const QLabel *control) const;
    // How many times an area has been laid out (a click on the selected tab lays out nothing).
    int layoutCount() const { return m_layouts; }

    void SetVerShow();
    void SetBatchBack();
    void SetRptIcon(int area);
    // Lays the current area out again, for rights that changed with a new login.
    void refresh();

public slots:
    void tabClick(int area);
    void markClick(const QString &name);
    void reportClick(int index);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void showArea();
    void setPicture(QLabel *control, int id);
    void placeTabs(const QList<int> &order);
    void overBackground();

    frmMain *m_main;
    QWidget *m_back;
    QHash<QString, QLabel *> m_marks;
    QHash<int, QLabel *> m_tabs;
    QLabel *m_labels[6];
    QLabel *m_icons[6];
    int m_area = 4;
    bool m_highlight = false;
    int m_layouts = 0;
};
