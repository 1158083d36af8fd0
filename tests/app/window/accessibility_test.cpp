// The main window for people who do not see it: every control a user can operate has a name
// that assistive technology reads out, in the interface language, and the keyboard reaches
// every panel.
#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "support/window_test.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace kestrova;

namespace {

class AccessibilityTest : public test::WindowTest {
protected:
    std::unique_ptr<MainWindow> makeShownWindow() {
        auto w = std::make_unique<MainWindow>();
        w->show();
        QApplication::processEvents();
        return w;
    }
};

bool isInteractive(const QWidget* w) {
    // Scroll bars belong to their scroll area, which carries the name.
    if (qobject_cast<const QScrollBar*>(w))
        return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

QString accessibleName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

// "ClassName objectName" of every interactive widget of the window, hidden ones included (they
// show later: the abort button, the rename field), that assistive technology cannot name.
// Dialogs owned by the window are windows of their own and not walked here.
std::string unnamedControls(QWidget* root, int* interactive = nullptr) {
    QStringList unnamed;
    int count = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Parts Qt builds inside its own widgets (line edits of combo boxes, spin boxes) are
        // named through their owner.
        if (w->window() != root || !isInteractive(w) || w->objectName().startsWith("qt_"))
            continue;
        ++count;
        if (accessibleName(w).isEmpty())
            unnamed << QString("%1 %2").arg(w->metaObject()->className(), w->objectName());
    }
    if (interactive)
        *interactive = count;
    return unnamed.join(", ").toStdString();
}

} // namespace

TEST_F(AccessibilityTest, EveryControlOfTheWindowHasAnAccessibleName) {
    auto w = makeShownWindow();
    int interactive = 0;
    EXPECT_EQ(unnamedControls(w.get(), &interactive), "") << "with no project open";
    EXPECT_GT(interactive, 40); // the walk sees the window's controls, not an empty shell

    // A project page adds its tab, the variant views and the list entries.
    ASSERT_TRUE(w->CreateEditorTab("/photos/beach.jpg", 0, true, 120, 80, 2, QColor(10, 200, 30)));
    QApplication::processEvents();
    EXPECT_EQ(unnamedControls(w.get()), "") << "with a project page";

    // Icon-only buttons are named by the words of their tool tip; the zoom field by its label.
    const std::pair<const char*, const char*> named[] = {
        {"btnBrushTool", "Brush"},
        {"btnHealingTool", "Heal"},
        {"btnLayerAdd", "Add Layer"},
        {"btnHistoryFirst", "First"},
        {"btAddVersion", "Duplicate as Variant"},
        {"btnTitleClose", "Close"},
        {"btnTitleMinimize", "Minimize"},
        {"EdZoom", "Zoom:"},
    };
    for (const auto& [name, text] : named) {
        auto* control = w->findChild<QWidget*>(name);
        ASSERT_TRUE(control) << name;
        EXPECT_EQ(accessibleName(control), text) << name;
    }
}

TEST_F(AccessibilityTest, NamesFollowTheInterfaceLanguageAndTheWindowState) {
    auto w = makeShownWindow();
    auto* maximize = w->findChild<QToolButton*>("btnTitleMaximize");
    ASSERT_TRUE(maximize);
    EXPECT_EQ(accessibleName(maximize), "Maximize");
    w->showMaximized();
    QApplication::processEvents();
    if (w->isMaximized()) // the offscreen platform may refuse
        EXPECT_EQ(accessibleName(maximize), "Restore");
    w->showNormal();
    QApplication::processEvents();

    LoadTranslationsFrom(QApplication::applicationDirPath() + "/transl.dt", "de");
    w->TranslateInterface();
    EXPECT_EQ(accessibleName(w->findChild<QWidget*>("btnBrushTool")), "Pinsel");
    EXPECT_EQ(accessibleName(w->findChild<QWidget*>("btnTitleMinimize")), "Minimieren");
    EXPECT_EQ(accessibleName(w->findChild<QWidget*>("btnLayerRemove")), TranslateString("Remove Layer"));
    EXPECT_NE(TranslateString("Remove Layer"), "Remove Layer");
    EXPECT_EQ(unnamedControls(w.get()), "");
}

// Tab from the first control walks through the tool bar, both side panels and the status bar.
TEST_F(AccessibilityTest, TabReachesEveryPanel) {
    auto w = makeShownWindow();
    ASSERT_TRUE(w->CreateEditorTab("/photos/beach.jpg", 0, true, 120, 80, 2, QColor(10, 200, 30)));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const char* panels[] = {"PanelTop", "panVariants", "PanLayers", "PanHistory", "pnlStatus"};
    std::set<std::string> reached;
    std::set<QWidget*> seen;
    for (int i = 0; i < 200; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            focus = w.get();
        if (seen.count(focus) && i > 0 && reached.size() == std::size(panels))
            break;
        seen.insert(focus);
        for (const char* panel : panels) {
            auto* p = w->findChild<QWidget*>(panel);
            if (p && p->isAncestorOf(focus))
                reached.insert(panel);
        }
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (const char* panel : panels)
        EXPECT_TRUE(reached.count(panel)) << "keyboard focus never reaches " << panel;
}
