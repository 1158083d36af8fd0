#pragma once
// A picture shown large: fitted after each load, zoomed with the wheel around the mouse (wheel
// direction as in the editor's views), and either dragged (scroll mode) or zoomed by clicks
// (zoom mode: left click in, right click out). Turning it changes only what is shown.
#include <QImage>
#include <QPointF>
#include <QWidget>

class QAbstractButton;

namespace kestrova {

class PreviewView : public QWidget {
    Q_OBJECT
public:
    enum class MouseMode { Scroll, Zoom };

    explicit PreviewView(QWidget* parent = nullptr);

    void setImage(const QImage& image); // and fit
    const QImage& image() const { return m_image; }
    void clear();
    bool isEmpty() const { return m_image.isNull(); }
    // +90 turns counter-clockwise (left), -90 clockwise (right).
    void rotate(int degrees);
    void fit();
    double zoom() const { return m_zoom; }
    void setMouseMode(MouseMode mode) { m_mode = mode; }
    MouseMode mouseMode() const { return m_mode; }
    // Checkable tool buttons that choose the mouse mode when pressed.
    void bindModeButtons(QAbstractButton* zoom, QAbstractButton* scroll);
    void setBackground(const QColor& colour);
    // Draws a chessboard under transparent pixels.
    void setChessboard(bool on) { m_chessboard = on; update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void zoomAround(double zoom, const QPointF& pos);
    void clampOffset();

    QImage m_image;
    double m_zoom = 1.0;
    QPointF m_offset; // view position of the image's top-left corner
    bool m_fitted = true;
    MouseMode m_mode = MouseMode::Scroll;
    QColor m_background{32, 34, 36};
    bool m_chessboard = false;
    bool m_dragging = false;
    QPointF m_dragStart;
    QPointF m_offsetStart;
};

} // namespace kestrova
