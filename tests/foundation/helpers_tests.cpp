// Run log, combination odometer, code definition lines and the open-code sequence name.
#include "mverrors.h"
#include "sunit_5_helpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Restores the process-wide log path after each test.
class RunLogTest : public ::testing::Test
{
protected:
    // SetUp captures the process-wide log path before a test changes it, and TearDown puts it
    // back. Later tests therefore start from the same path, and mSaved still holds the default
    // path when a test first clears it.
    void SetUp() override { mSaved = LogFileName(); }
    void TearDown() override { SetLogFileName(mSaved); }

    // Gives an empty list when the file cannot be opened. It drops one trailing newline before
    // splitting, so "a\nb\n" yields two entries rather than a third empty one.
    static QStringList readLines(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(f.readAll());
        if (text.endsWith(u'\n'))
            text.chop(1);
        return text.split(u'\n');
    }

    // A fresh folder for each test, deleted with the fixture, so log files never pile up between
    // runs.
    QTemporaryDir mDir;
    QString mSaved;
};

TEST_F(RunLogTest, DefaultPathIsInTheApplicationDataFolder)
{
    // An empty name switches logging off and LogFileName then reports "". The default is checked
    // through mSaved, which SetUp read before anything changed.
    SetLogFileName(QString());
    EXPECT_EQ(LogFileName(), "");
    // The default never points at a fixed drive letter.
    EXPECT_EQ(mSaved,
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/mv_run.log");
    EXPECT_FALSE(mSaved.contains(':'));
}

TEST_F(RunLogTest, TwoCallsAppendFourLinesInOrder)
{
    // Neither "sub" nor "dir" exists yet, so the four lines read back show that logging creates
    // the missing folders.
    const QString path = mDir.filePath("sub/dir/run.log");
    SetLogFileName(path);
    ASSERT_TRUE(LogLine("first"));
    // Each %-specifier takes the next list value in order: %d takes 2 and %s takes "two".
    ASSERT_TRUE(LogFmt("second %d of %s", {2, QString("two")}));
    const QStringList lines = readLines(path);
    // Each call writes a header line and then its text, so two calls give four lines. The header
    // only has to end with "====== " and the application name, because whatever comes before it
    // varies.
    ASSERT_EQ(lines.size(), 4);
    const QString header = "====== " + QCoreApplication::applicationName();
    EXPECT_TRUE(lines[0].endsWith(header)) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "first");
    EXPECT_TRUE(lines[2].endsWith(header));
    EXPECT_EQ(lines[3], "second 2 of two");
}

TEST_F(RunLogTest, FailuresNeverReachTheCaller)
{
    SetLogFileName(QString());
    // With no file name, LogLine reports false instead of writing anywhere.
    EXPECT_FALSE(LogLine("nothing"));
    // A folder where the file should be cannot be opened as a file.
    SetLogFileName(mDir.path());
    // The open failure on a folder comes back as false, never as an exception.
    EXPECT_NO_THROW(EXPECT_FALSE(LogLine("x")));
    // A format that does not fit its values still logs something.
    const QString path = mDir.filePath("fmt.log");
    SetLogFileName(path);
    // When %d meets a string, the format text is written unchanged. value(1) is the line after the
    // header; if that line is missing it gives an empty string, so the check fails instead of
    // indexing past the end.
    EXPECT_NO_THROW(EXPECT_TRUE(LogFmt("%d items", {QString("not a number")})));
    EXPECT_EQ(readLines(path).value(1), "%d items");
}

TEST(ForEachCombinationTest, VisitsEveryCombinationLastListFastest)
{
    struct Row
    {
        const char *name;
        QList<QStringList> lists;
        QList<QList<int>> expected;
    };
    // The last list varies fastest, like an odometer. No lists, or any empty list, means no calls
    // at all. Lists of one item each give exactly one call.
    const std::vector<Row> rows = {
        {"one list", {{"a", "b", "c"}}, {{0}, {1}, {2}}},
        {"two by two", {{"a", "b"}, {"x", "y"}}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {"single items", {{"a"}, {"b"}, {"c"}}, {{0, 0, 0}}},
        {"no lists", {}, {}},
        {"an empty list", {{"a", "b"}, {}, {"c"}}, {}},
        {"only an empty list", {{}}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QList<QList<int>> seen;
        ForEachCombination(row.lists, [&](const QList<int> &ix, void *) { seen.append(ix); });
        EXPECT_EQ(seen, row.expected);
    }
}

TEST(ForEachCombinationTest, TwelveForTwoThreeTwoAndContextPassed)
{
    QList<QList<int>> seen;
    int context = 0;
    // 2 x 3 x 2 = 12 combinations, counted through the context pointer. seen[2] is {0,1,0} because
    // the last index wraps from 1 to 0 and carries into the middle one; {1,2,1} is the final
    // combination.
    ForEachCombination(
        {{"a", "b"}, {"1", "2", "3"}, {"x", "y"}},
        [&](const QList<int> &ix, void *ctx) {
            ++*static_cast<int *>(ctx);
            seen.append(ix);
        },
        &context);
    EXPECT_EQ(context, 12);
    ASSERT_EQ(seen.size(), 12);
    EXPECT_EQ(seen[0], (QList<int>{0, 0, 0}));
    EXPECT_EQ(seen[1], (QList<int>{0, 0, 1}));
    EXPECT_EQ(seen[2], (QList<int>{0, 1, 0}));
    EXPECT_EQ(seen[11], (QList<int>{1, 2, 1}));
}

TEST(ParseCodeDefTest, SplitsCodeTextAndExtra)
{
    struct Row
    {
        QString line;
        int code;
        QString text;
        QString extra;
    };
    // A line has the form code=text\extra. The code is the number before the first '=', or -1 when
    // there is no '='. Text runs to the first backslash, and extra runs to the next one, so
    // "3=Yes\x\y" gives extra "x". Later '=' signs stay in the text, as in "3=a=b", and a
    // backslash ends the text even with an '=' after it, as in "7=a\b=c".
    const std::vector<Row> rows = {
        {"3=Yes", 3, "Yes", ""},
        {"3=Yes\\x\\y", 3, "Yes", "x"},
        {"3=Yes\\", 3, "Yes", ""},
        {"Yes", -1, "Yes", ""},
        {"Yes\\extra", -1, "Yes", "extra"},
        {"3=a=b", 3, "a=b", ""},
        {"-2=", -2, "", ""},
        {"", -1, "", ""},
        {"\\x", -1, "", "x"},
        {"7=a\\b=c", 7, "a", "b=c"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line.toStdString());
        const TControlDef def = ParseCodeDef(row.line);
        EXPECT_EQ(def.Code, row.code);
        EXPECT_EQ(def.Text, row.text);
        EXPECT_EQ(def.Extra, row.extra);
    }
}

TEST(ParseCodeDefTest, NonNumericCodeRaisesConversionError)
{
    // Once an '=' is present, the code must be a whole int. Letters, an empty code, trailing
    // characters, or 99999999999 (above 2147483647) each raise EConvertError, whereas "" and "Yes"
    // give -1.
    for (const char *line : {"a=Yes", "=Yes", "3x=Yes", "99999999999=big"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(ParseCodeDef(line), EConvertError);
    }
}

TEST(OpenCodeVarNameTest, PrefixesOC)
{
    // Even an empty name gets the prefix.
    EXPECT_EQ(OpenCodeVarName(""), "OC_");
    EXPECT_EQ(OpenCodeVarName("Q12"), "OC_Q12");
}

} // namespace
