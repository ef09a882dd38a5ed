#pragma once
// The versioned schema of the survey server. A migration is a list of statements run in
// one transaction; "%ID%" stands for the back end's auto-numbered primary key column.
// New versions are appended; a shipped version is never edited.
#include <QStringList>

#include <vector>

namespace survey {

struct TMigration
{
    int version;
    QStringList statements;
};

const std::vector<TMigration> &SchemaMigrations();

} // namespace survey
