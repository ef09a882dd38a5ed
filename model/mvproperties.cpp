/*
 * Turns the QVariant an editor hands to a property writer into an int, a bool or an enumeration
 * ordinal. Texts are parsed by the mv text routines, a Bool becomes 1 or 0, and any other type
 * goes through QVariant::toLongLong; a value that cannot be read raises EConvertError.
 * PropVariantToEnum looks up member names first and uses PropVariantToInt for values that are not
 * text.
 */
#include "mvproperties.h"

#include "mverrors.h"
#include "mvtext.h"

namespace {

// QByteArray and QChar count as text, so they are parsed as strings and not converted by
// QVariant's number rules.
bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray
           || v.typeId() == QMetaType::QChar;
}

} // namespace

int PropVariantToInt(const QVariant &v)
{
    if (isText(v))
        return mv::StrToInt(v.toString());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    // A long long beyond int, e.g. 3000000000, raises rather than being truncated.
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw EConvertError(
            mv::Format("'%s' is not a valid integer value", {mv::VariantToText(v)}));
    return int(n);
}

bool PropVariantToBool(const QVariant &v)
{
    if (isText(v))
        return mv::StrToBool(v.toString());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok)
        throw EConvertError(mv::Format("\"%s\" is not a valid boolean.", {mv::VariantToText(v)}));
    // Any number other than zero is true, e.g. 2 reads true.
    return n != 0;
}

int PropVariantToEnum(const QVariant &v, const QStringList &members)
{
    int ordinal = -1;
    if (isText(v)) {
        // The trimmed text is matched to a member name first and only then read as an ordinal,
        // e.g. " 2 " is ordinal 2; the range check rejects -1 and members.size().
        const QString s = mv::Trim(v.toString());
        for (int i = 0; i < members.size(); ++i)
            if (mv::SameText(members.at(i), s))
                return i;
        const std::optional<int> n = mv::TryStrToInt(s);
        if (!n)
            throw EConvertError(mv::Format("'%s' is not a valid value", {v.toString()}));
        ordinal = *n;
    } else {
        ordinal = PropVariantToInt(v);
    }
    if (ordinal < 0 || ordinal >= members.size())
        throw EConvertError(mv::Format("%d is out of range", {ordinal}));
    return ordinal;
}
