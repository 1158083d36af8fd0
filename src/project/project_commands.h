#pragma once
// The project file commands of the File menu: Save, Save As, Open and Place, the recent files
// menu, and opening files dropped on the window.
#include "project/recent_files.h"

#include <QObject>
#include <QStringList>

namespace kestrova {

class EditorWindow;

class ProjectCommands : public QObject {
    Q_OBJECT
public:
    explicit ProjectCommands(EditorWindow& window);

    // Completion marks read by the close question: true after a completed save.
    bool ActionSaveExecute();
    bool ActionSaveAsExecute();
    // Saves the active page as a project to `path` without asking (the end of Save As).
    bool saveActivePageTo(const QString& path);
    void ActionOpenAndPlaceExecute();
    // Places each file as a new layer of the active variant (a project's first variant's layers
    // are appended), as one undo step.
    void placeFiles(const QStringList& paths);
    // Image > Duplicate: a new page holding a copy of the active variant (layers and pixels), with
    // the variant's modified state.
    void ActionImageDuplicateExecute();

    void UpdateRecenttems(const QString& NewFilePath);
    void RecentItemClick(int index);
    void ClearRecentItemsClick();
    const RecentFiles& recentFiles() const { return m_recent; }

    static QString recentFilesPath();

private:
    EditorWindow& m_window;
    RecentFiles m_recent;
};

void installProjectCommands(EditorWindow& window);

} // namespace kestrova
