// Reading PDF pages: page count, the chosen page rendered at 150 DPI (or less for a reduced-size
// load), unpainted areas as transparency, and clean failures that name the file.
//
// ImageMagick may not read PDF here (its security policy), so the pages are drawn by Qt's PDF
// writer with flat colours at known places and the rendered pixels are checked there.
#include "engine/io/codec_registry.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {
const QColor kRed(210, 30, 40), kBlue(30, 50, 200);

// Page 1: 1 x 1 inch, all red. Page 2: 2 x 1 inch, left half blue, right half left unpainted.
QString writeTwoPages(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("two pages.pdf"));
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(1, 1), QPageSize::Inch), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    p.fillRect(QRect(0, 0, 600, 600), kRed);
    writer.setPageSize(QPageSize(QSizeF(2, 1), QPageSize::Inch));
    writer.newPage();
    p.fillRect(QRect(0, 0, 600, 600), kBlue);
    p.end();
    return path;
}

// A one-page PDF built by hand with a correct cross-reference table; extraObjects follow the
// page and trailerExtra goes into the trailer.
QByteArray handMadePdf(const QList<QByteArray>& extraObjects = {}, const QByteArray& trailerExtra = {}) {
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R >>",
                                 "<< /Length 23 >>\nstream\n0 0 1 rg 0 0 72 72 re f\nendstream"};
    objects += extraObjects;
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R " + trailerExtra +
           " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
    return path;
}

struct Sample {
    QColor colour;
    int alpha;
};

Sample at(const Bitmap& b, int x, int y) {
    const std::uint8_t* s = b.constRow(y) + 3 * x;
    return {QColor(s[0], s[1], s[2]), b.hasAlpha() ? b.alphaView().row(y)[x] : 255};
}

void expectColour(const Sample& s, const QColor& want, int alpha) {
    EXPECT_EQ(s.alpha, alpha);
    EXPECT_NEAR(s.colour.red(), want.red(), 3);
    EXPECT_NEAR(s.colour.green(), want.green(), 3);
    EXPECT_NEAR(s.colour.blue(), want.blue(), 3);
}
} // namespace

TEST(PdfRead, CountsPagesAndRendersTheChosenPage) {
    QTemporaryDir dir;
    const QString path = writeTwoPages(dir);

    const auto header = readImageHeader(path);
    ASSERT_TRUE(header.ok()) << header.error().toStdString();
    EXPECT_EQ(header->formatId, QStringLiteral("pdf"));
    EXPECT_EQ(header->pageCount, 2);
    EXPECT_EQ(header->size, QSize(150, 150));

    // A fully painted page is opaque: no alpha plane.
    const auto first = loadImage(path);
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    EXPECT_EQ(first->pageCount, 2);
    EXPECT_EQ(first->bitmap.format(), PixelFormat::Rgb24);
    EXPECT_EQ(first->bitmap.size(), QSize(150, 150));
    EXPECT_FALSE(first->bitmap.hasAlpha());
    expectColour(at(first->bitmap, 75, 75), kRed, 255);

    LoadOptions second;
    second.page = 1;
    const auto page = loadImage(path, second);
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page->pageIndex, 1);
    EXPECT_EQ(page->bitmap.size(), QSize(300, 150));
    EXPECT_DOUBLE_EQ(page->dpiX, 150.0);
    EXPECT_DOUBLE_EQ(page->dpiY, 150.0);
    ASSERT_TRUE(page->bitmap.hasAlpha());
    // Every pixel away from the edge between the halves: blue and opaque, or unpainted.
    int wrong = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 300; ++x) {
            if (x >= 148 && x <= 152)
                continue;
            const Sample s = at(page->bitmap, x, y);
            const bool ok = x < 150 ? s.alpha == 255 && std::abs(s.colour.blue() - kBlue.blue()) <= 3 &&
                                          std::abs(s.colour.red() - kBlue.red()) <= 3
                                    : s.alpha == 0;
            wrong += ok ? 0 : 1;
        }
    EXPECT_EQ(wrong, 0);
    expectColour(at(page->bitmap, 75, 75), kBlue, 255);

    // A reduced-size load renders at a lower resolution and keeps the printed size.
    LoadOptions half = second;
    half.scaleDenominator = 2;
    const auto small = loadImage(path, half);
    ASSERT_TRUE(small.ok()) << small.error().toStdString();
    EXPECT_EQ(small->bitmap.size(), QSize(150, 75));
    EXPECT_EQ(small->originalSize, QSize(300, 150));
    EXPECT_EQ(small->scaleDenominator, 2);
    EXPECT_DOUBLE_EQ(small->dpiX, 75.0);
    expectColour(at(small->bitmap, 37, 37), kBlue, 255);
}

TEST(PdfRead, DamagedOrMissingPagesFailNamingTheFile) {
    QTemporaryDir dir;
    const QString path = writeTwoPages(dir);
    LoadOptions third;
    third.page = 2;
    const auto missing = loadImage(path, third);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().startsWith(path)) << missing.error().toStdString();
    EXPECT_TRUE(missing.error().contains(QStringLiteral("2 page"))) << missing.error().toStdString();

    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray whole = in.readAll();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"header only", whole.left(16)},
        {"cut short", whole.left(whole.size() / 4)},
        {"not a document", QByteArray("%PDF-1.4\nthis is no document at all\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString damaged = writeFile(dir, QStringLiteral("damaged.pdf"), c.bytes);
        const auto r = loadImage(damaged);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().startsWith(damaged + QStringLiteral(": "))) << r.error().toStdString();
        EXPECT_FALSE(readImageHeader(damaged).ok());
    }
}

TEST(PdfRead, PasswordProtectedFilesAreRefusedByName) {
    QTemporaryDir dir;
    // The hand-made file itself opens; with a standard security handler whose user password is
    // not empty it must be refused before any page is touched.
    const QString plain = writeFile(dir, QStringLiteral("plain.pdf"), handMadePdf());
    const auto opened = loadImage(plain);
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    expectColour(at(opened->bitmap, 10, 10), QColor(0, 0, 255), 255);

    const QByteArray key(32, 'k');
    const QByteArray encrypt = "<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + QByteArray(32, 'a').toHex() + "> /U <" +
                               key.toHex() + "> >>";
    const QString locked = writeFile(dir, QStringLiteral("locked.pdf"),
                                     handMadePdf({encrypt}, "/Encrypt 5 0 R /ID [<00112233445566778899aabbccddeeff> "
                                                            "<00112233445566778899aabbccddeeff>]"));
    for (const QString& error : {loadImage(locked).error(), readImageHeader(locked).error()}) {
        EXPECT_TRUE(error.startsWith(locked + QStringLiteral(": "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("password"))) << error.toStdString();
    }
}
