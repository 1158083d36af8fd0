/*
 * Reads and writes IPTC-IIM data sets in the metadata's IPTC blob through Exiv2. The standard list
 * is the twenty table fields followed by caption and writer, all in record 2. Each call decodes
 * the blob afresh. setIptcStandardFields replaces only the data sets of the fields it is given,
 * then re-encodes the blob.
 */
#include "engine/io/metadata/iptc_fields.h"

#include "engine/io/metadata/exiv2_support.h"

#include <QStringList>

#include <array>

namespace kestrova {

namespace {
struct IptcSpec {
    int dataSet;
    const char* name;
    // Decides whether an edited value is split at ';' into several data sets when it is written.
    bool repeatable;
};
// The IPTC-IIM application record fields photo editors show.
constexpr std::array<IptcSpec, 20> kFields{{
    {5, "Object Name", false},        {10, "Urgency", false},
    {15, "Category", false},          {20, "Supplemental Category", true},
    {25, "Keywords", true},           {40, "Special Instructions", false},
    {55, "Date Created", false},      {60, "Time Created", false},
    {80, "By-line", true},            {85, "By-line Title", true},
    {90, "City", false},              {92, "Sub-location", false},
    {95, "Province/State", false},    {100, "Country Code", false},
    {101, "Country", false},          {103, "Original Transmission Reference", false},
    {105, "Headline", false},         {110, "Credit", false},
    {115, "Source", false},           {116, "Copyright Notice", false},
}};
// Kept out of kFields and appended by allSpecs, so these two come last in display order.
constexpr IptcSpec kCaption{120, "Caption/Abstract", false};
constexpr IptcSpec kWriter{122, "Writer/Editor", true};

std::vector<IptcSpec> allSpecs() {
    std::vector<IptcSpec> v(kFields.begin(), kFields.end());
    v.push_back(kCaption);
    v.push_back(kWriter);
    return v;
}
} // namespace

std::vector<IptcField> iptcStandardFields(const ImageMetadata& meta) {
    const Exiv2::IptcData iptc = exiv2::decodeIptc(meta.iptc);
    std::vector<IptcField> out;
    for (const auto& s : allSpecs()) {
        QStringList values;
        // Every record-2 data set with this number contributes, in file order, so a non-repeatable
        // field stored twice still shows both values.
        for (const auto& d : iptc)
            if (d.record() == 2 && d.tag() == s.dataSet)
                values << QString::fromUtf8(d.toString().c_str());
        out.push_back({2, s.dataSet, QString::fromLatin1(s.name), values.join(QStringLiteral("; "))});
    }
    return out;
}

// Each data set becomes its own entry and nothing is joined; the name is the pair as text, for
// example "(2, 25)".
std::vector<IptcField> iptcRawFields(const ImageMetadata& meta) {
    const Exiv2::IptcData iptc = exiv2::decodeIptc(meta.iptc);
    std::vector<IptcField> out;
    for (const auto& d : iptc)
        out.push_back({int(d.record()), int(d.tag()), QStringLiteral("(%1, %2)").arg(d.record()).arg(d.tag()),
                       QString::fromUtf8(d.toString().c_str())});
    return out;
}

void setIptcStandardFields(ImageMetadata& meta, const std::vector<IptcField>& fields) {
    exiv2::initialise();
    Exiv2::IptcData iptc = exiv2::decodeIptc(meta.iptc);
    for (const auto& s : allSpecs()) {
        // If fields holds the same data set twice, the last one wins. A spec with no matching
        // field keeps its data sets untouched.
        const IptcField* f = nullptr;
        for (const auto& c : fields)
            if (c.record == 2 && c.dataSet == s.dataSet)
                f = &c;
        if (!f)
            continue;
        // All existing data sets with this number are removed first, so an empty value simply
        // deletes the field.
        for (auto it = iptc.begin(); it != iptc.end();)
            it = (it->record() == 2 && it->tag() == uint16_t(s.dataSet)) ? iptc.erase(it) : std::next(it);
        // Pieces are split at ';', with empty pieces dropped and the rest trimmed, so "sea; sky;"
        // stores two keywords. A non-repeatable field keeps any ';' inside its single value.
        const QStringList values = s.repeatable ? f->value.split(u';', Qt::SkipEmptyParts) : QStringList{f->value};
        for (const QString& raw : values) {
            const QString v = raw.trimmed();
            if (v.isEmpty())
                continue;
            try {
                Exiv2::IptcKey key(uint16_t(s.dataSet), 2);
                Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::IptcDataSets::dataSetType(uint16_t(s.dataSet), 2));
                // A value that the data set's type cannot read (a non-zero return) or that throws
                // is skipped without notice.
                if (value->read(v.toStdString()) == 0)
                    iptc.add(key, value.get());
            } catch (const std::exception&) {
            }
        }
    }
    // Declare UTF-8 text (record 1, data set 90: ESC % G).
    if (!iptc.empty() && iptc.findKey(Exiv2::IptcKey(90, 1)) == iptc.end())
        iptc["Iptc.Envelope.CharacterSet"] = std::string("\033%G");
    // An IptcData left empty encodes to an empty blob.
    meta.iptc = exiv2::encodeIptc(iptc);
}

// Compares plain format ids; any other id gives false.
bool formatCarriesIptc(const QString& formatId) {
    return formatId == u"jpeg" || formatId == u"tiff" || formatId == u"psd" || formatId == u"png";
}

} // namespace kestrova
