#pragma once
// The versioned schema of the survey server. A migration is a list of statements run in
// one transaction; "%ID%" stands for the back end's auto-numbered primary key column.
// New versions are appended; a shipped version is never edited. The server runs its own
// migrations and those of the request groups (serverrequests.h) in version order.
#include <QStringList>

#include <vector>

namespace survey {

struct TMigration
{
    int version;
    QStringList statements;
};

// The server's own tables: companies, users, sessions, projects, the questionnaire, files
// and the counters every process shares.
const std::vector<TMigration> &CoreMigrations();

} // namespace survey
