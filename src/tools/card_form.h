#pragma once
// CardForm: builds a tool card from tables of parameters, so every card shares one way of
// making a labelled numeric edit with its pop-up adjuster, a list, a colour button or a check
// box, of loading them from the tool state and of running their change handlers.
//
// Each control's change handler follows the tool framework's rule: nothing while the handlers
// are muted (SkipChangeEvent, cursor tool down); an edit applies only an integer inside its
// range (ValueIsValid), stores it in its tool-state field and then calls the control's apply
// function with the value.
#include "services/settings/tool_state.h"
#include "widgets/view_interaction.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace kestrova {

class ColorButton;
class ToolFramework;
struct ToolViewConfig;

// A tool card: a widget named `name` with a vertical layout and the cards' margins.
QWidget* newToolCard(const char* name);
// A page of a card named `name`, added to `parent`'s stack (a QStackedWidget) or layout.
QWidget* newCardPage(const char* name, QWidget* parent);
// How the painting tools arm the view: `item`, the editing and selection menus, automatic
// cursors and `hint` (translated; empty: none).
ToolViewConfig paintingViewConfig(MouseInteractItem item, QString hint = {});

enum class PopupKind { None, Slider, Size, Angle };

struct NumericParam {
    const char* edit;     // objectName of the edit
    const char* label;    // English caption of its label
    int ToolState::*field;
    int min;
    int max;
    PopupKind popup = PopupKind::Slider;
    int popupMin = 0;
    int popupMax = 100;
    const char* dropdown = nullptr; // objectName of the drop-down button (none: no pop-up)
};

class CardForm {
public:
    // Controls go into `page` (a grid is made on it); `addPage` moves on to another page.
    CardForm(ToolFramework& framework, QWidget* page);

    ToolFramework& framework() { return m_framework; }
    // Further controls go into `page` (a sub-card), sharing this form's load and apply lists.
    void setPage(QWidget* page);

    QLineEdit* addNumeric(const NumericParam& param, std::function<void(int)> apply);
    // Width and height edits sharing one size pop-up (on the height row's button).
    void addSizePair(const NumericParam& width, const NumericParam& height, const char* dropdown,
                     std::function<void()> apply);
    QComboBox* addCombo(const char* name, const char* label, const QStringList& items, int ToolState::*field,
                        std::function<void(int)> apply);
    ColorButton* addColour(const char* name, const char* label, QColor ToolState::*field,
                           std::function<void(const QColor&)> apply);
    // A widget spanning the row (buttons, panels).
    void addWide(QWidget* widget);
    // `extra` in the last column of `control`'s row (a folder button beside its list).
    void addBeside(QWidget* control, QWidget* extra);
    QLabel* lastLabel() const { return m_lastLabel; }
    QToolButton* lastDropdown() const { return m_lastDropdown; }

    // Step 3 of a tool selection: every control shows its tool-state value (handlers muted).
    void load();
    // Step 6: every change handler runs once with the loaded values.
    void applyAll();
    // Adds a step to load() (lists of a custom kind).
    void onLoad(std::function<void()> f) { m_loaders.push_back(std::move(f)); }
    void onApply(std::function<void()> f) { m_appliers.push_back(std::move(f)); }

private:
    QLabel* addLabel(const char* english, int row);
    QToolButton* addDropdown(const char* name, int row);

    ToolFramework& m_framework;
    QWidget* m_page = nullptr;
    QGridLayout* m_grid = nullptr;
    QLabel* m_lastLabel = nullptr;
    QToolButton* m_lastDropdown = nullptr;
    std::vector<std::function<void()>> m_loaders;
    std::vector<std::function<void()>> m_appliers;
};

} // namespace kestrova
