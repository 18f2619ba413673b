#pragma once
// The order picker of the wholesale sale bill: the client's checked orders
// that no sale bill has taken over, the lines of the order pointed at, and a
// question when a checked sale bill already names the order. Registered as
// "frmSaleBSOrder"; the sale bill calls Init through the window registry.
#include <QVariantList>
#include <QWidget>

class frmSaleBSOrder : public QWidget {
    Q_OBJECT
public:
    explicit frmSaleBSOrder(QWidget *parent = nullptr);

public slots:
    // Shows the picker for the client text ("id-name") and returns the chosen
    // order's lines as maps (MediID, MediName, Factory, batchno, Spec, Unit,
    // Quantity and OrderPrice as Money, MediClass, BatchSale, IsBind,
    // OrderFormNo); empty when nothing was chosen. A client without open
    // orders gets a message and no picker.
    QVariantList Init(const QString &clientText);
};
