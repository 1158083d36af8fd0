#include "tools/tool_framework.h"

#include <QMenu>

#include "services/editor_window.h"
#include "services/translation/translator.h"
#include "tools/navigation_tools.h"
#include "widgets/numeric_edit.h"
#include "tools/popups/tool_popups.h"
#include "widgets/variant_view.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace kestrova {

namespace {

// Tool buttons of PanelTop: the checkable buttons named btn...Tool.
bool isToolButton(const QToolButton* b) {
    const QString name = b->objectName();
    return b->isCheckable() && name.startsWith(QLatin1String("btn")) && name.endsWith(QLatin1String("Tool"));
}

// Sets a flag for the life of a scope and restores what it held before.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = m_old; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

void applyToolViewConfig(VariantView& view, const ToolViewConfig& config) {
    if (config.general)
        view.setMouseInteractGeneral(*config.general);
    if (config.layers)
        view.setMouseInteractLayers(*config.layers);
    if (config.popupMenus)
        view.setPopupMenus(*config.popupMenus);
    view.setAutoCursors(config.autoCursors);
    if (config.cursor)
        view.setToolCursor(*config.cursor);
    view.setToolHint(config.hint);
}

ToolFramework::ToolFramework(EditorWindow& window) : QObject(&window), m_window(window) {
    setObjectName("toolFramework");
    m_pcControls = window.findChild<QStackedWidget*>("pcControls");
    m_header = window.findChild<QLabel*>("Panel13");
    if (auto* panelTop = window.findChild<QWidget*>("PanelTop")) {
        for (QToolButton* b : panelTop->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (isToolButton(b))
                m_buttons.push_back(b);
    }
    for (QToolButton* b : m_buttons) {
        // The toolkit's own toggle is replaced by the group rule: a click always ends with the
        // clicked tool down and the others up (selectTool presses it).
        connect(b, &QToolButton::clicked, this, [this, b] {
            if (!selectTool(b->objectName()))
                b->setChecked(false);
        });
    }
    if (m_pcControls)
        connect(m_pcControls, &QStackedWidget::currentChanged, this, [this] { pcControlsChange(); });
    connect(&window, &EditorWindow::interfaceTranslated, this, [this] { retranslateHeader(); });
}

ToolFramework* ToolFramework::of(EditorWindow& window) {
    return window.findChild<ToolFramework*>("toolFramework", Qt::FindDirectChildrenOnly);
}

const ToolSpec* ToolFramework::findSpec(const QString& button) const {
    const auto it =
        std::find_if(m_specs.begin(), m_specs.end(), [&](const ToolSpec& s) { return s.button == button; });
    return it == m_specs.end() ? nullptr : &*it;
}

const ToolSpec* ToolFramework::findSpecByCard(const QWidget* card) const {
    if (!card)
        return nullptr;
    const auto it = std::find_if(m_specs.begin(), m_specs.end(),
                                 [&](const ToolSpec& s) { return s.card == card->objectName(); });
    return it == m_specs.end() ? nullptr : &*it;
}

void ToolFramework::registerTool(ToolSpec spec) {
    if (m_pcControls && spec.cardWidget && m_pcControls->indexOf(spec.cardWidget) < 0) {
        FlagGuard quiet(m_changingPage); // adding the first page makes it current
        spec.cardWidget->setObjectName(spec.card);
        m_pcControls->addWidget(spec.cardWidget);
    }
    m_window.setControlWorking(spec.button);
    // The button loses its "not available" note and follows the enabled rule from now on.
    const auto button = std::find_if(m_buttons.begin(), m_buttons.end(),
                                     [&](const QToolButton* b) { return b->objectName() == spec.button; });
    if (button != m_buttons.end())
        (*button)->setToolTip(TranslateString((*button)->property("hintText").toString()));
    const auto it = std::find_if(m_specs.begin(), m_specs.end(),
                                 [&](const ToolSpec& s) { return s.button == spec.button; });
    if (it != m_specs.end())
        *it = std::move(spec);
    else
        m_specs.push_back(std::move(spec));
    m_window.UpdateButtonStatus();
}

QToolButton* ToolFramework::downButton() const {
    for (QToolButton* b : m_buttons)
        if (b->isChecked())
            return b;
    return nullptr;
}

bool ToolFramework::isToolDown(const QString& button) const {
    const QToolButton* b = downButton();
    return b && b->objectName() == button;
}

void ToolFramework::pressToolButton(const QString& button) {
    for (QToolButton* b : m_buttons)
        b->setChecked(b->objectName() == button);
}

bool ToolFramework::changeHandlersMuted() const {
    return SkipChangeEvent || isToolDown(QStringLiteral("btnCursorTool"));
}

bool ToolFramework::selectTool(const QString& button) {
    const ToolSpec* found = findSpec(button);
    if (!found)
        return false;
    const ToolSpec spec = *found; // the handlers may register tools and move the table
    QWidget* card = m_pcControls ? m_pcControls->findChild<QWidget*>(spec.card) : nullptr;
    {
        // 1. The card's change handlers stay quiet while it is filled (until step 5).
        FlagGuard skip(SkipChangeEvent);
        // 2. The button goes down, the card becomes the active page.
        pressToolButton(button);
        if (card && m_pcControls) {
            FlagGuard quiet(m_changingPage);
            m_pcControls->setCurrentWidget(card);
            // Every edit of a card is a numeric field (a text edit never has a correction
            // pending, so the exit handler leaves it alone); content added late is caught here.
            for (QLineEdit* edit : card->findChildren<QLineEdit*>())
                addNumericEdit(edit);
        }
        // 3. The card's controls from the tool state.
        if (spec.load)
            spec.load();
        // 4. The active view, and only it, is armed for the tool.
        if (VariantView* view = m_window.ActiveImageEnView()) {
            attachViewEvents(view);
            m_armedView = view;
            if (spec.viewConfig)
                applyToolViewConfig(*view, spec.viewConfig());
            if (spec.armView)
                spec.armView(*view);
        }
    }
    // 6. The loaded values reach the tool through the card's own handlers.
    if (spec.applyChanges)
        spec.applyChanges();
    // 7. The header names the card.
    UpdateTabsOfPageControlLeftTop(card);
    emit toolSelected(button);
    return true;
}

void ToolFramework::UpdateTabsOfPageControlLeftTop(QWidget* card) {
    // pcControls is a stacked widget: it has no tabs to hide, the header names the page.
    if (!card || !m_pcControls)
        return;
    {
        FlagGuard quiet(m_changingPage);
        m_pcControls->setCurrentWidget(card);
    }
    retranslateHeader();
}

void ToolFramework::retranslateHeader() {
    if (!m_header || !m_pcControls)
        return;
    const ToolSpec* spec = findSpecByCard(m_pcControls->currentWidget());
    m_header->setText(spec ? "  " + TranslateString(spec->caption) : QString());
}

void ToolFramework::pcControlsChange() {
    if (m_changingPage || !m_pcControls)
        return;
    const ToolSpec* spec = findSpecByCard(m_pcControls->currentWidget());
    if (spec && !isToolDown(spec->button))
        selectTool(spec->button);
}

void ToolFramework::attachViewEvents() {
    constexpr const char* kWatched = "variantsWatched";
    QTabWidget* pages = m_window.pgcEditor();
    for (int i = 0; pages && i < pages->count(); ++i) {
        QWidget* page = pages->widget(i);
        if (page && !page->property(kWatched).toBool()) {
            page->setProperty(kWatched, true);
            page->installEventFilter(this);
        }
        for (VariantView* view : m_window.variantViews(i))
            attachViewEvents(view);
    }
}

bool ToolFramework::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded && !m_attachQueued && !qobject_cast<VariantView*>(watched)) {
        // A variant added to a page: it is still being built, so it is attached once it is.
        m_attachQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_attachQueued = false;
            attachViewEvents();
        });
    } else if (event->type() == QEvent::Show && !event->spontaneous() && !m_showQueued) {
        // Another variant is shown (the variant list, a page change): no tool stays armed on it.
        // A window coming back from the task bar shows its views spontaneously and keeps its tool.
        // Looked at once the change is through: pages may be half removed while views show.
        m_showQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_showQueued = false;
            VariantView* active = m_window.ActiveImageEnView();
            if (active && active != m_armedView)
                selectTool(QStringLiteral("btnCursorTool"));
        });
    }
    return QObject::eventFilter(watched, event);
}

void ToolFramework::attachViewEvents(VariantView* view) {
    constexpr const char* kAttached = "generalViewEventsAttached";
    if (!view || view->property(kAttached).toBool())
        return;
    view->setProperty(kAttached, true);
    view->installEventFilter(this);
    connect(view, &VariantView::viewChanged, this, &ToolFramework::ImageEnViewViewChange);
    connect(view, &VariantView::imageChanged, this, &ToolFramework::ImageEnViewImageChange);
    connect(view, &VariantView::zoomChanged, this, &ToolFramework::ImageEnViewZoom);
    connect(view, &VariantView::popupMenuRequested, this, &ToolFramework::showViewPopupMenu);
}

void ToolFramework::showViewPopupMenu(PopupMenus modes, const QPoint& globalPos) {
    // The view's own menu: the window's commands of each mode it allows, a section per mode.
    static const struct {
        ViewMode mode;
        std::initializer_list<const char*> actions;
    } kSections[] = {
        {ViewMode::Viewing, {"ActionView_100", "ActionZoomToFit"}},
        {ViewMode::Editing, {"ActionUndo", "ActionRedo", "ActionCut", "ActionCopy", "ActionPaste"}},
        {ViewMode::Selection, {"ActionSelectAll", "ActionDeselect"}},
        {ViewMode::LayerEditing,
         {"ActionLayerDuplicate", "ImageEnViewLayersRemoveCurrent1", "ImageEnViewLayersMoveBringToFront1",
          "ImageEnViewLayersMoveBringForward1", "ImageEnViewLayersMoveSendBackward1",
          "ImageEnViewLayersMoveSendToBack1"}},
        {ViewMode::LayerSelection, {"ImageEnViewLayersSelectAll1", "ImageEnViewLayersDeselectAll1"}},
    };
    m_window.UpdateButtonStatus();
    auto* menu = new QMenu(m_window.widget());
    menu->setObjectName(QStringLiteral("ViewPopupMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& section : kSections) {
        if (!modes.testFlag(section.mode))
            continue;
        if (!menu->isEmpty())
            menu->addSeparator();
        for (const char* name : section.actions)
            if (QAction* a = m_window.action(QLatin1String(name)))
                menu->addAction(a);
    }
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(globalPos);
}

void ToolFramework::ImageEnViewViewChange() {
    // Scrolling reports every step; the buttons are refreshed once the steps are through.
    if (m_buttonStatusQueued)
        return;
    m_buttonStatusQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_buttonStatusQueued = false;
        m_window.UpdateButtonStatus();
    });
}

void ToolFramework::ImageEnViewImageChange() {
    m_window.UpdatePageCaptionAndHint(-1);
    m_window.UpdateButtonStatus();
}

void ToolFramework::ImageEnViewZoom() {
    m_window.UpdateStatusCaption(true);
}

void ToolFramework::EdCellSizeEnter() {
    m_window.UpdateButtonStatus();
}

void ToolFramework::addNumericEdit(QLineEdit* edit) {
    installNumericEdit(edit, [this] { EdCellSizeEnter(); });
}

void installToolFramework(EditorWindow& window) {
    if (ToolFramework::of(window))
        return;
    auto* framework = new ToolFramework(window);
    createToolPopups(window);
    registerNavigationTools(*framework);
    registerCursorTool(*framework);
    // A tool never stays armed on a view the user has just switched to.
    auto pressCursor = [framework] {
        framework->attachViewEvents();
        framework->selectTool(QStringLiteral("btnCursorTool"));
    };
    QObject::connect(&window, &EditorWindow::activePageChanged, framework, pressCursor);
    // The variant list changed (added, removed, renamed, or refreshed after an undo): only a
    // variant shown in place of the armed one presses the cursor tool; the user's tool stays.
    QObject::connect(&window, &EditorWindow::variantsChanged, framework, [framework, &window] {
        framework->attachViewEvents();
        if (window.ActiveImageEnView() != framework->armedView())
            framework->selectTool(QStringLiteral("btnCursorTool"));
    });
    pressCursor();
    window.UpdateButtonStatus();
}

} // namespace kestrova

namespace kestrova {

VariantView* ToolFramework::armedView() const {
    return m_armedView;
}

} // namespace kestrova
