#pragma once
// The tool framework: the tool buttons of PanelTop, the tool cards of pcControls and the steps
// every tool selection follows. A tool registers itself with one ToolSpec (its button, its card,
// the caption of the card, and how it loads the card, arms the view and applies its values); the
// framework then runs the selection for the button's clicks, for pcControlsChange and for code
// that selects the tool by name. Tools of later work add their spec without touching this file.
#include "widgets/view_interaction.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace kestrova {

class EditorWindow;
class VariantView;

// How a tool arms the active view. An unset member leaves that property of the view as it was.
struct ToolViewConfig {
    std::optional<MouseInteractGeneral> general;
    std::optional<MouseInteractLayers> layers;
    std::optional<PopupMenus> popupMenus;
    bool autoCursors = true;
    std::optional<ToolCursor> cursor;
    // Instructions shown over the view while the tool is armed (already translated); empty: none.
    QString hint;
};

// Arms `view` as `config` says.
void applyToolViewConfig(VariantView& view, const ToolViewConfig& config);

struct ToolSpec {
    QString button;                // objectName of the tool button, e.g. "btnZoomTool"
    QString card;                  // objectName of its page of pcControls, e.g. "TabCardZoomTool"
    QString caption;               // English caption of the card; shown translated in Panel13
    QWidget* cardWidget = nullptr; // the card; added to pcControls unless it is already there
    // Step 3: fills the card's controls from the tool state (change handlers are muted).
    std::function<void()> load;
    // Step 4: the view configuration of the tool as the card now stands.
    std::function<ToolViewConfig()> viewConfig;
    // Step 4, second half: tool properties of the view beyond the configuration (optional).
    std::function<void(VariantView&)> armView;
    // Step 6: the card's change handlers run with no sender, so loaded values take effect.
    std::function<void()> applyChanges;
};

class ToolFramework : public QObject {
    Q_OBJECT
public:
    explicit ToolFramework(EditorWindow& window);

    // The framework installed on `window`, or none.
    static ToolFramework* of(EditorWindow& window);

    EditorWindow& window() { return m_window; }
    QStackedWidget* pcControls() const { return m_pcControls; }

    // Registers a tool: its button becomes usable and runs the tool's selection when clicked.
    // A second spec for the same button replaces the first.
    void registerTool(ToolSpec spec);
    bool hasTool(const QString& button) const { return findSpec(button) != nullptr; }
    // Runs the selection steps of the tool whose button is `button` (the btnXxxToolClick handler
    // of that tool), also while its button is disabled (no project open). Unknown tools are
    // ignored; returns whether the tool was selected.
    bool selectTool(const QString& button);

    // Every tool button, in the order of the tool bar.
    const std::vector<QToolButton*>& toolButtons() const { return m_buttons; }
    // The button that is down, or none (all may be up).
    QToolButton* downButton() const;
    bool isToolDown(const QString& button) const;
    // Presses `button` and releases every other tool button; none releases them all.
    void pressToolButton(const QString& button);

    // Hides the tabs of pcControls (they are never shown); with a card, makes it the active page
    // and sets the header Panel13 to two spaces and the card's translated caption.
    void UpdateTabsOfPageControlLeftTop(QWidget* card);
    // The active page changed: when its tool's button is up, select that tool.
    void pcControlsChange();

    // Change handlers of the tool cards return at once while this is set (programmatic filling)
    // or while the cursor tool is down: they start with `if (changeHandlersMuted()) return;`.
    // The Position card, whose tool is the cursor tool, tests SkipChangeEvent alone.
    bool SkipChangeEvent = false;
    bool changeHandlersMuted() const;

    // Enter handler of every numeric card edit.
    void EdCellSizeEnter();
    // Makes `edit` a numeric card edit (exit snaps to the pending bound, enter refreshes buttons).
    void addNumericEdit(QLineEdit* edit);

    // The Position card loads its controls through this hook when the cursor tool is selected.
    void setCursorToolLoader(std::function<void()> loader) { m_cursorToolLoader = std::move(loader); }
    void runCursorToolLoader() {
        if (m_cursorToolLoader)
            m_cursorToolLoader();
    }

    // Attaches the window's general view handlers (view change, image change, zoom) to every
    // variant view of every page that does not have them yet, and watches the pages for variants
    // added later and for the shown variant changing (which presses the cursor tool).
    void attachViewEvents();
    // The view the last tool selection armed (none when it was closed).
    VariantView* armedView() const;
    // Shows the view's own context menu with the commands of the modes it allows.
    void showViewPopupMenu(PopupMenus modes, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
signals:
    // After a tool's selection ran (the button name of the tool).
    void toolSelected(const QString& button);

private:
    const ToolSpec* findSpec(const QString& button) const;
    const ToolSpec* findSpecByCard(const QWidget* card) const;
    void retranslateHeader();
    void attachViewEvents(VariantView* view);
    void ImageEnViewViewChange();
    void ImageEnViewImageChange();
    void ImageEnViewZoom();

    EditorWindow& m_window;
    QStackedWidget* m_pcControls = nullptr;
    QLabel* m_header = nullptr;
    std::vector<QToolButton*> m_buttons;
    std::vector<ToolSpec> m_specs;
    std::function<void()> m_cursorToolLoader;
    bool m_changingPage = false;
    bool m_buttonStatusQueued = false;
    bool m_attachQueued = false;
    bool m_showQueued = false;
    QPointer<VariantView> m_armedView; // the view the last selection configured
};

// Builds the framework on `window` and registers the navigation tools (zoom, hand) and the
// cursor tool; the cursor tool is pressed at start and on every page or variant change.
void installToolFramework(EditorWindow& window);

} // namespace kestrova
