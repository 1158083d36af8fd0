#pragma once
// The main window's persisted state: window placement, view preferences, remembered folders and
// the last parameters of every editing tool. A default-constructed ToolState holds the defaults of
// the settings table (settings_table.cpp); LoadSettingsFromRegistry overwrites what is stored.
#include <QColor>
#include <QString>

#include <cstdint>

namespace kestrova {

// A font style set as stored in the settings: three characters "0"/"1" for bold, italic and
// underline ("100" = bold only).
struct FontStyleFlags {
    bool bold = false;
    bool italic = false;
    bool underline = false;

    // Looks at the first three characters; each is set when it is "1". Missing characters (a
    // shorter or empty text) count as not set.
    static FontStyleFlags fromString(QStringView text);
    QString toString() const;
    bool operator==(const FontStyleFlags&) const = default;
};

// Colours are stored as the integer 0x00BBGGRR.
QColor colorFromTColor(std::uint32_t bgr);
std::uint32_t tColorFromColor(const QColor& color);

// The three tool fields that are never stored: they start at these values in every session.
inline constexpr int kDefaultBrushGradientType = 1;  // horizontal gradient
inline constexpr int kDefaultWarpToolGripCount = 12;

struct ToolState {
    ToolState();  // every field at its default

    // Window placement (window_x, window_y, window_w, window_h, window_m). Before loading they hold
    // the design size; fWindowPositionStored tells whether a stored position was read (otherwise
    // the window is centred on the screen).
    int fWindowLeft = 0;
    int fWindowTop = 0;
    int fWindowWidth = 1280;
    int fWindowHeight = 800;
    bool fWindowMaximized = false;
    bool fWindowPositionStored = false;

    // The API key of the AI service. Kept in the secret store, never in the settings file.
    QString fAPIKey;

    // Not persisted (see the constants above); fCurrentTextType 0 is the headline text type.
    int fCurrentBrushGradient_Type = kDefaultBrushGradientType;
    int fCurrentTextType = 0;
    int fCurrentWarpToolGripCount = kDefaultWarpToolGripCount;

    // Values of the settings table, named after their fields.
    QColor fBackgroundColor_Normal;
    QColor fBackgroundColor_FullScreen;
    int fZoomFilter{};
    QString fSaveFile_RecentExtension;
    QString fSaveFile_RecentFolder;
    QString fOpenFile_RecentFolder;
    int fCurrentBrushType{};
    QColor fCurrentBrushColor;
    QColor fCurrentBrushGradient_Color1;
    QColor fCurrentBrushGradient_Color2;
    QString fCurrentBrushTexture_Name;
    int fCurrentBrushTexture_Step{};
    int fCurrentBrushSpray_Density{};
    QString fCurrentBrushShape_Name;
    int fCurrentBrushWidth{};
    int fCurrentBrushHeight{};
    int fCurrentBrushFeather{};
    int fCurrentBrushAngle{};
    int fCurrentBrushOpacity{};
    int fCurrentBrushOperation{};
    int fCurrentRetouch_SmudgePressure{};
    int fCurrentRetouch_SmudgeBlur{};
    int fCurrentRetouch_BlurRadius{};
    int fCurrentRetouch_MotionBlurAngle{};
    int fCurrentRetouch_MotionBlurSigma{};
    int fCurrentRetouch_MotionBlurRadius{};
    int fCurrentRetouch_AutoSharpenRate{};
    int fCurrentRetouch_AutosharpenIntensity{};
    int fCurrentRetouch_SharpenNeighbourhood{};
    int fCurrentRetouch_SharpenIntensity{};
    int fCurrentRetouch_UnsharpenRadius{};
    int fCurrentRetouch_UnsharpenThreshold{};
    int fCurrentRetouch_UnsharpenAmount{};
    int fCurrentRetouch_SmoothRadius{};
    int fCurrentRetouch_PixelizeBlockSize{};
    int fCurrentRetouch_BrightnessAdjustment_Up{};
    int fCurrentRetouch_BrightnessAdjustment_Down{};
    int fCurrentRetouch_SaturationAmount_Up{};
    int fCurrentRetouch_SaturationAmount_Down{};
    int fCurrentRetouch_WaveLength{};
    int fCurrentRetouch_WavePhase{};
    int fCurrentRetouch_WaveAmplitude{};
    int fCurrentRetouchType{};
    int fCurrentRetouchHeight{};
    int fCurrentRetouchWidth{};
    int fCurrentRetouchShape{};
    int fCurrentRetouchFeathering{};
    int fCurrentPencilSize{};
    int fCurrentCloneWidth{};
    int fCurrentCloneHeight{};
    int fCurrentCloneShape{};
    int fCurrentCloneFeathering{};
    int fCurrentEraserType{};
    int fCurrentEraserShape{};
    int fCurrentEraserWidth{};
    int fCurrentEraserHeight{};
    int fCurrentEraser_Standard_Feathering{};
    int fCurrentEraser_Smart_Tolerance{};
    int fCurrentEraserTransparency{};
    int fCurrentShape{};
    QColor fCurrentShapeBorderColor;
    int fCurrentShapeBorderWidth{};
    bool fCurrentShapeFilledByColor{};
    QColor fCurrentShapeFillColor1;
    QColor fCurrentShapeFillColor2;
    int fCurrentShapeGradient{};
    QColor fCurrentLineColor;
    int fCurrentLineWidth{};
    int fCurrentLineStyle{};
    int fCurrentLineStartShape{};
    int fCurrentLineEndShape{};
    int fCurrentLineCurveSize{};
    int fCurrentLineShapeSize{};
    int fCurrentPolylineInputMethod{};
    bool fCurrentPolylineFilledByColor{};
    bool fCurrentPolylineClosed{};
    int fCurrentPolylineGradient{};
    QColor fCurrentPolylineColor1;
    QColor fCurrentPolylineColor2;
    int fCurrentPolylineBorderWidth{};
    QColor fCurrentPolylineBorderColor;
    bool fCurrentPathClosed{};
    bool fCurrentText_HeaderFontFilledByColor{};
    QString fCurrentText_HeaderFontName;
    int fCurrentText_HeaderFontSize{};
    QColor fCurrentText_HeaderFontColor1;
    QColor fCurrentText_HeaderFontColor2;
    int fCurrentText_HeaderFontGradient{};
    FontStyleFlags fCurrentText_HeaderFontStyle;
    int fCurrentText_HeaderFontBorder{};
    QColor fCurrentText_HeaderFontBorderColor;
    int fCurrentText_FormattedAlignment{};
    QString fCurrentText_FormattedFontName;
    int fCurrentText_FormattedFontSize{};
    QColor fCurrentText_FormattedFontColor;
    FontStyleFlags fCurrentText_FormattedFontStyle;
    int fCurrentText_FormattedNumbering{};
    int fCurrentText_FormattedLineSpacing{};
    int fCurrentFillMode{};
    int fCurrentFillOpacityValue{};
    int fCurrentFillTolerance{};
    int fCurrentMeasure{};
    int fCurrentHorizonType{};
    bool fCurrentHorizonAutoCrop{};
    bool fCurrentHorizonFill{};
    QColor fCurrentHorizonFillColor;
    bool fStayOnTop{};
    bool fCurrentShowRulers{};
    int fCurrentShowRulersUnits{};
    int fCurrentHealingWidth{};
    int fCurrentHealingHeight{};
    int fCurrentHealing_Range{};
    int fCurrentHealingMethod{};
    // Reading limits applied to every file the window opens.
    int fLimitMaxSide{};
    int fLimitMaxMegapixels{};
    int fLimitProjectMegapixels{};
};

} // namespace kestrova
