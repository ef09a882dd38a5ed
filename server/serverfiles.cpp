// Project files: the logo upload and the download of a stored file. Files are kept under
// names the server chooses; the designer's file name is only a key.
#include "mvtext.h"
#include "serverapi.h"
#include "serverauth.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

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

QString projectFolder(const TContext &ctx, qint64 pid)
{
    return QDir(ctx.settings.filesDir).absoluteFilePath(QString::number(pid));
}

QByteArray uploadImage(TContext &ctx, const TCall &call)
{
    // The part's field name is the project id; its file name the id and the local name.
    const qint64 pid = ctx.requireProject(call.part->name);
    const QString name = call.part->fileName;
    if (!acceptableFileName(name))
        throw TRefusal(kNotAllowed);
    const QString folder = projectFolder(ctx, pid);
    if (!QDir().mkpath(folder))
        throw TRefusal(kRequestFailed);
    const QString storage = RandomHex(16) + QStringLiteral(".bin");
    QSaveFile f(QDir(folder).absoluteFilePath(storage));
    if (!f.open(QIODevice::WriteOnly) || f.write(call.part->content) != call.part->content.size()
        || !f.commit())
        throw TRefusal(kRequestFailed);
    const auto old = ctx.db.one(QStringLiteral("select storage_name from project_files where "
                                               "pid = ? and file_name = ?"),
                                {pid, name});
    ctx.db.run(QStringLiteral("insert into project_files (pid, file_name, storage_name, size, "
                              "uploaded) values (?, ?, ?, ?, ?) on conflict (pid, file_name) "
                              "do update set storage_name = excluded.storage_name, "
                              "size = excluded.size, uploaded = excluded.uploaded"),
               {pid, name, storage, qint64(call.part->content.size()), NowText()});
    if (old)
        QFile::remove(QDir(folder).absoluteFilePath(old->at(0).toString()));
    return name.toUtf8();
}

QByteArray downloadFile(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(FindValue(call.query, QStringLiteral("pid"))
                                              .value_or(QString()));
    const QString name = FindValue(call.query, QStringLiteral("file")).value_or(QString());
    if (!acceptableFileName(name))
        throw TRefusal(kFileNotFound);
    const auto row = ctx.db.one(QStringLiteral("select storage_name from project_files where "
                                               "pid = ? and file_name = ?"),
                                {pid, name});
    static const QRegularExpression stored(QStringLiteral("^[0-9a-f]{32}\\.bin$"));
    if (!row || !stored.match(row->at(0).toString()).hasMatch())
        throw TRefusal(kFileNotFound);
    QFile f(QDir(projectFolder(ctx, pid)).absoluteFilePath(row->at(0).toString()));
    if (!f.open(QIODevice::ReadOnly))
        throw TRefusal(kFileNotFound);
    return f.readAll();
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
