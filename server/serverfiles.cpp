// Project files: the logo upload and the download of a stored file. Files are kept in the
// database; the designer's file name is only a key.
#include "mvtext.h"
#include "serverapi.h"
#include "serverauth.h"
#include "serverrequests.h"


namespace survey {

namespace {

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
    const qint64 pid = ctx.requireProject(FindValue(call.query, QStringLiteral("pid"))
                                              .value_or(QString()));
    const QString name = FindValue(call.query, QStringLiteral("file")).value_or(QString());
    if (!acceptableFileName(name))
        throw TRefusal(kFileNotFound);
    const auto row = ctx.db.one(QStringLiteral("select content from project_files where "
                                               "pid = ? and file_name = ? and content is not "
                                               "null"),
                                {pid, name});
    if (!row)
        throw TRefusal(kFileNotFound);
    return row->at(0).toByteArray();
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
