// Enabled-state rules of the main window's commands.
#include "app/window/button_status.h"

#include <gtest/gtest.h>

#include <map>

using namespace kestrova;

namespace {

// Turns computeButtonStatus's control list into a map from name to enabled state, so a case can
// look up one control by name. If a name appeared twice, the later entry would win. A control that
// is never listed is simply absent, and callers check for that before reading.
std::map<QString, bool> states(const ButtonStatusInputs& in) {
    std::map<QString, bool> m;
    for (const ControlState& c : computeButtonStatus(in).controls)
        m[c.name] = c.enabled;
    return m;
}

// Baseline for the rule cases: a view with one page and one variant, with the first variant
// selected. Every other input keeps its default, so each case changes only the field its rule
// depends on. For example, raising versionsCount from 1 to 2 is all it takes to enable
// btnRemoveVersion.
ButtonStatusInputs withView() {
    ButtonStatusInputs in;
    in.hasView = true;
    in.pageCount = 1;
    in.versionsCount = 1;
    in.versionsIndex = 0;
    return in;
}

} // namespace

// Default-constructed inputs have no view, so every listed control must be disabled and the tabs
// list hidden. The control name is streamed into the failure message so the offending entry shows.
TEST(ButtonStatus, WithoutViewEverythingThatNeedsAnImageIsDisabled) {
    const ButtonStatus s = computeButtonStatus({});
    EXPECT_FALSE(s.categoryEnabled);
    EXPECT_FALSE(s.tabsListVisible);
    for (const ControlState& c : s.controls)
        EXPECT_FALSE(c.enabled) << c.name.toStdString();
}

// Each case pairs a setup function with one control and its expected state. Several cases come in
// pairs that differ by a single input, such as currentLayer 0 versus 1 or versionsIndex 0 versus
// 1. This pins the rule's threshold from both sides.
TEST(ButtonStatus, RulesThatDependOnTheVariantAndItsLayers) {
    struct Case {
        const char* name;
        void (*setup)(ButtonStatusInputs&);
        const char* control;
        bool enabled;
    };
    const Case cases[] = {
        {"background selected", [](ButtonStatusInputs& in) { in.currentLayer = 0; }, "btnLayerRemove", false},
        {"layer selected", [](ButtonStatusInputs& in) { in.currentLayer = 1; }, "btnLayerRemove", true},
        {"single variant", [](ButtonStatusInputs&) {}, "btnRemoveVersion", false},
        {"two variants", [](ButtonStatusInputs& in) { in.versionsCount = 2; }, "btnRemoveVersion", true},
        {"first variant selected", [](ButtonStatusInputs&) {}, "btnSetAsMainVersion", false},
        {"second variant selected", [](ButtonStatusInputs& in) { in.versionsIndex = 1; }, "btnSetAsMainVersion", true},
        {"no selection", [](ButtonStatusInputs&) {}, "ActionCropToSelection", false},
        {"selection", [](ButtonStatusInputs& in) { in.hasSelection = true; }, "ActionCropToSelection", true},
        {"mask layer: effects", [](ButtonStatusInputs& in) { in.currentLayerIsMask = true; }, "ActionEffects", false},
        {"mask layer: unset mask", [](ButtonStatusInputs& in) { in.currentLayerIsMask = true; },
         "ActionLayerUnsetThisMask", true},
        {"path layer: transform", [](ButtonStatusInputs& in) { in.currentLayerIsPath = true; },
         "ActionLayerTransform0", false},
        {"set as mask needs layer 1+", [](ButtonStatusInputs& in) { in.currentLayer = 1; },
         "ActionLayerMaskSetThisLayerAsMask", true},
        {"set as mask not on background", [](ButtonStatusInputs&) {}, "ActionLayerMaskSetThisLayerAsMask", false},
        {"one page: duplicate into", [](ButtonStatusInputs&) {}, "ActionLayerDuplicateInto", false},
        {"two pages: duplicate into", [](ButtonStatusInputs& in) { in.pageCount = 2; }, "ActionLayerDuplicateInto",
         true},
        {"copy needs focus", [](ButtonStatusInputs&) {}, "ActionCopy", false},
        {"copy with focus", [](ButtonStatusInputs& in) { in.viewHasFocus = true; }, "ActionCopy", true},
        {"paste needs clipboard", [](ButtonStatusInputs& in) { in.viewHasFocus = true; }, "ActionPaste", false},
        {"align with one layer and mode 1",
         [](ButtonStatusInputs& in) {
             // With one selected layer, alignment is enabled in align mode 1. The next case shows
             // that mode 0 with one layer stays disabled.
             in.selectedLayers = 1;
             in.layersAlignIndex = 1;
         },
         "SpeedButton48", true},
        {"align with one layer and mode 0", [](ButtonStatusInputs& in) { in.selectedLayers = 1; }, "SpeedButton48",
         false},
        {"distribute needs two layers", [](ButtonStatusInputs& in) { in.selectedLayers = 2; }, "SpeedButton50", true},
        {"grid cell size follows snap", [](ButtonStatusInputs& in) { in.snapToGrid = true; }, "EdCellSize", true},
        {"magic wand tolerance", [](ButtonStatusInputs& in) { in.selectToolIndex = 4; }, "edtSelect_Tolerance", true},
        {"other select tool", [](ButtonStatusInputs& in) { in.selectToolIndex = 1; }, "edtSelect_Tolerance", false},
    };
    // Every case starts from a fresh withView baseline, so one case's setup never leaks into the
    // next.
    for (const Case& c : cases) {
        ButtonStatusInputs in = withView();
        c.setup(in);
        const auto m = states(in);
        // ASSERT ends the test when the control is missing from the list, because at() would
        // otherwise throw.
        ASSERT_TRUE(m.count(c.control)) << c.control;
        EXPECT_EQ(m.at(c.control), c.enabled) << c.name;
    }
}

// With nothing to undo or redo, the captions are generic. Once canUndo and canRedo are set, the
// newest step's caption is appended, so "Brush" gives "Undo Brush" and "Fill" gives "Redo Fill".
TEST(ButtonStatus, UndoAndRedoCaptionsNameTheNewestStep) {
    ButtonStatusInputs in = withView();
    EXPECT_EQ(computeButtonStatus(in).undoCaption, "Undo last change");
    EXPECT_EQ(computeButtonStatus(in).redoCaption, "Redo");
    in.canUndo = in.canRedo = true;
    in.newestUndoCaption = "Brush";
    in.newestRedoCaption = "Fill";
    EXPECT_EQ(computeButtonStatus(in).undoCaption, "Undo Brush");
    EXPECT_EQ(computeButtonStatus(in).redoCaption, "Redo Fill");
}

// categoryFollowsView is expected to be true for the image-related categories and false for File,
// Edit, Help, Languages and Units. exemptFromViewRule picks out single actions by object name.
TEST(ButtonStatus, CategoriesThatFollowTheView) {
    for (const char* c : {"Image", "View", "Layers", "Colors", "Filters", "AI"})
        EXPECT_TRUE(categoryFollowsView(c)) << c;
    for (const char* c : {"File", "Edit", "Help", "Languages", "Units"})
        EXPECT_FALSE(categoryFollowsView(c)) << c;
    for (const char* a : {"ActionAlwaysOnTop", "ActionLanguage0", "ActionAI_APIKey"})
        EXPECT_TRUE(exemptFromViewRule(a)) << a;
}
