/*
 * Finds the open drug editor a quick dialog reports to and puts the new item into one of its combo
 * boxes.
 */
#include "MediAddTarget.h"
#include "WindowRegistry.h"

#include <QComboBox>

MediAddTarget *MediAddTarget::opener(const QString &tag)
{
    // No tag: the drug editor "frmMedi", not the catalogue "frmMediInfo" behind it.
    const QString name = tag.trimmed().isEmpty() ? QStringLiteral("frmMedi") : QStringLiteral("FrmMediAdd");
    // Also nullptr when the window found does not implement MediAddTarget.
    return dynamic_cast<MediAddTarget *>(WindowRegistry::find(name));
}

void MediAddTarget::putItem(QComboBox *combo, const QString &item, QWidget *next)
{
    if (combo) {
        combo->addItem(item);
        if (combo->isEditable())
            combo->setEditText(item);
        combo->setCurrentIndex(combo->count() - 1);
    }
    if (next)
        next->setFocus();
}
