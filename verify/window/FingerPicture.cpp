/*
 * Holds one finger image in memory and stretches it into a given rectangle; loading a null image
 * keeps the previous picture.
 */
#include "FingerPicture.h"

bool CFingerPicture::Load(const QImage &image)
{
    if (image.isNull())
        return false;
    m_image = image;
    return true;
}

void CFingerPicture::Draw(QPainter &painter, const QRect &rect) const
{
    if (m_image.isNull() || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, m_image);
    painter.restore();
}
