// Metadata is written as far as it can be: a refused XMP packet is mended or left out, the
// picture is always written, and what was changed comes back as a warning with the library's
// reason. WebP carries IPTC as XMP. exiftool reads the results.
#include "engine/io/codec_registry.h"
#include "engine/io/metadata/exif_fields.h"
#include "engine/io/metadata/iptc_fields.h"
#include "io_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {
QByteArray packet(const char* description) {
    return QByteArray("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n") +
           description + " </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

DecodedImage pictureWithMetadata(const QByteArray& xmp) {
    DecodedImage doc;
    doc.bitmap = makeTestPicture(64, 48);
    std::vector<ExifRow> rows = exifRows(doc.metadata);
    for (ExifRow& r : rows)
        if (r.label == u"Make")
            r.value = QStringLiteral("Kestrova Camera Works");
    writeExifRows(doc.metadata, rows);
    setIptcStandardFields(doc.metadata, {{2, 120, {}, QStringLiteral("Harbour at dusk")}});
    doc.metadata.xmp = xmp;
    return doc;
}
} // namespace

// A property given twice in one description (as elements, as attributes, or as both) keeps one
// value, the one exiftool shows for the original; the rest of the metadata goes in unchanged and
// the picture is written in every format.
TEST(MetadataRepair, RepeatedXmpPropertyIsDroppedAndTheRestWritten) {
    if (!haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    const char* ns = "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                     "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
    const char* creator = "   <dc:creator><rdf:Seq><rdf:li>Ann Example</rdf:li></rdf:Seq></dc:creator>\n";
    const struct {
        const char* name;
        QByteArray description;
        const char* rating; // the value kept
        const char* toolkitError;
    } cases[] = {
        {"elements",
         QByteArray("  <rdf:Description ") + ns +
             ">\n   <xmp:Rating>3</xmp:Rating>\n   <xmp:Rating>5</xmp:Rating>\n" + creator +
             "  </rdf:Description>\n",
         "5", "Duplicate property or field node"},
        {"attributes",
         QByteArray("  <rdf:Description ") + ns + " xmp:Rating=\"3\" xmp:Label=\"Blue\" xmp:Rating=\"4\">\n" +
             creator + "  </rdf:Description>\n",
         "4", "XMP Toolkit error"},
        {"attribute and element",
         QByteArray("  <rdf:Description ") + ns + " xmp:Rating=\"2\">\n   <xmp:Rating>5</xmp:Rating>\n" +
             creator + "  </rdf:Description>\n",
         "5", "XMP Toolkit error"},
    };
    for (const auto& c : cases) {
        // The value kept is the one exiftool reads from the packet as it was.
        const QString sidecar = dir.filePath(QStringLiteral("original.xmp"));
        {
            QFile f(sidecar);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(packet(c.description.constData()));
        }
        EXPECT_EQ(exiftoolValue(sidecar, QStringLiteral("XMP:Rating")), QLatin1String(c.rating)) << c.name;
        const DecodedImage doc = pictureWithMetadata(packet(c.description.constData()));
        for (const char* ext : {"jpg", "png", "tif", "webp"}) {
            SCOPED_TRACE(std::string(c.name) + " " + ext);
            const QString path = dir.filePath(QStringLiteral("r.") + QLatin1String(ext));
            const IoStatus saved = saveImage(path, doc);
            ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
            ASSERT_EQ(saved.warnings().size(), 1);
            const QString warning = saved.warnings().first();
            EXPECT_TRUE(warning.startsWith(path + QStringLiteral(": XMP: repeated xmp:Rating dropped (")))
                << warning.toStdString();
            EXPECT_TRUE(warning.contains(QLatin1String(c.toolkitError))) << warning.toStdString();
            EXPECT_EQ(exiftoolValue(path, QStringLiteral("XMP:Rating")), QLatin1String(c.rating));
            EXPECT_EQ(exiftoolValue(path, QStringLiteral("XMP:Creator")), QStringLiteral("Ann Example"));
            EXPECT_EQ(exiftoolValue(path, QStringLiteral("EXIF:Make")),
                      QStringLiteral("Kestrova Camera Works"));
            const auto back = loadImage(path);
            ASSERT_TRUE(back.ok());
            EXPECT_GT(psnr(back->bitmap, doc.bitmap), 30);
        }
    }
}

// An XMP packet that is not XML at all cannot be mended: it is left out with the library's
// reason, and EXIF and IPTC are still written.
TEST(MetadataRepair, UnreadableXmpIsLeftOutWithAWarning) {
    if (!haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    const DecodedImage doc =
        pictureWithMetadata("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF <<< not xml");
    const QString path = dir.filePath(QStringLiteral("u.jpg"));
    const IoStatus saved = saveImage(path, doc);
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    ASSERT_EQ(saved.warnings().size(), 1);
    EXPECT_TRUE(
        saved.warnings().first().startsWith(path + QStringLiteral(": XMP left out (XMP Toolkit error")))
        << saved.warnings().first().toStdString();
    EXPECT_EQ(exiftoolValue(path, QStringLiteral("EXIF:Make")), QStringLiteral("Kestrova Camera Works"));
    EXPECT_EQ(exiftoolValue(path, QStringLiteral("IPTC:Caption-Abstract")),
              QStringLiteral("Harbour at dusk"));
    EXPECT_EQ(exiftoolValue(path, QStringLiteral("XMP:XMPToolkit")), QString());
}

// WebP has no IPTC block: the IPTC fields go into XMP under their IPTC Core names, without
// replacing what the XMP already holds.
TEST(MetadataRepair, WebpCarriesIptcAsXmp) {
    if (!haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(64, 48);
    setIptcStandardFields(doc.metadata, {{2, 120, {}, QStringLiteral("Harbour at dusk")},
                                         {2, 25, {}, QStringLiteral("boats; sea")},
                                         {2, 80, {}, QStringLiteral("Ann Example")},
                                         {2, 105, {}, QStringLiteral("Evening")},
                                         {2, 90, {}, QStringLiteral("Kiel")},
                                         {2, 116, {}, QStringLiteral("(c) Ann Example")}});
    doc.metadata.xmp =
        packet("  <rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
               " photoshop:Headline=\"Already in XMP\"/>\n");
    const QString path = dir.filePath(QStringLiteral("i.webp"));
    const IoStatus saved = saveImage(path, doc);
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    EXPECT_TRUE(saved.warnings().isEmpty()) << saved.warnings().join(u'\n').toStdString();
    const struct {
        const char* tag;
        const char* value;
    } expected[] = {
        {"-XMP-dc:Description", "Harbour at dusk"},
        {"-XMP-dc:Subject", "boats, sea"},
        {"-XMP-dc:Creator", "Ann Example"},
        {"-XMP-photoshop:Headline", "Already in XMP"},
        {"-XMP-photoshop:City", "Kiel"},
        {"-XMP-dc:Rights", "(c) Ann Example"},
    };
    for (const auto& e : expected) {
        const ToolResult r =
            runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-sep"),
                                                 QStringLiteral(", "), QLatin1String(e.tag), path});
        EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), QString::fromUtf8(e.value)) << e.tag;
    }
}
