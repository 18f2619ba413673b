#include "FrmSkyjs.h"

FrmSkyjs::FrmSkyjs(QWidget *parent)
    : QWidget(parent)
{
}
