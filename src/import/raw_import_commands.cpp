/*
 * Installs a RAW import callback on the window that reuses a single TFormRAWImport, found among
 * the window's children or made once.
 */
#include "import/raw_import_commands.h"

#include "services/translation/translator.h"
#include "services/editor_window.h"
#include "import/form_raw_import.h"

namespace kestrova {

void installRawImport(EditorWindow& window) {
    auto* form = window.findChild<TFormRAWImport*>();
    if (!form)
        form = new TFormRAWImport(&window);
    // Returns whether the file opens, and writes settings only when it returns true; with "apply
    // to all" ticked, the last result of the dialog repeats without showing it.
    window.setRawImport([form, &window](const QString& path, RawSettings& settings) {
        const RawBatchDecision decision = rawBatchDecision(form->applyToAll(), form->tag());
        if (!decision.showDialog) {
            if (decision.open)
                settings = form->settings();
            return decision.open;
        }
        form->setFileName(path);
        const QString error = form->prepareShow();
        if (!error.isEmpty()) {
            TranslatedMessageDlg(TranslateString(error) + "\r\n" + path, MsgDlgType::Error, mbOK, 0, &window);
            return false;
        }
        form->exec();
        if (form->tag() != 1)
            return false;
        settings = form->settings();
        return true;
    });
}

} // namespace kestrova
