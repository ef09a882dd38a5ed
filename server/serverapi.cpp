/*
 * Holds the checks that handlers call, the table of request handlers, the refusal forms and the
 * log line. requireFlag calls requireProject, which calls requireSession; each refuses by throwing
 * TRefusal. Keys are normalized per operation the same way on add and on find, so a lookup follows
 * each operation's spelling rules.
 */
#include "serverapi.h"

#include "mvtext.h"

#include <cstdio>

namespace survey {

const TSession &TContext::requireSession() const
{
    if (!session)
        throw TRefusal(kNotLoggedIn);
    return *session;
}

// A pid that does not parse or is not positive, a deleted project and another company's project
// all give the same "Not allowed".
qint64 TContext::requireProject(const QString &pidText) const
{
    const TSession &s = requireSession();
    const auto pid = ParseInt(pidText);
    if (!pid || *pid <= 0)
        throw TRefusal(kNotAllowed);
    const auto row = db.one(QStringLiteral("select pid from projects where pid = ? and owner = ? "
                                           "and deleted = 0"),
                            {qint64(*pid), s.company});
    if (!row)
        throw TRefusal(kNotAllowed);
    return *pid;
}

void LockProjectRow(TDb &db, qint64 pid)
{
    // Locks only on PostgreSQL; on other storage this does nothing.
    if (db.isPg())
        db.one(QStringLiteral("select pid from projects where pid = ? for update"), {pid});
}

qint64 TContext::requireFlag(const QString &pidText) const
{
    const qint64 pid = requireProject(pidText);
    // Locked until the request's transaction ends: a release or another session's take
    // waits for the write that relies on holding the flag.
    const auto row = db.one(QStringLiteral("select project_open, open_session from projects "
                                           "where pid = ?")
                                + db.forUpdate(),
                            {pid});
    // The flag is held when project_open is nonzero and open_session equals this session's token
    // hash. session cannot be null here because requireProject required it. A project open to
    // another session gives kBeingEdited; a closed project or a missing row gives kNotAllowed.
    if (row && row->at(0).toInt() != 0 && row->at(1).toString() == session->tokenHash)
        return pid;
    if (row && row->at(0).toInt() != 0)
        throw TRefusal(kBeingEdited);
    throw TRefusal(kNotAllowed);
}

QString TRequestRegistry::normalKey(TOperation op, const QString &key)
{
    // Data-set, function, image-upload and download keys match exactly, and SQL texts go through
    // NormalizeSql. The rest are upper-cased, so "answers" and "ANSWERS" are one key.
    switch (op) {
    case TOperation::opGetDataSet:
    case TOperation::opGetFunction:
    case TOperation::opUploadImage:
    case TOperation::opDownloadFile:
        return key;
    case TOperation::opGetQuery:
    case TOperation::opExecQuery:
        return NormalizeSql(key);
    default:
        return mv::UpperCase(key);
    }
}

void TRequestRegistry::add(TOperation op, const QString &key, TRequestSpec spec)
{
    // A second entry would silently replace the first, and which one answers would depend
    // on the order the groups register in.
    QHash<QString, TRequestSpec> &specs = mSpecs[int(op)];
    const QString normal = normalKey(op, key);
    if (specs.contains(normal))
        throw std::logic_error("request registered twice: " + key.toStdString());
    specs.insert(normal, std::move(spec));
}

const TRequestSpec *TRequestRegistry::find(TOperation op, const QString &key) const
{
    // An operation with nothing registered, or an unknown key, gives nullptr. The pointer refers
    // into mSpecs and stays good only while nothing is added.
    auto it = mSpecs.constFind(int(op));
    if (it == mSpecs.cend())
        return nullptr;
    auto jt = it->constFind(normalKey(op, key));
    return jt == it->cend() ? nullptr : &*jt;
}

QStringList TRequestRegistry::keys(TOperation op) const
{
    auto it = mSpecs.constFind(int(op));
    return it == mSpecs.cend() ? QStringList() : it->keys();
}

QByteArray RefusalAnswer(TAnswerKind kind, const QString &text)
{
    // Each answer kind keeps its form when refused: "False" for Booleans, "0" for integers, empty
    // for quiet, kFileNotFound for files, and the refusal text for the rest.
    switch (kind) {
    case TAnswerKind::akBoolean:
        return "False";
    case TAnswerKind::akInteger:
        return "0";
    case TAnswerKind::akQuiet:
        return {};
    case TAnswerKind::akFile:
        return kFileNotFound.toUtf8();
    default:
        return text.toUtf8();
    }
}

void ServerLog(const QString &text)
{
    std::fprintf(stderr, "surveyserver: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace survey
