#pragma once
// Large answers kept by the server process that built them, to be sent again while the
// database says that what they were built from has not changed.
#include <QByteArray>
#include <QtGlobal>

#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace survey {

// What a server process keeps at most: about 130 sample lists of 20,000 respondents
// (0.5 MB each), the lists a team works in at once, a small part of a server's memory.
inline constexpr qint64 kAnswerCacheBytes = 64ll * 1024 * 1024;

// Which list an answer is: a solicitor's sample list of a project.
struct TAnswerKey
{
    qint64 pid = 0;
    qint64 sid = 0;
    bool operator==(const TAnswerKey &o) const { return pid == o.pid && sid == o.sid; }
};

// The last answer of each list with the version of the stored rows it was built from; the
// least recently used go first when the byte budget is full. Safe for any number of
// threads.
class TAnswerCache
{
public:
    explicit TAnswerCache(qint64 budgetBytes) : mBudget(budgetBytes) {}

    // The answer kept for that list at that version, if any.
    std::optional<QByteArray> find(const TAnswerKey &key, qint64 version);
    // Keeps an answer in place of any older one of the list (one larger than the whole
    // budget is not kept).
    void keep(const TAnswerKey &key, qint64 version, const QByteArray &answer);
    qint64 bytes() const;

private:
    struct TEntry
    {
        TAnswerKey key;
        qint64 version = 0;
        QByteArray answer;
    };
    struct THash
    {
        size_t operator()(const TAnswerKey &k) const
        {
            return std::hash<quint64>()(quint64(k.pid) * 1000003u + quint64(k.sid));
        }
    };
    void dropLocked(std::list<TEntry>::iterator it);

    const qint64 mBudget;
    mutable std::mutex mMutex;
    std::list<TEntry> mEntries; // most recently used first
    std::unordered_map<TAnswerKey, std::list<TEntry>::iterator, THash> mIndex;
    qint64 mBytes = 0;
};

} // namespace survey
