// Open coding: the open questions of a project, their answers and code trees, the stored
// recodes and the sequence of new open codes.
#include "serveropencoding.h"

#include "mvquestionkinds.h"
#include "mvtext.h"
#include "mvwiretables.h"
#include "serverfieldwork.h"
#include "serverrequests.h"

#include <QHash>
#include <QSet>

namespace survey {

namespace {

constexpr int kMaxRecodeItems = 10000;

// select * from get_open_qlist(:pid): the open questions (kinds 5, 8 and 19) and every
// question with stored open codes.
QByteArray openQuestionList(TContext &ctx, const TCall &call)
{
    const qint64 pid =
        ctx.requireProject(FindValue(call.items, QStringLiteral("pid")).value_or(QString()));
    QSet<int> withCodes;
    for (const TRowValues &r : ctx.db.all(QStringLiteral("select distinct qno from answers "
                                                         "where pid = ? and rcode > ?"),
                                          {pid, kOpenCodeBase}))
        withCodes.insert(r.at(0).toInt());
    QList<QVariantList> out;
    QSet<int> listed;
    for (const TRowValues &r : ctx.db.all(QStringLiteral("select number, kind, qname, qtext "
                                                         "from qdef where pid = ? and "
                                                         "number > 0 order by ord, seq"),
                                          {pid})) {
        const int qno = r.at(0).toInt();
        const int kind = r.at(1).toInt();
        if (listed.contains(qno))
            continue;
        if (kind != qkShortText && kind != qkLongText && kind != qkUserDefinedForm
            && !withCodes.contains(qno))
            continue;
        listed.insert(qno);
        const QStringList lines = mv::SplitLines(r.at(3).toString());
        out.append({qno, r.at(2).toString(), mv::Trim(lines.value(0)).left(255)});
    }
    // Answers of questions that are no longer in the questionnaire can still be coded.
    QList<int> rest(withCodes.begin(), withCodes.end());
    std::sort(rest.begin(), rest.end());
    for (int qno : rest)
        if (!listed.contains(qno))
            out.append({qno, QString(), QString()});
    return BuildPacket(wire::OpenQuestions.columns(), out);
}

// dbfOpenData: pid; question number. The recoded nodes in the order last stored, then the
// question's open answers not placed yet (tree 0, top level). IsGroup tells the nodes that
// group answers (1) from the answers themselves (0).
QByteArray openData(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    const int qno = RequireInt(call.params.value(1));

    QHash<int, QString> texts;
    QList<int> answerCodes;
    for (const TRowValues &r : ctx.db.all(
             QStringLiteral("select a.rcode, a.rtext from answers a join samplelist s on "
                            "s.pid = a.pid and s.rid = a.rid where a.pid = ? and a.qno = ? "
                            "and a.rcode > ? and ")
                 + LiveRespondentCondition() + QStringLiteral(" order by a.rcode, a.answer_id"),
             {pid, qno, kOpenCodeBase})) {
        const int code = r.at(0).toInt();
        if (texts.contains(code))
            continue;
        texts.insert(code, r.at(1).toString());
        answerCodes.append(code);
    }

    struct TNode
    {
        int tvid, code, parent;
    };
    QList<TNode> nodes;
    QHash<int, int> parentOf;
    // Fixed codes (below the open codes) come from the question's code frame on the
    // designer's side; only the open codes and groups filed anywhere are sent as rows.
    for (const TRowValues &r : ctx.db.all(QStringLiteral("select tvid, rcode, parent_code from "
                                                         "recodes where pid = ? and qno = ? "
                                                         "and rcode > ? order by seq"),
                                          {pid, qno, kOpenCodeBase})) {
        nodes.append({r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt()});
        parentOf.insert(r.at(1).toInt(), r.at(2).toInt());
    }
    // A parent must be a fixed code or a node sent here, and no chain may loop; otherwise
    // the node goes to the top level so that the trees can always be built.
    for (TNode &n : nodes) {
        if (n.parent == 0)
            continue;
        if (n.parent > kOpenCodeBase && !parentOf.contains(n.parent)) {
            n.parent = 0;
            parentOf[n.code] = 0;
            continue;
        }
        QSet<int> seen{n.code};
        int p = n.parent;
        while (p > kOpenCodeBase && p != 0) {
            if (seen.contains(p)) {
                n.parent = 0;
                parentOf[n.code] = 0;
                break;
            }
            seen.insert(p);
            p = parentOf.value(p, 0);
        }
    }
    // The recode items carry no caption: a group shows the label stored for it, or its code.
    QHash<int, QString> labels;
    for (const TRowValues &r : ctx.db.all(QStringLiteral("select rcode, rtext from open_labels "
                                                         "where pid = ? and qno = ?"),
                                          {pid, qno}))
        labels.insert(r.at(0).toInt(), r.at(1).toString());
    QList<QVariantList> out;
    QSet<int> placed;
    for (const TNode &n : nodes) {
        placed.insert(n.code);
        const bool group = !texts.contains(n.code);
        const QString text = !group ? texts.value(n.code)
                             : labels.contains(n.code)
                                 ? labels.value(n.code)
                                 : QStringLiteral("Group ") + QString::number(n.code);
        out.append({n.tvid, n.code, text, n.parent, group ? 1 : 0});
    }
    for (int code : answerCodes)
        if (!placed.contains(code))
            out.append({0, code, texts.value(code), 0, 0});
    return BuildPacket(wire::OpenData.columns(), out);
}

// dbfUpdateRecodes: pid, cfid (the question number), clist of
// "RCode:ParentCode:RootCode:Tag;" items. Stored in the order received.
QByteArray updateRecodes(TContext &ctx, const TCall &call)
{
    const qint64 pid =
        ctx.requireProject(FindValue(call.items, QStringLiteral("pid")).value_or(QString()));
    const auto qno = ParseInt(FindValue(call.items, QStringLiteral("cfid")).value_or(QString()));
    const auto clist = FindValue(call.items, QStringLiteral("clist"));
    if (!qno || !clist)
        return "False";
    struct TItem
    {
        int code, parent, root, tag;
    };
    QList<TItem> items;
    for (const QString &raw : clist->split(u';')) {
        if (mv::Trim(raw).isEmpty())
            continue;
        const QStringList parts = raw.split(u':');
        if (parts.size() != 4 || items.size() >= kMaxRecodeItems)
            return "False";
        int v[4];
        for (int i = 0; i < 4; ++i) {
            const auto n = ParseInt(parts.at(i));
            if (!n)
                return "False";
            v[i] = *n;
        }
        if (v[3] < 0 || v[3] > 4)
            return "False";
        // A code beyond the open-answer codes would push the server-wide "OC_" sequence
        // past them for every company.
        if (v[0] > kOpenCodeLast || v[1] > kOpenCodeLast || v[2] > kOpenCodeLast)
            return "False";
        if (v[0] == 0)
            continue; // a node appended without a code has nothing to store
        items.append({v[0], v[1], v[2], v[3]});
    }
    // Concurrent batches of one project take their order numbers one after the other.
    LockProjectRow(ctx.db, pid);
    const auto top = ctx.db.one(QStringLiteral("select max(seq) from recodes where pid = ? and "
                                               "qno = ?"),
                                {pid, *qno});
    qint64 seq = top && !top->at(0).isNull() ? top->at(0).toLongLong() : 0;
    for (const TItem &it : items) {
        ctx.db.run(QStringLiteral("insert into recodes (pid, qno, rcode, tvid, parent_code, "
                                  "root_code, seq) values (?, ?, ?, ?, ?, ?, ?) on conflict "
                                  "(pid, qno, rcode) do update set tvid = excluded.tvid, "
                                  "parent_code = excluded.parent_code, root_code = "
                                  "excluded.root_code, seq = excluded.seq"),
                   {pid, *qno, it.code, it.tag, it.parent, it.root, ++seq});
    }
    return "True";
}

// Recodes row delete "Project_id='P' and RCode=N": a group the designer deleted. Only a
// group of that project's recodes goes (a code of the open-code sequence that is no
// answer), with its caption; its former members were stored under their new places first.
QByteArray deleteRecodeGroup(TContext &ctx, const TCall &call)
{
    const auto key = OwnedProjectRowOfWhere(ctx, call, wire::OpenData.RCode.name);
    if (!key || key->id <= kOpenCodeBase)
        return "False";
    const qint64 pid = key->pid;
    if (ctx.db.one(QStringLiteral("select 1 from answers where pid = ? and rcode = ?"),
                   {pid, key->id}))
        return "False";
    ctx.db.run(QStringLiteral("delete from recodes where pid = ? and rcode = ?"), {pid, key->id});
    ctx.db.run(QStringLiteral("delete from open_labels where pid = ? and rcode = ?"),
               {pid, key->id});
    return "True";
}

constexpr int kMaxLabelLength = 4000;

// OpenLabels row post (Project_id, Qno, RCode, RText): the caption of a group node, kept
// because the recode items carry none. Only a group of that project's stored recodes may
// be labelled (a code of the open-code sequence that is no answer); the answer is
// "OpenLabels" when stored, the empty text otherwise.
QByteArray postOpenLabel(TContext &ctx, const TCall &call)
{
    const auto &post = wire::OpenLabelPost;
    const auto value = [&](const QString &name) { return FindValue(call.items, name); };
    const qint64 pid = ctx.requireProject(value(post.Project_id).value_or(QString()));
    const auto qno = ParseInt(value(post.Qno).value_or(QString()));
    const auto code = ParseInt(value(post.RCode).value_or(QString()));
    const auto text = value(post.RText);
    if (!qno || !code || !text || *code <= kOpenCodeBase || *code > kOpenCodeLast
        || text->size() > kMaxLabelLength)
        return {};
    if (!ctx.db.one(QStringLiteral("select 1 from recodes where pid = ? and qno = ? and "
                                   "rcode = ?"),
                    {pid, *qno, *code}))
        return {};
    if (ctx.db.one(QStringLiteral("select 1 from answers where pid = ? and rcode = ?"),
                   {pid, *code}))
        return {};
    ctx.db.run(QStringLiteral("insert into open_labels (pid, qno, rcode, rtext) values "
                              "(?, ?, ?, ?) on conflict (pid, qno, rcode) do update set "
                              "rtext = excluded.rtext"),
               {pid, *qno, *code, *text});
    return post.table.toLatin1();
}

// dbfNextSequence: the sequence name; only "OC_" (open codes) is kept.
QByteArray nextSequence(TContext &ctx, const TCall &call)
{
    ctx.requireSession();
    const QString name = mv::Trim(call.params.value(0));
    if (!name.isEmpty() && !mv::SameText(name, kOpenCodeSequence))
        throw TRefusal(kNotAllowed);
    return QByteArray::number(NextSequenceValue(ctx.db, kOpenCodeSequence));
}

} // namespace

TMigration OpenCodingMigration()
{
    return {3,
            {
                // Captions of group nodes, which the recode items do not carry.
                "create table open_labels (pid %BIGINT% not null, qno integer not null, "
                "rcode integer not null, rtext text not null, primary key (pid, qno, rcode))",
            }};
}

QList<QVariantList> StoredGroupLabels(TDb &db, qint64 pid)
{
    QList<QVariantList> out;
    QHash<int, int> frames;
    for (const TRowValues &r : db.all(QStringLiteral("select l.rcode, l.rtext, l.qno from "
                                                     "open_labels l join recodes c on c.pid = "
                                                     "l.pid and c.qno = l.qno and c.rcode = "
                                                     "l.rcode where l.pid = ? order by "
                                                     "l.rcode"),
                                      {pid})) {
        const int qno = r.at(2).toInt();
        auto it = frames.find(qno);
        if (it == frames.end())
            it = frames.insert(qno, AnswerFrameOf(db, pid, qno));
        out.append({r.at(0).toInt(), r.at(1).toString(), *it});
    }
    return out;
}

void RegisterOpenCodingRequests(TRequestRegistry &r)
{
    r.add(TOperation::opSetRecord, wire::OpenLabelPost.table,
          {TAnswerKind::akQuiet, true, true, postOpenLabel});
    r.add(TOperation::opGetQuery, QStringLiteral("select * from get_open_qlist(:pid)"),
          {TAnswerKind::akText, true, false, openQuestionList});
    r.add(TOperation::opGetDataSet, QStringLiteral("dbfOpenData"),
          {TAnswerKind::akPacket, true, false, openData});
    r.add(TOperation::opGetFunction, QStringLiteral("dbfUpdateRecodes"),
          {TAnswerKind::akBoolean, true, true, updateRecodes});
    r.add(TOperation::opDeleteRecord, QStringLiteral("Recodes"),
          {TAnswerKind::akBoolean, true, true, deleteRecodeGroup});
    r.add(TOperation::opGetFunction, QStringLiteral("dbfNextSequence"),
          {TAnswerKind::akInteger, true, true, nextSequence});
}

} // namespace survey
