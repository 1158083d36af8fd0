// project list FILE.kstv
//     the variants of a project and the layers of each.
// project export FILE.kstv FOLDER [options]
//     see project_export.cpp.
#include "cli_commands.h"
#include "project_export.h"

#include "engine/document/document.h"
#include "engine/io/kstv/project_file.h"

namespace kestrova::cli {

namespace {
// Names the layer kinds in the listing; any value outside the five cases prints "?".
const char* kindName(LayerKind k) {
    switch (k) {
    case LayerKind::Image: return "image";
    case LayerKind::Shape: return "shape";
    case LayerKind::Line: return "line";
    case LayerKind::Polyline: return "polyline";
    case LayerKind::Text: return "text";
    }
    return "?";
}

int listCommand(const QStringList& args) {
    if (args.size() != 1) {
        printError(QStringLiteral("usage: kestrova-cli project list FILE.kstv"));
        return 2;
    }
    // readAll can return the variants it managed to read together with an error.
    ProjectReadResult project = ProjectFile::readAll(args.first());
    // The listing fails at once only when nothing was read; otherwise the variants read are
    // printed and the error follows with exit code 1.
    if (project.variants.empty() && !project.ok()) {
        printError(project.error);
        return 1;
    }
    QString out;
    for (std::size_t i = 0; i < project.variants.size(); ++i) {
        const Document& d = *project.variants[i];
        // Variants are numbered from 1 and the first is marked as the default; the layers below
        // are numbered from 0 by their index.
        out += QStringLiteral("Variant %1: \"%2\"%3, %4 x %5 pixels, %6 DPI, %7 layer(s)\n")
                   .arg(i + 1)
                   .arg(d.settings().versionName, i == 0 ? QStringLiteral(" (default)") : QString())
                   .arg(d.canvasSize().width())
                   .arg(d.canvasSize().height())
                   .arg(d.settings().dpiX)
                   .arg(d.layers().count());
        for (int l = 0; l < d.layers().count(); ++l) {
            const Layer& layer = d.layers().at(l);
            const LayerProperties& p = layer.properties();
            // Opacity is a fraction shown as a rounded percent, e.g. 0.456 gives 46; the hidden,
            // mask and path notes are added only when true.
            out += QStringLiteral("  Layer %1: %2 \"%3\" at %4,%5 size %6 x %7, opacity %8%%9%10%11\n")
                       .arg(l)
                       .arg(QLatin1String(kindName(layer.kind())), p.name)
                       .arg(p.posX)
                       .arg(p.posY)
                       .arg(p.width)
                       .arg(p.height)
                       .arg(qRound(p.opacity * 100))
                       .arg(p.visible ? QString() : QStringLiteral(", hidden"))
                       .arg(p.isMask ? QStringLiteral(", mask") : QString())
                       .arg(layer.isPath() ? QStringLiteral(", path") : QString());
        }
    }
    printOut(out);
    if (!project.ok()) {
        printError(project.error);
        return 1;
    }
    return 0;
}

} // namespace

int projectCommand(const QStringList& args) {
    // value(0) gives an empty string when there are no arguments, which falls through to the usage
    // error; the verb is removed before the subcommand parses its own arguments.
    const QString verb = args.value(0);
    if (verb == u"list")
        return listCommand(args.mid(1));
    if (verb == u"export")
        return projectExportCommand(args.mid(1));
    printError(QStringLiteral("usage: kestrova-cli project list FILE.kstv | project export FILE.kstv FOLDER [options]"));
    return 2;
}

} // namespace kestrova::cli
