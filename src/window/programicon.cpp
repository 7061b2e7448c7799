#include "programicon.h"

#include <QPainter>

QIcon programIcon()
{
    QIcon icon;
    for (int size : { 16, 32, 48, 256 })
        icon.addFile(QString(":/icons/quillory-%1.png").arg(size));
    return icon;
}

QIcon waitingIcon(const QIcon &image)
{
    QIcon waiting;
    for (const QSize &size : image.availableSizes()) {
        QPixmap pixmap = image.pixmap(size);
        const qreal unit = size.width() / 16.0;
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, unit));
        painter.setBrush(QColor(0xe0, 0x30, 0x30));
        painter.drawEllipse(QRectF(8.5 * unit, 0.5 * unit, 7 * unit, 7 * unit));
        painter.end();
        waiting.addPixmap(pixmap);
    }
    return waiting;
}
