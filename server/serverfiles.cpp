// Project files: the logo upload and the download of a stored file. Files are kept in the
// database; the designer's file name is only a key.
#include "mvtext.h"
#include "serverapi.h"
#include "serverauth.h"
#include "serverrequests.h"

#include <QHash>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace survey {

namespace {

// Files being sent right now, shared by every download of the same stored version: many
// downloads of one large file at once read it once and hold one copy of it, not one each.
// An entry goes once no answer holds its bytes any more.
class TFilesBeingSent
{
public:
    QByteArray get(const QString &key, const std::function<QByteArray()> &load)
    {
        std::shared_ptr<TEntry> entry;
        bool mine = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            dropUnused();
            std::shared_ptr<TEntry> &slot = mFiles[key];
            if (!slot) {
                slot = std::make_shared<TEntry>();
                mine = true;
            }
            entry = slot;
        }
        if (!mine) {
            std::unique_lock<std::mutex> lock(mMutex);
            mLoaded.wait(lock, [&] { return entry->state != TEntry::kLoading; });
            if (entry->state == TEntry::kLoaded)
                return entry->content;
            lock.unlock();
            return load(); // the first reader failed: this one reads for itself
        }
        try {
            const QByteArray content = load();
            std::lock_guard<std::mutex> lock(mMutex);
            entry->content = content;
            entry->state = TEntry::kLoaded;
            mLoaded.notify_all();
            return content;
        } catch (...) {
            std::lock_guard<std::mutex> lock(mMutex);
            entry->state = TEntry::kFailed;
            mFiles.remove(key);
            mLoaded.notify_all();
            throw;
        }
    }

private:
    struct TEntry
    {
        enum { kLoading, kLoaded, kFailed } state = kLoading;
        QByteArray content;
    };
    void dropUnused()
    {
        for (auto it = mFiles.begin(); it != mFiles.end();)
            it = (*it)->state == TEntry::kLoaded && (*it)->content.isDetached() ? mFiles.erase(it)
                                                                                : std::next(it);
    }
    std::mutex mMutex;
    std::condition_variable mLoaded;
    QHash<QString, std::shared_ptr<TEntry>> mFiles;
};
TFilesBeingSent gFilesBeingSent;

bool acceptableFileName(const QString &name)
{
    if (name.isEmpty() || name.size() > 200 || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 32)
            return false;
    return true;
}

// Pieces of a large file, each its own short writing transaction.
constexpr qsizetype kChunkBytes = 1024 * 1024;
// Pieces removed per transaction when a replaced file goes.
constexpr qint64 kChunksRemovedPerStep = 8;

void removeChunks(TDb &db, qint64 pid, const QString &storage)
{
    for (;;) {
        const qint64 removed = InTransaction(db, true, [&] {
            const auto last = db.one(QStringLiteral("select max(seq) from project_file_chunks "
                                                    "where pid = ? and storage_name = ?"),
                                     {pid, storage});
            if (!last || last->at(0).isNull())
                return qint64(0);
            return db.run(QStringLiteral("delete from project_file_chunks where pid = ? and "
                                         "storage_name = ? and seq > ?"),
                          {pid, storage, last->at(0).toLongLong() - kChunksRemovedPerStep});
        });
        if (removed == 0)
            return;
    }
}

// Writes a large file piece by piece under a storage name nobody reads yet, then makes it the
// file in one short step. The replaced version's pieces go afterwards; a download that read
// the old version's name finds its pieces gone and reads again.
void storeInChunks(TContext &ctx, qint64 pid, const QString &pidText, const QString &name,
                   const QByteArray &content)
{
    TDb &db = ctx.db;
    const QString storage = RandomHex(16) + QStringLiteral(".bin");
    qint64 pieces = 0;
    std::optional<TRowValues> old;
    try {
        for (qsizetype at = 0; at < content.size(); at += kChunkBytes, ++pieces)
            InTransaction(db, true, [&] {
                db.run(QStringLiteral("insert into project_file_chunks (pid, storage_name, "
                                      "seq, data, written) values (?, ?, ?, ?, ?)"),
                       {pid, storage, pieces, content.mid(at, kChunkBytes), NowSeconds()});
            });
        InTransaction(db, true, [&] {
            ctx.requireProject(pidText);
            // Pieces idle too long are removed by anyone's clean-up: all must still be there.
            const auto have = db.one(QStringLiteral("select count(*) from project_file_chunks "
                                                    "where pid = ? and storage_name = ?"),
                                     {pid, storage});
            if (!have || have->at(0).toLongLong() != pieces)
                throw TRefusal(kRequestFailed);
            old = db.one(QStringLiteral("select storage_name, chunks from project_files where "
                                        "pid = ? and file_name = ?"),
                         {pid, name});
            db.run(QStringLiteral("insert into project_files (pid, file_name, storage_name, "
                                  "size, uploaded, content, chunks) values (?, ?, ?, ?, ?, "
                                  "null, ?) on conflict (pid, file_name) do update set "
                                  "storage_name = excluded.storage_name, size = excluded.size, "
                                  "uploaded = excluded.uploaded, content = null, chunks = "
                                  "excluded.chunks"),
                   {pid, name, storage, qint64(content.size()), NowText(), pieces});
        });
    } catch (...) {
        try {
            removeChunks(db, pid, storage);
        } catch (const EStorageError &e) {
            ServerLog(QStringLiteral("pieces of a failed file upload left for a later "
                                     "clean-up: ")
                      + QString::fromLocal8Bit(e.what()));
        }
        throw;
    }
    if (old && !old->at(1).isNull())
        removeChunks(db, pid, old->at(0).toString());
}

QByteArray uploadImage(TContext &ctx, const TCall &call)
{
    // The part's field name is the project id; its file name the id and the local name.
    TDb &db = ctx.db;
    const qint64 pid =
        InTransaction(db, false, [&] { return ctx.requireProject(call.part->name); });
    const QString name = call.part->fileName;
    if (!acceptableFileName(name))
        throw TRefusal(kNotAllowed);
    const QByteArray &content = call.part->content;
    if (content.size() > kChunkBytes) {
        RemoveLeftOverFileChunks(db, NowSeconds() - kStagingIdleSeconds);
        storeInChunks(ctx, pid, call.part->name, name, content);
        return name.toUtf8();
    }
    // Kept in the database, so that every process serves it; a replacement is one short
    // statement, so the old file stays until it commits.
    std::optional<TRowValues> old;
    InTransaction(db, true, [&] {
        ctx.requireProject(call.part->name);
        old = db.one(QStringLiteral("select storage_name, chunks from project_files where "
                                    "pid = ? and file_name = ?"),
                     {pid, name});
        db.run(QStringLiteral("insert into project_files (pid, file_name, storage_name, size, "
                              "uploaded, content, chunks) values (?, ?, ?, ?, ?, ?, null) on "
                              "conflict (pid, file_name) do update set storage_name = "
                              "excluded.storage_name, size = excluded.size, uploaded = "
                              "excluded.uploaded, content = excluded.content, chunks = null"),
               {pid, name, RandomHex(16) + QStringLiteral(".bin"), qint64(content.size()),
                NowText(), content});
    });
    if (old && !old->at(1).isNull())
        removeChunks(db, pid, old->at(0).toString());
    return name.toUtf8();
}

struct TVersionGone
{};

// The stored content of one version of a file; nothing when that version is gone (replaced
// since its name was read).
std::optional<QByteArray> readVersion(TDb &db, qint64 pid, const QString &name,
                                      const TRowValues &version)
{
    if (version.at(1).isNull()) {
        const auto row = db.one(QStringLiteral("select content from project_files where "
                                               "pid = ? and file_name = ? and "
                                               "storage_name = ? and content is not null"),
                                {pid, name, version.at(0)});
        if (!row)
            return std::nullopt;
        return row->at(0).toByteArray();
    }
    QByteArray content;
    content.reserve(qsizetype(version.at(2).toLongLong()));
    qint64 pieces = 0;
    // One statement: it sees all pieces of the version or none.
    db.each(QStringLiteral("select seq, data from project_file_chunks where pid = ? and "
                           "storage_name = ? order by seq"),
            {pid, version.at(0)}, [&](const TRowCursor &row) {
                if (row.integer(0) == pieces) {
                    content.append(row.value(1).toByteArray());
                    ++pieces;
                }
            });
    if (pieces != version.at(1).toLongLong() || content.size() != version.at(2).toLongLong())
        return std::nullopt;
    return content;
}

QByteArray downloadFile(TContext &ctx, const TCall &call)
{
    const qint64 pid =
        ctx.requireProject(FindValue(call.query, QStringLiteral("pid")).value_or(QString()));
    const QString name = FindValue(call.query, QStringLiteral("file")).value_or(QString());
    if (!acceptableFileName(name))
        throw TRefusal(kFileNotFound);
    // A file replaced while it is read is read again, as its new version.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each stored version of a file has a storage name of its own.
        const auto version = ctx.db.one(QStringLiteral("select storage_name, chunks, size from "
                                                       "project_files where pid = ? and "
                                                       "file_name = ? and (content is not null "
                                                       "or chunks is not null)"),
                                        {pid, name});
        if (!version)
            throw TRefusal(kFileNotFound);
        const QString key = QString::number(pid) + QLatin1Char('/') + version->at(0).toString();
        try {
            return gFilesBeingSent.get(key, [&] {
                auto read = readVersion(ctx.db, pid, name, *version);
                if (!read)
                    throw TVersionGone();
                return *read;
            });
        } catch (const TVersionGone &) {}
    }
    throw TRefusal(kFileNotFound);
}

} // namespace

void RemoveLeftOverFileChunks(TDb &db, qint64 idleBefore)
{
    const QList<TRowValues> left = db.all(
        QStringLiteral("select distinct c.pid, c.storage_name from project_file_chunks c "
                       "where c.written < ? and not exists (select 1 from project_files f "
                       "where f.pid = c.pid and f.storage_name = c.storage_name and f.chunks "
                       "is not null)"),
        {idleBefore});
    for (const TRowValues &r : left)
        removeChunks(db, r.at(0).toLongLong(), r.at(1).toString());
}

void RegisterFileRequests(TRequestRegistry &registry)
{
    registry.add(TOperation::opUploadImage, QStringLiteral("UploadImage"),
                 {TAnswerKind::akText, true, true, uploadImage, {}, true});
    registry.add(TOperation::opDownloadFile, QStringLiteral("DownloadFile"),
                 {TAnswerKind::akFile, true, false, downloadFile});
}

} // namespace survey
