/*
 * Builds an AiRequest for each route, checks it, turns it into a multipart body, and reads the
 * service's JSON answers into AiResult. parseAnswer() first cuts the picture's Base64 out of the
 * raw bytes with pictureSpan(), parses the rest as JSON, then decodes the Base64 with a
 * table-driven decoder that splits large inputs over the global thread pool through QtConcurrent,
 * and reads the bytes as PNG. The only shared state is the decode table, a function-local static
 * built on first use.
 */
#include "ai/ai_request.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace kestrova {

namespace {

// The part name stays the default "image" unless the caller changes it afterwards, as
// replaceBackgroundAndRelight() does.
AiRequest make(const char* route, const QImage& image, QList<QPair<QString, QString>> fields = {}) {
    AiRequest r;
    r.route = QString::fromLatin1(route);
    r.image = image;
    r.fields = std::move(fields);
    return r;
}

// ok stays false and jobId empty, so such a result is never pending().
AiResult failure(int status, const QString& message) {
    AiResult r;
    r.httpStatus = status;
    r.error = message;
    return r;
}

// Only fields with these names are range-checked for outpaint; any other field passes unchecked.
const QStringList kOffsetFields = {QStringLiteral("left"), QStringLiteral("up"), QStringLiteral("right"),
                                   QStringLiteral("down")};

} // namespace

AiRequest AiRequest::erase(const QImage& image) {
    return make(ai_routes::kErase, image);
}

AiRequest AiRequest::inpaint(const QImage& image, const QString& prompt) {
    return make(ai_routes::kInpaint, image, {{QStringLiteral("prompt"), prompt}});
}

AiRequest AiRequest::outpaint(const QImage& image, int left, int up, int right, int down) {
    return make(ai_routes::kOutpaint, image,
                {{QStringLiteral("left"), QString::number(left)},
                 {QStringLiteral("up"), QString::number(up)},
                 {QStringLiteral("right"), QString::number(right)},
                 {QStringLiteral("down"), QString::number(down)}});
}

AiRequest AiRequest::searchAndReplace(const QImage& image, const QString& searchPrompt,
                                      const QString& prompt) {
    return make(ai_routes::kSearchAndReplace, image,
                {{QStringLiteral("prompt"), prompt}, {QStringLiteral("search_prompt"), searchPrompt}});
}

AiRequest AiRequest::searchAndRecolor(const QImage& image, const QString& selectPrompt,
                                      const QString& prompt) {
    return make(ai_routes::kSearchAndRecolor, image,
                {{QStringLiteral("prompt"), prompt}, {QStringLiteral("select_prompt"), selectPrompt}});
}

AiRequest AiRequest::removeBackground(const QImage& image) {
    return make(ai_routes::kRemoveBackground, image);
}

AiRequest AiRequest::replaceBackgroundAndRelight(const QImage& image, const QString& backgroundPrompt) {
    AiRequest r = make(ai_routes::kReplaceBackgroundAndRelight, image,
                       {{QStringLiteral("background_prompt"), backgroundPrompt}});
    r.imageField = QStringLiteral("subject_image");
    return r;
}

// Fast leaves the switch and takes the fast route without a prompt field, so the prompt argument
// is not used for it.
AiRequest AiRequest::upscale(const QImage& image, Upscale kind, const QString& prompt) {
    switch (kind) {
    case Upscale::Conservative:
        return make(ai_routes::kUpscaleConservative, image, {{QStringLiteral("prompt"), prompt}});
    case Upscale::Creative:
        return make(ai_routes::kUpscaleCreative, image, {{QStringLiteral("prompt"), prompt}});
    case Upscale::Fast:
        break;
    }
    return make(ai_routes::kUpscaleFast, image);
}

QString formatServiceError(int status, const QString& name, const QStringList& errors) {
    // Example: status 400, name "bad_request", errors {"a", "b"} gives "error (400) - type
    // bad_request\r\na\nb".
    return QString::asprintf("error (%d) - type %s\r\n%s", status, name.toUtf8().constData(),
                             errors.join(QLatin1Char('\n')).toUtf8().constData());
}

bool isSafeJobId(const QString& id) {
    if (id.size() != 64)
        return false;
    for (const QChar c : id) {
        // Only ASCII letters and digits pass, so accented letters or other non-ASCII characters
        // are refused even though QChar counts them as letters.
        const ushort u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

std::optional<QString> checkRequest(const AiRequest& request) {
    // Either form of the picture is enough; both empty is refused.
    if (request.imagePng.isEmpty() && request.image.isNull())
        return QStringLiteral("There is no picture to send.");
    if (request.route == QLatin1String(ai_routes::kOutpaint)) {
        for (const auto& [name, value] : request.fields) {
            if (!kOffsetFields.contains(name))
                continue;
            bool ok = false;
            const int v = value.toInt(&ok);
            // Example: "abc" fails toInt and "2001" is out of range; "-5" gives "The offset -5
            // must be from 0 to 2000.".
            if (!ok || v < 0 || v > 2000)
                return QStringLiteral("The offset %1 must be from 0 to 2000.").arg(value);
        }
    }
    return std::nullopt;
}

QByteArray buildMultipartBody(const AiRequest& request, const QByteArray& png, const QByteArray& boundary) {
    const QByteArray dash = "--" + boundary + "\r\n";
    QByteArray body;
    // The reserve is only a size hint (the PNG plus 512 bytes for the headers and closing line,
    // plus 256 per field); a longer body still grows as needed.
    body.reserve(png.size() + 512 + 256 * request.fields.size());
    body += dash;
    body += "Content-Disposition: form-data; name=\"" + request.imageField.toUtf8() +
            "\"; filename=\"FileNameForHeader.png\"\r\nContent-Type: image/png\r\n\r\n";
    body += png;
    body += "\r\n";
    auto field = [&](const QString& name, const QString& value) {
        body += dash;
        body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n\r\n";
        body += value.toUtf8();
        body += "\r\n";
    };
    for (const auto& [name, value] : request.fields)
        field(name, value);
    // "output_format" is always the last part, after the caller's fields.
    field(QStringLiteral("output_format"), QStringLiteral("png"));
    // The closing delimiter is the boundary with a trailing "--", which ends the form.
    body += "--" + boundary + "--\r\n";
    return body;
}

namespace {

// The span of the top-level string value named "image" or "result" in a JSON object, when it
// holds no escape sequences (Base64 never needs one); {-1, -1} otherwise. A 24-megapixel answer
// is some 30 MB of Base64: parsing it apart saves the JSON parser's copy to UTF-16 and back.
std::pair<qsizetype, qsizetype> pictureSpan(const QByteArray& body) {
    // Walks the top-level key/value pairs in order and returns the first "image" or "result"
    // string value that has no backslash. Anything that does not look like an object of such pairs
    // gives {-1, -1}. Example: {"image":"QUJD"} gives {10, 14}, the four Base64 characters without
    // their quotes.
    const char* d = body.constData();
    const qsizetype n = body.size();
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < n && (d[i] == ' ' || d[i] == '\n' || d[i] == '\r' || d[i] == '\t'))
            ++i;
    };
    // A string starting at i (on its quote): its end, after the closing quote; escapes noted.
    auto skipString = [&](bool& escaped) {
        escaped = false;
        for (++i; i < n; ++i) {
            if (d[i] == '\\') {
                escaped = true;
                // The character after a backslash is skipped, so an escaped quote does not end the
                // string.
                ++i;
            } else if (d[i] == '"') {
                // The comma expression steps past the closing quote and then reports success.
                return ++i, true;
            }
        }
        return false;
    };
    skipSpace();
    if (i >= n || d[i] != '{')
        return {-1, -1};
    ++i;
    while (true) {
        skipSpace();
        if (i >= n || d[i] != '"')
            return {-1, -1};
        const qsizetype keyStart = i + 1;
        bool escaped = false;
        if (!skipString(escaped))
            return {-1, -1};
        // i is one past the closing quote, so i - 1 - keyStart is the key's length without its
        // quotes; keys are compared as raw bytes.
        const QByteArrayView key(d + keyStart, i - 1 - keyStart);
        skipSpace();
        if (i >= n || d[i] != ':')
            return {-1, -1};
        ++i;
        skipSpace();
        if (i >= n)
            return {-1, -1};
        if (d[i] == '"') {
            const qsizetype valueStart = i + 1;
            if (!skipString(escaped))
                return {-1, -1};
            // An escaped value under either name is not taken; the scan goes on, and parseAnswer()
            // then falls back to the parsed JSON value.
            if (!escaped && (key == "image" || key == "result"))
                return {valueStart, i - 1};
        } else {
            // Numbers, literals, nested values: skip to the next top-level comma.
            int depth = 0;
            for (; i < n; ++i) {
                const char c = d[i];
                if (c == '"') {
                    skipString(escaped);
                    // skipString() leaves i just past the closing quote; stepping back lets the
                    // loop's ++i land on that next character instead of skipping it.
                    --i;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    // A closing bracket at depth 0 is the object's own end; i stays on it, so the
                    // comma check below fails and the result is {-1, -1}.
                    if (depth-- == 0)
                        break;
                } else if (c == ',' && depth == 0) {
                    break;
                }
            }
        }
        skipSpace();
        // Reaching the closing brace without finding the picture also ends here, with {-1, -1}.
        if (i >= n || d[i] != ',')
            return {-1, -1};
        ++i;
    }
}

const std::array<qint8, 256>& base64Table() {
    static const auto table = [] {
        std::array<qint8, 256> t;
        // -1 marks every byte outside the 64-character alphabet, '=' included.
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[quint8(alphabet[i])] = qint8(i);
        return t;
    }();
    return table;
}

// Decodes `quads` groups of four Base64 characters into three bytes each.
bool decodeQuads(const quint8* s, qsizetype quads, quint8* o) {
    const auto& table = base64Table();
    for (qsizetype q = 0; q < quads; ++q, s += 4) {
        const int a = table[s[0]], b = table[s[1]], c = table[s[2]], d = table[s[3]];
        // Valid entries are 0..63, so the OR is negative exactly when one of the four is -1.
        if ((a | b | c | d) < 0)
            return false;
        // Example "QUJD": 16<<18 | 20<<12 | 9<<6 | 3 = 0x414243, written out as the bytes "ABC".
        const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        *o++ = quint8(v >> 16);
        *o++ = quint8(v >> 8);
        *o++ = quint8(v);
    }
    return true;
}

// Strict standard Base64 (A–Z a–z 0–9 + /, "=" padding only at the end, no white space), table
// driven, the 30 MB of a large picture split over the pool's threads.
std::optional<QByteArray> decodeBase64(QByteArrayView in) {
    qsizetype n = in.size();
    // A length that is not a multiple of four is refused, which also refuses most input with white
    // space in it.
    if (n % 4 != 0)
        return std::nullopt;
    int pad = 0;
    // At most two '=' are stripped; a third stays in the data and fails the table lookup.
    while (pad < 2 && n > 0 && in[n - 1] == '=') {
        --n;
        ++pad;
    }
    const qsizetype quads = n / 4;
    // With padding, the last group is incomplete: it adds 3 - pad bytes, and it is decoded
    // separately below. Example: "QUI=" gives quads 0 and an output of 2 bytes.
    QByteArray out(quads * 3 + (pad ? 3 - pad : 0), Qt::Uninitialized);
    const auto* s = reinterpret_cast<const quint8*>(in.data());
    auto* o = reinterpret_cast<quint8*>(out.data());
    constexpr qsizetype kSplit = 1 << 20; // quads per part: below this one thread is quicker
    // parts is quads / 2^20, clamped to 1..idealThreadCount. Example: 30 MB of Base64 is 7.5
    // million quads, which gives 7 parts on an 8-thread machine.
    const int parts = int(std::clamp<qsizetype>(quads / kSplit, 1, qMax(1, QThread::idealThreadCount())));
    std::vector<QFuture<bool>> others;
    const qsizetype per = quads / parts;
    for (int k = 1; k < parts; ++k) {
        // Parts 1 to parts-1 run on the pool, and the last of them takes the remainder; part 0 is
        // decoded on this thread.
        const qsizetype from = k * per, count = k + 1 == parts ? quads - from : per;
        others.push_back(QtConcurrent::run(decodeQuads, s + 4 * from, count, o + 3 * from));
    }
    bool ok = decodeQuads(s, parts == 1 ? quads : per, o);
    for (auto& f : others)
        ok = f.result() && ok;
    if (!ok)
        return std::nullopt;
    if (pad) {
        const auto& table = base64Table();
        const qsizetype i = quads * 4;
        // With two '=' only two characters carry data, so c is 0. Example: "QQ==" gives 16<<18 |
        // 16<<12 = 0x410000, the single byte 'A'.
        const int a = table[s[i]], b = table[s[i + 1]], c = pad == 1 ? table[s[i + 2]] : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        o += quads * 3;
        *o++ = quint8(v >> 16);
        if (pad == 1)
            *o++ = quint8(v >> 8);
    }
    return out;
}

} // namespace

AiResult parseAnswer(int httpStatus, const QByteArray& body) {
    // The picture's Base64 is taken straight from the bytes; the rest goes through the JSON parser
    // with that value emptied.
    QByteArray base64;
    // Error statuses skip the cut, so their full body is parsed.
    QByteArray json = body;
    if (httpStatus >= 200 && httpStatus <= 299) {
        const auto [from, to] = pictureSpan(body);
        if (from >= 0) {
            // fromRawData does not copy: base64 points into body, which outlives it because body
            // is a parameter held for the whole call.
            base64 = QByteArray::fromRawData(body.constData() + from, to - from);
            // left(from) keeps the opening quote and mid(to) starts at the closing one, so the
            // picture's value becomes "" in the text given to the JSON parser.
            json = body.left(from) + body.mid(to);
        }
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    const bool isObject = parseError.error == QJsonParseError::NoError && doc.isObject();
    if (httpStatus < 200 || httpStatus > 299) {
        if (!isObject) {
            // A non-JSON error body is reported with the name "unknown" and its first 300 bytes,
            // trimmed.
            const QString text = QString::fromUtf8(body.left(300)).trimmed();
            return failure(httpStatus, formatServiceError(httpStatus, QStringLiteral("unknown"), {text}));
        }
        const QJsonObject o = doc.object();
        QStringList errors;
        for (const QJsonValue& e : o.value(QLatin1String("errors")).toArray())
            errors << e.toString();
        return failure(httpStatus,
                       formatServiceError(httpStatus, o.value(QLatin1String("name")).toString(), errors));
    }
    if (!isObject)
        return failure(httpStatus,
                       QStringLiteral("The service's answer is not JSON (status %1).").arg(httpStatus));
    const QJsonObject o = doc.object();
    AiResult r;
    r.httpStatus = httpStatus;
    // A missing key gives an empty string, so an answer without "id" is never pending().
    r.jobId = o.value(QLatin1String("id")).toString();
    r.finishReason = o.value(QLatin1String("finish_reason")).toString();
    r.inProgress = o.value(QLatin1String("status")).toString() == QLatin1String("in-progress");
    // These finish reasons fail even with a 2xx status, and the result they give carries no job
    // id.
    if (r.finishReason == QLatin1String("CONTENT_FILTERED"))
        return failure(httpStatus, QStringLiteral("The service filtered the content of the result."));
    if (r.finishReason == QLatin1String("ERROR"))
        return failure(httpStatus, QStringLiteral("The service failed to make the picture."));
    QJsonValue data = o.value(QLatin1String("image"));
    if (data.isUndefined())
        data = o.value(QLatin1String("result"));
    // A missing or null picture still gives ok, with no image; when the answer also names an id,
    // the result is pending().
    if (!r.inProgress && !data.isUndefined() && !data.isNull()) {
        // The parsed string is used only when nothing was cut from the bytes; after a cut, the
        // JSON holds "" and base64 has the data.
        const QByteArray latin1 = base64.isNull() ? data.toString().toLatin1() : QByteArray();
        const auto decoded = decodeBase64(base64.isNull() ? QByteArrayView(latin1) : QByteArrayView(base64));
        // A value that is not a string fails here; an empty one decodes to no bytes and fails in
        // the PNG reader below.
        if (!decoded || !data.isString())
            return failure(httpStatus, QStringLiteral("The service's picture is not Base64 data."));
        QBuffer buffer;
        buffer.setData(*decoded);
        QImageReader reader(&buffer, "png");
        // The pixels are kept exactly as stored, with no orientation metadata applied.
        reader.setAutoTransform(false);
        r.image = reader.read();
        if (r.image.isNull())
            return failure(httpStatus, QStringLiteral("The service's answer holds no readable picture."));
    }
    r.ok = true;
    return r;
}

} // namespace kestrova
