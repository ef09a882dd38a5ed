#pragma once
// The condition and expression language of questionnaire texts: ask-if conditions,
// computed numeric options, code lists such as "[1..3,5]" and references to collected data
// such as "#12$2". Text is read into a tree of tokens (umvexpression_5_parser.cpp), the
// tree is evaluated lazily, and every operator applies its rule to its operands' values
// (umvexpression_5_operators.cpp). The one entry point most callers need is EvaluateText.
//
// Ownership: a token owns its Left and Right and, by class, its list items and reference
// parts; a TSample is never owned. Malformed text never throws: it becomes ERROR tokens.
#include "sunit_5_varref.h"
#include "umvexpression_5_ranges.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TOperand;
class TSample;
namespace mvexpr {
struct TFlatTree;
}

enum TokenTypes : int {
    tkNull = 0,
    GE,
    LE,
    GT,
    LT,
    NE,
    EQ,
    MINUS,
    PLUS,
    MULTIPLE,
    DIVIDE,
    TOR,
    TAND,
    TIF,
    TNOT,
    TIN,
    TELSE,
    IntValue,
    FloatValue,
    VARIABLE,
    ValList,
    StrValue,
    RANGE,
    MVSpec,
    Expr,
    LPAR,
    RPAR,
    COMMA,
    BOOL,
    ERROR,
    TCodevalue,
};

inline constexpr int TokenTypeCount = int(TCodevalue) + 1;

// Display text of a kind ("ERR" for ERROR, "|" for TOR, "||" for TELSE, ...).
QString TokenTypeText(TokenTypes kind);
// Binding strength used when operators are placed in the tree; higher binds tighter.
int TokenPrecedence(TokenTypes kind);
// GE to TELSE and RANGE.
bool IsOperatorKind(TokenTypes kind);
// tkNull, IntValue, FloatValue, VARIABLE, ValList, StrValue, MVSpec, Expr and BOOL.
bool IsValueKind(TokenTypes kind);

// The result of evaluating a token. Kind says which field holds the value; tkNull also
// means "not computed yet" or "no value". Each kind has its own field, so a value is never
// read through another kind's storage.
struct RmvValue
{
    QString StrVal;     // a text value, or an error's message
    TRangeArray Ranges; // a list value
    TokenTypes Kind = tkNull;
    qint32 IntVal = 0;
    double FloatVal = 0.0;
    bool BoolVal = false;
    TIntRange RangeVal; // a range value (kind RANGE)
};

// The value-to-text rule: integers and floats as numbers, lists as "1..3,5", texts and
// errors as their text, ranges as "1..3", Booleans as "True"/"False", anything else "".
QString ValueToText(const RmvValue &value);

class TToken;

// A token's link to an operand it owns. It reads like a pointer; only the token changes it
// (SetLeft, SetRight, TakeLeft, TakeRight), so that a change of a tree's shape is always
// seen by the list a reset makes of the tree (see ResetValues).
class TTokenLink
{
public:
    operator TToken *() const { return mToken; }
    TToken *operator->() const { return mToken; }
    TToken *get() const { return mToken; }

    TTokenLink() = default;
    TTokenLink(const TTokenLink &) = default;
    TTokenLink &operator=(const TTokenLink &) = delete;

private:
    friend class TToken;
    void set(TToken *token) { mToken = token; }
    TToken *mToken = nullptr;
};

class TToken
{
public:
    TToken();
    TToken(TokenTypes type, const QString &text);
    virtual ~TToken();
    TToken(const TToken &) = delete;
    TToken &operator=(const TToken &) = delete;

    // Every text read makes and frees a few dozen tokens: freed ones are kept per thread
    // and size for the next ones, rather than going back to the general allocator.
    static void *operator new(std::size_t size);
    static void operator delete(void *p, std::size_t size);

    TTokenLink Left;          // owned
    TTokenLink Right;         // owned
    TToken *Parent = nullptr; // not owned
    TokenTypes TokenType = tkNull;
    RmvValue Value;
    QString Text;     // the source text of the token
    int Position = 0; // where the token starts in the text read (from 1); 0: not read

    void SetParent(TToken *parent) { Parent = parent; }
    // The kind of the value, evaluating first when nothing was computed yet.
    virtual TokenTypes GetKind();
    virtual void GetValue(RmvValue &value);
    virtual void SetKind(TokenTypes kind);
    // Gives the sample to every reference in the tree below and including this token.
    virtual void SetSample(TSample *sample);
    virtual QString AsText();
    // Places token (ownership passes in) into the subtree rooted here and returns the
    // subtree's new root. When the result is not this token, the result now owns this
    // token and replaces it wherever this token was held. With flag set, a list is taken
    // as the left operand of the new token instead of receiving it as an item.
    virtual TToken *Insert(TToken *token, bool flag = false);
    // Computes Value from scratch (a reference computes once until its values are reset).
    virtual void Evaluate();

    // Forgets every computed value in this subtree, references included, so that the tree
    // can be evaluated again (for example after the value handlers' data changed). Booleans
    // read as TRUE or FALSE keep their truth value. The first reset also lists the subtree
    // in evaluation order, which later resets and evaluations of a tree reused walk instead
    // of the tree (see mvexpr::TFlatTree).
    void ResetValues();

    void SetLeft(TToken *token);
    void SetRight(TToken *token);
    TToken *TakeLeft();
    TToken *TakeRight();

    // The tokens owned by this one besides Left and Right (list items, reference parts).
    virtual void CollectOwned(std::vector<TToken *> &out) const;
    // This token as an operator, or none; cheaper than a dynamic cast on every evaluation.
    TOperand *AsOperand();
    const TOperand *AsOperand() const { return const_cast<TToken *>(this)->AsOperand(); }

protected:
    bool mOwnsMore = false;  // CollectOwned gives tokens (lists and references)
    bool mIsOperand = false; // a TOperand

    // Evaluates the subtree from the list the last reset made, when there is one and the
    // tree is still the one listed; false when the caller has to walk the tree.
    bool EvaluateListed();

private:
    friend struct mvexpr::TFlatTree;
    std::unique_ptr<mvexpr::TFlatTree> mListed; // made by ResetValues
    // In some reset's list: a change of this token's links makes every list out of date.
    bool mInList = false;
    void LinksChanged();
    // An integer literal's value written in place; false when the token is something else.
    bool EvaluateLiteral();

    // A number token's value, read from Text once (Text is kept to see a change of it).
    QString mLiteralText;
    qint32 mLiteral = 0;
    bool mLiteralOk = false;
};

// A variable name; its value comes from OnVariableValue.
class TmvVar : public TToken
{
public:
    TmvVar();
    void Evaluate() override;
};

// An operator; Left and Right are its operands. An operator read where an operand was
// expected has no Left: "-" is then the negation, "!" always is a prefix operator, and any
// other operator is missing its left operand.
class TOperand : public TToken
{
public:
    TOperand();
    TToken *Insert(TToken *token, bool flag = false) override;
    void Evaluate() override;

    // Applies the operator's rule to the current values of its operands.
    void Compute();
};

inline TOperand *TToken::AsOperand()
{
    return mIsOperand ? static_cast<TOperand *>(this) : nullptr;
}

// A parenthesised group or a whole expression; the tree's root is Right.
class TExpression : public TToken
{
public:
    TExpression();
    TokenTypes LastType = tkNull; // the kind of the last token added

    TokenTypes GetKind() override;
    void SetKind(TokenTypes kind) override;
    QString AsText() override;
    TToken *Insert(TToken *token, bool flag = false) override;
    void Evaluate() override;
    // The group's value from its root's, which has been evaluated.
    void TakeRootValue();
};

// A bracketed value list, one item per comma-separated part.
class TMVSet : public TToken
{
public:
    TMVSet();
    std::vector<std::unique_ptr<TToken>> Items;

    QString AsText() override;
    TToken *Insert(TToken *token, bool flag = false) override;
    void Evaluate() override;
    void CollectOwned(std::vector<TToken *> &out) const override;
};

// A reference to collected data: "#", a head, then "$", "@", ":" and "^" parts.
class TMVSpec : public TToken
{
public:
    TMVSpec();
    ~TMVSpec() override;

    TSample *Sample = nullptr; // not owned
    TMVSet *Args = nullptr;    // owned: the argument list after a "?" part, or none
    qint32 ColonNumber = 0;
    bool InBraces = false; // set by whoever found the reference inside "{...}"
    QString CaretText;
    TToken *Head = nullptr;                     // owned
    TToken *At = nullptr;                       // owned: the part after "@", or none
    std::vector<std::unique_ptr<TToken>> Items; // the parts after each "$"
    // Set when the number after ":" or "^" is missing or does not fit 32 bits, or the
    // reference nests too deeply; the reference then evaluates to ERROR with this message.
    QString ErrorText;

    TokenTypes GetKind() override;
    void SetSample(TSample *sample) override;
    QString AsText() override;
    void Evaluate() override;
    void CollectOwned(std::vector<TToken *> &out) const override;

    // The reference as the record that the data export and the frequency screen use, for
    // value handlers that look data up by it: QNo from a numeric head, Item from the "@"
    // part and one index per "$" part (each the part's integer value, SpecWildcard for
    // "?", 0 for anything else), CaretText as read. Parts without a value yet are evaluated.
    RmvSpec AsSpec();
};

// The two process-wide value handlers, empty by default. The variable handler returns an
// expression text for the variable (evaluated with EvaluateText; at most 16 handler texts
// deep); the reference handler returns the reference's value as text and is called after
// the reference's "@" and "$" parts were evaluated. Without them a variable's value is the
// text "NULL" and a reference's the text "-999999999". The variable passed holds the name
// as Text and its Position; it belongs to a tree (Parent set) only where a tree is
// evaluated: EvaluateText reads a text it does not hold parsed without making tokens when
// it can, and then passes a variable of its own, valid during the call.
using TVariableValueHandler = std::function<QString(TmvVar &variable)>;
using TReferenceValueHandler = std::function<QString(TMVSpec &reference, TSample *sample)>;
extern TVariableValueHandler OnVariableValue;
extern TReferenceValueHandler OnReferenceValue;

// Evaluates a text. A blank text (only characters of code 0 to 32) leaves value as passed.
// Never throws: a failure gives a value of kind ERROR with the failure's message. The value
// is what evaluating the text's tree gives, whichever way it is computed: a text that comes
// again is kept parsed (a bounded number of texts per thread), a text met once is not.
void EvaluateText(RmvValue &value, const QString &text);

// Reading text into a tree. Positions are 1-based and left after what was consumed. None of
// these throws; malformed input becomes ERROR tokens. Nesting deeper than MaxNesting levels
// (groups, lists, operators reading an operator as operand, references) gives an ERROR token
// and consumes the rest of the text.
inline constexpr int MaxNesting = 256;

std::unique_ptr<TExpression> ParseExpression(const QString &text);
std::unique_ptr<TExpression> ParseGroup(const QString &text, int &pos, bool opened);
std::unique_ptr<TToken> ParseTerm(const QString &text, int &pos, TokenTypes previous);
std::unique_ptr<TToken> ParseNumber(const QString &text, int &pos);
std::unique_ptr<TToken> ParseWord(const QString &text, int &pos);
std::unique_ptr<TToken> ParseString(const QString &text, int &pos);
std::unique_ptr<TOperand> ParseOperator(const QString &text, int &pos);
std::unique_ptr<TMVSet> ParseList(const QString &text, QChar closing, int &pos);
std::unique_ptr<TMVSpec> ParseSpecToken(const QString &text, int &pos);
std::unique_ptr<TMVSpec> ParseSpecWithSample(const QString &text, int &pos, TSample *sample);
// The first reference in the text, or none; inBraces tells whether a "{" stands right
// before its "#" (the reference's InBraces is set likewise).
std::unique_ptr<TMVSpec> FindSpec(const QString &text, bool *inBraces);
std::unique_ptr<TToken> NewErrorToken();

// The first fault of a text as the parser reads it (an unknown character, an operator
// without its operand, two operands without an operator, an unclosed bracket or quote),
// with the position in the text (from 1) where it shows; none when the text reads cleanly.
// Values are not looked at: a condition that reads cleanly may still compare a text with
// a number.
struct TExpressionFault
{
    QString message;
    int position = 0;
    // "<message> at position <n>"
    QString text() const;
};
std::optional<TExpressionFault> FindExpressionFault(const QString &text);

// Messages of the errors this module adds to the language's own.
namespace mvexpr {
inline const char *const MissingOperator = "Missing operator";
inline const char *const MissingOperand = "Missing operand";
inline const char *const TypeMismatch = "Type mismatch";
inline const char *const DivisionByZero = "Division by zero";
inline const char *const IntegerOverflow = "Integer overflow";
inline const char *const NestedTooDeeply = "Expression nested too deeply";
inline const char *const ValueNestedTooDeeply = "Variable values nested too deeply";
inline const char *const QuotationMismatch = "Quotation (\") mismatch";
} // namespace mvexpr
