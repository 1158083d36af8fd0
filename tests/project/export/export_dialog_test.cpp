// The folder-and-format dialog driven offscreen by object name, and Export As, Export All to
// Folder and Save All to Folder on real project pages, with the written files read back by
// ImageMagick and by the project reader.
#include "services/settings/settings_store.h"
#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "engine/io/kstv/project_file.h"
#include "platform/known_folders.h"
#include "project/export/export_commands.h"
#include "project/export/form_folder_and_format_selection.h"
#include "project/export/format_params_dialog.h"
#include "project/export/variant_format_params.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <gtest/gtest.h>

#include <deque>

using namespace kestrova;

namespace {

// Only the first frame ("[0]") is asked for, so a multi-frame file still gives one line such as
// "JPEG 60 40". The call waits up to 60 s and returns the trimmed standard output, which is empty
// if identify cannot run.
QString identify(const QString& file) {
    QProcess p;
    p.start("identify", {"-format", "%m %w %h", file + "[0]"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Writes a project whose variants have these names, each w × h in its own colour.
void writeProject(const QString& path, const QStringList& names, int w, int h) {
    // The documents stay owned by docs until the write, and ptrs only lends them to
    // ProjectFile::write. The shade moves red up and blue down by 60 per name, so three names get
    // (0,100,200), (60,100,140) and (120,100,80).
    std::vector<std::unique_ptr<Document>> docs;
    std::vector<const Document*> ptrs;
    int shade = 0;
    for (const QString& name : names) {
        docs.push_back(Document::createBlank(w, h, PixelFormat::Rgb24, BlankBody::CustomColour,
                                             QColor(shade, 100, 200 - shade)));
        docs.back()->settings().versionName = name;
        ptrs.push_back(docs.back().get());
        shade += 60;
    }
    QString error;
    // When the write fails, the writer's error text is printed with the failure.
    ASSERT_TRUE(ProjectFile::write(path, ptrs, &error)) << error.toStdString();
}

template <typename T> T* child(QWidget& w, const char* name) {
    // A missing name records a non-fatal failure that carries the name, and the null pointer is
    // still returned.
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

class ExportDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Deleting both files makes each test start with no remembered folder, extension or format
        // parameters.
        QFile::remove(settingsFilePath());
        QFile::remove(formatParamsFilePath());
        LoadTranslationsFrom(QApplication::applicationDirPath() + "/transl.dt", "en");
        // Every message text is recorded. Answers are taken from the front of `answers` in order,
        // and once the queue is empty every question gets Yes.
        setMessageDlgHook([this](const MessageDlgRequest& r) {
            messages.push_back(r.message);
            if (answers.empty())
                return int(mrYes);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        window = std::make_unique<MainWindow>();
        window->show();
        out = work.filePath("out");
        QDir().mkpath(out);
        project = work.filePath("photo.kstv");
        // Three 60 × 40 variants named Main, Warm and Cold give the Export As tests their default
        // variant and two others.
        writeProject(project, {"Main", "Warm", "Cold"}, 60, 40);
        ASSERT_TRUE(window->CreateEditorTab(project));
    }
    void TearDown() override {
        // The hook is cleared before the window goes, so later code cannot call a lambda that
        // captures this fixture.
        setMessageDlgHook({});
        window.reset();
    }

    TFormFolderAndFormatSelection& form() { return formFolderAndFormatSelection(*window); }

    // Runs `act` on the dialog once it shows, then `command`; the dialog must have closed after.
    void withDialog(const std::function<void(TFormFolderAndFormatSelection&)>& act,
                    const std::function<void()>& command) {
        // The 10 ms timer fires from the event loop that runs while command shows the dialog. On
        // the first tick that finds the dialog visible, the timer stops and act runs once. If act
        // leaves the dialog open it is rejected, so command can return. acted proves the dialog
        // did appear.
        bool acted = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TFormFolderAndFormatSelection& f = form();
            if (!acted && f.isVisible()) {
                acted = true;
                poll.stop();
                act(f);
                if (f.isVisible()) // the action did not close it: cancel
                    f.reject();
            }
        });
        poll.start();
        command();
        EXPECT_TRUE(acted);
        EXPECT_FALSE(form().isVisible());
    }

    // Chooses the output folder, a format by its extension and presses OK.
    static void choose(TFormFolderAndFormatSelection& f, const QString& folder, const QString& ext,
                       const QString& fileName = QString()) {
        // A format is chosen when its combo text contains "(*" + ext + ")", so ".jpg" matches an
        // entry with "(*.jpg)". The loop does not stop, so the last matching entry wins. A null
        // fileName keeps the suggested name, while an empty one would clear it.
        f.setFolder(folder);
        if (!fileName.isNull())
            child<QLineEdit>(f, "EdFileName")->setText(fileName);
        auto* formats = child<QComboBox>(f, "cmbImageFormats");
        for (int i = 0; i < formats->count(); ++i)
            if (formats->itemText(i).contains("(*" + ext + ")"))
                formats->setCurrentIndex(i);
        auto* ok = child<QPushButton>(f, "Button2");
        // A disabled OK would ignore the click, and withDialog would then cancel the dialog.
        ASSERT_TRUE(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    // The action is found by its object name and fired the way a menu item would fire it.
    void trigger(const char* action) { window->action(action)->trigger(); }

    QTemporaryDir work;
    QString out, project;
    std::unique_ptr<MainWindow> window;
    std::vector<QString> messages;
    std::deque<int> answers;
};

} // namespace

TEST_F(ExportDialogTest, ExportAsWritesEveryVariantAndRemembersTheChoice) {
    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            EXPECT_EQ(f.windowTitle(), "Select Output Folder and Format");
            EXPECT_EQ(child<QLineEdit>(f, "EdFileName")->text(), "photo");
            EXPECT_TRUE(child<QWidget>(f, "PanFileName")->isVisible());
            EXPECT_TRUE(child<QWidget>(f, "cmbImageFormats")->isVisible());
            EXPECT_FALSE(child<QWidget>(f, "cmbNativeFormat")->isVisible());
            EXPECT_TRUE(child<QWidget>(f, "PanParameters")->isVisible());
            EXPECT_FALSE(child<QWidget>(f, "Panel3")->isVisible());
            EXPECT_TRUE(child<QCheckBox>(f, "chSizeDontChange")->isChecked());
            EXPECT_FALSE(child<QLineEdit>(f, "EdWidth")->isEnabled());
            EXPECT_EQ(child<QLineEdit>(f, "EdWidth")->text(), "60");
            EXPECT_EQ(child<QLineEdit>(f, "EdHeight")->text(), "40");
            choose(f, out, ".jpg");
        },
        [&] { trigger("ActionExportAs"); });
    // The default variant takes the bare file name and the others get "_" plus their version name.
    // All are written at the unchanged 60 × 40 size.
    for (const char* name : {"photo.jpg", "photo_Warm.jpg", "photo_Cold.jpg"})
        EXPECT_EQ(identify(QDir(out).filePath(name)), "JPEG 60 40") << name;
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 3);
    // On OK the folder, the extension and the format parameters file are all remembered.
    EXPECT_EQ(window->toolState().fSaveFile_RecentFolder, out);
    EXPECT_EQ(window->toolState().fSaveFile_RecentExtension, ".jpg");
    EXPECT_TRUE(QFile::exists(formatParamsFilePath()));
    EXPECT_TRUE(messages.empty());
    // The variants keep their state.
    for (VariantView* v : window->variantViews(0))
        EXPECT_FALSE(v->document().isModified());
}

TEST_F(ExportDialogTest, ExportAsOtherVariantsOnlyResizedAndAskingBeforeRewriting) {
    QFile existing(QDir(out).filePath("shot_Warm.png"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    // Only shot_Warm.png already exists, so exactly one question is asked and the answer No keeps
    // its content.
    answers = {mrNo};
    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            child<QCheckBox>(f, "ChDefaultVariants")->setChecked(false);
            child<QCheckBox>(f, "chSizeDontChange")->setChecked(false);
            auto* type = child<QComboBox>(f, "cmbSizeType");
            type->setCurrentIndex(1);
            // setCurrentIndex does not emit activated, which fires only for user choices, so it is
            // emitted by hand to act like the user.
            emit type->activated(1);
            EXPECT_EQ(child<QLineEdit>(f, "EdWidth")->text(), "100");
            child<QToolButton>(f, "btnLink")->click();
            child<QLineEdit>(f, "EdWidth")->setText("50");
            // With the link on, 50 in the width gives 50 in the height, and the written Cold file
            // comes out 30 × 20, half of 60 × 40.
            EXPECT_EQ(child<QLineEdit>(f, "EdHeight")->text(), "50");
            choose(f, out, ".png", "shot.jpg"); // a typed extension is dropped
        },
        [&] { trigger("ActionExportAs"); });
    // With the default variant unchecked, no file is written for Main.
    EXPECT_FALSE(QFile::exists(QDir(out).filePath("shot.png")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "File \"shot_Warm.png\" already exists. Rewrite?");
    QFile kept(existing.fileName());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
    EXPECT_EQ(identify(QDir(out).filePath("shot_Cold.png")), "PNG 30 20");
}

TEST_F(ExportDialogTest, AFailedWriteIsShownAndEndsTheCommand) {
    // A folder where the first file should go: the answer Yes lets the writer try and fail.
    ASSERT_TRUE(QDir(out).mkdir("photo.png"));
    answers = {mrYes};
    withDialog([&](TFormFolderAndFormatSelection& f) { choose(f, out, ".png"); },
               [&] { trigger("ActionExportAs"); });
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "File \"photo.png\" already exists. Rewrite?");
    // The second message is the write error naming the file, and the command stops before writing
    // photo_Warm.png.
    EXPECT_TRUE(messages[1].contains("photo.png")) << messages[1].toStdString();
    EXPECT_FALSE(QFile::exists(QDir(out).filePath("photo_Warm.png")));
}

TEST_F(ExportDialogTest, DialogRules) {
    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            auto* formats = child<QComboBox>(f, "cmbImageFormats");
            auto* params = child<QPushButton>(f, "btParameters");
            auto* ok = child<QPushButton>(f, "Button2");
            formats->setCurrentIndex(0); // JPG
            // The Parameters button is only enabled for formats that have parameters: JPG has
            // them, PNG does not.
            EXPECT_TRUE(params->isEnabled());
            formats->setCurrentIndex(1); // PNG
            EXPECT_FALSE(params->isEnabled());

            // Linked pixel edits keep the proportions of 60 × 40, halves to even.
            child<QCheckBox>(f, "chSizeDontChange")->setChecked(false);
            EXPECT_TRUE(child<QLineEdit>(f, "EdWidth")->isEnabled());
            auto* w = child<QLineEdit>(f, "EdWidth");
            auto* h = child<QLineEdit>(f, "EdHeight");
            w->setText("15");
            EXPECT_EQ(h->text(), "40"); // not linked yet
            child<QToolButton>(f, "btnLink")->click(); // pressing it applies the width rule
            // Pressing the link applies the width rule at once: 15 × 40 / 60 = 10.
            EXPECT_EQ(h->text(), "10");
            w->setText("45");
            // 45 × 40 / 60 = 30.
            EXPECT_EQ(h->text(), "30");
            h->setText("5"); // 7.5 -> 8
            EXPECT_EQ(w->text(), "8");
            // A width that is not a number leaves the height as it was and keeps OK disabled until
            // a valid number is typed.
            w->setText("abc");
            EXPECT_EQ(h->text(), "5");
            EXPECT_FALSE(ok->isEnabled());
            w->setText("8");
            EXPECT_TRUE(ok->isEnabled());
            child<QCheckBox>(f, "ChDefaultVariants")->setChecked(false);
            child<QCheckBox>(f, "ChOtherVariants")->setChecked(false);
            // With both variant boxes off nothing would be exported, so OK is disabled.
            EXPECT_FALSE(ok->isEnabled());
            child<QCheckBox>(f, "ChOtherVariants")->setChecked(true);
            child<QLineEdit>(f, "EdFileName")->setText("");
            // An empty file name disables OK, and so does a folder that does not exist, which also
            // disables New Folder.
            EXPECT_FALSE(ok->isEnabled());
            child<QLineEdit>(f, "EdFileName")->setText("x");
            f.setFolder(work.filePath("missing"));
            EXPECT_FALSE(ok->isEnabled());
            EXPECT_FALSE(child<QPushButton>(f, "btNewFolder")->isEnabled());
            f.setFolder(out);
            EXPECT_TRUE(ok->isEnabled());
            EXPECT_EQ(child<QLineEdit>(f, "Edit1")->text(), out);
            QTest::mouseClick(child<QPushButton>(f, "Button3"), Qt::LeftButton); // Cancel
        },
        [&] { trigger("ActionExportAs"); });
    // Cancel writes no file, does not remember the folder and does not save the format parameters.
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(window->toolState().fSaveFile_RecentFolder.isEmpty() ||
                window->toolState().fSaveFile_RecentFolder != out);
    EXPECT_FALSE(QFile::exists(formatParamsFilePath()));
}

TEST_F(ExportDialogTest, NewAndRenamedFolders) {
    std::deque<QString> names{"Exports", "Exports", "Renamed"};
    // The queued names answer three queries in turn: the first creates the folder, the second
    // repeats it to get the duplicate message, and the third renames. Returning true accepts the
    // name.
    form().setNameQuery([&](const QString&, const QString& prompt, QString& text) {
        EXPECT_EQ(prompt, "New folder name:");
        text = names.front();
        names.pop_front();
        return true;
    });
    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            f.setFolder(out);
            child<QPushButton>(f, "btNewFolder")->click();
            // After a folder is created the dialog moves into it, which is why the folder is set
            // back to out before the second attempt.
            EXPECT_EQ(f.folder(), QDir(out).filePath("Exports"));
            EXPECT_TRUE(QFileInfo(QDir(out).filePath("Exports")).isDir());
            f.setFolder(out);
            child<QPushButton>(f, "btNewFolder")->click(); // same name again
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "Folder with the same name already exists. Please enter another name.");
            f.setFolder(QDir(out).filePath("Exports"));
            child<QPushButton>(f, "btRenameFolder")->click();
            EXPECT_EQ(f.folder(), QDir(out).filePath("Renamed"));
            EXPECT_TRUE(QFileInfo(QDir(out).filePath("Renamed")).isDir());
            EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath("Exports")));
        },
        [&] { trigger("ActionExportAs"); });
    // The query is removed because its lambda refers to the local deque, which is destroyed when
    // the test ends.
    form().setNameQuery({});
}

TEST_F(ExportDialogTest, ExportAllKeepsBothAndAnswersForAll) {
    writeProject(work.filePath("beach.kstv"), {"Original"}, 20, 10);
    ASSERT_TRUE(window->CreateEditorTab(work.filePath("beach.kstv")));
    // First run: every file is new.
    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            // Export All hides the file-name panel and shows Panel3. Each file is named after its
            // project, with "_" plus the version name for non-default variants.
            EXPECT_FALSE(child<QWidget>(f, "PanFileName")->isVisible());
            EXPECT_TRUE(child<QWidget>(f, "Panel3")->isVisible());
            choose(f, out, ".png");
        },
        [&] { trigger("ActionExportAllToFolder"); });
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              QStringList({"beach.png", "photo.png", "photo_Cold.png", "photo_Warm.png"}));
    EXPECT_EQ(identify(QDir(out).filePath("beach.png")), "PNG 20 10");

    // Keep both: each existing name gets " New".
    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            // With CheckBox1 on, an existing name gets " New" added before the extension and no
            // question is asked.
            child<QCheckBox>(f, "CheckBox1")->setChecked(true);
            choose(f, out, ".png");
        },
        [&] { trigger("ActionExportAllToFolder"); });
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(QFile::exists(QDir(out).filePath("photo New.png")));
    EXPECT_TRUE(QFile::exists(QDir(out).filePath("photo_Warm New.png")));
    EXPECT_TRUE(QFile::exists(QDir(out).filePath("beach New.png")));

    // No to All on the first question skips every later file without asking.
    const QDateTime before = QFileInfo(QDir(out).filePath("beach.png")).lastModified();
    // No to All answers the first question and skips every later existing file. beach.png keeps
    // its modification time, which shows it was not rewritten.
    answers = {mrNoToAll};
    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            child<QCheckBox>(f, "CheckBox1")->setChecked(false);
            choose(f, out, ".png");
        },
        [&] { trigger("ActionExportAllToFolder"); });
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(QFileInfo(QDir(out).filePath("beach.png")).lastModified(), before);

    // Yes to All overwrites the rest without asking again.
    messages.clear();
    // beach.png is removed so that after Yes to All it must be newly written. The single question
    // comes from the first file that still exists.
    QFile::remove(QDir(out).filePath("beach.png"));
    answers = {mrYesToAll};
    withDialog([&](TFormFolderAndFormatSelection& f) { choose(f, out, ".png"); },
               [&] { trigger("ActionExportAllToFolder"); });
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(identify(QDir(out).filePath("beach.png")), "PNG 20 10");
}

TEST_F(ExportDialogTest, SaveAllToFolderWritesEachProject) {
    // A blank 30 × 20 second project is marked modified so that saving must clear the flag.
    window->CreateEditorTab("untitled", 0, true, 30, 20, 1, Qt::white, 72);
    for (VariantView* v : window->variantViews(1))
        v->document().setModified(true);
    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            EXPECT_FALSE(child<QWidget>(f, "cmbImageFormats")->isVisible());
            EXPECT_TRUE(child<QComboBox>(f, "cmbNativeFormat")->isVisible());
            EXPECT_EQ(child<QComboBox>(f, "cmbNativeFormat")->currentText(), ".KSTV - Kestrova");
            EXPECT_FALSE(child<QWidget>(f, "PanParameters")->isVisible());
            EXPECT_FALSE(child<QPushButton>(f, "btParameters")->isEnabled());
            f.setFolder(out);
            QTest::mouseClick(child<QPushButton>(f, "Button2"), Qt::LeftButton);
        },
        [&] { trigger("ActionSaveAllToFolder"); });
    const QString photo = QDir(out).filePath("photo.kstv");
    const QString untitled = QDir(out).filePath("untitled.kstv");
    QString error;
    // Each saved project holds one record per variant: 3 for photo and 1 for untitled. The
    // variants read back keep their order and version names.
    EXPECT_EQ(ProjectFile::countRecords(photo, &error), 3) << error.toStdString();
    EXPECT_EQ(ProjectFile::countRecords(untitled, &error), 1) << error.toStdString();
    const ProjectReadResult back = ProjectFile::readAll(photo);
    ASSERT_EQ(back.variants.size(), 3u);
    EXPECT_EQ(back.variants[2]->settings().versionName, "Cold");
    for (int p = 0; p < 2; ++p)
        for (VariantView* v : window->variantViews(p)) {
            EXPECT_FALSE(v->document().isModified());
            // After saving, every view points at its new file and is no longer modified.
            EXPECT_EQ(v->TheFileName(), p == 0 ? photo : untitled);
        }
    EXPECT_EQ(window->toolState().fSaveFile_RecentFolder, out);
}

TEST_F(ExportDialogTest, SaveAsLayoutReturnsTheProjectPath) {
    QString chosen = "unchanged";
    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            EXPECT_TRUE(child<QWidget>(f, "PanFileName")->isVisible());
            EXPECT_FALSE(child<QWidget>(f, "PanParameters")->isVisible());
            EXPECT_FALSE(child<QWidget>(f, "Panel3")->isVisible());
            EXPECT_EQ(child<QLineEdit>(f, "EdFileName")->text(), "photo");
            // Rejecting the dialog makes showSaveAsDialog return false and leaves chosen
            // untouched.
            f.reject();
        },
        [&] { EXPECT_FALSE(showSaveAsDialog(*window, chosen)); });
    EXPECT_EQ(chosen, "unchanged");
    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            f.setFolder(out);
            child<QLineEdit>(f, "EdFileName")->setText("holiday.jpg");
            QTest::keyClick(child<QLineEdit>(f, "EdFileName"), Qt::Key_Return); // Enter = OK
        },
        [&] { EXPECT_TRUE(showSaveAsDialog(*window, chosen)); });
    // The typed ".jpg" is replaced by the project extension ".kstv".
    EXPECT_EQ(chosen, QDir(out).filePath("holiday.kstv"));
}

TEST_F(ExportDialogTest, AbortStopsAfterTheCurrentFileAndLeavesNoHalfFile) {
    // The 900 × 600 variants make each write take long enough for the timer to click while a file
    // is being written.
    writeProject(work.filePath("beach.kstv"), {"Original", "Dusk", "Night"}, 900, 600);
    ASSERT_TRUE(window->CreateEditorTab(work.filePath("beach.kstv")));
    auto* bar = window->findChild<QProgressBar*>("ProgressBar1");
    auto* abort = window->findChild<QPushButton*>("btnAbort");
    ASSERT_TRUE(bar && abort);
    // While the second file is being written (the busy cursor shows), the user first clicks the
    // variant list's duplicate button, which must wait, then the abort button; both clicks go
    // through the window as real input does.
    bool pressed = false, shownWhileRunning = false;
    QWidget* duplicate = window->findChild<QWidget*>("btAddVersion");
    ASSERT_TRUE(duplicate && duplicate->isVisible());
    QTimer clicker;
    clicker.setInterval(1);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        // The timer waits until at least one file is done (bar value ≥ 1) and the busy cursor is
        // shown, which means a write is under way. It fires only once.
        if (pressed || bar->value() < 1 || !QApplication::overrideCursor())
            return;
        pressed = true;
        shownWhileRunning = abort->isVisible();
        QWindow* native = window->windowHandle();
        // Points are mapped into window coordinates because the clicks go to the native window, as
        // real input does, and not straight to the widgets.
        QTest::mouseClick(native, Qt::LeftButton, {}, duplicate->mapTo(window.get(), duplicate->rect().center()));
        QTest::mouseClick(native, Qt::LeftButton, {}, abort->mapTo(window.get(), abort->rect().center()));
    });
    clicker.start();
    withDialog([&](TFormFolderAndFormatSelection& f) { choose(f, out, ".png"); },
               [&] { trigger("ActionExportAllToFolder"); });
    clicker.stop();
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(shownWhileRunning);
    EXPECT_EQ(window->variantViews(1).size(), 3); // the held-back click changed nothing
    EXPECT_FALSE(abort->isVisible());
    // After the run the abort flag is cleared, the bar is back at 0 and the abort button is
    // hidden, so nothing carries over.
    EXPECT_FALSE(window->NeedAbort);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(messages.empty());

    // Six variants in all; the run stopped early, and every file there is whole: nothing else
    // (no temporary or partial file) lies in the folder.
    const QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_GE(files.size(), 1);
    EXPECT_LT(files.size(), 6) << files.join(", ").toStdString();
    for (const QString& f : files) {
        // Photo's files are 60 × 40 and beach's are 900 × 600. A file of any other name or size
        // would be partial or temporary.
        const QString expected = f.startsWith("photo") ? "PNG 60 40" : "PNG 900 600";
        EXPECT_EQ(identify(QDir(out).filePath(f)), expected) << f.toStdString();
    }

    // The next run is not stopped by the earlier press.
    answers = {mrYesToAll};
    withDialog([&](TFormFolderAndFormatSelection& f) { choose(f, out, ".png"); },
               [&] { trigger("ActionExportAllToFolder"); });
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 6);
}

TEST_F(ExportDialogTest, EachVariantKeepsTheParametersItWasExportedWith) {
    QList<VariantView*> views = window->variantViews(0);
    ASSERT_EQ(views.size(), 3);
    // Variant 1 gets 300 dpi so the check can show that the resolution kept with each variant is
    // its own.
    views[1]->document().settings().dpiX = views[1]->document().settings().dpiY = 300;
    EXPECT_EQ(variantFormatParams(*views[0]).intValue("jpeg.quality"),
              FormatParams().intValue("jpeg.quality")); // never exported: the defaults

    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            // set returns true for a known key, so the quality of 31 is really applied.
            ASSERT_TRUE(f.formatParams().set("jpeg.quality", 31));
            choose(f, out, ".jpg", "photo");
        },
        [&] { trigger("ActionExportAs"); });
    for (VariantView* v : views) {
        const FormatParams kept = variantFormatParams(*v);
        EXPECT_EQ(kept.intValue("jpeg.quality"), 31);
        EXPECT_EQ(kept.dpiX, v->document().settings().dpiX);
    }
    QProcess p;
    p.start("identify", {"-format", "%Q %x", QDir(out).filePath("photo_Warm.jpg")});
    p.waitForFinished(60000);
    // %Q is the JPEG quality and %x the horizontal resolution, so "31 300" shows that both reached
    // the Warm file.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), "31 300");

    // Without a saved "formatparams.dt" the dialog starts from the active variant's parameters.
    ASSERT_TRUE(QFile::remove(formatParamsFilePath()));
    int shownQuality = 0;
    withDialog([&](TFormFolderAndFormatSelection& f) { shownQuality = f.formatParams().intValue("jpeg.quality"); },
               [&] { trigger("ActionExportAs"); });
    EXPECT_EQ(shownQuality, 31);
}

TEST(FormatParamsDialog, RowsComeFromTheParameterTable) {
    FormatParams params;
    ASSERT_TRUE(params.set("jpeg.quality", 55));
    ASSERT_TRUE(params.set("png.compression", 3));
    FormatParamsDialog jpeg("jpeg", params);
    // The row count depends on the format: 4 for jpeg and tiff, 3 for pdf and 0 for an unknown
    // name.
    EXPECT_EQ(jpeg.rowCount(), 4);
    auto* quality = qobject_cast<QSpinBox*>(jpeg.editor("jpeg.quality"));
    ASSERT_TRUE(quality);
    EXPECT_EQ(quality->value(), 55);
    EXPECT_EQ(quality->maximum(), 100);
    quality->setValue(91);
    auto* sub = qobject_cast<QComboBox*>(jpeg.editor("jpeg.subsampling"));
    ASSERT_TRUE(sub);
    sub->setCurrentIndex(0);
    // result merges the edited rows into the given parameters. Subsampling row 0 is "4:4:4", and
    // other formats' values such as png.compression pass through unchanged.
    const FormatParams result = jpeg.result(params);
    EXPECT_EQ(result.intValue("jpeg.quality"), 91);
    EXPECT_EQ(result.choiceValue("jpeg.subsampling"), "4:4:4");
    EXPECT_EQ(result.intValue("png.compression"), 3); // other formats kept
    EXPECT_EQ(FormatParamsDialog("tiff", params).rowCount(), 4);
    EXPECT_EQ(FormatParamsDialog("pdf", params).rowCount(), 3);
    EXPECT_EQ(FormatParamsDialog("nothing", params).rowCount(), 0);
}

// Not part of the suite: run under xvfb-run with QT_QPA_PLATFORM=xcb and
// KESTROVA_SCREENSHOT=<file.png> to look at the dialog as it shows in the Export As layout.
TEST_F(ExportDialogTest, DISABLED_Screenshot) {
    // Without KESTROVA_SCREENSHOT the image goes into the test's temporary folder.
    const QString file = qEnvironmentVariable("KESTROVA_SCREENSHOT", work.filePath("dialog.png"));
    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            f.setFolder(out);
            child<QCheckBox>(f, "chSizeDontChange")->setChecked(false);
            QTest::qWait(500);
            f.grab().save(file);
            f.reject();
        },
        [&] { trigger(qEnvironmentVariable("KESTROVA_SCREENSHOT_ACTION", "ActionExportAs").toLatin1().constData()); });
}

TEST(FormatParamsDialog, DISABLED_Screenshot) {
    // The format comes from KESTROVA_SCREENSHOT_FORMAT, and the dialog starts from default
    // parameters.
    FormatParamsDialog dialog(qEnvironmentVariable("KESTROVA_SCREENSHOT_FORMAT", "jpeg"), {});
    dialog.show();
    QTest::qWait(300);
    dialog.grab().save(qEnvironmentVariable("KESTROVA_SCREENSHOT", "/tmp/format_params.png"));
}

// A folder far down a long list is scrolled into view the first time the dialog shows, while the
// tree is still reading the folders on the way.
TEST_F(ExportDialogTest, ChosenFolderIsInViewOnFirstShow) {
    QDir dir(work.path());
    // Eighty folders a00 to a79 sort before "zz", so zz/inner lies far below the first rows and
    // has to be scrolled to.
    for (int i = 0; i < 80; ++i)
        dir.mkpath(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0')));
    const QString deep = dir.filePath("zz/inner");
    dir.mkpath(deep);
    // Setting the recent folder directly makes Save As open at zz/inner.
    window->toolState().fSaveFile_RecentFolder = deep;
    QString chosen;
    withDialog(
        [&](TFormFolderAndFormatSelection& f) {
            auto* tree = child<QTreeView>(f, "IEFolderTree1");
            QTest::qWait(800); // the folders load in the background
            const QModelIndex current = tree->currentIndex();
            ASSERT_TRUE(current.isValid());
            EXPECT_EQ(static_cast<QFileSystemModel*>(tree->model())->filePath(current), deep);
            // The folder counts as in view when its row rectangle overlaps the viewport.
            EXPECT_TRUE(tree->viewport()->rect().intersects(tree->visualRect(current)))
                << "the chosen folder is scrolled out of view";
            f.reject();
        },
        [&] { showSaveAsDialog(*window, chosen); });
}
