#include "frmSaleTHForm.h"

frmSaleTHForm::frmSaleTHForm(QWidget *parent)
    : QWidget(parent)
{
}
