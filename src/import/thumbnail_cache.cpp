#include "import/thumbnail_cache.h"

#include "import/thumbnail_maker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QMutexLocker>

namespace kestrova {

namespace {
// Requests beyond this many are dropped (oldest first); the strip asks again when it paints them.
constexpr size_t kMaxPending = 400;
} // namespace

ThumbnailCache::ThumbnailCache(int capacity, QObject* parent) : QObject(parent), m_cache(capacity) {
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

ThumbnailCache::~ThumbnailCache() {
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_pending.clear();
    }
    m_pool.waitForDone();
}

QImage ThumbnailCache::thumbnail(const QString& path) {
    if (const QImage* image = m_cache.object(path))
        return *image;
    if (m_failed.contains(path))
        return {};
    {
        QMutexLocker lock(&m_mutex);
        if (m_queued.contains(path)) {
            // Move it to the front: it is on screen now.
            auto it = std::find(m_pending.begin(), m_pending.end(), path);
            if (it != m_pending.end() && it != m_pending.begin()) {
                m_pending.erase(it);
                m_pending.push_front(path);
            }
            return {};
        }
        m_pending.push_front(path);
        m_queued.insert(path);
        while (m_pending.size() > kMaxPending) {
            m_queued.remove(m_pending.back());
            m_pending.pop_back();
        }
    }
    startWorkers();
    return {};
}

bool ThumbnailCache::failed(const QString& path) const {
    return m_failed.contains(path);
}

int ThumbnailCache::cachedCount() const {
    return m_cache.count();
}

void ThumbnailCache::clearPending() {
    QMutexLocker lock(&m_mutex);
    for (const QString& p : m_pending)
        m_queued.remove(p);
    m_pending.clear();
}

void ThumbnailCache::waitForIdle() {
    m_pool.waitForDone();
    QCoreApplication::sendPostedEvents(this);
}

void ThumbnailCache::startWorkers() {
    QMutexLocker lock(&m_mutex);
    while (m_running < m_pool.maxThreadCount() && int(m_pending.size()) > m_running) {
        ++m_running;
        m_pool.start([this] { work(); });
    }
}

void ThumbnailCache::work() {
    for (;;) {
        QString path;
        {
            QMutexLocker lock(&m_mutex);
            if (m_pending.empty() || m_stopping) {
                --m_running;
                return;
            }
            path = m_pending.front();
            m_pending.pop_front();
        }
        const QImage image = makeThumbnail(path);
        QMetaObject::invokeMethod(this, [this, path, image] { deliver(path, image); }, Qt::QueuedConnection);
    }
}

void ThumbnailCache::deliver(const QString& path, const QImage& image) {
    {
        QMutexLocker lock(&m_mutex);
        m_queued.remove(path);
    }
    if (image.isNull())
        m_failed.insert(path);
    else
        m_cache.insert(path, new QImage(image));
    emit thumbnailReady(path);
}

QImage ThumbnailCache::makeThumbnail(const QString& path, int side) {
    return makeStripThumbnail(path, side);
}

} // namespace kestrova
