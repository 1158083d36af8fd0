#pragma once
// The configuration every new variant view receives from the main window's settings.
namespace kestrova {

class EditorWindow;
class VariantView;

void configureVariantView(VariantView& view, const EditorWindow& window);

} // namespace kestrova
