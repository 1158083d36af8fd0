// The main window's own commands (exit, always on top, rulers, full screen, file associations,
// printer set-up, languages, units, zoom filter) and re-captioning after a language change.
#include "widgets/close_tab_sheet.h"
#include "services/translation/translator.h"
#include "app/window/action_table.h"
#include "app/window/main_window.h"
#include "app/window/title_bar.h"
#include "platform/known_folders.h"
#include "app/window/file_associations.h"
#include "widgets/variant_view.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace kestrova {

// close() sends the window a close event, so exiting follows the same path as closing the window
// from its frame.
void MainWindow::ActionExitExecute() {
    close();
}

void MainWindow::ActionAlwaysOnTopExecute() {
    // The stored flag is flipped first and the action's check mark is then set from it, so the
    // state and the menu agree even when this runs without the action being clicked.
    m_state.fStayOnTop = !m_state.fStayOnTop;
    m_actions.value("ActionAlwaysOnTop")->setChecked(m_state.fStayOnTop);
    // The flag is applied to the window first and then saved, so the next start finds the same
    // stay-on-top setting.
    applyStayOnTop();
    SaveSettingsInRegistry();
}

void MainWindow::applyStayOnTop() {
    // Visibility must be read before setWindowFlag, because changing flags hides the window; read
    // afterwards it would be false, and the window would stay hidden.
    const bool wasVisible = isVisible();
    // When the window's hint already matches the state, nothing changes, so a repeated call causes
    // no hide and show.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == m_state.fStayOnTop)
        return;
    setWindowFlag(Qt::WindowStaysOnTopHint, m_state.fStayOnTop);
    if (wasVisible)
        show(); // changing window flags hides the window
}

void MainWindow::ActionRulersExecute() {
    // The state is read from the check mark rather than toggled, because a checkable QAction has
    // already flipped itself when it is triggered.
    m_state.fCurrentShowRulers = m_actions.value("ActionRulers")->isChecked();
    applyViewSettingsToAllViews();
}

void MainWindow::applyViewSettings(VariantView& view) const {
    // A stored unit outside 0..3 is clamped before the cast, so -1 becomes 0 and 7 becomes 3, and
    // the view only gets one of the four units listed in UpdateUnits.
    view.setRulerUnits(static_cast<RulerUnits>(std::clamp(m_state.fCurrentShowRulersUnits, 0, 3)));
    view.setRulersVisible(m_state.fCurrentShowRulers);
    view.setZoomFilter(m_state.fZoomFilter);
}

void MainWindow::applyViewSettingsToAllViews() {
    // Every view on every page is updated, hidden variants included, so a variant shown later
    // already has the same rulers and zoom filter.
    for (int page = 0; page < m_pgcEditor->count(); ++page)
        for (VariantView* view : variantViews(page))
            applyViewSettings(*view);
}

void MainWindow::ActionFullScreenExecute() {
    SetFullScreen(!m_fullScreen);
}

void MainWindow::ActionSetFileAssociationsExecute() {
    // The name replaces %s only after translation, so the translation lookup uses the text that
    // still contains %s.
    const QString question =
        TranslateString("Do you want to set %s as default application for all supported image formats?")
            .replace("%s", "Kestrova");
    // Any answer other than Yes, including closing the dialog, leaves the associations as they
    // are.
    if (TranslatedMessageDlg(question, MsgDlgType::Confirmation, mbYes | mbCancel, 0, this) != mrYes)
        return;
    // Started and not awaited, like the desktop's own association tools.
    setAsDefaultImageApplication(programFolder() + "/associations-list.txt");
}

QPrinter& MainWindow::printer() {
    // The printer is made on first use and then kept, so the choices made in printer set-up last
    // for every later use of printer().
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void MainWindow::ActionPrinterSetupExecute() {
    // The dialog works on the kept printer object, and the result of exec() is not checked.
    QPrintDialog dialog(&printer(), this);
    dialog.exec();
}

void MainWindow::ActionHelpUsTranslateExecute() {
    TranslatedMessageDlg(addLanguageMessageText(), MsgDlgType::Information, mbOK, 0, this);
}

// ---- language menu ---------------------------------------------------------------------------

void MainWindow::UpdateLanguageMenu() {
    // The submenu is rebuilt from scratch on each call: its entries are cleared and the old group
    // is deleted with its connection, so repeated calls never add items or connect the handler
    // twice.
    QMenu* menu = m_menus.value("ActionLanguage0");
    menu->clear();
    delete m_languageGroup;
    m_languageGroup = new QActionGroup(this);
    const QStringList names = languageNames();
    for (int i = 0; i < names.size(); ++i) {
        QAction* a = menu->addAction(names[i]);
        a->setObjectName(QString("ActionLanguage_%1").arg(i));
        a->setProperty("category", "Languages");
        a->setCheckable(true);
        // The data is the index into languageNames(), which LanguageMenuItemClick hands to
        // setCurrentLanguageIndex.
        a->setData(i);
        a->setChecked(i == currentLanguageIndex());
        m_languageGroup->addAction(a);
    }
    // Only the new group is connected, so a click reaches LanguageMenuItemClick once.
    connect(m_languageGroup, &QActionGroup::triggered, this, &MainWindow::LanguageMenuItemClick);
    menu->addSeparator();
    // The add-language command comes after the separator and outside the group, so it does not
    // take part in the single check mark of the languages.
    menu->addAction(m_actions.value("ActionAddLanguage"));
}

void MainWindow::LanguageMenuItemClick(QAction* item) {
    // The language index is changed before TranslateInterface, so the captions come out in the new
    // language.
    setCurrentLanguageIndex(item->data().toInt());
    item->setChecked(true);
    TranslateInterface();
}

// ---- ruler units and zoom filter -------------------------------------------------------------

void MainWindow::UpdateUnits() {
    QMenu* menu = m_menus.value("ActionRulersUnits0");
    menu->clear();
    delete m_unitsGroup;
    m_unitsGroup = new QActionGroup(this);
    // The table keeps the English words so that each re-captioning can translate them again from
    // the original.
    static const char* const kUnits[] = {KTR("Pixels"), KTR("Inches"), KTR("Centimeters"), KTR("Millimeters")};
    for (int i = 0; i < 4; ++i) {
        QAction* a = menu->addAction(TranslateString(kUnits[i]));
        a->setObjectName(QString("ActionRulersUnit_%1").arg(i));
        a->setProperty("category", "Units");
        // The English is stored on the action because its visible text is already translated, and
        // TranslateInterface translates again from this property.
        a->setProperty("englishCaption", QString::fromLatin1(kUnits[i]));
        a->setCheckable(true);
        a->setData(i);
        // A stored unit outside 0..3 leaves every entry unchecked, while applyViewSettings clamps
        // the same value.
        a->setChecked(i == m_state.fCurrentShowRulersUnits);
        m_unitsGroup->addAction(a);
    }
    connect(m_unitsGroup, &QActionGroup::triggered, this, &MainWindow::RulersUnitClick);
}

void MainWindow::RulersUnitClick(QAction* item) {
    // The data is the unit index in kUnits order, for example 2 for Centimeters, and it is clamped
    // again when applied to the views.
    m_state.fCurrentShowRulersUnits = item->data().toInt();
    item->setChecked(true);
    applyViewSettingsToAllViews();
}

void MainWindow::ZoomFilterClick(QAction* item) {
    item->setChecked(true);
    // The clicked action's data becomes the filter value, which applyViewSettings passes to every
    // view unchanged.
    m_state.fZoomFilter = item->data().toInt();
    applyViewSettingsToAllViews();
}

// ---- captions --------------------------------------------------------------------------------

void MainWindow::TranslateInterface() {
    // Every spec name must be present in m_menus and m_actions, because value() returns a null
    // pointer for a missing key and the result is used directly.
    for (const MenuSpec& spec : menuSpecs())
        m_menus.value(spec.name)->setTitle(TranslateString(spec.caption));
    for (const ActionSpec& spec : actionSpecs()) {
        QAction* a = m_actions.value(spec.name);
        a->setText(translatedCaption(spec));
        // Each action without a handler gets a tool tip saying the command is not available, in
        // the current language.
        if (!isActionConnected(spec.name))
            a->setToolTip(TranslateString("This command is not available yet."));
    }
    // Unit captions are translated again from their stored English. Before UpdateUnits has run,
    // the group is null and this loop does nothing.
    for (QAction* a : m_unitsGroup ? m_unitsGroup->actions() : QList<QAction*>())
        a->setText(TranslateString(a->property("englishCaption").toString()));
    // Panel captions come first, then button states and the status text. The signal comes last, so
    // listeners such as the list accessible names update after the window has been re-captioned.
    updatePanelCaptions();
    UpdateButtonStatus();
    UpdateStatusCaption(false);
    emit interfaceTranslated();
}

void MainWindow::updatePanelCaptions() {
    // The helper looks for a label first and then a push button with the object name. A name that
    // matches neither is skipped.
    auto setText = [this](const char* name, const QString& text) {
        if (auto* l = findChild<QLabel*>(name))
            l->setText(text);
        else if (auto* b = findChild<QPushButton*>(name))
            b->setText(text);
    };
    // The two leading spaces indent the header text inside its header label.
    setText("lblVariantsHeader", "  " + TranslateString("Variants"));
    setText("lblLayersHeader", "  " + TranslateString("Layers"));
    setText("lblHistoryHeader", "  " + TranslateString("History"));
    setText("lblNoVariants", TranslateString("No Variants"));
    setText("lblNoLayers", TranslateString("No Layers"));
    setText("lblNoEvents", TranslateString("No Events"));
    setText("Label93", TranslateString("Getting Started:"));
    // The dots are added outside the translation, so only the bare word is looked up.
    setText("Button3", TranslateString("Open") + "...");
    setText("Button4", TranslateString("Create") + "...");
    setText("Label78", TranslateString("or drag and drop any files here"));
    setText("Label2", TranslateString("Zoom:"));
    setText("btnAbort", TranslateString("Abort"));
    // Start screen buttons follow the commands they run.
    if (auto* b = findChild<QPushButton*>("Button3"))
        b->setEnabled(isActionConnected("ActionOpen"));
    if (auto* b = findChild<QPushButton*>("Button4"))
        b->setEnabled(isActionConnected("ActionNew"));
    for (QToolButton* b : findChildren<QToolButton*>()) {
        // The English hint stored by smallButton is translated again, and the accessible name is
        // copied from the tool tip so the two stay the same.
        const QString hint = b->property("hintText").toString();
        if (!hint.isEmpty()) {
            b->setToolTip(TranslateString(hint));
            b->setAccessibleName(b->toolTip());
        }
    }
    // The start screen is placed again because new captions can change its size.
    if (m_panStartScreen && m_panStartScreen->isVisible())
        placeStartScreen();
}

} // namespace kestrova
