// The shared refresh routines of the main window: enabled states, status texts, captions, start
// screen and full screen.
#include "widgets/close_tab_sheet.h"
#include "services/translation/translator.h"
#include "engine/document/document.h"
#include "widgets/variant_view.h"
#include "app/window/action_table.h"
#include "app/window/main_window.h"
#include "app/window/status_texts.h"
#include "app/window/title_bar.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>

namespace kestrova {

// Gathers the window's state into ButtonStatusInputs, lets computeButtonStatus decide, then
// applies the result to actions, named widgets, undo and redo captions, the tabs-list button, the
// background colour and submenu holders. The holder pass runs last because it reads the enabled
// states set by the passes before it.
void MainWindow::UpdateButtonStatus() {
    ButtonStatusInputs in;
    VariantView* view = ActiveImageEnView();
    in.hasView = view != nullptr;
    in.pageCount = m_pgcEditor->count();
    if (view) {
        const Document& doc = view->document();
        const UndoStore& undo = doc.undoStore();
        in.canUndo = undo.canUndo();
        in.canRedo = undo.canRedo();
        in.newestUndoCaption = undo.undoCaption(0);
        in.newestRedoCaption = undo.redoCaption(0);
        in.currentLayer = doc.layers().currentIndex();
        // A negative current index means no layer is current; the three layer flags then keep
        // their defaults.
        if (in.currentLayer >= 0) {
            const Layer& current = doc.layers().at(in.currentLayer);
            in.currentLayerIsPath = current.isPath();
            in.currentLayerIsMask = current.properties().isMask;
            in.currentLayerIsShapeOrPolyline =
                current.kind() == LayerKind::Shape || current.kind() == LayerKind::Polyline;
        }
        in.selectedLayers = int(doc.layers().selectedIndexes().size());
        // One selected layer with a non-zero groupIndex is enough: selected layers in groups 0, 0
        // and 3 give true.
        for (int i : doc.layers().selectedIndexes())
            in.selectedLayerGrouped = in.selectedLayerGrouped || doc.layers().at(i).properties().groupIndex != 0;
        // Focus on either the view or its viewport counts as the view having focus.
        in.viewHasFocus = view->hasFocus() || view->viewport()->hasFocus();
        in.hasSelection = view->hasSelection();
        const QList<VariantView*> views = variantViews(m_pgcEditor->currentIndex());
        in.versionsCount = int(views.size());
        // QList::indexOf gives -1 when the active view is not among the current page's views.
        in.versionsIndex = int(views.indexOf(view));
    }
    // Controls are looked up by object name; when one is absent, its input keeps its default.
    if (auto* align = findChild<QComboBox*>("cmbLayersAlign"))
        in.layersAlignIndex = align->currentIndex();
    if (auto* kind = findChild<QComboBox*>("cmbSelectTool"))
        in.selectToolIndex = kind->currentIndex();
    if (auto* snap = findChild<QAbstractButton*>("chSnapToGrid"))
        in.snapToGrid = snap->isChecked();
    if (const QMimeData* mime = QApplication::clipboard()->mimeData())
        in.clipboardCanPaste = mime->hasImage(); // what Paste can take
    const ButtonStatus status = computeButtonStatus(in);

    // Category rule first, then the named rows (which refine it).
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        // An action whose spec category follows the view, and which is not exempt, needs both
        // categoryEnabled and a connected handler. Every other action, including one with no spec,
        // depends only on being connected.
        const ActionSpec* spec = findActionSpec(it.key());
        if (spec && categoryFollowsView(QString::fromLatin1(spec->category)) && !exemptFromViewRule(it.key()))
            it.value()->setEnabled(status.categoryEnabled && isActionConnected(it.key()));
        else
            it.value()->setEnabled(isActionConnected(it.key()));
    }
    // Each control row is matched first against the actions, then against a child widget of that
    // name; a name matching neither is skipped.
    for (const ControlState& c : status.controls) {
        if (QAction* a = m_actions.value(c.name)) {
            a->setEnabled(c.enabled && isActionConnected(c.name));
        } else if (QWidget* w = findChild<QWidget*>(c.name)) {
            // A button, field or list that nothing handles yet stays disabled and says why.
            const bool interactive = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                     qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                                     qobject_cast<QAbstractSlider*>(w);
            // Widgets that take no input, such as labels or panels, always count as working, so
            // c.enabled alone decides them.
            const bool working = !interactive || isControlWorking(c.name);
            w->setEnabled(c.enabled && working);
            if (!working) {
                const QString hint = w->property("hintText").toString();
                // The tool tip becomes the translated hint, a line break and the notice, or only
                // the notice when the widget has no hintText.
                w->setToolTip((hint.isEmpty() ? QString() : TranslateString(hint) + "\n") +
                              TranslateString("This command is not available yet."));
            }
        }
    }
    if (QAction* undo = m_actions.value("ActionUndo"))
        undo->setText(status.undoCaption);
    if (QAction* redo = m_actions.value("ActionRedo"))
        redo->setText(status.redoCaption);
    m_btnTabsList->setVisible(status.tabsListVisible);

    // Window colour: the toolkit's button face with a project, the dark background without.
    QPalette pal = m_panBackground->palette();
    // The colour follows in.hasView: with any active view the toolkit's button colour, otherwise
    // fBackgroundColor_Normal.
    pal.setColor(QPalette::Window, in.hasView ? QApplication::palette().color(QPalette::Button)
                                              : m_state.fBackgroundColor_Normal);
    m_panBackground->setPalette(pal);

    // A submenu holder is usable when any of its entries is (so disabled commands stay visible).
    for (auto it = m_menus.cbegin(); it != m_menus.cend(); ++it) {
        // Menus whose key names no action are skipped.
        QAction* holder = m_actions.value(it.key());
        if (!holder)
            continue;
        bool any = false;
        for (QAction* a : it.value()->actions())
            any = any || (!a->isSeparator() && a->isEnabled() && a->isVisible());
        holder->setEnabled(any);
    }
}

// With UpdateOnlyZoom true, as the zoomChanged handler passes, the depth and size labels keep
// their texts; only the zoom field, window title and title bar are refreshed.
void MainWindow::UpdateStatusCaption(bool UpdateOnlyZoom) {
    QString captionPrefix;
    if (VariantView* view = ActiveImageEnView()) {
        if (!UpdateOnlyZoom) {
            // " - " stays for size when the document has no layers, and for depth when it has no
            // background.
            QString depth = " - ", width = " - ", height = " - ";
            const Document& doc = view->document();
            if (doc.layers().count() > 0) {
                const QSize canvas = doc.canvasSize();
                width = QString::number(canvas.width());
                height = QString::number(canvas.height());
            }
            if (doc.background())
                depth = colourDepthDescription(backgroundBitsPerPixel(doc));
            m_lblStatusColorDepth->setText(" " + TranslateString("Color Depth: %s").replace("%s", depth));
            QString size = TranslateString("Size: %s x %s");
            // Each replace fills the first remaining "%s", so width goes first and height second:
            // an 800 by 600 canvas gives "Size: 800 x 600".
            size.replace(size.indexOf("%s"), 2, width);
            size.replace(size.indexOf("%s"), 2, height);
            m_lblStatusSize->setText(" " + size);
        }
        // Zoom is a factor: 1.5 shows as "150%", 0.333 as "33%".
        m_edZoom->setText(QString::number(qRound(view->zoom() * 100)) + "%");
        // completeBaseName drops the folder and only the last suffix: "/pics/cat.v2.png" gives
        // "cat.v2".
        captionPrefix = QFileInfo(view->TheFileName()).completeBaseName() + " - ";
        // strCaptionAdd takes the tab text, including any " *" modified mark, for the title bar.
        strCaptionAdd = m_pgcEditor->tabText(m_pgcEditor->currentIndex()) + " - ";
    } else {
        m_lblStatusColorDepth->setText(" " + TranslateString("Color Depth: %s").replace("%s", "0"));
        // Without a position, replace fills every "%s", giving "Size: 0 x 0".
        m_lblStatusSize->setText(" " + TranslateString("Size: %s x %s").replace("%s", "0"));
        strCaptionAdd.clear();
    }
    const QString caption = captionPrefix + "Kestrova";
    setWindowTitle(caption);
    // An empty display name keeps the toolkit from adding a name of its own to the window title.
    QApplication::setApplicationDisplayName(QString());
    m_titleBar->setTitleText(strCaptionAdd + "Kestrova" + " " + kProgramVersion);
}

// A negative PageInd means the current page. Nothing changes without an active view, without a
// current page, or when the page has no variants.
void MainWindow::UpdatePageCaptionAndHint(int PageInd) {
    if (!ActiveImageEnView() || m_pgcEditor->currentIndex() < 0)
        return;
    const int index = PageInd < 0 ? m_pgcEditor->currentIndex() : PageInd;
    const QList<VariantView*> views = variantViews(index);
    if (views.isEmpty())
        return;
    // The caption and hint come from the first variant's file, but the " *" mark appears when any
    // variant of the page is modified.
    const auto [caption, hint] = pageCaptionAndHint(views.first()->TheFileName());
    bool modified = false;
    for (VariantView* v : views)
        modified = modified || v->document().isModified();
    m_pgcEditor->setTabText(index, modified ? caption + " *" : caption);
    m_pgcEditor->setTabToolTip(index, hint);
}

void MainWindow::UpdateStartScreen() {
    if (ActiveImageEnView()) {
        m_panStartScreen->hide();
        m_pgcEditor->show();
        return;
    }
    m_pgcEditor->hide();
    m_panStartScreen->show();
    m_panStartScreen->raise();
    placeStartScreen();
}

void MainWindow::placeStartScreen() {
    m_panStartScreen->adjustSize();
    // adjustSize runs first so the width reflects the content. The screen is centred across and
    // placed a quarter down: a 1000 by 800 background and a 400-wide start screen give (300, 200).
    const int left = m_panBackground->width() / 2 - m_panStartScreen->width() / 2;
    const int top = m_panBackground->height() / 4;
    m_panStartScreen->move(left, top);
}

// Nothing happens without an active view. Turning on hides the tab bar, panels, status bar and
// title bar, saves the window state and geometry, then covers the screen; turning off shows them
// again and restores the saved state.
void MainWindow::SetFullScreen(bool on) {
    VariantView* view = ActiveImageEnView();
    if (!view)
        return;
    QTabBar* tabs = m_pgcEditor->tabBar();
    if (on) {
        const int active = m_pgcEditor->currentIndex();
        tabs->hide();
        // The page that was current before the tab bar was hidden is selected again.
        m_pgcEditor->setCurrentIndex(active);
        for (QWidget* w : {m_panelLeft, m_panelRight, m_panelTop, m_pnlStatus, m_panel6, m_panel5})
            w->hide();
        m_titleBar->hide();
        // Saved before setGeometry changes them, so turning off can go back.
        m_prevws = windowState();
        m_prevrect = geometry();
        // Uses the screen holding the window, or the primary screen while no native window exists.
        QScreen* screen = windowHandle() ? windowHandle()->screen() : QApplication::primaryScreen();
        setGeometry(screen->geometry());
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setOuterBackground(m_state.fBackgroundColor_FullScreen);
        m_fullScreen = true;
    } else {
        tabs->show();
        m_titleBar->show();
        for (QWidget* w : {m_panelTop, m_pnlStatus, m_panelLeft, m_panelRight, m_panel6, m_panel5})
            w->show();
        // A window that was maximised is maximised again rather than given the saved normal
        // rectangle.
        if (m_prevws & Qt::WindowMaximized)
            showMaximized();
        else
            setGeometry(m_prevrect);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->setOuterBackground(m_state.fBackgroundColor_Normal);
        m_fullScreen = false;
    }
    // Fitted once the new geometry has reached the view.
    view->fitThroughResizes();
}

// The focus is set before UpdateButtonStatus because that reads viewHasFocus; the signals go out
// only after every refresh is done.
void MainWindow::pgcEditorChange() {
    // The shown variant takes the keyboard, so Copy, Cut and Paste work at once.
    if (VariantView* view = ActiveImageEnView(); view && isVisible())
        view->setFocus();
    UpdateButtonStatus();
    UpdateStatusCaption(false);
    m_pgcEditor->update();
    UpdatePageCaptionAndHint(-1);
    UpdateStartScreen();
    emit activePageChanged();
    emit activeVariantChanged();
}

} // namespace kestrova
