// convert IN [IN2 ...] OUT [--quality N] [--page N | --all-pages]: loads page N (1-based) of each
// input, or every page with --all-pages, and writes OUT in the format of its extension, keeping
// the first picture's resolution and metadata. More than one page makes a multi-page file (TIFF
// pages, GIF frames, DCX pages); a format that holds one picture refuses them. --quality sets the
// quality of every lossy format; other parameters come from the defaults. A damaged input is
// converted as far as it could be read, with a warning (exit code 3 unless --allow-damaged);
// metadata the output cannot take is left out with a warning.
#include "cli_commands.h"
#include "cli_input_options.h"

#include "engine/io/codec_registry.h"

#include <QFileInfo>

namespace kestrova::cli {

namespace {
const char* kUsage = "usage: kestrova-cli convert IN [IN2 ...] OUT [--quality N] [--page N | --all-pages]";

// Appends the wanted pages of path to image (the first one loaded becomes the picture itself).
bool loadPages(const QString& path, int page, bool allPages, DecodedImage& image, bool& first, QStringList& damage) {
    int from = page - 1, to = page - 1;
    if (allPages) {
        auto header = readImageHeader(path);
        if (!header) {
            printError(header.error());
            return false;
        }
        from = 0;
        to = header->pageCount - 1;
    }
    for (int p = from; p <= to; ++p) {
        LoadOptions options;
        options.page = p;
        options.readMetadata = first;
        auto loaded = loadImage(path, options);
        if (!loaded) {
            printError(loaded.error());
            return false;
        }
        if (!loaded->damage.isEmpty())
            damage << loaded->damage;
        if (first) {
            image = std::move(loaded.value());
            first = false;
        } else {
            image.morePages.push_back(ImagePage{loaded->bitmap, loaded->frameDelayMs});
        }
    }
    return true;
}
} // namespace

int convertCommand(const QStringList& args) {
    QStringList files;
    int quality = -1, page = 1;
    bool allPages = false, pageGiven = false;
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
                pageGiven = true;
            }
        } else if (a == u"--all-pages") {
            allPages = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            printError(QStringLiteral("unknown option %1").arg(a));
            return 2;
        } else {
            files << a;
        }
    }
    if (files.size() < 2) {
        printError(QString::fromLatin1(kUsage));
        return 2;
    }
    if (allPages && pageGiven) {
        printError(QStringLiteral("--page and --all-pages cannot be used together"));
        return 2;
    }
    const QString out = files.takeLast();
    if (!CodecRegistry::instance().byExtension(QFileInfo(out).suffix())) {
        printError(QStringLiteral("%1: no image format has the extension \"%2\"").arg(out, QFileInfo(out).suffix()));
        return 1;
    }
    DecodedImage image;
    bool first = true;
    QStringList damage;
    for (const QString& in : files)
        if (!loadPages(in, page, allPages, image, first, damage))
            return 1;
    FormatParams params;
    if (quality > 0) {
        params.set(QStringLiteral("jpeg.quality"), quality);
        params.set(QStringLiteral("webp.quality"), quality);
        params.set(QStringLiteral("tiff.jpegQuality"), quality);
        params.set(QStringLiteral("hdp.quality"), quality);
    }
    // Formats that keep layers get them; every other format gets the composite picture.
    const IoStatus saved = saveImage(out, image, params);
    if (!saved) {
        printError(saved.error());
        return 1;
    }
    printWarnings(saved.warnings());
    int code = 0;
    for (const QString& d : damage)
        code = std::max(code, reportDamage(d));
    return code;
}

} // namespace kestrova::cli
