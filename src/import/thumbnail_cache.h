#pragma once
// Thumbnails of the Mark and Open strip, made on worker threads and kept in a bounded cache.
//
// A thumbnail belongs to a file as it was: the key is the path with the file's size and
// modification time, so a file changed since gives a new thumbnail, and the older one of the
// same path is dropped. The cache holds at most `capacity` thumbnails and a byte budget, least
// recently used out first. Work is ordered by the strip: request() sets the order (the visible
// thumbnails first, then their neighbours), and a thumbnail asked for while painting goes to the
// front. Workers never touch the UI; each finished thumbnail is announced on the owner's thread.
#include "import/thumbnail_maker.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <deque>
#include <list>

namespace kestrova {

struct ThumbnailKey {
    QString path;
    qint64 size = -1;
    qint64 modifiedMs = 0; // modification time in milliseconds since the epoch

    // The key of the file as it is now (size -1 when it cannot be read).
    static ThumbnailKey ofFile(const QString& path);
    bool operator==(const ThumbnailKey&) const = default;
};
size_t qHash(const ThumbnailKey& key, size_t seed = 0);

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    // Longer side of the stored thumbnails; the strip draws them at its own size.
    static constexpr int kThumbnailSide = 256;
    static constexpr qint64 kDefaultByteBudget = qint64(160) << 20;

    // threads: workers (0: one per core).
    explicit ThumbnailCache(int capacity = 1000, QObject* parent = nullptr, int threads = 0);
    ~ThumbnailCache() override;

    // The thumbnail when it is ready; otherwise a null image, and the file goes to the front of
    // the queue (it is on screen).
    QImage thumbnail(const ThumbnailKey& key);
    // Same for the file as it is now.
    QImage thumbnail(const QString& path);
    // The thumbnail when it is ready, without queueing anything.
    QImage cached(const ThumbnailKey& key) const;
    // True once the file was tried and could not be read (the strip shows a generic icon).
    bool failed(const ThumbnailKey& key) const;
    bool failed(const QString& path) const;

    // Replaces the queue with keys, in the order they are wanted; keys cached or being made are
    // left out. Thumbnails being made when the queue changes are finished and kept.
    void request(const QList<ThumbnailKey>& keys);
    // Forgets every queued request (the dialog closes); thumbnails already made stay cached.
    void cancelPending();
    // Waits until every queued request is done and announced (tests and benchmarks).
    void waitForIdle();

    int capacity() const { return m_capacity; }
    void setByteBudget(qint64 bytes);
    int cachedCount() const;
    qint64 cachedBytes() const;
    int pendingCount() const;
    // How many thumbnails were made in total, and how many came from an embedded picture.
    int madeCount() const;
    int embeddedCount() const;

    // Makes one thumbnail synchronously; a null image when the file cannot be read.
    static QImage makeThumbnail(const QString& path, int side = kThumbnailSide);

signals:
    void thumbnailReady(const QString& path);

private:
    struct Entry {
        ThumbnailKey key;
        QImage image; // null when the file could not be read
        qint64 bytes = 0;
    };
    enum class State { Queued, Running };

    void startWorkersLocked();
    void work();
    void storeLocked(const ThumbnailKey& key, const QImage& image);
    void trimLocked();
    const Entry* findLocked(const ThumbnailKey& key) const;

    const int m_capacity;
    qint64 m_byteBudget = kDefaultByteBudget;
    QThreadPool m_pool;
    mutable QMutex m_mutex;
    // Queue of work, front first. A key may appear twice (asked for while painting, and in the
    // order of request()); m_state says whether it still waits.
    std::deque<ThumbnailKey> m_pending;
    QHash<ThumbnailKey, State> m_state;
    int m_running = 0;
    bool m_stopping = false;
    // Least recently used at the back.
    mutable std::list<Entry> m_entries;
    QHash<ThumbnailKey, std::list<Entry>::iterator> m_index;
    QHash<QString, ThumbnailKey> m_keyOfPath; // the one version of each file kept
    qint64 m_bytes = 0;
    int m_made = 0;
    int m_embedded = 0;
};

} // namespace kestrova
