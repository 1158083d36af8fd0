/*
 * Handles the options every command accepts before any command sees its arguments. Reading limits
 * are taken out of the argument list and installed through setImageLimits, and --allow-damaged is
 * kept in a process-wide flag. Commands later call reportDamage, which reads that flag to turn a
 * damage text into a warning and an exit code, so takeInputOptions must run before any command.
 * inputOptionsUsage describes these options with the built-in default limits.
 */
#include "cli_input_options.h"

#include "cli_commands.h"

#include "engine/io/image_limits.h"

#include <cstdio>

namespace kestrova::cli {

namespace {
// Set only by takeInputOptions and read by reportDamage; once set, it stays set for the rest of
// the process.
bool g_allowDamaged = false;

// "500", "500M", "2G", "64K"; -1 when not a positive whole number.
std::int64_t parseCount(const QString& text) {
    QString t = text.trimmed();
    std::int64_t unit = 1;
    if (!t.isEmpty()) {
        // The last character may be a unit in either case: "64k" gives 64 × 1,000 = 64,000 and
        // "2G" gives 2,000,000,000.
        switch (t.back().toUpper().unicode()) {
        case 'K':
            unit = 1'000;
            break;
        case 'M':
            unit = 1'000'000;
            break;
        case 'G':
            unit = 1'000'000'000;
            break;
        default:
            break;
        }
        if (unit > 1)
            t.chop(1);
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // Rejects empty text, signs, decimals such as "1.5M", zero and any count above 2^50; dividing
    // the bound by the unit keeps v × unit from overflowing.
    if (!ok || v < 1 || v > (std::int64_t(1) << 50) / unit)
        return -1;
    return v * unit;
}
} // namespace

bool takeInputOptions(QStringList& args, QString* error) {
    // Starts from the limits now in force, so a limit not given keeps its value; when an option is
    // repeated, the last one wins.
    ImageLimits limits = imageLimits();
    bool changed = false;
    // i only moves past arguments that are not ours; removing an option shifts the next argument
    // into slot i.
    for (qsizetype i = 0; i < args.size();) {
        const QString a = args[i];
        if (a == u"--allow-damaged") {
            g_allowDamaged = true;
            args.removeAt(i);
            continue;
        }
        const bool pixels = a == u"--max-pixels", side = a == u"--max-side",
                   project = a == u"--max-project-pixels", metadata = a == u"--max-metadata-bytes";
        if (!pixels && !side && !project && !metadata) {
            ++i;
            continue;
        }
        // The value is the next argument; a missing one counts as invalid, just like "0" or "abc".
        const std::int64_t v = i + 1 < args.size() ? parseCount(args[i + 1]) : -1;
        if (v < 0) {
            *error = QStringLiteral("%1 needs a whole number above 0 (it may end in K, M or G)").arg(a);
            return false;
        }
        if (pixels)
            limits.maxPixels = v;
        else if (side)
            limits.maxSide = int(std::min<std::int64_t>(v, 1 << 30));
        else if (project)
            limits.maxProjectPixels = v;
        else
            limits.maxMetadataBytes = v;
        changed = true;
        args.remove(i, 2);
    }
    if (changed) {
        setImageLimits(limits);
        const ImageLimits applied = imageLimits();
        // setImageLimits may install lower values than asked for; only the pixel and side limits
        // are compared, and a shortfall is reported with the values actually applied.
        if (applied.maxPixels < limits.maxPixels || applied.maxSide < limits.maxSide) {
            *error = QStringLiteral("the limits cannot go past %1 pixels a side and %2 pixels a picture")
                         .arg(applied.maxSide)
                         .arg(applied.maxPixels);
            return false;
        }
    }
    return true;
}

int reportDamage(const QString& damage) {
    // An empty text means no damage: nothing is printed and the exit code is 0.
    if (damage.isEmpty())
        return 0;
    printError(QStringLiteral("warning: ") + damage);
    return g_allowDamaged ? 0 : kExitDamaged;
}

void printWarnings(const QStringList& warnings) {
    for (const QString& w : warnings)
        printError(QStringLiteral("warning: ") + w);
}

QString inputOptionsUsage() {
    // The defaults come from a fresh ImageLimits, so the text shows built-in values even after
    // options have changed the limits in force.
    return QStringLiteral(
               "options of every command:\n"
               "  --max-pixels N          pixels one picture may have (default %1; N may end in K, M or G)\n"
               "  --max-side N            pixels either side may have (default %2)\n"
               "  --max-project-pixels N  pixels all layers of a project may have together (default %3)\n"
               "  --max-metadata-bytes N  bytes one metadata block may have (default %4)\n"
               "  --allow-damaged         exit with 0 when an input is damaged (what could be read of it\n"
               "                          is used and a warning printed)\n")
        .arg(ImageLimits{}.maxPixels)
        .arg(ImageLimits{}.maxSide)
        .arg(ImageLimits{}.maxProjectPixels)
        .arg(ImageLimits{}.maxMetadataBytes);
}

} // namespace kestrova::cli
