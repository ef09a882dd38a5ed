#include "serveranswercache.h"

namespace survey {

std::optional<QByteArray> TAnswerCache::find(const TAnswerKey &key, qint64 version)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto it = mIndex.find(key);
    if (it == mIndex.end() || it->second->version != version)
        return std::nullopt;
    mEntries.splice(mEntries.begin(), mEntries, it->second);
    return it->second->answer; // shared, not copied
}

void TAnswerCache::keep(const TAnswerKey &key, qint64 version, const QByteArray &answer)
{
    if (answer.size() > mBudget)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    if (const auto it = mIndex.find(key); it != mIndex.end()) {
        // A request that read an older version may finish after one that read a newer.
        if (it->second->version > version)
            return;
        dropLocked(it->second);
    }
    // A copy of its own exact size: the answer as written may hold twice its size.
    QByteArray kept = answer;
    kept.squeeze();
    mEntries.push_front({key, version, kept});
    mIndex.emplace(key, mEntries.begin());
    mBytes += kept.size();
    while (mBytes > mBudget)
        dropLocked(std::prev(mEntries.end()));
}

qint64 TAnswerCache::bytes() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mBytes;
}

void TAnswerCache::dropLocked(std::list<TEntry>::iterator it)
{
    mBytes -= it->answer.size();
    mIndex.erase(it->key);
    mEntries.erase(it);
}

} // namespace survey
