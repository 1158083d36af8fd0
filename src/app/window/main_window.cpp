/*
 * Builds and runs the frameless main window. The constructor creates panels, actions and menus
 * from the action and menu tables, wires the window's own commands, loads settings, seeds the
 * documents folder and installs the subsystems, then translates again for the commands just
 * connected. Actions are kept in m_actions by object name, and connectAction records each wired
 * name in m_connected. Button states are refreshed by a zero-interval single-shot timer restarted
 * on every focus change. Closing asks each page in turn, and hits near the edges drive native
 * resizing.
 */
#include "app/window/main_window.h"

#include "services/settings/settings_store.h"
#include "widgets/close_tab_sheet.h"
#include "app/tabs/tabs_list.h"
#include "services/translation/translator.h"
#include "app/window/action_table.h"
#include "app/window/app_icons.h"
#include "app/window/documents_folder.h"
#include "app/window/subsystems.h"
#include "app/window/title_bar.h"
#include "engine/io/image_limits.h"
#include "engine/io/magick/magick_codec.h"
#include "platform/known_folders.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

namespace kestrova {

MainWindow::MainWindow(QWidget* parent) : EditorWindow(parent) {
    setObjectName("VAzadaVovavuriDoviDoza");
    setWindowIcon(appIcon());
    // The window draws its own dark title bar holding the menu bar.
    setWindowFlag(Qt::FramelessWindowHint);
    // Tracking delivers mouseMoveEvent without a pressed button, which the edge cursors below
    // need.
    setMouseTracking(true);
    setAcceptDrops(true); // files dropped anywhere on the window open as projects
    // The title bar is drawn inside the frameless window, so its height is added to the design
    // client size.
    resize(kDesignClientSize.width(), kDesignClientSize.height() + TitleBar::kHeight);

    // buildMenus dereferences m_titleBar and connectOwnCommands looks up Button3, Button4 and
    // m_btnTabsList, so the panels are built first. buildMenus also finds actions by name, so
    // buildActions runs before it.
    buildPanels();
    buildActions();
    buildMenus();
    connectOwnCommands();
    connectAction("ActionClose", [this] { ActionCloseExecute(); });
    connectAction("ActionCloseAll", [this] { ActionCloseAllExecute(); });

    // Transient flags start cleared; tool state at its defaults (ToolState's constructor).
    NeedAbort = SkipProgressBarChanging = ClosingAllTabs = NoToAllClicked = false;
    strCaptionAdd.clear();
    // Fills m_state and the image limits before the check marks below read them.
    LoadSettingsFromRegistry();

    // Check marks that mirror the settings.
    m_actions.value("ActionAlwaysOnTop")->setChecked(m_state.fStayOnTop);
    m_actions.value("ActionRulers")->setChecked(m_state.fCurrentShowRulers);
    // Each zoom filter action carries its spec tag as data; the one equal to the saved fZoomFilter
    // is checked.
    for (QAction* a : m_zoomFilterGroup->actions())
        a->setChecked(a->data().toInt() == m_state.fZoomFilter);
    m_actions.value("ActionModeRGB24")->setChecked(true);

    UpdateLanguageMenu();
    UpdateUnits();
    TranslateInterface();
    applyStayOnTop();
    seedDocumentsFolder();
    // Runs after the settings are loaded, so the stored placement is known.
    applySettingsToWindow();
    installSubsystems(*this);
    TranslateInterface(); // captions and tool tips of the commands just connected
    // Cut, Copy and Paste follow whether a variant view has the keyboard.
    // The focus decides Cut, Copy and Paste. The refresh waits for the event loop: focus also
    // moves while a dialog is being destroyed, when walking the window's children is not safe.
    m_buttonStatusTimer.setSingleShot(true);
    // Each focus change restarts the single-shot timer, so a burst of changes within one
    // event-loop pass produces one refresh.
    m_buttonStatusTimer.setInterval(0);
    connect(&m_buttonStatusTimer, &QTimer::timeout, this, [this] { UpdateButtonStatus(); });
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this] { m_buttonStatusTimer.start(); });
}

MainWindow::~MainWindow() {
    // Children lose the focus while they are destroyed, after the members are gone.
    disconnect(m_focusWatch);
}

QTabWidget* MainWindow::pgcEditor() const {
    return m_pgcEditor;
}

// Returns null for an unknown name.
QAction* MainWindow::action(const QString& name) const {
    return m_actions.value(name);
}

QMenu* MainWindow::menu(const QString& name) const {
    return m_menus.value(name);
}

// A name with no action is ignored and not recorded as connected. Calling this twice for one name
// adds a second connection, so both handlers run on trigger.
void MainWindow::connectAction(const QString& name, std::function<void()> handler) {
    QAction* a = m_actions.value(name);
    if (!a)
        return;
    m_connected.insert(name);
    a->setToolTip(QString());
    connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
}

// ---- creation --------------------------------------------------------------------------------

void MainWindow::buildActions() {
    m_zoomFilterGroup = new QActionGroup(this);
    m_modeGroup = new QActionGroup(this);
    for (const ActionSpec& spec : actionSpecs()) {
        // Each spec becomes one QAction owned by the window, with its category stored as a
        // property and its tag as data.
        auto* a = new QAction(this);
        a->setObjectName(spec.name);
        a->setProperty("category", QString::fromLatin1(spec.category));
        a->setData(spec.tag);
        a->setCheckable(spec.flags & ActionCheckable);
        a->setVisible(!(spec.flags & ActionHidden));
        if (spec.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(spec.shortcut)));
        // QActionGroup is exclusive by default, so checking one zoom filter unchecks the others.
        // The ActionMode actions other than ActionMode0 form a second exclusive group.
        if (QString::fromLatin1(spec.name).startsWith("ActionZoomFilter_"))
            m_zoomFilterGroup->addAction(a);
        if (QString::fromLatin1(spec.name).startsWith("ActionMode") && spec.name != QLatin1String("ActionMode0"))
            m_modeGroup->addAction(a);
        addAction(a); // shortcuts work while the menus are closed
        m_actions.insert(spec.name, a);
    }
    // A trigger anywhere in the group reaches ZoomFilterClick with the action that fired.
    connect(m_zoomFilterGroup, &QActionGroup::triggered, this, &MainWindow::ZoomFilterClick);
}

// Reads each menu spec as a flat entry list with a stack of open menus. "-" adds a separator and
// "-h" a hidden one. ">Name" gives action Name a submenu and pushes it, "<" pops back, and any
// other entry adds that action to the menu on top. For example, {">A", "B", "<", "C"} puts B in
// A's submenu and C in the top menu.
void MainWindow::buildMenus() {
    QMenuBar* bar = m_titleBar->menuBar();
    for (const MenuSpec& spec : menuSpecs()) {
        QMenu* top = bar->addMenu(QString());
        top->setObjectName(spec.name);
        m_menus.insert(spec.name, top);
        std::vector<QMenu*> stack{top};
        for (const char* entry : spec.entries) {
            const QString e = QString::fromLatin1(entry);
            if (e == "-" || e == "-h") {
                QAction* sep = stack.back()->addSeparator();
                sep->setVisible(e == "-");
            } else if (e.startsWith('>')) {
                QAction* holder = m_actions.value(e.mid(1));
                auto* sub = new QMenu(stack.back());
                sub->setObjectName(e.mid(1) + "Menu");
                holder->setMenu(sub);
                stack.back()->addAction(holder);
                m_menus.insert(e.mid(1), sub);
                stack.push_back(sub);
            } else if (e == "<") {
                stack.pop_back();
            } else {
                QAction* a = m_actions.value(e);
                Q_ASSERT(a);
                // An action flagged ActionSubmenu without a menu gets an empty one for its
                // subsystem to fill. Submenus from ">" and these ones are both registered in
                // m_menus under the action name, so menu(name) finds them.
                if (const ActionSpec* s = findActionSpec(e); s && (s->flags & ActionSubmenu) && !a->menu()) {
                    // A submenu filled at run time (recent files, presets, languages, units...).
                    auto* sub = new QMenu(stack.back());
                    sub->setObjectName(e + "Menu");
                    a->setMenu(sub);
                    m_menus.insert(e, sub);
                }
                stack.back()->addAction(a);
            }
        }
    }
}

void MainWindow::connectOwnCommands() {
    connectAction("ActionExit", [this] { ActionExitExecute(); });
    connectAction("ActionAlwaysOnTop", [this] { ActionAlwaysOnTopExecute(); });
    connectAction("ActionRulers", [this] { ActionRulersExecute(); });
    connectAction("ActionFullScreen", [this] { ActionFullScreenExecute(); });
    connectAction("ActionSetFileAssociations", [this] { ActionSetFileAssociationsExecute(); });
    connectAction("ActionPrinterSetup", [this] { ActionPrinterSetupExecute(); });
    connectAction("ActionAddLanguage", [this] { ActionHelpUsTranslateExecute(); });
    // ActionAddLanguage and ActionHelpUsTranslate share one handler.
    connectAction("ActionHelpUsTranslate", [this] { ActionHelpUsTranslateExecute(); });
    // Run-time submenus and groups handle their own entries.
    for (const char* name : {"ActionLanguage0", "ActionRulersUnits0", "ActionZoomFilter"})
        m_connected.insert(name);
    for (QAction* a : m_zoomFilterGroup->actions())
        m_connected.insert(a->objectName());
    // Start screen buttons run the commands they stand for.
    auto* open = findChild<QPushButton*>("Button3");
    auto* create = findChild<QPushButton*>("Button4");
    // The buttons trigger the actions, so they run the same handler as the menu commands.
    connect(open, &QPushButton::clicked, m_actions.value("ActionOpen"), &QAction::trigger);
    connect(create, &QPushButton::clicked, m_actions.value("ActionNew"), &QAction::trigger);
    m_tabsList = new TfrmTabsList(this);
    connect(m_btnTabsList, &QToolButton::clicked, this, [this] { m_tabsList->toggle(m_pgcEditor, m_btnTabsList); });
}

void MainWindow::applySettingsToWindow() {
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    if (m_state.fWindowPositionStored) {
        setGeometry(m_state.fWindowLeft, m_state.fWindowTop, m_state.fWindowWidth, m_state.fWindowHeight);
    } else {
        const QSize size(kDesignClientSize.width(), kDesignClientSize.height() + TitleBar::kHeight);
        // Without a stored placement, the design size plus title bar is shrunk to the primary
        // screen's available area and centred on it. For example, a 1280-wide area turns the width
        // of 1341 into 1280.
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size.boundedTo(screen.size()), screen));
    }
    // Maximising comes after setGeometry, so the normal geometry stays the saved one.
    if (m_state.fWindowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::seedDocumentsFolder() {
    const DocumentsSeedResult result = seedDocumentsFolderFrom(programFolder(), documentsFolder());
    // Only failure to create the folder is reported; skipped seeds are silent.
    if (!result.created)
        TranslatedMessageDlg(TranslateString("Unable to create directory for Samples:") + "\r\n" + documentsFolder(),
                             MsgDlgType::Error, mbOK, 0, this);
}

void MainWindow::LoadSettingsFromRegistry() {
    kestrova::LoadSettingsFromRegistry(m_state);
    // The reading limits every file the window opens is held to; setImageLimits keeps them
    // within the hard ceiling.
    ImageLimits limits = imageLimits();
    // std::max keeps each limit at least 1 for zero or negative settings. Megapixels become pixels
    // in 64 bits, so 5000 megapixels give 5 000 000 000 without int overflow.
    limits.maxSide = std::max(1, m_state.fLimitMaxSide);
    limits.maxPixels = std::int64_t(std::max(1, m_state.fLimitMaxMegapixels)) * 1'000'000;
    limits.maxProjectPixels = std::int64_t(std::max(1, m_state.fLimitProjectMegapixels)) * 1'000'000;
    setImageLimits(limits);
}

void MainWindow::SaveSettingsInRegistry() {
    // Placement of the normal (not maximised, not full screen) window.
    const QRect g = (m_fullScreen ? m_prevrect : (isMaximized() ? normalGeometry() : geometry()));
    m_state.fWindowLeft = g.x();
    m_state.fWindowTop = g.y();
    m_state.fWindowWidth = g.width();
    m_state.fWindowHeight = g.height();
    // A full-screen window whose earlier state m_prevws was maximised also counts as maximised.
    m_state.fWindowMaximized = isMaximized() || (m_fullScreen && (m_prevws & Qt::WindowMaximized));
    kestrova::SaveSettingsInRegistry(m_state);
}

// ---- events ----------------------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The refreshes run only on the first show; later shows skip them.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    UpdateButtonStatus();
    UpdateStatusCaption(false);
    UpdateStartScreen();
    updatePanelCaptions();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Project pages close from the last to the first with the save question; the first refusal
    // keeps the window open.
    bool canClose = true;
    // With 3 pages the bar reads 1, 2, 3 as pages 2, 1, 0 are asked in turn (value = count − i).
    m_progressBar->setMaximum(m_pgcEditor->count());
    // Set only with two or more pages. It is cleared along with NoToAllClicked after the loop,
    // whether or not a page refused.
    ClosingAllTabs = m_pgcEditor->count() > 1;
    for (int i = m_pgcEditor->count() - 1; i >= 0; --i) {
        m_progressBar->setValue(m_progressBar->maximum() - i);
        // Paints the bar at once, since the save questions run inside this handler.
        m_progressBar->repaint();
        if (TCloseTabSheet* page = m_pgcEditor->page(i); page && !page->Close()) {
            canClose = false;
            break;
        }
    }
    m_progressBar->setValue(0);
    ClosingAllTabs = false;
    NoToAllClicked = false;
    // Settings are saved even when a page refused to close.
    SaveSettingsInRegistry();
    if (canClose) {
        // Leftovers of the long-tail codecs, in their private folder only.
        removeMagickTemporaryFiles();
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The start screen is re-placed only while it is visible.
    if (m_panStartScreen && m_panStartScreen->isVisible())
        placeStartScreen();
    if (m_titleBar) {
        // The title area width follows the right panel's width on every resize.
        m_titleBar->setTitleWidth(m_panelRight->width());
        m_titleBar->updateMaximizeButton();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // WindowStateChange covers maximise and restore; ActivationChange repaints the title bar when
    // the window gains or loses activation.
    if (event->type() == QEvent::WindowStateChange && m_titleBar)
        m_titleBar->updateMaximizeButton();
    if (event->type() == QEvent::ActivationChange && m_titleBar)
        m_titleBar->update();
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    // Escape leaves full screen and is not passed on; other keys, and Escape outside full screen,
    // go to QMainWindow.
    if (event->key() == Qt::Key_Escape && m_fullScreen) {
        SetFullScreen(false);
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

// A point within 5 pixels of a side counts as that edge, and two sides give a corner; at (2, 3) a
// normal window reports Left|Top. Maximised and full-screen windows report no edges, so they
// neither resize nor change the cursor.
Qt::Edges MainWindow::edgesAt(const QPoint& pos) const {
    constexpr int grip = 5;
    Qt::Edges edges;
    if (isMaximized() || m_fullScreen)
        return edges;
    if (pos.x() < grip)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - grip)
        edges |= Qt::RightEdge;
    if (pos.y() < grip)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - grip)
        edges |= Qt::BottomEdge;
    return edges;
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // The frameless window is resized from its edges (the strips around the panels).
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // The resize drag is handed to the window system and the press consumed; the handle is checked
    // because it may not exist yet.
    if (event->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    const Qt::Edges e = edgesAt(event->position().toPoint());
    // Corners are tested before single edges so they get a diagonal cursor: Left|Top and
    // Right|Bottom share one diagonal, Right|Top and Left|Bottom the other.
    if ((e & Qt::LeftEdge && e & Qt::TopEdge) || (e & Qt::RightEdge && e & Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if ((e & Qt::RightEdge && e & Qt::TopEdge) || (e & Qt::LeftEdge && e & Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (e & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (e & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    // Away from the edges unsetCursor restores the inherited cursor, so a resize shape does not
    // stick.
    QMainWindow::mouseMoveEvent(event);
}

} // namespace kestrova
