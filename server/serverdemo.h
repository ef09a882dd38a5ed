#pragma once
// The demo company, its user and its projects, made from the files in the demo folder.
#include "serverapi.h"

#include <atomic>

namespace survey {

// Creates what is missing (running it again changes nothing, except that a password given
// in the settings replaces the demo user's). Returns a text to print once (the random
// password), or the empty text. Raises EStorageError or TRefusal on failure.
// `stop`, when set while seeding runs, ends it with EStorageError and nothing kept.
QString SeedDemo(TDb &db, const TServerSettings &settings, const std::atomic<bool> *stop = nullptr);

// The three questionnaire tables' rows of a questionnaire file, for project pid.
struct TDemoRows
{
    QList<QVariantList> qdef; // columns as the qdef table, without pid and seq
    QList<QVariantList> codeFrames;
    QList<QVariantList> codeOptions;
};
TDemoRows DemoQuestionnaireRows(const QByteArray &json, qint64 pid, QString *error);

} // namespace survey
