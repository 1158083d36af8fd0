// The main window as a user meets it: menus, start screen, status, languages and settings that
// survive a restart. Drives the real widgets offscreen by object name.
#include "services/settings/settings_store.h"
#include "support/window_test.h"
#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "app/window/title_bar.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace kestrova;

namespace {

// Builds a main window, shows it and processes pending events, so queued work such as layout has
// run before a test reads sizes and captions.
class MainWindowTest : public test::WindowTest {
protected:
    std::unique_ptr<MainWindow> makeShownWindow() {
        auto w = std::make_unique<MainWindow>();
        w->show();
        QApplication::processEvents();
        return w;
    }
};

// Returns the label's text, or a "<missing name>" marker when the label is absent. A failing
// comparison then names the missing label instead of dereferencing null.
QString visibleText(const QWidget* w, const char* name) {
    auto* l = w->findChild<QLabel*>(name);
    return l ? l->text() : QString("<missing %1>").arg(name);
}

} // namespace

// Before any project is opened, the start screen is visible, the editor pages are hidden and the
// status labels show zeros.
TEST_F(MainWindowTest, StartsWithTheStartScreenAndEmptyStatus) {
    auto w = makeShownWindow();
    EXPECT_EQ(w->objectName(), "VAzadaVovavuriDoviDoza");
    EXPECT_EQ(w->windowTitle(), "Kestrova");
    EXPECT_EQ(w->titleBar()->titleText(), "Kestrova 3.4");
    EXPECT_FALSE(w->pgcEditor()->isVisible());

    auto* start = w->findChild<QWidget*>("panStartScreen");
    auto* background = w->findChild<QWidget*>("panBackground");
    ASSERT_TRUE(start && background);
    EXPECT_TRUE(start->isVisible());
    // The start panel must be centred horizontally within one pixel, since integer halving can
    // differ by one. Its top must sit exactly a quarter of the background's height down.
    EXPECT_NEAR(start->x() + start->width() / 2, background->width() / 2, 1);
    EXPECT_EQ(start->y(), background->height() / 4);
    EXPECT_EQ(visibleText(w.get(), "Label93"), "Getting Started:");
    EXPECT_EQ(w->findChild<QPushButton*>("Button3")->text(), "Open...");
    EXPECT_EQ(w->findChild<QPushButton*>("Button4")->text(), "Create...");
    EXPECT_EQ(visibleText(w.get(), "Label78"), "or drag and drop any files here");

    EXPECT_EQ(visibleText(w.get(), "lblStatusColorDepth"), " Color Depth: 0");
    EXPECT_EQ(visibleText(w.get(), "lblStatusSize"), " Size: 0 x 0");
    EXPECT_EQ(visibleText(w.get(), "lblVariantsHeader"), "  Variants");
    EXPECT_EQ(visibleText(w.get(), "lblNoLayers"), "No Layers");
}

TEST_F(MainWindowTest, NineMenusInOrderWithTheirShortcuts) {
    auto w = makeShownWindow();
    QStringList titles;
    // The menu bar belongs to the title bar, and its top-level actions give the menu titles in
    // display order.
    for (QAction* a : w->titleBar()->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"File", "Edit", "Image", "Layer", "Colors", "Filters", "Generative AI", "View",
                                   "Help"}));

    const std::pair<const char*, const char*> shortcuts[] = {
        {"ActionNew", "Ctrl+N"},         {"ActionOpen", "Ctrl+O"},           {"ActionOpenAndPlace", "Ctrl+Alt+O"},
        {"ActionSave", "Ctrl+S"},        {"ActionSaveAllToFolder", "Ctrl+Alt+S"}, {"ActionExportAs", "Ctrl+E"},
        {"ActionExportAllToFolder", "Ctrl+Alt+E"}, {"ActionExit", "Alt+F4"}, {"ActionUndo", "Ctrl+Z"},
        {"ActionRedo", "Ctrl+Y"},        {"ActionCut", "Ctrl+X"},            {"ActionCopy", "Ctrl+C"},
        {"ActionPaste", "Ctrl+V"},       {"ActionSelectAll", "Ctrl+A"},      {"ActionAllAdjustments", "Ctrl+Q"},
        {"ActionEffects_Browser", "Ctrl+B"}, {"ActionZoomToFit", "Ctrl+F"}, {"ActionFullScreen", "F11"},
        {"ActionOnlineManual", "F1"},    {"ActionClear", "Del"},             {"ActionDeselect", "Esc"},
    };
    // Each action must exist before its shortcut is compared, so a missing name fails with that
    // name rather than crashing.
    for (const auto& [name, key] : shortcuts) {
        QAction* a = w->action(name);
        ASSERT_TRUE(a) << name;
        EXPECT_EQ(a->shortcut(), QKeySequence(key)) << name;
    }

    // Captions: dialogs get "...", joined captions, kept captions, hidden entries.
    EXPECT_EQ(w->action("ActionSaveAs")->text(), "Save As...");
    EXPECT_EQ(w->action("ActionSave")->text(), "Save");
    EXPECT_EQ(w->action("ActionAdjustBrightnessContrastExposure")->text(), "Brightness / Contrast / Exposure...");
    EXPECT_EQ(w->action("ActionAdjustTempTintSat")->text(), "Temperature / Tint / Saturation");
    // The ampersand marks a mnemonic and stays in the stored text.
    EXPECT_EQ(w->action("ActionView_100")->text(), "1&00%");
    EXPECT_FALSE(w->action("ActionSelectScanner")->isVisible());
    EXPECT_FALSE(w->action("ActionModeCMYK")->isVisible());
    EXPECT_TRUE(w->action("ActionModeRGB24")->isChecked());
    // The zoom filter submenu must hold 19 entries, and the high quality bicubic entry must carry
    // 18 as its data.
    EXPECT_EQ(w->menu("ActionZoomFilter")->actions().size(), 19);
    EXPECT_EQ(w->action("ActionZoomFilter_HighQualityBicubicWIC")->data().toInt(), 18);
}

TEST_F(MainWindowTest, WithoutAProjectOnlyCommandsThatNeedNoImageAreEnabled) {
    auto w = makeShownWindow();
    QStringList enabled;
    // Keeps only enabled, visible, plain actions. Submenu holders, language entries and ruler unit
    // entries are left out, so the list is exactly the commands that work without a project.
    for (QAction* a : w->findChildren<QAction*>())
        if (a->isEnabled() && a->isVisible() && a->objectName().startsWith("Action") && !a->menu() &&
            !a->objectName().startsWith("ActionLanguage_") &&
            !a->objectName().startsWith("ActionRulersUnit_")) // inside the disabled Units submenu
            enabled << a->objectName();
    // Sorted so the comparison does not depend on the order of the window's children.
    enabled.sort();
    EXPECT_EQ(enabled, QStringList({"ActionAI_APIKey", "ActionAI_ResultAsNewVariant", "ActionAddLanguage",
                                    "ActionAlwaysOnTop", "ActionExit", "ActionHelpUsTranslate", "ActionNew",
                                    "ActionOpen", "ActionSetFileAssociations"}));
    EXPECT_FALSE(w->findChild<QWidget*>("btnBrushTool")->isEnabled());
    EXPECT_FALSE(w->findChild<QWidget*>("btnTabsList")->isVisible());
    // A command whose feature is not built yet says so instead of pretending to work.
    EXPECT_FALSE(w->action("ActionAI_Erase")->isEnabled());
    EXPECT_FALSE(w->action("ActionOnlineManual")->isEnabled());
    // A disabled command still has to carry a non-empty tooltip.
    EXPECT_FALSE(w->action("ActionOnlineManual")->toolTip().isEmpty());
}

TEST_F(MainWindowTest, ChoosingGermanRecaptionsAtOnceAndIsRememberedForTheNextStart) {
    {
        // The first window lives in its own scope. It switches language and closes, and then the
        // stored code is read back the way a new start would read it.
        auto w = makeShownWindow();
        QAction* german = nullptr;
        // Finds the German entry by its displayed name, since that is what a user sees in the
        // language menu.
        for (QAction* a : w->menu("ActionLanguage0")->actions())
            if (a->text() == "Deutsch")
                german = a;
        ASSERT_TRUE(german) << "the language menu lists the table's languages";
        german->trigger();
        EXPECT_EQ(w->titleBar()->menuBar()->actions().first()->text(), "Datei");
        EXPECT_EQ(w->action("ActionSaveAs")->text(), "Speichern unter...");
        // Compares with the current translation of the English source and also checks it differs
        // from the English text, so the label must really have been recaptioned.
        EXPECT_EQ(visibleText(w.get(), "Label93"), TranslateString("Getting Started:"));
        EXPECT_NE(visibleText(w.get(), "Label93"), "Getting Started:");
        w->close();
    }
    // After closing, the stored language code must be "de", and LoadTranslations must then make it
    // the current language.
    ASSERT_TRUE(readStoredLanguageCode().has_value());
    EXPECT_EQ(*readStoredLanguageCode(), "de");
    LoadTranslations();
    EXPECT_EQ(currentLanguageCode(), "de");
    // Reloads the English table from the program folder, so later tests see English captions
    // again.
    LoadTranslationsFrom(QApplication::applicationDirPath() + "/transl.dt", "en");
}

TEST_F(MainWindowTest, SettingsWrittenAtCloseAreReadAtTheNextStart) {
    {
        // Changes stay-on-top, geometry and brush width in the first window. The second window is
        // built without being shown and must start with all three.
        auto w = makeShownWindow();
        w->action("ActionAlwaysOnTop")->trigger();
        EXPECT_TRUE(w->toolState().fStayOnTop);
        w->setGeometry(40, 50, 1000, 640);
        w->toolState().fCurrentBrushWidth = 37;
        w->close();
    }
    auto w = std::make_unique<MainWindow>();
    EXPECT_TRUE(w->toolState().fStayOnTop);
    EXPECT_TRUE(w->action("ActionAlwaysOnTop")->isChecked());
    // The stored stay-on-top setting must reach the window flags as well as the action's check
    // mark.
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->toolState().fCurrentBrushWidth, 37);
    EXPECT_EQ(w->geometry().size(), QSize(1000, 640));
    EXPECT_EQ(w->geometry().topLeft(), QPoint(40, 50));
}

TEST_F(MainWindowTest, AddLanguageShowsTheTranslatorsMessage) {
    auto w = makeShownWindow();
    // Triggering Add Language must produce exactly one message in the fixture's messages list,
    // identified by its opening and closing text.
    w->action("ActionAddLanguage")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("Do you want to help us to translate Kestrova to your language?"));
    EXPECT_TRUE(messages[0].endsWith("THANK YOU!"));
}
