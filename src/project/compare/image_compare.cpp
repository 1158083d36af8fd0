/*
 * Measures how alike two pictures are and maps where they differ. Both pictures are converted to
 * RGB32 and the second is resampled to the first's size; each row is then scanned in parallel.
 * similarityCaption formats the result for the compare dialog.
 */
#include "project/compare/image_compare.h"

#include "services/translation/translator.h"

#include <QtConcurrent>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace kestrova {

ImageComparison compareImages(const QImage& first, const QImage& second) {
    ImageComparison result;
    if (first.isNull() || second.isNull())
        return result;
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    QImage b = second.convertToFormat(QImage::Format_RGB32);
    if (b.size() != a.size())
        b = b.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int w = a.width();
    const int h = a.height();
    result.difference = QImage(w, h, QImage::Format_Grayscale8);
    // Rows are independent: sum each row's differences on all cores, then add them up in order.
    std::vector<quint64> rowSums(size_t(h), 0);
    std::vector<int> rows(static_cast<size_t>(h));
    std::iota(rows.begin(), rows.end(), 0);
    QImage& diff = result.difference;
    // Each task writes only its own row of the map and its own rowSums slot, so no locking is
    // needed.
    QtConcurrent::blockingMap(rows, [&](int y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        uchar* pd = diff.scanLine(y);
        quint64 sum = 0;
        for (int x = 0; x < w; ++x) {
            const int dr = std::abs(qRed(pa[x]) - qRed(pb[x]));
            const int dg = std::abs(qGreen(pa[x]) - qGreen(pb[x]));
            const int db = std::abs(qBlue(pa[x]) - qBlue(pb[x]));
            sum += quint64(dr + dg + db);
            pd[x] = uchar(std::max({dr, dg, db}));
        }
        rowSums[size_t(y)] = sum;
    });
    const quint64 total = std::accumulate(rowSums.begin(), rowSums.end(), quint64(0));
    const double samples = double(w) * double(h) * 3.0;
    // Example: a 2x1 picture whose pixels differ by (10,20,30) and (0,0,0) gives a total of 60
    // over 6 samples, so similarity is 1 − 60/(6·255) ≈ 0.961, and the map values are 30 and 0.
    result.similarity = samples > 0 ? 1.0 - double(total) / (samples * 255.0) : 1.0;
    return result;
}

QString similarityCaption(double similarity, const QLocale& locale) {
    return "  " + TranslateString("Similarity:") + " " + locale.toString(similarity * 100, 'f', 1) + "%  ";
}

} // namespace kestrova
