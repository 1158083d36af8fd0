/*
 * Builds the setting cards for the clone, heal and retouch painting tools and registers each tool
 * with the tool framework. Each card edit stores its value in the window's ToolState and then
 * copies it into the active view's painting tools, so nothing happens while no view is active. The
 * retouch card is driven by the retouchTypes() table, whose row index serves as the type number,
 * the tool-list index and the page index of the per-type settings stack. The heal and retouch
 * tools share one RetouchParams on the view, so each tool's armView or applyChanges sets the mode,
 * shape and other shared fields before its strokes run.
 */
#include "tools/painting/retouch_cards.h"

#include "services/editor_window.h"
#include "services/translation/translator.h"
#include "tools/card_form.h"
#include "tools/card_texts.h"
#include "tools/tool_framework.h"
#include "widgets/interactions/paint_interaction.h"
#include "widgets/variant_view.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace kestrova {

namespace {

using S = ToolState;

// One parameter of a retouch type: its edit and what it sets on the retouch tool.
struct RetouchParam {
    NumericParam edit;
    // Converts the stored integer into the retouch tool's units, sometimes scaling it: a stored
    // smudge blur of 25 becomes 2.5, and an auto-sharpen rate of 40 becomes 0.4.
    void (*apply)(RetouchParams& p, int v);
    bool atLeastOne = false; // the tool takes max(v, 1): a stored value below 1 is raised to 1
};

// One retouch type. Its index in the table is the value kept in fCurrentRetouchType and the index
// of both its list item and its settings page.
struct RetouchTypeRow {
    const char* name; // list item
    const char* card; // sub-card objectName
    RetouchMode mode;
    std::vector<RetouchParam> params;
};

// The table is built once, on first call, and shared afterwards. The row order must match the list
// order, because indexes are used rather than names. Several rows can use the same RetouchMode:
// Lightening and Darkening differ only in the sign their apply gives the brightness, for example a
// stored 30 becomes +30 or -30.
const std::array<RetouchTypeRow, kRetouchTypeCount>& retouchTypes() {
    using P = RetouchParams;
    static const std::array<RetouchTypeRow, kRetouchTypeCount> rows = {{
        {KTR("Smudge"), "CardRetouch_Smudge", RetouchMode::Smudge,
         {{{"edtRetouch_SmudgePressure", KTR("Pressure (0..20):"), &S::fCurrentRetouch_SmudgePressure, 0, 20,
            PopupKind::Slider, 0, 20, "sbRetouch_SmudgePressure"},
           [](P& p, int v) { p.smudgePressure = v; }},
          {{"edtRetouch_SmudgeBlur", KTR("Blur (0..50):"), &S::fCurrentRetouch_SmudgeBlur, 0, 50, PopupKind::Slider, 0,
            50, "sbRetouch_SmudgeBlur"},
           [](P& p, int v) { p.smudgeBlur = v / 10.0; }}}},
        {KTR("Blur"), "CardRetouch_Blur", RetouchMode::Blur,
         {{{"edtRetouch_BlurRadius", KTR("Blur (>0):"), &S::fCurrentRetouch_BlurRadius, 1, 10000, PopupKind::Slider, 1,
            50, "sbRetouch_BlurRadius"},
           [](P& p, int v) { p.blurRadius = std::max(v, 1) / 10.0; }, true}}},
        {KTR("Motion Blur"), "CardRetouch_MotionBlur", RetouchMode::MotionBlur,
         {{{"edtRetouch_MotionBlurAngle", KTR("Angle:"), &S::fCurrentRetouch_MotionBlurAngle, -10000, 10000,
            PopupKind::Slider, 0, 365, "sbRetouch_MotionBlurAngle"},
           [](P& p, int v) { p.motionBlurAngle = v; }},
          {{"edtRetouch_MotionBlurRadius", KTR("Radius (>0):"), &S::fCurrentRetouch_MotionBlurRadius, 1, 50,
            PopupKind::Slider, 1, 50, "sbRetouch_MotionBlurRadius"},
           [](P& p, int v) { p.motionBlurRadius = std::max(v, 1); }, true},
          {{"edtRetouch_MotionBlurSigma", KTR("Sigma (>0):"), &S::fCurrentRetouch_MotionBlurSigma, 1, 10000,
            PopupKind::Slider, 1, 100, "sbRetouch_MotionBlurSigma"},
           [](P& p, int v) { p.motionBlurSigma = v; }}}},
        {KTR("Auto Sharpness"), "CardRetouch_AutoSharpness", RetouchMode::AutoSharpen,
         {{{"edtRetouch_AutosharpenIntensity", KTR("Intencity (0..100):"), &S::fCurrentRetouch_AutosharpenIntensity, 0,
            100, PopupKind::Slider, 0, 100, "sbRetouch_AutosharpenIntensity"},
           [](P& p, int v) { p.autoSharpenIntensity = v; }},
          {{"edtRetouch_AutoSharpenRate", KTR("Rate (0..100):"), &S::fCurrentRetouch_AutoSharpenRate, 0, 100,
            PopupKind::Slider, 0, 100, "sbRetouch_AutoSharpenRate"},
           [](P& p, int v) { p.autoSharpenRate = v / 100.0; }}}},
        {KTR("Sharpen"), "CardRetouch_Sharpen", RetouchMode::Sharpen,
         {{{"edtRetouch_SharpenIntensity", KTR("Intencity (1..100):"), &S::fCurrentRetouch_SharpenIntensity, 1, 100,
            PopupKind::Slider, 1, 100, "sbRetouch_SharpenIntensity"},
           [](P& p, int v) { p.sharpenIntensity = std::max(v, 1); }, true},
          {{"edtRetouch_SharpenNeighbourhood", KTR("Neibourhood (>0):"), &S::fCurrentRetouch_SharpenNeighbourhood, 1,
            10000, PopupKind::Slider, 1, 50, "sbRetouch_SharpenNeighbourhood"},
           [](P& p, int v) { p.sharpenNeighbourhood = v; }}}},
        {KTR("Unsharpen"), "CardRetouch_Unsharpen", RetouchMode::Unsharpen,
         {{{"edtRetouch_UnsharpenAmount", KTR("Amount (0..50):"), &S::fCurrentRetouch_UnsharpenAmount, 0, 50,
            PopupKind::Slider, 0, 50, "sbRetouch_UnsharpenAmount"},
           [](P& p, int v) { p.unsharpenAmount = v / 10.0; }},
          {{"edtRetouch_UnsharpenThreshold", KTR("Threshold (0..100):"), &S::fCurrentRetouch_UnsharpenThreshold, 0,
            100, PopupKind::Slider, 0, 100, "sbRetouch_UnsharpenThreshold"},
           [](P& p, int v) { p.unsharpenThreshold = v / 100.0; }},
          {{"edtRetouch_UnsharpenRadius", KTR("Radius (>0):"), &S::fCurrentRetouch_UnsharpenRadius, 1, 100000,
            PopupKind::Slider, 1, 100, "sbRetouch_UnsharpenRadius"},
           [](P& p, int v) { p.unsharpenRadius = v; }}}},
        {KTR("Smooth"), "CardRetouch_Smooth", RetouchMode::Smooth,
         {{{"edtRetouch_SmoothRadius", KTR("Radius (>0):"), &S::fCurrentRetouch_SmoothRadius, 1, 100000,
            PopupKind::Slider, 1, 50, "sbRetouch_SmoothRadius"},
           [](P& p, int v) { p.smoothRadius = std::max(v, 1); }, true}}},
        {KTR("Pixelize"), "CardRetouch_Pixelize", RetouchMode::Pixelize,
         {{{"edtRetouch_PixelizeBlockSize", KTR("Block Size (>0):"), &S::fCurrentRetouch_PixelizeBlockSize, 1, 100000,
            PopupKind::Slider, 1, 100, "sbRetouch_PixelizeBlockSize"},
           [](P& p, int v) { p.pixelizeBlockSize = std::max(v, 1); }, true}}},
        {KTR("Lightening"), "CardRetouch_Lightening", RetouchMode::Brightness,
         {{{"edtRetouch_BrightnessUp", KTR("Value (0..255):"), &S::fCurrentRetouch_BrightnessAdjustment_Up, 0, 255,
            PopupKind::Slider, 0, 255, "sbRetouch_BrightnessUp"},
           [](P& p, int v) { p.brightnessAdjustment = v; }}}},
        {KTR("Darkening"), "CardRetouch_Darkening", RetouchMode::Brightness,
         {{{"edtRetouch_BrightnessDown", KTR("Value (0..255):"), &S::fCurrentRetouch_BrightnessAdjustment_Down, 0, 255,
            PopupKind::Slider, 0, 255, "sbRetouch_BrightnessDown"},
           [](P& p, int v) { p.brightnessAdjustment = -v; }}}},
        {KTR("Colorizing"), "CardRetouch_Colorizing", RetouchMode::Saturation,
         {{{"edtRetouch_SaturationUp", KTR("Value (0..100):"), &S::fCurrentRetouch_SaturationAmount_Up, 0, 100,
            PopupKind::Slider, 0, 100, "sbRetouch_SaturationUp"},
           [](P& p, int v) { p.saturationAmount = v; }}}},
        {KTR("Decolorizing"), "CardRetouch_Decolorizing", RetouchMode::Saturation,
         {{{"edtRetouch_SaturationDown", KTR("Value (0..100):"), &S::fCurrentRetouch_SaturationAmount_Down, 0, 100,
            PopupKind::Slider, 0, 100, "sbRetouch_SaturationDown"},
           [](P& p, int v) { p.saturationAmount = -v; }}}},
        {KTR("Wave"), "CardRetouch_Wave", RetouchMode::Wave,
         {{{"edtRetouch_WaveAmplitude", KTR("Amplitude (>0):"), &S::fCurrentRetouch_WaveAmplitude, 1, 10000,
            PopupKind::Slider, 1, 100, "sbRetouch_WaveAmplitude"},
           [](P& p, int v) { p.waveAmplitude = std::max(v, 1); }, true},
          {{"edtRetouch_WavePhase", KTR("Phase (0..359):"), &S::fCurrentRetouch_WavePhase, 0, 359, PopupKind::Slider, 0,
            359, "sbRetouch_WavePhase"},
           [](P& p, int v) { p.wavePhase = v; }},
          {{"edtRetouch_WaveLength", KTR("Length (>0):"), &S::fCurrentRetouch_WaveLength, 1, 100000, PopupKind::Slider,
            0, 100, "sbRetouch_WaveLength"},
           [](P& p, int v) { p.waveLength = v; }}}},
    }};
    return rows;
}



// Maps a shape-list index to a brush shape: 1 gives Rectangle, 2 gives RoundRectangle, and 0 or
// any other value gives Circle.
BrushShape shapeOf(int index) {
    return index == 1 ? BrushShape::Rectangle : index == 2 ? BrushShape::RoundRectangle : BrushShape::Circle;
}


} // namespace

// Builds all three cards here. registerTools later hands these card widgets and forms to the
// framework, so it must run after construction.
RetouchCards::RetouchCards(ToolFramework& framework) : m_framework(framework) {
    buildCloneCard();
    buildHealCard();
    buildRetouchCard();
}

RetouchCards::~RetouchCards() = default;

// Returns null when no image view is active. Every handler below checks for that and then does
// nothing.
VariantView* RetouchCards::view() const {
    return m_framework.window().ActiveImageEnView();
}

// ---- clone ------------------------------------------------------------------------------------

void RetouchCards::buildCloneCard() {
    m_cloneCard = newToolCard("TabCardCloneTool");
    m_cloneForm = std::make_unique<CardForm>(m_framework, newCardPage("panClone", m_cloneCard));
    CardForm& f = *m_cloneForm;
    // Reads width, height and feathering back from the tool state, not from the handler's
    // argument, so one lambda can serve the size pair and the feathering edit.
    auto refresh = [this] {
        if (VariantView* v = view()) {
            CloneToolSettings& c = v->paintTools().clone;
            const ToolState& s = m_framework.window().toolState();
            c.width = s.fCurrentCloneWidth;
            c.height = s.fCurrentCloneHeight;
            c.feather = s.fCurrentCloneFeathering;
            v->overlayChanged();
        }
    };
    // Changing the shape first ends any cloning in progress, so a stroke never continues with a
    // source taken under the old shape.
    f.addCombo("cmbCloneShape", KTR("Shape:"), {KTR("Circle"), KTR("Rectangle")}, &S::fCurrentCloneShape, [this](int shape) {
        if (VariantView* v = view()) {
            cancelCloning(*v);
            v->paintTools().clone.shape = shape == 1 ? BrushShape::Rectangle : BrushShape::Circle;
            v->overlayChanged();
        }
    });
    f.addSizePair({"edtCloneWidth", KTR("Width:"), &S::fCurrentCloneWidth, 1, 100000, PopupKind::Size},
                  {"edtCloneHeight", KTR("Height:"), &S::fCurrentCloneHeight, 1, 100000, PopupKind::Size},
                  "sbCloneSize", refresh);
    f.addNumeric({"edtCloneFeathering", KTR("Feathering:"), &S::fCurrentCloneFeathering, 0, 100000, PopupKind::Slider, 0,
                  50, "sbCloneFeathering"},
                 [refresh](int) { refresh(); });
    // The Finish button starts disabled and is enabled only through the cloningChanged connection
    // made in watchCloning.
    m_finish = new QPushButton(m_cloneCard);
    m_finish->setObjectName("btnFinish3");
    setCardText(m_framework.window(), m_finish, KTR("Finish"));
    m_finish->setEnabled(false);
    f.addWide(m_finish);
    connect(m_finish, &QPushButton::clicked, this, [this] { btnFinish3Click(); });
    static_cast<QVBoxLayout*>(m_cloneCard->layout())->addStretch(1);
}

// Ends the current cloning without undoing it, then disables Finish until the view reports cloning
// again.
void RetouchCards::btnFinish3Click() {
    if (VariantView* v = view()) {
        cancelCloning(*v); // the strokes made stay; only the source is let go
        v->overlayChanged();
        // The signal is emitted on the view itself, so anything connected to imageChanged reacts
        // as it would to an edit.
        emit v->imageChanged(); // the window refreshes the history list
    }
    m_finish->setEnabled(false);
}

// Only one view drives the Finish button at a time. Dropping the earlier view's connection first
// stops a view that is no longer active from toggling the button.
void RetouchCards::watchCloning(VariantView& v) {
    if (m_watched)
        disconnect(m_watched, &VariantView::cloningChanged, this, nullptr);
    m_watched = &v;
    connect(&v, &VariantView::cloningChanged, this, [this](bool active) { m_finish->setEnabled(active); });
}

// ---- heal -------------------------------------------------------------------------------------

void RetouchCards::buildHealCard() {
    m_healCard = newToolCard("tabCardHealingTool");
    m_healForm = std::make_unique<CardForm>(m_framework, newCardPage("panHealing", m_healCard));
    CardForm& f = *m_healForm;
    // The heal size is written into the shared RetouchParams width and height. These are the same
    // fields the retouch tool's tip sets, so whichever tool applies its settings last decides the
    // size.
    f.addSizePair({"edHealingWidth", KTR("Width:"), &S::fCurrentHealingWidth, 1, 100000, PopupKind::Size},
                  {"edHealingHeight", KTR("Height:"), &S::fCurrentHealingHeight, 1, 100000, PopupKind::Size},
                  "sbHealingSize", [this] {
                      if (VariantView* v = view()) {
                          v->paintTools().retouch.width = m_framework.window().toolState().fCurrentHealingWidth;
                          v->paintTools().retouch.height = m_framework.window().toolState().fCurrentHealingHeight;
                          v->overlayChanged();
                      }
                  });
    // Uses the value passed to the handler directly, with no redraw, because the range does not
    // change the drawn tip.
    f.addNumeric({"edHealingRange", KTR("Range:"), &S::fCurrentHealing_Range, 0, 10000, PopupKind::Slider, 1, 50,
                  "sbHealingRange"},
                 [this](int v) {
                     if (VariantView* w = view())
                         w->paintTools().retouch.inpaintRange = v;
                 });
    // Stores the raw list index here. The heal tool's armView clamps it to 0..1 when the tool is
    // armed.
    f.addCombo("cmbHealingMethod", KTR("Method:"), {KTR("Navier-Stokes"), KTR("Telea")}, &S::fCurrentHealingMethod,
               [this](int method) {
                   if (VariantView* v = view())
                       v->paintTools().retouch.inpaintMethod = method;
               });
    static_cast<QVBoxLayout*>(m_healCard->layout())->addStretch(1);
}

// ---- retouch ----------------------------------------------------------------------------------

void RetouchCards::buildRetouchCard() {
    m_retouchCard = newToolCard("tabCardRetouchTool");
    m_retouchForm = std::make_unique<CardForm>(m_framework, newCardPage("panRetouchCommon", m_retouchCard));
    CardForm& f = *m_retouchForm;
    // List items come from the table in row order, so the list index equals the type index.
    QStringList types;
    for (const RetouchTypeRow& row : retouchTypes())
        types << QString::fromLatin1(row.name);
    m_cmbRetouchTool = f.addCombo("cmbRetouchTool", KTR("Tool:"), types, &S::fCurrentRetouchType,
                                  [this](int) { cmbRetouchToolChange(); });
    // Copies the tip settings shared by all retouch types from the tool state, mapping the shape
    // through shapeOf, then redraws the overlay.
    auto applyTip = [this] {
        if (VariantView* v = view()) {
            const ToolState& s = m_framework.window().toolState();
            RetouchParams& r = v->paintTools().retouch;
            r.width = s.fCurrentRetouchWidth;
            r.height = s.fCurrentRetouchHeight;
            r.shape = shapeOf(s.fCurrentRetouchShape);
            r.feather = s.fCurrentRetouchFeathering;
            v->overlayChanged();
        }
    };
    f.addCombo("cmbRetouch_Shape", KTR("Shape:"), {KTR("Circle"), KTR("Rectangle")}, &S::fCurrentRetouchShape,
               [applyTip](int) { applyTip(); });
    f.addSizePair({"edtRetouch_Width", KTR("Width:"), &S::fCurrentRetouchWidth, 1, 100000, PopupKind::Size},
                  {"edtRetouch_Height", KTR("Height:"), &S::fCurrentRetouchHeight, 1, 100000, PopupKind::Size},
                  "sbRetouchSize", applyTip);
    f.addNumeric({"edtRetouch_Feathering", KTR("Feathering:"), &S::fCurrentRetouchFeathering, 0, 10000,
                  PopupKind::Slider, 0, 50, "sbRetouchFeathering"},
                 [applyTip](int) { applyTip(); });

    // One stacked page per table row, added in row order, so setCurrentIndex(type) shows that
    // type's edits.
    m_retouchSettings = new QStackedWidget(m_retouchCard);
    m_retouchSettings->setObjectName("CardPanelRetouchSettings");
    m_retouchCard->layout()->addWidget(m_retouchSettings);
    for (int type = 0; type < kRetouchTypeCount; ++type) {
        const RetouchTypeRow& row = retouchTypes()[size_t(type)];
        // setPage sends the following addNumeric calls onto this type's page, not the common
        // panel.
        f.setPage(newCardPage(row.card, m_retouchSettings));
        for (const RetouchParam& param : row.params)
            // Each edit applies its own value, while its type is the one in use (Lightening and
            // Darkening share the brightness, Colorizing and Decolorizing the saturation).
            f.addNumeric(param.edit, [this, type, apply = param.apply](int v) {
                VariantView* w = view();
                if (w && m_framework.window().toolState().fCurrentRetouchType == type)
                    apply(w->paintTools().retouch, v);
            });
    }
    static_cast<QVBoxLayout*>(m_retouchCard->layout())->addStretch(1);
}

// Pushes every parameter of one type, and then the common tip, into the view's RetouchParams. An
// out-of-range type is clamped to the first or last row. Values below 1 for atLeastOne parameters
// are written back into the tool state as 1, so the edits then show what the tool uses; for
// example, a stored blur radius of 0 becomes 1, giving a blurRadius of 0.1.
void RetouchCards::applyRetouchType(VariantView& v, int type) {
    ToolState& s = m_framework.window().toolState();
    const RetouchTypeRow& row = retouchTypes()[size_t(std::clamp(type, 0, kRetouchTypeCount - 1))];
    RetouchParams& r = v.paintTools().retouch;
    for (const RetouchParam& param : row.params) {
        // This is a reference into the tool state, so raising the value changes the stored setting
        // itself, not just the value passed to apply.
        int& stored = s.*param.edit.field;
        if (param.atLeastOne && stored < 1)
            stored = 1; // older settings may hold 0
        param.apply(r, stored);
    }
    // The mode is set after the parameters. Rows that share a mode, such as Colorizing and
    // Decolorizing, still end up with their own signed amount, because each applies only its own
    // parameter.
    r.mode = row.mode;
    r.height = s.fCurrentRetouchHeight;
    r.width = s.fCurrentRetouchWidth;
    r.shape = shapeOf(s.fCurrentRetouchShape);
    r.feather = s.fCurrentRetouchFeathering;
}

// Runs when the tool list changes and from the retouch tool's applyChanges. While the framework
// mutes change handlers, for instance during a form load, it leaves the type and page untouched.
void RetouchCards::cmbRetouchToolChange() {
    if (m_framework.changeHandlersMuted())
        return;
    // currentIndex is -1 when nothing is selected. The clamp turns that into type 0, so both the
    // stack index and the table lookup stay in range.
    const int type = std::clamp(m_cmbRetouchTool->currentIndex(), 0, kRetouchTypeCount - 1);
    m_framework.window().toolState().fCurrentRetouchType = type;
    m_retouchSettings->setCurrentIndex(type);
    if (VariantView* v = view())
        applyRetouchType(*v, type);
}

// ---- registration -----------------------------------------------------------------------------

void RetouchCards::registerTools() {
    // Each ToolSpec links a tool button and card name to this object's widgets and callbacks; the
    // framework takes ownership by move.
    ToolSpec clone;
    clone.button = "btnCloneTool";
    clone.card = "TabCardCloneTool";
    clone.caption = KTR("Clone");
    clone.cardWidget = m_cloneCard;
    // After loading, Finish is disabled again, because no cloning is active on entry.
    clone.load = [this] {
        m_cloneForm->load();
        m_finish->setEnabled(false);
    };
    // The hint is built and translated each time the view is configured, one line for each step of
    // the clone workflow.
    clone.viewConfig = [] {
        const QString hint = TranslateString(QStringLiteral("1. Click to select Cloning Source")) + QLatin1Char('\n') +
                             TranslateString(QStringLiteral("2. Click elsewhere to begin cloning")) +
                             QLatin1Char('\n') + TranslateString(QStringLiteral("3. Press ESC to end current cloning"));
        return paintingViewConfig(MouseInteractItem::CloneTool, hint);
    };
    // Arming a view drops any cloning left over on it and moves the Finish button's connection to
    // this view.
    clone.armView = [this](VariantView& v) {
        cancelCloning(v);
        watchCloning(v);
    };
    clone.applyChanges = [this] { m_cloneForm->applyAll(); };
    m_framework.registerTool(std::move(clone));

    ToolSpec heal;
    heal.button = "btnHealingTool";
    heal.card = "tabCardHealingTool";
    heal.caption = KTR("Heal");
    heal.cardWidget = m_healCard;
    heal.load = [this] { m_healForm->load(); };
    heal.viewConfig = [] { return paintingViewConfig(MouseInteractItem::RetouchTool); };
    // The heal tool reuses the retouch tool's parameters but forces inpainting with a rectangular,
    // unfeathered tip. This must be redone on arming, because the retouch tool writes its own
    // mode, shape and feathering into the same fields.
    heal.armView = [this](VariantView& v) {
        RetouchParams& r = v.paintTools().retouch;
        r.mode = RetouchMode::Inpaint;
        r.inpaintMethod = std::clamp(m_framework.window().toolState().fCurrentHealingMethod, 0, 1);
        r.shape = BrushShape::Rectangle;
        r.feather = 0;
    };
    heal.applyChanges = [this] { m_healForm->applyAll(); };
    m_framework.registerTool(std::move(heal));

    ToolSpec retouch;
    retouch.button = "btnRetouchTool";
    retouch.card = "tabCardRetouchTool";
    retouch.caption = KTR("Retouch");
    retouch.cardWidget = m_retouchCard;
    // The stack page is set from the stored type directly, because the list's change handler does
    // not run under muting.
    retouch.load = [this] {
        m_retouchForm->load();
        m_retouchSettings->setCurrentIndex(
            std::clamp(m_framework.window().toolState().fCurrentRetouchType, 0, kRetouchTypeCount - 1));
    };
    retouch.viewConfig = [] { return paintingViewConfig(MouseInteractItem::RetouchTool); };
    // The type is applied first, which stores fCurrentRetouchType and the mode. The per-parameter
    // handlers only act when their row's type equals the stored one, so applyAll then reaches the
    // current type's edits.
    retouch.applyChanges = [this] {
        cmbRetouchToolChange();
        m_retouchForm->applyAll();
    };
    m_framework.registerTool(std::move(retouch));
}

} // namespace kestrova
