#pragma once
// Real files from Debian packages, fetched at test time with `apt-get download`, checked against
// a pinned SHA-256 and unpacked into a temporary folder.
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kestrova::test {

struct DebianPackage {
    std::unique_ptr<QTemporaryDir> dir; // the unpacked package's root
    QString error;                      // why it is not available (offline, checksum, ...)
    bool ok() const { return dir && error.isEmpty(); }
    QString path(const QString& inside) const { return dir->path() + u'/' + inside; }
};

DebianPackage fetchDebianPackage(const QString& name, const QString& sha256);

// golang-github-rwcarlsen-goexif-dev 0.0~git20190401.9e8deec-2: camera JPEGs with EXIF
// (BSD-2-Clause). Photos in usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/samples.
DebianPackage fetchGoexifSamples();
inline constexpr const char* kGoexifFolder = "usr/share/gocode/src/github.com/rwcarlsen/goexif/exif";

} // namespace kestrova::test
