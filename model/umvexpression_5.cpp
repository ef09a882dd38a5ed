#include "umvexpression_5.h"

#include <QHash>
#include "umvexpression_5_tree.h"

#include "mverrors.h"
#include "mvtext.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <typeinfo>
#include <limits>
#include <optional>
#include <unordered_map>

TVariableValueHandler OnVariableValue;
TReferenceValueHandler OnReferenceValue;

namespace {

constexpr std::array<const char *, TokenTypeCount> kKindTexts = {
    "Null", ">=",       "<=",         ">",        "<",       "!=",     "=",          "-",
    "+",    "*",        "/",          "|",        "&",       "->",     "!",          " in ",
    "||",   "IntValue", "FloatValue", "Variable", "ValList", "StrVal", "..",         "MVSpec",
    "Expr", "(",        ")",          ",",        "Y/N",     "ERR",    "TCodeValue",
};

// How many variable handler texts are being evaluated inside each other right now.
thread_local int gHandlerDepth = 0;
constexpr int kMaxHandlerDepth = 16;

struct THandlerDepthGuard
{
    THandlerDepthGuard() { ++gHandlerDepth; }
    ~THandlerDepthGuard() { --gHandlerDepth; }
};

QString exceptionText(const std::exception &e)
{
    if (const auto *mvError = dynamic_cast<const EMVError *>(&e))
        return mvError->message();
    return QString::fromUtf8(e.what());
}

// Visits this token and everything it owns without recursion, so that long chains of
// operators do not exhaust the stack.
template<typename F>
void forEachToken(TToken *root, F &&visit)
{
    QVarLengthArray<TToken *, 64> pending;
    pending.push_back(root);
    std::vector<TToken *> owned;
    while (!pending.empty()) {
        TToken *t = pending.back();
        pending.pop_back();
        if (!t)
            continue;
        visit(t);
        pending.push_back(t->Left);
        pending.push_back(t->Right);
        owned.clear();
        t->CollectOwned(owned);
        for (TToken *o : owned)
            pending.push_back(o);
    }
}

// Makes value what RmvValue() is, without building one.
void clearValue(RmvValue &value)
{
    if (!value.StrVal.isNull() || !value.Ranges.isEmpty()) [[unlikely]]
        mvexpr::DropHeld(value);
    value.Kind = tkNull;
    value.IntVal = 0;
    value.FloatVal = 0.0;
    value.BoolVal = false;
    value.RangeVal = TIntRange();
}

// A text of only an optional "-" and up to nine digits: what its tree would give, an
// integer value, without building the tree.
bool plainInteger(const QString &text, qint32 *out)
{
    const qsizetype n = text.size();
    // constData(), not utf16(): utf16() copies a string made from a literal on every call.
    const auto *p = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype i = n > 0 && p[0] == u'-' ? 1 : 0;
    if (i == n || n - i > 9)
        return false;
    qint32 v = 0;
    for (; i < n; ++i) {
        if (p[i] < u'0' || p[i] > u'9')
            return false;
        v = v * 10 + qint32(p[i] - u'0');
    }
    *out = p[0] == u'-' ? -v : v;
    return true;
}

// The integer of a number token. Tokens read from text hold an optional "-" and digits;
// anything else goes through the general conversion.
std::optional<qint32> readInteger(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = n > 0 && text.at(0) == u'-' ? 1 : 0;
    if (i == n || n - i > 10)
        return mv::TryStrToInt(text);
    qint64 v = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return mv::TryStrToInt(text);
        v = v * 10 + (c - '0');
    }
    if (text.at(0) == u'-')
        v = -v;
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(v);
}

QString formatByKind(TokenTypes kind, const RmvValue &value)
{
    switch (kind) {
    case IntValue:
        return QString::number(value.IntVal);
    case ValList:
        return u'[' + RangesToStr(value.Ranges) + u']';
    case BOOL:
        return mv::BoolToStr(value.BoolVal);
    default:
        return ValueToText(value);
    }
}

} // namespace

QString TokenTypeText(TokenTypes kind)
{
    if (kind < 0 || kind >= TokenTypeCount)
        return {};
    return QString::fromLatin1(kKindTexts[kind]);
}

int TokenPrecedence(TokenTypes kind)
{
    if (kind < 0 || kind >= TokenTypeCount)
        return 0;
    return mvexpr::kPrecedences[kind];
}

bool IsOperatorKind(TokenTypes kind)
{
    return (kind >= GE && kind <= TELSE) || kind == RANGE;
}

bool IsValueKind(TokenTypes kind)
{
    switch (kind) {
    case tkNull:
    case IntValue:
    case FloatValue:
    case VARIABLE:
    case ValList:
    case StrValue:
    case MVSpec:
    case Expr:
    case BOOL:
        return true;
    default:
        return false;
    }
}

QString ValueToText(const RmvValue &value)
{
    switch (value.Kind) {
    case IntValue:
        return QString::number(value.IntVal);
    case FloatValue:
        return mv::FloatToStr(value.FloatVal);
    case ValList:
        return RangesToStr(value.Ranges);
    case StrValue:
    case ERROR:
        return value.StrVal;
    case RANGE:
        return RangeToStr(value.RangeVal);
    case BOOL:
        return mv::BoolToStr(value.BoolVal);
    default:
        return {};
    }
}

RmvValue mvexpr::ErrorValue(const QString &message)
{
    RmvValue v;
    v.Kind = ERROR;
    v.StrVal = message;
    return v;
}

// ---------------------------------------------------------------------------------------
// Placing tokens in the tree

namespace {

bool isRealOperator(const TToken *t)
{
    return t && IsOperatorKind(t->TokenType) && t->AsOperand();
}

// An operator that takes a left operand: every operator kind but the prefix-only "!".
bool isBinaryOperator(const TToken *t)
{
    return isRealOperator(t) && t->TokenType != TNOT && !t->Left;
}

// A term that follows a complete operand without an operator between them.
TToken *juxtapose(TToken *root, TToken *term)
{
    if (term->TokenType == ERROR && !term->Left) {
        term->SetLeft(root);
        return term;
    }
    auto *error = new TToken(ERROR, QString::fromLatin1(mvexpr::MissingOperator));
    error->SetLeft(root);
    error->SetRight(term);
    return error;
}

} // namespace

TToken *mvexpr::PlaceTerm(TToken *root, TToken *term)
{
    if (!term)
        return root;
    if (!root)
        return term;
    if (root->TokenType == ERROR) {
        // Nothing can be put into an error: the tree stays an error and its first message
        // stands.
        delete term;
        return root;
    }
    if (isBinaryOperator(term)) {
        const int prec = TokenPrecedence(term->TokenType);
        if (isRealOperator(root) && prec > TokenPrecedence(root->TokenType)) {
            // Go down the right spine while the new operator binds tighter; never into a
            // group, list, reference or value, which are complete operands.
            TToken *node = root;
            while (isRealOperator(node->Right) && prec > TokenPrecedence(node->Right->TokenType))
                node = node->Right;
            term->SetLeft(node->TakeRight());
            node->SetRight(term);
            return root;
        }
        term->SetLeft(root);
        return term;
    }
    // "." and ":" read as operators that compute nothing; they count as values and, like a
    // value after a value in the original language, take what stands before them.
    if (term->TokenType == tkNull && term->AsOperand() && !term->Left) {
        term->SetLeft(root);
        return term;
    }
    return juxtapose(root, term);
}

// ---------------------------------------------------------------------------------------
// TToken

namespace {

// Counts changes of the links of tokens that are in a reset's list; a list made before the
// last change may no longer be the tree's shape. Only a reused tree changed afterwards
// counts, which is rare, so a count for all trees is enough.
std::atomic<quint64> gListedShapeChanges{0};

} // namespace

namespace {

// The token pool: freed tokens in lists by size, per thread. A token freed on another
// thread than the one that made it joins that thread's lists; it is plain memory of the
// general allocator either way. Under the address sanitizer nothing is kept, so that a use
// after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define MV_TOKEN_POOL_KEEP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_TOKEN_POOL_KEEP 0
#endif
#endif
#ifndef MV_TOKEN_POOL_KEEP
#define MV_TOKEN_POOL_KEEP 4096 // tokens of one size kept at most
#endif

constexpr std::size_t kPoolGrain = 16;
constexpr std::size_t kPoolClasses = 32; // sizes up to 496 bytes; larger ones are not kept

struct TFreeBlock
{
    TFreeBlock *next;
};

// Trivially destructible, so that it can still be used while a thread's other
// thread_local objects (the parse cache among them) are destroyed.
struct TTokenPool
{
    TFreeBlock *heads[kPoolClasses];
    int counts[kPoolClasses];
    bool owned; // the owner below exists and frees the lists when the thread ends
    bool closed;
};
thread_local TTokenPool tPool;

struct TTokenPoolOwner
{
    ~TTokenPoolOwner()
    {
        for (std::size_t c = 0; c < kPoolClasses; ++c) {
            while (TFreeBlock *b = tPool.heads[c]) {
                tPool.heads[c] = b->next;
                ::operator delete(b);
            }
            tPool.counts[c] = 0;
        }
        // Tokens freed later in the thread's end go straight back.
        tPool.closed = true;
    }
};
thread_local TTokenPoolOwner tPoolOwner;

std::size_t poolClass(std::size_t size)
{
    return (size + kPoolGrain - 1) / kPoolGrain;
}

} // namespace

void *TToken::operator new(std::size_t size)
{
    const std::size_t c = poolClass(size);
    if (c >= kPoolClasses)
        return ::operator new(size);
    if (TFreeBlock *b = tPool.heads[c]) {
        tPool.heads[c] = b->next;
        --tPool.counts[c];
        return b;
    }
    // The whole size class, so that the block can later hold any token of the class.
    return ::operator new(c *kPoolGrain);
}

void TToken::operator delete(void *p, std::size_t size)
{
    const std::size_t c = poolClass(size);
    if (c >= kPoolClasses || tPool.closed || tPool.counts[c] >= MV_TOKEN_POOL_KEEP) {
        ::operator delete(p);
        return;
    }
    if (!tPool.owned) [[unlikely]] {
        static_cast<void>(tPoolOwner); // made on first use in the thread
        tPool.owned = true;
    }
    auto *b = static_cast<TFreeBlock *>(p);
    b->next = tPool.heads[c];
    tPool.heads[c] = b;
    ++tPool.counts[c];
}

TToken::TToken() = default;

TToken::TToken(TokenTypes type, const QString &text) : TokenType(type), Text(text) {}

void TToken::LinksChanged()
{
    if (mInList)
        gListedShapeChanges.fetch_add(1, std::memory_order_relaxed);
}

TToken::~TToken()
{
    if (!Left && !Right)
        return;
    // Operator chains can be as long as the text; free them without recursion.
    QVarLengthArray<TToken *, 32> pending{Left, Right};
    Left.set(nullptr);
    Right.set(nullptr);
    while (!pending.empty()) {
        TToken *t = pending.back();
        pending.pop_back();
        if (!t)
            continue;
        pending.push_back(t->Left);
        pending.push_back(t->Right);
        // Going with its parent: no list can hold it afterwards, so no change to count.
        t->Left.set(nullptr);
        t->Right.set(nullptr);
        delete t;
    }
}

TokenTypes TToken::GetKind()
{
    if (Value.Kind == tkNull)
        Evaluate();
    return Value.Kind;
}

void TToken::GetValue(RmvValue &value)
{
    if (Value.Kind == tkNull)
        Evaluate();
    value = Value;
}

void TToken::SetKind(TokenTypes kind)
{
    Value.Kind = kind;
}

void TToken::SetSample(TSample *sample)
{
    forEachToken(this, [sample](TToken *t) {
        if (auto *spec = dynamic_cast<TMVSpec *>(t))
            spec->Sample = sample;
    });
}

QString TToken::AsText()
{
    if (Value.Kind == tkNull && TokenType != tkNull)
        Evaluate();
    const TokenTypes kind = GetKind();
    return formatByKind(kind, Value);
}

TToken *TToken::Insert(TToken *token, bool)
{
    return mvexpr::PlaceTerm(this, token);
}

inline bool TToken::EvaluateLiteral()
{
    if (TokenType != IntValue)
        return false;
    // The same characters as read last time: texts share their data when copied, and a
    // text over static characters (the reader's one-character texts) keeps their address;
    // isSharedWith() would not see the latter as the same.
    const bool same = Text.constData() == mLiteralText.constData()
                      && Text.size() == mLiteralText.size() && !Text.isNull();
    if (!same) [[unlikely]] {
        const auto n = readInteger(Text);
        mLiteralText = Text;
        mLiteralOk = n.has_value();
        mLiteral = n.value_or(0);
    }
    if (!mLiteralOk)
        return false;
    // In place: what a fresh value with this integer gives, without building one.
    const bool keep = Value.BoolVal;
    mvexpr::SetInt(Value, mLiteral);
    Value.BoolVal = keep;
    return true;
}

void TToken::Evaluate()
{
    if (EvaluateLiteral())
        return;
    RmvValue v;
    v.BoolVal = Value.BoolVal; // a Boolean token keeps the truth value it was read with
    switch (TokenType) {
    case IntValue:
        // The literal was read above and an integer returned there: only a bad one is left.
        v = mvexpr::ErrorValue(mvexpr::NotAnInteger(Text));
        break;
    case ValList:
        try {
            v.Ranges = StrToRanges(Text);
            v.Kind = ValList;
        } catch (const EConvertError &e) {
            v = mvexpr::ErrorValue(e.message());
        }
        break;
    case tkNull:
        break;
    default:
        v.Kind = TokenType;
        v.StrVal = Text;
        break;
    }
    Value = v;
}

namespace {

// What a reset leaves in a value: nothing computed, no text or list held.
void resetValue(TToken *t)
{
    RmvValue &v = t->Value;
    v.Kind = tkNull;
    // One test for both (| rather than ||): most values hold neither.
    if ((!v.StrVal.isNull()) | (!v.Ranges.isEmpty())) [[unlikely]]
        mvexpr::DropHeld(v);
    v.IntVal = 0;
    v.FloatVal = 0.0;
    v.RangeVal = TIntRange();
    if (t->TokenType != BOOL)
        v.BoolVal = false;
}

} // namespace

namespace {

// Every group in a reused condition passes its root's value up on every evaluation: an
// integer or truth value is written field by field, without touching text or list; false
// for any other value. The kind is written as a constant, not copied: copied together with
// the integer beside it, it would be read as one wide word just after the root wrote the
// two apart, which stalls the processor.
inline bool passNumberUp(RmvValue &to, const RmvValue &from)
{
    if (!from.StrVal.isNull() || !from.Ranges.isEmpty())
        return false;
    switch (from.Kind) {
    case IntValue:
        mvexpr::SetInt(to, from.IntVal);
        to.BoolVal = from.BoolVal;
        break;
    case BOOL:
        mvexpr::SetBool(to, from.BoolVal);
        to.IntVal = from.IntVal;
        break;
    default:
        return false;
    }
    to.FloatVal = from.FloatVal;
    to.RangeVal = from.RangeVal;
    return true;
}

} // namespace

// A tree that is reset is evaluated again and again (a condition asked for each respondent,
// a variable's value text from the parse cache). Walking it token by token follows one
// pointer after another; the list below holds the same tokens in evaluation order (children
// before their parent, the root last), so that a reset and an evaluation run down an array.
// Links change only through their tokens, which count each change of a listed token: a
// list made before the last change is not used, and the tree is walked and listed again.
struct mvexpr::TFlatTree
{
    enum TStep : quint8 {
        Unevaluated, // below a token that does not evaluate it; only reset
        Leaf,        // evaluates itself and whatever it holds
        Literal,     // a plain token: its own Evaluate, without a virtual call
        Operator,    // its operands came just before: applies its rule
        Group,       // its root came just before: takes its value
    };
    struct TEntry
    {
        TToken *token;
        TStep step;
    };
    std::vector<TEntry> entries;
    // For a reset: the tokens reset one by one, and the lists and references reset with
    // whatever they hold by a walk.
    std::vector<TToken *> plain;
    std::vector<TToken *> walked;
    quint64 shapeChanges; // the count when the list was made

    // What evaluating a tree does at this token (evaluated: its parent evaluates it).
    static TStep stepOf(TToken *t, bool evaluated)
    {
        if (!evaluated)
            return Unevaluated;
        if (t->AsOperand())
            return Operator;
        // Exact classes: a class derived from these evaluates itself as a leaf.
        const std::type_info &type = typeid(*t);
        if (type == typeid(TExpression))
            return Group;
        if (type == typeid(TToken))
            return Literal;
        return Leaf;
    }

    explicit TFlatTree(TToken *root)
        : shapeChanges(gListedShapeChanges.load(std::memory_order_relaxed))
    {
        // Post-order without recursion: operator chains are as deep as the text is long.
        struct TFrame
        {
            TToken *token;
            TStep step;
            bool expanded;
        };
        std::vector<TFrame> pending{{root, stepOf(root, true), false}};
        // A condition has a few dozen tokens: spare the first few reallocations.
        entries.reserve(32);
        plain.reserve(32);
        while (!pending.empty()) {
            TFrame &f = pending.back();
            if (!f.expanded && !f.token->mOwnsMore) {
                f.expanded = true;
                TToken *t = f.token;
                // An operator evaluates both operands, a group its root; any other token
                // evaluates what it holds itself, if anything.
                const bool op = f.step == Operator;
                const bool group = f.step == Group;
                TToken *left = t->Left;
                TToken *right = t->Right;
                if (right)
                    pending.push_back({right, stepOf(right, op || group), false});
                if (left)
                    pending.push_back({left, stepOf(left, op), false});
                continue;
            }
            const TFrame done = f;
            pending.pop_back();
            TToken *t = done.token;
            t->mInList = true;
            entries.push_back({t, done.step});
            (t->mOwnsMore ? walked : plain).push_back(t);
        }
    }

    // The walk for trees not listed (or changed since): every token reachable through links
    // and what lists and references hold.
    static void resetByWalk(TToken *root)
    {
        QVarLengthArray<TToken *, 64> pending;
        pending.push_back(root);
        std::vector<TToken *> owned;
        while (!pending.empty()) {
            TToken *t = pending.back();
            pending.pop_back();
            resetValue(t);
            if (t->Left)
                pending.push_back(t->Left);
            if (t->Right)
                pending.push_back(t->Right);
            // Only lists and references own more tokens; the others need no virtual call.
            if (t->mOwnsMore) {
                owned.clear();
                t->CollectOwned(owned);
                for (TToken *o : owned)
                    if (o)
                        pending.push_back(o);
            }
        }
    }

    // No listed token's links changed since the list was made.
    bool current() const
    {
        return shapeChanges == gListedShapeChanges.load(std::memory_order_relaxed);
    }
};

void TToken::ResetValues()
{
    // Runs before every evaluation of a reused tree: nothing is allocated here once the
    // tree is listed.
    if (!mListed || !mListed->current()) {
        mvexpr::TFlatTree::resetByWalk(this);
        mListed = std::make_unique<mvexpr::TFlatTree>(this);
        return;
    }
    for (TToken *t : mListed->plain)
        resetValue(t);
    for (TToken *t : mListed->walked)
        mvexpr::TFlatTree::resetByWalk(t);
}

bool TToken::EvaluateListed()
{
    if (!mListed)
        return false;
    if (!mListed->current()) {
        mListed.reset();
        return false;
    }
    // Held here while it is walked: a value handler that resets this very tree lists it
    // anew rather than freeing the list under the walk.
    std::unique_ptr<mvexpr::TFlatTree> listed = std::move(mListed);
    // The operator just computed by the quick rules, and its result: a group around it
    // takes the result as it is, without reading it back.
    const TToken *quickToken = nullptr;
    TokenTypes quickKind = tkNull;
    qint32 quick = 0;
    for (const auto &e : listed->entries) {
        TToken *t = e.token;
        switch (e.step) {
        case mvexpr::TFlatTree::Unevaluated:
            break;
        case mvexpr::TFlatTree::Leaf:
            t->Evaluate();
            break;
        case mvexpr::TFlatTree::Literal:
            if (!t->EvaluateLiteral())
                t->TToken::Evaluate();
            break;
        case mvexpr::TFlatTree::Operator:
            quickKind = mvexpr::QuickResult(*t, quick);
            if (mvexpr::SetQuick(t->Value, quickKind, quick)) {
                quickToken = t;
                continue;
            }
            static_cast<TOperand *>(t)->Compute();
            break;
        case mvexpr::TFlatTree::Group:
            if (quickToken && t->Right == quickToken)
                mvexpr::SetQuick(t->Value, quickKind, quick);
            else if (!t->Right || !passNumberUp(t->Value, t->Right->Value))
                static_cast<TExpression *>(t)->TakeRootValue();
            break;
        }
        quickToken = nullptr;
    }
    if (!mListed)
        mListed = std::move(listed);
    return true;
}

void TToken::SetLeft(TToken *token)
{
    LinksChanged();
    delete Left;
    Left.set(token);
    if (token)
        token->SetParent(this);
}

void TToken::SetRight(TToken *token)
{
    LinksChanged();
    delete Right;
    Right.set(token);
    if (token)
        token->SetParent(this);
}

TToken *TToken::TakeLeft()
{
    LinksChanged();
    TToken *t = Left;
    Left.set(nullptr);
    if (t)
        t->Parent = nullptr;
    return t;
}

TToken *TToken::TakeRight()
{
    LinksChanged();
    TToken *t = Right;
    Right.set(nullptr);
    if (t)
        t->Parent = nullptr;
    return t;
}

void TToken::CollectOwned(std::vector<TToken *> &) const {}

// ---------------------------------------------------------------------------------------
// TmvVar

TmvVar::TmvVar() : TToken(VARIABLE, QString()) {}

void TmvVar::Evaluate()
{
    if (!OnVariableValue) {
        RmvValue v;
        v.Kind = StrValue;
        v.StrVal = QStringLiteral("NULL");
        Value = v;
        return;
    }
    if (gHandlerDepth >= kMaxHandlerDepth) {
        Value = mvexpr::ErrorValue(QString::fromLatin1(mvexpr::ValueNestedTooDeeply));
        return;
    }
    THandlerDepthGuard guard;
    // The value is made in place (a fresh value, then the text's): evaluated again and
    // again in a reused condition, this spares a copy per variable.
    clearValue(Value);
    try {
        // The usual value, a plain number, is taken by EvaluateText without parsing.
        EvaluateText(Value, OnVariableValue(*this));
    } catch (const std::exception &e) {
        Value = mvexpr::ErrorValue(exceptionText(e));
    }
}

// ---------------------------------------------------------------------------------------
// TOperand

TOperand::TOperand() : TToken(tkNull, QString())
{
    mIsOperand = true;
}

TToken *TOperand::Insert(TToken *token, bool)
{
    if (token && !Right && !isBinaryOperator(token)) {
        SetRight(token);
        return this;
    }
    return mvexpr::PlaceTerm(this, token);
}

void TOperand::Evaluate()
{
    // Left operands of left-associative chains nest as deep as the text is long: walk the
    // left spine in a loop and compute from the bottom up.
    QVarLengthArray<TOperand *, 16> chain;
    TOperand *op = this;
    for (;;) {
        chain.push_back(op);
        TOperand *next = op->Left ? op->Left->AsOperand() : nullptr;
        if (!next)
            break;
        op = next;
    }
    if (chain.back()->Left)
        chain.back()->Left->Evaluate();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->Right)
            (*it)->Right->Evaluate();
        (*it)->Compute();
    }
}

// ---------------------------------------------------------------------------------------
// TExpression

TExpression::TExpression() : TToken(Expr, QString()) {}

TokenTypes TExpression::GetKind()
{
    if (!Right)
        return tkNull;
    return Right->GetKind();
}

void TExpression::SetKind(TokenTypes kind)
{
    if (Right)
        Right->SetKind(kind);
}

QString TExpression::AsText()
{
    if (Value.Kind == tkNull)
        Evaluate();
    return formatByKind(GetKind(), Value);
}

TToken *TExpression::Insert(TToken *token, bool)
{
    if (!token)
        return this;
    LastType = token->TokenType;
    TToken *root = TakeRight();
    SetRight(mvexpr::PlaceTerm(root, token));
    return this;
}

void TExpression::Evaluate()
{
    if (EvaluateListed())
        return;
    if (Right)
        Right->Evaluate();
    TakeRootValue();
}

void TExpression::TakeRootValue()
{
    if (!Right) {
        // A group without any token has no value.
        Value = RmvValue();
        return;
    }
    const RmvValue &v = Right->Value;
    if (passNumberUp(Value, v))
        return;
    if (v.StrVal.isNull() && v.Ranges.isEmpty()) {
        // Neither text nor list: field by field, without touching either.
        clearValue(Value);
        Value.Kind = v.Kind;
        Value.IntVal = v.IntVal;
        Value.BoolVal = v.BoolVal;
        Value.FloatVal = v.FloatVal;
        Value.RangeVal = v.RangeVal;
        return;
    }
    Value = v;
}

// ---------------------------------------------------------------------------------------
// TMVSet

TMVSet::TMVSet() : TToken(ValList, QString())
{
    mOwnsMore = true;
}

QString TMVSet::AsText()
{
    if (Value.Kind == tkNull)
        Evaluate();
    return ValueToText(Value);
}

TToken *TMVSet::Insert(TToken *token, bool flag)
{
    if (flag)
        return mvexpr::PlaceTerm(this, token);
    if (token) {
        token->SetParent(this);
        Items.emplace_back(token);
    }
    return this;
}

void TMVSet::Evaluate()
{
    if (TokenType == ERROR) {
        Value = mvexpr::ErrorValue(Text);
        return;
    }
    RmvValue v;
    v.Kind = ValList;
    for (const auto &item : Items) {
        item->Evaluate();
        const RmvValue &iv = item->Value;
        switch (iv.Kind) {
        case IntValue:
            RangesInclude(&v.Ranges, iv.IntVal);
            break;
        case ValList:
            RangesIncludeRanges(&v.Ranges, iv.Ranges);
            break;
        case RANGE:
            RangesIncludeRange(&v.Ranges, iv.RangeVal);
            break;
        case ERROR:
            // A broken item breaks the list rather than vanishing from it.
            Value = iv;
            return;
        default:
            break;
        }
    }
    Value = v;
}

void TMVSet::CollectOwned(std::vector<TToken *> &out) const
{
    for (const auto &item : Items)
        out.push_back(item.get());
}

// ---------------------------------------------------------------------------------------
// TMVSpec

TMVSpec::TMVSpec() : TToken(MVSpec, QString())
{
    mOwnsMore = true;
}

TMVSpec::~TMVSpec()
{
    delete Head;
    delete At;
    delete Args;
}

TokenTypes TMVSpec::GetKind()
{
    Evaluate();
    return VARIABLE;
}

void TMVSpec::SetSample(TSample *sample)
{
    TToken::SetSample(sample);
}

QString TMVSpec::AsText()
{
    return ValueToText(Value);
}

void TMVSpec::Evaluate()
{
    if (Value.Kind != tkNull)
        return;
    if (At)
        At->Evaluate();
    for (const auto &item : Items)
        item->Evaluate();
    if (!ErrorText.isEmpty()) {
        Value = mvexpr::ErrorValue(ErrorText);
        return;
    }
    RmvValue v;
    v.Kind = StrValue;
    if (OnReferenceValue) {
        try {
            v.StrVal = OnReferenceValue(*this, Sample);
        } catch (const std::exception &e) {
            v = mvexpr::ErrorValue(exceptionText(e));
        }
    } else {
        v.StrVal = QStringLiteral("-999999999");
    }
    Value = v;
}

namespace {

// A reference part as an item or index number: "?" is the wildcard, an integer stands for
// itself, anything else counts as 0.
qint32 specNumber(TToken *part, bool &wildcard)
{
    wildcard = false;
    if (!part)
        return 0;
    if (part->TokenType == StrValue && part->Text == u"?") {
        wildcard = true;
        return SpecWildcard;
    }
    RmvValue v;
    part->GetValue(v);
    return v.Kind == IntValue ? v.IntVal : 0;
}

} // namespace

RmvSpec TMVSpec::AsSpec()
{
    RmvSpec spec;
    if (Head && Head->TokenType == IntValue)
        spec.QNo = mv::TryStrToInt(Head->Text).value_or(0);
    bool wildcard = false;
    for (qsizetype i = 0; i < qsizetype(Items.size()); ++i) {
        spec.Indexes.append(specNumber(Items[size_t(i)].get(), wildcard));
        if (wildcard) {
            spec.HasWildcard = true;
            spec.WildcardPos = int(i) + 1;
        }
    }
    spec.Item = specNumber(At, wildcard);
    if (wildcard) {
        spec.HasWildcard = true;
        spec.WildcardPos = 0;
    }
    spec.CaretText = CaretText;
    return spec;
}

void TMVSpec::CollectOwned(std::vector<TToken *> &out) const
{
    out.push_back(Head);
    out.push_back(At);
    out.push_back(Args);
    for (const auto &item : Items)
        out.push_back(item.get());
}

// ---------------------------------------------------------------------------------------

namespace {

// Parsed trees of the texts evaluated lately. Conditions and variable values are a few
// texts evaluated again and again: each is parsed once, and its tree is reset and
// evaluated again, which gives what a fresh tree gives. A tree being evaluated further up
// the stack (a value that refers to itself) is not reused; the cache holds a bounded
// number of texts, and a new one takes the place of the one held longest.
//
// A text is kept only when it comes again: the first time it is only remembered by its
// hash, and its tree is evaluated and freed at once. A questionnaire's many conditions
// asked once per page would otherwise push one another out before being used again, each
// paying for a tree kept and then freed cold; freed at once, the next text's tokens take
// the same memory while it is still at hand.
class TParseCache
{
public:
    struct TEntry
    {
        QString text;
        std::unique_ptr<TExpression> tree;
        bool busy = false;
        // Evaluated before: its values need a reset. A fresh tree is evaluated as it is,
        // so that a text evaluated only once is not listed for reuse (see ResetValues).
        bool used = false;
    };

    // The entry of the text, parsed now when it was seen lately but is not held; none when
    // the text is new or every entry is busy (the caller parses the text for itself then).
    TEntry *find(const QString &text)
    {
        const size_t hash = qHash(text);
        quint8 &place = mPlaces[placeOf(hash)];
        if (place > 0) {
            TEntry &held = mEntries[place - 1];
            if (mHashes[place - 1] == hash && held.tree && held.text == text)
                return &held;
        }
        if (!seenBefore(hash))
            return nullptr;
        // A text not held takes the place of the one held longest that is not busy.
        for (size_t tries = 0; tries < kMaxTexts; ++tries) {
            const size_t i = mNext;
            mNext = (mNext + 1) % kMaxTexts;
            TEntry &e = mEntries[i];
            if (e.busy)
                continue;
            if (e.tree && mPlaces[placeOf(mHashes[i])] == i + 1)
                mPlaces[placeOf(mHashes[i])] = 0;
            auto tree = ParseExpression(text);
            tree->Text = text;
            e.tree = std::move(tree);
            e.text = text;
            e.used = false;
            mHashes[i] = hash;
            place = quint8(i + 1);
            return &e;
        }
        return nullptr;
    }

private:
    // True when the hash was remembered; otherwise remembers it. One place per hash (a
    // text whose place another took is only forgotten), and two texts of the same hash
    // only mean that the second is kept at its first coming.
    bool seenBefore(size_t hash)
    {
        size_t &slot = mSeen[placeOf(hash)];
        if (slot == hash)
            return true;
        slot = hash;
        return false;
    }

    static size_t placeOf(size_t hash) { return (hash ^ (hash >> 20)) % kPlaces; }

    static constexpr size_t kMaxTexts = 64;
    static constexpr size_t kPlaces = 256;
    // Where each held text is found: one place per hash, holding the entry's number plus 1
    // (0: none). A text whose place another took is no longer found; it is parsed again
    // when it comes back, into an entry of its own.
    std::array<quint8, kPlaces> mPlaces{};
    // An entry keeps its address while others are replaced (a busy one is referred to from
    // further up the stack).
    std::array<size_t, kMaxTexts> mHashes{};
    std::array<TEntry, kMaxTexts> mEntries;
    size_t mNext = 0;
    // Hashes of texts evaluated lately; 0 never is one in practice, and if it were, that
    // text would only be kept at once.
    std::array<size_t, kPlaces> mSeen{};
};

thread_local TParseCache gParseCache;

class TBusyGuard
{
public:
    explicit TBusyGuard(bool &busy) : mBusy(busy) { mBusy = true; }
    ~TBusyGuard() { mBusy = false; }
    TBusyGuard(const TBusyGuard &) = delete;
    TBusyGuard &operator=(const TBusyGuard &) = delete;

private:
    bool &mBusy;
};

} // namespace

namespace {

// Everything but a plain number: kept out of EvaluateText, so that the plain numbers a
// reused condition's variables give take a short path there.
[[gnu::noinline]] void evaluateParsed(RmvValue &value, const QString &text)
{
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 32; }))
        return;
    try {
        TParseCache::TEntry *cached = gParseCache.find(text);
        if (!cached || cached->busy) {
            if (mvexpr::QuickEvaluate(text, value))
                return;
            std::unique_ptr<TExpression> expr = ParseExpression(text);
            expr->Text = text;
            expr->Evaluate();
            value = expr->Value;
            return;
        }
        // The entry stays in the cache while it is busy (a full cache keeps busy ones).
        TExpression &expr = *cached->tree;
        TBusyGuard busy(cached->busy);
        if (cached->used)
            expr.ResetValues();
        cached->used = true;
        expr.Evaluate();
        value = expr.Value;
    } catch (const std::exception &e) {
        value = mvexpr::ErrorValue(exceptionText(e));
    }
}

} // namespace

void EvaluateText(RmvValue &value, const QString &text)
{
    qint32 n = 0;
    if (plainInteger(text, &n)) {
        clearValue(value);
        value.Kind = IntValue;
        value.IntVal = n;
        return;
    }
    evaluateParsed(value, text);
}

void mvexpr::DropHeld(RmvValue &v)
{
    if (!v.StrVal.isNull())
        v.StrVal = QString();
    if (!v.Ranges.isEmpty())
        v.Ranges = TRangeArray();
}

QString mvexpr::NotAnInteger(const QString &text)
{
    return u'\'' + text + QStringLiteral("' is not a valid integer value");
}
