// Export variables: slots, column names, labels and order keys of one answer variable.
#include "uqnnr_5_export.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvtext.h"
#include "uquestion_5.h"

#include <QSet>

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------------------------------
// TExportVar

int TExportVar::AddCode(int code)
{
    // Writes at index count when the vector already has that cell, so the capacity from earlier
    // respondents is reused after ResetCounts. The returned count is the 1-based slot, and Max (or
    // ZMax) keeps the most slots any respondent reached.
    auto put = [](std::vector<qint32> &codes, qint32 &count, qint32 &max, int value) {
        if (size_t(count) < codes.size())
            codes[size_t(count)] = value;
        else
            codes.push_back(value);
        ++count;
        max = std::max(max, count);
        return count;
    };
    // Only loop blocks split codes: for them, codes of kExportZBase and above go to the z list and
    // come back negated (the third such code returns -3). High codes of other kinds stay ordinary
    // slots.
    if (Question && Question->QType == qkLoopBlock && code >= kExportZBase)
        return -put(ZCodes, ZCount, ZMax, code);
    return put(Codes, Count, Max, code);
}

int TExportVar::Slot(int code)
{
    // Only the ordinary codes are searched, so a code that AddCode files in the z list gets a new
    // z slot on each call.
    for (int i = 0; i < Count; ++i)
        if (Codes[size_t(i)] == code)
            return i + 1;
    return AddCode(code);
}

TCodeFrame *TExportVar::ValueFrame() const
{
    if (!Question)
        return nullptr;
    // The element variable and loop blocks take their value labels from the battery frame; every
    // other variable takes them from the question's code frame.
    if (UseName || Question->QType == qkLoopBlock)
        return Question->BatteryFrame();
    return Question->CodeFrame();
}

bool TExportVar::HoldsOpenAnswers() const
{
    if (UseName)
        return true;
    if (!Question)
        return false;
    switch (KindTraits(Question->QType).family) {
    case TKindFamily::kfChoice: // "other" answers
    case TKindFamily::kfGrid:
    case TKindFamily::kfOpenText: // typed texts
        return true;
    default:
        // The input kinds (file, telephone, e-mail, address, colour, date) are plain
        // questions whose answers are typed texts as well.
        return Question->QType >= qkFile && Question->QType <= qkDatePick;
    }
}

QString TExportVar::VarName(int slot) const
{
    // Example: QNo 12, Item 3, slot 2, Indexes {1, 100004} gives "q12e3.2_1_z4". A stored slot
    // 100002 and a column slot -2 both name ".z2".
    QString s = UseName ? Name : QLatin1Char('q') + QString::number(QNo);
    if (Item > 0)
        s += QLatin1Char('e') + QString::number(Item);
    else if (Item < 0)
        s += QStringLiteral("ez") + QString::number(-Item);
    if (slot > kExportZBase)
        s += QStringLiteral(".z") + QString::number(slot - kExportZBase);
    else if (slot > 0)
        s += QLatin1Char('.') + QString::number(slot);
    else if (slot < 0)
        s += QStringLiteral(".z") + QString::number(-qint64(slot));
    for (qint32 v : Indexes) {
        if (v > kExportZBase)
            s += QStringLiteral("_z") + QString::number(v - kExportZBase);
        else if (v > 0)
            s += QLatin1Char('_') + QString::number(v);
        else if (v < 0)
            s += QStringLiteral("_z") + QString::number(-qint64(v));
    }
    return s;
}

QString TExportVar::VarLabelText(int slot) const
{
    QString head = QStringLiteral("[");
    QString text;
    if (Question) {
        head += Question->QName.isEmpty() ? QLatin1Char('q') + QString::number(Question->Qnumber)
                                          : Question->QName;
        text = Question->ShortCaption();
    }
    // Example: an unnamed question 5 with Item 2, no battery frame and slot 1 gives "[q5e2_1] ::
    // <caption> - Element 2_1". For the element variable the slot appears twice in the head, as
    // "ez<slot>" and "_<slot>".
    if (UseName) {
        head += QStringLiteral("ez") + QString::number(slot);
        text += QStringLiteral(" - OR");
    } else if (Item != 0) {
        head += QLatin1Char('e') + QString::number(Item);
        const TCodeFrame *battery = Question ? Question->BatteryFrame() : nullptr;
        text += QStringLiteral(" - ")
                + (battery ? battery->TextOf(Item) : mv::Format("Element %d", {Item}));
    }
    for (int k = 0; k < Indexes.size(); ++k) {
        const qint32 v = Indexes.at(k);
        // When Loops is shorter than Indexes, the missing loop's code is shown as "$<code>".
        const TQuestion *loop = k < Loops.size() ? Loops.at(k) : nullptr;
        const TCodeFrame *battery = loop ? loop->BatteryFrame() : nullptr;
        head += QLatin1Char('s') + QString::number(v);
        text += QStringLiteral(" : ")
                + (battery ? battery->TextOf(v) : QLatin1Char('$') + QString::number(v));
    }
    if (slot > 0) {
        head += QLatin1Char('_') + QString::number(slot);
        text += QLatin1Char('_') + QString::number(slot);
    } else if (slot < 0) {
        head += QStringLiteral("_z") + QString::number(-qint64(slot));
        text += QStringLiteral(" - OR_") + QString::number(-qint64(slot));
    }
    head += QLatin1Char(']');
    return head + QStringLiteral(" :: ") + text;
}

QString TExportVar::VarLabel(int slot) const
{
    return QLatin1Char('"') + VarLabelText(slot) + QLatin1Char('"');
}

QString TExportVar::VarOrderStr(int slot) const
{
    // Keys are lowercase hex digits and "z", and they compare by code units, so this placeholder
    // sorts after every key that could be built.
    static const QString unbuildable = QStringLiteral("xxxxxxxx");
    QString s;
    for (int k = 0; k < Indexes.size(); ++k) {
        const qint32 v = Indexes.at(k);
        if (v == 0)
            continue;
        const TQuestion *loop = k < Loops.size() ? Loops.at(k) : nullptr;
        if (!loop)
            return unbuildable;
        // Each loop adds 16 hex digits: its Ord, then its code. A z code gets "9" and 7 digits
        // instead, so Ord 3 with code -2 gives "0000000390000002", which sorts after the loop's
        // ordinary codes.
        if (v > 0)
            s += mv::Format("%8.8x%8.8x", {loop->Ord, v});
        else
            s += mv::Format("%8.8x9%7.7x", {loop->Ord, -qint64(v)});
    }
    if (!Question)
        return unbuildable;
    s += mv::Format("%8.8x", {Question->Ord});
    // A negative Item takes a "z" prefix, which sorts after every hex digit, so z elements follow
    // the ordinary ones.
    if (Item > 0)
        s += mv::Format("%8.8x", {Item});
    else if (Item < 0)
        s += mv::Format("z%7.7x", {-qint64(Item)});
    if (slot > 0)
        s += mv::Format(".%7.7x", {slot});
    return s;
}

QList<int> TExportVar::ColumnSlots() const
{
    // Examples: Max 1 and ZMax 0 give {0}; Max 2 and ZMax 1 give {1, 2, -1}; Max 1 and ZMax 1
    // already give two columns {1, -1}.
    if (Max + ZMax <= 1)
        return {0};
    QList<int> out;
    out.reserve(Max + ZMax);
    for (int s = 1; s <= Max; ++s)
        out << s;
    for (int s = 1; s <= ZMax; ++s)
        out << -s;
    return out;
}

int TExportVar::ColumnOfOrder(int rorder) const
{
    if (Max + ZMax <= 1)
        return 0;
    // This matches ColumnSlots: with Max 2, stored slot 2 maps to column 1 and 100001 maps to
    // column 2.
    return rorder > kExportZBase ? Max + (rorder - kExportZBase) - 1 : rorder - 1;
}

// ---------------------------------------------------------------------------------------
// Column names

namespace {

constexpr int kStataNameMax = 32;

// Example: "q12e3.2" becomes "q12e3_2". Non-ASCII letters also become "_", and truncating to 32
// can make names equal; ExportColumnNames settles such clashes.
QString stataName(const QString &name)
{
    QString s;
    s.reserve(name.size());
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        s += ok ? c : QLatin1Char('_');
    }
    if (s.isEmpty() || (s.at(0) >= QLatin1Char('0') && s.at(0) <= QLatin1Char('9')))
        s.prepend(QLatin1Char('_'));
    return s.left(kStataNameMax);
}

} // namespace

QStringList ExportColumnNames(const std::vector<TExportColumn> &columns, bool stata)
{
    QStringList base;
    base.reserve(qsizetype(columns.size()));
    for (const TExportColumn &c : columns) {
        const QString name = c.var->VarName(c.slot);
        base << (stata ? stataName(name) : name);
    }
    // wanted keeps a generated name off any column's plain name. With names "a", "a", "a_2", the
    // second column skips "a_2" and takes "a_3", and the third keeps "a_2".
    const QSet<QString> wanted(base.cbegin(), base.cend());
    QSet<QString> used;
    QStringList out(base.size());
    // Columns that hold codes choose first, so that a column that stayed empty gives way.
    std::vector<size_t> order(columns.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The comparator is true only for a column with cells against one without, so the stable sort
    // keeps the original order within each group.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return columns[a].var->Cells && !columns[b].var->Cells;
    });
    for (size_t i : order) {
        const QString &name = base.at(qsizetype(i));
        QString chosen = name;
        for (int k = 2; used.contains(chosen); ++k) {
            const QString suffix = QLatin1Char('_') + QString::number(k);
            // For Stata, the head is cut so that head plus suffix stays within 32 characters.
            const QString head = stata ? name.left(kStataNameMax - suffix.size()) : name;
            chosen = head + suffix;
            if (wanted.contains(chosen))
                chosen = name; // another column's own name: keep counting
        }
        used.insert(chosen);
        out[qsizetype(i)] = chosen;
    }
    return out;
}
