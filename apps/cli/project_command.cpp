// project list FILE.kstv
//     the variants of a project and the layers of each.
// project export FILE.kstv FOLDER [--format EXT] [--name NAME] [--only-default | --only-others]
//                [--keep-both | --overwrite] [--size WxH | --size P%] [--quality N]
//     writes the variants as image files: NAME.EXT for the default variant, NAME_<variant>.EXT for
//     the others (NAME defaults to the project's file name). An existing file is an error unless
//     --keep-both (a.jpg -> a New.jpg) or --overwrite is given. Formats other than PSD get the
//     layers merged into one picture.
#include "cli_commands.h"
#include "engine/io/export/export_naming.h"
#include "project_export.h"

#include "engine/document/document.h"
#include "engine/io/codec_registry.h"
#include "engine/io/kstv/project_file.h"
#include "engine/proc/resample.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kestrova::cli {

namespace {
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
    ProjectReadResult project = ProjectFile::readAll(args.first());
    if (project.variants.empty() && !project.ok()) {
        printError(project.error);
        return 1;
    }
    QString out;
    for (std::size_t i = 0; i < project.variants.size(); ++i) {
        const Document& d = *project.variants[i];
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

int exportCommand(const QStringList& args) {
    QStringList files;
    QString format = QStringLiteral("jpg"), name, size;
    bool defaultVariant = true, otherVariants = true, keepBoth = false, overwrite = false;
    int quality = -1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& target) {
            if (i + 1 >= args.size())
                return false;
            target = args[++i];
            return true;
        };
        if (a == u"--format" || a == u"--name" || a == u"--size" || a == u"--quality") {
            QString v;
            if (!value(v)) {
                printError(QStringLiteral("%1 needs a value").arg(a));
                return 2;
            }
            if (a == u"--format")
                format = v.startsWith(u'.') ? v.mid(1).toLower() : v.toLower();
            else if (a == u"--name")
                name = v;
            else if (a == u"--size")
                size = v;
            else {
                bool ok = false;
                quality = v.toInt(&ok);
                if (!ok || quality < 1 || quality > 100) {
                    printError(QStringLiteral("--quality must be between 1 and 100"));
                    return 2;
                }
            }
        } else if (a == u"--only-default") {
            otherVariants = false;
        } else if (a == u"--only-others") {
            defaultVariant = false;
        } else if (a == u"--keep-both") {
            keepBoth = true;
        } else if (a == u"--overwrite") {
            overwrite = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            printError(QStringLiteral("unknown option %1").arg(a));
            return 2;
        } else {
            files << a;
        }
    }
    if (files.size() != 2) {
        printError(QStringLiteral("usage: kestrova-cli project export FILE.kstv FOLDER [--format EXT] [--name NAME] "
                                  "[--only-default | --only-others] [--keep-both | --overwrite] [--size WxH | --size P%] [--quality N]"));
        return 2;
    }
    const Codec* codec = CodecRegistry::instance().byExtension(format);
    if (!codec || !codec->info().canWrite) {
        printError(QStringLiteral("cannot export to \"%1\" files").arg(format));
        return 1;
    }
    const QString folder = files[1];
    if (!QFileInfo(folder).isDir()) {
        printError(QStringLiteral("%1: folder not found").arg(folder));
        return 1;
    }
    bool resize = false, percent = false;
    double sw = 0, sh = 0;
    if (!size.isEmpty()) {
        static const QRegularExpression px(QStringLiteral("^(\\d+)x(\\d+)$")), pc(QStringLiteral("^(\\d+(?:\\.\\d+)?)%$"));
        if (const auto m = px.match(size); m.hasMatch())
            sw = m.captured(1).toDouble(), sh = m.captured(2).toDouble();
        else if (const auto m2 = pc.match(size); m2.hasMatch())
            sw = sh = m2.captured(1).toDouble(), percent = true;
        if (sw <= 0 || sh <= 0) {
            printError(QStringLiteral("--size takes WIDTHxHEIGHT or PERCENT%, above 0"));
            return 2;
        }
        resize = true;
    }
    ProjectReadResult project = ProjectFile::readAll(files[0]);
    if (!project.ok()) {
        printError(project.error);
        return 1;
    }
    if (name.isEmpty())
        name = QFileInfo(files[0]).completeBaseName();
    const QString ext = u'.' + codec->info().extensions.first();
    FormatParams params;
    if (quality > 0)
        for (const char* key : {"jpeg.quality", "webp.quality", "tiff.jpegQuality", "hdp.quality"})
            params.set(QLatin1String(key), quality);
    for (std::size_t i = 0; i < project.variants.size(); ++i) {
        const Document& variant = *project.variants[i];
        if ((i == 0 && !defaultVariant) || (i > 0 && !otherVariants))
            continue;
        QString target = variantTargetPath(folder, name, ext, int(i), variant.settings().versionName);
        if (keepBoth)
            target = keepBothPath(target, ext);
        else if (QFileInfo::exists(target) && !overwrite) {
            printError(QStringLiteral("%1: file exists (use --keep-both or --overwrite)").arg(target));
            return 1;
        }
        DecodedImage image = exportImage(variant, codec->info().keepsLayers);
        if (resize) {
            const QSize to = exportSize(image.bitmap.size(), sw, sh, percent);
            if (to != image.bitmap.size()) {
                const double fx = double(to.width()) / image.bitmap.width(), fy = double(to.height()) / image.bitmap.height();
                image.bitmap = resample(image.bitmap, {to});
                for (ImageLayer& l : image.layers) {
                    const QSize ls(std::max(1, int(std::lround(l.bitmap.width() * fx))), std::max(1, int(std::lround(l.bitmap.height() * fy))));
                    l.bitmap = resample(l.bitmap, {ls});
                    l.position = QPoint(int(std::lround(l.position.x() * fx)), int(std::lround(l.position.y() * fy)));
                }
                if (image.bitmap.isNull()) {
                    printError(QStringLiteral("%1: cannot resize to %2 x %3 pixels").arg(target).arg(to.width()).arg(to.height()));
                    return 1;
                }
            }
        }
        const IoStatus saved = saveImage(target, image, params);
        if (!saved) {
            printError(saved.error());
            return 1;
        }
        printOut(target + u'\n');
    }
    return 0;
}
} // namespace

int projectCommand(const QStringList& args) {
    const QString verb = args.value(0);
    if (verb == u"list")
        return listCommand(args.mid(1));
    if (verb == u"export")
        return exportCommand(args.mid(1));
    printError(QStringLiteral("usage: kestrova-cli project list FILE.kstv | project export FILE.kstv FOLDER [options]"));
    return 2;
}

} // namespace kestrova::cli
