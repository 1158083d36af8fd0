#pragma once
// Icons drawn by the program itself (no image files needed): the application mark, the caption
// buttons of the title bar and the tool buttons.
#include <QIcon>
#include <QStyle>

namespace kestrova {

QIcon appIcon();
QIcon captionButtonIcon(QStyle::StandardPixmap which);
// A tool button icon from a symbol (a short text or a Unicode glyph) in light grey.
QIcon glyphIcon(const QString& glyph, int size = 22);

} // namespace kestrova
