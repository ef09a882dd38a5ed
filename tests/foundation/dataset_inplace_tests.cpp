// Reading values in place gives what asString and asInteger give, for every kind of
// value, null, an edit buffer and a closed dataset.
#include "mvdataset.h"
#include "mvdataset_p.h"
#include "mverrors.h"
#include "mvpacket.h"

#include <gtest/gtest.h>

namespace {

struct Column
{
    const char *name;
    TFieldType type;
    QVariant value;
};

const std::vector<Column> kColumns = {
    {"short", TFieldType::ftString, "Code 1"},
    {"empty", TFieldType::ftString, ""},
    {"long", TFieldType::ftMemo, "Question 1 text\r\nsecond line, longer than a short cell"},
    {"wide", TFieldType::ftWideString,
     QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                       "e")},
    {"nulltext", TFieldType::ftMemo, QVariant()},
    {"int", TFieldType::ftInteger, -42},
    {"small", TFieldType::ftSmallint, 7},
    {"nullint", TFieldType::ftInteger, QVariant()},
    {"large", TFieldType::ftLargeint, 123},
    {"bool", TFieldType::ftBoolean, true},
    {"float", TFieldType::ftFloat, 2.0},
    {"numtext", TFieldType::ftString, "17"},
};

// One row holding every value of kColumns.
void appendTheColumns(TMVDataSet &ds)
{
    for (const Column &c : kColumns)
        ds.addFieldDef(c.name, c.type, 40);
    ds.open();
    QVariantList values;
    for (const Column &c : kColumns)
        values << c.value;
    ds.appendRecord(values);
}

void checkRow(TMVDataSet &ds)
{
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const TField *f = ds.field(i);
        SCOPED_TRACE(f->fieldName().toStdString());
        QString text = QStringLiteral("before:");
        f->appendString(text);
        EXPECT_EQ(text, QStringLiteral("before:") + f->asString());
        // Where a text is handed out where it lies, it is what asString gives.
        mvds::TTextPeek peek;
        if (mvds::PeekText(*f, peek)) {
            QString copied(peek.size, Qt::Uninitialized);
            EXPECT_EQ(peek.copyTo(copied.data()), copied.data() + copied.size());
            EXPECT_EQ(copied, f->asString());
        }
        // Joined with every column, handed out or converted, it is what asString gives.
        for (int j = 0; j < ds.fieldCount(); ++j) {
            const TField *g = ds.field(j);
            EXPECT_EQ(TField::JoinedText(*f, u'=', *g), f->asString() + u'=' + g->asString())
                << g->fieldName().toStdString();
        }
        // A text that is no number raises the same error both ways.
        const auto viaAsInteger = [f]() -> QString {
            try {
                return QString::number(f->asInteger()) + (f->isNull() ? " null" : "");
            } catch (const EConvertError &) {
                return QStringLiteral("EConvertError");
            }
        };
        const auto viaReadInteger = [f]() -> QString {
            try {
                int n = 99;
                const bool hasValue = f->readInteger(n);
                return QString::number(n) + (hasValue ? "" : " null");
            } catch (const EConvertError &) {
                return QStringLiteral("EConvertError");
            }
        };
        EXPECT_EQ(viaReadInteger(), viaAsInteger());
    }
}

} // namespace

TEST(DataSetInPlace, SameAsAsStringAndAsInteger)
{
    TMVDataSet ds;
    appendTheColumns(ds);
    ds.first();
    {
        SCOPED_TRACE("browsing");
        checkRow(ds);
    }
    {
        // A loaded packet keeps its short texts in the cells as the packet's bytes.
        SCOPED_TRACE("loaded from a packet");
        TMVDataSet loaded;
        ds.mergeChangeLog();
        LoadDataSetFromPacket(loaded, SaveDataSetToPacket(ds));
        loaded.first();
        checkRow(loaded);
        ds.first();
    }
    ds.edit();
    ds.fieldByName("short")->setAsString("edited");
    ds.fieldByName("int")->setAsInteger(5);
    ds.fieldByName("nulltext")->setAsString("now set");
    {
        SCOPED_TRACE("editing");
        checkRow(ds);
    }
    ds.cancel();
    ds.close();
    QString text;
    int n = 0;
    EXPECT_THROW(ds.field(0)->appendString(text), EDatabaseError);
    EXPECT_THROW(ds.field(5)->readInteger(n), EDatabaseError);
    EXPECT_THROW(TField::JoinedText(*ds.field(0), u'=', *ds.field(1)), EDatabaseError);
}

TEST(DataSetInPlace, TextHandedOutOnlyWhereItLiesAsIs)
{
    TMVDataSet ds;
    appendTheColumns(ds);
    ds.mergeChangeLog();
    TMVDataSet loaded;
    LoadDataSetFromPacket(loaded, SaveDataSetToPacket(ds));
    loaded.first();
    // Text columns are handed out, except a short text with characters beyond ASCII, which
    // the cell holds as UTF-8; numbers and Booleans need converting.
    for (const char *name : {"short", "empty", "long", "nulltext", "numtext"}) {
        mvds::TTextPeek peek;
        EXPECT_TRUE(mvds::PeekText(*loaded.fieldByName(name), peek)) << name;
    }
    for (const char *name : {"wide", "int", "nullint", "bool", "float"}) {
        mvds::TTextPeek peek;
        EXPECT_FALSE(mvds::PeekText(*loaded.fieldByName(name), peek)) << name;
    }
    // While a row is edited the edit buffer holds the values.
    loaded.edit();
    mvds::TTextPeek peek;
    EXPECT_FALSE(mvds::PeekText(*loaded.fieldByName("short"), peek));
    loaded.cancel();
}
