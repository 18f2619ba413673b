#pragma once
// The quick manufacturer dialog "添加生产企业" of the drug editors: adds one
// manufacturer and puts it into the opener's manufacturer combo (see
// MediAddTarget; the opener sets Tag to "MediAdd" for the quick drug editor).
#include "BaseInfoEditor.h"
#include "frmAddFactoryInfo.h"

class QPushButton;

class Frmaddfactory : public BaseInfoDialog, public FactoryFields {
    Q_OBJECT
public:
    explicit Frmaddfactory(QWidget *parent = nullptr);
    // Draws the next code and empties the boxes; done each time the dialog is shown.
    void Load() override;

    QPushButton *cmdOK;
    QPushButton *cmdCancel;

public slots:
    void cmdOK_Click();

private:
    bool TestAddFactory();
    bool SaveAddFactory();
};
