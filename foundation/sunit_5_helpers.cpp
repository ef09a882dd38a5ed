/*
 * Appends timestamped entries to the run log, whose path is either set explicitly or worked out at
 * each call. It also holds a combination odometer, the parser for code definition lines and the
 * open-code sequence name. LogFmt formats and then hands off to LogLine; the other helpers stand
 * alone.
 */
#include "sunit_5_helpers.h"

#include "mverrors.h"
#include "mvtext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <optional>

namespace {

// Unset until SetLogFileName. The default is worked out at each use: the application
// data folder depends on the application's name, known only once the application object
// exists and has been named.
std::optional<QString> gLogFileName;

QString defaultLogFileName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An application data location the platform cannot give comes back empty and falls back to the
    // temporary folder.
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/mv_run.log");
}

} // namespace

QString LogFileName()
{
    return gLogFileName ? *gLogFileName : defaultLogFileName();
}

void SetLogFileName(const QString &path)
{
    gLogFileName = path;
}

bool LogLine(const QString &msg)
{
    const QString path = LogFileName();
    // A path set to empty turns the log off.
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                          + now.time().toString(QStringLiteral("HH:mm:ss"));
    const QString text = stamp + QStringLiteral("====== ") + QCoreApplication::applicationName()
                         + QLatin1Char('\n') + msg + QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    // Comparing the byte count makes a short write a failure; close flushes, so the error is read
    // after it.
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

bool LogFmt(const QString &format, const QVariantList &values)
{
    QString msg;
    try {
        msg = mv::Format(format, values);
    } catch (const EMVError &) {
        msg = format;
    }
    return LogLine(msg);
}

void ForEachCombination(const QList<QStringList> &lists, const TCombinationProc &proc,
                        void *context)
{
    if (lists.isEmpty() || !proc)
        return;
    for (const QStringList &list : lists) {
        // An empty list would otherwise let proc run once with an index past its end.
        if (list.isEmpty())
            return;
    }
    QList<int> indexes(lists.size(), 0);
    // Call, bump the last index, carry leftward on overflow, and stop when the first index
    // overflows. List sizes 2 and 3 give (0,0),(0,1),(0,2),(1,0),(1,1),(1,2): six calls.
    for (;;) {
        proc(indexes, context);
        qsizetype pos = lists.size() - 1;
        ++indexes[pos];
        while (indexes[pos] >= lists[pos].size()) {
            indexes[pos] = 0;
            if (pos == 0)
                return;
            --pos;
            ++indexes[pos];
        }
    }
}

TControlDef ParseCodeDef(const QString &line)
{
    TControlDef def;
    // Example: "3=Yes\img\" splits into "3=Yes", "img" and "", giving Code 3, Text "Yes", Extra
    // "img"; later pieces are ignored.
    const QStringList pieces = line.split(QLatin1Char('\\'));
    if (pieces.size() >= 2)
        def.Extra = pieces.at(1);
    const QString &first = pieces.at(0);
    const qsizetype eq = first.indexOf(QLatin1Char('='));
    // Without "=" the whole first piece is the text and Code keeps -1.
    if (eq < 0) {
        def.Text = first;
        return def;
    }
    def.Code = mv::StrToInt(first.left(eq));
    def.Text = first.mid(eq + 1);
    return def;
}

QString OpenCodeVarName(const QString &name)
{
    return QStringLiteral("OC_") + name;
}
