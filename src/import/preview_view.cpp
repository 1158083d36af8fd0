/*
 * Shows one image scaled by m_zoom with its top-left corner at m_offset, and maps it into that
 * rectangle on each paint. While m_fitted holds, loads, turns and resizes recompute zoom and
 * offset so the whole image is centred. A wheel zoom, a click zoom or a drag clears m_fitted; from
 * then on clampOffset keeps the image covering the view, or centred on any axis where it is
 * smaller. Rotation rewrites the stored image itself, so it is fitted anew afterwards.
 */
#include "import/preview_view.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kestrova {

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(64, 64);
    setFocusPolicy(Qt::ClickFocus);
}

void PreviewView::setImage(const QImage& image) {
    m_image = image;
    fit();
}

void PreviewView::clear() {
    m_image = QImage();
    update();
}

void PreviewView::rotate(int degrees) {
    if (m_image.isNull())
        return;
    // QTransform turns clockwise for positive angles on screen; +90 is a turn to the left.
    m_image = m_image.transformed(QTransform().rotate(-degrees), Qt::FastTransformation);
    fit();
}

// m_fitted is set even with no image or a zero-sized widget, so the next resize fits. Example: a
// 4000 x 3000 image in an 800 x 600 view gets zoom min(1, 0.2, 0.2) = 0.2 and offset (0, 0); a 400
// x 300 image keeps zoom 1 and is placed at (200, 150).
void PreviewView::fit() {
    m_fitted = true;
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        update();
        return;
    }
    // Shrink to fit; small pictures stay at 100 %.
    m_zoom = std::min({1.0, double(width()) / m_image.width(), double(height()) / m_image.height()});
    m_offset = QPointF((width() - m_image.width() * m_zoom) / 2, (height() - m_image.height() * m_zoom) / 2);
    update();
}

void PreviewView::setBackground(const QColor& colour) {
    m_background = colour;
    update();
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_background);
    if (m_image.isNull())
        return;
    const QRectF target(m_offset, QSizeF(m_image.width() * m_zoom, m_image.height() * m_zoom));
    // The 16 x 16 tile has two grey 8 x 8 squares and is painted only under the image rectangle,
    // and only for images with an alpha channel.
    if (m_chessboard && m_image.hasAlphaChannel()) {
        QPixmap tile(16, 16);
        tile.fill(Qt::white);
        QPainter t(&tile);
        t.fillRect(0, 0, 8, 8, QColor(0xcc, 0xcc, 0xcc));
        t.fillRect(8, 8, 8, 8, QColor(0xcc, 0xcc, 0xcc));
        t.end();
        p.fillRect(target, QBrush(tile));
    }
    // Smooth filtering is used only when shrinking, so at 100 % or more each pixel stays a sharp
    // block.
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1.0);
    p.drawImage(target, m_image);
}

// A fitted view refits to the new size; a zoomed or dragged one keeps its zoom and only has its
// offset clamped to the new bounds.
void PreviewView::resizeEvent(QResizeEvent*) {
    if (m_fitted)
        fit();
    else
        clampOffset();
}

// Keeps the image point under pos in place. Example: pos (100, 100), offset (0, 0) and zoom 1 give
// image point (100, 100); at zoom 2 the offset becomes (-100, -100), so that point still sits at
// (100, 100) before clamping.
void PreviewView::zoomAround(double zoom, const QPointF& pos) {
    if (m_image.isNull())
        return;
    zoom = std::clamp(zoom, 0.01, 32.0);
    const QPointF imagePos = (pos - m_offset) / m_zoom;
    m_zoom = zoom;
    m_offset = pos - imagePos * m_zoom;
    m_fitted = false;
    clampOffset();
    update();
}

void PreviewView::clampOffset() {
    const double w = m_image.width() * m_zoom;
    const double h = m_image.height() * m_zoom;
    // Example: an image 1000 wide in an 800 view may have an x offset from -200 to 0; one 600 wide
    // is centred at 100.
    auto clampAxis = [](double offset, double extent, double view) {
        if (extent <= view)
            return (view - extent) / 2;
        return std::clamp(offset, view - extent, 0.0);
    };
    m_offset = QPointF(clampAxis(m_offset.x(), w, width()), clampAxis(m_offset.y(), h, height()));
}

void PreviewView::wheelEvent(QWheelEvent* event) {
    // One notch is 120 units; a positive delta gives factor 1.25^-1 = 0.8.
    const double steps = event->angleDelta().y() / 120.0;
    // Inverted: turning the wheel towards the user zooms in.
    zoomAround(m_zoom * std::pow(1.25, -steps), event->position());
    event->accept();
}

void PreviewView::mousePressEvent(QMouseEvent* event) {
    if (m_image.isNull())
        return;
    if (m_mode == MouseMode::Zoom) {
        // Any button other than the right one zooms in.
        const double factor = event->button() == Qt::RightButton ? 1 / 1.5 : 1.5;
        zoomAround(m_zoom * factor, event->position());
        return;
    }
    // The press position and offset are recorded for every button, but only the left one starts a
    // drag.
    m_dragging = event->button() == Qt::LeftButton;
    m_dragStart = event->position();
    m_offsetStart = m_offset;
    if (m_dragging)
        setCursor(Qt::ClosedHandCursor);
}

void PreviewView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    // Measured from the press, not from the last move, so the offset does not drift over many
    // events.
    m_offset = m_offsetStart + (event->position() - m_dragStart);
    m_fitted = false;
    clampOffset();
    update();
}

void PreviewView::mouseReleaseEvent(QMouseEvent*) {
    m_dragging = false;
    unsetCursor();
}

void PreviewView::bindModeButtons(QAbstractButton* zoom, QAbstractButton* scroll) {
    // Only a button turned on sets the mode; turning one off leaves the mode as it was.
    connect(zoom, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            setMouseMode(MouseMode::Zoom);
    });
    connect(scroll, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            setMouseMode(MouseMode::Scroll);
    });
}

} // namespace kestrova
