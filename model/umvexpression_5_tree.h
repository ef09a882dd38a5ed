#pragma once
// Shared by the parts of the expression module; not for callers outside it.
#include "umvexpression_5.h"

#include <array>
#include <limits>

namespace mvexpr {

// TokenPrecedence by kind, for the readers' placing of terms.
inline constexpr std::array<int, TokenTypeCount> kPrecedences = {
    0, 3, 3, 3, 3, 3, 3, 4, 4, 5, 5, 1, 2, 1, 6, 3, 2, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};

// Puts term (owned) into the tree rooted at root (owned, may be none) and returns the new
// root. A binary operator goes down the right spine of operators while it binds tighter
// and takes the operand it displaces as its left operand; otherwise it takes the whole
// tree as its left operand. A term that follows a complete operand without an operator
// makes the tree an error.
TToken *PlaceTerm(TToken *root, TToken *term);

RmvValue ErrorValue(const QString &message);
inline RmvValue ErrorValue(const char *message)
{
    return ErrorValue(QString::fromLatin1(message));
}
// The platform's conversion message: "'<text>' is not a valid integer value".
QString NotAnInteger(const QString &text);

// Integer and truth results are written into a token's own value: a reused condition
// computes them on every evaluation, and building a fresh value to move in costs more than
// the arithmetic. The value ends up as a fresh one with this integer or truth value would be.
// Drops a value's text and list (out of line: rare where results are numbers).
void DropHeld(RmvValue &v);

inline void ClearHeld(RmvValue &v)
{
    if (!v.StrVal.isNull() || !v.Ranges.isEmpty()) [[unlikely]]
        DropHeld(v);
    v.FloatVal = 0.0;
    v.RangeVal = TIntRange();
}

inline void SetBool(RmvValue &v, bool b)
{
    ClearHeld(v);
    v.Kind = BOOL;
    v.IntVal = 0;
    v.BoolVal = b;
}

inline void SetInt(RmvValue &v, qint32 i)
{
    ClearHeld(v);
    v.Kind = IntValue;
    v.IntVal = i;
    v.BoolVal = false;
}

// What an operator gives for two integer operands, or for truth operands of NOT, AND and
// OR: the cases a condition is made of, computed here without the general rules (small
// enough to be inlined where a listed tree is evaluated). Gives IntValue with the integer
// or BOOL with the truth value (0 or 1) in result, or tkNull when the general rules must
// decide. Integer arithmetic is 32-bit and wraps.
// The same for an operator of the kind over operand values; none stands for an operand that
// is missing.
inline TokenTypes QuickResultOf(TokenTypes kind, const RmvValue *lv, const RmvValue *rv,
                                qint32 &result)
{
    if (!rv)
        return tkNull;
    const RmvValue &r = *rv;
    if (kind == TNOT) {
        result = r.Kind == BOOL && !r.BoolVal;
        return BOOL;
    }
    if (!lv)
        return tkNull;
    const RmvValue &l = *lv;
    if (l.Kind == IntValue && r.Kind == IntValue) {
        // Integers first: arithmetic and comparisons are most of a condition.
        const qint32 a = l.IntVal;
        const qint32 b = r.IntVal;
        switch (kind) {
        case PLUS:
            result = qint32(quint32(a) + quint32(b)); // modular since C++20
            return IntValue;
        case MINUS:
            result = qint32(quint32(a) - quint32(b));
            return IntValue;
        case MULTIPLE:
            result = qint32(quint32(qint64(a) * qint64(b)));
            return IntValue;
        case DIVIDE:
            // Zero and the one overflowing quotient are errors of the general rules.
            if (b == 0 || (a == std::numeric_limits<qint32>::min() && b == -1))
                return tkNull;
            result = a / b;
            return IntValue;
        case EQ:
            result = a == b;
            return BOOL;
        case NE:
            result = a != b;
            return BOOL;
        case LT:
            result = a < b;
            return BOOL;
        case GT:
            result = a > b;
            return BOOL;
        case LE:
            result = a <= b;
            return BOOL;
        case GE:
            result = a >= b;
            return BOOL;
        default:
            break; // AND and OR of integers are false, below
        }
    }
    if (kind == TAND) {
        result = l.Kind == BOOL && l.BoolVal && r.Kind == BOOL && r.BoolVal;
        return BOOL;
    }
    if (kind == TOR) {
        result = (l.Kind == BOOL && l.BoolVal) || (r.Kind == BOOL && r.BoolVal);
        return BOOL;
    }
    return tkNull;
}

inline TokenTypes QuickResult(const TToken &op, qint32 &result)
{
    const TToken *lt = op.Left;
    const TToken *rt = op.Right;
    // An operand of kind tkNull may be the missing-operand marker: the general rules see.
    const auto valueOf = [](const TToken *t) {
        return t && t->TokenType != tkNull ? &t->Value : nullptr;
    };
    return QuickResultOf(op.TokenType, valueOf(lt), valueOf(rt), result);
}

// Writes a QuickResult into value; false for tkNull.
inline bool SetQuick(RmvValue &value, TokenTypes kind, qint32 result)
{
    if (kind == IntValue)
        SetInt(value, result);
    else if (kind == BOOL)
        SetBool(value, result != 0);
    else
        return false;
    return true;
}

// What an operator of the kind gives for its operands' values (none: the operand is
// missing), written into value: every operator but "->", "||", "." and ":", which look at
// their operand tokens, and the error token.
void ApplyRule(TokenTypes kind, const RmvValue *l, const RmvValue *r, RmvValue &value);

// A token's text: the characters from..to (from 1, to excluded) of the text read, clipped
// to the text; short texts that are common in conditions come from static storage.
QString TextSpan(const QString &text, int from, int to);

// Evaluates a text that was not kept parsed, without making tokens, when it is written in
// the plain part of the language: integers, names, TRUE and FALSE, groups, and the
// arithmetic, comparison and logic operators, read cleanly. False, with value untouched
// and no value handler called, for anything else: the caller parses the text then.
bool QuickEvaluate(const QString &text, RmvValue &value);

} // namespace mvexpr
