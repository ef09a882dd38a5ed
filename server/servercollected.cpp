// Collected data: the respondents and answers that the data export reads, the open-answer
// labels, one respondent's answers as a page, and frequency tables.
#include "mvtext.h"
#include "serverfieldwork.h"
#include "serveropencoding.h"
#include "serverrequests.h"
#include "sunit_5_varref.h"

#include <QSet>

namespace survey {

namespace {

// Upper bound on the numbers in one list parameter, so an in-filter built from a request never has
// more than 1000 placeholders per list.
constexpr int kMaxListItems = 1000;

// A comma list of integers ("3,7"); the empty text is the empty list (all).
QList<int> intList(const QString &text)
{
    // Text that does not parse, or a list longer than the bound, refuses the whole request; it is
    // never cut down to a shorter filter.
    const auto list = ParseIntList(text);
    if (!list || list->size() > kMaxListItems)
        throw TRefusal(kInvalidData);
    return *list;
}

// " and <column> in (?, ?)" with its binds, or nothing for the empty list.
QString inFilter(const QString &column, const QList<int> &values, QVariantList &binds)
{
    if (values.isEmpty())
        return {};
    // Binds are positional, so values are appended in the same order their placeholders enter the
    // text. Callers must append filters to the SQL in the order they call this function. Example:
    // {3, 7} adds two binds and " and s.sid in (?, ?)".
    binds << BindInts(values);
    return QStringLiteral(" and ") + column + QStringLiteral(" in (")
           + Placeholders(int(values.size())) + QLatin1Char(')');
}

// dbfRespondents: pid; solicitor ids; statuses. Every column here lands in the export's
// samples file, so the respondents' passwords and contact data are left out.
QByteArray respondents(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    const QList<int> sids = intList(call.params.value(1));
    const QList<int> statuses = intList(call.params.value(2));
    // The project id is the first bind because "s.pid = ?" is the first placeholder of the text
    // below; the two filters add theirs after it.
    QVariantList binds{pid};
    QString sql = QStringLiteral("select s.rid, s.sid, s.status, s.oid, s.keycode, s.created, "
                                 "s.ltime from samplelist s where s.pid = ? and ")
                  + LiveRespondentCondition();
    sql += inFilter(QStringLiteral("s.sid"), sids, binds);
    sql += inFilter(QStringLiteral("s.status"), statuses, binds);
    sql += QStringLiteral(" order by s.rid");
    // Rows are ordered by respondent id, and their columns follow the select list, which must
    // match the packet's column list.
    return BuildPacket(wire::Respondents.columns(), ctx.db.all(sql, binds));
}

// dbfOneQuestionData: pid; question number. Rows per respondent in storage order.
QByteArray oneQuestionData(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    const int qno = RequireInt(call.params.value(1));
    // Two plain index scans instead of a join per answer row: the cost stays linear in the
    // number of respondents.
    const QSet<qint64> live = LiveRespondents(ctx.db, pid);
    // Answers of every respondent are read, including those not in the live set, and filtered in
    // memory below.
    QList<TRowValues> rows = ctx.db.all(QStringLiteral("select rid, subs, rcode from answers "
                                                       "where pid = ? and qno = ? order by rid, "
                                                       "answer_id"),
                                        {pid, qno});
    // Drops answers of respondents outside the live set. The remaining rows keep the rid,
    // answer_id order of the query.
    rows.removeIf([&](const TRowValues &r) { return !live.contains(r.at(0).toLongLong()); });
    return BuildPacket(wire::QuestionData.columns(), rows);
}

// dbfOpenLabels: pid. One row per open-answer code with its text and frame.
QByteArray openLabels(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    // The join keeps only live respondents. Ordering by code then answer_id puts the earliest
    // stored text of each code first.
    const QList<TRowValues> rows = ctx.db.all(
        QStringLiteral("select a.rcode, a.rtext, a.qno from answers a join samplelist s on "
                       "s.pid = a.pid and s.rid = a.rid where a.pid = ? and a.rcode > ? and "
                       "a.rtext is not null and ")
            + LiveRespondentCondition() + QStringLiteral(" order by a.rcode, a.answer_id"),
        {pid, kOpenCodeBase});
    QList<QVariantList> out;
    QHash<int, int> frames;
    int last = 0;
    for (const TRowValues &r : rows) {
        const int code = r.at(0).toInt();
        // Rows of one code arrive together, so skipping a code equal to the previous one keeps
        // exactly one row per code: the earliest text.
        if (code == last)
            continue;
        last = code;
        const int qno = r.at(2).toInt();
        // The frame is looked up once per question and cached, not once per open code of that
        // question.
        auto it = frames.find(qno);
        if (it == frames.end())
            it = frames.insert(qno, AnswerFrameOf(ctx.db, pid, qno));
        out.append({code, r.at(1), *it});
    }
    // Groups made in open coding are labelled with the captions given to them there.
    out.append(StoredGroupLabels(ctx.db, pid));
    // Merges the group labels into code order. Being stable, an answer code's row stays ahead of a
    // group row with the same code, because answer rows were appended first.
    std::stable_sort(out.begin(), out.end(), [](const QVariantList &a, const QVariantList &b) {
        return a.at(0).toInt() < b.at(0).toInt();
    });
    return BuildPacket(wire::OpenLabels.columns(), out);
}

// Escapes the five characters that are special in HTML text and attributes, drops carriage returns
// and turns line feeds into line breaks. Example: "a<b\r\nc" becomes "a&lt;b<br>c".
QString escapeHtml(const QString &s)
{
    QString out;
    out.reserve(s.size() + 16);
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        case '\r':
            break;
        case '\n':
            out += QStringLiteral("<br>");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// dbfDataOfRid: pid; rid. A plain page without script; every stored value is escaped.
QByteArray dataOfRid(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    const int rid = RequireInt(call.params.value(1));
    // Limited to live respondents of this project, so a rid that is deleted or belongs to another
    // project gets the same refusal as one that does not exist.
    const auto resp = ctx.db.one(QStringLiteral("select s.sid, s.status, s.oid, s.keycode, "
                                                "s.created, s.ltime from samplelist s where "
                                                "s.pid = ? and s.rid = ? and ")
                                     + LiveRespondentCondition(),
                                 {pid, rid});
    if (!resp)
        throw TRefusal(QStringLiteral("Respondent not found"));
    QStringList h;
    h << QStringLiteral("<!DOCTYPE html>") << QStringLiteral("<html><head><meta charset=\"utf-8\">")
      << QStringLiteral("<title>Respondent %1</title>").arg(rid)
      << QStringLiteral("<style>body{font-family:sans-serif;font-size:10pt}"
                        "table{border-collapse:collapse}td,th{border:1px solid #999;"
                        "padding:2px 6px;text-align:left;vertical-align:top}</style>")
      << QStringLiteral("</head><body>") << QStringLiteral("<h3>Respondent %1</h3>").arg(rid)
      << QStringLiteral("<table>");
    // Only the value is escaped; the names passed in are fixed literals.
    const auto field = [&](const QString &name, const QVariant &v) {
        h << QStringLiteral("<tr><th>") + name + QStringLiteral("</th><td>")
                 + escapeHtml(mv::VariantToText(v)) + QStringLiteral("</td></tr>");
    };
    field(QStringLiteral("SID"), resp->at(0));
    field(QStringLiteral("Status"), resp->at(1));
    field(QStringLiteral("OID"), resp->at(2));
    field(QStringLiteral("Keycode"), resp->at(3));
    field(QStringLiteral("Created"), resp->at(4));
    field(QStringLiteral("Last Access"), resp->at(5));
    h << QStringLiteral("</table><br><table>")
      << QStringLiteral("<tr><th>Question</th><th>Variable</th><th>Code</th><th>Text</th></tr>");
    // The left join keeps answers whose question has no definition row; their name column is null
    // and prints as empty.
    const QList<TRowValues> rows = ctx.db.all(
        QStringLiteral("select a.qno, a.subs, a.rcode, a.rtext, q.qname from answers a left "
                       "join qdef q on q.pid = a.pid and q.number = a.qno where a.pid = ? and "
                       "a.rid = ? order by a.answer_id"),
        {pid, rid});
    for (const TRowValues &r : rows) {
        h << QStringLiteral("<tr><td>") + escapeHtml(r.at(4).toString())
                 + QStringLiteral("</td><td>") + escapeHtml(r.at(1).toString())
                 + QStringLiteral("</td><td>") + QString::number(r.at(2).toLongLong())
                 + QStringLiteral("</td><td>") + escapeHtml(r.at(3).toString())
                 + QStringLiteral("</td></tr>");
    }
    h << QStringLiteral("</table></body></html>");
    // Lines are joined with CRLF and sent as UTF-8, as the meta tag declares.
    return h.join(QStringLiteral("\r\n")).toUtf8();
}

} // namespace

// Counting distinct respondents means someone with several answer rows for one code is counted
// once per code. The filter must use the alias s. Its binds come after the three fixed ones:
// project, question and sub-reference.
QString FrequencyCountsSql(const QString &respondentFilter)
{
    // The question's answers lead, through their own index in code order; each finds its
    // respondent by the respondent index. The project's other answers are never read.
    return QStringLiteral("select a.rcode, count(distinct a.rid) from answers a join "
                          "samplelist s on s.pid = a.pid and s.rid = a.rid where a.pid = ? and "
                          "a.qno = ? and a.subs = ? and ")
           + respondentFilter + QStringLiteral(" group by a.rcode order by a.rcode");
}

namespace {

// dbfFrequency: pid; solicitor ids; reference ("%" doubled); statuses.
QByteArray frequency(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    const QList<int> sids = intList(call.params.value(1));
    // The designer doubles every "%"; the text is only parsed, never formatted.
    QString ref = call.params.value(2);
    // Undoubles "%" before trimming and before the length check, so the 200-character limit
    // applies to the reference as it is parsed.
    ref.replace(QStringLiteral("%%"), QStringLiteral("%"));
    ref = mv::Trim(ref);
    const QList<int> statuses = intList(call.params.value(3));
    if (ref.isEmpty() || ref.size() > 200)
        throw TRefusal(QStringLiteral("Question must be defined"));
    // Parentheses are refused before parsing, so no labelled reference reaches the parser.
    if (ref.contains(u'(') || ref.contains(u')'))
        throw TRefusal(QStringLiteral("Labels are not allowed in the reference"));
    const RmvSpec spec = StrToSpec(ref);
    if (spec.HasWildcard)
        throw TRefusal(QStringLiteral("Wildcards are not allowed in the reference"));
    if (spec.QNo <= 0)
        throw TRefusal(QStringLiteral("Question must be defined"));
    // The parsed reference is written back in its canonical text. That text is compared with
    // answers.subs, so spacing or notation in the request does not affect the match.
    const QString subs = SpecToStr(spec);

    QVariantList binds{pid};
    // The filter starts with its own project placeholder, so binds begin with pid. The counts
    // query therefore binds pid twice: {pid, qno, subs, pid, sids…, statuses…}.
    QString filter = QStringLiteral("s.pid = ? and ") + LiveRespondentCondition();
    filter += inFilter(QStringLiteral("s.sid"), sids, binds);
    filter += inFilter(QStringLiteral("s.status"), statuses, binds);

    QList<QVariantList> out;
    const auto base =
        ctx.db.one(QStringLiteral("select count(*) from samplelist s where ") + filter, binds);
    // The first row is the base: the number of live respondents that pass both filters, with the
    // label "Base" and no code. If no row comes back, the base is 0.
    out.append({base ? base->at(0).toLongLong() : 0, QStringLiteral("Base"), QVariant()});

    QVariantList codeBinds{pid, qint64(spec.QNo), subs};
    codeBinds << binds;
    const QList<TRowValues> counts = ctx.db.all(FrequencyCountsSql(filter), codeBinds);
    QHash<int, QString> labels;
    // When a frame lists one code more than once, the first label wins.
    for (const auto &line : FrameCodes(ctx.db, pid, AnswerFrameOf(ctx.db, pid, spec.QNo)))
        if (!labels.contains(line.first))
            labels.insert(line.first, line.second);
    for (const TRowValues &r : counts) {
        const int code = r.at(0).toInt();
        const QString label = labels.value(code);
        // A counted code without a label, or with an empty one, is shown as its number.
        out.append({r.at(1).toLongLong(), label.isEmpty() ? QString::number(code) : label, code});
    }
    return BuildPacket(wire::Frequencies.columns(), out);
}

// dbfOpenText: name (the project id); code. The text of an open-answer code.
QByteArray openText(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    const int code = RequireInt(call.params.value(1));
    const auto row = ctx.db.one(QStringLiteral("select rtext from answers where pid = ? and "
                                               "rcode = ? and rtext is not null order by "
                                               "answer_id limit 1"),
                                {pid, code});
    // With no text for the code, the answer is an empty body rather than a refusal.
    return row ? row->at(0).toString().toUtf8() : QByteArray();
}

} // namespace

void RegisterCollectedDataRequests(TRequestRegistry &r)
{
    // The four data-set requests answer packets built by BuildPacket. The two function requests
    // below answer raw text: an HTML page and an open-answer text.
    r.add(TOperation::opGetDataSet, QStringLiteral("dbfRespondents"),
          {TAnswerKind::akPacket, true, false, respondents});
    r.add(TOperation::opGetDataSet, QStringLiteral("dbfOneQuestionData"),
          {TAnswerKind::akPacket, true, false, oneQuestionData});
    r.add(TOperation::opGetDataSet, QStringLiteral("dbfOpenLabels"),
          {TAnswerKind::akPacket, true, false, openLabels});
    r.add(TOperation::opGetDataSet, QStringLiteral("dbfFrequency"),
          {TAnswerKind::akPacket, true, false, frequency});
    r.add(TOperation::opGetFunction, QStringLiteral("dbfDataOfRid"),
          {TAnswerKind::akText, true, false, dataOfRid});
    r.add(TOperation::opGetFunction, QStringLiteral("dbfOpenText"),
          {TAnswerKind::akText, true, false, openText});
}

} // namespace survey
