/*
 * Paints a text layer into any target box by drawing in the layer's own units (its width and
 * height) and letting the painter's scale stretch that area onto the box. paint fills the
 * background, clips to the area and passes to the headline or formatted path depending on
 * style.formatted. It then draws the box frame on top, with the painter state saved and restored
 * around all of it. Headlines are laid out with QTextLayout and turned into glyph outlines that
 * take a gradient fill and a stroke. Formatted text is laid out and drawn by a QTextDocument from
 * the HTML or, when that is empty, the plain text.
 */
#include "engine/document/text_layer.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace kestrova {

TextLayer::TextLayer() : Layer(LayerKind::Text) {}

std::unique_ptr<Layer> TextLayer::clone() const { return std::unique_ptr<Layer>(new TextLayer(*this)); }

bool TextLayer::sameContent(const Layer& other) const {
    // The static_cast holds because the kind is checked first; equality covers the layer
    // properties and every style field through the defaulted operator==.
    return other.kind() == LayerKind::Text && other.properties() == properties() &&
           static_cast<const TextLayer&>(other).m_style == m_style;
}

namespace {
QFont fontOf(const TextStyle& s) {
    QFont font(s.fontName);
    // Converts points to pixels at 96 dpi and rounds, never going below 1 pixel: the default 38 pt
    // becomes int(50.67 + 0.5) = 51 pixels.
    font.setPixelSize(std::max(1, int(s.fontSize * 96.0 / 72.0 + 0.5)));
    font.setBold(s.bold);
    font.setItalic(s.italic);
    font.setUnderline(s.underline);
    font.setHintingPreference(QFont::PreferNoHinting); // the same shapes at every zoom
    return font;
}
} // namespace

void TextLayer::paint(QPainter& painter, const QRectF& box) const {
    const LayerProperties& p = properties();
    // A zero-sized layer would make the scale below divide by zero, and an empty box has nothing
    // to show.
    if (p.width <= 0 || p.height <= 0 || box.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.translate(box.topLeft());
    // After this step one painter unit is one layer pixel: a layer 200 wide painted into a box 100
    // wide gets a scale of 0.5.
    painter.scale(box.width() / p.width, box.height() / p.height);
    const QRectF area(0, 0, p.width, p.height);
    if (m_style.backgroundColour.alpha() > 0)
        painter.fillRect(area, m_style.backgroundColour);
    // The clip comes after the background fill and keeps text that overflows the layer inside it;
    // the box frame is drawn later within the same clip.
    painter.setClipRect(area, Qt::IntersectClip);
    if (m_style.formatted)
        paintFormatted(painter, area);
    else
        paintHeadline(painter, area);
    if (m_style.boxBorderWidth > 0) {
        const double w = m_style.boxBorderWidth;
        painter.setPen(QPen(m_style.boxBorderColour, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        // The rectangle is inset by half the pen width so the whole stroke falls inside the clip:
        // a frame 4 wide on a 100×50 area draws the rectangle (2, 2)-(98, 48).
        painter.drawRect(area.adjusted(w / 2, w / 2, -w / 2, -w / 2));
    }
    painter.restore();
}

void TextLayer::paintHeadline(QPainter& painter, const QRectF& area) const {
    const QFont font = fontOf(m_style);
    const QFontMetricsF metrics(font);
    QTextLayout layout(m_style.text, font);
    QTextOption option;
    option.setWrapMode(m_style.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    QString text = m_style.text;
    // Hard breaks become Unicode line separators, which QTextLayout ends a line at.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.beginLayout();
    double y = 0;
    // Each line gets the full area width and is stacked under the previous one, so y ends as the
    // total text height used for vertical alignment.
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();

    // Places the whole block at the top, centre or bottom; text taller than the area gets a
    // negative offset and is clipped.
    const double top = m_style.verticalAlignment == TextVerticalAlignment::Top      ? 0
                       : m_style.verticalAlignment == TextVerticalAlignment::Center ? (area.height() - y) / 2
                                                                                   : area.height() - y;
    QPainterPath glyphs;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Trimming drops the spaces a wrapped line ends with, so centred and right-aligned lines
        // are measured by their visible text only.
        const QString part = text.mid(line.textStart(), line.textLength()).trimmed();
        const double w = metrics.horizontalAdvance(part);
        double x = 0;
        if (m_style.alignment == TextAlignment::Center)
            x = (area.width() - w) / 2;
        else if (m_style.alignment == TextAlignment::Right)
            x = area.width() - w;
        const double baseline = top + line.y() + line.ascent();
        // The leftover width is shared between the word boundaries: two words 30 and 40 wide in an
        // area 100 wide end up 30 apart. The last line and lines without spaces go to the else
        // branch, where x stays 0 for Justify.
        if (m_style.alignment == TextAlignment::Justify && i + 1 < layout.lineCount() && part.count(' ') > 0) {
            // Spread the words over the whole width, except on the last line.
            const QStringList words = part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            double wordsWidth = 0;
            for (const QString& word : words)
                wordsWidth += metrics.horizontalAdvance(word);
            const double gap = words.size() > 1 ? (area.width() - wordsWidth) / (words.size() - 1) : 0;
            double wx = 0;
            for (const QString& word : words) {
                glyphs.addText(wx, baseline, font, word);
                wx += metrics.horizontalAdvance(word) + gap;
            }
        } else {
            glyphs.addText(x, baseline, font, part);
        }
    }
    // The gradient spans the glyphs' own bounds, so the colours reach the edges of the text rather
    // than of the box; when there are no glyphs the area is used.
    const QRectF bounds = glyphs.boundingRect();
    if (m_style.fillTransparency1 > 0 || m_style.fillTransparency2 > 0) {
        QColor c1 = m_style.fontColour, c2 = m_style.fillColour2;
        // The transparency values scale each colour's own alpha: 128 on an opaque colour gives
        // 128·255/255 = 128.
        c1.setAlpha(m_style.fillTransparency1 * c1.alpha() / 255);
        c2.setAlpha(m_style.fillTransparency2 * c2.alpha() / 255);
        painter.fillPath(glyphs, fillBrush(m_style.fillGradient, c1, c2, bounds.isEmpty() ? area : bounds));
    }
    if (m_style.borderWidth > 0)
        painter.strokePath(glyphs, QPen(m_style.borderColour, m_style.borderWidth, Qt::SolidLine, Qt::RoundCap,
                                        Qt::RoundJoin));
}

void TextLayer::paintFormatted(QPainter& painter, const QRectF& area) const {
    QTextDocument doc;
    doc.setDefaultFont(fontOf(m_style));
    doc.setDocumentMargin(2);
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(m_style.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    // Text that carries no colour of its own takes the font colour from this body rule.
    doc.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(m_style.fontColour.name()));
    if (m_style.richText.isEmpty())
        doc.setPlainText(m_style.text);
    else
        doc.setHtml(m_style.richText);
    // Wrapping happens at the area width, and the resulting document height drives vertical
    // alignment the way y does for headlines.
    doc.setTextWidth(area.width());
    const double h = doc.size().height();
    const double top = m_style.verticalAlignment == TextVerticalAlignment::Top      ? 0
                       : m_style.verticalAlignment == TextVerticalAlignment::Center ? (area.height() - h) / 2
                                                                                   : area.height() - h;
    painter.translate(0, top);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, m_style.fontColour);
    // The clip is given in document coordinates, which the translate by top has shifted, so
    // starting it at -top keeps it on the visible area.
    ctx.clip = QRectF(0, -top, area.width(), area.height());
    doc.documentLayout()->draw(&painter, ctx);
}

} // namespace kestrova
