/*
 * Builds the Position card page (tabCardPosition): buttons that align the selected layers or space
 * them with equal gaps, snap to grid with a cell size, transform grips, lock aspect ratio and a
 * grid of buttons that forward to Layer menu transform actions. Each control handler writes both
 * the active view's live setting and the document's settings. load() copies the view's state into
 * the controls under m_skipChange, then reruns the handlers so the view and the settings take the
 * card's values. Align and equal gaps change the document through layer operations and then call
 * afterLayerChange.
 */
#include "layers/position_card.h"

#include "widgets/numeric_edit.h"

#include "engine/document/document.h"
#include "services/editor_window.h"
#include "services/translation/translator.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

namespace kestrova {

namespace {

// Bounds of a valid cell size, for typed text and for a loaded value; the default is used when the
// view or settings give none.
constexpr int kMinCellSize = 5;
constexpr int kMaxCellSize = 100000000;
constexpr int kDefaultCellSize = 10;

struct AlignButton {
    const char* name;
    const char* hint;
    LayerAlign align;
};

// In the order they stand on the card.
const AlignButton kAlignButtons[] = {
    {"SpeedButton44", KTR("Align Left Edges"), LayerAlign::LeftEdges},
    {"SpeedButton43", KTR("Center Horizontally"), LayerAlign::VerticalCenters},
    {"SpeedButton45", KTR("Align Right Edges"), LayerAlign::RightEdges},
    {"SpeedButton46", KTR("Align Top Edges"), LayerAlign::TopEdges},
    {"SpeedButton47", KTR("Center Vertically"), LayerAlign::HorizontalCenters},
    {"SpeedButton48", KTR("Align Bottom Edges"), LayerAlign::BottomEdges},
};

struct TransformButton {
    const char* name;
    const char* action;
};

// Placed in rows of five in this order, so ten buttons make two rows.
const TransformButton kTransformButtons[] = {
    {"btnRotateLeft", "ActionLayerTransform_Rotate90Back"},
    {"btnRotateRight", "ActionLayerTransform_Rotate90"},
    {"btnRotateEdit", "ActionLayerTransform_RotateSetAngle"},
    {"btnFlipHor", "ActionLayerTransform_FlipHorizontally"},
    {"btnFlipVert", "ActionLayerTransform_FlipVertically"},
    {"btnRoundCorners", "ActionLayerTransform_RoundCorners"},
    {"btnPerspective", "ActionLayerTransform_Perspective"},
    {"btnWarp", "ActionLayerTransform_Warp"},
    {"btnCrop", "ActionLayerTransform_Crop"},
    {"btnResize", "ActionLayerTransform_Resize"},
};

// An icon button; the window gives it its icon from its icon table by object name.
QToolButton* iconButton(const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(18, 18));
    return b;
}

// The English text stays in "hintText"; the tooltip, accessible name and text take its
// translation.
void setHint(QAbstractButton* b, const QString& english) {
    b->setProperty("hintText", english);
    b->setToolTip(TranslateString(english));
    b->setAccessibleName(TranslateString(english));
    b->setText(TranslateString(english)); // shown only while the button has no icon
}

QWidget* findCardPage(EditorWindow& window) {
    return window.findChild<QWidget*>(QStringLiteral("tabCardPosition"));
}

} // namespace

// The card is a child of the window, found again by of() through this object name.
PositionCard::PositionCard(EditorWindow& window) : QObject(&window), m_window(window) {
    setObjectName(QStringLiteral("PositionCard"));
    QWidget* page = findCardPage(window);
    if (!page) {
        page = new QWidget(&window);
        page->setObjectName(QStringLiteral("tabCardPosition"));
    }
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto* alignRow = new QHBoxLayout;
    auto* alignLabel = new QLabel(TranslateString("Align to:"), page);
    alignLabel->setObjectName(QStringLiteral("Label92"));
    alignRow->addWidget(alignLabel);
    m_cmbLayersAlign = new QComboBox(page);
    m_cmbLayersAlign->setObjectName(QStringLiteral("cmbLayersAlign"));
    m_cmbLayersAlign->addItems({TranslateString("Selection"), TranslateString("Canvas")});
    // Index 1 is "Canvas", the index alignToCanvas tests.
    m_cmbLayersAlign->setCurrentIndex(1);
    m_cmbLayersAlign->setAccessibleName(TranslateString("Align to:"));
    alignLabel->setBuddy(m_cmbLayersAlign);
    alignRow->addWidget(m_cmbLayersAlign, 1);
    layout->addLayout(alignRow);
    connect(m_cmbLayersAlign, &QComboBox::currentIndexChanged, this,
            [this] { m_window.UpdateButtonStatus(); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(1);
    for (const AlignButton& spec : kAlignButtons) {
        QToolButton* b = iconButton(spec.name, page);
        setHint(b, QLatin1String(spec.hint));
        const LayerAlign a = spec.align;
        const QString caption = QLatin1String(spec.hint);
        // The align value and English caption are captured by value, so each button keeps its own
        // pair.
        connect(b, &QToolButton::clicked, this, [this, a, caption] { align(a, TranslateString(caption)); });
        buttons->addWidget(b);
        window.setControlWorking(QLatin1String(spec.name));
    }
    buttons->addSpacing(6);
    // SpeedButton49 spaces vertically and SpeedButton50 horizontally.
    for (const auto& [name, vertical] :
         {std::pair{"SpeedButton49", true}, std::pair{"SpeedButton50", false}}) {
        QToolButton* b = iconButton(name, page);
        setHint(b, QStringLiteral("Equal Gaps"));
        const bool v = vertical;
        connect(b, &QToolButton::clicked, this, [this, v] { equalGapsClick(v); });
        buttons->addWidget(b);
        window.setControlWorking(QLatin1String(name));
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_chSnapToGrid = new QCheckBox(TranslateString("Snap to Grid"), page);
    m_chSnapToGrid->setObjectName(QStringLiteral("chSnapToGrid"));
    layout->addWidget(m_chSnapToGrid);
    auto* cellRow = new QHBoxLayout;
    auto* cellLabel = new QLabel(TranslateString("Cell Size:"), page);
    cellLabel->setObjectName(QStringLiteral("Label99"));
    cellRow->addWidget(cellLabel);
    // A numeric card field: the tool framework snaps it to its bounds when it is left.
    m_edCellSize = new QLineEdit(QString::number(kDefaultCellSize), page);
    m_edCellSize->setObjectName(QStringLiteral("EdCellSize"));
    m_edCellSize->setAccessibleName(TranslateString("Cell Size"));
    cellLabel->setBuddy(m_edCellSize);
    cellRow->addWidget(m_edCellSize, 1);
    // Its pop-up slider (5..100) is attached by the window's wiring of the subsystems.
    auto* sbCellSize = iconButton("sbCellSize", page);
    sbCellSize->setProperty("hintText", QStringLiteral("Cell Size"));
    cellRow->addWidget(sbCellSize);
    layout->addLayout(cellRow);

    m_chTransformGrips = new QCheckBox(TranslateString("Transform Grips"), page);
    m_chTransformGrips->setObjectName(QStringLiteral("chTransformGrips"));
    // Checked before the handlers are connected, so building the card changes no layer.
    m_chTransformGrips->setChecked(true);
    layout->addWidget(m_chTransformGrips);
    m_chLockAspectRatio = new QCheckBox(TranslateString("Lock Aspect Ratio"), page);
    m_chLockAspectRatio->setObjectName(QStringLiteral("chLockAspectRatio"));
    layout->addWidget(m_chLockAspectRatio);

    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    int k = 0;
    for (const TransformButton& spec : kTransformButtons) {
        QToolButton* b = iconButton(spec.name, page);
        // Row-major placement. Example: the eighth button (k = 7) goes to row 1, column 2.
        grid->addWidget(b, k / 5, k % 5);
        bindTransformButton(b, spec.action);
        ++k;
    }
    layout->addLayout(grid);
    layout->addStretch(1);

    // Connected after all initial values are set, so building the card runs no handler.
    connect(m_chSnapToGrid, &QCheckBox::toggled, this, [this] { chSnapToGridClick(); });
    connect(m_edCellSize, &QLineEdit::textChanged, this, [this] { EdCellSizeChange(); });
    connect(m_chTransformGrips, &QCheckBox::toggled, this, [this] { chTransformGripsClick(); });
    connect(m_chLockAspectRatio, &QCheckBox::toggled, this, [this] { chLockAspectRatioClick(); });
    for (const char* name :
         {"cmbLayersAlign", "chSnapToGrid", "EdCellSize", "chTransformGrips", "chLockAspectRatio"})
        window.setControlWorking(QLatin1String(name));

    // The labels are captured by pointer because only these two are not members.
    connect(&window, &EditorWindow::interfaceTranslated, this, [this, alignLabel, cellLabel] {
        alignLabel->setText(TranslateString("Align to:"));
        cellLabel->setText(TranslateString("Cell Size:"));
        m_edCellSize->setAccessibleName(TranslateString("Cell Size"));
        m_cmbLayersAlign->setAccessibleName(TranslateString("Align to:"));
        m_cmbLayersAlign->setItemText(0, TranslateString("Selection"));
        m_cmbLayersAlign->setItemText(1, TranslateString("Canvas"));
        m_chSnapToGrid->setText(TranslateString("Snap to Grid"));
        m_chTransformGrips->setText(TranslateString("Transform Grips"));
        m_chLockAspectRatio->setText(TranslateString("Lock Aspect Ratio"));
    });
}

PositionCard* PositionCard::of(EditorWindow& window) {
    return window.findChild<PositionCard*>(QStringLiteral("PositionCard"), Qt::FindDirectChildrenOnly);
}

// A transform button runs its Layer menu action and carries its caption as hint. It counts as
// working once its action is (the action is enabled only when a handler is connected), so it
// stays disabled, saying why, while no handler exists.
void PositionCard::bindTransformButton(QAbstractButton* button, const char* actionName) {
    // Without the named action the button gets no text, hint or click handler.
    QAction* action = m_window.action(QLatin1String(actionName));
    if (!action)
        return;
    const QString name = button->objectName();
    // The caption is the action's text without its '&' mnemonic markers.
    auto caption = [action] {
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        return text;
    };
    auto sync = [this, button, action, name, caption] {
        button->setToolTip(caption());
        button->setAccessibleName(caption());
        button->setText(caption()); // shown only while the button has no icon
        // Once the action is enabled, the button is marked working. A button not marked working is
        // disabled, and its tooltip says why.
        if (action->isEnabled())
            m_window.setControlWorking(name);
        if (!m_window.isControlWorking(name)) {
            button->setEnabled(false);
            button->setToolTip(caption() + '\n' + TranslateString("This command is not available yet."));
        }
    };
    button->setProperty("hintText", caption());
    sync();
    // Rerun whenever the action changes or the interface is translated, so the caption and state
    // follow it.
    connect(action, &QAction::changed, button, sync);
    connect(&m_window, &EditorWindow::interfaceTranslated, button, sync);
    // The click checks the action's state again before triggering it.
    connect(button, &QAbstractButton::clicked, action, [action] {
        if (action->isEnabled())
            action->trigger();
    });
}

bool PositionCard::transformGrips() const {
    // Read by the layer panel when it adds a layer and by the defaults of new layers.
    return m_chTransformGrips->isChecked();
}

bool PositionCard::alignToCanvas() const {
    return m_cmbLayersAlign->currentIndex() == 1;
}

void PositionCard::show() {
    // The page is shown in pcControls when that is a stack or tab widget; otherwise nothing
    // changes.
    QWidget* page = findCardPage(m_window);
    QWidget* controls = m_window.findChild<QWidget*>(QStringLiteral("pcControls"));
    if (auto* stack = qobject_cast<QStackedWidget*>(controls))
        stack->setCurrentWidget(page);
    else if (auto* tabs = qobject_cast<QTabWidget*>(controls))
        tabs->setCurrentWidget(page);
}

void PositionCard::load() {
    VariantView* view = m_window.ActiveImageEnView();
    if (!view)
        return;
    // Set while the controls are written so that their toggled and textChanged handlers return
    // early.
    m_skipChange = true;
    const LayerStack& layers = view->document().layers();
    m_chLockAspectRatio->setChecked(view->layersResizeAspectRatio());
    // With fewer than two layers, grips are shown as on. Otherwise the first layer above the
    // background stands for the rest.
    m_chTransformGrips->setChecked(layers.count() < 2 || layers.at(1).properties().visibleBox);
    m_chSnapToGrid->setChecked(view->layersSnap());
    // The view never holds a distance below 1; the settings of a variant may say 0.
    int distance = view->layersSnapDistance();
    // A zero from either the view or the settings gives the default 10; the result is then kept
    // within 5..100000000. Example: a distance of 3 is shown as 5.
    if (distance <= 0 || view->document().settings().snapDistance <= 0)
        distance = kDefaultCellSize;
    m_edCellSize->setText(QString::number(std::clamp(distance, kMinCellSize, kMaxCellSize)));
    m_skipChange = false;
    // Run with the flag cleared, so the view and the document settings take the values the card
    // now shows. The grips handler is not rerun.
    chLockAspectRatioClick();
    chSnapToGridClick();
    EdCellSizeChange();
    show();
}

void PositionCard::chLockAspectRatioClick() {
    VariantView* view = m_window.ActiveImageEnView();
    if (m_skipChange || !view)
        return;
    const bool always = m_chLockAspectRatio->isChecked();
    // Both the view's resize behaviour and the document's setting follow the box.
    view->setLayersResizeAspectRatio(always);
    view->document().settings().aspectRatioMode =
        always ? AspectRatioMode::Always : AspectRatioMode::Disabled;
}

void PositionCard::chSnapToGridClick() {
    VariantView* view = m_window.ActiveImageEnView();
    if (m_skipChange || !view)
        return;
    const bool on = m_chSnapToGrid->isChecked();
    // Invalid text in the size field falls back to the view's current distance.
    const int cell = cellSize(*view);
    view->setLayersSnap(on, cell);
    view->document().settings().snapToGrid = on;
    view->document().settings().snapDistance = cell;
    // Repaints only the overlay.
    view->overlayChanged();
    m_window.UpdateButtonStatus(); // the cell size follows the box
}

int PositionCard::cellSize(const VariantView& view) const {
    // Example: "3" is below 5, and "abc" does not parse, so both give the view's distance.
    const std::optional<int> v = parseCardInteger(m_edCellSize->text());
    return v && *v >= kMinCellSize && *v <= kMaxCellSize ? *v : view.layersSnapDistance();
}

void PositionCard::EdCellSizeChange() {
    VariantView* view = m_window.ActiveImageEnView();
    if (m_skipChange || !view)
        return;
    // Partial or out-of-range text is not applied while typing.
    if (!ValueIsValid(m_edCellSize, kMinCellSize, kMaxCellSize))
        return;
    const int v = cellSize(*view);
    // The snap keeps its current on or off state; only the distance changes.
    view->setLayersSnap(view->layersSnap(), v);
    view->document().settings().snapDistance = v;
}

void PositionCard::chTransformGripsClick() {
    VariantView* view = m_window.ActiveImageEnView();
    if (m_skipChange || !view)
        return;
    LayerStack& layers = view->document().layers();
    // Starts at 1, so the background's grips are never changed.
    for (int i = 1; i < layers.count(); ++i)
        layers.at(i).properties().visibleBox = m_chTransformGrips->isChecked();
    view->overlayChanged();
}

void PositionCard::align(LayerAlign how, const QString& caption) {
    VariantView* view = m_window.ActiveImageEnView();
    // An align operation that reports no change leads to no repaint or modified flag.
    if (!view || !alignSelectedLayers(view->document(), how, alignToCanvas(), caption))
        return;
    afterLayerChange();
}

void PositionCard::equalGapsClick(bool vertical) {
    VariantView* view = m_window.ActiveImageEnView();
    if (!view || !equalGaps(view->document(), vertical, alignToCanvas(), TranslateString("Equal Gaps")))
        return;
    afterLayerChange();
}

void PositionCard::afterLayerChange() {
    // Reached only right after align or equalGapsClick found an active view and changed its
    // document.
    VariantView* view = m_window.ActiveImageEnView();
    view->document().setModified(true);
    view->documentChanged();
    m_window.UpdatePageCaptionAndHint(-1);
    m_window.UpdateButtonStatus();
}

void loadPositionCard(EditorWindow& window) {
    // Does nothing when no card is installed.
    if (PositionCard* card = PositionCard::of(window))
        card->load();
}

} // namespace kestrova
