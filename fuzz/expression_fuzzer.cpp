// Expression texts of any shape: the parser and the evaluator must never crash, leak or
// overflow, and evaluation must give the same result when a tree is evaluated again.
#include "umvexpression_5.h"

#include "mverrors.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Sets without values (inverted ranges) aside, a set is sorted, disjoint and keeps a gap
// between neighbours.
void checkNormalForm(const TRangeArray &set)
{
    for (const TIntRange &r : set)
        if (r.lo > r.hi)
            return;
    for (qsizetype i = 1; i < set.size(); ++i)
        if (qint64(set.at(i).lo) <= qint64(set.at(i - 1).hi) + 1)
            std::abort();
}

void installHandlers(bool on)
{
    if (!on) {
        OnVariableValue = nullptr;
        OnReferenceValue = nullptr;
        return;
    }
    // Deterministic values; a name evaluates to itself, which nests to the handler limit.
    OnVariableValue = [](TmvVar &v) {
        switch (v.Text.size() % 5) {
        case 0:
            return QStringLiteral("[1..3,7]");
        case 1:
            return QStringLiteral("42");
        case 2:
            return QStringLiteral("TRUE");
        case 3:
            return v.Text;
        default:
            return QString();
        }
    };
    OnReferenceValue = [](TMVSpec &spec, TSample *) {
        return spec.Head ? spec.Head->Text : QString();
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    QString text;
    if (mode & 0x80) {
        // Raw UTF-16, lone surrogates included.
        std::u16string units((size - 1) / 2, u'\0');
        std::memcpy(units.data(), data + 1, units.size() * 2);
        text = QString::fromStdU16String(units);
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    }
    installHandlers(mode & 1);

    RmvValue value;
    EvaluateText(value, text);
    if (value.Kind == ValList)
        checkNormalForm(value.Ranges);

    // A tree evaluated again after its values were reset gives the same text.
    const auto expr = ParseExpression(text);
    expr->SetSample(nullptr);
    const QString first = expr->AsText();
    expr->ResetValues();
    expr->Evaluate();
    if (expr->AsText() != first)
        std::abort();

    bool inBraces = false;
    if (auto spec = FindSpec(text, &inBraces)) {
        spec->Evaluate();
        (void)spec->AsText();
        (void)SpecToStr(spec->AsSpec());
    }

    if (!text.isEmpty()) {
        int pos = 1 + int((mode >> 1) % text.size());
        (void)ParseTerm(text, pos, TokenTypes((mode >> 2) % TokenTypeCount));
        pos = 1;
        auto list = ParseList(text, u')', pos);
        (void)list->AsText();
    }

    try {
        checkNormalForm(StrToRanges(text));
    } catch (const EConvertError &) {}
    installHandlers(false);
    return 0;
}
