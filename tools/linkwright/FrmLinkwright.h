#pragma once
// The connection settings window: edits the local and remote connection values
// of the per-user settings, which the main program reads for every connection.
#include <QDialog>
#include <QVector>
#include <utility>

class QLineEdit;

class FrmLinkwright : public QDialog {
    Q_OBJECT
public:
    explicit FrmLinkwright(QWidget *parent = nullptr);

protected:
    // Enter moves on like Tab, so the boxes are filled without the mouse.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void loadValues();
    void CmdOk_Click();

    struct Box {
        QString valueName;
        QString def;
        QLineEdit *edit;
    };
    QVector<Box> m_boxes;   // in the order they are saved
};

namespace Linkwright {
// Writes the values (name, text) to section "Sysinfo" of the per-user
// settings; false, with the reason, when the settings file did not take them.
bool saveValues(const QVector<std::pair<QString, QString>> &values, QString *error = nullptr);
// Writes the default of every connection value that is missing or empty and
// leaves the others alone (first-run set-up without a window); false, with
// the reason, when they could not be written.
bool saveDefaults(QString *error = nullptr);
}
