// Server messages: the caller's company's messages and those for every company.
#include "serverfieldwork.h"
#include "serverrequests.h"

namespace survey {

namespace {

// Rows whose company is null are shared by every company; ordering by message_id gives a stable
// order across calls.
QByteArray messages(TContext &ctx, const TCall &)
{
    // The company comes from the session, not from the call, so a caller sees only its own
    // messages and the shared ones.
    const TSession &s = ctx.requireSession();
    return BuildPacket(wire::Messages.columns(),
                       ctx.db.all(QStringLiteral("select status_desc, text from messages where "
                                                 "company is null or company = ? order by "
                                                 "message_id"),
                                  {s.company}));
}

} // namespace

void RegisterMessageRequests(TRequestRegistry &r)
{
    // The literal query text is the registry key for this handler.
    r.add(TOperation::opGetQuery, QStringLiteral("select * from Messages"),
          {TAnswerKind::akText, true, false, messages});
}

} // namespace survey
