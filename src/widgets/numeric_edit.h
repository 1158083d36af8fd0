#pragma once
// Numeric fields of the tool cards and panels. A card edit holds free text while the user types; a value is
// applied only when it is an integer inside the parameter's range. An out-of-range number stays
// on screen and its nearest bound is kept as the edit's pending correction, which replaces the
// text when the edit loses the focus. Nothing here throws.
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace kestrova {

// The number in a card edit's text: none for "-", an empty text or anything that is not an
// integer (surrounding blanks are allowed, as the toolkit's integer conversion allows them).
std::optional<int> parseCardInteger(const QString& text);

// Clears the edit's pending correction, then tells whether its text is an integer in
// [rangeStart, rangeEnd]. An integer outside the range sets the pending correction to the
// violated bound (rangeStart when below, rangeEnd when above).
bool ValueIsValid(QLineEdit* edit, int rangeStart, int rangeEnd);

// The pending correction of an edit, empty when there is none.
QString pendingCorrection(const QLineEdit* edit);

// Exit handler of every numeric card edit: when the edit has a pending correction, its text
// becomes the correction (which runs the edit's change handler again, now with the bound) and
// the correction is cleared.
void NumericEditExit(QLineEdit* edit);

// Makes `edit` a numeric card edit: its focus-out runs NumericEditExit and its focus-in runs
// `enter` (EdCellSizeEnter of the tool framework). Safe to call more than once.
void installNumericEdit(QLineEdit* edit, std::function<void()> enter);

} // namespace kestrova
