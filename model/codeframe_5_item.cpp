// Per-code input options (TCodeItem) and the input kinds.
#include "codeframe_5.h"

#include "mvdataset.h"
#include "mverrors.h"
#include "mvscript.h"
#include "mvwiretables.h"

namespace {

// Maps an option's accessor index to the key it is stored under in the item's name/value list and,
// for integers, to the value read back when the stored text is not an integer.
struct TOptionKey
{
    int index;
    const char *key;
    int def;
};

// The integer options with their defaults, by the index of the shared accessor.
const TOptionKey kIntOptions[] = {
    {1, "MinLength", -1}, {2, "MaxLength", -1}, {3, "Size", -1},
    {11, "Min", 0},       {12, "Max", -1},      {13, "Step", 1},
};

// Every row's def is 0 and GetTextOption never reads it, so text options have no default beyond
// what value() gives for the key.
const TOptionKey kTextOptions[] = {
    {1, "InputType", 0}, {2, "Pattern", 0},   {3, "PlaceHolder", 0},
    {4, "Title", 0},     {101, "PreText", 0}, {102, "PostText", 0},
};

// A linear search returning the first row with the index, or null; the callers read null as an
// unknown index, so GetIntOption gives -1, GetTextOption an empty string and both setters write
// nothing.
template<size_t N>
const TOptionKey *findKey(const TOptionKey (&table)[N], int index)
{
    for (const TOptionKey &k : table)
        if (k.index == index)
            return &k;
    return nullptr;
}

} // namespace

// A name's position is its TInputTypes ordinal: InputTypeName indexes by the ordinal,
// InputTypeFromName returns the position as the type, and the property grid offers these thirteen
// names as the enumeration members, so reordering the list changes what every stored type means.
const QStringList &InputTypeNames()
{
    static const QStringList names = {
        QStringLiteral("itText"),     QStringLiteral("itPassWord"), QStringLiteral("itRadio"),
        QStringLiteral("itCheckbox"), QStringLiteral("itHidden"),   QStringLiteral("itTel"),
        QStringLiteral("itNumber"),   QStringLiteral("itUrl"),      QStringLiteral("itEmail"),
        QStringLiteral("itRange"),    QStringLiteral("itDate"),     QStringLiteral("itMonth"),
        QStringLiteral("itWeek"),
    };
    return names;
}

QString InputTypeName(TInputTypes t)
{
    // QStringList::value gives an empty string for an ordinal outside the list, so an out-of-range
    // type yields "" rather than failing.
    return InputTypeNames().value(int(t));
}

QString InputTypeScriptName(TInputTypes t)
{
    // Drops the two-character "it" prefix and lowercases the rest, e.g. itPassWord gives
    // "password"; JSOptions writes this form as the script's type.
    return mv::LowerCase(InputTypeName(t).mid(2));
}

// Compared with mv::SameText, so "ITNUMBER" finds itNumber at position 6; nullopt when no name
// matches, which GetInputType turns into itText.
std::optional<TInputTypes> InputTypeFromName(const QString &name)
{
    const QStringList &names = InputTypeNames();
    for (int i = 0; i < names.size(); ++i)
        if (mv::SameText(names.at(i), name))
            return TInputTypes(i);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------

const TPropClass &TCodeItem::classInfo()
{
    // Built once, on the first call, with no parent class; properties are listed in the order they
    // are registered here.
    static const TPropClass c = [] {
        TPropClass pc(QStringLiteral("TCodeItem"), nullptr);
        using C = TCodeItem;
        pc.addEnum<C>(
            QStringLiteral("a_InputType"), InputTypeNames(),
            [](const C &o) { return int(o.GetInputType()); },
            [](C &o, int v) { o.SetInputType(TInputTypes(v)); });
        pc.addBool<C>(
            QStringLiteral("b_Required"), [](const C &o) { return o.GetRequired(); },
            [](C &o, bool v) { o.SetRequired(v); });
        // index is captured by value because the stored reader and writer run long after this
        // helper returns; it must name a row of kIntOptions, or the property reads -1 and ignores
        // writes.
        const auto addInt = [&pc](const QString &name, int index) {
            pc.addInt<C>(
                name, [index](const C &o) { return o.GetIntOption(index); },
                [index](C &o, int v) { o.SetIntOption(index, v); });
        };
        const auto addText = [&pc](const QString &name, int index) {
            pc.addString<C>(
                name, [index](const C &o) { return o.GetTextOption(index); },
                [index](C &o, const QString &v) { o.SetTextOption(index, v); });
        };
        addInt(QStringLiteral("b_Size"), 3);
        addText(QStringLiteral("c_PreText"), 101);
        addText(QStringLiteral("c_PostText"), 102);
        addInt(QStringLiteral("d_MinLength"), 1);
        addInt(QStringLiteral("d_MaxLength"), 2);
        addInt(QStringLiteral("i_Min"), 11);
        addInt(QStringLiteral("i_Max"), 12);
        addInt(QStringLiteral("i_Step"), 13);
        // Text index 1 (InputType) is not registered as a text property: a_InputType already edits
        // that key, as an enumeration.
        addText(QStringLiteral("x_Pattern"), 2);
        addText(QStringLiteral("x_PlaceHolder"), 3);
        addText(QStringLiteral("x_Title"), 4);
        return pc;
    }();
    return c;
}

int TCodeItem::GetIntOption(int index) const
{
    const TOptionKey *k = findKey(kIntOptions, index);
    if (!k)
        return -1;
    // Text that is not an integer falls back to the row's default, e.g. Step stored as "x" reads 1
    // and Max stored as "x" reads -1.
    return mv::TryStrToInt(value(QString::fromLatin1(k->key))).value_or(k->def);
}

void TCodeItem::SetIntOption(int index, int v)
{
    // Stored as decimal text, e.g. SetIntOption(12, 10) writes Max = "10".
    if (const TOptionKey *k = findKey(kIntOptions, index))
        setValue(QString::fromLatin1(k->key), QString::number(v));
}

QString TCodeItem::GetTextOption(int index) const
{
    const TOptionKey *k = findKey(kTextOptions, index);
    return k ? value(QString::fromLatin1(k->key)) : QString();
}

void TCodeItem::SetTextOption(int index, const QString &v)
{
    if (const TOptionKey *k = findKey(kTextOptions, index))
        setValue(QString::fromLatin1(k->key), v);
}

TInputTypes TCodeItem::GetInputType() const
{
    // A stored name that is none of the thirteen reads as text input, so one bad option
    // row cannot break a question's preview or the property grid.
    const QString stored = value(QStringLiteral("InputType"));
    return InputTypeFromName(stored).value_or(itText);
}

void TCodeItem::SetInputType(TInputTypes t)
{
    // Writes the prefixed name, e.g. "itNumber", which GetInputType reads back without regard to
    // letter case.
    setValue(QStringLiteral("InputType"), InputTypeName(t));
}

bool TCodeItem::GetRequired() const
{
    // Empty and anything that is not a Boolean text read as false.
    return mv::TryStrToBool(value(QStringLiteral("Required"))).value_or(false);
}

void TCodeItem::SetRequired(bool b)
{
    // Stored as text with mv::BoolToStr; GetRequired parses it back with mv::TryStrToBool.
    setValue(QStringLiteral("Required"), mv::BoolToStr(b));
}

QString TCodeItem::OptionFilter(int qno, int code)
{
    // A dataset filter expression, e.g. qno 5 and code 2 give "Qno=5 and Code=2".
    return mv::Format("Qno=%d and Code=%d", {qno, code});
}

void TCodeItem::LoadOptions(TMVDataSet &ds)
{
    // The filter stays on after the call; ds.first() starts the loop at the first matching row,
    // whatever the earlier position was. Each row sets one option by its name.
    ds.setFilter(OptionFilter(QNo, Code));
    ds.setFiltered(true);
    ds.first();
    TField *name = ds.fieldByName(wire::CodeOptions.OptionName.name);
    TField *val = ds.fieldByName(wire::CodeOptions.OptionValue.name);
    while (!ds.eof()) {
        setValue(name->asString(), val->asString());
        ds.next();
    }
}

void TCodeItem::SaveOptions(TMVDataSet &ds) const
{
    // Rows are appended in option order, so that loading them back keeps the order.
    for (int i = 0; i < count(); ++i) {
        ds.append();
        ds.fieldByName(wire::CodeOptions.project_id.name)->setAsString(ProjectID);
        ds.fieldByName(wire::CodeOptions.qno.name)->setAsInteger(QNo);
        ds.fieldByName(wire::CodeOptions.Code.name)->setAsInteger(Code);
        ds.fieldByName(wire::CodeOptions.OptionName.name)->setAsString(name(i));
        ds.fieldByName(wire::CodeOptions.OptionValue.name)->setAsString(valueFromIndex(i));
        ds.post();
    }
}

QString TCodeItem::VarName(int subIndex) const
{
    // E.g. QNo 5 and Code 2 give "$5_2", and subIndex 3 gives "$5_2_3"; subIndex 0 adds no suffix.
    // InputHTML uses this as the input's id and LabelHTML as the label's for, so the two match.
    QString s = mv::Format("$%d_%d", {QNo, Code});
    if (subIndex != 0)
        s += QStringLiteral("_") + QString::number(subIndex);
    return s;
}

QString TCodeItem::InputName() const
{
    QString s = mv::Format("$%d", {QNo});
    const QString type = mv::LowerCase(HtmlType);
    // Radio and checkbox inputs of a question share the name "$5", so the browser groups them,
    // unless CodeInName is set; every other type gets "$5_2". HtmlType is lowercased here but not
    // in InputHTML.
    if (CodeInName || (type != QLatin1String("radio") && type != QLatin1String("checkbox")))
        s += mv::Format("_%d", {Code});
    return s;
}

QString TCodeItem::InputHTML(int subIndex) const
{
    // The box is narrow for numbers only when the type is exactly "number"; the b_Size
    // option is for the survey script, not for this HTML.
    const int size = HtmlType == QLatin1String("number") ? 3 : 40;
    return mv::Format("%s <input type=\"%s\" name=\"%s\" id=\"%s\" size=%d",
                      {GetPreText(), HtmlType, InputName(), VarName(subIndex), size})
           + mv::Format("> %s", {GetPostText()});
}

QString TCodeItem::LabelHTML(int subIndex) const
{
    // Same subIndex as the matching InputHTML call, so that for equals the input's id.
    return mv::Format("<label for=\"%s\">%s</label>", {VarName(subIndex), CodeText});
}

QString TCodeItem::JSOptions() const
{
    // The fragment starts with ", " so it can be appended to a script object literal. Numbers
    // appear only above their "unset" or default values: sizes, lengths, min and max from 1, step
    // from 2, so Max -1, Min 0 and Step 1 are all left out, e.g. type number with Max 10 gives `,
    // type:"number", max:10`. Texts pass through JSString for a double-quoted literal.
    QString s = mv::Format(", type:\"%s\"", {InputTypeScriptName(GetInputType())});
    if (GetSize() >= 1)
        s += mv::Format(", size:\"%d\"", {GetSize()});
    if (!GetPattern().isEmpty())
        s += mv::Format(", pattern:\"%s\"", {JSString(GetPattern())});
    if (!GetPlaceHolder().isEmpty())
        s += mv::Format(", placeholder:\"%s\"", {JSString(GetPlaceHolder())});
    if (!GetTitle().isEmpty())
        s += mv::Format(", title:\"%s\"", {JSString(GetTitle())});
    if (GetMinLength() >= 1)
        s += mv::Format(", minLength:%d", {GetMinLength()});
    if (GetMaxLength() >= 1)
        s += mv::Format(", maxLength:%d", {GetMaxLength()});
    if (GetMin() >= 1)
        s += mv::Format(", min:%d", {GetMin()});
    if (GetMax() >= 1)
        s += mv::Format(", max:%d", {GetMax()});
    if (GetStep() >= 2)
        s += mv::Format(", step:%d", {GetStep()});
    if (GetRequired())
        s += QStringLiteral(", require:true");
    return s;
}
