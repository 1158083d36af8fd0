#include "engine/io/metadata/xmp_repair.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <vector>

namespace kestrova {

namespace {
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '_' || c == '-' || c == '.' || (static_cast<unsigned char>(c) >= 0x80);
}
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// XML refuses a start tag with an attribute given twice before any element can be looked at, so
// those repeats go first, by reading the tags as text: of the `name="..."` of one name in a tag,
// all but the last are cut out.
QByteArray dropRepeatedAttributes(const QByteArray& in, QStringList* dropped) {
    QByteArray out;
    out.reserve(in.size());
    const qsizetype n = in.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = in[i];
        // Comments, processing instructions, CDATA and end tags are copied as they are.
        if (c != '<' || i + 1 >= n || in[i + 1] == '/' || in[i + 1] == '?' || in[i + 1] == '!') {
            if (c == '<' && i + 3 < n && in.mid(i, 4) == "<!--") {
                const qsizetype end = in.indexOf("-->", i + 4);
                const qsizetype stop = end < 0 ? n : end + 3;
                out.append(in.constData() + i, stop - i);
                i = stop;
                continue;
            }
            out.append(c);
            ++i;
            continue;
        }
        // A start tag: its name, then attributes until '>' or "/>".
        qsizetype j = i + 1;
        while (j < n && isNameChar(in[j]))
            ++j;
        out.append(in.constData() + i, j - i);
        // The attributes with the text before each, so that a repeat can be left out with it.
        struct Attribute {
            QByteArray name;
            qsizetype start, end;
        };
        std::vector<Attribute> attributes;
        while (j < n && in[j] != '>' && !(in[j] == '/' && j + 1 < n && in[j + 1] == '>')) {
            const qsizetype spaceStart = j;
            while (j < n && isSpace(in[j]))
                ++j;
            const qsizetype nameStart = j;
            while (j < n && isNameChar(in[j]))
                ++j;
            const QByteArray name = in.mid(nameStart, j - nameStart);
            while (j < n && isSpace(in[j]))
                ++j;
            if (name.isEmpty() || j >= n || in[j] != '=')
                return in; // not a tag we understand; leave it all to the parser
            ++j;           // '='
            while (j < n && isSpace(in[j]))
                ++j;
            if (j >= n || (in[j] != '"' && in[j] != '\''))
                return in;
            const qsizetype close = in.indexOf(in[j], j + 1);
            if (close < 0)
                return in;
            j = close + 1;
            attributes.push_back({name, spaceStart, j});
        }
        // A repeated attribute keeps its last value, as readers that accept repeats show it.
        for (std::size_t a = 0; a < attributes.size(); ++a) {
            bool later = false;
            for (std::size_t b = a + 1; b < attributes.size() && !later; ++b)
                later = attributes[b].name == attributes[a].name;
            if (later) {
                if (dropped)
                    *dropped << QString::fromUtf8(attributes[a].name);
                continue;
            }
            out.append(in.constData() + attributes[a].start, attributes[a].end - attributes[a].start);
        }
        i = j;
    }
    return out;
}

bool isDescription(const QXmlStreamReader& r) {
    return r.name() == u"Description" && r.namespaceUri() == u"http://www.w3.org/1999/02/22-rdf-syntax-ns#";
}
} // namespace

QByteArray dropRepeatedXmpProperties(const QByteArray& packet, QStringList* dropped) {
    const QByteArray text = dropRepeatedAttributes(packet, dropped);
    // Two passes over the elements: the first counts each property of every rdf:Description
    // (attributes included), the second leaves out all but the last of a repeated one. A property
    // given as an attribute and again as an element keeps the element, the later in the text.
    struct Properties {
        QHash<QString, int> count;
        QSet<QString> attributes;        // given as attributes
        QSet<QString> droppedAttributes; // given again as elements
    };
    std::vector<Properties> descriptions; // in document order
    auto keyOf = [](const auto& item) {
        return item.namespaceUri().toString() + u'|' + item.name().toString();
    };
    for (int pass = 0; pass < 2; ++pass) {
        QXmlStreamReader reader(text);
        QByteArray out;
        QXmlStreamWriter writer(&out);
        struct Open {
            int depth;
            std::size_t index; // into descriptions
        };
        std::vector<Open> open;
        std::size_t seen = 0;
        int depth = 0;
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (reader.hasError())
                return {};
            if (token == QXmlStreamReader::StartElement) {
                if (!open.empty() && open.back().depth == depth) { // a property of the description
                    Properties& p = descriptions[open.back().index];
                    int& count = p.count[keyOf(reader)];
                    if (pass == 0) {
                        ++count;
                    } else if (--count > 0) {
                        if (dropped)
                            *dropped << reader.qualifiedName().toString();
                        reader.skipCurrentElement();
                        continue;
                    }
                }
                ++depth;
                if (isDescription(reader)) {
                    if (pass == 0) {
                        descriptions.emplace_back();
                        for (const QXmlStreamAttribute& a : reader.attributes())
                            descriptions.back().attributes.insert(keyOf(a));
                    } else {
                        const Properties& p = descriptions[seen];
                        if (!p.droppedAttributes.isEmpty()) {
                            // Written by hand to leave those attributes out.
                            writer.writeStartElement(reader.namespaceUri().toString(),
                                                     reader.name().toString());
                            for (const QXmlStreamNamespaceDeclaration& ns : reader.namespaceDeclarations())
                                writer.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
                            for (const QXmlStreamAttribute& a : reader.attributes())
                                if (p.droppedAttributes.contains(keyOf(a))) {
                                    if (dropped)
                                        *dropped << a.qualifiedName().toString();
                                } else {
                                    writer.writeAttribute(a);
                                }
                            open.push_back({depth, seen++});
                            continue;
                        }
                    }
                    open.push_back({depth, seen++});
                }
            } else if (token == QXmlStreamReader::EndElement) {
                if (!open.empty() && open.back().depth == depth)
                    open.pop_back();
                --depth;
            }
            if (pass == 1)
                writer.writeCurrentToken(reader);
        }
        if (pass == 1)
            return out;
        for (Properties& p : descriptions)
            for (const QString& key : p.attributes)
                if (p.count.value(key) > 0)
                    p.droppedAttributes.insert(key);
    }
    return {};
}

} // namespace kestrova
