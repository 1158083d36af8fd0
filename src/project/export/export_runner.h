#pragma once
// Long export work off the user-interface thread: one file at a time runs on a worker thread while
// the window keeps painting (progress bar, abort button). Mouse and keyboard input other than the
// abort button is held back until the file is done, and the window does not close meanwhile, so
// nothing can change or close the variants being written.
#include <functional>

class QWidget;

namespace kestrova {

// Runs `work` on a worker thread and returns when it is done. `window` is the main window;
// `abortButton` (may be null) stays clickable. `work` must not touch widgets.
void runWhileResponsive(QWidget& window, QWidget* abortButton, const std::function<void()>& work);

} // namespace kestrova
