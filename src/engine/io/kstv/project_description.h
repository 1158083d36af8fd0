#pragma once
// The description string of a project record, which carries the variant's name and a few view
// values: "VersionName=%s;LockAspectRatio=%s;SnapToGrid=%s;GridCellSize=%s;DPI=%s;", followed by
// "ResolutionUnit=cm;" when the variant's resolution is stated in centimetres. DPI=0 means that
// the resolution is unknown.
#include "engine/document/document.h"

#include <QString>

namespace kestrova {

// The description of `document`'s variant.
QString SaveProjectParametersIntoFileDescription(const Document& document);

// Applies the keys found in `description` to document's settings, in the order VersionName,
// LockAspectRatio, SnapToGrid, GridCellSize, DPI, ResolutionUnit: each key's value runs from after "key=" to
// the next ";"; a missing key leaves the current value. A value that is not a number where one is expected
// stops there (keys before it stay applied) and returns false with `error` set.
bool ReadProjectParametersFromFileDescription(Document& document, const QString& description,
                                              QString* error = nullptr);

} // namespace kestrova
