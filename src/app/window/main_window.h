#pragma once
// VAzadaVovavuriDoviDoza: the one main window. It is a hub: it owns the actions, menus, panels
// and the shared refresh routines (UpdateButtonStatus, UpdateStatusCaption, ...); the handlers of
// each subsystem live in that subsystem's folder and reach the window through its public methods.
#include "app/settings/tool_state.h"
#include "app/window/button_status.h"

#include <QColor>
#include <QHash>
#include <QMainWindow>
#include <QRect>
#include <QSet>

#include <functional>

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

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kProgramVersion = "3.4";
    static constexpr QSize kDesignClientSize{1341, 694};

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- shared refresh routines -------------------------------------------------------------
    void UpdateButtonStatus();
    void UpdateStatusCaption(bool UpdateOnlyZoom);
    void UpdatePageCaptionAndHint(int PageInd);
    void UpdateStartScreen();
    void SetFullScreen(bool on);
    void pgcEditorChange();
    void TranslateInterface();
    void UpdateLanguageMenu();
    void UpdateUnits();
    void SaveSettingsInRegistry();
    void LoadSettingsFromRegistry();

    // The visible variant view of the active project page, or none. Project pages arrive with
    // the project subsystem; until then there is never an active view.
    QWidget* ActiveImageEnView() const;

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
    QAction* action(const QString& name) const;
    QMenu* menu(const QString& name) const;
    QTabWidget* pgcEditor() const { return m_pgcEditor; }
    TitleBar* titleBar() const { return m_titleBar; }
    ToolState& toolState() { return m_state; }
    const ToolState& toolState() const { return m_state; }
    bool isFullScreenMode() const { return m_fullScreen; }
    // Connects an action to its handler and lets UpdateButtonStatus enable it. Actions without a
    // handler stay disabled: their command is not available in this build.
    void connectAction(const QString& name, std::function<void()> handler);
    bool isActionConnected(const QString& name) const { return m_connected.contains(name); }

    // Abort request of long page loops (btnAbort).
    bool NeedAbort = false;
    bool SkipProgressBarChanging = false;
    bool ClosingAllTabs = false;
    bool NoToAllClicked = false;
    bool DontTruncateTitlebarCaption = false;
    QString strCaptionAdd;

signals:
    // Emitted after the interface was re-captioned (language change).
    void interfaceTranslated();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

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
    QTabWidget* m_pgcEditor = nullptr;
    QWidget* m_panStartScreen = nullptr;
    QLabel* m_lblStatusColorDepth = nullptr;
    QLabel* m_lblStatusSize = nullptr;
    QLabel* m_label2 = nullptr;
    QLineEdit* m_edZoom = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_btnAbort = nullptr;
    QToolButton* m_btnTabsList = nullptr;
    QPrinter* m_printer = nullptr;

    CreateEditorTabFunction m_createEditorTab;
    FrameCountFunction m_frameCount;
    bool m_fullScreen = false;
    bool m_shownOnce = false;
    Qt::WindowStates m_prevws;
    QRect m_prevrect;
};

} // namespace kestrova
