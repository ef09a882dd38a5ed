#pragma once
// The rules the fieldwork request groups share (solicitors, key codes, sample lists,
// collected answers, frequencies, quotas, open coding and messages): status codes, the
// checks of ownership and parameters, respondent ids, sequences and key codes. The groups
// register themselves through serverrequests.h.
#include "mvcsv.h"
#include "serverapi.h"
#include "serverpackets.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <atomic>
#include <optional>

namespace survey {

// Respondent status codes.
inline constexpr int kStatusComplete = -200;
inline constexpr int kStatusNotUsed = -100;
inline constexpr int kStatusInSurvey = -103;

// Open-answer codes start above this value; "OC_" hands them out.
inline constexpr int kOpenCodeBase = 100000;
// The highest open-answer code: the run time takes 100001 to this value as open answers.
inline constexpr int kOpenCodeLast = 2147473646;
inline const QString kOpenCodeSequence = QStringLiteral("OC_");

// How long a key code reserved by dbfKeyCode stays reserved for its session.
inline constexpr qint64 kKeyCodeReservationSeconds = 3600;

// A live solicitor of one of the caller's projects: its project; refuses with "Not allowed".
qint64 RequireSolicitor(const TContext &ctx, qint64 sid);
// As RequireSolicitor, and the solicitor must belong to that project.
void RequireSolicitorOfProject(const TContext &ctx, qint64 pid, qint64 sid);

// A decimal integer parameter or refusal with "Invalid data".
int RequireInt(const QString &text);

// The WHERE item of a delete of one row of a project, "Project_id='P' and <idColumn>=N",
// read strictly. Answers the project id and row id when the project is one of the caller's
// company's live projects; nothing otherwise.
struct TProjectRowKey
{
    int pid = 0;
    int id = 0;
};
std::optional<TProjectRowKey> OwnedProjectRowOfWhere(TContext &ctx, const TCall &call,
                                                     const QString &idColumn);

// "?, ?, ?" for n placeholders (n >= 1) and the values as bind values.
QString Placeholders(int n);
QVariantList BindInts(const QList<int> &values);

// Reserves n new respondent ids of a project (never reused); returns the first.
qint64 NextRespondentIds(TDb &db, qint64 pid, qint64 n);
// Raises the project's respondent-id counter above an id that was given explicitly.
void NoteRespondentId(TDb &db, qint64 pid, qint64 rid);

// The next value of a named sequence ("OC_" starts above every stored open code).
qint64 NextSequenceValue(TDb &db, const QString &name, qint64 count = 1);

// Key codes: letters, digits, "_" and "-", at most 40; the prefix "Test_" is kept for the
// designer's test links. Unique server-wide without regard to letter case.
bool IsValidKeyCode(const QString &code);
QString KeyCodeKey(const QString &code);
// A random key code of that length that is not taken yet.
QString NewRandomKeyCode(TDb &db, int length);
// Drops reservations whose hour has passed.
void PurgeKeyCodeReservations(TDb &db);

// The answer frame of a question: its SyncC, or its own number when that is 0 or the
// question is not stored.
int AnswerFrameOf(TDb &db, qint64 pid, int qno);
// Frame lines of a frame as (code, caption) with integer codes; lines whose code is not
// an integer are left out.
QList<QPair<int, QString>> FrameCodes(TDb &db, qint64 pid, int cfid);
// The count of a frequency table: respondents per code of one question's answers under one
// reference, binds (pid, question number, reference) and then those of the filter, a
// condition on the respondent "s".
QString FrequencyCountsSql(const QString &respondentFilter);
// Every frame of the project by its id, read at once, each as FrameCodes gives it.
QHash<int, QList<QPair<int, QString>>> AllFrameCodes(TDb &db, qint64 pid);

// CSV text as the designer uploads it, read by the designer's own reader (mvcsv.h):
// every line with the number it starts on. Refuses with "Invalid data" on an unterminated
// quote or beyond the limits.
QList<TCsvLine> ParseCsvText(const QByteArray &bytes, int maxRows, int maxColumns);
// The limits of ParseCsvText, for text read a line at a time (TCsvLineReader).
TCsvReadLimits UploadCsvLimits(int maxRows, int maxColumns);

// The ids of a project's live respondents (not deleted, of a live solicitor).
QSet<qint64> LiveRespondents(TDb &db, qint64 pid);

// The live-respondent condition of the samplelist rows aliased "s" (its solicitor is
// live too).
QString LiveRespondentCondition();

} // namespace survey
