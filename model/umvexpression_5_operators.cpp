// What each operator computes from its operands' values. Integer arithmetic is 32-bit
// and wraps; it is done in unsigned or 64-bit arithmetic so that it never overflows.
#include "umvexpression_5.h"
#include "umvexpression_5_tree.h"

#include "mvtext.h"

#include <cmath>
#include <limits>

namespace {

RmvValue boolValue(bool b)
{
    RmvValue v;
    v.Kind = BOOL;
    v.BoolVal = b;
    return v;
}

RmvValue intValue(qint32 i)
{
    RmvValue v;
    v.Kind = IntValue;
    v.IntVal = i;
    return v;
}

RmvValue listValue(const TRangeArray &ranges)
{
    RmvValue v;
    v.Kind = ValList;
    v.Ranges = ranges;
    return v;
}

// MINUS, MULTIPLE and DIVIDE on an operand without value give no value.
RmvValue noValue()
{
    return RmvValue();
}

// The result of a rule that does not apply: an error operand's own message when there is
// one, otherwise a type mismatch.
RmvValue failed(const RmvValue &l, const RmvValue &r)
{
    // An error on the left wins over one on the right, so when both operands are errors the left
    // one's message is reported; the type mismatch appears only when neither operand is an error.
    if (l.Kind == ERROR)
        return l;
    if (r.Kind == ERROR)
        return r;
    return mvexpr::ErrorValue(mvexpr::TypeMismatch);
}

bool isTrue(const RmvValue *v)
{
    // A missing operand (null) and any non-boolean, such as the integer 1, count as false.
    return v && v->Kind == BOOL && v->BoolVal;
}

bool isNumber(const RmvValue &v)
{
    return v.Kind == IntValue || v.Kind == FloatValue;
}

double asDouble(const RmvValue &v)
{
    // Callers check isNumber first, because any kind other than an integer is read from its float
    // field.
    return v.Kind == IntValue ? double(v.IntVal) : v.FloatVal;
}

qint32 wrap(quint32 u)
{
    // The 32-bit pattern is reinterpreted as signed, e.g. 0x80000000 becomes -2147483648.
    return qint32(u); // modular since C++20
}

RmvValue plus(const RmvValue &l, const RmvValue &r)
{
    // Adding in unsigned arithmetic wraps instead of overflowing: 2147483647 + 1 gives
    // -2147483648.
    if (l.Kind == IntValue && r.Kind == IntValue)
        return intValue(wrap(quint32(l.IntVal) + quint32(r.IntVal)));
    // A list plus an integer is accepted; an integer plus a list matches no rule and falls through
    // to failed.
    if (l.Kind == ValList && r.Kind == IntValue)
        return listValue(RangesInclude(l.Ranges, r.IntVal));
    if (l.Kind == ValList && r.Kind == ValList)
        return listValue(RangesIncludeRanges(l.Ranges, r.Ranges));
    return failed(l, r);
}

RmvValue minus(const RmvValue &l, const RmvValue &r)
{
    if (l.Kind == tkNull || r.Kind == tkNull)
        return noValue();
    if (l.Kind == IntValue && r.Kind == IntValue)
        return intValue(wrap(quint32(l.IntVal) - quint32(r.IntVal)));
    if (l.Kind == ValList && r.Kind == ValList)
        return listValue(RangesDifference(l.Ranges, r.Ranges));
    return failed(l, r);
}

RmvValue multiply(const RmvValue &l, const RmvValue &r)
{
    if (l.Kind == tkNull || r.Kind == tkNull)
        return noValue();
    // The product of two 32-bit factors always fits in 64 bits, and only its low 32 bits are kept:
    // 65536 * 65536 = 2^32 gives 0.
    if (l.Kind == IntValue && r.Kind == IntValue)
        return intValue(wrap(quint32(qint64(l.IntVal) * qint64(r.IntVal))));
    if (l.Kind == ValList && r.Kind == ValList)
        return listValue(RangesIntersection(l.Ranges, r.Ranges));
    return failed(l, r);
}

RmvValue divide(const RmvValue &l, const RmvValue &r)
{
    if (l.Kind == tkNull || r.Kind == tkNull)
        return noValue();
    if (!isNumber(l) || !isNumber(r))
        return failed(l, r);
    // Catches an integer 0 and a float 0.0 or -0.0 alike, before any division is tried.
    if (asDouble(r) == 0.0)
        return mvexpr::ErrorValue(mvexpr::DivisionByZero);
    // A float dividend gives a float result whatever the divisor's kind.
    if (l.Kind == FloatValue) {
        RmvValue v;
        v.Kind = FloatValue;
        v.FloatVal = l.FloatVal / asDouble(r);
        return v;
    }
    if (r.Kind == IntValue) {
        // Integer division truncates toward zero, as the floating-point quotient would.
        if (l.IntVal == std::numeric_limits<qint32>::min() && r.IntVal == -1)
            return mvexpr::ErrorValue(mvexpr::IntegerOverflow);
        return intValue(l.IntVal / r.IntVal);
    }
    // An integer divided by a float gives an integer: 7 / 2.0 is 3.5, truncated to 3, and -7 / 2.0
    // gives -3.
    const double q = std::trunc(double(l.IntVal) / r.FloatVal);
    // The range test is negated so that a NaN quotient, which compares false with everything, is
    // also reported as an overflow.
    if (!(q >= double(std::numeric_limits<qint32>::min())
          && q <= double(std::numeric_limits<qint32>::max())))
        return mvexpr::ErrorValue(mvexpr::IntegerOverflow);
    return intValue(qint32(q));
}

// A range bound: an integer, or the integer a text holds (0 when it holds none).
bool rangeBound(const RmvValue &v, qint32 &bound)
{
    if (v.Kind == IntValue) {
        bound = v.IntVal;
        return true;
    }
    if (v.Kind == StrValue) {
        // For example, "12" gives 12 and "abc" gives 0.
        bound = mv::TryStrToInt(v.StrVal).value_or(0);
        return true;
    }
    return false;
}

RmvValue range(const RmvValue &l, const RmvValue &r)
{
    qint32 lo = 0;
    qint32 hi = 0;
    // A float, a list or any other kind as either bound makes the range fail.
    if (!rangeBound(l, lo) || !rangeBound(r, hi))
        return failed(l, r);
    RmvValue v;
    v.Kind = RANGE;
    v.RangeVal = TIntRange{lo, hi};
    return v;
}

bool equal(const RmvValue &l, const RmvValue &r)
{
    // An integer on the left also matches a list that contains it, so 3 = [1..5] is true; the
    // other kinds need the same kind on the right.
    switch (l.Kind) {
    case IntValue:
        if (r.Kind == IntValue)
            return l.IntVal == r.IntVal;
        if (r.Kind == ValList)
            return RangesContain(r.Ranges, l.IntVal);
        return false;
    case ValList:
        // A right side that is not a list is compared as an empty list.
        return RangesEqual(l.Ranges, r.Kind == ValList ? r.Ranges : TRangeArray());
    case FloatValue:
        return r.Kind == FloatValue && l.FloatVal == r.FloatVal;
    case StrValue:
        return r.Kind == StrValue && l.StrVal == r.StrVal;
    case BOOL:
        return r.Kind == BOOL && l.BoolVal == r.BoolVal;
    default:
        return false;
    }
}

bool notEqual(const RmvValue &l, const RmvValue &r)
{
    // Operands of different kinds always count as unequal here, an integer against a list
    // included.
    if (l.Kind != r.Kind)
        return true;
    switch (l.Kind) {
    case IntValue:
        return l.IntVal != r.IntVal;
    case FloatValue:
        return l.FloatVal != r.FloatVal;
    case ValList:
        return !RangesEqual(l.Ranges, r.Ranges);
    case StrValue:
        return l.StrVal != r.StrVal;
    case BOOL:
        return l.BoolVal != r.BoolVal;
    default:
        // Any other kind, such as an error or no value, never counts as unequal.
        return false;
    }
}

bool ordered(TokenTypes op, const RmvValue &l, const RmvValue &r)
{
    int cmp = 0;
    // Integers and floats compare by their double values, so 2 < 2.5 holds.
    if (isNumber(l) && isNumber(r)) {
        const double a = asDouble(l);
        const double b = asDouble(r);
        if (a < b)
            cmp = -1;
        else if (a > b)
            cmp = 1;
        else if (a == b)
            cmp = 0;
        else
            return false; // NaN compares with nothing
    } else if (l.Kind == StrValue && r.Kind == StrValue) {
        // Code unit by code unit, so upper case sorts before lower case.
        cmp = QString::compare(l.StrVal, r.StrVal, Qt::CaseSensitive);
    } else if (l.Kind == ValList && r.Kind == ValList) {
        // Lists compare by containment: "<=" asks whether the left lies within the right, and ">="
        // asks whether the left contains all of the right. "<" and ">" are always false for two
        // lists.
        if (op == LE)
            return RangesWithin(l.Ranges, r.Ranges);
        if (op == GE)
            return RangesContainAll(l.Ranges, r.Ranges);
        return false;
    } else {
        return false;
    }
    switch (op) {
    case LT:
        return cmp < 0;
    case GT:
        return cmp > 0;
    case LE:
        return cmp <= 0;
    // Only LT, GT, LE and GE reach this function from ApplyRule, so the default stands for GE.
    default:
        return cmp >= 0;
    }
}

RmvValue memberOf(const RmvValue &l, const RmvValue &r)
{
    // Membership needs a list on the right; any other right side gives false rather than an error.
    if (r.Kind != ValList)
        return boolValue(false);
    if (l.Kind == IntValue)
        return boolValue(RangesContain(r.Ranges, l.IntVal));
    // A list is a member when its intersection with the right list holds at least one value.
    if (l.Kind == ValList)
        return boolValue(!RangesHoldNoValue(RangesIntersection(l.Ranges, r.Ranges)));
    return boolValue(false);
}

// The empty token read at the end of the text stands where an operand is missing, as in
// "1 =" or "NOT": it is no operand at all, unlike the word NULL or an empty group.
bool isOperand(const TToken *token)
{
    return token && !(token->TokenType == tkNull && token->Text.isEmpty() && !token->AsOperand());
}

} // namespace

void TOperand::Compute()
{
    // When SetQuick reports that it wrote a value, the operator rules below are skipped.
    qint32 quick = 0;
    const TokenTypes quickKind = mvexpr::QuickResult(*this, quick);
    if (mvexpr::SetQuick(Value, quickKind, quick))
        return;
    // Operands are read from their Value fields as they stand, so each child must be computed
    // before its operator. The empty end-of-text token becomes null, which the rules treat as a
    // missing operand.
    const RmvValue *l = isOperand(Left) ? &Left->Value : nullptr;
    const RmvValue *r = isOperand(Right) ? &Right->Value : nullptr;

    switch (TokenType) {
    case tkNull:
    case TELSE:
        return; // "." and ":" compute nothing; only "->" reads an else's operands
    case ERROR:
        Value = mvexpr::ErrorValue(Text);
        return;
    case TIF:
        // In "c -> a || b" the else token sits on the right as an operand, holding the true branch
        // on its left and the false branch on its right.
        if (Right && Right->TokenType == TELSE && Right->AsOperand()) {
            TToken *branch = isTrue(l) ? Right->Left : Right->Right;
            Value = branch ? branch->Value : RmvValue();
        } else {
            // Without an else, a false or non-boolean condition gives an empty value.
            Value = (r && isTrue(l)) ? *r : RmvValue();
        }
        return;
    default:
        mvexpr::ApplyRule(TokenType, l, r, Value);
        return;
    }
}

void mvexpr::ApplyRule(TokenTypes kind, const RmvValue *l, const RmvValue *r, RmvValue &value)
{
    switch (kind) {
    case TNOT:
        // NOT is true only for the boolean false, so "NOT 5" gives false rather than an error.
        if (r)
            mvexpr::SetBool(value, r->Kind == BOOL && !r->BoolVal);
        else
            value = mvexpr::ErrorValue(mvexpr::MissingOperand);
        return;
    case MINUS:
        // This applies only when the left operand is missing. It goes through minus, so wrapping
        // applies: negating -2147483648 gives -2147483648 again.
        if (!l && r) {
            // Read where an operand was expected: the negation, 0 minus the operand.
            value = minus(intValue(0), *r);
            return;
        }
        break;
    default:
        break;
    }

    // Every rule below needs both operands; a lone NOT or prefix minus was settled above.
    if (!l || !r) {
        value = mvexpr::ErrorValue(mvexpr::MissingOperand);
        return;
    }
    // Two integers are set field by field through SetInt, with the same wrapping results that
    // plus, minus, multiply and divide give, but without building an intermediate RmvValue.
    if (l->Kind == IntValue && r->Kind == IntValue) {
        switch (kind) {
        case PLUS:
            mvexpr::SetInt(value, wrap(quint32(l->IntVal) + quint32(r->IntVal)));
            return;
        case MINUS:
            mvexpr::SetInt(value, wrap(quint32(l->IntVal) - quint32(r->IntVal)));
            return;
        case MULTIPLE:
            mvexpr::SetInt(value, wrap(quint32(qint64(l->IntVal) * qint64(r->IntVal))));
            return;
        case DIVIDE:
            // Zero and the one overflowing quotient keep their errors below.
            if (r->IntVal != 0
                && !(l->IntVal == std::numeric_limits<qint32>::min() && r->IntVal == -1)) {
                mvexpr::SetInt(value, l->IntVal / r->IntVal);
                return;
            }
            break;
        default:
            break;
        }
    }
    switch (kind) {
    case PLUS:
        value = plus(*l, *r);
        break;
    case MINUS:
        value = minus(*l, *r);
        break;
    case MULTIPLE:
        value = multiply(*l, *r);
        break;
    case DIVIDE:
        value = divide(*l, *r);
        break;
    case RANGE:
        value = range(*l, *r);
        break;
    case TAND:
        // Both operands are already computed, so nothing short-circuits; only the boolean true
        // counts, so "1 AND TRUE" is false.
        mvexpr::SetBool(value, isTrue(l) && isTrue(r));
        break;
    case TOR:
        mvexpr::SetBool(value, isTrue(l) || isTrue(r));
        break;
    case TIN:
        value = memberOf(*l, *r);
        break;
    case EQ:
        mvexpr::SetBool(value, equal(*l, *r));
        break;
    case NE:
        mvexpr::SetBool(value, notEqual(*l, *r));
        break;
    case LT:
    case GT:
    case LE:
    case GE:
        mvexpr::SetBool(value, ordered(kind, *l, *r));
        break;
    default:
        // Any other kind leaves the value empty.
        value = RmvValue();
        break;
    }
}
