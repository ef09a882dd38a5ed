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

QByteArray uploadImage(TContext &ctx, const TCall &call)
{
    // The part's field name is the project id; its file name the id and the local name.
    const qint64 pid = ctx.requireProject(call.part->name);
    const QString name = call.part->fileName;
    if (!acceptableFileName(name))
        throw TRefusal(kNotAllowed);
    // Kept in the database, so that every process serves it; a replacement is one
    // statement inside the request's transaction, so the old file stays until it commits.
    ctx.db.run(QStringLiteral("insert into project_files (pid, file_name, storage_name, size, "
                              "uploaded, content) values (?, ?, ?, ?, ?, ?) on conflict "
                              "(pid, file_name) do update set storage_name = "
                              "excluded.storage_name, size = excluded.size, uploaded = "
                              "excluded.uploaded, content = excluded.content"),
               {pid, name, RandomHex(16) + QStringLiteral(".bin"),
                qint64(call.part->content.size()), NowText(), call.part->content});
    return name.toUtf8();
}

QByteArray downloadFile(TContext &ctx, const TCall &call)
{
    const qint64 pid =
        ctx.requireProject(FindValue(call.query, QStringLiteral("pid")).value_or(QString()));
    const QString name = FindValue(call.query, QStringLiteral("file")).value_or(QString());
    if (!acceptableFileName(name))
        throw TRefusal(kFileNotFound);
    // Each stored version of a file has a storage name of its own.
    const auto version = ctx.db.one(QStringLiteral("select storage_name from project_files "
                                                   "where pid = ? and file_name = ? and "
                                                   "content is not null"),
                                    {pid, name});
    if (!version)
        throw TRefusal(kFileNotFound);
    const QString key = QString::number(pid) + QLatin1Char('/') + version->at(0).toString();
    return gFilesBeingSent.get(key, [&] {
        const auto row = ctx.db.one(QStringLiteral("select content from project_files where "
                                                   "pid = ? and file_name = ? and "
                                                   "storage_name = ? and content is not null"),
                                    {pid, name, version->at(0)});
        if (!row)
            throw TRefusal(kFileNotFound);
        return row->at(0).toByteArray();
    });
}

} // namespace

void RegisterFileRequests(TRequestRegistry &registry)
{
    registry.add(TOperation::opUploadImage, QStringLiteral("UploadImage"),
                 {TAnswerKind::akText, true, true, uploadImage});
    registry.add(TOperation::opDownloadFile, QStringLiteral("DownloadFile"),
                 {TAnswerKind::akFile, true, false, downloadFile});
}

} // namespace survey
