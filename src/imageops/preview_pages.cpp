/*
 * Maps each preview page to the engine operation it shows and its English tab caption, and filters
 * a requested page list down to the pages the engine can run. The table is indexed by the page's
 * enum value, so lookups and filtering both rely on its rows staying in the enum's order. The
 * filter walks the table rather than the request, so its result is always in the dialog's order.
 */
#include "imageops/preview_pages.h"

#include "engine/proc/params/op_registry.h"
#include "services/translation/translator.h"

#include <algorithm>
#include <array>

namespace kestrova {

namespace {

// Row i must hold the page whose enum value is i, because previewPageInfo indexes by that value.
// The All row has an empty operation id, so availablePages never returns it.
const std::array<PreviewPageInfo, 23> kPages = {{
    {PreviewPage::All, "", ""},
    {PreviewPage::BrightnessContrastExposure, "brightnessContrastExposure", KTR("Brightness / Contrast / Exposure")},
    {PreviewPage::TempTintSat, "tempTintSat", KTR("Temperature / Tint / Saturation")},
    {PreviewPage::HSL_, "hsl", KTR("Hue / Saturation / Luminosity")},
    {PreviewPage::RGB, "rgbBalance", KTR("Color Balance")},
    {PreviewPage::UserFilt, "customFilter", KTR("Custom Filter")},
    {PreviewPage::Equalize, "equalize", KTR("Equalization")},
    {PreviewPage::BumpMap, "bumpMap", KTR("Bump Map")},
    {PreviewPage::GradientMap, "gradientMap", KTR("Gradient Map")},
    {PreviewPage::Morph, "morphology", KTR("Morphing")},
    {PreviewPage::Rotate, "rotate", KTR("Rotate")},
    {PreviewPage::GrayScaleBalance, "grayScaleBalance", KTR("Gray-Scale Balance")},
    {PreviewPage::HSLCol, "colorize", KTR("Colorization")},
    {PreviewPage::Sharpen, "sharpen", KTR("Sharpen")},
    {PreviewPage::Resize, "resize", KTR("Resize")},
    {PreviewPage::SoftShadow, "softShadow", KTR("Shadow")},
    {PreviewPage::AutoEnhance, "autoEnhance", KTR("Auto-enhancement")},
    {PreviewPage::Crop, "crop", KTR("Crop")},
    {PreviewPage::ColorCurve, "colorCurve", KTR("Color Curve")},
    {PreviewPage::Levels, "levels", KTR("Levels")},
    {PreviewPage::Smoothing, "denoise", KTR("Denoise / Smooth")},
    {PreviewPage::ReplaceColor, "replaceColor", KTR("Color Change (Pick)")},
    {PreviewPage::OtherEffects, "effects", KTR("All Filters")},
}};

} // namespace

const PreviewPageInfo& previewPageInfo(PreviewPage page) {
    // There is no search: PreviewPage::Resize (value 14) reads row 14 directly.
    return kPages[size_t(page)];
}

PreviewPages availablePages(const PreviewPages& pages) {
    PreviewPages out;
    // A page is kept only if it was requested, has a non-empty operation id and findOperation
    // knows that id. A page requested twice still appears once, since each table row is visited
    // once.
    for (const PreviewPageInfo& info : kPages)
        if (std::find(pages.begin(), pages.end(), info.page) != pages.end() && *info.operation &&
            findOperation(QString::fromLatin1(info.operation)))
            out.push_back(info.page);
    return out;
}

} // namespace kestrova
