// Option rows read once for a whole questionnaire give every code the options that reading
// each frame with a filter gives, and leave the dataset unfiltered.
#include "codeframe_5.h"
#include "mvdataset.h"

#include <gtest/gtest.h>

namespace {

// The question number and code are QVariants so that a row can hold a null key.
struct OptionRow
{
    QVariant qno, code;
    const char *name, *value;
};

// Builds the same five columns with the chosen type for the question number and code, appends the
// rows in the given order and then sets the index. An empty index string leaves the insertion
// order.
void fill(TMVDataSet &ds, TFieldType numberType, const QString &index,
          const std::vector<OptionRow> &rows)
{
    ds.addFieldDef("project_id", TFieldType::ftString, 20);
    ds.addFieldDef("qno", numberType, 20);
    ds.addFieldDef("Code", numberType, 20);
    ds.addFieldDef("OptionName", TFieldType::ftString, 40);
    ds.addFieldDef("OptionValue", TFieldType::ftMemo);
    ds.open();
    for (const OptionRow &r : rows)
        ds.appendRecord({"1", r.qno, r.code, r.name, r.value});
    ds.setIndexFieldNames(index);
}

// Frames of the given question numbers, each with the codes as lines ("x" is no number).
std::vector<std::unique_ptr<TCodeFrame>> frames(const std::vector<int> &qnos)
{
    std::vector<std::unique_ptr<TCodeFrame>> out;
    for (int qno : qnos) {
        auto f = std::make_unique<TCodeFrame>(-qno);
        f->QNo = qno;
        for (const char *line : {"1=One", "2=Two", "x=Not a number", "3=Three"})
            f->Add(QString::fromLatin1(line));
        out.push_back(std::move(f));
    }
    return out;
}

// Gives one entry per line of each frame, as "qno/code: " plus the item's option lines joined by
// ';', or "none" where Item returns null.
QStringList itemsOf(const std::vector<std::unique_ptr<TCodeFrame>> &fs)
{
    QStringList out;
    for (const auto &f : fs)
        for (int i = 0; i < f->Count(); ++i) {
            const TCodeItem *item = f->Item(i);
            out << (item ? QStringLiteral("%1/%2: ").arg(item->QNo).arg(item->Code)
                               + item->lines().join(u';')
                         : QStringLiteral("none"));
        }
    return out;
}

// Captures the filter text, the filtered flag, eof, bof and the record number, so that any change
// to the dataset's cursor or filter shows up as a changed string.
QString stateOf(TMVDataSet &ds)
{
    return QStringLiteral("%1 filtered=%2 eof=%3 bof=%4 recNo=%5")
        .arg(ds.filter())
        .arg(ds.filtered())
        .arg(ds.eof())
        .arg(ds.bof())
        .arg(ds.recNo());
}

} // namespace

// The later Size for question 5 code 1 wins (5, not 4). Rows with a null question number or code
// match no frame.
TEST(CodeOptionRows, SameOptionsAsFilteringEachFrame)
{
    const std::vector<OptionRow> rows = {
        {7, 2, "InputType", "itNumber"},
        {5, 1, "Size", "4"},
        {7, 2, "Size", "9"},
        {5, 1, "Size", "5"}, // the later one wins
        {QVariant(), 1, "Lost", "null qno"},
        {5, QVariant(), "Lost", "null code"},
        {5, -1, "Pattern", "[a-z]"},
        {9, 3, "Title", "other question"},
        {7, 3, "PreText", "before"},
        {7, 1, "PostText", "after"},
        {-4, 1, "Size", "6"}, // numbers below zero and codes of all 32 bits sort apart
        {-4, -1, "Title", "negative"},
        {-5, 2, "Size", "7"},
        {4, 1, "Size", "8"},
    };
    struct Case
    {
        const char *name;
        TFieldType numberType;
        QString index;
        std::vector<int> qnos;
    };
    const std::vector<Case> cases = {
        {"integer columns", TFieldType::ftInteger, {}, {5, 7, 8, -4, -5, 4}},
        {"sorted by name", TFieldType::ftInteger, "OptionName;OptionValue", {7, 5}},
        {"ends on a question with options", TFieldType::ftSmallint, "Code", {8, 5, 7}},
        {"text numbers are read frame by frame", TFieldType::ftString, {}, {5, 7}},
        {"float numbers are read frame by frame", TFieldType::ftFloat, {}, {7, 5}},
    };
    // Each case fills two identical datasets. The expected items come from loading each frame with
    // a filter, and the actual items from one Read shared by every frame.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMVDataSet byFilter, once;
        fill(byFilter, c.numberType, c.index, rows);
        fill(once, c.numberType, c.index, rows);
        const auto expected = frames(c.qnos);
        for (const auto &f : expected)
            f->LoadItemOptions(byFilter);

        const auto actual = frames(c.qnos);
        std::unique_ptr<TCodeOptionRows> read = TCodeOptionRows::Read(once);
        // Read returns null only for text and float number columns in these cases, and those cases
        // stop after that check.
        const bool integers =
            c.numberType != TFieldType::ftString && c.numberType != TFieldType::ftFloat;
        ASSERT_EQ(read != nullptr, integers);
        if (!read)
            continue;
        // The state is taken after Read, so the comparison below covers only what the frames'
        // LoadItemOptions calls do to the dataset.
        const QString afterRead = stateOf(once);
        for (const auto &f : actual)
            f->LoadItemOptions(*read);

        EXPECT_EQ(itemsOf(actual), itemsOf(expected));
        EXPECT_FALSE(once.filtered());
        EXPECT_EQ(stateOf(once), afterRead); // the frames leave the dataset alone
    }
}

TEST(CodeOptionRows, MissingColumnOrNoLinesLeavesTheDatasetAlone)
{
    TMVDataSet noValues;
    noValues.addFieldDef("qno", TFieldType::ftInteger);
    noValues.addFieldDef("Code", TFieldType::ftInteger);
    noValues.addFieldDef("OptionName", TFieldType::ftString, 40);
    noValues.open();
    // Without the OptionValue column, Read gives no reader.
    EXPECT_EQ(TCodeOptionRows::Read(noValues), nullptr);

    TMVDataSet ds;
    fill(ds, TFieldType::ftInteger, {}, {{5, 1, "Size", "4"}});
    // The dataset is filtered before Read. Read clears the filtered flag but keeps the filter text
    // "Code=9", and loading leaves both as they were.
    ds.setFilter("Code=9");
    ds.setFiltered(true);
    auto read = TCodeOptionRows::Read(ds);
    ASSERT_NE(read, nullptr);
    // A frame with no lines loads nothing from the reader.
    TCodeFrame empty;
    empty.QNo = 5;
    empty.LoadItemOptions(*read);
    EXPECT_FALSE(ds.filtered()); // as Read left it
    EXPECT_EQ(ds.filter(), "Code=9");
}
