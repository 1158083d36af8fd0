#pragma once
// A text layer in one of two flavours: a headline (one font and style for the whole text, with a
// gradient fill and an outline) or formatted text (rich text kept as HTML, edited in place).
#include "engine/document/layer.h"
#include "engine/document/vector_style.h"

namespace kestrova {

enum class TextAlignment : std::uint8_t { Left, Center, Right, Justify };
enum class TextVerticalAlignment : std::uint8_t { Top, Center, Bottom };

struct TextStyle {
    QString text;            // headline text (also the plain form of formatted text)
    bool formatted = false;  // formatting enabled: richText is shown instead of text
    QString richText;        // HTML of the formatted text
    QString fontName = QStringLiteral("Arial");
    double fontSize = 38; // points at 96 dpi
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor fontColour = QColor(255, 0, 0); // fill colour 1
    QColor fillColour2 = QColor(0, 128, 0);
    GradientDirection fillGradient = GradientDirection::None;
    int fillTransparency1 = 255; // 0 = colour 1 not drawn, 255 = opaque
    int fillTransparency2 = 255;
    double borderWidth = 0; // outline of the glyphs
    QColor borderColour = Qt::black;
    TextAlignment alignment = TextAlignment::Left;
    TextVerticalAlignment verticalAlignment = TextVerticalAlignment::Top;
    QColor backgroundColour = Qt::transparent; // the box behind the text
    double boxBorderWidth = 0;                 // frame around the box
    QColor boxBorderColour = Qt::black;
    bool wordWrap = true;
    bool operator==(const TextStyle&) const = default;
};

class TextLayer : public Layer {
public:
    TextLayer();

    TextStyle& style() { return m_style; }
    const TextStyle& style() const { return m_style; }

    std::unique_ptr<Layer> clone() const override;
    // Lays the text out in layer units and scales the painter, so glyph outlines stay sharp at
    // any zoom.
    void paint(QPainter& painter, const QRectF& box) const override;
    bool sameContent(const Layer& other) const override;

private:
    void paintHeadline(QPainter& painter, const QRectF& area) const;
    void paintFormatted(QPainter& painter, const QRectF& area) const;

    TextStyle m_style;
};

} // namespace kestrova
