#pragma once
// TFormCullAndOpenDialog, "Mark and Open": browse a folder as a strip of thumbnails, look at each
// photo large, mark the ones to open. The rules are in cull_rules.h; this class wires controls.
#include "import/cull_rules.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>
#include <QSet>

#include <functional>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;

namespace kestrova {

class PreviewView;
class ThumbnailStrip;

class TFormCullAndOpenDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFormCullAndOpenDialog(QWidget* parent = nullptr);
    ~TFormCullAndOpenDialog() override;

    // 1 after Open, 0 otherwise.
    int tag() const { return m_tag; }
    ThumbnailStrip* strip() const { return m_strip; }
    PreviewView* preview() const { return m_preview; }
    QString currentFolder() const { return m_folder; }
    // Loads folder into the strip and shows it in the tree.
    void openFolder(const QString& folder);
    // The folder shown at the first activation when no other is known.
    void setStartFolder(const QString& folder) { m_startFolder = folder; }
    // Asked while painting: the files open in the editor.
    void setOpenFilesProvider(std::function<QSet<QString>()> provider) { m_openFiles = std::move(provider); }
    // Waits for the preview being loaded (tests).
    void waitForPreview();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void translate();
    void firstActivation();
    void reloadFolder();
    void refreshState();
    void showSelected();
    void step(int direction);
    void markSelected(bool marked);
    void markAll(bool marked);
    void sortChanged(int index);
    void filterChanged(int index);
    void readSettings();
    void writeSettings();
    void resizeThumbnails();

    QWidget* m_panelLeft = nullptr;
    QLineEdit* m_edPath = nullptr;
    QTreeView* m_folderTree = nullptr;
    QFileSystemModel* m_folderModel = nullptr;
    QSplitter* m_split = nullptr;
    QSplitter* m_rightSplit = nullptr;
    QWidget* m_panel1 = nullptr;
    ThumbnailStrip* m_strip = nullptr;
    PreviewView* m_preview = nullptr;
    QComboBox* m_sort = nullptr;
    QComboBox* m_filter = nullptr;
    QLabel* m_sortLabel = nullptr;
    QLabel* m_filterLabel = nullptr;
    QToolButton* m_btPrevious = nullptr;
    QToolButton* m_btNext = nullptr;
    QToolButton* m_rotateLeft = nullptr;
    QToolButton* m_rotateRight = nullptr;
    QToolButton* m_zoom = nullptr;
    QToolButton* m_scroll = nullptr;
    QToolButton* m_mark = nullptr;
    QToolButton* m_markAll = nullptr;
    QLabel* m_label1 = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_cancel = nullptr;

    QStringList m_filterMasks;
    QString m_folder;
    QString m_startFolder;
    std::function<QSet<QString>()> m_openFiles;
    QFutureWatcher<QImage> m_previewWatcher;
    QString m_previewPath;
    int m_tag = 0;
    bool m_activated = false;
};

} // namespace kestrova
