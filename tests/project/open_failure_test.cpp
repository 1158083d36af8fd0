// Opening files that cannot be read, and a project that is open already: nothing else in the
// window changes, no empty page is left, and the message names the file and the reason.
#include "services/settings/settings_store.h"
#include "support/window_test.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "project/project_commands.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

class OpenFailureTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->show();
        commands = window->findChild<ProjectCommands*>();
        ASSERT_TRUE(commands);
        // A modified page with one undo step: a red layer placed on a blank picture.
        const QString red = dir.filePath("red.png");
        ASSERT_EQ(QProcess::execute("convert", {"-size", "30x20", "xc:red", red}), 0);
        ASSERT_TRUE(window->CreateEditorTab("/photos/work.jpg", 0, true, 64, 48, 1));
        commands->placeFiles({red});
        messages.clear();
    }

    void write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The page made in SetUp is still there, alone, active, modified, with its undo step.
    void expectWorkPageIntact() {
        ASSERT_EQ(window->pgcEditor()->count(), 1);
        VariantView* view = window->ActiveImageEnView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->TheFileName(), "/photos/work.jpg");
        EXPECT_TRUE(view->document().isModified());
        EXPECT_EQ(view->document().layers().count(), 2);
        EXPECT_EQ(view->document().undoStore().undoCount(), 1);
        EXPECT_TRUE(window->pgcEditor()->isVisible());
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    ProjectCommands* commands = nullptr;
};

} // namespace

TEST_F(OpenFailureTest, UnreadableFilesChangeNothingAndSayWhy) {
    write("notes.jpg", "this is text, not a picture\n");
    // A GIF header declaring 32767 x 32767 pixels in a few bytes.
    write("bomb.gif", QByteArray("GIF89a\xff\x7f\xff\x7f\x80\x00\x00"      // screen, 2-colour table
                                 "\x00\x00\x00\xff\xff\xff"                   // black, white
                                 ",\x00\x00\x00\x00\xff\x7f\xff\x7f\x00"       // one frame of the same size
                                 "\x02\x02\x4c\x01\x00;",                     // a few codes, end
                                 35));
    // A saved project cut off in its first record.
    ASSERT_TRUE(commands->saveActivePageTo(dir.filePath("whole.kstv")));
    window->ActiveImageEnView()->document().setModified(true);
    QFile whole(dir.filePath("whole.kstv"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    write("cut.kstv", whole.readAll().left(int(whole.size() / 2)));
    window->ActiveImageEnView()->setTheFileName("/photos/work.jpg");

    struct Case {
        QString path;
        QString reasonPart; // some words of the reason the message must name
    } cases[] = {
        {dir.filePath("notes.jpg"), "not a valid JPEG"},
        {dir.filePath("bomb.gif"), "32767"},
        {dir.filePath("cut.kstv"), "cut.kstv"},
        {dir.filePath("missing.png"), "file not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        messages.clear();
        EXPECT_EQ(window->CreateEditorTab(c.path), nullptr);
        QApplication::processEvents();
        expectWorkPageIntact();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith("Unable to open file:\r\n" + c.path)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(c.reasonPart, Qt::CaseInsensitive)) << messages[0].toStdString();
    }

    // The same through the ways files arrive from outside: hand-over and drag and drop.
    messages.clear();
    window->OpenExternalFile(dir.filePath("notes.jpg"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.filePath("bomb.gif")), QUrl::fromLocalFile(dir.filePath("missing.png"))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QApplication::processEvents();
    expectWorkPageIntact();
    EXPECT_EQ(messages.size(), 3u);
}

TEST_F(OpenFailureTest, AnOpenProjectComesForwardInsteadOfOpeningTwice) {
    const QString path = dir.filePath("trip.kstv");
    ASSERT_TRUE(commands->saveActivePageTo(path));
    window->CreateEditorTab("/photos/other.jpg", 0, true, 10, 10, 1);
    ASSERT_EQ(window->pgcEditor()->count(), 2);
    ASSERT_EQ(window->pgcEditor()->currentIndex(), 1);

    VariantView* first = window->variantViews(0).first();
    EXPECT_EQ(window->CreateEditorTab(path), first);
    EXPECT_EQ(window->pgcEditor()->count(), 2);
    EXPECT_EQ(window->pgcEditor()->currentIndex(), 0);
    // However the path is spelled.
    window->pgcEditor()->setCurrentIndex(1);
    EXPECT_EQ(window->CreateEditorTab(dir.path() + "/./../" + QFileInfo(dir.path()).fileName() + "/trip.kstv"), first);
    EXPECT_EQ(window->pgcEditor()->count(), 2);
    EXPECT_TRUE(messages.empty());
}

TEST_F(OpenFailureTest, ReadingLimitsComeFromTheSettings) {
    {
        auto settings = openSettingsForWriting();
        settings->setValue("limit_max_megapixels", 1);
    }
    auto limited = std::make_unique<MainWindow>();
    const QString big = dir.filePath("big.png");
    ASSERT_EQ(QProcess::execute("convert", {"-size", "1500x800", "xc:blue", big}), 0);
    EXPECT_EQ(limited->CreateEditorTab(big), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("larger than the limit of 1 megapixel")) << messages[0].toStdString();
    limited.reset();
    // Back to the defaults for the windows after this one.
    QFile::remove(settingsFilePath());
    auto normal = std::make_unique<MainWindow>();
    EXPECT_NE(normal->CreateEditorTab(big), nullptr);
}
