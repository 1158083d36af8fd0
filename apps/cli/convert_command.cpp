// convert IN OUT [--quality N] [--page N]: loads page N (1-based) of IN and writes OUT in the
// format of its extension, keeping resolution and metadata. --quality sets the quality of every
// lossy format; other parameters come from the defaults.
#include "cli_commands.h"

#include "engine/io/codec_registry.h"

#include <QFileInfo>

namespace kestrova::cli {

int convertCommand(const QStringList& args) {
    QStringList files;
    int quality = -1, page = 1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--quality" || a == u"--page") {
            bool ok = false;
            const int v = args.value(i + 1).toInt(&ok);
            if (!ok || i + 1 >= args.size()) {
                printError(QStringLiteral("%1 needs a whole number").arg(a));
                return 2;
            }
            ++i;
            if (a == u"--quality") {
                if (v < 1 || v > 100) {
                    printError(QStringLiteral("--quality must be between 1 and 100"));
                    return 2;
                }
                quality = v;
            } else {
                if (v < 1) {
                    printError(QStringLiteral("--page counts from 1"));
                    return 2;
                }
                page = v;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            printError(QStringLiteral("unknown option %1").arg(a));
            return 2;
        } else {
            files << a;
        }
    }
    if (files.size() != 2) {
        printError(QStringLiteral("usage: kestrova-cli convert IN OUT [--quality N] [--page N]"));
        return 2;
    }
    if (!CodecRegistry::instance().byExtension(QFileInfo(files[1]).suffix())) {
        printError(QStringLiteral("%1: no image format has the extension \"%2\"").arg(files[1], QFileInfo(files[1]).suffix()));
        return 1;
    }
    LoadOptions options;
    options.page = page - 1;
    auto image = loadImage(files[0], options);
    if (!image) {
        printError(image.error());
        return 1;
    }
    FormatParams params;
    if (quality > 0) {
        params.set(QStringLiteral("jpeg.quality"), quality);
        params.set(QStringLiteral("webp.quality"), quality);
        params.set(QStringLiteral("tiff.jpegQuality"), quality);
        params.set(QStringLiteral("hdp.quality"), quality);
    }
    // Formats that keep layers get them; every other format gets the composite picture.
    const IoStatus saved = saveImage(files[1], image.value(), params);
    if (!saved) {
        printError(saved.error());
        return 1;
    }
    return 0;
}

} // namespace kestrova::cli
