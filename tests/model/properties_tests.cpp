// Named properties: lookup, inheritance, re-registration and value conversions.
#include "mverrors.h"
#include "mvproperties.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// Checks a per-class table of named properties. Each class builds one static TPropClass on first
// use from typed getters and optional setters, and links it to its parent's table so that a lookup
// falls back to the ancestors. TBase publishes an int, a string, a bool under the name None, a
// three-name enum and a getter-only int. TDerived adds Extra, publishes title again as read-only,
// and then adds Extra a second time. The tests cover case folding, reads and writes through
// QVariant, refused writes, which entry wins for a repeated name, and how text and numbers convert
// to int, bool and enum.
class TBase : public TPersistent
{
public:
    int count = 0;
    QString title;
    bool flag = false;
    int colour = 0;

    static const TPropClass &classInfo()
    {
        // The lambda runs once, in the static initialiser, and every instance shares the table it
        // returns.
        static const TPropClass c = [] {
            TPropClass pc(QStringLiteral("TBase"), nullptr);
            pc.addInt<TBase>(
                QStringLiteral("Count"), [](const TBase &o) { return o.count; },
                [](TBase &o, int v) { o.count = v; });
            pc.addString<TBase>(
                QStringLiteral("Title"), [](const TBase &o) { return o.title; },
                [](TBase &o, const QString &v) { o.title = v; });
            // The bool is published as None although it reads and writes flag; tests use that
            // name.
            pc.addBool<TBase>(
                QStringLiteral("None"), [](const TBase &o) { return o.flag; },
                [](TBase &o, bool v) { o.flag = v; });
            // Stored as an ordinal into the name list: clRed 0, clGreen 1, clBlue 2.
            pc.addEnum<TBase>(
                QStringLiteral("Colour"),
                {QStringLiteral("clRed"), QStringLiteral("clGreen"), QStringLiteral("clBlue")},
                [](const TBase &o) { return o.colour; }, [](TBase &o, int v) { o.colour = v; });
            // With no setter the entry is read-only, and setProperty on it returns false.
            pc.addInt<TBase>(QStringLiteral("ReadOnly"), [](const TBase &) { return 42; });
            return pc;
        }();
        return c;
    }
    // Instance lookups go through propClass, so each class must return its own table.
    const TPropClass &propClass() const override { return classInfo(); }
};

class TDerived : public TBase
{
public:
    QString extra;

    static const TPropClass &classInfo()
    {
        static const TPropClass c = [] {
            // Passing the base table makes TBase's entries reachable from TDerived.
            TPropClass pc(QStringLiteral("TDerived"), &TBase::classInfo());
            pc.addString<TDerived>(
                QStringLiteral("Extra"), [](const TDerived &o) { return o.extra; },
                [](TDerived &o, const QString &v) { o.extra = v; });
            // Publishing an inherited name again: the later entry wins.
            pc.addString<TDerived>(QStringLiteral("title"),
                                   [](const TDerived &o) { return "<" + o.title + ">"; });
            // The second Extra replaces the first: setting "ab" stores "abab", and reading gives
            // "abab!".
            pc.addString<TDerived>(
                QStringLiteral("Extra"), [](const TDerived &o) { return o.extra + "!"; },
                [](TDerived &o, const QString &v) { o.extra = v + v; });
            return pc;
        }();
        return c;
    }
    const TPropClass &propClass() const override { return classInfo(); }
};

QStringList names(const TPropClass &c)
{
    // Collects the names in the order all() yields them.
    QStringList out;
    for (const TPropInfo *p : c.all())
        out << p->name;
    return out;
}

} // namespace

TEST(Properties, LookupIgnoresAsciiCaseOnly)
{
    TBase o;
    EXPECT_TRUE(o.hasProperty("count"));
    EXPECT_TRUE(o.hasProperty("COUNT"));
    EXPECT_TRUE(o.hasProperty("none"));
    EXPECT_FALSE(o.hasProperty("Coun"));
    // An empty name matches nothing.
    EXPECT_FALSE(o.hasProperty(""));
    // Only ASCII letters fold: a dotless capital I is another letter.
    EXPECT_FALSE(o.hasProperty(QString::fromUtf8("T\u0130tle")));
    EXPECT_FALSE(o.property("Missing").isValid());
    // Writing an unknown name returns false and does not throw.
    EXPECT_FALSE(o.setProperty("Missing", 1));
}

TEST(Properties, ReadAndWriteByName)
{
    TBase o;
    EXPECT_TRUE(o.setProperty("count", 7));
    EXPECT_TRUE(o.setProperty("TITLE", QStringLiteral("abc")));
    EXPECT_TRUE(o.setProperty("None", true));
    EXPECT_TRUE(o.setProperty("Colour", 2));
    EXPECT_EQ(o.count, 7);
    EXPECT_EQ(o.title, "abc");
    EXPECT_TRUE(o.flag);
    EXPECT_EQ(o.property("Count").toInt(), 7);
    EXPECT_EQ(o.property("Title").toString(), "abc");
    EXPECT_EQ(o.property("none").toBool(), true);
    EXPECT_EQ(o.property("colour").toInt(), 2);
    // find accepts any ASCII case and returns null when the name is absent.
    const TPropInfo *colour = o.propClass().find("COLOUR");
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->kind, TPropKind::pkEnum);
    EXPECT_EQ(colour->enumNames.value(1), "clGreen");
}

TEST(Properties, ReadOnlyPropertyRefusesWrites)
{
    TBase o;
    EXPECT_EQ(o.property("ReadOnly").toInt(), 42);
    EXPECT_FALSE(o.setProperty("readonly", 1));
}

TEST(Properties, InheritedTableAndLaterRegistrationWins)
{
    TDerived o;
    o.title = "t";
    EXPECT_TRUE(o.hasProperty("Count"));              // inherited
    EXPECT_EQ(o.property("Title").toString(), "<t>"); // re-registered, read-only now
    // Re-publishing without a setter makes the inherited title read-only through TDerived.
    EXPECT_FALSE(o.setProperty("Title", QStringLiteral("x")));
    EXPECT_TRUE(o.setProperty("extra", QStringLiteral("ab")));
    EXPECT_EQ(o.extra, "abab"); // the second "Extra" writer
    EXPECT_EQ(o.property("Extra").toString(), "abab!");
    // Declared order, ancestors first; a name published again keeps its first place.
    EXPECT_EQ(names(TDerived::classInfo()),
              QStringList({"Count", "title", "None", "Colour", "ReadOnly", "Extra"}));
    EXPECT_TRUE(TDerived::classInfo().inheritsFrom(TBase::classInfo()));
    EXPECT_FALSE(TBase::classInfo().inheritsFrom(TDerived::classInfo()));
    // The base class is untouched by its descendant's entries.
    TBase b;
    b.title = "t";
    EXPECT_EQ(b.property("Title").toString(), "t");
    EXPECT_FALSE(b.hasProperty("Extra"));
}

TEST(Properties, TextValuesAreConvertedOrRefused)
{
    struct Row
    {
        const char *name;
        const char *prop;
        QVariant value;
        bool raises;
        int count;
        bool flag;
        int colour;
    };
    // Int text is trimmed first; trailing letters or an empty string throw, and 2^40 does not fit
    // an int. For a bool, TRUE in any case and any nonzero number give true. An enum takes a name
    // in any case, or an ordinal as text or as a number, and refuses 3, -1 or an unknown name.
    const std::vector<Row> rows = {
        {"int from text", "Count", QStringLiteral(" 12 "), false, 12, false, 0},
        {"negative int text", "Count", QStringLiteral("-3"), false, -3, false, 0},
        {"int from bad text", "Count", QStringLiteral("12a"), true, 0, false, 0},
        {"int from empty text", "Count", QStringLiteral(""), true, 0, false, 0},
        {"int too large", "Count", QVariant(qlonglong(1) << 40), true, 0, false, 0},
        {"bool from True", "None", QStringLiteral("TRUE"), false, 0, true, 0},
        {"bool from number", "None", QStringLiteral("5"), false, 0, true, 0},
        {"bool from zero", "None", QStringLiteral("0"), false, 0, false, 0},
        {"bool from bad text", "None", QStringLiteral("abc"), true, 0, false, 0},
        {"enum by name", "Colour", QStringLiteral("CLBLUE"), false, 0, false, 2},
        {"enum by ordinal text", "Colour", QStringLiteral("1"), false, 0, false, 1},
        {"enum by ordinal", "Colour", 2, false, 0, false, 2},
        {"enum out of range", "Colour", 3, true, 0, false, 0},
        {"enum negative", "Colour", -1, true, 0, false, 0},
        {"enum unknown name", "Colour", QStringLiteral("clPink"), true, 0, false, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TBase o;
        if (r.raises) {
            // A refused value throws EConvertError, and the checks below confirm the field kept
            // its default.
            EXPECT_THROW(o.setProperty(r.prop, r.value), EConvertError);
        } else {
            EXPECT_TRUE(o.setProperty(r.prop, r.value));
        }
        // Fields the row does not name must stay at their defaults, so one conversion writes only
        // its own field.
        EXPECT_EQ(o.count, r.count);
        EXPECT_EQ(o.flag, r.flag);
        EXPECT_EQ(o.colour, r.colour);
    }
}
