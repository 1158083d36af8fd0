/*
 * Reduces noise by one of three methods. Median calls medianKernelFormat with a radius derived
 * from the strength. Bilateral and non-local means split the picture into bands of 256 rows. Each
 * band is filtered with OpenCV together with margins above and below, and only its own rows are
 * copied into the output. Cancellation is checked before each band and progress is reported after
 * it, so a cancelled run returns a null bitmap with no band partly written.
 */
#include "engine/proc/filters/denoise.h"

#include "engine/proc/filters/filter_support.h"
#include "engine/proc/filters/median.h"
#include "engine/proc/params/op_registry.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

// method: 0 bilateral, 1 median, 2 non-local means.
const std::array<ParamField<DenoiseParams>, 2> kDenoiseFields = {{
    {"method", KTR("Method:"), &DenoiseParams::method, 0, 2, 0,
     KTR("Bilateral") "|" KTR("Median") "|" KTR("Non-local Means")},
    {"strength", KTR("Strength:"), &DenoiseParams::strength, 1, 100},
}};

namespace {

constexpr int kBandRows = 256;

// Denoises rows [y0, y1) of `in` (a band with its margins) into `out` (same rows).
void denoiseBand(const cv::Mat& in, cv::Mat& out, DenoiseMethod method, int strength, bool wide) {
    const int channels = in.channels();
    if (method == DenoiseMethod::Bilateral) {
        // At strength 20 the colour σ is 40 levels, or 10280 for 16-bit pictures.
        const double sigmaColour = 2.0 * strength * (wide ? 257.0 : 1.0);
        cv::Mat src3 = in, tmp;
        // Four-channel pixels are reduced to three channels for the filter and expanded back
        // afterwards.
        if (channels == 4)
            cv::cvtColor(in, src3, cv::COLOR_RGBA2RGB);
        if (wide) {
            // OpenCV's bilateral filter takes 8-bit or float input, so 16-bit samples go through
            // float and back.
            cv::Mat f, g;
            src3.convertTo(f, CV_32F);
            cv::bilateralFilter(f, g, 7, sigmaColour, 3.0, cv::BORDER_REPLICATE);
            g.convertTo(tmp, CV_16U);
        } else {
            cv::bilateralFilter(src3, tmp, 7, sigmaColour, 3.0, cv::BORDER_REPLICATE);
        }
        if (channels == 4)
            cv::cvtColor(tmp, out, cv::COLOR_RGB2RGBA);
        else
            out = tmp;
        return;
    }
    const float h = float(strength) / 3.0f;
    if (wide) {
        // For 16-bit input OpenCV's non-local means requires the L1 norm and h given as a vector.
        cv::fastNlMeansDenoising(in, out, std::vector<float>{h * 257.0f}, 7, 21, cv::NORM_L1);
    } else if (channels == 1) {
        cv::fastNlMeansDenoising(in, out, h, 7, 21);
    } else {
        cv::Mat bgr, res;
        // The coloured variant expects BGR order, so the band is reordered before it and restored
        // after.
        cv::cvtColor(in, bgr, channels == 4 ? cv::COLOR_RGBA2BGR : cv::COLOR_RGB2BGR);
        cv::fastNlMeansDenoisingColored(bgr, res, h, h, 7, 21);
        cv::cvtColor(res, out, channels == 4 ? cv::COLOR_BGR2RGBA : cv::COLOR_BGR2RGB);
    }
}

} // namespace

Bitmap denoise(const Bitmap& source, const DenoiseParams& p, const OperationHooks& hooks) {
    // Out-of-range values are clamped rather than rejected.
    const auto method = DenoiseMethod(std::clamp(p.method, 0, 2));
    const int strength = std::clamp(p.strength, 1, 100);
    return filters::runOnKernelFormat(source, [&](const Bitmap& work) {
        if (method == DenoiseMethod::Median) {
            // Strengths 1..33 give radius 1, 34..67 give 2, and 68..100 give 3.
            Bitmap out = filters::medianKernelFormat(work, 1 + strength / 34, hooks);
            filters::restoreRgb32Padding(out);
            return out;
        }
        const bool wide = filters::isWide(work.format());
        // Each margin covers at least the filter's reach: 3 rows for the 7-pixel bilateral window,
        // and 3 + 10 for a 7-pixel patch searched over 21.
        const int margin = method == DenoiseMethod::Bilateral ? 4 : 14;
        const cv::Mat in = work.asMat();
        Bitmap out = filters::sameShape(work);
        cv::Mat dst = out.asMat();
        const int H = work.height();
        const int bands = (H + kBandRows - 1) / kBandRows;
        for (int b = 0; b < bands; ++b) {
            if (hooks.isCancelled())
                return Bitmap();
            const int y0 = b * kBandRows, y1 = std::min(H, y0 + kBandRows);
            // With H = 600, band 2 has y0 = 512 and y1 = 600. Its margins extend it to rows
            // 498..599.
            const int m0 = std::max(0, y0 - margin), m1 = std::min(H, y1 + margin);
            // Each band is denoised with its margins and only its own rows are kept; OpenCV
            // spreads every band over all cores.
            cv::Mat part;
            denoiseBand(in.rowRange(m0, m1), part, method, strength, wide);
            // The band's own rows start y0 − m0 rows into the filtered part.
            part.rowRange(y0 - m0, y1 - m0).copyTo(dst.rowRange(y0, y1));
            // With 3 bands the reports are 33, 66 and 100.
            hooks.report(100 * (b + 1) / bands);
        }
        filters::restoreRgb32Padding(out);
        return out;
    });
}

void registerDenoiseOperation() {
    registerOperation(makeOperationInfo<DenoiseParams>(
        "denoise", KTR("Denoise"), 1, std::span<const ParamField<DenoiseParams>>(kDenoiseFields),
        [](const Bitmap& b, const DenoiseParams& p, const OperationHooks& h) { return denoise(b, p, h); }));
}

} // namespace kestrova
