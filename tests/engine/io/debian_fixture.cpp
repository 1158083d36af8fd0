/*
 * Downloads a Debian package with apt-get into a fresh temporary folder, checks the SHA-256 of the
 * downloaded .deb against the expected hex digest, and unpacks it into the same folder with
 * dpkg-deb. The first step that fails sets error and ends the fetch, so callers check ok() before
 * building paths. The folder lives as long as the returned package owns it.
 */
#include "debian_fixture.h"

#include "io_test_support.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QDir>
#include <QFile>

namespace kestrova::test {

DebianPackage fetchDebianPackage(const QString& name, const QString& sha256) {
    DebianPackage p;
    p.dir = std::make_unique<QTemporaryDir>();
    if (!p.dir->isValid()) {
        p.error = QStringLiteral("cannot create a temporary folder");
        return p;
    }
    QProcess apt;
    apt.setWorkingDirectory(p.dir->path());
    apt.start(QStringLiteral("apt-get"), {QStringLiteral("download"), name});
    // waitForFinished gives up after two minutes; a timeout and a nonzero exit code both count as
    // failure.
    if (!apt.waitForFinished(120000) || apt.exitCode() != 0) {
        p.error = QStringLiteral("apt-get download %1 failed (offline?)").arg(name);
        return p;
    }
    const QStringList debs = QDir(p.dir->path()).entryList({QStringLiteral("*.deb")});
    if (debs.isEmpty()) {
        p.error = QStringLiteral("apt-get download %1 gave no package").arg(name);
        return p;
    }
    const QString deb = p.dir->filePath(debs.first());
    QFile f(deb);
    f.open(QIODevice::ReadOnly);
    const QString sum = QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    // toHex yields lowercase digits, so the expected digest must be written in lowercase to match.
    if (sum != sha256) {
        p.error = QStringLiteral("%1 has SHA-256 %2, expected %3 (another version?)").arg(debs.first(), sum, sha256);
        return p;
    }
    if (runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, p.dir->path()}).exitCode != 0)
        p.error = QStringLiteral("dpkg-deb cannot unpack %1").arg(debs.first());
    return p;
}

DebianPackage fetchGoexifSamples() {
    return fetchDebianPackage(QStringLiteral("golang-github-rwcarlsen-goexif-dev"),
                              QStringLiteral("807ff4c29f59ef6624a8e5b3454981ce1a05cefe1f0c4a53bfb005710b0338d7"));
}

} // namespace kestrova::test
