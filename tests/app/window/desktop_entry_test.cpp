// The installed desktop entry opens every format the program reads: its MimeType list (made
// at build time from the association list and data/desktop/mime-types-opened.txt) names the
// type the shared MIME database gives each readable extension. (The project type's own MIME
// package is checked by the install test.)
#include "app/window/file_associations.h"
#include "engine/io/codec_registry.h"

#include <QFile>
#include <QMimeDatabase>
#include <gtest/gtest.h>

#include <set>

using namespace kestrova;

namespace {

QStringList desktopEntryMimeTypes() {
    QFile f(KESTROVA_BINARY_DIR "/desktop/kestrova.desktop");
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n'))
        if (line.startsWith("MimeType="))
            return line.mid(9).split(';', Qt::SkipEmptyParts);
    return {};
}

} // namespace

TEST(DesktopEntry, OpensTheMimeTypeOfEveryReadableExtension) {
    const QStringList associations = readAssociationsList(KESTROVA_SOURCE_DIR "/data/associations-list.txt");
    const QStringList opened = desktopEntryMimeTypes();
    ASSERT_FALSE(associations.isEmpty());
    // The built entry opens every type the program can make itself the default for, and more.
    EXPECT_EQ(opened.mid(0, associations.size()), associations);
    EXPECT_TRUE(opened.contains("application/pdf"));

    QMimeDatabase db;
    std::set<QString> accepted; // opened types with their aliases
    for (const QString& name : opened) {
        accepted.insert(name);
        if (name == "application/x-kestrova-project")
            continue; // defined by our own MIME package (the install test compiles it)
        const QMimeType type = db.mimeTypeForName(name);
        ASSERT_TRUE(type.isValid()) << name.toStdString() << " is not a known MIME type";
        EXPECT_EQ(type.name(), name) << "use the canonical name, not an alias";
        for (const QString& alias : type.aliases())
            accepted.insert(alias);
    }
    // .vst is also a drawing-stencil extension; no desktop sends one to an image editor.
    const std::set<QString> ignored = {"vst"};
    for (const auto& codec : CodecRegistry::instance().codecs()) {
        if (!codec->info().canRead)
            continue;
        for (const QString& ext : codec->info().extensions) {
            const QMimeType type = db.mimeTypeForFile("picture." + ext, QMimeDatabase::MatchExtension);
            if (type.isDefault() || ignored.count(ext))
                continue; // an extension the MIME database does not know: nothing to register
            EXPECT_TRUE(accepted.count(type.name()))
                << "." << ext.toStdString() << " (" << codec->info().id.toStdString() << ") is "
                << type.name().toStdString() << ", missing from data/associations-list.txt";
        }
    }
}
