#pragma once
// File > Printer Preview: the active variant, flattened, on the printer's page.
#include <QRect>
#include <QSize>

class QPrinter;

namespace kestrova {

class EditorWindow;

// Where a picture of `picture` pixels at `dpi` goes on a page whose printable area is `page`
// (device pixels at `deviceDpi`): its printed size, made smaller (keeping its proportions) when
// it does not fit, centred.
QRect printPlacement(QSize picture, double dpi, const QRect& page, double deviceDpi);

void ActionPrinterPreviewExecute(EditorWindow& window);

} // namespace kestrova
