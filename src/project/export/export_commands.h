#pragma once
// Export of variants: Export As, Export All to Folder and Save All to Folder, plus the Save As
// layout of the folder-and-format dialog for the project's own Save As command.
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

class QPushButton;

namespace kestrova {

class EditorWindow;
class TFormFolderAndFormatSelection;
class VariantView;
struct ExportResize;

// Connects ActionExportAs, ActionExportAllToFolder and ActionSaveAllToFolder.
void installExportCommands(EditorWindow& window);

// Shows the folder-and-format dialog in its Save As layout for the active project page.
// On OK, chosenPath is the full path of the .kstv file to write and the function returns true;
// it returns false when the user cancelled (chosenPath is left unchanged).
bool showSaveAsDialog(EditorWindow& window, QString& chosenPath);

// The window's one folder-and-format dialog, made on first use; it keeps its format, folder and
// "keep both files" between uses.
TFormFolderAndFormatSelection& formFolderAndFormatSelection(EditorWindow& window);

// Where the export format parameters are kept: "formatparams.dt" in the application data folder.
QString formatParamsFilePath();

// The size of the picture the size edits start from: the active variant's current layer image.
QSize currentLayerImageSize(const VariantView& view);

class ExportCommands : public QObject {
    Q_OBJECT
public:
    explicit ExportCommands(EditorWindow& window);

    void ActionExportAsExecute();
    void ActionExportAllToFolderExecute();
    void ActionSaveAllToFolderExecute();

    // Completion mark of Export As: 1 once the dialog was confirmed (reset at each start).
    int Tag = 0;

private:
    // Shows the dialog in `layout`; true when confirmed. Remembers the folder and extension.
    bool runDialog(int layout);
    // Writes one variant; false (after telling the user) when writing failed and the command stops.
    bool writeOne(const QString& target, VariantView& view, const ExportResize& resize);
    // Asks about an existing file for the commands over all pages; true to write it.
    bool confirmOverwrite(const QString& target);
    // Progress in ProgressBar1 with the status bar's abort button shown; stepProgress counts one
    // item done and is false once the abort button was pressed.
    void beginProgress(int total);
    bool stepProgress();
    void endProgress();
    QPushButton* abortButton() const;

    EditorWindow& m_window;
    bool m_yesToAll = false;
    QStringList m_warnings; // notes of the files written by the running command
    bool m_noToAll = false;
};

} // namespace kestrova
