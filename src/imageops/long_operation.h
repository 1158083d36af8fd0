#pragma once
// Runs a long pixel operation off the user-interface thread while the window shows its progress
// in ProgressBar1 and offers btnAbort (Esc works too). The window keeps painting, but takes no
// other input until the operation ends, so nothing it works on can change or close meanwhile.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"

#include <functional>

namespace kestrova {

class EditorWindow;

// The result of `work`, or a null bitmap when the user aborted (`aborted` then says so) or the
// work failed.
Bitmap runLongOperation(EditorWindow& window, const std::function<Bitmap(const OperationHooks&)>& work,
                        bool* aborted = nullptr);

} // namespace kestrova
