#pragma once
// The last captured finger image as the window shows it. Kept in memory
// only: a pharmacist's fingerprint is never written to disk.
#include <QImage>
#include <QPainter>
#include <QRect>

class CFingerPicture {
public:
    // Replaces the picture; false for an empty image.
    bool Load(const QImage &image);
    // Draws the picture scaled into the rectangle.
    void Draw(QPainter &painter, const QRect &rect) const;
    void Release() { m_image = QImage(); }
    bool isLoaded() const { return !m_image.isNull(); }
    const QImage &image() const { return m_image; }

private:
    QImage m_image;
};
