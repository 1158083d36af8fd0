// RAW import: the preview developed with the settings, a half-size reload after half a second,
// Set Defaults, and the apply-to-all rule across a batch of RAW files.
#include "services/translation/translator.h"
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
#include <QToolButton>
#include <gtest/gtest.h>

#include "support/dng_fixture.h"

#include <vector>

using namespace kestrova;
using kestrova::test::writeMosaicDng;

namespace {

// Each message shown is recorded and answered OK, and every test gets a fresh 200 x 120 mosaic DNG
// in a temporary folder.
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
    // An empty string means the file was read.
    ASSERT_EQ(form.prepareShow(), "");
    auto* dims = form.findChild<QLineEdit*>("edtDimensions");
    EXPECT_EQ(dims->text(), "200 x 120");
    EXPECT_EQ(form.findChild<QLineEdit*>("edtCamera")->text().contains("Kestrova"), true);
    auto* size = form.findChild<QComboBox*>("cmbSize");
    // Index 3 is full size; index 2 is half size, which turns 200 x 120 into 100 x 60.
    EXPECT_EQ(size->currentIndex(), 3);
    size->setCurrentIndex(2);
    // Choosing a size only starts a 500 ms timer; the reload waits for it.
    EXPECT_TRUE(form.reloadTimer().isActive());
    EXPECT_EQ(form.reloadTimer().interval(), 500);
    EXPECT_EQ(dims->text(), "200 x 120"); // nothing before the half second
    // Waiting 650 ms leaves room for the 500 ms timer to fire; waitForReload then blocks until the
    // reload it began is done.
    QTest::qWait(650);
    form.waitForReload();
    EXPECT_EQ(dims->text(), "100 x 60");
    EXPECT_EQ(form.settings().outputSize, RawOutputSize::HalfSize);

    auto* gamma = form.findChild<QSlider*>("trkGamma");
    gamma->setValue(50);
    EXPECT_DOUBLE_EQ(form.settings().gamma, 2.0);
    // Button3 resets every setting: the gamma slider returns to 45, the position for 2.222, and
    // the settings equal a default-built RawSettings.
    form.findChild<QPushButton*>("Button3")->click();
    EXPECT_EQ(gamma->value(), 45);
    EXPECT_EQ(form.settings(), RawSettings());
    form.waitForReload();
    // The next showing starts again at full size.
    size->setCurrentIndex(2);
    // prepareShow puts the size back to full, even though half was chosen just before.
    ASSERT_EQ(form.prepareShow(), "");
    EXPECT_EQ(size->currentIndex(), 3);
}

TEST_F(RawImportTest, ApplyToAllSkipsTheDialogForTheRestOfTheBatch) {
    MainWindow window;
    window.show();
    auto* form = window.findChild<TFormRAWImport*>();
    ASSERT_NE(form, nullptr);
    int shown = 0;
    // Each answer is queued with a zero-delay timer, so it runs inside the dialog that
    // CreateEditorTab shows and returns from only when it closes; shown counts how often that
    // happened.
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
    // Button2 cancels, so no tab is made and nullptr comes back.
    EXPECT_EQ(window.CreateEditorTab(raw), nullptr);
    EXPECT_EQ(window.pgcEditor()->count(), 0);
    // Open with apply-to-all: the next RAW file opens at once with the same (half size) settings.
    beginRawImportBatch(window);
    answer(true, "Button1");
    ASSERT_NE(window.CreateEditorTab(raw), nullptr);
    // No answer is queued for this second file. It opens at once, which shown staying at 2
    // confirms, and the active page is at half size: 100 x 60 from 200 x 120.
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

// The zoom and scroll buttons choose what a drag on the preview does.
TEST_F(RawImportTest, ModeButtonsSetThePreviewMouseMode) {
    TFormRAWImport form;
    auto* preview = form.findChild<PreviewView*>();
    ASSERT_TRUE(preview);
    auto* zoom = form.findChild<QToolButton*>("SpeedButton3");
    auto* scroll = form.findChild<QToolButton*>("SpeedButton4");
    ASSERT_TRUE(zoom && scroll);
    // Each button sets the preview's mouse mode, which is checked straight after its click.
    zoom->click();
    EXPECT_EQ(preview->mouseMode(), PreviewView::MouseMode::Zoom);
    scroll->click();
    EXPECT_EQ(preview->mouseMode(), PreviewView::MouseMode::Scroll);
}
