// RAW import: the preview developed with the settings, a half-size reload after half a second,
// Set Defaults, and the apply-to-all rule across a batch of RAW files.
#include "app/translation/translator.h"
#include "app/window/main_window.h"
#include "import/form_raw_import.h"
#include "import/import_commands.h"
#include "import/preview_view.h"
#include "engine/document/document.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <vector>

using namespace kestrova;

namespace {
// Writes a width × height RGGB Bayer DNG of a smooth colour gradient (16-bit samples).
bool writeMosaicDng(const QString& path, int width, int height) {
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!t)
        return false;
    const uint8_t dngVersion[4] = {1, 4, 0, 0};
    const uint16_t cfaDim[2] = {2, 2};
    const uint8_t cfaPattern[4] = {0, 1, 1, 2};
    const float colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float neutral[3] = {1, 1, 1};
    const uint32_t white = 4095;
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 32803); // colour filter array
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_MAKE, "Kestrova");
    TIFFSetField(t, TIFFTAG_MODEL, "Synthetic Mosaic");
    TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, cfaDim);
    TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, cfaPattern);
    TIFFSetField(t, TIFFTAG_DNGVERSION, dngVersion);
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Kestrova Synthetic Mosaic");
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, colorMatrix);
    TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<uint16_t> row(static_cast<std::size_t>(width), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool redRow = y % 2 == 0, redCol = x % 2 == 0;
            const int r = 400 + 3000 * x / width, g = 400 + 3000 * y / height, b = 1500;
            row[std::size_t(x)] = uint16_t(redRow ? (redCol ? r : g) : (redCol ? g : b));
        }
        if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) {
            TIFFClose(t);
            return false;
        }
    }
    TIFFClose(t);
    return true;
}

class RawImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadTranslationsFrom(QApplication::applicationDirPath() + "/transl.dt", "en");
        setMessageDlgHook([this](const MessageDlgRequest& r) {
            messages.push_back(r.message);
            return int(mrOk);
        });
        ASSERT_TRUE(dir.isValid());
        raw = dir.filePath("mosaic.NEF.dng");
        ASSERT_TRUE(writeMosaicDng(raw, 200, 120));
    }
    void TearDown() override { setMessageDlgHook({}); }
    QTemporaryDir dir;
    QString raw;
    std::vector<QString> messages;
};

TEST_F(RawImportTest, HalfSizeReloadsAfterHalfASecondAndDefaultsComeBack) {
    TFormRAWImport form;
    form.setFileName(raw);
    ASSERT_EQ(form.prepareShow(), "");
    auto* dims = form.findChild<QLineEdit*>("edtDimensions");
    EXPECT_EQ(dims->text(), "200 x 120");
    EXPECT_EQ(form.findChild<QLineEdit*>("edtCamera")->text().contains("Kestrova"), true);
    auto* size = form.findChild<QComboBox*>("cmbSize");
    EXPECT_EQ(size->currentIndex(), 3);
    size->setCurrentIndex(2);
    EXPECT_TRUE(form.reloadTimer().isActive());
    EXPECT_EQ(form.reloadTimer().interval(), 500);
    EXPECT_EQ(dims->text(), "200 x 120"); // nothing before the half second
    QTest::qWait(650);
    form.waitForReload();
    EXPECT_EQ(dims->text(), "100 x 60");
    EXPECT_EQ(form.settings().outputSize, RawOutputSize::HalfSize);

    auto* gamma = form.findChild<QSlider*>("trkGamma");
    gamma->setValue(50);
    EXPECT_DOUBLE_EQ(form.settings().gamma, 2.0);
    form.findChild<QPushButton*>("Button3")->click();
    EXPECT_EQ(gamma->value(), 45);
    EXPECT_EQ(form.settings(), RawSettings());
    form.waitForReload();
    // The next showing starts again at full size.
    size->setCurrentIndex(2);
    ASSERT_EQ(form.prepareShow(), "");
    EXPECT_EQ(size->currentIndex(), 3);
}

TEST_F(RawImportTest, ApplyToAllSkipsTheDialogForTheRestOfTheBatch) {
    MainWindow window;
    window.show();
    auto* form = window.findChild<TFormRAWImport*>();
    ASSERT_NE(form, nullptr);
    int shown = 0;
    auto answer = [&](bool applyToAll, const char* button) {
        QTimer::singleShot(0, [&, applyToAll, button] {
            ++shown;
            form->findChild<QComboBox*>("cmbSize")->setCurrentIndex(2);
            form->findChild<QCheckBox*>("chApplyToAll")->setChecked(applyToAll);
            form->findChild<QPushButton*>(button)->click();
        });
    };
    // Cancel leaves no page.
    answer(false, "Button2");
    EXPECT_EQ(window.CreateEditorTab(raw), nullptr);
    EXPECT_EQ(window.pgcEditor()->count(), 0);
    // Open with apply-to-all: the next RAW file opens at once with the same (half size) settings.
    beginRawImportBatch(window);
    answer(true, "Button1");
    ASSERT_NE(window.CreateEditorTab(raw), nullptr);
    ASSERT_NE(window.CreateEditorTab(raw), nullptr);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(window.pgcEditor()->count(), 2);
    EXPECT_EQ(window.ActiveImageEnView()->document().canvasSize(), QSize(100, 60));
    // A new batch shows the dialog again.
    beginRawImportBatch(window);
    answer(false, "Button1");
    ASSERT_NE(window.CreateEditorTab(raw), nullptr);
    EXPECT_EQ(shown, 3);
}

} // namespace
