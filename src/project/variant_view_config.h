#pragma once
// The configuration every new variant view receives from the main window's settings.
namespace kestrova {

class MainWindow;
class VariantView;

void configureVariantView(VariantView& view, const MainWindow& window);

} // namespace kestrova
