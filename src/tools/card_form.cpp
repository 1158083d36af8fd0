/*
 * Builds the option cards of the editing tools. newToolCard makes a card, newCardPage adds a page
 * to a stack or layout, and CardForm lays a page out as a grid of label, control and dropdown
 * columns. Each control is bound to a ToolState member. Its change handler writes that member and
 * calls apply. A loader copies the stored value back with signals blocked, and the handler doubles
 * as an applier. load refreshes the controls from ToolState and applyAll replays the handlers;
 * handlers do nothing while the framework mutes them.
 */
#include "tools/card_form.h"

#include "services/editor_window.h"
#include "tools/card_texts.h"
#include "tools/color/color_button.h"
#include "tools/popups/tool_popups.h"
#include "tools/tool_framework.h"
#include "widgets/numeric_edit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QToolButton>

namespace kestrova {

QWidget* newToolCard(const char* name) {
    auto* card = new QWidget;
    card->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(8, 8, 8, 8);
    return card;
}

QWidget* newCardPage(const char* name, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(name));
    // A stack takes the page as one of its pages; otherwise the page joins the parent's layout
    // when there is one. The parent must not be null.
    if (auto* stack = qobject_cast<QStackedWidget*>(parent))
        stack->addWidget(page);
    else if (parent->layout())
        parent->layout()->addWidget(page);
    return page;
}

// Painting tools share this setup: popup menus in editing and selection modes, and automatic
// cursors.
ToolViewConfig paintingViewConfig(MouseInteractItem item, QString hint) {
    ToolViewConfig c;
    c.general = MouseInteractGeneral(item);
    c.popupMenus = ViewMode::Editing | ViewMode::Selection;
    c.autoCursors = true;
    c.hint = std::move(hint);
    return c;
}

CardForm::CardForm(ToolFramework& framework, QWidget* page) : m_framework(framework) {
    setPage(page);
}

void CardForm::setPage(QWidget* page) {
    m_page = page;
    // An existing grid is reused, so rows keep appending to it; a new grid stretches column 1, the
    // control column.
    m_grid = qobject_cast<QGridLayout*>(page->layout());
    if (!m_grid) {
        m_grid = new QGridLayout(page);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setColumnStretch(1, 1);
    }
}

QLabel* CardForm::addLabel(const char* english, int row) {
    auto* label = new QLabel(m_page);
    setCardText(m_framework.window(), label, english);
    m_grid->addWidget(label, row, 0);
    // Remembered so that the next dropdown can take its accessible name from this label.
    m_lastLabel = label;
    return label;
}

QToolButton* CardForm::addDropdown(const char* name, int row) {
    auto* button = new QToolButton(m_page);
    button->setObjectName(QString::fromLatin1(name));
    button->setArrowType(Qt::DownArrow);
    button->setAutoRaise(true);
    m_grid->addWidget(button, row, 2);
    m_lastDropdown = button;
    // Named after its parameter for assistive technology, in the interface language.
    if (m_lastLabel) {
        QLabel* label = m_lastLabel;
        // Run again on interfaceTranslated so the name follows a language switch. The name comes
        // from the latest label, which in addSizePair is the height label.
        auto name = [button, label] { button->setAccessibleName(label->text().trimmed()); };
        name();
        QObject::connect(&m_framework.window(), &EditorWindow::interfaceTranslated, button, name);
    }
    return button;
}

QLineEdit* CardForm::addNumeric(const NumericParam& param, std::function<void(int)> apply) {
    const int row = m_grid->rowCount();
    QLabel* label = addLabel(param.label, row);
    auto* edit = new QLineEdit(m_page);
    edit->setObjectName(QString::fromLatin1(param.edit));
    label->setBuddy(edit);
    m_grid->addWidget(edit, row, 1);
    m_framework.addNumericEdit(edit);
    ToolState& state = m_framework.window().toolState();
    // Ignores the change while handlers are muted or while ValueIsValid rejects the text against
    // param.min and param.max. state is a reference to the window's ToolState.
    auto handler = [this, edit, param, apply, &state] {
        if (m_framework.changeHandlersMuted() || !ValueIsValid(edit, param.min, param.max))
            return;
        const int v = edit->text().trimmed().toInt();
        state.*param.field = v;
        if (apply)
            apply(v);
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, handler);
    m_loaders.push_back([edit, &state, field = param.field] {
        // Blocking signals keeps the loaded text from running the handler, which would write the
        // value back and call apply.
        const QSignalBlocker quiet(edit);
        edit->setText(QString::number(state.*field));
    });
    // Also kept as an applier, so applyAll reads the edit's current text again and applies it.
    m_appliers.push_back(handler);
    // A dropdown needs both a name and a popup kind; Angle gets the angle adjustment and any other
    // kind a track bar from popupMin to popupMax.
    if (param.dropdown && param.popup != PopupKind::None) {
        QToolButton* button = addDropdown(param.dropdown, row);
        EditorWindow& window = m_framework.window();
        if (param.popup == PopupKind::Angle)
            attachAngleAdjustment(window, button, edit);
        else
            attachTrackBar(window, button, label, edit, param.popupMin, param.popupMax);
    }
    return edit;
}

void CardForm::addSizePair(const NumericParam& width, const NumericParam& height, const char* dropdown,
                           std::function<void()> apply) {
    auto applyValue = [apply](int) {
        if (apply)
            apply();
    };
    NumericParam w = width;
    // The per-edit dropdowns are cleared so that the pair shares one size dropdown.
    w.dropdown = nullptr;
    NumericParam h = height;
    h.dropdown = nullptr;
    QLineEdit* editWidth = addNumeric(w, applyValue);
    QLineEdit* editHeight = addNumeric(h, applyValue);
    if (dropdown) {
        // This is the row of the height edit, the last one added.
        const int row = m_grid->rowCount() - 1;
        attachSizeAdjustment(m_framework.window(), addDropdown(dropdown, row), editWidth, editHeight);
    }
}

QComboBox* CardForm::addCombo(const char* name, const char* label, const QStringList& items, int ToolState::*field,
                              std::function<void(int)> apply) {
    const int row = m_grid->rowCount();
    QLabel* caption = label ? addLabel(label, row) : nullptr;
    auto* combo = new QComboBox(m_page);
    combo->setObjectName(QString::fromLatin1(name));
    if (caption)
        caption->setBuddy(combo);
    if (!items.isEmpty())
        setCardItems(m_framework.window(), combo, items);
    // Without a label the combo spans columns 0 and 1.
    m_grid->addWidget(combo, row, caption ? 1 : 0, 1, caption ? 1 : 2);
    ToolState& state = m_framework.window().toolState();
    auto handler = [this, combo, field, apply, &state] {
        // An index of -1, from an empty combo or no selection, is ignored.
        if (m_framework.changeHandlersMuted() || combo->currentIndex() < 0)
            return;
        if (field)
            state.*field = combo->currentIndex();
        if (apply)
            apply(combo->currentIndex());
    };
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, handler);
    // Without a field nothing is loaded, but the applier still calls apply with the current index.
    if (field)
        m_loaders.push_back([combo, &state, field] {
            const QSignalBlocker quiet(combo);
            // Example: a stored 5 with three items selects index 2, and a negative value selects
            // 0.
            combo->setCurrentIndex(std::clamp(state.*field, 0, std::max(0, combo->count() - 1)));
        });
    m_appliers.push_back(handler);
    return combo;
}

ColorButton* CardForm::addColour(const char* name, const char* label, QColor ToolState::*field,
                                 std::function<void(const QColor&)> apply) {
    const int row = m_grid->rowCount();
    QLabel* caption = addLabel(label, row);
    auto* button = new ColorButton(m_page);
    button->setObjectName(QString::fromLatin1(name));
    caption->setBuddy(button);
    m_grid->addWidget(button, row, 1);
    ToolState& state = m_framework.window().toolState();
    auto handler = [this, button, field, apply, &state] {
        if (m_framework.changeHandlersMuted())
            return;
        state.*field = button->selectedColor();
        if (apply)
            apply(button->selectedColor());
    };
    QObject::connect(button, &ColorButton::colorChanged, button, handler);
    m_loaders.push_back([button, &state, field] { button->setSelectedColor(state.*field); });
    m_appliers.push_back(handler);
    return button;
}

void CardForm::addWide(QWidget* widget) {
    // Spans all three columns on a new row.
    m_grid->addWidget(widget, m_grid->rowCount(), 0, 1, 3);
}

void CardForm::addBeside(QWidget* control, QWidget* extra) {
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    const int index = m_grid->indexOf(control);
    if (index < 0)
        return;
    // extra goes into column 2 of the control's row; a control that is not in this grid adds
    // nothing.
    m_grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    m_grid->addWidget(extra, row, 2);
}

void CardForm::load() {
    for (const auto& f : m_loaders)
        f();
}

void CardForm::applyAll() {
    for (const auto& f : m_appliers)
        f();
}

} // namespace kestrova
