#pragma once
// A tone curve editor: the curve through its points drawn over a grid of the 0..255 levels.
// Drag a point to move it, click on an empty place to add one, double-click or right-click a
// point to remove it (two points always stay). The points are read and written as the colour
// curve operation's text, "x,y x,y ...".
#include <QColor>
#include <QWidget>

#include <array>
#include <vector>

namespace kestrova {

class CurveEditor : public QWidget {
    Q_OBJECT
public:
    explicit CurveEditor(QWidget* parent = nullptr);

    void setPointsText(const QString& text);
    QString pointsText() const;
    void setCurveColour(const QColor& colour);

    QSize sizeHint() const override { return {280, 280}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }

signals:
    // The user changed the points.
    void pointsChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QRectF plot() const;
    QPointF toScreen(const std::array<double, 2>& p) const;
    std::array<double, 2> toLevels(const QPointF& screen) const;
    int pointAt(const QPointF& screen) const;
    void removePoint(int index);

    std::vector<std::array<double, 2>> m_points{{0, 0}, {255, 255}};
    int m_dragging = -1;
    QColor m_colour = Qt::white;
};

} // namespace kestrova
