/*
 * Builds the brush, pencil and eraser cards, registers those three painting tools (plus the
 * retouch tools, through RetouchCards) with the tool framework, and connects card edits to the
 * active view's paint tools. Each window has at most one PaintingTools object: a direct child
 * named "paintingTools" that owns the cards' forms. The free functions look it up by that name and
 * forward to it. Card values live in the window's ToolState. CardForm binds edits to ToolState
 * fields and calls back, and the callbacks copy values into VariantView::paintTools(). The brush
 * is rebuilt as a whole by brushFromToolState, while pencil and eraser edits set single fields.
 */
#include "tools/painting/painting_tools.h"

#include "engine/compose/blend_op.h"
#include "engine/document/document.h"
#include "engine/history/undo_store.h"
#include "engine/paint/path_brush.h"
#include "engine/document/vector_style.h"
#include "services/editor_window.h"
#include "services/translation/translator.h"
#include "tools/card_form.h"
#include "tools/card_texts.h"
#include "tools/color/color_button.h"
#include "tools/painting/brush_pictures.h"
#include "tools/painting/brush_settings.h"
#include "tools/painting/list_delegates.h"
#include "tools/painting/retouch_cards.h"
#include "tools/tool_framework.h"
#include "widgets/variant_view.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrova {

namespace {

using S = ToolState;

// The brush's render operations, in the order of the list (the first values of BlendOp).
const QStringList& operationItems() {
    // The order must match BlendOp, because the combo index is stored in fCurrentBrushOperation
    // and becomes BlendOp(index) after clamping.
    static const QStringList items = {
        KTR("Normal"),     KTR("Add"),        KTR("Sub"),        KTR("Div"),
        KTR("Mul"),        KTR("OR"),         KTR("AND"),        KTR("XOR"),
        KTR("MAX"),        KTR("MIN"),        KTR("Average"),    KTR("Screen"),
        KTR("Negation"),   KTR("Exclusion"),  KTR("Overlay"),    KTR("HardLight"),
        KTR("SoftLight"),  KTR("XFader"),     KTR("ColorEdge"),  KTR("ColorBurn"),
        KTR("InverseColorDodge"), KTR("InverseColorBurn"), KTR("SoftDodge"), KTR("SoftBurn"),
        KTR("Reflect"),    KTR("Glow"),       KTR("Freeze"),     KTR("Eat"),
        KTR("Subtractive"), KTR("Interpolation"), KTR("Stamp"),  KTR("Red"),
        KTR("Green"),      KTR("Blue"),       KTR("Hue"),        KTR("Saturation"),
        KTR("Color"),      KTR("Luminosity")};
    return items;
}




// The stack is appended to the parent's layout, so the parent must already have one.
QStackedWidget* newStack(const char* name, QWidget* parent) {
    auto* stack = new QStackedWidget(parent);
    stack->setObjectName(QString::fromLatin1(name));
    parent->layout()->addWidget(stack);
    return stack;
}

// Selects `name` in `combo`; when it is not there and the list is not empty, the first item,
// whose name is stored in `stored`. Change signals stay quiet.
void selectByName(QComboBox* combo, QString& stored) {
    // Blocking the signals keeps pictureListChange from writing the state or rebuilding the brush
    // while the selection is restored.
    const QSignalBlocker quiet(combo);
    const int index = combo->findData(stored, Qt::UserRole);
    if (index >= 0) {
        combo->setCurrentIndex(index);
        return;
    }
    if (combo->count() > 0) {
        combo->setCurrentIndex(0);
        // The fallback name is written back, so the state always names an existing item. With an
        // empty list, stored is left unchanged and the combo has no selection.
        stored = combo->itemData(0, Qt::UserRole).toString();
    }
}

// Constructed by installPaintingTools and parented to the window, so it lives as long as the
// window. The cards and RetouchCards are built before registerTools, because the ToolSpecs point
// at the card widgets and registerTools also registers the retouch tools.
class PaintingTools : public QObject {
public:
    explicit PaintingTools(ToolFramework& framework)
        : QObject(&framework.window()), m_window(framework.window()), m_framework(framework) {
        // This name is what paintingTools() searches for among the window's direct children.
        setObjectName("paintingTools");
        buildBrushCard();
        buildPencilCard();
        buildEraserCard();
        m_retouch = std::make_unique<RetouchCards>(framework);
        registerTools();
    }

    EditorWindow& window() { return m_window; }
    bool muted() const { return m_framework.changeHandlersMuted(); }
    VariantView* view() const { return m_window.ActiveImageEnView(); }
    ToolState& state() { return m_window.toolState(); }

    // ---- brush ----------------------------------------------------------------------------------
    void ApplyBrushSettings() {
        // Does nothing while handlers are muted or when there is no active view.
        if (muted())
            return;
        VariantView* v = view();
        if (!v)
            return;
        const std::optional<BrushParams> brush =
            brushFromToolState(state(), standardBrushPictures(), v->paintTools().brush);
        if (!brush)
            return; // a picture is missing: the brush stays as it was
        v->paintTools().brush = *brush;
        v->overlayChanged();
    }

    void cmbBrushTypeChange() {
        if (muted())
            return;
        // A combo index of -1 (no selection) is stored as type 0, Solid.
        const int type = std::max(0, m_cmbBrushType->currentIndex());
        state().fCurrentBrushType = type;
        // The order is: store the type first, then rebuild the brush from the state, then switch
        // the visible sub-card.
        ApplyBrushSettings();
        showBrushSubCard(type);
    }

    void showBrushSubCard(int type) {
        // Solid and spray share the solid page. Spray additionally shows the density page.
        QWidget* page = type == BrushTypeGradient ? m_cardBrushGradient
                        : type == BrushTypeTextured ? m_cardBrushTexture
                                                    : m_cardBrushSolid;
        m_brushPanel->setCurrentWidget(page);
        m_extraDensity->setVisible(type == BrushTypeSpray);
        const bool notSpray = type != BrushTypeSpray;
        // Spray always paints a circle, so the shape and angle controls are disabled for it.
        for (QWidget* w : m_shapeAndAngle)
            w->setEnabled(notSpray);
    }

    // The list's item changed (or, with none selected, the first is selected first).
    void pictureListChange(QComboBox* combo, QString S::*field) {
        if (muted())
            return;
        // When nothing is selected but items exist, the first item is selected silently, so this
        // handler is not re-entered.
        if (combo->currentIndex() < 0 && combo->count() > 0) {
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(0);
        }
        if (combo->currentIndex() >= 0)
            state().*field = combo->itemData(combo->currentIndex(), Qt::UserRole).toString();
        ApplyBrushSettings();
    }

    void PopulateComboboxWithBrushShapes() {
        QComboBox* combo = m_cmbBrushShape;
        const QSignalBlocker quiet(combo);
        combo->clear();
        // The built-in shapes come first. They are shown translated but stored by their
        // untranslated names, so isBuiltInBrushShape recognises them. Their thumbnails are the
        // pictures beside the program.
        const std::pair<const char*, const char*> builtIns[] = {
            {kBrushShapeCircle, "circle.jpg"}, {kBrushShapeRectangle, "rect.jpg"}, {kBrushShapeRoundRect, "roundrect.jpg"}};
        for (const auto& [name, file] : builtIns) {
            combo->addItem(TranslateString(QString::fromLatin1(name)), QString::fromLatin1(name));
            combo->setItemData(combo->count() - 1, builtInShapePicture(QString::fromLatin1(file)), kPicturePathRole);
        }
        // Records the index where file items begin: 3 for shapes, 0 for textures.
        combo->setProperty("fileItemsFrom", combo->count()); // the pictures' own names follow
        addPictures(combo, brushShapesFolder());
    }

    void PopulateComboboxWithBrushTextures() {
        QComboBox* combo = m_cmbexBrushTexture;
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->setProperty("fileItemsFrom", 0);
        addPictures(combo, brushTexturesFolder());
    }

    // Both the display text and the data are the file's base name. The path role holds the
    // resolved path used for thumbnails, or an empty string when brushPicturePath finds no file.
    static void addPictures(QComboBox* combo, const QString& folder) {
        for (const QString& name : brushPictureNames(folder)) {
            combo->addItem(name, name);
            combo->setItemData(combo->count() - 1, brushPicturePath(folder, name), kPicturePathRole);
        }
    }

    QToolButton* folderButton(const char* name, const QString& folder) {
        auto* button = new QToolButton;
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(QIcon::fromTheme(QStringLiteral("folder-open")));
        button->setAutoRaise(true);
        // The caption is set now and again on interfaceTranslated, so the tooltip and accessible
        // name follow the interface language.
        auto caption = [button] {
            button->setToolTip(TranslateString(QStringLiteral("Open Folder")));
            button->setAccessibleName(button->toolTip());
        };
        caption();
        connect(&m_window, &EditorWindow::interfaceTranslated, button, caption);
        connect(button, &QToolButton::clicked, this, [folder] {
            // The folder is created on click if it is missing, so there is always a folder to
            // open.
            QDir().mkpath(folder);
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        });
        return button;
    }

    void buildBrushCard() {
        m_brushCard = newToolCard("TabCardBrushTool");
        QWidget* top = newCardPage("panBrushCommon", m_brushCard);
        m_brushForm = std::make_unique<CardForm>(m_framework, top);
        CardForm& f = *m_brushForm;
        // These callbacks drop their value, because ApplyBrushSettings reads everything it needs
        // from ToolState.
        auto apply = [this](int) { ApplyBrushSettings(); };
        auto applyColour = [this](const QColor&) { ApplyBrushSettings(); };

        // The type and shape combos get no state field or callback from the form. Their handlers
        // are connected by hand further down.
        m_cmbBrushType = f.addCombo("cmbBrushType", KTR("Type:"),
                                    {KTR("Solid"), KTR("Gradient"), KTR("Spray"), KTR("Textured")}, nullptr, nullptr);
        m_cmbBrushShape = f.addCombo("_cmbBrushShape", KTR("Shape:"), {}, nullptr, nullptr);
        m_cmbBrushShape->setItemDelegate(new PictureItemDelegate(m_cmbBrushShape));
        m_cmbBrushShape->setIconSize(QSize(24, 24));
        QToolButton* shapesFolder = folderButton("SpeedButton60", brushShapesFolder());
        f.addBeside(m_cmbBrushShape, shapesFolder);
        // This list collects the controls that showBrushSubCard disables for spray; lastLabel is
        // the shape label.
        m_shapeAndAngle = {m_cmbBrushShape, f.lastLabel(), shapesFolder};

        f.addSizePair({"edtBrushWidth", KTR("Width:"), &S::fCurrentBrushWidth, 1, 100000, PopupKind::Size},
                      {"edtBrushHeight", KTR("Height:"), &S::fCurrentBrushHeight, 1, 100000, PopupKind::Size},
                      "SpeedButton62", [this] { ApplyBrushSettings(); });
        f.addNumeric({"edtBrushFeather", KTR("Feather:"), &S::fCurrentBrushFeather, 0, 10000, PopupKind::Slider, 0, 50,
                      "SpeedButton63"},
                     apply);
        f.addNumeric({"edtBrushAngle", KTR("Angle:"), &S::fCurrentBrushAngle, 0, 10000, PopupKind::Angle, 0, 360,
                      "SpeedButton61"},
                     apply);
        // The angle's label, edit and dropdown join the same list, because spray ignores the angle
        // too.
        m_shapeAndAngle << f.lastLabel() << top->findChild<QLineEdit*>("edtBrushAngle") << f.lastDropdown();
        f.addNumeric({"edtBrushTransparency", KTR("Opacity: "), &S::fCurrentBrushOpacity, 0, 100, PopupKind::Slider, 0,
                      100, "SpeedButton64"},
                     apply);
        f.addCombo("cmbBrushOperation", KTR("Operation:"), operationItems(), &S::fCurrentBrushOperation, apply);

        m_brushPanel = newStack("CardBrushFill", m_brushCard);
        m_cardBrushSolid = newCardPage("CardBrushSolid", m_brushPanel);
        // The solid page gets its own vertical layout, so the colour and density sub-pages stack
        // inside it.
        new QVBoxLayout(m_cardBrushSolid);
        m_cardBrushSolid->layout()->setContentsMargins(0, 0, 0, 0);
        QWidget* solidColour = newCardPage("panBrushSolidColor", m_cardBrushSolid);
        f.setPage(solidColour);
        f.addColour("btnBrushSolidColor", KTR("Color:"), &S::fCurrentBrushColor, applyColour);
        // The density page lives inside the solid page and is shown only for spray, by
        // showBrushSubCard.
        m_extraDensity = newCardPage("CardBrush_Extra_Dencity", m_cardBrushSolid);
        f.setPage(m_extraDensity);
        f.addNumeric({"edtBrushSprayDensity", KTR("Dencity:"), &S::fCurrentBrushSpray_Density, 0, 10000,
                      PopupKind::Slider, 0, 100, "SpeedButton65"},
                     apply);
        static_cast<QVBoxLayout*>(m_cardBrushSolid->layout())->addStretch(1);

        m_cardBrushGradient = newCardPage("CardBrushGradient", m_brushPanel);
        f.setPage(m_cardBrushGradient);
        QComboBox* gradient = f.addCombo("cmbBrushGradientType", KTR("Gradient:"), {}, &S::fCurrentBrushGradient_Type, apply);
        QStringList names;
        for (const char* n : gradientDirectionNames())
            names << QString::fromLatin1(n);
        setCardItems(m_window, gradient, names);
        // The delegate reads both gradient colours from the state on every paint, so the samples
        // always use the current colours.
        gradient->setItemDelegate(new GradientItemDelegate(
            [this] { return std::pair(state().fCurrentBrushGradient_Color1, state().fCurrentBrushGradient_Color2); },
            gradient));
        f.addColour("btnBrushGradientColor1", KTR("Color 1:"), &S::fCurrentBrushGradient_Color1, applyColour);
        f.addColour("btnBrushGradientColor2", KTR("Color 2:"), &S::fCurrentBrushGradient_Color2, applyColour);

        m_cardBrushTexture = newCardPage("CardBrushTexture", m_brushPanel);
        f.setPage(m_cardBrushTexture);
        m_cmbexBrushTexture = f.addCombo("cmbexBrushTexture", KTR("Texture:"), {}, nullptr, nullptr);
        m_cmbexBrushTexture->setItemDelegate(new PictureItemDelegate(m_cmbexBrushTexture));
        f.addBeside(m_cmbexBrushTexture, folderButton("SpeedButton59", brushTexturesFolder()));
        f.addNumeric({"edtBrushTextureStep", KTR("Step:"), &S::fCurrentBrushTexture_Step, 0, 10000, PopupKind::Slider,
                      0, 100, "SpeedButton66"},
                     apply);
        f.addColour("btnBrushTextureColor", KTR("Color:"), &S::fCurrentBrushColor, applyColour);
        static_cast<QVBoxLayout*>(m_brushCard->layout())->addStretch(1);

        // The lists' own handlers (the form's apply list holds the edits, colours and operation).
        disconnect(m_cmbBrushType, &QComboBox::currentIndexChanged, nullptr, nullptr);
        disconnect(m_cmbBrushShape, &QComboBox::currentIndexChanged, nullptr, nullptr);
        disconnect(m_cmbexBrushTexture, &QComboBox::currentIndexChanged, nullptr, nullptr);
        connect(m_cmbBrushType, &QComboBox::currentIndexChanged, this, [this] { cmbBrushTypeChange(); });
        connect(m_cmbBrushShape, &QComboBox::currentIndexChanged, this,
                [this] { pictureListChange(m_cmbBrushShape, &S::fCurrentBrushShape_Name); });
        connect(m_cmbexBrushTexture, &QComboBox::currentIndexChanged, this,
                [this] { pictureListChange(m_cmbexBrushTexture, &S::fCurrentBrushTexture_Name); });
        // The gradient samples follow the two colours.
        for (const char* name : {"btnBrushGradientColor1", "btnBrushGradientColor2"})
            connect(m_cardBrushGradient->findChild<ColorButton*>(name), &ColorButton::colorChanged, gradient,
                    [gradient] { gradient->update(); });

        // The lists are filled last, once all widgets exist. Their signals are blocked while they
        // are filled.
        PopulateComboboxWithBrushShapes();
        PopulateComboboxWithBrushTextures();
    }

    void loadBrushCard() {
        // The form's edits load first. Then the type and lists are set with signals blocked, and
        // the sub-card is shown explicitly because no change handler runs.
        m_brushForm->load();
        const QSignalBlocker quiet(m_cmbBrushType);
        // The type is clamped to the four entries 0–3 of cmbBrushType.
        m_cmbBrushType->setCurrentIndex(std::clamp(state().fCurrentBrushType, 0, 3));
        selectByName(m_cmbBrushShape, state().fCurrentBrushShape_Name);
        selectByName(m_cmbexBrushTexture, state().fCurrentBrushTexture_Name);
        showBrushSubCard(m_cmbBrushType->currentIndex());
    }

    // ---- pencil ---------------------------------------------------------------------------------
    void buildPencilCard() {
        m_pencilCard = newToolCard("tabCardPencilTool");
        m_pencilForm = std::make_unique<CardForm>(m_framework, newCardPage("panPencil", m_pencilCard));
        // Size edits only set brushSize. The pencil's tip itself is rebuilt from the state by
        // armPencil.
        m_pencilForm->addNumeric({"edtPencilSize", KTR("Size:"), &S::fCurrentPencilSize, 1, 10000, PopupKind::Slider, 1,
                                  100, "SpeedButton67"},
                                 [this](int v) {
                                     if (VariantView* w = view()) {
                                         w->paintTools().brushSize = v;
                                         w->overlayChanged();
                                     }
                                 });
        // A colour change sets the brush colour in place, without rebuilding the brush.
        m_pencilForm->addColour("btnPencilColor", KTR("Color:"), &S::fCurrentBrushColor, [this](const QColor& c) {
            if (VariantView* w = view())
                w->paintTools().brush.colour = c;
        });
        static_cast<QVBoxLayout*>(m_pencilCard->layout())->addStretch(1);
    }

    void armPencil(VariantView& v) {
        // The brush is replaced with the pencil's fixed square tip, and brushSize gets the same
        // size, clamped to at least 1.
        v.paintTools().brush = pencilBrush(state(), v.paintTools().brush);
        v.paintTools().brushSize = std::max(1, state().fCurrentPencilSize);
        v.paintTools().brushCaption = KTR("Pencil");
    }

    // ---- eraser ---------------------------------------------------------------------------------
    void buildEraserCard() {
        m_eraserCard = newToolCard("tabCardEraserTool");
        m_eraserForm = std::make_unique<CardForm>(m_framework, newCardPage("panEraserCommon", m_eraserCard));
        CardForm& f = *m_eraserForm;
        // Each type change runs cmbEraserTypeChange, which updates the fill and switches the type
        // panel.
        m_cmbEraserType = f.addCombo("cmbEraserType", KTR("Type:"), {KTR("Standard Eraser"), KTR("Background Eraser")},
                                     &S::fCurrentEraserType, [this](int) { cmbEraserTypeChange(); });
        f.addCombo("cmbEraserShape", KTR("Shape:"), {KTR("Circle"), KTR("Rectangle")}, &S::fCurrentEraserShape,
                   [this](int shape) {
                       if (VariantView* v = view()) {
                           // Index 1 is Rectangle; any other index gives Circle.
                           v->paintTools().brush.shape = shape == 1 ? BrushShape::Rectangle : BrushShape::Circle;
                           v->overlayChanged();
                       }
                   });
        f.addSizePair({"edtEraserWidth", KTR("Width:"), &S::fCurrentEraserWidth, 1, 100000, PopupKind::Size},
                      {"edtEraserHeight", KTR("Height:"), &S::fCurrentEraserHeight, 1, 100000, PopupKind::Size},
                      "SpeedButton68", [this] {
                          if (VariantView* v = view()) {
                              v->paintTools().brush.width = state().fCurrentEraserWidth;
                              v->paintTools().brush.height = state().fCurrentEraserHeight;
                              v->overlayChanged();
                          }
                      });
        m_eraserPanel = newStack("CardEraserType", m_eraserCard);
        m_cardEraserStandard = newCardPage("CardEraser_Standard", m_eraserPanel);
        f.setPage(m_cardEraserStandard);
        f.addNumeric({"edtEraserFeathering", KTR("Feathering:"), &S::fCurrentEraser_Standard_Feathering, 0, 100000,
                      PopupKind::Slider, 0, 50, "SpeedButton69"},
                     [this](int v) {
                         // Feathering reaches the brush only while the standard eraser (type 0) is
                         // chosen. The background eraser keeps the feather of 0 set by
                         // cmbEraserTypeChange.
                         if (state().fCurrentEraserType == 0)
                             if (VariantView* w = view())
                                 w->paintTools().brush.feather = v;
                     });
        m_cardEraserBackground = newCardPage("CardEraser_Background", m_eraserPanel);
        f.setPage(m_cardEraserBackground);
        f.addNumeric({"edtEraserTolerance", KTR("Tolerance:"), &S::fCurrentEraser_Smart_Tolerance, 0, 100,
                      PopupKind::Slider, 0, 100, "SpeedButton70"},
                     [this](int v) {
                         // For example, a tolerance of 35 becomes 0.35 and is written to both the
                         // chroma-key tolerance and the brush tolerance, but only for the
                         // background eraser.
                         if (state().fCurrentEraserType == 1)
                             if (VariantView* w = view()) {
                                 w->paintTools().chromaKeyTolerance = v / 100.0;
                                 w->paintTools().brush.tolerance = v / 100.0;
                             }
                     });
        f.setPage(newCardPage("panEraserTransparency", m_eraserCard));
        f.addNumeric({"edtEraserTransparency", KTR("Transparency: "), &S::fCurrentEraserTransparency, 0, 100,
                      PopupKind::Slider, 0, 100, "SpeedButton71"},
                     [this](int v) {
                         // For example, a card value of 100 sets eraserOpacity to 1.0.
                         if (VariantView* w = view())
                             w->paintTools().brush.eraserOpacity = v / 100.0;
                     });
        static_cast<QVBoxLayout*>(m_eraserCard->layout())->addStretch(1);
    }

    // Works from the type stored in ToolState. Type 1 selects SmartEraser with feather 0 and
    // tolerance = stored tolerance / 100; any other type selects Eraser with the standard
    // feathering.
    void cmbEraserTypeChange() {
        const int type = state().fCurrentEraserType;
        VariantView* v = view();
        if (v) {
            BrushParams& b = v->paintTools().brush;
            // The eraser colour is reset to white whenever a view exists, even when there is no
            // current layer.
            b.eraserColour = Qt::white;
            // Without a current layer the fill stays as it was; the card switches all the same.
            if (v->document().layers().current()) {
                if (type == 1) {
                    b.fill = BrushFill::SmartEraser;
                    b.feather = 0;
                    v->paintTools().chromaKeyTolerance = state().fCurrentEraser_Smart_Tolerance / 100.0;
                    b.tolerance = v->paintTools().chromaKeyTolerance;
                } else {
                    b.fill = BrushFill::Eraser;
                    b.feather = state().fCurrentEraser_Standard_Feathering;
                }
            }
        }
        // The panel switches even when there is no view.
        m_eraserPanel->setCurrentWidget(type == 1 ? m_cardEraserBackground : m_cardEraserStandard);
    }

    void armEraser(VariantView& v) {
        BrushParams& b = v.paintTools().brush;
        // Resets the fields the brush and pencil set. Shape, width, height, feather and fill are
        // not touched here.
        b.spacing = 25;
        b.opacity = 100;
        b.operation = BlendOp::Normal;
        b.angle = 0;
        b.picture = QImage();
        b.texture = QImage();
        v.paintTools().brushSize = 0;
        v.paintTools().brushCaption = KTR("Erase");
    }

    // ---- registration ---------------------------------------------------------------------------
    void registerTools() {
        // The registration order is brush, pencil, eraser, then the retouch tools.
        ToolSpec brush;
        brush.button = "btnBrushTool";
        brush.card = "TabCardBrushTool";
        brush.caption = KTR("Brush");
        brush.cardWidget = m_brushCard;
        brush.load = [this] { loadBrushCard(); };
        // All three painting tools use the same BrushTool view setup and differ only in armView.
        brush.viewConfig = [] { return paintingViewConfig(MouseInteractItem::BrushTool); };
        brush.armView = [](VariantView& v) {
            v.paintTools().brushSize = 0;
            v.paintTools().brushCaption = KTR("Brush");
        };
        // applyChanges reruns the type handler, which stores the type, rebuilds the brush and
        // shows the sub-card; it returns early when handlers are muted.
        brush.applyChanges = [this] { cmbBrushTypeChange(); };
        m_framework.registerTool(std::move(brush));

        ToolSpec pencil;
        pencil.button = "btnPencilTool";
        pencil.card = "tabCardPencilTool";
        pencil.caption = KTR("Pencil");
        pencil.cardWidget = m_pencilCard;
        pencil.load = [this] { m_pencilForm->load(); };
        pencil.viewConfig = [] { return paintingViewConfig(MouseInteractItem::BrushTool); };
        pencil.armView = [this](VariantView& v) { armPencil(v); };
        m_framework.registerTool(std::move(pencil));

        ToolSpec eraser;
        eraser.button = "btnEraserTool";
        eraser.card = "tabCardEraserTool";
        eraser.caption = KTR("Eraser");
        eraser.cardWidget = m_eraserCard;
        eraser.load = [this] { m_eraserForm->load(); };
        eraser.viewConfig = [] { return paintingViewConfig(MouseInteractItem::BrushTool); };
        eraser.armView = [this](VariantView& v) { armEraser(v); };
        // applyAll replays the eraser form's values through its callbacks.
        eraser.applyChanges = [this] { m_eraserForm->applyAll(); };
        m_framework.registerTool(std::move(eraser));

        m_retouch->registerTools();
    }

private:
    EditorWindow& m_window;
    ToolFramework& m_framework;

    QWidget* m_brushCard = nullptr;
    std::unique_ptr<CardForm> m_brushForm;
    QComboBox* m_cmbBrushType = nullptr;
    QComboBox* m_cmbBrushShape = nullptr;
    QComboBox* m_cmbexBrushTexture = nullptr;
    QStackedWidget* m_brushPanel = nullptr;
    QWidget* m_cardBrushSolid = nullptr;
    QWidget* m_cardBrushGradient = nullptr;
    QWidget* m_cardBrushTexture = nullptr;
    QWidget* m_extraDensity = nullptr;
    QList<QWidget*> m_shapeAndAngle;

    QWidget* m_pencilCard = nullptr;
    std::unique_ptr<CardForm> m_pencilForm;

    QWidget* m_eraserCard = nullptr;
    std::unique_ptr<CardForm> m_eraserForm;
    QComboBox* m_cmbEraserType = nullptr;
    QStackedWidget* m_eraserPanel = nullptr;
    QWidget* m_cardEraserStandard = nullptr;
    QWidget* m_cardEraserBackground = nullptr;

    std::unique_ptr<RetouchCards> m_retouch;
};

PaintingTools* paintingTools(EditorWindow& window) {
    // Only direct children are searched. The static_cast depends on PaintingTools being the object
    // that carries this name.
    return static_cast<PaintingTools*>(window.findChild<QObject*>("paintingTools", Qt::FindDirectChildrenOnly));
}

} // namespace

void installPaintingTools(EditorWindow& window) {
    // Does nothing without a framework, and creates nothing when the tools already exist, so a
    // second call adds no second instance.
    if (ToolFramework* framework = ToolFramework::of(window); framework && !paintingTools(window))
        new PaintingTools(*framework);
}

void ApplyBrushSettings(EditorWindow& window) {
    if (PaintingTools* tools = paintingTools(window))
        tools->ApplyBrushSettings();
}

void btnBrushAlongThePathClick(EditorWindow& window) {
    ToolFramework* framework = ToolFramework::of(window);
    // Selects the brush tool first, and stops if the framework cannot select it.
    if (!framework || !framework->selectTool(QStringLiteral("btnBrushTool")))
        return;
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    // Automatic cursors are turned on again in the active view.
    view->setAutoCursors(true);
    // The strokes change only the document; the window hears of them once, at the end.
    const int before = view->document().undoStore().undoCount();
    // A false LayerId means nothing was painted, and the method returns without notifying anyone.
    const LayerId painted = brushAlongPaths(view->document(), view->paintTools().brush, nullptr, QStringLiteral("Brush"));
    if (!painted)
        return;
    view->documentChanged();
    // Reports the painted layer as selected, identified by its index in the layer list.
    emit view->layerNotify(view->document().layers().indexOf(painted), LayerEvent::Selected);
    if (view->document().undoStore().undoCount() != before)
        emit view->imageChanged();
}

void PopulateComboboxWithBrushShapes(EditorWindow& window) {
    if (PaintingTools* tools = paintingTools(window))
        tools->PopulateComboboxWithBrushShapes();
}

void PopulateComboboxWithBrushTextures(EditorWindow& window) {
    if (PaintingTools* tools = paintingTools(window))
        tools->PopulateComboboxWithBrushTextures();
}

} // namespace kestrova
