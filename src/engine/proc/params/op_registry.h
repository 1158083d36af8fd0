#pragma once
// The table of image operations the preview dialog offers: each entry names an operation, tells
// its parameters (for the dialog's controls, type-erased) and applies it to a bitmap from the
// parameters' text form. The dialog and presets find operations by id.
//
// An operation's own files hold its params struct, its field table and its function, plus a
// registration function listed in builtin_operations.cpp (one line each; the registry calls
// them all before its first lookup):
//
//   struct LevelsParams { int inLow = 0; ... };
//   const std::array<ParamField<LevelsParams>, 5> kLevelsFields = {...};
//   Bitmap levels(const Bitmap&, const LevelsParams&, const OperationHooks& = {});
//   void registerLevelsOperation() {
//       registerOperation(makeOperationInfo<LevelsParams>("levels", "Levels", 1, kLevelsFields, levels));
//   }
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <functional>
#include <vector>

namespace kestrova {

enum class ParamKind { Int, Double, Bool, Colour, String };

struct ParamInfo {
    QString key;
    QString label; // English
    ParamKind kind = ParamKind::Int;
    double min = 0;
    double max = 0;
    int decimals = 0;
    QString defaultValue; // as in the text form
    QStringList items;    // an int field's choices (English), when it has them
    bool spatial = false; // a size on the picture (see ParamField::spatial)
};

struct OperationInfo {
    QString id;      // "levels"
    QString caption; // English ("Levels")
    int version = 1;
    std::vector<ParamInfo> params;
    // The default parameters' text.
    QString defaults;
    // Applies the operation to `source` with the parameters of `text` (defaults for missing
    // fields). Returns a bitmap of the same size and format (alpha plane as the source's), or a
    // null bitmap when cancelled.
    std::function<Bitmap(const Bitmap& source, const QString& text, const OperationHooks& hooks)> apply;
};

void registerOperation(OperationInfo info);
// Calls every registration function of builtin_operations.cpp (once; lookups do it themselves).
void registerBuiltInOperations();
const OperationInfo* findOperation(const QString& id);
std::vector<const OperationInfo*> registeredOperations();

template <class P>
OperationInfo makeOperationInfo(QString id, QString caption, int version, std::span<const ParamField<P>> fields,
                                std::function<Bitmap(const Bitmap&, const P&, const OperationHooks&)> fn) {
    OperationInfo info;
    info.id = std::move(id);
    info.caption = std::move(caption);
    info.version = version;
    const P defaults{};
    info.defaults = paramsToText<P>(defaults, fields, version);
    for (const ParamField<P>& f : fields) {
        ParamInfo p;
        p.key = QString::fromLatin1(f.key);
        p.label = QString::fromUtf8(f.label);
        p.min = f.min;
        p.max = f.max;
        p.decimals = f.decimals;
        p.kind = ParamKind(f.member.index());
        if (f.items)
            p.items = QString::fromUtf8(f.items).split(QLatin1Char('|'));
        p.spatial = f.spatial;
        // The default value: the field's entry in the defaults' text.
        const QString prefix = p.key + QLatin1Char('=');
        for (const QString& part : info.defaults.split(QLatin1Char(';')))
            if (part.startsWith(prefix))
                p.defaultValue = part.mid(prefix.size());
        info.params.push_back(std::move(p));
    }
    info.apply = [fields, fn](const Bitmap& source, const QString& text, const OperationHooks& hooks) {
        P params{};
        paramsFromText<P>(params, text, fields);
        clampParams<P>(params, fields);
        return fn(source, params, hooks);
    };
    return info;
}

} // namespace kestrova

