// Icons come from the icon theme installed with the program (light, for the dark window), our
// own SVGs fill its gaps, and message boxes show the theme's icons: all without a desktop
// session (the tests run on the offscreen platform).
#include "app/window/app_icons.h"
#include "app/window/main_window.h"
#include "app/window/window_style.h"
#include "support/window_test.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QStyle>
#include <QSvgRenderer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Mean lightness (0..255) of the pixels an icon covers at this size, weighted by their alpha;
// -1 when it covers none.
double coveredLightness(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            sum += c.lightness() * c.alphaF();
            weight += c.alphaF();
        }
    return weight < 1 ? -1 : sum / weight;
}

class AppIcons : public test::WindowTest {};

} // namespace

TEST_F(AppIcons, TheThemeIsFoundWithoutADesktop) {
    ASSERT_TRUE(useIconTheme()) << "install the icon theme with scripts/install-deps.sh";
    EXPECT_EQ(QIcon::themeName(), kIconThemeName);
    EXPECT_TRUE(QIcon::themeSearchPaths().contains("/usr/share/icons"));
    EXPECT_TRUE(QIcon::hasThemeIcon("draw-brush"));
}

// Each control's icon draws something light on the dark window. A control relying on the theme
// alone must find one of its names there, and a fallback must be a valid SVG of ours.
TEST_F(AppIcons, EveryControlIconDrawsLightPixels) {
    ASSERT_TRUE(useIconTheme());
    int fromTheme = 0;
    for (const ControlIcon& c : controlIcons()) {
        SCOPED_TRACE(c.objectName);
        const QIcon icon = controlIcon(QLatin1String(c.objectName));
        ASSERT_FALSE(icon.isNull());
        bool themed = false;
        for (const QString& name : c.themeNames)
            themed = themed || QIcon::hasThemeIcon(name);
        fromTheme += themed;
        if (!c.fallback)
            EXPECT_TRUE(themed) << "no theme icon for " << c.themeNames.join(", ").toStdString();
        else
            EXPECT_TRUE(
                QSvgRenderer(QStringLiteral(":/icons/fallback/%1").arg(QLatin1String(c.fallback))).isValid());
        const double lightness = coveredLightness(icon, 22);
        EXPECT_GT(lightness, 150) << "a dark or empty icon on the dark window";
    }
    // The theme covers most tools; our drawings are the exception.
    EXPECT_GT(fromTheme, int(controlIcons().size()) * 3 / 4);
}

TEST_F(AppIcons, EveryIconButtonOfTheWindowHasItsIcon) {
    MainWindow w;
    int buttons = 0;
    for (QToolButton* b : w.findChildren<QToolButton*>()) {
        if (b->objectName().startsWith("qt_") || !b->property("hintText").isValid())
            continue;
        ++buttons;
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        EXPECT_FALSE(controlIcon(b->objectName()).isNull())
            << b->objectName().toStdString() << " is not in the table";
    }
    EXPECT_GE(buttons, 21 + 12 + 3);
}

TEST_F(AppIcons, MessageBoxesShowTheThemesIcons) {
    ASSERT_TRUE(applyWindowStyle(kWindowStyleName));
    const std::pair<QStyle::StandardPixmap, const char*> kinds[] = {
        {QStyle::SP_MessageBoxWarning, "dialog-warning"},
        {QStyle::SP_MessageBoxCritical, "dialog-error"},
        {QStyle::SP_MessageBoxInformation, "dialog-information"},
    };
    for (const auto& [kind, name] : kinds) {
        const QIcon icon = QApplication::style()->standardIcon(kind);
        EXPECT_EQ(icon.name(), name);
        EXPECT_FALSE(icon.pixmap(48, 48).isNull());
    }
    QMessageBox box(QMessageBox::Warning, "Kestrova", "text");
    EXPECT_FALSE(box.iconPixmap().isNull());
}

TEST_F(AppIcons, TheApplicationMarkIsOurSvg) {
    QSvgRenderer svg(QStringLiteral(":/icons/kestrova.svg"));
    ASSERT_TRUE(svg.isValid());
    // The very file installed into hicolor.
    QFile compiled(":/icons/kestrova.svg"), source(KESTROVA_SOURCE_DIR "/data/icons/kestrova.svg");
    ASSERT_TRUE(compiled.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    EXPECT_EQ(compiled.readAll(), source.readAll());
    const QImage mark = appIcon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(mark.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(mark.pixel(0, 0)), 0) << "rounded corner";
    EXPECT_EQ(qAlpha(mark.pixel(32, 4)), 255);
    EXPECT_GT(qRed(mark.pixel(32, 4)), qBlue(mark.pixel(32, 4))) << "warm colour";
}
