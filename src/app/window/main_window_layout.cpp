// Building the main window's panels: title bar, left and right panels, tool bar, page control,
// status bar and start screen. Sizes and colours are the window's design values.
#include "widgets/close_tab_sheet.h"
#include "services/translation/translator.h"
#include "app/window/app_icons.h"
#include "app/window/main_window.h"
#include "app/window/title_bar.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

namespace kestrova {

namespace {

// Both side panels get this fixed width, so only the centre grows with the window.
constexpr int kSidePanelWidth = 240;
// This is the height of the empty strips above and below the panel row.
constexpr int kStripHeight = 7;
constexpr int kStatusHeight = 40;
// This dark grey is used as the status bar's window colour.
const QColor kStatusColour(0x36, 0x36, 0x36); // 0x363636

// Each entry pairs a button's object name with its English hint. The hint is marked by KTR and
// translated later through the button's hintText property.
struct ToolButtonSpec {
    const char* name;
    const char* hint;
};

// Tool buttons of PanelTop, in the order they stand; their icons are in controlIcons().
const ToolButtonSpec kToolButtons[] = {
    {"btnCursorTool", KTR("Select Layer")},
    {"btnHandTool", KTR("Hand")},
    {"btnZoomTool", KTR("Zoom In/Out")},
    {"btnSelectTool", KTR("Select Image Area")},
    {"btnCropAreaTool", KTR("Crop")},
    {"btnWarpAreaTool", KTR("Warp / Perspective")},
    {"btnMeasureTool", KTR("Measure")},
    {"btnHorizonTool", KTR("Horizon")},
    {"btnBrushTool", KTR("Brush")},
    {"btnPencilTool", KTR("Pencil")},
    {"btnEraserTool", KTR("Erase")},
    {"btnFillTool", KTR("Fill")},
    {"btnRetouchTool", KTR("Retouch")},
    {"btnHealingTool", KTR("Heal")},
    {"btnCloneTool", KTR("Clone")},
    {"btnColorPickerTool", KTR("Pick Color")},
    {"btnTextTool", KTR("Text")},
    {"btnShapeTool", KTR("Shape")},
    {"btnLineTool", KTR("Line / Arrow")},
    {"btnPolylineTool", KTR("Polyline")},
    {"btnPathTool", KTR("Path")},
};

// The header starts without text, and updatePanelCaptions fills it in by object name. The
// panelHeader property is a dynamic property that style sheets can select on.
QLabel* panelHeader(const char* objectName, QWidget* parent) {
    auto* header = new QLabel(parent);
    header->setObjectName(objectName);
    header->setFixedHeight(24);
    header->setProperty("panelHeader", true);
    return header;
}

// An icon-only button: its hint (translated with the interface) is both its tool tip and its
// accessible name, so screen readers and tests find it by the words a user reads.
QToolButton* smallButton(const char* name, const char* hint, QWidget* parent, int iconSize = 18) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    // The icon is looked up by object name, so each button name must match an entry of
    // controlIcons().
    b->setIcon(controlIcon(QLatin1String(name)));
    b->setIconSize(QSize(iconSize, iconSize));
    b->setAutoRaise(true);
    // The English hint is kept apart from the tool tip so that updatePanelCaptions can translate
    // it again after every language change. Until then, the tool tip and the accessible name are
    // in English.
    b->setProperty("hintText", QString::fromUtf8(hint));
    b->setToolTip(QString::fromUtf8(hint));
    b->setAccessibleName(QString::fromUtf8(hint));
    return b;
}

// A list is named like the header above it, in the interface language.
void nameList(MainWindow* window, QListWidget* list, const char* englishName) {
    // The accessible name starts in English. Each interfaceTranslated signal translates it again
    // from the English, and because the list is the connection's context, the connection ends when
    // the list is destroyed.
    const QString name = QString::fromLatin1(englishName);
    list->setAccessibleName(name);
    QObject::connect(window, &MainWindow::interfaceTranslated, list,
                     [list, name] { list->setAccessibleName(TranslateString(name)); });
}

// The label is centred and empty. updatePanelCaptions gives it its text, and it sits below its
// list in the panel layout.
QLabel* emptyListLabel(const char* name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setProperty("emptyListLabel", true);
    return l;
}

} // namespace

void MainWindow::buildPanels() {
    m_titleBar = new TitleBar(this);
    // The title bar takes the menu bar's place through setMenuWidget.
    setMenuWidget(m_titleBar);

    auto* central = new QWidget(this);
    central->setObjectName("panClient");
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Panel5 and its partner Panel6 below are empty strips of fixed height that frame the panel
    // row.
    m_panel5 = new QWidget(central);
    m_panel5->setObjectName("Panel5");
    m_panel5->setFixedHeight(kStripHeight);
    outer->addWidget(m_panel5);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    m_panelLeft = buildLeftPanel();
    m_panelRight = buildRightPanel();
    row->addWidget(m_panelLeft);
    // Only the centre gets stretch 1, so all extra width goes to it while the side panels keep
    // kSidePanelWidth.
    row->addWidget(buildCentre(), 1);
    row->addWidget(m_panelRight);
    outer->addLayout(row, 1);

    m_panel6 = new QWidget(central);
    m_panel6->setObjectName("Panel6");
    m_panel6->setFixedHeight(kStripHeight);
    outer->addWidget(m_panel6);

    setCentralWidget(central);
}

QWidget* MainWindow::buildLeftPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName("PanelLeft");
    panel->setFixedWidth(kSidePanelWidth);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);

    // The vertical splitter lets the variant list and the layer list share the panel's height.
    auto* splitter = new QSplitter(Qt::Vertical, panel);
    splitter->setObjectName("Splitter3");
    layout->addWidget(splitter);

    // Variants.
    auto* panVariants = new QWidget(splitter);
    panVariants->setObjectName("panVariants");
    auto* v = new QVBoxLayout(panVariants);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(panelHeader("lblVariantsHeader", panVariants));
    auto* versions = new QListWidget(panVariants);
    versions->setObjectName("lbVersions");
    // KTR only marks the word for translation; nameList receives the English.
    nameList(this, versions, KTR("Variants"));
    v->addWidget(versions, 1);
    v->addWidget(emptyListLabel("lblNoVariants", panVariants));
    auto* vb = new QHBoxLayout;
    vb->addWidget(smallButton("btAddVersion", KTR("Duplicate as Variant"), panVariants));
    vb->addWidget(
        smallButton("btnCreateVersionsUsingPresets", KTR("New Variants with Presets"), panVariants));
    vb->addWidget(smallButton("btnSetAsMainVersion", KTR("Set as Default Variant"), panVariants));
    // The stretch pushes the remove button to the right edge, away from the buttons that add
    // variants.
    vb->addStretch(1);
    vb->addWidget(smallButton("btnRemoveVersion", KTR("Remove Variant"), panVariants));
    v->addLayout(vb);

    // Layers.
    auto* panLayers = new QWidget(splitter);
    panLayers->setObjectName("PanLayers");
    auto* l = new QVBoxLayout(panLayers);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(panelHeader("lblLayersHeader", panLayers));
    auto* layers = new QListWidget(panLayers);
    layers->setObjectName("ImageEnLayerMView1");
    nameList(this, layers, KTR("Layers"));
    l->addWidget(layers, 1);
    l->addWidget(emptyListLabel("lblNoLayers", panLayers));
    auto* lb = new QHBoxLayout;
    lb->addWidget(smallButton("btnLayerAdd", KTR("Add Layer"), panLayers));
    lb->addStretch(1);
    lb->addWidget(smallButton("btnLayerRemove", KTR("Remove Layer"), panLayers));
    l->addLayout(lb);

    // With factors 1 and 2, the layers take two-thirds of any extra height. The starting sizes of
    // 200 and 400 pixels keep the same ratio.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({200, 400});
    return panel;
}

QWidget* MainWindow::buildRightPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName("PanelRight");
    panel->setFixedWidth(kSidePanelWidth);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, panel);
    splitter->setObjectName("Splitter4");
    layout->addWidget(splitter);

    auto* panSettings = new QWidget(splitter);
    panSettings->setObjectName("panSettings");
    auto* s = new QVBoxLayout(panSettings);
    s->setContentsMargins(0, 0, 0, 0);
    auto* cards = new QStackedWidget(panSettings);
    // pcControls is a stacked widget that holds the tool cards, and the Panel13 header above it
    // names the card.
    cards->setObjectName("pcControls");
    // The header names the active tool's card; pcControls shows no tabs.
    s->addWidget(panelHeader("Panel13", panSettings));
    auto* positionCard = new QWidget(cards);
    positionCard->setObjectName("tabCardPosition");
    cards->addWidget(positionCard);
    s->addWidget(cards);

    auto* panHistory = new QWidget(splitter);
    panHistory->setObjectName("PanHistory");
    auto* h = new QVBoxLayout(panHistory);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    h->addWidget(panelHeader("lblHistoryHeader", panHistory));
    auto* history = new QListWidget(panHistory);
    history->setObjectName("lbHistory");
    nameList(this, history, KTR("History"));
    h->addWidget(history, 1);
    h->addWidget(emptyListLabel("lblNoEvents", panHistory));
    auto* hb = new QHBoxLayout;
    hb->addWidget(smallButton("btnHistoryFirst", KTR("First"), panHistory));
    hb->addWidget(smallButton("btnHistoryPrevious", KTR("Previous"), panHistory));
    hb->addWidget(smallButton("btnHistoryNext", KTR("Next"), panHistory));
    hb->addWidget(smallButton("btnHistoryLast", KTR("Last"), panHistory));
    hb->addStretch(1);
    hb->addWidget(smallButton("btnHistoryClear", KTR("Clear All"), panHistory));
    h->addLayout(hb);
    // Settings and history share height 3 to 1, on resize and in the starting sizes of 450 and 150
    // pixels.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({450, 150});
    return panel;
}

QWidget* MainWindow::buildCentre() {
    m_panBackground = new QWidget(this);
    m_panBackground->setObjectName("panBackground");
    // The background fills itself with its palette colour, so nothing shows through behind the
    // page control or the start screen.
    m_panBackground->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(m_panBackground);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    m_panelTop = new QWidget(m_panBackground);
    m_panelTop->setObjectName("PanelTop");
    // On narrow windows the tool row is clipped rather than forcing a minimum window width.
    m_panelTop->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* t = new QHBoxLayout(m_panelTop);
    t->setContentsMargins(4, 2, 4, 2);
    t->setSpacing(1);
    // The tool buttons are made in table order with 22-pixel icons, and each one is checkable.
    for (const ToolButtonSpec& spec : kToolButtons) {
        auto* b = smallButton(spec.name, spec.hint, m_panelTop, 22);
        b->setCheckable(true);
        t->addWidget(b);
    }
    t->addStretch(1);
    // Placed after the stretch, the tabs-list button sits at the right end of the tool row.
    m_btnTabsList = smallButton("btnTabsList", KTR("List of Tabs"), m_panelTop);
    t->addWidget(m_btnTabsList);
    v->addWidget(m_panelTop);

    m_pgcEditor = new EditorPageControl(m_panBackground);
    m_pgcEditor->setObjectName("pgcEditor");
    m_pgcEditor->setDocumentMode(true);
    // With NoFocus, clicking the tab bar does not take keyboard focus from the views.
    m_pgcEditor->setFocusPolicy(Qt::NoFocus);
    m_pgcEditor->setUsesScrollButtons(true);
    // The page control stays hidden until insertProjectPage shows it for the first page.
    m_pgcEditor->hide();
    v->addWidget(m_pgcEditor, 1);
    // The lambda drops the new index, because pgcEditorChange takes no arguments.
    connect(m_pgcEditor, &QTabWidget::currentChanged, this, [this] { pgcEditorChange(); });

    // The start screen is a child of the background but is not added to its layout; it is sized by
    // itself and placed by placeStartScreen.
    buildStartScreen(m_panBackground);
    // While the page control is hidden, this spacer takes the free height, which keeps the status
    // bar at the bottom.
    v->addStretch(0);
    v->addWidget(buildStatusBar());
    return m_panBackground;
}

QWidget* MainWindow::buildStatusBar() {
    m_pnlStatus = new QWidget(m_panBackground);
    m_pnlStatus->setObjectName("pnlStatus");
    m_pnlStatus->setFixedHeight(kStatusHeight);
    m_pnlStatus->setAutoFillBackground(true);
    QPalette pal = m_pnlStatus->palette();
    pal.setColor(QPalette::Window, kStatusColour);
    m_pnlStatus->setPalette(pal);
    auto* h = new QHBoxLayout(m_pnlStatus);
    h->setContentsMargins(6, 0, 6, 0);
    h->setSpacing(12);

    // wrap puts the content into a named panel. A positive width caps that panel and sets its
    // minimum to half, so 260 gives a range of 130 to 260 pixels.
    auto wrap = [this, h](const char* panelName, QWidget* content, int width) {
        auto* p = new QWidget(m_pnlStatus);
        p->setObjectName(panelName);
        auto* l = new QHBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(content);
        if (width > 0) {
            p->setMaximumWidth(width);
            p->setMinimumWidth(width / 2);
        }
        h->addWidget(p);
        return p;
    };
    m_lblStatusColorDepth = new QLabel(m_pnlStatus);
    m_lblStatusColorDepth->setObjectName("lblStatusColorDepth");
    wrap("pnStatusColorDepth", m_lblStatusColorDepth, 260);
    m_lblStatusSize = new QLabel(m_pnlStatus);
    m_lblStatusSize->setObjectName("lblStatusSize");
    wrap("pnStatusSize", m_lblStatusSize, 200);

    auto* bottom = new QWidget(m_pnlStatus);
    bottom->setObjectName("PanelBottom");
    auto* b = new QHBoxLayout(bottom);
    b->setContentsMargins(0, 0, 0, 0);
    m_progressBar = new QProgressBar(bottom);
    m_progressBar->setObjectName("ProgressBar1");
    // The bar is 8 pixels high and shows no text.
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(8);
    m_progressBar->setMinimumWidth(40);
    m_progressBar->setValue(0);
    b->addWidget(m_progressBar, 1);
    m_btnAbort = new QPushButton(bottom);
    m_btnAbort->setObjectName("btnAbort");
    m_btnAbort->hide();
    // Abort only sets NeedAbort. OpenFiles checks the flag between frames and stops there.
    connect(m_btnAbort, &QPushButton::clicked, this, [this] { NeedAbort = true; });
    b->addWidget(m_btnAbort);
    // Stretch 1 gives the progress area all the width the other status panels leave free.
    h->addWidget(bottom, 1);

    auto* zoom = new QWidget(m_pnlStatus);
    zoom->setObjectName("panStatusZoom");
    auto* z = new QHBoxLayout(zoom);
    z->setContentsMargins(0, 0, 0, 0);
    m_label2 = new QLabel(zoom);
    m_label2->setObjectName("Label2");
    z->addWidget(m_label2);
    m_edZoom = new QLineEdit("100%", zoom);
    m_edZoom->setObjectName("EdZoom");
    m_edZoom->setFixedWidth(60);
    // The buddy link ties the label to the zoom field.
    m_label2->setBuddy(m_edZoom); // "Zoom:" names the field for screen readers
    z->addWidget(m_edZoom);
    h->addWidget(zoom);
    return m_pnlStatus;
}

void MainWindow::buildStartScreen(QWidget* parent) {
    m_panStartScreen = new QWidget(parent);
    m_panStartScreen->setObjectName("panStartScreen");
    auto* v = new QVBoxLayout(m_panStartScreen);
    v->setSpacing(14);
    auto* title = new QLabel(m_panStartScreen);
    title->setObjectName("Label93");
    QFont f = title->font();
    f.setPointSize(16);
    title->setFont(f);
    v->addWidget(title, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    // Button3 and Button4 get their Open and Create captions, and their enabled state, from
    // updatePanelCaptions.
    for (const char* name : {"Button3", "Button4"}) {
        auto* b = new QPushButton(m_panStartScreen);
        b->setObjectName(name);
        b->setMinimumSize(150, 44);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    auto* hint = new QLabel(m_panStartScreen);
    hint->setObjectName("Label78");
    hint->setAlignment(Qt::AlignCenter);
    v->addWidget(hint, 0, Qt::AlignHCenter);
    // The start screen has no parent layout, so adjustSize gives it the size of its contents.
    m_panStartScreen->adjustSize();
}

} // namespace kestrova
