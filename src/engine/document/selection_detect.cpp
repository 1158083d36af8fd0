// Detect Object: GrabCut inside the selection's rectangle.
#include "engine/document/selection.h"

#include <opencv2/imgproc.hpp>

#include <QImage>

#include <algorithm>
#include <cmath>

namespace kestrova {

bool Selection::detectObject(const Bitmap& image, QPoint offset, int iterations) {
    if (isNull() || image.isNull())
        return false;
    const QRect imageRect(QPoint(0, 0), image.size());
    QRect rect = boundingRect().translated(-offset) & imageRect;
    if (rect.isEmpty())
        return false;
    if (rect == imageRect)
        rect.adjust(1, 1, -1, -1);
    if (rect.width() < 2 || rect.height() < 2)
        return false;
    // The rectangle with a margin of background around it, as 8-bit RGB.
    const int margin = std::max(4, std::min(rect.width(), rect.height()) / 10);
    const QRect area = rect.adjusted(-margin, -margin, margin, margin) & imageRect;
    QImage picture = image.toQImage().copy(area).convertToFormat(QImage::Format_RGB888);
    // Large areas: segment a copy of about one megapixel.
    const double scale = std::min(1.0, std::sqrt(1.0e6 / (double(area.width()) * area.height())));
    cv::Mat rgb(picture.height(), picture.width(), CV_8UC3, picture.bits(), size_t(picture.bytesPerLine()));
    cv::Mat work;
    if (scale < 1.0)
        cv::resize(rgb, work, cv::Size(), scale, scale, cv::INTER_AREA);
    else
        work = rgb;
    cv::Rect inner(int(std::floor((rect.x() - area.x()) * scale)), int(std::floor((rect.y() - area.y()) * scale)),
                   std::max(1, int(std::lround(rect.width() * scale))), std::max(1, int(std::lround(rect.height() * scale))));
    inner &= cv::Rect(0, 0, work.cols, work.rows);
    cv::Mat mask(work.size(), CV_8UC1, cv::Scalar(cv::GC_BGD));
    cv::Mat bgModel, fgModel;
    try {
        cv::grabCut(work, mask, inner, bgModel, fgModel, std::max(1, iterations), cv::GC_INIT_WITH_RECT);
    } catch (const cv::Exception&) {
        return false; // a rectangle GrabCut cannot model (e.g. one colour): the selection stays
    }
    cv::Mat object = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD); // 255 where the object is
    if (scale < 1.0) {
        cv::Mat full;
        cv::resize(object, full, rgb.size(), 0, 0, cv::INTER_LINEAR); // soft edge, scaled back
        object = full;
    }
    // Into a canvas-sized mask, only inside the rectangle.
    std::vector<std::uint8_t> canvas(std::size_t(m_size.width()) * m_size.height(), 0);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const int cy = y + offset.y();
        if (cy < 0 || cy >= m_size.height())
            continue;
        const std::uint8_t* src = object.ptr<std::uint8_t>(y - area.y());
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const int cx = x + offset.x();
            if (cx >= 0 && cx < m_size.width())
                canvas[std::size_t(cy) * m_size.width() + cx] = src[x - area.x()];
        }
    }
    selectMask(ConstPlaneView{canvas.data(), m_size.width(), m_size.height(), m_size.width()}, SelectionMode::Replace);
    return true;
}

} // namespace kestrova
