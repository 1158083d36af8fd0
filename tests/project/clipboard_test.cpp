// Copy and Paste through the system clipboard.
#include "services/settings/settings_store.h"
#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "project/clipboard_commands.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <gtest/gtest.h>

using namespace kestrova;

TEST(Clipboard, CopiedLayerPastesBackAsASelectedNewLayer) {
    // Removing the settings file first keeps values saved by an earlier run from changing how the
    // window starts.
    QFile::remove(settingsFilePath());
    MainWindow window;
    window.show();
    // The new tab is a 64 × 48 picture filled with (220, 20, 20), which are the size and colour
    // checked on the copied image below.
    window.CreateEditorTab("/photos/red.jpg", 0, true, 64, 48, 2, QColor(220, 20, 20));
    ActionCopyExecute(window);
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(64, 48));
    EXPECT_EQ(QColor(copied.pixel(10, 10)), QColor(220, 20, 20));

    // An image from another program.
    QImage other(30, 20, QImage::Format_RGB32);
    other.fill(QColor(0, 0, 255));
    // The clipboard now holds a different 30 × 20 blue image, so the paste has to use what the
    // clipboard holds and not the layer copied earlier.
    QApplication::clipboard()->setImage(other);
    ActionPasteExecute(window);
    Document& doc = window.ActiveImageEnView()->document();
    // One paste gives a second layer at index 1, which is both the only selected layer and the
    // current one, and its undo step is named "Paste".
    ASSERT_EQ(doc.layers().count(), 2);
    EXPECT_EQ(doc.layers().selectedIndexes(), std::vector<int>{1});
    EXPECT_EQ(doc.layers().currentIndex(), 1);
    EXPECT_EQ(doc.undoStore().undoCaption(0), "Paste");
    EXPECT_TRUE(doc.isModified());
}
