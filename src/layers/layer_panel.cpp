/*
 * Builds the layer panel inside the window's PanLayers column and keeps it in step with the active
 * variant view. The constructor swaps the placeholder list for a LayerListView, puts the opacity
 * row and a two-page card stack above it and adds the duplicate, group and ungroup buttons. It
 * then binds each button and its Layer menu action to one shared handler. Each handler runs a
 * document operation on the active view and, when that reports a change, repaints and refreshes
 * the list and controls. View events and image changes are merged by scheduleRefresh into one
 * refreshNow per event-loop pass. m_skipChange stops values written by
 * UpdateOperationAndOpacityControls from coming back in through the control handlers.
 */
#include "layers/layer_panel.h"

#include "widgets/numeric_edit.h"

#include "engine/document/document.h"
#include "engine/document/ops/layer_panel_ops.h"
#include "layers/layer_list_view.h"
#include "layers/position_card.h"
#include "services/editor_window.h"
#include "services/translation/translator.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace kestrova {

namespace {

// The layout that holds `widget`, searched from `layout` down.
QBoxLayout* layoutHolding(QLayout* layout, QWidget* widget) {
    // Searches depth first. When the holding layout is not a box layout, the cast yields null and
    // that null is returned without searching further.
    if (!layout)
        return nullptr;
    if (layout->indexOf(widget) >= 0)
        return qobject_cast<QBoxLayout*>(layout);
    // Items that are widgets or spacers have no layout, and the null check at the top of the
    // recursive call ends those.
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout* found = layoutHolding(layout->itemAt(i)->layout(), widget))
            return found;
    return nullptr;
}

// Returns the first name the icon theme has, else a null icon, so the button goes on showing its
// text.
QIcon themed(std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (QIcon::hasThemeIcon(QLatin1String(n)))
            return QIcon::fromTheme(QLatin1String(n));
    return {};
}

// A panel button; the window gives it its icon from its icon table by object name (the text
// shows only while it has none).
QToolButton* panelButton(const char* name, const QString& hint, QWidget* parent) {
    // The English hint stays in the "hintText" property, while the text, tooltip and accessible
    // name take its translation at creation.
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(18, 18));
    b->setText(TranslateString(hint));
    b->setProperty("hintText", hint);
    b->setToolTip(TranslateString(hint));
    b->setAccessibleName(TranslateString(hint));
    return b;
}

// Treats a missing layer as not a path, so callers need no null check of their own.
bool isPath(const Layer* layer) {
    return layer && layer->isPath();
}

} // namespace

LayerPanel::LayerPanel(EditorWindow& window) : QObject(&window), m_window(window) {
    setObjectName(QStringLiteral("LayerPanel"));
    QWidget* panLayers = window.findChild<QWidget*>(QStringLiteral("PanLayers"));
    // Without the window's column a bare one is made, so every insertion below still has a box
    // layout to index into.
    if (!panLayers) {
        panLayers = new QWidget(&window);
        panLayers->setObjectName(QStringLiteral("PanLayers"));
        new QVBoxLayout(panLayers);
    }
    auto* column = qobject_cast<QBoxLayout*>(panLayers->layout());

    // The list replaces the window's placeholder of the same name.
    m_list = new LayerListView(panLayers);
    // With no placeholder the list is appended; with one, the list takes its slot and accessible
    // name. Deleting the placeholder also takes it out of the layout.
    int listAt = column->count();
    if (auto* placeholder = panLayers->findChild<QListWidget*>(QStringLiteral("ImageEnLayerMView1"))) {
        listAt = column->indexOf(placeholder);
        m_list->setAccessibleName(placeholder->accessibleName());
        delete placeholder;
    }
    // The new list takes over the placeholder's object name, so lookups of the window by that name
    // find it.
    m_list->setObjectName(QStringLiteral("ImageEnLayerMView1"));
    // Stretch 1 lets the list take the spare height of the column.
    column->insertWidget(listAt, m_list, 1);

    // Opacity row and the card panel above the list.
    auto* opacityRow = new QWidget(panLayers);
    auto* o = new QHBoxLayout(opacityRow);
    o->setContentsMargins(4, 0, 4, 0);
    o->setSpacing(2);
    m_lblOpacity = new QLabel(TranslateString("Opacity"), opacityRow);
    m_lblOpacity->setObjectName(QStringLiteral("lblOpacity"));
    o->addWidget(m_lblOpacity);
    // A numeric field as on the tool cards: free text while typing, applied when valid for
    // 0..100, an out-of-range number snapped to its bound when the field is left.
    m_edOpacity = new QLineEdit(opacityRow);
    m_edOpacity->setObjectName(QStringLiteral("edOpacity"));
    m_edOpacity->setAccessibleName(TranslateString("Opacity"));
    installNumericEdit(m_edOpacity, [this] { m_window.UpdateButtonStatus(); });
    o->addWidget(m_edOpacity, 1);
    // The pop-up slider (0..100) is attached by the window's wiring of the subsystems.
    m_sbOpacity = panelButton("SpeedButton56", QStringLiteral("Opacity"), opacityRow);
    o->addWidget(m_sbOpacity);
    // Inserting at listAt pushes the list down one slot. The cards are then inserted at listAt +
    // 1, between this row and the list. Example: with the list at 2, the row goes to 2, the cards
    // to 3 and the list to 4.
    column->insertWidget(listAt, opacityRow);

    // Page one (blend and lock) is shown for layers above the background; page two (convert) is
    // shown for the background, as chosen in UpdateOperationAndOpacityControls.
    m_cards = new QStackedWidget(panLayers);
    m_cards->setObjectName(QStringLiteral("CardPanel1"));
    m_cardOperationAndLock = new QWidget(m_cards);
    m_cardOperationAndLock->setObjectName(QStringLiteral("CardLayerOperationAndLock"));
    auto* c1 = new QHBoxLayout(m_cardOperationAndLock);
    c1->setContentsMargins(4, 0, 4, 0);
    c1->setSpacing(2);
    m_cmbOperation = new QComboBox(m_cardOperationAndLock);
    m_cmbOperation->setObjectName(QStringLiteral("cmbOperation"));
    // Items follow blendOps() order. The current item is set from the operation's integer value
    // and mapped back through blendOpFromIndex, so both depend on that order.
    for (const BlendOpInfo& op : blendOps())
        m_cmbOperation->addItem(TranslateString(QLatin1String(op.layerCaption)));
    m_cmbOperation->setMaxVisibleItems(20);
    c1->addWidget(m_cmbOperation, 1);
    m_btnLock = panelButton("btnLock", QStringLiteral("Lock/Unlock Layer"), m_cardOperationAndLock);
    m_btnLock->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    c1->addWidget(m_btnLock);
    m_cards->addWidget(m_cardOperationAndLock);
    m_cardConvert = new QWidget(m_cards);
    m_cardConvert->setObjectName(QStringLiteral("CardConvertBackgroundToLayer"));
    auto* c2 = new QHBoxLayout(m_cardConvert);
    c2->setContentsMargins(4, 0, 4, 0);
    m_btnConvert = panelButton("btnConvertBackgroundToLayer", QStringLiteral("Convert Background To Layer"),
                               m_cardConvert);
    // The convert button's visible text is "Unlock", replacing the hint text panelButton set; the
    // retranslation handler sets it again.
    m_btnConvert->setText(TranslateString("Unlock"));
    m_btnConvert->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    c2->addWidget(m_btnConvert);
    c2->addStretch(1);
    m_cards->addWidget(m_cardConvert);
    column->insertWidget(listAt + 1, m_cards);

    // Buttons: add, duplicate, group, ungroup beside the window's add and remove.
    // "No Layers" stands centred over the empty list.
    m_lblNoLayers = panLayers->findChild<QLabel*>(QStringLiteral("lblNoLayers"));
    if (m_lblNoLayers) {
        column->removeWidget(m_lblNoLayers);
        auto* over = new QVBoxLayout(m_list->viewport());
        over->addWidget(m_lblNoLayers, 0, Qt::AlignCenter);
    }
    auto* add = panLayers->findChild<QAbstractButton*>(QStringLiteral("btnLayerAdd"));
    m_btnRemove = panLayers->findChild<QAbstractButton*>(QStringLiteral("btnLayerRemove"));
    // The new buttons go right after the add button, in its own row; at++ keeps them in the order
    // listed. Without an add button none are made.
    if (QBoxLayout* row = add ? layoutHolding(column, add) : nullptr) {
        int at = row->indexOf(add) + 1;
        for (auto [name, hint] :
             {std::pair{"btnLayerDuplicate", "Duplicate"}, std::pair{"btnLayerGroup", "Group Layers"},
              std::pair{"btnLayerUngroup", "Ungroup Layers"}})
            row->insertWidget(at++, panelButton(name, QLatin1String(hint), panLayers));
    }
    auto button = [panLayers](const char* name) {
        return panLayers->findChild<QAbstractButton*>(QLatin1String(name));
    };
    // One row per command: the named button, when found, and the named menu action both call the
    // same member handler.
    struct Wiring {
        const char* button;
        const char* action;
        void (LayerPanel::*handler)();
    };
    const Wiring wiring[] = {
        {"btnLayerAdd", "ActionNewLayer", &LayerPanel::btnLayerAddClick},
        {"btnLayerRemove", "ImageEnViewLayersRemoveCurrent1", &LayerPanel::btnLayerRemoveClick},
        {"btnLayerDuplicate", "ActionLayerDuplicate", &LayerPanel::ActionLayerDuplicateExecute},
        {"btnLayerGroup", "ImageEnViewLayersGroup1", &LayerPanel::btnLayerGroupClick},
        {"btnLayerUngroup", "ImageEnViewLayersUngroup1", &LayerPanel::btnLayerUngroupClick},
        {"btnConvertBackgroundToLayer", "ActionConvertBackgroundToLayer",
         &LayerPanel::ActionConvertBackgroundToLayerExecute},
    };
    for (const Wiring& w : wiring) {
        // The member pointer is copied out of the loop variable so that each lambda keeps it by
        // value.
        const auto handler = w.handler;
        if (QAbstractButton* b = button(w.button)) {
            connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
            // Only buttons that exist are marked working; the action is connected either way.
            window.setControlWorking(QLatin1String(w.button));
        }
        window.connectAction(QLatin1String(w.action), [this, handler] { (this->*handler)(); });
    }
    // These three handlers return early while m_skipChange is set, so filling the controls does
    // not apply their values again.
    connect(m_btnLock, &QAbstractButton::clicked, this, [this] { btnLockClick(); });
    connect(m_edOpacity, &QLineEdit::textChanged, this, [this] { edOpacityChange(); });
    connect(m_cmbOperation, &QComboBox::currentIndexChanged, this, [this] { cmbOperationChange(); });

    // The list and the views.
    connect(m_list, &LayerListView::layerSelectionChanged, this, [this] {
        UpdateOperationAndOpacityControls();
        m_window.UpdateButtonStatus();
    });
    // Passing -1 to the caption update is the form every handler in this file uses.
    connect(m_list, &LayerListView::layerVisibilityToggled, this,
            [this] { m_window.UpdatePageCaptionAndHint(-1); });
    connect(m_list, &LayerListView::listChanged, this, [this] {
        UpdateLabelNoLayers();
        m_window.UpdateButtonStatus();
    });
    connect(&window, &EditorWindow::activePageChanged, this, [this] { attachActiveView(); });
    connect(&window, &EditorWindow::variantsChanged, this, [this] { attachActiveView(); });
    // A change of version row is queued and then merged by scheduleRefresh, so the refresh runs
    // after the switch has settled.
    if (auto* versions = window.findChild<QListWidget*>(QStringLiteral("lbVersions")))
        connect(
            versions, &QListWidget::currentRowChanged, this, [this] { scheduleRefresh(); },
            Qt::QueuedConnection);
    // The combo's signals are blocked while its item texts are replaced, so cmbOperationChange
    // cannot run from this.
    connect(&window, &EditorWindow::interfaceTranslated, this, [this] {
        m_lblOpacity->setText(TranslateString("Opacity"));
        m_btnConvert->setText(TranslateString("Unlock"));
        const QSignalBlocker block(m_cmbOperation);
        for (int i = 0; i < int(blendOps().size()); ++i)
            m_cmbOperation->setItemText(i,
                                        TranslateString(QLatin1String(blendOps()[size_t(i)].layerCaption)));
        UpdateOperationAndOpacityControls();
        m_list->refresh();
    });

    // Shows the view that is active when the panel is built.
    attachActiveView();
}

// Finds the panel by the object name the constructor sets, among the window's direct children
// only.
LayerPanel* LayerPanel::of(EditorWindow& window) {
    return window.findChild<LayerPanel*>(QStringLiteral("LayerPanel"), Qt::FindDirectChildrenOnly);
}

// ---- views -----------------------------------------------------------------------------------

void LayerPanel::connectView(VariantView* view) {
    // The property marks a view as connected, so repeated calls from every attach add no duplicate
    // connections.
    if (!view || view->property("kestrovaLayerPanel").toBool())
        return;
    view->setProperty("kestrovaLayerPanel", true);
    // The QPointer lets an event that arrives after the view is gone be dropped.
    connect(view, &VariantView::layerNotify, this,
            [this, v = QPointer<VariantView>(view)](int index, LayerEvent event) {
                if (v)
                    ImageEnViewLayerNotifyEx(*v, index, event);
            });
    // Only image changes of the attached view lead to a refresh; other views are watched for their
    // Show and key events.
    connect(view, &VariantView::imageChanged, this, [this, view] {
        if (view == m_view)
            scheduleRefresh();
    });
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

// Connects all variant views of the current page, so their layer events reach the panel before
// they become active.
void LayerPanel::connectViewsOfActivePage() {
    if (!m_window.pgcEditor())
        return;
    for (VariantView* v : m_window.variantViews(m_window.pgcEditor()->currentIndex()))
        connectView(v);
}

// When the active view changed, the list is given the new view and the empty label is rechecked;
// otherwise the list only refreshes. The controls update in both cases.
void LayerPanel::attachActiveView() {
    connectViewsOfActivePage();
    VariantView* active = m_window.ActiveImageEnView();
    connectView(active);
    if (active != m_view) {
        m_view = active;
        m_list->setVariantView(active);
        UpdateLabelNoLayers();
    } else {
        m_list->refresh();
    }
    UpdateOperationAndOpacityControls();
}

// Any number of calls before the zero-delay timer fires collapse into one refreshNow. Example:
// three image changes during one stroke step give one refresh.
void LayerPanel::scheduleRefresh() {
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] { refreshNow(); });
}

void LayerPanel::refreshNow() {
    // The flag is cleared first, so a change that arrives during the refresh schedules another.
    m_refreshPending = false;
    const bool switched = m_window.ActiveImageEnView() != m_view;
    attachActiveView();
    // After a switch, setVariantView has already rebuilt the list. Only on the same view do the
    // thumbnails need to render again.
    if (!switched)
        m_list->layerModel()->contentChanged();
}

bool LayerPanel::eventFilter(QObject* watched, QEvent* event) {
    // A view being shown means another variant came to the front; the event is not consumed.
    if (event->type() == QEvent::Show && qobject_cast<VariantView*>(watched)) {
        scheduleRefresh(); // another variant of the page came to the front
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    VariantView* view = m_window.ActiveImageEnView();
    // Only plain arrow presses on the active view or its viewport count. The keypad flag is masked
    // out so keypad arrows count, while Shift or Ctrl arrows pass through.
    if (!view || (watched != view && watched != view->viewport()) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    int dx = 0, dy = 0;
    switch (key->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        return false;
    }
    const QRect dirty = moveSelectedLayers(view->document(), dx, dy, TranslateString("Move Layer"));
    // An empty rectangle means no layer moved; the key is then left to the view.
    if (dirty.isEmpty())
        return false;
    view->documentChanged(dirty);
    m_window.UpdatePageCaptionAndHint(-1);
    m_window.UpdateButtonStatus();
    // Consuming the key keeps the view from also acting on the same arrow press.
    return true;
}

// ---- operations ------------------------------------------------------------------------------

void LayerPanel::afterStackChange() {
    VariantView* view = m_window.ActiveImageEnView();
    if (!view)
        return;
    view->documentChanged();
    m_list->refresh();
    UpdateOperationAndOpacityControls();
    UpdateLabelNoLayers();
    m_window.UpdatePageCaptionAndHint(-1);
    m_window.UpdateStatusCaption(false);
    m_window.UpdateButtonStatus();
}

void LayerPanel::btnLayerAddClick() {
    VariantView* view = m_window.ActiveImageEnView();
    if (!view)
        return;
    PositionCard* card = PositionCard::of(m_window);
    // Grips follow the Position card's checkbox, or are on when no card exists. A negative index
    // means no layer was added.
    if (addLayer(view->document(), card ? card->transformGrips() : true, TranslateString("Add Layer")) >= 0)
        afterStackChange();
}

void LayerPanel::btnLayerRemoveClick() {
    VariantView* view = m_window.ActiveImageEnView();
    if (view && removeSelectedLayers(view->document(), TranslateString("Remove Layer")))
        afterStackChange();
}

void LayerPanel::ActionLayerDuplicateExecute() {
    VariantView* view = m_window.ActiveImageEnView();
    if (view && duplicateSelectedLayers(view->document(), TranslateString("Duplicate Layer")))
        afterStackChange();
}

void LayerPanel::btnLayerGroupClick() {
    VariantView* view = m_window.ActiveImageEnView();
    // A result of 0 means nothing was grouped, so nothing is refreshed.
    if (view && groupSelectedLayers(view->document(), TranslateString("Group Layers")) != 0)
        afterStackChange();
}

void LayerPanel::btnLayerUngroupClick() {
    VariantView* view = m_window.ActiveImageEnView();
    if (view && ungroupSelectedLayers(view->document(), TranslateString("Ungroup Layers")))
        afterStackChange();
}

void LayerPanel::btnLockClick() {
    VariantView* view = m_window.ActiveImageEnView();
    if (!view)
        return;
    // m_lockShowsLock comes from the current layer and applies to every selected layer. Example:
    // the current layer is locked, so the button offers Unlock and passes false.
    setSelectedLayersLocked(view->document(), m_lockShowsLock);
    // Only the overlay repaints here, not the document.
    view->overlayChanged();
    UpdateOperationAndOpacityControls();
    m_list->refresh();
    m_window.UpdatePageCaptionAndHint(-1);
}

void LayerPanel::ActionConvertBackgroundToLayerExecute() {
    VariantView* view = m_window.ActiveImageEnView();
    if (view && convertBackgroundToLayer(view->document(), TranslateString("Convert Background to Layer")))
        afterStackChange();
}

void LayerPanel::edOpacityChange() {
    VariantView* view = m_window.ActiveImageEnView();
    // Skipped while the controls are being filled and when the stack has no current layer.
    if (m_skipChange || !view || view->document().layers().currentIndex() < 0)
        return;
    // Partial or out-of-range text such as "" or "150" is not applied; the field snaps to its
    // bounds when it is left.
    if (!ValueIsValid(m_edOpacity, 0, 100))
        return;
    const int v = parseCardInteger(m_edOpacity->text()).value_or(0);
    // The percent becomes a fraction of one for every selected layer. Example: "75" gives 0.75.
    const QRect dirty = setSelectedLayersOpacity(view->document(), v / 100.0);
    if (!dirty.isEmpty()) {
        view->documentChanged(dirty);
        m_window.UpdatePageCaptionAndHint(-1);
    }
}

void LayerPanel::cmbOperationChange() {
    VariantView* view = m_window.ActiveImageEnView();
    const int index = m_cmbOperation->currentIndex();
    // Skipped while the controls are filled and while the combo has no current item.
    if (m_skipChange || !view || index < 0)
        return;
    const QRect dirty = setSelectedLayersOperation(view->document(), blendOpFromIndex(index));
    if (!dirty.isEmpty()) {
        view->documentChanged(dirty);
        m_window.UpdatePageCaptionAndHint(-1);
    }
}

// ---- controls --------------------------------------------------------------------------------

void LayerPanel::updateLockButton(bool currentLocked) {
    // Records what a click does next: lock when the current layer is unlocked, unlock when it is
    // locked.
    m_lockShowsLock = !currentLocked;
    // Image sets: lock / lock_inactive / lock_active and the unlock ones, from the icon theme.
    QIcon icon = currentLocked ? themed({"object-unlocked", "unlock"}) : themed({"object-locked", "lock"});
    m_btnLock->setIcon(icon);
    m_btnLock->setText(TranslateString(currentLocked ? "Unlock" : "Lock"));
    m_btnLock->setProperty("lockImage", currentLocked ? "unlock" : "lock");
}

void LayerPanel::UpdateOperationAndOpacityControls() {
    VariantView* view = m_window.ActiveImageEnView();
    Layer* current = view ? view->document().layers().current() : nullptr;
    // With no view or no current layer, all six controls are disabled and nothing else changes.
    if (!current) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_cmbOperation, m_edOpacity, m_lblOpacity, m_sbOpacity,
                                                          m_btnLock, m_btnConvert})
            w->setEnabled(false);
        return;
    }
    const int index = view->document().layers().currentIndex();
    // Set around the writes so that the combo and field signals fall into handlers that return
    // early.
    m_skipChange = true;
    m_cmbOperation->setCurrentIndex(int(current->properties().operation));
    // Not while the user types into it: the value there is already the one being applied.
    const int percent = int(std::lround(current->properties().opacity * 100));
    if (!m_edOpacity->hasFocus() || parseCardInteger(m_edOpacity->text()) != percent)
        m_edOpacity->setText(QString::number(percent));
    m_skipChange = false;
    // Path layers take no blend mode or opacity.
    const bool path = isPath(current);
    m_cmbOperation->setEnabled(!path);
    m_edOpacity->setEnabled(!path);
    m_lblOpacity->setEnabled(!path);
    m_sbOpacity->setEnabled(!path);
    m_btnLock->setEnabled(true);
    m_btnConvert->setEnabled(true);
    // Layers above the background show blend and lock. The background (index 0) shows the convert
    // card, has no blend mode or lock and keeps its opacity field, even when it is a path.
    if (index > 0) {
        m_cards->setCurrentWidget(m_cardOperationAndLock);
    } else {
        m_cmbOperation->setEnabled(false);
        m_edOpacity->setEnabled(true);
        m_lblOpacity->setEnabled(true);
        m_sbOpacity->setEnabled(true);
        m_btnLock->setEnabled(false);
        m_cards->setCurrentWidget(m_cardConvert);
    }
    updateLockButton(current->properties().locked);
}

void LayerPanel::UpdateLabelNoLayers() {
    // Visible only when the model has no rows.
    if (m_lblNoLayers)
        m_lblNoLayers->setVisible(m_list->layerModel()->rowCount() == 0);
}

// ---- layer events ----------------------------------------------------------------------------

void LayerPanel::pressCursorTool() {
    // A presser set by the tool framework takes over, and the default below is skipped entirely.
    if (m_pressCursorTool) {
        m_pressCursorTool();
        return;
    }
    if (auto* cursor = m_window.findChild<QAbstractButton*>(QStringLiteral("btnCursorTool"))) {
        if (!cursor->isChecked()) {
            // A disabled button is only checked, so it shows as pressed without running its
            // handler.
            if (cursor->isEnabled())
                cursor->click(); // runs the tool's handler
            else
                cursor->setChecked(true);
        }
    }
    if (PositionCard* card = PositionCard::of(m_window))
        card->show();
}

void LayerPanel::ImageEnViewLayerNotifyEx(VariantView& view, int layerIndex, LayerEvent event) {
    switch (event) {
    case LayerEvent::Selected:
        // Selecting a layer above the background switches to the cursor tool with move, resize and
        // rotate interaction.
        if (layerIndex > 0) {
            // The event comes from inside the view's interaction: configuring the view now would
            // replace that interaction while it runs, so the tool switch waits for the next pass.
            QTimer::singleShot(0, this, [this, v = QPointer<VariantView>(&view)] {
                if (!v)
                    return;
                pressCursorTool();
                const MouseInteractLayers wanted = MouseInteractLayerItem::MoveLayers |
                                                   MouseInteractLayerItem::ResizeLayers |
                                                   MouseInteractLayerItem::RotateLayers;
                // Set only when different, so a view already in that mode is not reconfigured.
                if (v->mouseInteractLayers() != wanted)
                    v->setMouseInteractLayers(wanted);
            });
        }
        break;
    case LayerEvent::Moved:
    case LayerEvent::Resized:
    case LayerEvent::Rotated:
    case LayerEvent::Edited:
    case LayerEvent::Created:
    case LayerEvent::MovedPoint:
    case LayerEvent::Arranged:
    case LayerEvent::Removed:
    case LayerEvent::EditedProps:
        // Changes on the background mark the document modified only for EditedProps; changes to
        // any other layer always do.
        if (layerIndex > 0 || event == LayerEvent::EditedProps) {
            view.document().setModified(true);
            m_window.UpdatePageCaptionAndHint(-1);
        }
        break;
    case LayerEvent::DblClicked:
        break; // the vector tools choose their tool (their own handler)
    }
    // Events of views other than the attached one stop here, after the modified flag and tool
    // switch.
    if (&view != m_view)
        return;
    if (event == LayerEvent::Selected) {
        m_list->syncSelection();
        UpdateOperationAndOpacityControls();
        if (m_btnRemove)
            m_btnRemove->setEnabled(view.document().layers().currentIndex() > 0);
        m_window.UpdateButtonStatus();
    } else {
        // Every other event of the attached view, double clicks included, leads to one merged
        // refresh.
        scheduleRefresh();
    }
}

// ---- new layers ------------------------------------------------------------------------------

void ImageEnViewNewLayer(EditorWindow& window, VariantView& view, int layerIndex, bool presetEffects) {
    // Grips follow the Position card's checkbox, or are on when there is no card. The panel's
    // controls refresh only when a panel is installed.
    PositionCard* card = PositionCard::of(window);
    applyNewLayerDefaults(view.document(), layerIndex, card ? card->transformGrips() : true, presetEffects);
    if (LayerPanel* panel = LayerPanel::of(window))
        panel->UpdateOperationAndOpacityControls();
}

void installLayerPanel(EditorWindow& window) {
    // Both objects are children of the window and are found again by their of() functions.
    new PositionCard(window);
    new LayerPanel(window);
}

} // namespace kestrova
