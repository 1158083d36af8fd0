#pragma once
// What goes to the generative image service and what comes back, as plain data, with the pure
// functions that turn one into bytes and bytes into the other. No network, no event loop: the
// client (ai_client.h) runs these on a worker thread.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace kestrova {

// The service's routes, relative to its base address.
namespace ai_routes {
inline constexpr const char* kErase = "v2beta/stable-image/edit/erase";
inline constexpr const char* kInpaint = "v2beta/stable-image/edit/inpaint";
inline constexpr const char* kOutpaint = "v2beta/stable-image/edit/outpaint";
inline constexpr const char* kSearchAndReplace = "v2beta/stable-image/edit/search-and-replace";
inline constexpr const char* kSearchAndRecolor = "v2beta/stable-image/edit/search-and-recolor";
inline constexpr const char* kRemoveBackground = "v2beta/stable-image/edit/remove-background";
inline constexpr const char* kReplaceBackgroundAndRelight =
    "v2beta/stable-image/edit/replace-background-and-relight";
inline constexpr const char* kUpscaleConservative = "v2beta/stable-image/upscale/conservative";
inline constexpr const char* kUpscaleCreative = "v2beta/stable-image/upscale/creative";
inline constexpr const char* kUpscaleFast = "v2beta/stable-image/upscale/fast";
inline constexpr const char* kResults = "v2beta/results/";
} // namespace ai_routes

// One edit or upscale request: a multipart POST of the picture and the text fields, in the order
// given, followed by "output_format" = "png".
struct AiRequest {
    QString route;
    QList<QPair<QString, QString>> fields;
    // The part that carries the picture: "image", or "subject_image" for background replacement.
    QString imageField = QStringLiteral("image");
    // The picture as PNG bytes; when empty, `image` is encoded to PNG on the worker thread.
    QByteArray imagePng;
    QImage image;

    // Requests for each route, with the fields the service expects.
    static AiRequest erase(const QImage& image);
    static AiRequest inpaint(const QImage& image, const QString& prompt);
    static AiRequest outpaint(const QImage& image, int left, int up, int right, int down);
    static AiRequest searchAndReplace(const QImage& image, const QString& searchPrompt,
                                      const QString& prompt);
    static AiRequest searchAndRecolor(const QImage& image, const QString& selectPrompt,
                                      const QString& prompt);
    static AiRequest removeBackground(const QImage& image);
    static AiRequest replaceBackgroundAndRelight(const QImage& image, const QString& backgroundPrompt);
    enum class Upscale { Conservative, Creative, Fast };
    static AiRequest upscale(const QImage& image, Upscale kind, const QString& prompt);
};

// The outcome of one request, delivered on the UI thread.
struct AiResult {
    bool ok = false;
    QImage image;            // the picture that came back, when one did
    QString error;           // the message to log when !ok
    int httpStatus = 0;      // 0 when no answer arrived
    QString jobId;           // the deferred job the answer names
    bool inProgress = false; // the answer said "in-progress"
    QString finishReason;

    // A deferred job still to be fetched: it names a job and carries no picture.
    bool pending() const { return ok && image.isNull() && !jobId.isEmpty(); }
};

// "error (%d) - type %s\r\n%s": status, the error's name, its texts joined by line feeds.
QString formatServiceError(int status, const QString& name, const QStringList& errors);

// A job id goes into a URL only when it is exactly 64 characters of [A-Za-z0-9].
bool isSafeJobId(const QString& id);

// Why the request may not be sent (an outpaint offset outside 0..2000, no picture), or nothing.
std::optional<QString> checkRequest(const AiRequest& request);

// The multipart/form-data body: the picture part (file name "FileNameForHeader.png", type
// image/png), the text fields, then "output_format" = "png". `png` is the encoded picture.
QByteArray buildMultipartBody(const AiRequest& request, const QByteArray& png, const QByteArray& boundary);

// Reads one answer: the error form for failure statuses, else JSON with "image" or "result"
// (Base64 PNG), "id", "status", "finish_reason". Decodes the picture.
AiResult parseAnswer(int httpStatus, const QByteArray& body);

} // namespace kestrova
