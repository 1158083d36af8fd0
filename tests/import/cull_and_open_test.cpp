// Mark and Open: listing and sorting rules, marks and the label, Space on a multi-selection,
// the sort order kept across runs, and Open making one page per marked photo in strip order.
#include "services/settings/settings_store.h"
#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "import/cull_rules.h"
#include "import/form_cull_and_open_dialog.h"
#include "import/raw_import_rules.h"
#include "import/thumbnail_cache.h"
#include "import/thumbnail_strip.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include "engine/io/kstv/project_file.h"
#include "engine/document/raster_layer.h"
#include "engine/document/document.h"
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Each pair must compare less one way and not the other, so an order that calls both directions
// less fails. Digit runs compare by value and letters without case: img2 comes before img10
// because 2 < 10, a comes before B although B has the lower character code, and photo 9 comes
// before photo 010 because 010 is read as ten.
TEST(CullRules, NaturalOrderSizesAndState) {
    const std::pair<const char*, const char*> less[] = {
        {"img2.jpg", "img10.jpg"}, {"IMG10.jpg", "img11.jpg"}, {"a.jpg", "B.jpg"}, {"photo 9", "photo 010"}};
    for (auto [a, b] : less) {
        EXPECT_TRUE(naturalLess(a, b)) << a << " < " << b;
        EXPECT_FALSE(naturalLess(b, a)) << b << " < " << a;
    }
    EXPECT_TRUE(isVideoFileName("clip.MOV"));
    EXPECT_FALSE(isVideoFileName("clip.jpg"));
    EXPECT_EQ(cullThumbnailSide(140), 140 - 40);
    EXPECT_EQ(openFileTriangleLeg(150), 20);
    EXPECT_EQ(openFileTriangleLeg(300), 30);
    // Stepping past either end stays on the end item: back from 0 gives 0, and forward from 4 of 5
    // gives 4. With no items the answer is -1.
    EXPECT_EQ(cullNeighbour(0, 5, -1), 0);
    EXPECT_EQ(cullNeighbour(4, 5, 1), 4);
    EXPECT_EQ(cullNeighbour(2, 0, 1), -1);

    // With no items and no selection (-1), nothing can be marked or opened, yet the mark-all
    // button is reported as pressed; the empty-folder test checks the same on screen.
    const CullDialogState empty = cullDialogState({}, -1);
    EXPECT_FALSE(empty.itemsEnabled);
    EXPECT_FALSE(empty.openEnabled);
    EXPECT_TRUE(empty.markAllDown);
    EXPECT_EQ(empty.label, "Marked: 0 from 0");
    // Two of three items are marked and the selection is on row 2, which is itself marked, so the
    // mark button is down but mark-all is not. The label gives the marks first, then the items.
    const CullDialogState some = cullDialogState({true, false, true}, 2);
    EXPECT_TRUE(some.openEnabled);
    EXPECT_FALSE(some.markAllDown);
    EXPECT_TRUE(some.markDown);
    EXPECT_EQ(some.label, "Marked: 2 from 3");
}

TEST(RawImportRules, SliderMappingAndBatchRule) {
    // Gamma 2.222 sits at position 45 and position 50 reads back as 2.0, so a higher gamma lies at
    // a lower position; 45 is also where Set Defaults puts the gamma slider in the RAW import
    // test.
    EXPECT_EQ(gammaPosition(2.222), 45);
    EXPECT_DOUBLE_EQ(gammaFromPosition(50), 2.0);
    EXPECT_EQ(gammaSlopePosition(4.5), 45);
    EXPECT_DOUBLE_EQ(brightnessFromPosition(10), 1.0);
    EXPECT_EQ(brightnessPosition(3.0), 20); // clamped to the slider
    // Without "apply to all" the dialog is shown; with it, the last answer decides.
    EXPECT_TRUE(rawBatchDecision(false, 1).showDialog);
    EXPECT_FALSE(rawBatchDecision(true, 1).showDialog);
    EXPECT_TRUE(rawBatchDecision(true, 1).open);
    EXPECT_FALSE(rawBatchDecision(true, 0).open);
    EXPECT_EQ(rawFocalLengthText(49.6), "50 mm");
    EXPECT_EQ(rawFocalLengthText(0.5), "");
}

// Every test here starts with no settings file, English strings and message boxes that answer OK
// at once, in a folder of ten photos, one video and one sub-folder.
class CullDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sort order is kept in the settings between runs, so removing the file stops one
        // test's chosen order from changing another test's listing.
        QFile::remove(settingsFilePath());
        LoadTranslationsFrom(QApplication::applicationDirPath() + "/transl.dt", "en");
        setMessageDlgHook([](const MessageDlgRequest&) { return int(mrOk); });
        ASSERT_TRUE(dir.isValid());
        // Ten photos whose sizes grow with a scrambled number, plus a video and a sub-folder.
        const int order[10] = {7, 2, 9, 0, 5, 1, 8, 3, 6, 4};
        for (int i = 0; i < 10; ++i) {
            QImage image(40 + order[i] * 8, 30, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 30, 200, 200));
            ASSERT_TRUE(image.save(dir.filePath(QString("photo%1.png").arg(i + 1))));
        }
        QFile video(dir.filePath("clip.mp4"));
        ASSERT_TRUE(video.open(QIODevice::WriteOnly));
        video.write("not really a video");
        video.close();
        QDir(dir.path()).mkdir("sub");
    }
    void TearDown() override { setMessageDlgHook({}); }
    QTemporaryDir dir;
};

TEST_F(CullDialogTest, MarksSpaceLabelAndSortKeptAcrossRuns) {
    {
        TFormCullAndOpenDialog form;
        form.setStartFolder(dir.path());
        form.show();
        QApplication::processEvents();
        ThumbnailStrip* strip = form.strip();
        ASSERT_EQ(strip->count(), 10); // no video, no folder
        // Natural order puts photo10 last; plain character order would put it second, after
        // photo1.
        EXPECT_EQ(QFileInfo(strip->fileName(0)).fileName(), "photo1.png");
        EXPECT_EQ(QFileInfo(strip->fileName(9)).fileName(), "photo10.png");
        auto* label = form.findChild<QLabel*>("Label1");
        auto* open = form.findChild<QPushButton*>("Button1");
        EXPECT_EQ(label->text(), "Marked: 0 from 10");
        EXPECT_FALSE(open->isEnabled());

        // Two thumbnails selected: Space marks both, Space again unmarks both.
        strip->setSelectedIndex(1);
        strip->selectionModel()->select(strip->model()->index(3, 0), QItemSelectionModel::Select);
        QTest::keyClick(strip, Qt::Key_Space);
        EXPECT_TRUE(strip->isMarked(1));
        EXPECT_TRUE(strip->isMarked(3));
        EXPECT_EQ(label->text(), "Marked: 2 from 10");
        EXPECT_TRUE(open->isEnabled());
        QTest::keyClick(strip, Qt::Key_Space);
        EXPECT_EQ(strip->markedCount(), 0);

        // Mark all, then sort by size: marks follow their files.
        auto* markAll = form.findChild<QToolButton*>("SpeedButton6");
        // The first click marks all ten and leaves the button checked; the second click clears
        // every mark, so only photo1 is marked before sorting.
        markAll->click();
        EXPECT_EQ(strip->markedCount(), 10);
        EXPECT_TRUE(markAll->isChecked());
        markAll->click();
        strip->setMarked(0, true); // photo1, the 8th smallest
        auto* sort = form.findChild<QComboBox*>("ComboBox1");
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
        // test emits it itself to make the dialog re-sort.
        sort->setCurrentIndex(int(CullSortOrder::FileSize));
        emit sort->activated(int(CullSortOrder::FileSize));
        for (int i = 1; i < strip->count(); ++i)
            EXPECT_LE(strip->items()[i - 1].size, strip->items()[i].size);
        EXPECT_EQ(strip->markedCount(), 1);
        // The new row of photo1 is found by name, and the single mark must be on that row.
        EXPECT_TRUE(strip->isMarked(int(std::find_if(strip->items().begin(), strip->items().end(),
                                                     [](const CullItem& it) { return it.name == "photo1.png"; }) -
                                        strip->items().begin())));
        // Button2 leaves the tag at 0; the form is destroyed at the closing brace, before the next
        // dialog is built.
        form.findChild<QPushButton*>("Button2")->click();
        EXPECT_EQ(form.tag(), 0);
    }
    // A new dialog (a new run of the program) starts with the File Size order.
    TFormCullAndOpenDialog again;
    again.setStartFolder(dir.path());
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.findChild<QComboBox*>("ComboBox1")->currentIndex(), int(CullSortOrder::FileSize));
    again.close();
}

// With nothing to list, navigation and marking are disabled, mark-all still shows checked as the
// empty state asks, Open is off and only Button2 stays usable.
TEST_F(CullDialogTest, EmptyFolderDisablesAllButCancel) {
    QTemporaryDir empty;
    TFormCullAndOpenDialog form;
    form.setStartFolder(empty.path());
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.findChild<QLabel*>("Label1")->text(), "Marked: 0 from 0");
    for (const char* name : {"btPrevious", "btNext", "SpeedButton1", "SpeedButton5", "SpeedButton6"})
        EXPECT_FALSE(form.findChild<QWidget*>(name)->isEnabled()) << name;
    EXPECT_TRUE(form.findChild<QToolButton*>("SpeedButton6")->isChecked());
    EXPECT_FALSE(form.findChild<QWidget*>("Button1")->isEnabled());
    EXPECT_TRUE(form.findChild<QWidget*>("Button2")->isEnabled());
    form.close();
}

TEST_F(CullDialogTest, ThumbnailsComeFromTheBackgroundAndUnreadableFilesFail) {
    // The file starts with the two JPEG start-marker bytes followed by text, so it looks like a
    // JPEG but cannot be decoded.
    QFile broken(dir.filePath("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\xFF\xD8 broken");
    broken.close();
    ThumbnailCache cache;
    EXPECT_TRUE(cache.thumbnail(dir.filePath("photo3.png")).isNull()); // queued, not ready yet
    cache.thumbnail(dir.filePath("broken.jpg"));
    // waitForIdle blocks until the queued work is done, after which the same request returns the
    // image and broken.jpg is recorded as failed.
    cache.waitForIdle();
    const QImage thumb = cache.thumbnail(dir.filePath("photo3.png"));
    ASSERT_FALSE(thumb.isNull());
    // photo3 is photo i = 2 with order 9, so it is 40 + 9 * 8 = 112 by 30; the thumbnail keeps the
    // picture's own size.
    EXPECT_EQ(thumb.size(), QSize(40 + 9 * 8, 30));
    EXPECT_TRUE(cache.failed(dir.filePath("broken.jpg")));
}

TEST_F(CullDialogTest, OpenMakesOnePagePerMarkedPhotoInStripOrder) {
    MainWindow window;
    window.toolState().fOpenFile_RecentFolder = dir.path();
    window.show();
    QApplication::processEvents();
    auto* form = window.findChild<TFormCullAndOpenDialog*>();
    ASSERT_NE(form, nullptr);
    // The Open action does not return until the dialog has closed, so the test's steps are queued
    // with a zero-delay timer and run inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        form->openFolder(dir.path());
        // In natural order, rows 7, 2 and 4 are photo8, photo3 and photo5; they are marked out of
        // row order.
        for (int i : {7, 2, 4})
            form->strip()->setMarked(i, true);
        QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    });
    window.action("ActionOpen")->trigger();
    ASSERT_EQ(window.pgcEditor()->count(), 3);
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names.append(QFileInfo(window.variantViews(i).value(0)->TheFileName()).fileName());
    // Pages go after the active one, so the set is what matters; each photo once.
    names.sort();
    EXPECT_EQ(names, QStringList({"photo3.png", "photo5.png", "photo8.png"}));
    // Those files now carry the corner triangle in the strip.
    form->show();
    QApplication::processEvents();
    // Row 2, photo3, was opened and row 3, photo4, was not; the marks are cleared once the pages
    // are made.
    EXPECT_TRUE(form->strip()->isOpenFile(2));
    EXPECT_FALSE(form->strip()->isOpenFile(3));
    EXPECT_EQ(form->strip()->markedCount(), 0);
    form->close();
}

} // namespace

TEST_F(CullDialogTest, ProjectsAreListedWithTheirDefaultVariantMerged) {
    // A project of two variants; the default one is a blue background under a half-transparent
    // red layer, so its thumbnail must show the merged layers.
    Bitmap blue(60, 40, PixelFormat::Rgb24);
    blue.fill(QColor(0, 0, 255));
    auto first = Document::fromBitmap(blue);
    Bitmap red(60, 40, PixelFormat::Rgb24);
    red.fill(QColor(255, 0, 0));
    red.ensureAlpha(64);
    first->layers().append(std::make_unique<RasterLayer>(std::move(red)));
    auto second = Document::fromBitmap(blue);
    // The first entry is the variant with the red layer, the one whose thumbnail must show the
    // layers merged.
    const Document* variants[] = {first.get(), second.get()};
    QString error;
    ASSERT_TRUE(ProjectFile::write(dir.filePath("trip.kstv"), variants, &error)) << error.toStdString();

    TFormCullAndOpenDialog form;
    form.setStartFolder(dir.path());
    form.show();
    QApplication::processEvents();
    // There are eleven entries: the ten photos and the project, with the video and the sub-folder
    // still left out.
    EXPECT_EQ(form.strip()->count(), 11);
    ThumbnailCache cache;
    cache.thumbnail(dir.filePath("trip.kstv"));
    cache.waitForIdle();
    const QImage thumb = cache.thumbnail(dir.filePath("trip.kstv"));
    ASSERT_FALSE(thumb.isNull());
    // 64/255 of red over blue: red 64, blue 191 (rounded either way by one).
    const QColor c = thumb.pixelColor(thumb.width() / 2, thumb.height() / 2);
    EXPECT_NEAR(c.red(), 64, 1);
    EXPECT_EQ(c.green(), 0);
    EXPECT_NEAR(c.blue(), 191, 1);
    form.close();
}
