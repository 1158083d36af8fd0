#pragma once
// VAzadaVovavuriDoviDoza: the one main window. It is a hub: it owns the actions, menus, panels
// and the shared refresh routines (UpdateButtonStatus, UpdateStatusCaption, ...); the handlers of
// each subsystem live in that subsystem's folder and reach the window through its public methods.
#include "services/editor_window.h"
#include "services/settings/tool_state.h"
#include "app/window/button_status.h"

#include <QColor>
#include <QHash>
#include <QMainWindow>
#include <QRect>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class QPrinter;

namespace kestrova {

class TitleBar;
struct RawSettings;
class VariantView;
class Document;
class TCloseTabSheet;
class EditorPageControl;
class TfrmTabsList;

class MainWindow : public EditorWindow {
    Q_OBJECT
public:
    static constexpr const char* kProgramVersion = "3.4";
    static constexpr QSize kDesignClientSize{1341, 694};

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- shared refresh routines -------------------------------------------------------------
    void UpdateButtonStatus() override;
    void UpdateStatusCaption(bool UpdateOnlyZoom) override;
    void UpdatePageCaptionAndHint(int PageInd) override;
    void UpdateStartScreen();
    void SetFullScreen(bool on);
    void pgcEditorChange() override;
    void TranslateInterface();
    void UpdateLanguageMenu();
    void UpdateUnits();
    // The View menu's rulers, ruler units and zoom filter, applied to one view or to every view
    // of every page.
    void applyViewSettings(VariantView& view) const override;
    void applyViewSettingsToAllViews();
    void SaveSettingsInRegistry() override;
    void LoadSettingsFromRegistry();

    // The visible variant view of the active project page, or none.
    VariantView* ActiveImageEnView() const override;
    // The visible variant view of page Index, or none (bad index, no variant, none visible).
    VariantView* GetImageEnView(int Index) const override;
    // Every variant view of page Index, in order.
    QList<VariantView*> variantViews(int Index) const override;

    // ---- project pages and closing ----------------------------------------------------------
    // Makes a project page and fills it: from page ImageIndexInFile of the file Name (every
    // variant of a .kstv project), or, with NewImage, as a blank image of the given size, body
    // (0 transparent, 1 white, 2 custom colour) and resolution. Returns the last variant view
    // made, or none when the user cancelled (RAW import).
    VariantView* CreateEditorTab(const QString& Name, int ImageIndexInFile = 0, bool NewImage = false,
                                 int NewImageWidth = 0, int NewImageHeight = 0, int NewImageBodyType = 0,
                                 const QColor& NewImageCustomBodyColor = Qt::white, double NewImageDPI = 96) override;
    // Makes a project page named after Name holding `documents` as its variants, in order, the
    // first one shown; each is marked not modified with an empty history. Returns the last view.
    VariantView* addProjectPage(const QString& Name, std::vector<std::unique_ptr<Document>> documents) override;
    // Asked by CreateEditorTab for a RAW file: returns false when the user cancelled. Set by the
    // RAW import dialog; without it RAW files open with the default settings.
    void setRawImport(RawImportFunction f) override { m_rawImport = std::move(f); }

    // Makes a project page for `path`; the caller fills it with variant views and then inserts
    // it, so the tabs never hold a page without its variants.
    TCloseTabSheet* createProjectPage(const QString& path);
    // Inserts a filled page right after the active page and activates it.
    void insertProjectPage(TCloseTabSheet* page);
    // The page whose default variant was loaded from or saved to `path` (the same file, however
    // named), or -1.
    int pageOfFile(const QString& path) const override;
    void TabSheetCloseQuery(TCloseTabSheet* page, bool& canClose);
    void ActionCloseExecute();
    void ActionCloseAllExecute();
    // Runs the save command for the active page; returns whether it completed. Provided by the
    // project subsystem; without it nothing can be saved.
    void setSaveActivePage(SaveFunction f) override { m_saveActivePage = std::move(f); }

    // Opens a file handed over on the command line or by a second start: every page or frame of
    // it becomes its own project page, with btnAbort to stop a long run.
    void OpenExternalFile(const QString& path);
    // Makes a project page for page `index` of `path`; provided by the project subsystem. Returns
    // whether the page was made.
    using CreateEditorTabFunction = std::function<bool(const QString& path, int index)>;
    void setCreateEditorTab(CreateEditorTabFunction f) { m_createEditorTab = std::move(f); }
    using FrameCountFunction = std::function<int(const QString& path)>;
    void setFrameCount(FrameCountFunction f) { m_frameCount = std::move(f); }
    // Set once a command-line or handed-over file was opened.
    static bool commandLineFileHandled();

    // ---- access for subsystems and tests ------------------------------------------------------
    QAction* action(const QString& name) const override;
    QMenu* menu(const QString& name) const override;
    QTabWidget* pgcEditor() const override;
    TitleBar* titleBar() const { return m_titleBar; }
    ToolState& toolState() override { return m_state; }
    // The printer the Printer Setup dialog configures, made on first use.
    QPrinter& printer() override;
    const ToolState& toolState() const override { return m_state; }
    bool isFullScreenMode() const override { return m_fullScreen; }
    // Connects an action to its handler and lets UpdateButtonStatus enable it. Actions without a
    // handler stay disabled: their command is not available in this build.
    void connectAction(const QString& name, std::function<void()> handler) override;
    bool isActionConnected(const QString& name) const { return m_connected.contains(name); }
    // Marks a command whose submenu is filled by its subsystem as working.
    void setActionConnected(const QString& name) override { m_connected.insert(name); }
    // Marks a panel control (button, field, list) of the enabled-state rules as handled. Controls
    // nobody marks stay disabled with a tool tip saying they are not available yet.
    void setControlWorking(const QString& name) override { m_workingControls.insert(name); }
    bool isControlWorking(const QString& name) const override { return m_workingControls.contains(name); }
    // Opens every page or frame of each file as its own project page, with btnAbort to stop.
    void OpenFiles(const QStringList& paths) override;

    bool SkipProgressBarChanging = false;
    bool ClosingAllTabs = false;
    bool NoToAllClicked = false;
    bool DontTruncateTitlebarCaption = false;
    QString strCaptionAdd;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Creation, in the order the window is built.
    void buildActions();
    void buildMenus();
    void buildPanels();
    QWidget* buildLeftPanel();
    QWidget* buildRightPanel();
    QWidget* buildCentre();
    QWidget* buildStatusBar();
    void buildStartScreen(QWidget* parent);
    void connectOwnCommands();
    void applySettingsToWindow();
    void seedDocumentsFolder();

    // Own commands.
    void ActionExitExecute();
    void ActionAlwaysOnTopExecute();
    void ActionRulersExecute();
    void ActionFullScreenExecute();
    void ActionSetFileAssociationsExecute();
    void ActionPrinterSetupExecute();
    void ActionHelpUsTranslateExecute();
    void LanguageMenuItemClick(QAction* item);
    void ZoomFilterClick(QAction* item);
    void RulersUnitClick(QAction* item);
    void applyStayOnTop();
    void placeStartScreen();
    void updatePanelCaptions();
    Qt::Edges edgesAt(const QPoint& pos) const;

    ToolState m_state; // every fCurrent... field and the window values of the settings store
    TitleBar* m_titleBar = nullptr;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus;
    QSet<QString> m_connected;
    QSet<QString> m_workingControls;
    QActionGroup* m_languageGroup = nullptr;
    QActionGroup* m_unitsGroup = nullptr;
    QActionGroup* m_zoomFilterGroup = nullptr;
    QActionGroup* m_modeGroup = nullptr;

    QWidget* m_panelLeft = nullptr;
    QWidget* m_panelRight = nullptr;
    QWidget* m_panelTop = nullptr;
    QWidget* m_panBackground = nullptr;
    QWidget* m_panel5 = nullptr;
    QWidget* m_panel6 = nullptr;
    QWidget* m_pnlStatus = nullptr;
    EditorPageControl* m_pgcEditor = nullptr;
    QWidget* m_panStartScreen = nullptr;
    QLabel* m_lblStatusColorDepth = nullptr;
    QLabel* m_lblStatusSize = nullptr;
    QLabel* m_label2 = nullptr;
    QLineEdit* m_edZoom = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_btnAbort = nullptr;
    QToolButton* m_btnTabsList = nullptr;
    TfrmTabsList* m_tabsList = nullptr;
    std::unique_ptr<QPrinter> m_printer;

    CreateEditorTabFunction m_createEditorTab;
    RawImportFunction m_rawImport;
    SaveFunction m_saveActivePage;
    FrameCountFunction m_frameCount;
    QMetaObject::Connection m_focusWatch;
    QTimer m_buttonStatusTimer; // UpdateButtonStatus after a focus change, from the event loop
    bool m_fullScreen = false;
    bool m_shownOnce = false;
    Qt::WindowStates m_prevws;
    QRect m_prevrect;
};

} // namespace kestrova
