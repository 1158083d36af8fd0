// project export FILE.kstv FOLDER [--format EXT] [--name NAME] [--only-default | --only-others]
//                [--keep-both | --overwrite] [--size WxH | --size P%] [--quality N] [--params FILE]
//     writes the variants as image files: NAME.EXT for the default variant, NAME_<variant>.EXT for
//     the others (NAME defaults to the project's file name). An existing file is an error unless
//     --keep-both (a.jpg -> a New.jpg) or --overwrite is given. Formats other than PSD get the
//     layers merged into one picture. --params reads format parameters saved by the window
//     ("formatparams.dt"); --quality then overrides their quality.
#include "project_export.h"
#include "cli_input_options.h"

#include "cli_commands.h"

#include "engine/document/document.h"
#include "engine/io/codec_registry.h"
#include "engine/io/export/export_naming.h"
#include "engine/io/export/export_variant.h"
#include "engine/io/kstv/project_file.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace kestrova::cli {

namespace {

// Printed by parseOptions when the positional arguments are not exactly the project and the
// folder.
const char* kUsage = "usage: kestrova-cli project export FILE.kstv FOLDER [--format EXT] [--name NAME] "
                     "[--only-default | --only-others] [--keep-both | --overwrite] [--size WxH | --size P%] "
                     "[--quality N] [--params FILE]";

// Parsed command-line choices; both variant flags start true, and each --only option clears the
// flag of the other side.
struct ExportOptions {
    // Positional arguments in order: the project file, then the output folder.
    QStringList files;
    QString format = QStringLiteral("jpg");
    QString name;
    QString size;
    QString paramsFile;
    bool defaultVariant = true;
    bool otherVariants = true;
    bool keepBoth = false;
    bool overwrite = false;
    // -1 means no --quality was given, leaving quality to the defaults or to --params.
    int quality = -1;
};

// Reads the options; an error text when they do not make sense.
QString parseOptions(const QStringList& args, ExportOptions& o) {
    // Returns at the first problem; an empty result means the options are usable. A repeated
    // option keeps its last value.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--format" || a == u"--name" || a == u"--size" || a == u"--quality" || a == u"--params") {
            if (i + 1 >= args.size())
                return QStringLiteral("%1 needs a value").arg(a);
            const QString v = args[++i];
            if (a == u"--format") {
                // The extension is stored lowercase without a leading dot, so ".PNG" becomes
                // "png".
                o.format = v.startsWith(u'.') ? v.mid(1).toLower() : v.toLower();
            } else if (a == u"--name") {
                o.name = v;
            } else if (a == u"--size") {
                o.size = v;
            } else if (a == u"--params") {
                o.paramsFile = v;
            } else {
                bool ok = false;
                o.quality = v.toInt(&ok);
                if (!ok || o.quality < 1 || o.quality > 100)
                    return QStringLiteral("--quality must be between 1 and 100");
            }
        } else if (a == u"--only-default") {
            o.otherVariants = false;
        } else if (a == u"--only-others") {
            o.defaultVariant = false;
        } else if (a == u"--keep-both") {
            o.keepBoth = true;
        } else if (a == u"--overwrite") {
            o.overwrite = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return QStringLiteral("unknown option %1").arg(a);
        } else {
            o.files << a;
        }
    }
    if (o.files.size() != 2)
        return QString::fromLatin1(kUsage);
    // The name is joined to FOLDER by variantTargetPath, so a name with a '/' in it is refused.
    if (o.name.contains(u'/'))
        return QStringLiteral("--name takes a file name without a folder");
    return {};
}

// "WxH" in pixels or "P%"; false when the text is neither.
bool parseSize(const QString& text, ExportResize& resize) {
    // An empty --size leaves resize as constructed and succeeds.
    if (text.isEmpty())
        return true;
    static const QRegularExpression px(QStringLiteral("^(\\d+)x(\\d+)$"));
    static const QRegularExpression pc(QStringLiteral("^(\\d+(?:\\.\\d+)?)%$"));
    // Both patterns are anchored and take a lowercase x: "800x600" sets 800 and 600 pixels, and
    // "12.5%" sets both to 12.5 with percent on, while "800X600" matches neither.
    resize.noChange = false;
    if (const auto m = px.match(text); m.hasMatch()) {
        resize.width = m.captured(1).toDouble();
        resize.height = m.captured(2).toDouble();
    } else if (const auto m2 = pc.match(text); m2.hasMatch()) {
        resize.width = resize.height = m2.captured(1).toDouble();
        resize.percent = true;
    }
    // A zero side such as "0x600" or "0%" fails here.
    return resize.width > 0 && resize.height > 0;
}

} // namespace

int projectExportCommand(const QStringList& args) {
    ExportOptions o;
    // Checks run from cheapest to dearest: options, size, format, folder and parameters file are
    // all tested before the project is read. Usage mistakes give exit code 2; everything else
    // gives 1.
    if (const QString error = parseOptions(args, o); !error.isEmpty()) {
        printError(error);
        return 2;
    }
    ExportResize resize;
    if (!parseSize(o.size, resize)) {
        printError(QStringLiteral("--size takes WIDTHxHEIGHT or PERCENT%, above 0"));
        return 2;
    }
    // The format must name a registered codec that can write; a read-only format is refused.
    const Codec* codec = CodecRegistry::instance().byExtension(o.format);
    if (!codec || !codec->info().canWrite) {
        printError(QStringLiteral("cannot export to \"%1\" files").arg(o.format));
        return 1;
    }
    const QString folder = o.files[1];
    if (!QFileInfo(folder).isDir()) {
        printError(QStringLiteral("%1: folder not found").arg(folder));
        return 1;
    }
    FormatParams params;
    if (!o.paramsFile.isEmpty()) {
        if (!QFileInfo(o.paramsFile).isFile()) {
            printError(QStringLiteral("%1: file not found").arg(o.paramsFile));
            return 1;
        }
        params = FormatParams::loadFromFile(o.paramsFile);
    }
    // Quality is set after --params is loaded, so it overrides the saved quality of each lossy
    // format.
    if (o.quality > 0)
        for (const char* key : {"jpeg.quality", "webp.quality", "tiff.jpegQuality", "hdp.quality"})
            params.set(QLatin1String(key), o.quality);

    ProjectReadResult project = ProjectFile::readAll(o.files[0]);
    // Unlike project list, any read error stops the export, even when some variants were read.
    if (!project.ok()) {
        printError(project.error);
        return 1;
    }
    const QString name = o.name.isEmpty() ? QFileInfo(o.files[0]).completeBaseName() : o.name;
    // The extension comes from the codec's first listed extension, which need not be the text
    // given to --format.
    const QString ext = u'.' + codec->info().extensions.first();
    for (std::size_t i = 0; i < project.variants.size(); ++i) {
        const Document& variant = *project.variants[i];
        // i is the variant's index; index 0 is the default variant, both for naming and for the
        // --only choices.
        if (!variantIsExported(int(i), o.defaultVariant, o.otherVariants))
            continue;
        QString target = variantTargetPath(folder, name, ext, int(i), variant.settings().versionName);
        // --keep-both wins over --overwrite when both are given; without either, an existing file
        // stops the export with exit code 1.
        if (o.keepBoth) {
            target = keepBothPath(target, ext);
        } else if (QFileInfo::exists(target) && !o.overwrite) {
            printError(QStringLiteral("%1: file exists (use --keep-both or --overwrite)").arg(target));
            return 1;
        }
        const ExportStatus written = exportVariant(target, variant, resize, params);
        // Warnings are printed before the result is checked, so a failed write still shows them.
        // The first failure stops the loop; files written before it remain.
        printWarnings(written.warnings);
        if (!written.ok()) {
            printError(exportProblemMessage(written, target));
            return 1;
        }
        // Each written path goes to stdout on its own line.
        printOut(target + u'\n');
    }
    return 0;
}

} // namespace kestrova::cli
