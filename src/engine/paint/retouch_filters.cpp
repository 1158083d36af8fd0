#include "engine/paint/retouch_filters.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova::retouch {

namespace {

// Full scale of a sample relative to 8 bits (16-bit samples run to 65535 = 255 × 257).
double scaleOf(int depth) {
    return depth == CV_16U ? 257.0 : 1.0;
}

// The half size of the kernel cv::GaussianBlur picks for `sigma` at `depth` when given no size.
int gaussianReach(double sigma, int depth) {
    return (cvRound(sigma * (depth == CV_8U ? 3 : 4) * 2 + 1) | 1) / 2;
}

double blurSigma(const RetouchParams& p) {
    return std::clamp(p.blurRadius, 0.1, 100.0);
}

// Local contrast (standard deviation over the 9 × 9 pixels the sharpening reaches, 8-bit scale) at which auto
// sharpening is held back by the whole of its rate.
constexpr double kAutoSharpenContrast = 48;
// Smoothing keeps edges whose local variation is well above this (8-bit scale).
constexpr double kSmoothEdge = 20;

cv::Rect toCv(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

QRect grown(const QRect& r, int m) {
    return r.adjusted(-m, -m, m, m);
}

double waveShift(const RetouchParams& p, int at) {
    return p.waveAmplitude *
           std::sin(2 * std::numbers::pi * at / p.waveLength + p.wavePhase * std::numbers::pi / 180.0);
}

// The float samples of `f` plus gain × detail, per pixel gain, back to `type`.
template <typename Gain> cv::Mat addDetail(const cv::Mat& f, const cv::Mat& detailBase, Gain gain, int type) {
    const int ch = f.channels();
    cv::Mat res(f.size(), f.type());
    for (int y = 0; y < f.rows; ++y) {
        const float* s = f.ptr<float>(y);
        const float* b = detailBase.ptr<float>(y);
        float* o = res.ptr<float>(y);
        for (int x = 0; x < f.cols; ++x) {
            const float g = gain(x, y, s + x * ch, b + x * ch);
            for (int c = 0; c < ch; ++c)
                o[x * ch + c] = s[x * ch + c] + g * (s[x * ch + c] - b[x * ch + c]);
        }
    }
    cv::Mat out;
    res.convertTo(out, type);
    return out;
}

template <typename T> cv::Mat saturated(const cv::Mat& src, double factor) {
    cv::Mat out(src.size(), src.type());
    const double top = std::numeric_limits<T>::max();
    for (int y = 0; y < src.rows; ++y) {
        const T* s = src.ptr<T>(y);
        T* o = out.ptr<T>(y);
        for (int x = 0; x < src.cols; ++x, s += 3, o += 3) {
            const double l = 0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2];
            for (int c = 0; c < 3; ++c)
                o[c] = T(std::clamp(std::lround(l + (s[c] - l) * factor), 0l, long(top)));
        }
    }
    return out;
}

} // namespace

cv::Mat scratchMat(int slot, int rows, int cols, int type) {
    thread_local std::vector<std::uint8_t> buffers[4];
    std::vector<std::uint8_t>& b = buffers[slot];
    const std::size_t bytes = std::size_t(rows) * cols * CV_ELEM_SIZE(type);
    if (b.size() < bytes)
        b.resize(bytes);
    return cv::Mat(rows, cols, type, b.data());
}

cv::Mat motionBlurKernel(int radius, double sigma, double angleDegrees) {
    const int n = 2 * radius + 1;
    cv::Mat k = cv::Mat::zeros(n, n, CV_32F);
    const double a = angleDegrees * std::numbers::pi / 180.0;
    const double dx = std::cos(a);
    const double dy = -std::sin(a); // counter-clockwise on screen, y pointing down
    const double s = std::max(sigma, 1e-3);
    // Samples every quarter pixel along the line, each spread over its four nearest taps.
    for (int i = -4 * radius; i <= 4 * radius; ++i) {
        const double t = i / 4.0;
        const double w = std::exp(-t * t / (2 * s * s));
        const double x = radius + t * dx;
        const double y = radius + t * dy;
        const int x0 = int(std::floor(x));
        const int y0 = int(std::floor(y));
        const double fx = x - x0;
        const double fy = y - y0;
        const double part[2][2] = {{(1 - fx) * (1 - fy), fx * (1 - fy)}, {(1 - fx) * fy, fx * fy}};
        for (int j = 0; j < 2; ++j)
            for (int m = 0; m < 2; ++m)
                if (y0 + j >= 0 && y0 + j < n && x0 + m >= 0 && x0 + m < n)
                    k.at<float>(y0 + j, x0 + m) += float(w * part[j][m]);
    }
    k /= cv::sum(k)[0];
    return k;
}

QRect filterSource(const RetouchParams& p, const QRect& out, int depth, const QRect& layer) {
    switch (p.mode) {
    case RetouchMode::Blur:
        return grown(out, gaussianReach(blurSigma(p), depth)) & layer;
    case RetouchMode::MotionBlur:
        return grown(out, p.motionBlurRadius) & layer;
    case RetouchMode::AutoSharpen:
        return grown(out, gaussianReach(1.0, CV_32F)) & layer;
    case RetouchMode::Sharpen:
        return grown(out, p.sharpenNeighbourhood) & layer;
    case RetouchMode::Unsharpen:
        return grown(out, gaussianReach(p.unsharpenRadius, CV_32F)) & layer;
    case RetouchMode::Smooth:
        return grown(out, 2 * p.smoothRadius) & layer;
    case RetouchMode::Wave: {
        // Horizontal shifts follow the rows, vertical ones the columns.
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (int y = out.top(); y <= out.bottom(); ++y) {
            x0 = std::min(x0, waveShift(p, y));
            x1 = std::max(x1, waveShift(p, y));
        }
        for (int x = out.left(); x <= out.right(); ++x) {
            y0 = std::min(y0, waveShift(p, x));
            y1 = std::max(y1, waveShift(p, x));
        }
        // Clamped rather than intersected: a wave that reads only beyond the layer still needs
        // the edge pixels it repeats.
        auto cx = [&](double v) { return std::clamp(int(v), layer.left(), layer.right()); };
        auto cy = [&](double v) { return std::clamp(int(v), layer.top(), layer.bottom()); };
        return QRect(QPoint(cx(std::floor(out.left() + x0)), cy(std::floor(out.top() + y0))),
                     QPoint(cx(std::ceil(out.right() + x1) + 1), cy(std::ceil(out.bottom() + y1) + 1)));
    }
    default:
        return out & layer;
    }
}

cv::Mat applyFilter(const RetouchParams& p, const cv::Mat& src, const QRect& srcRect, const QRect& out) {
    const cv::Rect o = toCv(out.translated(-srcRect.topLeft()));
    const int depth = src.depth();
    const double scale = scaleOf(depth);
    cv::Mat res;
    // `src` reaches as far as each filter reads, so extrapolation happens only beyond the
    // layer's edges. Most filters run over the whole of `src` and keep the output's part.
    switch (p.mode) {
    case RetouchMode::Blur:
        // On the output's region of `src`, reading the margin from around it: the result of
        // cv::GaussianBlur on that rectangle of the layer itself (OpenCV takes its separable
        // float path for a region, several times faster than its bit-exact 8-bit path for a
        // whole picture, and ±1 from it).
        cv::GaussianBlur(src(o), res, cv::Size(0, 0), blurSigma(p));
        break;
    case RetouchMode::MotionBlur:
        cv::filter2D(src, res, -1,
                     motionBlurKernel(p.motionBlurRadius, p.motionBlurSigma, p.motionBlurAngle));
        res = res(o);
        break;
    case RetouchMode::AutoSharpen: {
        // Unsharp masking at sigma 1 whose gain drops where the local contrast is already high,
        // so soft areas gain detail and strong edges get no halo.
        cv::Mat f;
        src.convertTo(f, CV_32F);
        cv::Mat blurred;
        cv::GaussianBlur(f, blurred, cv::Size(0, 0), 1.0);
        blurred = blurred(o);
        // Local contrast: the largest channel's standard deviation over the window, so colour
        // edges count as much as edges of brightness.
        cv::Mat mean, meanSq;
        cv::boxFilter(f, mean, CV_32F, cv::Size(9, 9));
        cv::sqrBoxFilter(f, meanSq, CV_32F, cv::Size(9, 9));
        mean = mean(o);
        meanSq = meanSq(o);
        const int ch = f.channels();
        const float gain = float(p.autoSharpenIntensity / 50.0);
        const float rate = float(p.autoSharpenRate);
        const float full = float(kAutoSharpenContrast * scale);
        res = addDetail(
            f(o), blurred,
            [&](int x, int y, const float*, const float*) {
                const float* m = mean.ptr<float>(y) + x * ch;
                const float* q = meanSq.ptr<float>(y) + x * ch;
                float var = 0;
                for (int c = 0; c < ch; ++c)
                    var = std::max(var, q[c] - m[c] * m[c]);
                return gain * (1 - rate * std::min(1.0f, std::sqrt(var) / full));
            },
            src.type());
        break;
    }
    case RetouchMode::Sharpen: {
        // The detail against the mean of a (2n + 1)² neighbourhood, intensity / 10 times:
        // (1 + k) × pixel − k × mean. The mean is taken on the output's region of `src`, reading
        // the margin around it.
        const int n = p.sharpenNeighbourhood;
        cv::Mat mean = scratchMat(1, o.height, o.width, CV_32FC(src.channels()));
        cv::boxFilter(src(o), mean, CV_32F, cv::Size(2 * n + 1, 2 * n + 1));
        cv::Mat f = scratchMat(2, o.height, o.width, CV_32FC(src.channels()));
        src(o).convertTo(f, CV_32F);
        const double k = p.sharpenIntensity / 10.0;
        cv::addWeighted(f, 1 + k, mean, -k, 0, res, depth);
        break;
    }
    case RetouchMode::Unsharpen: {
        cv::Mat f;
        src.convertTo(f, CV_32F);
        cv::Mat blurred;
        cv::GaussianBlur(f, blurred, cv::Size(0, 0), p.unsharpenRadius);
        blurred = blurred(o);
        const float amount = float(p.unsharpenAmount);
        const float threshold = float(p.unsharpenThreshold * 255 * scale);
        const cv::Mat fo = f(o);
        const int ch = f.channels();
        res = cv::Mat(fo.size(), fo.type());
        for (int y = 0; y < fo.rows; ++y) {
            const float* s = fo.ptr<float>(y);
            const float* b = blurred.ptr<float>(y);
            float* r = res.ptr<float>(y);
            for (int i = 0; i < fo.cols * ch; ++i) {
                const float d = s[i] - b[i];
                r[i] = std::abs(d) >= threshold ? s[i] + amount * d : s[i];
            }
        }
        res.convertTo(res, src.type());
        break;
    }
    case RetouchMode::Smooth: {
        // Self-guided filter (box means over (2r + 1)² pixels): flat areas are averaged, edges
        // whose variance is well above kSmoothEdge² keep their shape.
        const int r = p.smoothRadius;
        const cv::Size k(2 * r + 1, 2 * r + 1);
        const double eps = (kSmoothEdge * scale) * (kSmoothEdge * scale);
        cv::Mat f;
        src.convertTo(f, CV_32F);
        cv::Mat mean, meanSq;
        cv::boxFilter(f, mean, CV_32F, k);
        cv::sqrBoxFilter(f, meanSq, CV_32F, k);
        cv::Mat var = meanSq - mean.mul(mean);
        cv::Mat a;
        cv::divide(var, var + cv::Scalar::all(eps), a);
        cv::Mat b = mean - a.mul(mean);
        cv::Mat ma, mb;
        cv::boxFilter(a, ma, CV_32F, k);
        cv::boxFilter(b, mb, CV_32F, k);
        cv::Mat q = ma(o).mul(f(o)) + mb(o);
        q.convertTo(res, src.type());
        break;
    }
    case RetouchMode::Brightness:
        src(o).convertTo(res, -1, 1.0, p.brightnessAdjustment * scale);
        break;
    case RetouchMode::Saturation:
        if (src.channels() != 3)
            res = src(o).clone(); // grey has no saturation to change
        else if (depth == CV_16U)
            res = saturated<std::uint16_t>(src(o), 1 + p.saturationAmount / 100.0);
        else
            res = saturated<std::uint8_t>(src(o), 1 + p.saturationAmount / 100.0);
        break;
    case RetouchMode::Wave: {
        cv::Mat mapX(out.height(), out.width(), CV_32F);
        cv::Mat mapY(out.height(), out.width(), CV_32F);
        std::vector<float> dy(out.width());
        for (int x = 0; x < out.width(); ++x)
            dy[x] = float(out.top() - srcRect.top() + waveShift(p, out.left() + x));
        for (int y = 0; y < out.height(); ++y) {
            const float dx = float(out.left() - srcRect.left() + waveShift(p, out.top() + y));
            float* mx = mapX.ptr<float>(y);
            float* my = mapY.ptr<float>(y);
            for (int x = 0; x < out.width(); ++x) {
                mx[x] = float(x) + dx;
                my[x] = float(y) + dy[x];
            }
        }
        cv::remap(src, res, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        break;
    }
    default:
        res = src(o).clone();
        break;
    }
    return res;
}

} // namespace kestrova::retouch
