#include "app/window/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kestrova {

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        // Rounded square in a warm gradient with a stylised wing.
        QLinearGradient g(0, 0, s, s);
        g.setColorAt(0, QColor(0xF2, 0x8C, 0x28));
        g.setColorAt(1, QColor(0xC0, 0x39, 0x2B));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.2, s * 0.2);
        QPainterPath wing;
        wing.moveTo(s * 0.18, s * 0.70);
        wing.cubicTo(s * 0.35, s * 0.25, s * 0.60, s * 0.20, s * 0.85, s * 0.22);
        wing.cubicTo(s * 0.62, s * 0.35, s * 0.52, s * 0.50, s * 0.48, s * 0.78);
        wing.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(wing);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon captionButtonIcon(QStyle::StandardPixmap which) {
    const int size = 16;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.2));
    switch (which) {
    case QStyle::SP_TitleBarMinButton: p.drawLine(QPointF(3, 8.5), QPointF(13, 8.5)); break;
    case QStyle::SP_TitleBarMaxButton: p.drawRect(QRectF(3.5, 3.5, 9, 9)); break;
    case QStyle::SP_TitleBarNormalButton:
        p.drawRect(QRectF(3.5, 5.5, 7, 7));
        p.drawPolyline(QPolygonF({QPointF(5.5, 5.5), QPointF(5.5, 3.5), QPointF(12.5, 3.5), QPointF(12.5, 10.5),
                                  QPointF(10.5, 10.5)}));
        break;
    default:
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    }
    p.end();
    return QIcon(pm);
}

QIcon glyphIcon(const QString& glyph, int size) {
    QIcon icon;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont f("DejaVu Sans");
        f.setPixelSize(glyph.size() > 1 ? size * 9 / 22 : size * 15 / 22);
        f.setBold(glyph.size() > 1);
        p.setFont(f);
        p.setPen(mode == QIcon::Normal ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x70, 0x70, 0x70));
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
        p.end();
        icon.addPixmap(pm, mode);
    }
    return icon;
}

} // namespace kestrova
