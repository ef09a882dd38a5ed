// Server messages: the caller's company's messages and those for every company.
#include "serverfieldwork.h"

namespace survey {

namespace {

QByteArray messages(TContext &ctx, const TCall &)
{
    const TSession &s = ctx.requireSession();
    static const QList<TColumn> columns = {StrCol(QStringLiteral("status_desc"), 255),
                                           MemoCol(QStringLiteral("Text"))};
    return BuildPacket(columns,
                       ctx.db.all(QStringLiteral("select status_desc, text from messages where "
                                                 "company is null or company = ? order by "
                                                 "message_id"),
                                  {s.company}));
}

} // namespace

void RegisterMessageRequests(TRequestRegistry &r)
{
    r.add(TOperation::opGetQuery, QStringLiteral("select * from Messages"),
          {TAnswerKind::akText, true, false, messages});
}

} // namespace survey
