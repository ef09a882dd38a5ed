// No text a respondent typed, a project stored or the designer wrote breaks a page's
// script: every kind's scripts and the script elements of its pages, written with hostile
// texts in every place, are compiled by a real script engine (Node.js). Texts from a
// respondent never reach the page HTML as markup. The browser loads the same pages in the
// web-view tests.
#include "hostile_pages.h"
#include "question_output_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Compiles every script of every case without running it; a script element of the page
// ends where a browser ends it, at the first "</script". Prints one line per failure.
const char *const kCompileAll = R"js(
const fs = require('fs');
const vm = require('vm');
const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const failures = [];
let compiled = 0;
for (const c of cases) {
  const sources = c.scripts.slice();
  const element = /<script\b[^>]*>([\s\S]*?)<\/script/gi;
  let m;
  while ((m = element.exec(c.html)) !== null)
    sources.push(m[1]);
  sources.forEach((src, i) => {
    try {
      new vm.Script(src);
      ++compiled;
    } catch (e) {
      failures.push(c.name + ', script ' + i + ': ' + e.message);
    }
  });
}
console.log(JSON.stringify({compiled, failures}));
)js";

class HostileTexts : public qout::HandlerReset
{};

bool HasMarkupCharacters(const QString &text)
{
    for (const QChar c : text)
        if (c == u'<' || c == u'>' || c == u'&' || c == u'"' || c == u'\'')
            return true;
    return false;
}

} // namespace

TEST_F(HostileTexts, EveryScriptOfEveryKindCompilesAndAnswersStayText)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        GTEST_SKIP() << "no Node.js on this machine";

    QJsonArray cases;
    for (const hostile::TText &t : hostile::Texts()) {
        for (const hostile::TRole role : hostile::Roles()) {
            hostile::TScene scene(role, t.text);
            for (const bool preview : {true, false}) {
                for (const int kind : hostile::Kinds()) {
                    const QString name =
                        QString("kind %1, %2, %3 as the %4")
                            .arg(kind)
                            .arg(preview ? "preview" : "run time", t.name, hostile::RoleName(role));
                    SCOPED_TRACE(name.toStdString());
                    TSample sample;
                    sample.Direction = 1;
                    sample.LoopPath = QStringLiteral("$2");
                    hostile::TOutput out;
                    ASSERT_NO_THROW(out = hostile::Write(kind, hostile::NumberOf(kind), preview,
                                                         role, t.text, sample));
                    for (const QString &script : out.scripts)
                        EXPECT_FALSE(
                            script.contains(QStringLiteral("</script"), Qt::CaseInsensitive));
                    if (hostile::FromRespondent(role) && HasMarkupCharacters(t.text)) {
                        EXPECT_FALSE(out.html.contains(t.text)) << "raw in the page HTML";
                    }
                    const QJsonArray scripts = QJsonArray::fromStringList(out.scripts);
                    cases.append(
                        QJsonObject{{"name", name}, {"html", out.html}, {"scripts", scripts}});
                }
            }
        }
    }

    // A control: a page whose answer ends its script element early must fail, once.
    cases.prepend(
        QJsonObject{{"name", "control"},
                    {"html", "<script>setAnswer(\"</script><script>x</script>\");</script>"},
                    {"scripts", QJsonArray()}});

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile input(dir.filePath(QStringLiteral("cases.json")));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
    input.close();
    QFile checker(dir.filePath(QStringLiteral("compile.js")));
    ASSERT_TRUE(checker.open(QIODevice::WriteOnly));
    checker.write(kCompileAll);
    checker.close();

    QProcess proc;
    proc.start(node, {checker.fileName(), input.fileName()});
    ASSERT_TRUE(proc.waitForFinished(180000)) << "Node.js did not finish";
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    const QJsonObject result = QJsonDocument::fromJson(proc.readAllStandardOutput()).object();
    // Each case has its definition and answer scripts at least: nothing was passed over.
    EXPECT_GE(result.value("compiled").toInt(), 2 * (cases.size() - 1));
    const QJsonArray failures = result.value("failures").toArray();
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_TRUE(failures.first().toString().startsWith("control, script 0: "));
    for (qsizetype i = 1; i < failures.size(); ++i)
        ADD_FAILURE() << failures.at(i).toString().left(400).toStdString();
}
