#include "app/window/subsystems.h"

#include "ai/commands/ai_commands.h"
#include "app/window/app_icons.h"
#include "app/window/main_window.h"
#include "engine/io/codec_registry.h"
#include "engine/proc/effects/effects.h"
#include "import/import_commands.h"
#include "layers/history_commands.h"
#include "layers/history_panel.h"
#include "layers/layer_commands.h"
#include "layers/layer_panel.h"
#include "layers/position_card.h"
#include "platform/known_folders.h"
#include "project/clipboard_commands.h"
#include "project/compare/compare_command.h"
#include "project/export/export_commands.h"
#include "project/new_image/new_image_command.h"
#include "project/project_commands.h"
#include "project/variant_list.h"
#include "project/view_commands.h"
#include "imageops/adjust_commands.h"
#include "tools/painting/painting_tools.h"
#include "tools/popups/tool_popups.h"
#include "tools/selection/selection_tools.h"
#include "tools/tool_framework.h"
#include "widgets/variant_view.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace kestrova {

void installSubsystems(MainWindow& window) {
    // Files handed over from outside open through CreateEditorTab, one page per frame.
    window.setCreateEditorTab(
        [&window](const QString& path, int index) { return window.CreateEditorTab(path, index) != nullptr; });
    window.setFrameCount([](const QString& path) {
        const IoResult<ImageHeader> header = readImageHeader(path);
        return header ? std::max(1, header->pageCount) : 1;
    });
    installVariantList(window);
    installProjectCommands(window);
    installClipboardCommands(window);
    installExportCommands(window);
    installImportCommands(window);
    QObject::connect(&window, &MainWindow::openBatchStarting, &window, [&window] { beginRawImportBatch(window); });
    installNewImageCommand(window);
    installCompareCommand(window);
    installViewCommands(window);
    installHistoryCommands(window);
    installToolFramework(window);
    installHistoryPanel(window);
    installLayerCommands(window);
    installLayerPanel(window);
    installPaintingTools(window);
    installSelectionTools(window);
    installAdjustCommands(window);
    installAiCommands(window);
    // Erase and Replace work on the view's image selection.
    setAiSelectionProvider([](VariantView& view) -> Selection* { return view.hasSelection() ? &view.selection() : nullptr; });
    // The catalogue's overlay pictures "1.dt" .. "99.dt" live in the program folder's "data".
    setEffectOverlayFolder(QDir(programFolder()).filePath(QStringLiteral("data")));
    // The cursor tool loads the Position card; the panels' numeric fields get their pop-up sliders.
    ToolFramework::of(window)->setCursorToolLoader([&window] { loadPositionCard(window); });
    attachTrackBar(window, window.findChild<QToolButton*>("SpeedButton56"), window.findChild<QLabel*>("lblOpacity"),
                   window.findChild<QLineEdit*>("edOpacity"), 0, 100);
    attachTrackBar(window, window.findChild<QToolButton*>("sbCellSize"), window.findChild<QLabel*>("Label99"),
                   window.findChild<QLineEdit*>("EdCellSize"), 5, 100);
    // Buttons the subsystems add take their icons from the window's one icon table.
    for (QToolButton* b : window.findChildren<QToolButton*>())
        if (b->icon().isNull())
            if (const QIcon icon = controlIcon(b->objectName()); !icon.isNull())
                b->setIcon(icon);
}

} // namespace kestrova
