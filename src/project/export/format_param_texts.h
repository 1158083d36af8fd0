#pragma once
// The texts of the format parameter table (labels and word choices) that the parameters dialog
// shows through TranslateString, listed where the translation check can see them.
#include <QStringList>

namespace kestrova {

const QStringList& formatParamTranslatableTexts();

} // namespace kestrova
