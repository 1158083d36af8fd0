#pragma once
// The Generative AI menu's commands: each prepares the current layer of the visible variant,
// asks its parameters on a card of the AI dialog, sends the layer to the service through the
// process-wide client and, when the answer lands, replaces the layer's picture as one undo step
// (or, with "Result in a New Variant" checked, puts it into a new variant named after the
// command). The progress card is not modal: the user keeps editing while a request runs.
#include <functional>

namespace kestrova {

class EditorWindow;
class Selection;
class TFormAIProgress;
class TFormAPIKey;
class VariantView;

void installAiCommands(EditorWindow& window);

// The selection the erase and replace commands work on, from the selection tools; without a
// provider (or with an empty selection) those commands ask the user to select an area.
using AiSelectionProvider = std::function<Selection*(VariantView& view)>;
void setAiSelectionProvider(AiSelectionProvider provider);

// The dialogs of the window's AI commands (made by installAiCommands).
TFormAIProgress* aiProgressForm(EditorWindow& window);
TFormAPIKey* aiKeyForm(EditorWindow& window);

// Whether answers land in a new variant instead of the current layer (the setting
// "AIResultAsNewVariant", also the menu's check item).
bool aiResultAsNewVariant();
void setAiResultAsNewVariant(bool on);

} // namespace kestrova
