#pragma once
// How alike two pictures are, and where they differ.
//
// The measure: for every pixel the absolute differences of red, green and blue are taken; the
// similarity is 1 minus the mean of all these differences divided by 255, so identical pictures
// give exactly 1 (100.0 %), a picture against its inverse 0, and a careful JPEG re-save about
// 0.99. Transparency is not compared. When the sizes differ, the second picture is resampled
// (bilinear) to the size of the first before comparing.
//
// The difference map is an 8-bit grey picture of the first picture's size: each pixel is the
// largest of the three channel differences, black where the pictures agree and brighter where
// they differ more.
#include <QImage>
#include <QLocale>
#include <QString>

namespace kestrova {

struct ImageComparison {
    double similarity = 0; // 0..1
    QImage difference;     // Format_Grayscale8
};

// Both pictures must be non-null.
ImageComparison compareImages(const QImage& first, const QImage& second);

// The caption of the difference tab: two blanks + "Similarity:" (translated) + " 87.5%" + two
// blanks, the number with one decimal and the locale's separators.
QString similarityCaption(double similarity, const QLocale& locale);

} // namespace kestrova
