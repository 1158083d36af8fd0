#pragma once
// Thumbnails of the Mark and Open strip, made in the background and kept in a cache.
//
// A thumbnail is made by the cheapest route the file allows: the embedded preview of a camera RAW
// file, or a reduced-size decode (JPEG decodes at 1/2, 1/4 or 1/8 straight from the DCT data), then
// turned by the file's orientation. Requests are served newest first, so the thumbnails the strip
// is painting right now come before those scrolled past; the queue keeps only the newest requests.
#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <deque>

namespace kestrova {

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    // Longer side of the stored thumbnails; the strip draws them at its own size.
    static constexpr int kThumbnailSide = 256;

    explicit ThumbnailCache(int capacity = 1000, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The thumbnail of path when it is ready; otherwise a null image, and the file is queued.
    QImage thumbnail(const QString& path);
    // True once the file was tried and could not be read (the strip shows a generic icon).
    bool failed(const QString& path) const;
    // Forgets the queued requests (a new folder); thumbnails already made stay in the cache.
    void clearPending();
    // Waits until every queued request is done (tests and benchmarks).
    void waitForIdle();
    int cachedCount() const;

    // Makes one thumbnail synchronously; a null image when the file cannot be read.
    static QImage makeThumbnail(const QString& path, int side = kThumbnailSide);

signals:
    void thumbnailReady(const QString& path);

private:
    void startWorkers();
    void work();
    void deliver(const QString& path, const QImage& image);

    QThreadPool m_pool;
    mutable QMutex m_mutex;
    std::deque<QString> m_pending; // newest at the front
    QSet<QString> m_queued;        // in m_pending or being made
    int m_running = 0;
    bool m_stopping = false;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_failed;
};

} // namespace kestrova
