/*
 * Attaches ActionNew to a single New Image dialog, a child of the editor window that findChild
 * finds again on later uses. After OK, the entered size is turned into pixels. On an error a
 * message is shown and no tab is made; otherwise a new editor tab opens with the title, size,
 * fill, colour and DPI.
 */
#include "project/new_image/new_image_command.h"

#include "services/translation/translator.h"
#include "services/editor_window.h"
#include "import/import_commands.h"
#include "project/new_image/form_new_image.h"

namespace kestrova {

namespace {

// The dialog is made once and keeps its size, unit, resolution and fill between uses.
TFormNewImage* newImageDialog(EditorWindow& window) {
    if (auto* form = window.findChild<TFormNewImage*>())
        return form;
    return new TFormNewImage(&window);
}

void ActionNewExecute(EditorWindow& window) {
    TFormNewImage* form = newImageDialog(window);
    form->exec();
    // The tag is 1 only when the dialog was closed through accept.
    if (form->tag() != 1)
        return;
    const NewImageSize size =
        newImagePixelSize(form->widthText(), form->heightText(), form->dpiText(), form->unit(), QLocale());
    if (!size.error.isEmpty()) {
        TranslatedMessageDlg(size.message(), MsgDlgType::Error, mbOK, 0, &window);
        return;
    }
    beginRawImportBatch(window);
    window.CreateEditorTab(form->title(), 0, true, size.width, size.height, form->fillIndex(), form->customColor(),
                           size.dpi);
}

} // namespace

void installNewImageCommand(EditorWindow& window) {
    // Creating the dialog now means every later newImageDialog call finds the same child.
    newImageDialog(window);
    window.connectAction("ActionNew", [&window] { ActionNewExecute(window); });
}

} // namespace kestrova
