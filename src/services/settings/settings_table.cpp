/*
 * Holds the single table that maps each stored setting name to its type, its ToolState member and
 * its default text, plus the conversions that the table relies on. The settings store walks
 * settingsTable() to load and save, applySettingDefaults walks the same array to seed every new
 * ToolState, and findSetting looks an entry up by name. Colours are kept as a BGR integer and
 * style flags as a three-character string. colorFromTColor, tColorFromColor and FontStyleFlags
 * convert between those forms and the Qt types the members use.
 */
#include "services/settings/settings_table.h"

namespace kestrova {

namespace {

// Entries are loaded, saved and defaulted in this order. Each entry's field alternative must match
// the member's C++ type, because every visitor picks its lambda by pointer type. SettingType only
// changes how an integer is read as bool and which entries the store writes specially. Names are
// compared case-sensitively, and findSetting returns the first of any duplicates. Integer and
// colour defaults are parsed with base 0, so they may be decimal or 0x hex, but a leading 0 on
// anything longer would be read as octal.
const SettingSpec kSettings[] = {
    {"window_x", SettingType::Integer, &ToolState::fWindowLeft, nullptr},
    {"window_y", SettingType::Integer, &ToolState::fWindowTop, nullptr},
    {"window_w", SettingType::Integer, &ToolState::fWindowWidth, nullptr},
    {"window_h", SettingType::Integer, &ToolState::fWindowHeight, nullptr},
    {"window_m", SettingType::OnOff, &ToolState::fWindowMaximized, nullptr},
    {"CurrentLanguage", SettingType::Language, std::monostate{}, nullptr},
    {"APIKey", SettingType::Secret, std::monostate{}, nullptr},
    {"background_normal", SettingType::Colour, &ToolState::fBackgroundColor_Normal, "0x242220"},
    {"background_fullscreen", SettingType::Colour, &ToolState::fBackgroundColor_FullScreen, "0"},
    {"zoomfilter", SettingType::Integer, &ToolState::fZoomFilter, "0"},
    {"SaveFile_RecentExtension", SettingType::String, &ToolState::fSaveFile_RecentExtension, ".jpg"},
    {"SaveFile_RecentFolder", SettingType::String, &ToolState::fSaveFile_RecentFolder, ""},
    {"OpenFile_RecentFolder", SettingType::String, &ToolState::fOpenFile_RecentFolder, ""},
    {"CurrentBrushType", SettingType::Integer, &ToolState::fCurrentBrushType, "0"},
    {"CurrentBrushColor", SettingType::Colour, &ToolState::fCurrentBrushColor, "0xFFFFFF"},
    {"CurrentBrushGradient_Color1", SettingType::Colour, &ToolState::fCurrentBrushGradient_Color1, "0xFFFFFF"},
    {"CurrentBrushGradient_Color2", SettingType::Colour, &ToolState::fCurrentBrushGradient_Color2, "0x00FFFF"},
    {"CurrentBrushTexture_Name", SettingType::String, &ToolState::fCurrentBrushTexture_Name, "blue-abstract-1"},
    {"CurrentBrushTexture_Step", SettingType::Integer, &ToolState::fCurrentBrushTexture_Step, "0"},
    {"CurrentBrushSpray_Density", SettingType::Integer, &ToolState::fCurrentBrushSpray_Density, "5"},
    {"CurrentBrushShape_Name", SettingType::String, &ToolState::fCurrentBrushShape_Name, "Circle"},
    {"CurrentBrushWidth", SettingType::Integer, &ToolState::fCurrentBrushWidth, "20"},
    {"CurrentBrushHeight", SettingType::Integer, &ToolState::fCurrentBrushHeight, "20"},
    {"CurrentBrushFeather", SettingType::Integer, &ToolState::fCurrentBrushFeather, "0"},
    {"CurrentBrushAngle", SettingType::Integer, &ToolState::fCurrentBrushAngle, "0"},
    {"CurrentBrushTransparency", SettingType::Integer, &ToolState::fCurrentBrushOpacity, "100"},
    {"CurrentBrushOperation", SettingType::Integer, &ToolState::fCurrentBrushOperation, "0"},
    {"CurrentRetouch_SmudgePressure", SettingType::Integer, &ToolState::fCurrentRetouch_SmudgePressure, "5"},
    {"CurrentRetouch_SmudgeBlur", SettingType::Integer, &ToolState::fCurrentRetouch_SmudgeBlur, "10"},
    {"CurrentRetouch_BlurRadius", SettingType::Integer, &ToolState::fCurrentRetouch_BlurRadius, "10"},
    {"CurrentRetouch_MotionBlurAngle", SettingType::Integer, &ToolState::fCurrentRetouch_MotionBlurAngle, "0"},
    {"CurrentRetouch_MotionBlurSigma", SettingType::Integer, &ToolState::fCurrentRetouch_MotionBlurSigma, "7"},
    {"CurrentRetouch_MotionBlurRadius", SettingType::Integer, &ToolState::fCurrentRetouch_MotionBlurRadius, "8"},
    {"CurrentRetouch_AutoSharpenRate", SettingType::Integer, &ToolState::fCurrentRetouch_AutoSharpenRate, "3"},
    {"CurrentRetouch_AutosharpenIntensity", SettingType::Integer, &ToolState::fCurrentRetouch_AutosharpenIntensity, "68"},
    {"CurrentRetouch_SharpenNeighbourhood", SettingType::Integer, &ToolState::fCurrentRetouch_SharpenNeighbourhood, "4"},
    {"CurrentRetouch_SharpenIntensity", SettingType::Integer, &ToolState::fCurrentRetouch_SharpenIntensity, "10"},
    {"CurrentRetouch_UnsharpenRadius", SettingType::Integer, &ToolState::fCurrentRetouch_UnsharpenRadius, "4"},
    {"CurrentRetouch_UnsharpenThreshold", SettingType::Integer, &ToolState::fCurrentRetouch_UnsharpenThreshold, "4"},
    {"CurrentRetouch_UnsharpenAmount", SettingType::Integer, &ToolState::fCurrentRetouch_UnsharpenAmount, "10"},
    {"CurrentRetouch_SmoothRadius", SettingType::Integer, &ToolState::fCurrentRetouch_SmoothRadius, "6"},
    {"CurrentRetouch_PixelizeBlockSize", SettingType::Integer, &ToolState::fCurrentRetouch_PixelizeBlockSize, "10"},
    {"CurrentRetouch_BrightnessAdjustment_Up", SettingType::Integer, &ToolState::fCurrentRetouch_BrightnessAdjustment_Up, "10"},
    {"CurrentRetouch_BrightnessAdjustment_Down", SettingType::Integer, &ToolState::fCurrentRetouch_BrightnessAdjustment_Down, "10"},
    {"CurrentRetouch_SaturationAmount_Up", SettingType::Integer, &ToolState::fCurrentRetouch_SaturationAmount_Up, "30"},
    {"CurrentRetouch_SaturationAmount_Down", SettingType::Integer, &ToolState::fCurrentRetouch_SaturationAmount_Down, "30"},
    {"CurrentRetouch_WaveLength", SettingType::Integer, &ToolState::fCurrentRetouch_WaveLength, "10"},
    {"CurrentRetouch_WavePhase", SettingType::Integer, &ToolState::fCurrentRetouch_WavePhase, "0"},
    {"CurrentRetouch_WaveAmplitude", SettingType::Integer, &ToolState::fCurrentRetouch_WaveAmplitude, "3"},
    {"CurrentRetouchType", SettingType::Integer, &ToolState::fCurrentRetouchType, "0"},
    {"CurrentRetouchHeight", SettingType::Integer, &ToolState::fCurrentRetouchHeight, "50"},
    {"CurrentRetouchWidth", SettingType::Integer, &ToolState::fCurrentRetouchWidth, "50"},
    {"CurrentRetouchShape", SettingType::Integer, &ToolState::fCurrentRetouchShape, "0"},
    {"CurrentRetouchFeathering", SettingType::Integer, &ToolState::fCurrentRetouchFeathering, "0"},
    {"CurrentPencilSize", SettingType::Integer, &ToolState::fCurrentPencilSize, "5"},
    {"CurrentCloneWidth", SettingType::Integer, &ToolState::fCurrentCloneWidth, "50"},
    {"CurrentCloneHeight", SettingType::Integer, &ToolState::fCurrentCloneHeight, "50"},
    {"CurrentCloneShape", SettingType::Integer, &ToolState::fCurrentCloneShape, "0"},
    {"CurrentCloneFeathering", SettingType::Integer, &ToolState::fCurrentCloneFeathering, "0"},
    {"CurrentEraser", SettingType::Integer, &ToolState::fCurrentEraserType, "0"},
    {"CurrentEraserShape", SettingType::Integer, &ToolState::fCurrentEraserShape, "0"},
    {"CurrentEraserWidth", SettingType::Integer, &ToolState::fCurrentEraserWidth, "50"},
    {"CurrentEraserHeight", SettingType::Integer, &ToolState::fCurrentEraserHeight, "50"},
    {"CurrentEraser_Standard_Feathering", SettingType::Integer, &ToolState::fCurrentEraser_Standard_Feathering, "0"},
    {"CurrentEraser_Smart_Tolerance", SettingType::Integer, &ToolState::fCurrentEraser_Smart_Tolerance, "25"},
    {"CurrentEraserTransparency", SettingType::Integer, &ToolState::fCurrentEraserTransparency, "100"},
    {"CurrentShape", SettingType::Integer, &ToolState::fCurrentShape, "4"},
    {"CurrentShapeBorderColor", SettingType::Colour, &ToolState::fCurrentShapeBorderColor, "0x0000FF"},
    {"CurrentShapeBorderWidth", SettingType::Integer, &ToolState::fCurrentShapeBorderWidth, "5"},
    {"CurrentShapeFill", SettingType::Boolean, &ToolState::fCurrentShapeFilledByColor, "false"},
    {"CurrentShapeFillColor1", SettingType::Colour, &ToolState::fCurrentShapeFillColor1, "0x0000FF"},
    {"CurrentShapeFillColor2", SettingType::Colour, &ToolState::fCurrentShapeFillColor2, "0x008000"},
    {"CurrentShapeGradient", SettingType::Integer, &ToolState::fCurrentShapeGradient, "0"},
    {"CurrentLineColor", SettingType::Colour, &ToolState::fCurrentLineColor, "0x0000FF"},
    {"CurrentLineWidth", SettingType::Integer, &ToolState::fCurrentLineWidth, "5"},
    {"CurrentLineStyle", SettingType::Integer, &ToolState::fCurrentLineStyle, "0"},
    {"CurrentLineStartShape", SettingType::Integer, &ToolState::fCurrentLineStartShape, "0"},
    {"CurrentLineEndShape", SettingType::Integer, &ToolState::fCurrentLineEndShape, "0"},
    {"CurrentLineCurve", SettingType::Integer, &ToolState::fCurrentLineCurveSize, "0"},
    {"CurrentLineShapeSize", SettingType::Integer, &ToolState::fCurrentLineShapeSize, "20"},
    {"CurrentPolylineInputMethod", SettingType::Integer, &ToolState::fCurrentPolylineInputMethod, "0"},
    {"CurrentPolylineFilled", SettingType::Boolean, &ToolState::fCurrentPolylineFilledByColor, "false"},
    {"CurrentPolylineClosed", SettingType::Boolean, &ToolState::fCurrentPolylineClosed, "false"},
    {"CurrentPolylineGradient", SettingType::Integer, &ToolState::fCurrentPolylineGradient, "0"},
    {"CurrentPolylineColor1", SettingType::Colour, &ToolState::fCurrentPolylineColor1, "0x0000FF"},
    {"CurrentPolylineColor2", SettingType::Colour, &ToolState::fCurrentPolylineColor2, "0x008000"},
    {"CurrentPolylineBorderWidth", SettingType::Integer, &ToolState::fCurrentPolylineBorderWidth, "5"},
    {"CurrentPolylineBorderColor", SettingType::Colour, &ToolState::fCurrentPolylineBorderColor, "0x0000FF"},
    {"CurrentPathClosed", SettingType::Boolean, &ToolState::fCurrentPathClosed, "false"},
    {"CurrentText_HeaderFontFilledByColor", SettingType::Boolean, &ToolState::fCurrentText_HeaderFontFilledByColor, "true"},
    {"CurrentText_HeaderFontName", SettingType::String, &ToolState::fCurrentText_HeaderFontName, "Arial"},
    {"CurrentText_HeaderFontSize", SettingType::Integer, &ToolState::fCurrentText_HeaderFontSize, "38"},
    {"CurrentText_HeaderFontColor1", SettingType::Colour, &ToolState::fCurrentText_HeaderFontColor1, "0x0000FF"},
    {"CurrentText_HeaderFontColor2", SettingType::Colour, &ToolState::fCurrentText_HeaderFontColor2, "0x008000"},
    {"CurrentText_HeaderFontGradient", SettingType::Integer, &ToolState::fCurrentText_HeaderFontGradient, "16"},
    {"CurrentText_HeaderFontStyle", SettingType::StyleFlags, &ToolState::fCurrentText_HeaderFontStyle, "000"},
    {"CurrentText_HeaderFontBorder", SettingType::Integer, &ToolState::fCurrentText_HeaderFontBorder, "5"},
    {"CurrentText_HeaderFontBorderColor", SettingType::Colour, &ToolState::fCurrentText_HeaderFontBorderColor, "0"},
    {"CurrentText_FormattedAlignment", SettingType::Integer, &ToolState::fCurrentText_FormattedAlignment, "0"},
    {"CurrentText_FormattedFontName", SettingType::String, &ToolState::fCurrentText_FormattedFontName, "Arial"},
    {"CurrentText_FormattedFontSize", SettingType::Integer, &ToolState::fCurrentText_FormattedFontSize, "38"},
    {"CurrentText_FormattedFontColor", SettingType::Colour, &ToolState::fCurrentText_FormattedFontColor, "0x0000FF"},
    {"CurrentText_FormattedFontStyle", SettingType::StyleFlags, &ToolState::fCurrentText_FormattedFontStyle, "000"},
    {"CurrentText_FormattedNumbering", SettingType::Integer, &ToolState::fCurrentText_FormattedNumbering, "0"},
    {"CurrentText_FormattedLineSpacing", SettingType::Integer, &ToolState::fCurrentText_FormattedLineSpacing, "0"},
    {"CurrentFillMode", SettingType::Integer, &ToolState::fCurrentFillMode, "0"},
    {"CurrentFillOpacityValue", SettingType::Integer, &ToolState::fCurrentFillOpacityValue, "50"},
    {"CurrentFillTolerance", SettingType::Integer, &ToolState::fCurrentFillTolerance, "0"},
    {"CurrentMeasure", SettingType::Integer, &ToolState::fCurrentMeasure, "0"},
    {"CurrentHorizon", SettingType::Integer, &ToolState::fCurrentHorizonType, "0"},
    {"CurrentHorizonAutoCrop", SettingType::Boolean, &ToolState::fCurrentHorizonAutoCrop, "true"},
    {"CurrentHorizonFill", SettingType::Boolean, &ToolState::fCurrentHorizonFill, "false"},
    {"CurrentHorizonFillColor", SettingType::Colour, &ToolState::fCurrentHorizonFillColor, "0xFFFFFF"},
    {"StayOnTop", SettingType::OnOff, &ToolState::fStayOnTop, "false"},
    {"CurrentShowRulers", SettingType::Boolean, &ToolState::fCurrentShowRulers, "false"},
    {"CurrentShowRulersUnits", SettingType::Integer, &ToolState::fCurrentShowRulersUnits, "0"},
    {"CurrentHealingWidth", SettingType::Integer, &ToolState::fCurrentHealingWidth, "20"},
    {"CurrentHealingHeight", SettingType::Integer, &ToolState::fCurrentHealingHeight, "20"},
    {"CurrentHealing_Range", SettingType::Integer, &ToolState::fCurrentHealing_Range, "4"},
    {"CurrentHealingMethod", SettingType::Integer, &ToolState::fCurrentHealingMethod, "1"},
    // How large a file may make the program's pictures (see ImageLimits); not in the menus.
    {"limit_max_side", SettingType::Integer, &ToolState::fLimitMaxSide, "65535"},
    {"limit_max_megapixels", SettingType::Integer, &ToolState::fLimitMaxMegapixels, "500"},
    {"limit_project_megapixels", SettingType::Integer, &ToolState::fLimitProjectMegapixels, "2000"},
};

// Same visitor helper as in the store; each copy lives in its own unnamed namespace, so the two do
// not clash at link time.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets Overloaded{lambda, lambda, ...} deduce its bases from the lambdas without spelled-out
// template arguments.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

// A view over the whole static array, valid for the life of the program.
std::span<const SettingSpec> settingsTable() {
    return kSettings;
}

// A linear scan with an exact, case-sensitive comparison against each Latin-1 name. Returns
// nullptr for an unknown name; a found pointer points into the static array and so stays valid.
const SettingSpec* findSetting(QStringView name) {
    for (const SettingSpec& spec : kSettings) {
        if (name == QLatin1String(spec.name))
            return &spec;
    }
    return nullptr;
}

void applySettingDefaults(ToolState& state) {
    for (const SettingSpec& spec : kSettings) {
        // Entries without a default (window placement, language, API key) are skipped, so their
        // members keep whatever ToolState's own initialisation gave them.
        if (!spec.defaultValue)
            continue;
        // The defaults are plain ASCII text, so Latin-1 decoding reproduces them exactly.
        const QString text = QString::fromLatin1(spec.defaultValue);
        // The monostate lambda only completes the visitor: the entries without a member also have
        // no default and never reach it. Integers use base 0, so "0x" reads as hex and plain
        // digits as decimal; a default that fails to parse becomes 0.
        std::visit(Overloaded{
                       [](std::monostate) {},
                       [&](int ToolState::*field) { state.*field = text.toInt(nullptr, 0); },
                       [&](bool ToolState::*field) {
                           // Only the exact text "true" gives true; "false", "1" or anything else
                           // gives false.
                           state.*field = text == QLatin1String("true");
                       },
                       [&](QString ToolState::*field) { state.*field = text; },
                       [&](QColor ToolState::*field) {
                           // Colour defaults go through the same BGR word as stored values, for
                           // example "0x123456" gives red 0x56, green 0x34 and blue 0x12.
                           state.*field = colorFromTColor(text.toUInt(nullptr, 0));
                       },
                       [&](FontStyleFlags ToolState::*field) {
                           // A default of "000" clears all three flags.
                           state.*field = FontStyleFlags::fromString(text);
                       },
                   },
                   spec.field);
    }
}

FontStyleFlags FontStyleFlags::fromString(QStringView text) {
    // A position past the end of the text counts as not set, so "1" means bold only and an empty
    // text means none. Any character other than '1' also counts as not set.
    const auto isSet = [&](qsizetype i) { return i < text.size() && text[i] == u'1'; };
    // Positions 0, 1 and 2 initialise the struct's first three members in declaration order.
    return {isSet(0), isSet(1), isSet(2)};
}

QString FontStyleFlags::toString() const {
    // Always exactly three characters in the order bold, italic, underline, so fromString reads it
    // back unchanged: italic alone gives "010".
    QString text;
    text += bold ? u'1' : u'0';
    text += italic ? u'1' : u'0';
    text += underline ? u'1' : u'0';
    return text;
}

QColor colorFromTColor(std::uint32_t bgr) {
    // Red comes from the low byte, green from the next and blue from the third, and the top byte
    // is ignored. For example, 0x00123456 gives red 0x56, green 0x34 and blue 0x12. The result is
    // always opaque, since no alpha is passed.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

std::uint32_t tColorFromColor(const QColor& color) {
    // toRgb converts a colour held as HSV, CMYK or another spec before its channels are read.
    // Alpha is dropped, so a half-transparent colour comes back opaque after a save and load.
    const QColor rgb = color.toRgb();
    // The inverse of colorFromTColor: red 0x56, green 0x34 and blue 0x12 pack to 0x00123456, with
    // the top byte always 0.
    return std::uint32_t(rgb.red()) | (std::uint32_t(rgb.green()) << 8) |
           (std::uint32_t(rgb.blue()) << 16);
}

ToolState::ToolState() {
    // Every ToolState starts from the table's defaults. A value missing from the settings file
    // therefore ends up as its table default after LoadSettingsFromRegistry, which only overwrites
    // stored values.
    applySettingDefaults(*this);
}

} // namespace kestrova
