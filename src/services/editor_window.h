#pragma once
// EditorWindow: what the subsystems (project, import, layers, tools, ...) see of the main
// window. The window in app/ implements it; subsystems include only this header, so their
// dependencies run downward, and app/window/subsystems.cpp is the one place that wires them to
// the window. Dialogs take widget() as their parent.
#include "services/settings/tool_state.h"

#include <QColor>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPrinter;
class QTabWidget;

namespace kestrova {

class Document;
class VariantView;
struct RawSettings;

class EditorWindow : public QMainWindow {
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;
    ~EditorWindow() override = default;

    QMainWindow* widget() { return this; }

    // ---- shared refresh routines ----------------------------------------------------------------
    virtual void UpdateButtonStatus() = 0;
    virtual void UpdateStatusCaption(bool UpdateOnlyZoom) = 0;
    virtual void UpdatePageCaptionAndHint(int PageInd) = 0;
    virtual void pgcEditorChange() = 0;
    virtual void SaveSettingsInRegistry() = 0;
    // The View menu's rulers, ruler units and zoom filter, applied to one view.
    virtual void applyViewSettings(VariantView& view) const = 0;

    // ---- views and pages ------------------------------------------------------------------------
    // The visible variant view of the active project page, or none.
    virtual VariantView* ActiveImageEnView() const = 0;
    // The visible variant view of page Index, or none (bad index, no variant, none visible).
    virtual VariantView* GetImageEnView(int Index) const = 0;
    // Every variant view of page Index, in order.
    virtual QList<VariantView*> variantViews(int Index) const = 0;
    virtual QTabWidget* pgcEditor() const = 0;
    // Makes a project page and fills it: from page ImageIndexInFile of the file Name (every
    // variant of a .kstv project), or, with NewImage, as a blank image of the given size, body
    // (0 transparent, 1 white, 2 custom colour) and resolution. Returns the last variant view
    // made, or none when the user cancelled (RAW import) or the file could not be read.
    virtual VariantView* CreateEditorTab(const QString& Name, int ImageIndexInFile = 0, bool NewImage = false,
                                         int NewImageWidth = 0, int NewImageHeight = 0, int NewImageBodyType = 0,
                                         const QColor& NewImageCustomBodyColor = Qt::white,
                                         double NewImageDPI = 96) = 0;
    // Makes a project page named after Name holding `documents` as its variants, in order, the
    // first one shown; each is marked not modified with an empty history. Returns the last view.
    virtual VariantView* addProjectPage(const QString& Name, std::vector<std::unique_ptr<Document>> documents) = 0;
    // The page whose default variant was loaded from or saved to `path`, or -1.
    virtual int pageOfFile(const QString& path) const = 0;
    // Opens every page or frame of each file as its own project page, with btnAbort to stop.
    virtual void OpenFiles(const QStringList& paths) = 0;

    // Asked by CreateEditorTab for a RAW file: returns false when the user cancelled.
    using RawImportFunction = std::function<bool(const QString& path, RawSettings& settings)>;
    virtual void setRawImport(RawImportFunction f) = 0;
    // Runs the save command for the active page; returns whether it completed.
    using SaveFunction = std::function<bool()>;
    virtual void setSaveActivePage(SaveFunction f) = 0;

    // ---- commands, menus and state ---------------------------------------------------------------
    virtual QAction* action(const QString& name) const = 0;
    virtual QMenu* menu(const QString& name) const = 0;
    virtual ToolState& toolState() = 0;
    virtual const ToolState& toolState() const = 0;
    // The printer the Printer Setup dialog configures, made on first use.
    virtual QPrinter& printer() = 0;
    virtual bool isFullScreenMode() const = 0;
    // Connects an action to its handler and lets UpdateButtonStatus enable it. Actions without a
    // handler stay disabled: their command is not available in this build.
    virtual void connectAction(const QString& name, std::function<void()> handler) = 0;
    // Marks a command whose submenu is filled by its subsystem as working.
    virtual void setActionConnected(const QString& name) = 0;
    // Marks a panel control of the enabled-state rules as handled. Controls nobody marks stay
    // disabled with a tool tip saying they are not available yet.
    virtual void setControlWorking(const QString& name) = 0;
    virtual bool isControlWorking(const QString& name) const = 0;

    // Abort request of long page loops (btnAbort).
    bool NeedAbort = false;

signals:
    // Emitted after the interface was re-captioned (language change).
    void interfaceTranslated();
    // Emitted when variants were added, removed or renamed (the variant list refreshes).
    void variantsChanged();
    // Emitted at the end of the page-change routine.
    void activePageChanged();
    // Emitted whenever the shown variant view may be another one: after a page change and when
    // the variant list shows another variant. Panels that follow the active view listen to this.
    void activeVariantChanged();
    // Emitted by CreateEditorTab for every file opened (not for new images).
    void fileOpened(const QString& path);
    // Emitted before a batch of files opens (handed over, dropped, recent): the first RAW file
    // of the batch asks for its settings again.
    void openBatchStarting();
};

} // namespace kestrova
