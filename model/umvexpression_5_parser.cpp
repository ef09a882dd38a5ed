// Reading expression text into the token tree. Reading and tree building are interleaved:
// every operator reads its right operand at once, and every finished term is placed into
// the enclosing group or list item.
#include "umvexpression_5.h"
#include "umvexpression_5_tree.h"

#include "mvtext.h"

#include <optional>
#include <string_view>

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool isWordChar(QChar c)
{
    return isLetter(c) || isDigit(c) || c == u'_';
}

// Blanks, tabs and line breaks separate terms.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The kinds after which a "-" is the minus operator rather than the sign of a number:
// what ends a complete operand. After any operator (".." included), "(", "[" or "," it is a
// sign. The group and the list pass RPAR once a term has been read.
bool endsOperand(TokenTypes kind)
{
    switch (kind) {
    case IntValue:
    case FloatValue:
    case VARIABLE:
    case ValList:
    case StrValue:
    case MVSpec:
    case RPAR:
    case BOOL:
    case Expr:
        return true;
    default:
        return false;
    }
}

// Token texts that need no allocation of their own: every text of one ASCII character,
// every number of two or three digits, the two-character operators and the keywords as
// usually written, held in static storage (a QString over them is never freed, and copying
// it costs nothing).
struct TStaticTexts
{
    char16_t ascii[128];
    char16_t twoDigits[100][2];
    char16_t threeDigits[1000][3];
    constexpr TStaticTexts() : ascii(), twoDigits(), threeDigits()
    {
        for (int i = 0; i < 128; ++i)
            ascii[i] = char16_t(i);
        for (int i = 0; i < 100; ++i) {
            twoDigits[i][0] = char16_t(u'0' + i / 10);
            twoDigits[i][1] = char16_t(u'0' + i % 10);
        }
        for (int i = 0; i < 1000; ++i) {
            threeDigits[i][0] = char16_t(u'0' + i / 100);
            threeDigits[i][1] = char16_t(u'0' + i / 10 % 10);
            threeDigits[i][2] = char16_t(u'0' + i % 10);
        }
    }
};
constexpr TStaticTexts kStaticTexts;

constexpr std::u16string_view kKnownTexts[] = {
    u"!=",   u"->",    u"..",    u"<=",   u"<>",   u">=",  u"||", u"and",  u"AND",  u"or",
    u"OR",   u"not",   u"NOT",   u"in",   u"IN",   u"if",  u"IF", u"else", u"ELSE", u"true",
    u"TRUE", u"false", u"FALSE", u"null", u"NULL", u"And", u"Or", u"Not",
};

// Up to eight ASCII characters as one number, for comparing short texts at once; 0 for
// anything else.
constexpr quint64 shortKey(const char16_t *chars, size_t size)
{
    if (size == 0 || size > 8)
        return 0;
    quint64 key = 0;
    for (size_t i = 0; i < size; ++i) {
        if (chars[i] == 0 || chars[i] >= 128)
            return 0;
        key = key << 8 | chars[i];
    }
    return key;
}

struct TKnownKeys
{
    quint64 keys[std::size(kKnownTexts)];
    constexpr TKnownKeys() : keys()
    {
        for (size_t i = 0; i < std::size(kKnownTexts); ++i)
            keys[i] = shortKey(kKnownTexts[i].data(), kKnownTexts[i].size());
    }
};
constexpr TKnownKeys kKnownKeys;

QString staticText(const char16_t *chars, qsizetype size)
{
    return QString::fromRawData(reinterpret_cast<const QChar *>(chars), size);
}

// A word's keyword in any case (ASCII letters only, as the language knows them), or tkNull.
bool spells(QStringView word, std::u16string_view upper)
{
    if (size_t(word.size()) != upper.size())
        return false;
    for (size_t i = 0; i < upper.size(); ++i) {
        char16_t c = word[qsizetype(i)].unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        if (c != upper[i])
            return false;
    }
    return true;
}

TokenTypes keywordOf(QStringView word)
{
    switch (word.size()) {
    case 2:
        return spells(word, u"IN")   ? TIN
               : spells(word, u"OR") ? TOR
               : spells(word, u"IF") ? TIF
                                     : tkNull;
    case 3:
        return spells(word, u"AND") ? TAND : spells(word, u"NOT") ? TNOT : tkNull;
    case 4:
        return spells(word, u"ELSE") ? TELSE : tkNull;
    default:
        return tkNull;
    }
}

} // namespace

QString mvexpr::TextSpan(const QString &text, int from, int to)
{
    // Clipped to the text as mid() clips: a list left open spans one past the end.
    const QStringView view = QStringView(text).mid(from - 1, to - from);
    const qsizetype size = view.size();
    const auto *chars = reinterpret_cast<const char16_t *>(view.data());
    if (size == 1 && chars[0] < 128)
        return staticText(&kStaticTexts.ascii[chars[0]], 1);
    if (size >= 2 && size <= 5) {
        if (isDigit(view[0])) {
            int n = 0;
            for (qsizetype i = 0; i < size; ++i) {
                if (!isDigit(view[i]))
                    return text.mid(from - 1, to - from);
                n = n * 10 + (chars[i] - u'0');
            }
            if (size == 2)
                return staticText(kStaticTexts.twoDigits[n], 2);
            if (size == 3)
                return staticText(kStaticTexts.threeDigits[n], 3);
            return text.mid(from - 1, to - from);
        }
        if (const quint64 key = shortKey(chars, size_t(size)))
            for (size_t i = 0; i < std::size(kKnownTexts); ++i)
                if (kKnownKeys.keys[i] == key)
                    return staticText(kKnownTexts[i].data(), size);
    }
    return text.mid(from - 1, to - from);
}

namespace {

// A character an operator starts with; "-" also starts a negative number.
bool startsOperator(char16_t c)
{
    // One bit per ASCII character, tested at once.
    constexpr auto bits = [](int half) {
        quint64 mask = 0;
        for (const char16_t o : std::u16string_view(u"!&*+./:<=>~|"))
            if (o / 64 == half)
                mask |= quint64(1) << (o % 64);
        return mask;
    };
    constexpr quint64 kLow = bits(0);
    constexpr quint64 kHigh = bits(1);
    return c < 64 ? (kLow >> c) & 1 : c < 128 && ((kHigh >> (c - 64)) & 1);
}

// The operator written at c (n the character after it) and the characters it takes: one,
// or two for "!=", "->", "..", "<=", "<>", ">=" and "||". tkNull for ":", a lone "." and
// anything else, which read as operators that compute nothing.
TokenTypes operatorAt(char16_t c, char16_t n, int &width)
{
    struct TTwo
    {
        char16_t first, second;
        TokenTypes kind;
    };
    static constexpr TTwo kTwoCharacters[] = {
        {u'!', u'=', NE}, {u'-', u'>', TIF}, {u'.', u'.', RANGE}, {u'<', u'=', LE},
        {u'<', u'>', NE}, {u'>', u'=', GE},  {u'|', u'|', TELSE},
    };
    for (const TTwo &two : kTwoCharacters) {
        if (two.first == c && two.second == n) {
            width = 2;
            return two.kind;
        }
    }
    width = 1;
    switch (c) {
    case u'!':
        return TNOT;
    case u'&':
        return TAND;
    case u'*':
        return MULTIPLE;
    case u'+':
        return PLUS;
    case u'-':
        return MINUS;
    case u'/':
        return DIVIDE;
    case u'<':
        return LT;
    case u'=':
        return EQ;
    case u'>':
        return GT;
    case u'|':
        return TOR;
    case u'~':
        return TIN;
    default: // ":", a lone "." and anything else: no operator
        return tkNull;
    }
}

class TReader
{
public:
    explicit TReader(const QString &text) : mText(text), mLen(int(text.size())) {}

    bool tooDeep() const { return mTooDeep; }
    // Where the first "(" that is never closed stands; 0 when every one is.
    int unclosed() const { return mUnclosed; }

    TExpression *group(int &pos, bool opened);
    TToken *term(int &pos, TokenTypes previous);
    TToken *termAt(int &pos, TokenTypes previous);
    TToken *number(int &pos);
    TToken *word(int &pos);
    TToken *string(int &pos);
    TOperand *oper(int &pos);
    TMVSet *list(QChar closing, int &pos);
    TMVSpec *spec(int &pos);

private:
    // One level of nesting for as long as it lives.
    struct TNest
    {
        explicit TNest(TReader &r) : reader(r), ok(++r.mDepth <= MaxNesting) {}
        ~TNest() { --reader.mDepth; }
        TReader &reader;
        bool ok;
    };

    bool within(int pos) const { return pos >= 1 && pos <= mLen; }
    QChar at(int pos) const { return within(pos) ? mText.at(pos - 1) : QChar(); }
    QString span(int from, int to) const { return mvexpr::TextSpan(mText, from, to); }
    TToken *tooDeepError(int &pos);
    // A character that cannot stand where it is.
    static TToken *errorAt(int pos)
    {
        auto *t = new TToken(ERROR, QString());
        t->Position = pos;
        return t;
    }
    TToken *specPart(int &pos);
    void attachOperand(TOperand *op, TToken *operand);
    void readSpecNumber(TMVSpec *spec, int &pos, bool caret);

    const QString &mText;
    const int mLen;
    int mDepth = 0;
    bool mTooDeep = false;
    int mUnclosed = 0;
};

TToken *TReader::tooDeepError(int &pos)
{
    // Give up on the rest of the text: every loop above ends at once.
    mTooDeep = true;
    pos = mLen + 1;
    return new TToken(ERROR, QString::fromLatin1(mvexpr::NestedTooDeeply));
}

TExpression *TReader::group(int &pos, bool opened)
{
    auto *g = new TExpression;
    const int start = pos;
    if (opened)
        ++pos;
    // The tree is built here and given to the group once read: what the group's own
    // Insert does term by term, without taking the root out and putting it back each time.
    std::unique_ptr<TToken> root;
    const auto insert = [g, &root](TToken *t) {
        g->LastType = t->TokenType;
        root.reset(mvexpr::PlaceTerm(root.release(), t));
    };
    TokenTypes previous = tkNull;
    bool closed = false;
    while (within(pos)) {
        const QChar c = at(pos);
        if (isBlank(c)) {
            ++pos;
            continue;
        }
        if (c == u')') {
            if (!opened)
                insert(errorAt(pos));
            closed = true;
            ++pos;
            break;
        }
        if (c == u',') {
            insert(errorAt(pos));
            ++pos;
            break;
        }
        insert(term(pos, previous));
        previous = RPAR;
    }
    if (root)
        g->SetRight(root.release());
    if (opened && !closed && mUnclosed == 0)
        mUnclosed = start;
    g->Text = span(start, pos);
    return g;
}

TToken *TReader::term(int &pos, TokenTypes previous)
{
    while (within(pos) && isBlank(at(pos)))
        ++pos;
    const int start = pos;
    TToken *t = termAt(pos, previous);
    if (t && t->Position == 0)
        t->Position = start;
    return t;
}

TToken *TReader::termAt(int &pos, TokenTypes previous)
{
    if (!within(pos))
        return new TToken(tkNull, QString());
    const QChar c = at(pos);
    switch (c.unicode()) {
    case u'"':
        return string(pos);
    case u'#': {
        TNest nest(*this);
        return nest.ok ? spec(pos) : tooDeepError(pos);
    }
    case u'(': {
        TNest nest(*this);
        return nest.ok ? group(pos, true) : tooDeepError(pos);
    }
    case u'[': {
        TNest nest(*this);
        return nest.ok ? list(u']', pos) : tooDeepError(pos);
    }
    case u',':
        ++pos;
        return new TToken(COMMA, QStringLiteral(","));
    case u'-':
        if (isDigit(at(pos + 1)) && !endsOperand(previous))
            return number(pos);
        return oper(pos);
    default:
        break;
    }
    if (startsOperator(c.unicode()))
        return oper(pos);
    if (isDigit(c))
        return number(pos);
    if (isLetter(c))
        return word(pos);
    ++pos;
    return new TToken(ERROR, QString(c));
}

TToken *TReader::number(int &pos)
{
    const int start = pos;
    if (at(pos) == u'-')
        ++pos;
    while (isDigit(at(pos)))
        ++pos;
    return new TToken(IntValue, span(start, pos));
}

TToken *TReader::word(int &pos)
{
    const int start = pos;
    while (isWordChar(at(pos)))
        ++pos;
    QString w = span(start, pos);
    const TokenTypes keyword = keywordOf(w);
    if (keyword != tkNull) {
        auto *op = new TOperand;
        op->TokenType = keyword;
        op->Text = w;
        TNest nest(*this);
        attachOperand(op, nest.ok ? term(pos, keyword) : tooDeepError(pos));
        return op;
    }
    const bool isTrue = spells(w, u"TRUE");
    if (isTrue || spells(w, u"FALSE")) {
        auto *b = new TToken(BOOL, w);
        b->Value.Kind = BOOL;
        b->Value.BoolVal = isTrue;
        return b;
    }
    if (spells(w, u"NULL"))
        return new TToken(tkNull, w);
    auto *v = new TmvVar;
    v->Text = std::move(w);
    return v;
}

TToken *TReader::string(int &pos)
{
    int i = pos + 1;
    while (within(i)) {
        const QChar c = at(i);
        if (c == u'\\') {
            i += 2; // the next character cannot end the text
            continue;
        }
        if (c == u'"')
            break;
        ++i;
    }
    if (!within(i)) {
        pos = mLen + 1;
        return new TToken(ERROR, QString::fromLatin1(mvexpr::QuotationMismatch));
    }
    auto *t = new TToken(StrValue, span(pos + 1, i));
    pos = i + 1;
    return t;
}

void TReader::attachOperand(TOperand *op, TToken *operand)
{
    // An item separator cannot be an operand.
    if (operand->TokenType == COMMA)
        operand->TokenType = ERROR;
    // The operand becomes the right side whatever it is: a prefix operator read as operand
    // keeps its prefix meaning ("!!TRUE", "NOT NOT a") and never takes the operator in.
    op->SetRight(operand);
}

TOperand *TReader::oper(int &pos)
{
    int width = 1;
    const TokenTypes kind = operatorAt(at(pos).unicode(), at(pos + 1).unicode(), width);
    auto *op = new TOperand;
    op->TokenType = kind;
    op->Text = span(pos, pos + width);
    pos += width;
    TNest nest(*this);
    attachOperand(op, nest.ok ? term(pos, kind) : tooDeepError(pos));
    return op;
}

TMVSet *TReader::list(QChar closing, int &pos)
{
    auto *l = new TMVSet;
    const int start = pos;
    ++pos;
    TToken *current = nullptr;
    TokenTypes previous = COMMA;
    while (within(pos)) {
        const QChar c = at(pos);
        if (isBlank(c)) {
            ++pos;
            continue;
        }
        if (c == u']' || c == closing) {
            ++pos;
            l->Text = span(start, pos);
            if (current)
                l->Insert(current, false);
            return l;
        }
        TToken *t = term(pos, previous);
        if (t->TokenType == COMMA) {
            delete t;
            if (current)
                l->Insert(current, false);
            current = nullptr;
            previous = COMMA;
            continue;
        }
        // An item is built like a group's tree, except that a parenthesised item stays a
        // closed operand.
        current = mvexpr::PlaceTerm(current, t);
        previous = RPAR;
    }
    delete current;
    l->TokenType = ERROR;
    l->Text = span(start, pos);
    return l;
}

void TReader::readSpecNumber(TMVSpec *spec, int &pos, bool caret)
{
    ++pos;
    std::unique_ptr<TToken> n(number(pos));
    const auto v = mv::TryStrToInt(n->Text);
    if (!v) {
        if (spec->ErrorText.isEmpty())
            spec->ErrorText = mvexpr::NotAnInteger(n->Text);
        return;
    }
    if (caret)
        spec->CaretText = QString::number(*v);
    else
        spec->ColonNumber = *v;
}

TToken *TReader::specPart(int &pos)
{
    ++pos; // over "$" or "@"
    if (!within(pos))
        return new TToken(tkNull, QString());
    const QChar c = at(pos);
    if (c == u'#' || c == u'(' || c == u'[') {
        TNest nest(*this);
        if (!nest.ok)
            return tooDeepError(pos);
        if (c == u'#')
            return spec(pos);
        if (c == u'(')
            return group(pos, true);
        return list(u']', pos);
    }
    if (c == u'*' || c == u'?' || c == u'_') {
        ++pos;
        return new TToken(StrValue, QString(c));
    }
    if (isDigit(c))
        return number(pos);
    return NewErrorToken().release();
}

TMVSpec *TReader::spec(int &pos)
{
    auto *sp = new TMVSpec;
    const int start = pos;
    ++pos;

    TToken *head = nullptr;
    if (!within(pos)) {
        head = NewErrorToken().release();
    } else {
        const QChar c = at(pos);
        if (c == u'*') {
            ++pos;
            head = new TToken(StrValue, QStringLiteral("*"));
        } else if (isDigit(c)) {
            head = number(pos);
        } else if (isLetter(c)) {
            head = word(pos);
        } else if (c == u'~') {
            ++pos;
            if (isDigit(at(pos))) {
                head = number(pos);
                head->TokenType = TCodevalue;
            } else {
                head = NewErrorToken().release();
            }
        } else {
            head = NewErrorToken().release();
        }
    }
    sp->Head = head;
    head->SetParent(sp);

    bool wildcard = false;
    while (within(pos)) {
        const QChar c = at(pos);
        if (c == u'$') {
            TToken *part = specPart(pos);
            part->SetParent(sp);
            wildcard = wildcard || part->Text == u"?";
            sp->Items.emplace_back(part);
        } else if (c == u'@') {
            TToken *part = specPart(pos);
            part->SetParent(sp);
            delete sp->At;
            sp->At = part;
        } else if (c == u':') {
            readSpecNumber(sp, pos, false);
        } else if (c == u'^') {
            readSpecNumber(sp, pos, true);
        } else {
            break;
        }
    }
    if ((wildcard || (sp->At && sp->At->Text == u"?")) && at(pos) == u'(') {
        TNest nest(*this);
        if (nest.ok) {
            sp->Args = list(u')', pos);
            sp->Args->SetParent(sp);
        } else {
            delete tooDeepError(pos);
        }
    }
    sp->Text = span(start, pos);
    return sp;
}

TToken *deepErrorToken()
{
    return new TToken(ERROR, QString::fromLatin1(mvexpr::NestedTooDeeply));
}

// Replaces what a reader built when the text nested too deeply: only the error stands.
std::unique_ptr<TExpression> finishGroup(const TReader &reader, TExpression *g)
{
    std::unique_ptr<TExpression> result(g);
    if (reader.tooDeep()) {
        auto replaced = std::make_unique<TExpression>();
        replaced->Text = g->Text;
        replaced->Insert(deepErrorToken());
        result = std::move(replaced);
    }
    return result;
}

std::unique_ptr<TToken> finishToken(const TReader &reader, TToken *t)
{
    std::unique_ptr<TToken> result(t);
    if (reader.tooDeep())
        result.reset(deepErrorToken());
    return result;
}

std::unique_ptr<TMVSpec> finishSpec(const TReader &reader, TMVSpec *spec)
{
    std::unique_ptr<TMVSpec> result(spec);
    if (reader.tooDeep())
        result->ErrorText = QString::fromLatin1(mvexpr::NestedTooDeeply);
    return result;
}

} // namespace

std::unique_ptr<TExpression> ParseExpression(const QString &text)
{
    int pos = 1;
    return ParseGroup(text, pos, false);
}

std::unique_ptr<TExpression> ParseGroup(const QString &text, int &pos, bool opened)
{
    TReader reader(text);
    return finishGroup(reader, reader.group(pos, opened));
}

std::unique_ptr<TToken> ParseTerm(const QString &text, int &pos, TokenTypes previous)
{
    TReader reader(text);
    return finishToken(reader, reader.term(pos, previous));
}

std::unique_ptr<TToken> ParseNumber(const QString &text, int &pos)
{
    TReader reader(text);
    return std::unique_ptr<TToken>(reader.number(pos));
}

std::unique_ptr<TToken> ParseWord(const QString &text, int &pos)
{
    TReader reader(text);
    return finishToken(reader, reader.word(pos));
}

std::unique_ptr<TToken> ParseString(const QString &text, int &pos)
{
    TReader reader(text);
    return std::unique_ptr<TToken>(reader.string(pos));
}

std::unique_ptr<TOperand> ParseOperator(const QString &text, int &pos)
{
    TReader reader(text);
    std::unique_ptr<TOperand> op(reader.oper(pos));
    if (reader.tooDeep()) {
        op->SetRight(nullptr);
        op->TokenType = ERROR;
        op->Text = QString::fromLatin1(mvexpr::NestedTooDeeply);
    }
    return op;
}

std::unique_ptr<TMVSet> ParseList(const QString &text, QChar closing, int &pos)
{
    TReader reader(text);
    std::unique_ptr<TMVSet> l(reader.list(closing, pos));
    if (reader.tooDeep()) {
        l->Items.clear();
        l->TokenType = ERROR;
        l->Text = QString::fromLatin1(mvexpr::NestedTooDeeply);
    }
    return l;
}

std::unique_ptr<TMVSpec> ParseSpecToken(const QString &text, int &pos)
{
    TReader reader(text);
    return finishSpec(reader, reader.spec(pos));
}

std::unique_ptr<TMVSpec> ParseSpecWithSample(const QString &text, int &pos, TSample *sample)
{
    std::unique_ptr<TMVSpec> spec = ParseSpecToken(text, pos);
    spec->SetSample(sample);
    return spec;
}

std::unique_ptr<TMVSpec> FindSpec(const QString &text, bool *inBraces)
{
    const qsizetype at = text.indexOf(u'#');
    if (at < 0)
        return nullptr;
    const bool braced = at > 0 && text.at(at - 1) == u'{';
    if (inBraces)
        *inBraces = braced;
    int pos = int(at) + 1;
    std::unique_ptr<TMVSpec> spec = ParseSpecToken(text, pos);
    spec->InBraces = braced;
    return spec;
}

std::unique_ptr<TToken> NewErrorToken()
{
    return std::make_unique<TToken>(ERROR, QStringLiteral("ERR"));
}

// ---------------------------------------------------------------- faults

QString TExpressionFault::text() const
{
    return message + QStringLiteral(" at position ") + QString::number(position);
}

namespace {

// What an error token stands for, in words.
QString errorMessage(const TToken &t, const QString &text, int position)
{
    for (const char *known :
         {mvexpr::MissingOperator, mvexpr::NestedTooDeeply, mvexpr::QuotationMismatch})
        if (t.Text == QLatin1String(known))
            return t.Text;
    if (dynamic_cast<const TMVSet *>(&t))
        return QStringLiteral("Missing \"]\"");
    const QString shown =
        position >= 1 && position <= text.size() ? text.mid(position - 1, 1) : t.Text;
    return QStringLiteral("Unexpected \"") + shown + QLatin1Char('"');
}

// The fault a token itself shows, if any.
std::optional<TExpressionFault> faultOf(TToken &t, const QString &text)
{
    if (t.TokenType == ERROR) {
        // Two operands without an operator: the error sits between them, at the second.
        int position = t.Position;
        if (position == 0 && t.Right)
            position = t.Right->Position;
        return TExpressionFault{errorMessage(t, text, position), position};
    }
    if (auto *spec = dynamic_cast<TMVSpec *>(&t); spec && !spec->ErrorText.isEmpty())
        return TExpressionFault{spec->ErrorText, t.Position};
    if (t.AsOperand()) {
        // Reading past the end gives an empty token where the operand should be.
        const auto missing = [](const TToken *x) { return !x || x->TokenType == tkNull; };
        const bool prefix = t.TokenType == TNOT || t.TokenType == MINUS;
        if (t.TokenType != tkNull && t.TokenType != TELSE
            && (missing(t.Right) || (missing(t.Left) && !prefix)))
            return TExpressionFault{QString::fromLatin1(mvexpr::MissingOperand), t.Position};
    }
    return std::nullopt;
}

} // namespace

std::optional<TExpressionFault> FindExpressionFault(const QString &text)
{
    TReader reader(text);
    int pos = 1;
    const std::unique_ptr<TExpression> tree = finishGroup(reader, reader.group(pos, false));
    std::optional<TExpressionFault> first;
    auto keep = [&first](const TExpressionFault &f) {
        if (!first || f.position < first->position)
            first = f;
    };
    if (reader.unclosed() > 0)
        keep({QStringLiteral("Missing \")\""), reader.unclosed()});
    // Iteratively: a long chain of operators is a deep tree.
    std::vector<TToken *> todo{tree.get()};
    std::vector<TToken *> owned;
    while (!todo.empty()) {
        TToken *t = todo.back();
        todo.pop_back();
        if (const std::optional<TExpressionFault> f = faultOf(*t, text))
            keep(*f);
        for (TToken *child : {static_cast<TToken *>(t->Left), static_cast<TToken *>(t->Right)})
            if (child)
                todo.push_back(child);
        owned.clear();
        t->CollectOwned(owned);
        for (TToken *o : owned)
            if (o)
                todo.push_back(o);
    }
    return first;
}

// ---------------------------------------------------------------- texts not kept

namespace {

// The plain part of the language read into a small array instead of tokens: the same
// reading and the same placing of terms as above (see TReader and PlaceTerm), giving up at
// the first thing outside that part. A text evaluated once costs no token made and freed.
class TQuickReader
{
public:
    enum TClass : quint8 { Integer, Truth, Name, Group, Operator };
    struct TNode
    {
        TClass cls;
        TokenTypes kind; // an operator's kind
        int left;        // operands (-1: none); a group's root is right
        int right;
        int from; // the text, from 1, and where it ends (excluded)
        int to;
        qint32 number; // an integer's value, a truth value's 0 or 1
    };
    // Longer texts and deeper nesting go the usual way, which needs no deep stack.
    static constexpr int kMaxNodes = 128;
    static constexpr int kMaxDepth = 32;

    explicit TQuickReader(const QString &text)
        : mText(text), mChars(reinterpret_cast<const char16_t *>(text.constData())),
          mLen(int(text.size()))
    {}

    // The root's node, or -1 when the text is outside the plain part.
    int read()
    {
        int pos = 1;
        return group(pos, false);
    }

    TNode nodes[kMaxNodes];

private:
    char16_t at(int pos) const { return pos >= 1 && pos <= mLen ? mChars[pos - 1] : 0; }
    bool isDigitAt(int pos) const { return at(pos) >= u'0' && at(pos) <= u'9'; }

    int add(TClass cls, TokenTypes kind, int from, int to)
    {
        if (mCount == kMaxNodes)
            return -1;
        nodes[mCount] = TNode{cls, kind, -1, -1, from, to, 0};
        return mCount++;
    }

    bool isOperator(int n) const { return n >= 0 && nodes[n].cls == Operator; }

    // PlaceTerm for the plain part: an operator read where an operand was expected must be
    // a prefix one, and a term after a complete operand must be a binary operator.
    int place(int root, int term)
    {
        if (term < 0)
            return -1;
        if (root < 0) {
            if (isOperator(term) && nodes[term].kind != TNOT && nodes[term].kind != MINUS)
                return -1; // a binary operator without its left operand
            return term;
        }
        if (!isOperator(term) || nodes[term].kind == TNOT)
            return -1; // two operands without an operator
        const int prec = mvexpr::kPrecedences[nodes[term].kind];
        if (isOperator(root) && prec > mvexpr::kPrecedences[nodes[root].kind]) {
            int node = root;
            while (isOperator(nodes[node].right)
                   && prec > mvexpr::kPrecedences[nodes[nodes[node].right].kind])
                node = nodes[node].right;
            nodes[term].left = nodes[node].right;
            nodes[node].right = term;
            return root;
        }
        nodes[term].left = root;
        return term;
    }

    int group(int &pos, bool opened)
    {
        if (++mDepth > kMaxDepth)
            return -1;
        const int start = pos;
        if (opened)
            ++pos;
        int root = -1;
        bool closed = false;
        while (pos <= mLen) {
            const char16_t c = at(pos);
            if (isBlank(QChar(c))) {
                ++pos;
                continue;
            }
            if (c == u')') {
                if (!opened)
                    return -1;
                closed = true;
                ++pos;
                break;
            }
            root = place(root, term(pos, root < 0 ? tkNull : RPAR));
            if (root < 0)
                return -1;
        }
        --mDepth;
        if ((opened && !closed) || root < 0)
            return -1;
        const int g = add(Group, Expr, start, pos);
        if (g >= 0)
            nodes[g].right = root;
        return g;
    }

    int term(int &pos, TokenTypes previous)
    {
        while (pos <= mLen && isBlank(QChar(at(pos))))
            ++pos;
        if (pos > mLen)
            return -1; // an operand missing at the end
        const char16_t c = at(pos);
        switch (c) {
        case u'(':
            return group(pos, true);
        case u'-':
            if (isDigitAt(pos + 1) && !endsOperand(previous))
                return number(pos);
            return oper(pos);
        default:
            break;
        }
        if (startsOperator(c))
            return oper(pos);
        if (c >= u'0' && c <= u'9')
            return number(pos);
        if (isLetter(QChar(c)))
            return word(pos);
        return -1;
    }

    int number(int &pos)
    {
        const int start = pos;
        if (at(pos) == u'-')
            ++pos;
        qint32 v = 0;
        int digits = 0;
        for (; isDigitAt(pos); ++pos, ++digits)
            v = v * 10 + qint32(at(pos) - u'0');
        // Nine digits always fit; longer numbers may not, which the usual way reports.
        if (digits > 9)
            return -1;
        const int n = add(Integer, IntValue, start, pos);
        if (n >= 0)
            nodes[n].number = at(start) == u'-' ? -v : v;
        return n;
    }

    int word(int &pos)
    {
        const int start = pos;
        while (isWordChar(QChar(at(pos))))
            ++pos;
        const QStringView w = QStringView(mText).mid(start - 1, pos - start);
        const TokenTypes keyword = keywordOf(w);
        if (keyword == TAND || keyword == TOR || keyword == TNOT)
            return operand(add(Operator, keyword, start, pos), pos);
        if (keyword != tkNull)
            return -1; // IN, IF, ELSE
        const bool isTrue = spells(w, u"TRUE");
        if (isTrue || spells(w, u"FALSE")) {
            const int n = add(Truth, BOOL, start, pos);
            if (n >= 0)
                nodes[n].number = isTrue;
            return n;
        }
        if (spells(w, u"NULL"))
            return -1;
        return add(Name, VARIABLE, start, pos);
    }

    int oper(int &pos)
    {
        int width = 1;
        const TokenTypes kind = operatorAt(at(pos), at(pos + 1), width);
        switch (kind) {
        case tkNull:
        case TIF:
        case TELSE:
        case RANGE:
        case TIN:
            return -1;
        default:
            break;
        }
        const int op = add(Operator, kind, pos, pos + width);
        pos += width;
        return operand(op, pos);
    }

    // An operator reads its right operand at once; an operator read there must be a prefix
    // one (a binary one would miss its left operand).
    int operand(int op, int &pos)
    {
        if (op < 0 || ++mDepth > kMaxDepth)
            return -1;
        const int right = term(pos, nodes[op].kind);
        --mDepth;
        if (right < 0
            || (isOperator(right) && nodes[right].kind != TNOT && nodes[right].kind != MINUS))
            return -1;
        nodes[op].right = right;
        return op;
    }

    const QString &mText;
    const char16_t *mChars;
    const int mLen;
    int mCount = 0;
    int mDepth = 0;
};

// Evaluates what a tree of the same shape would: operands from left to right, then the
// operator's rule; a group takes its root's value as it is.
class TQuickEvaluator
{
public:
    TQuickEvaluator(const QString &text, const TQuickReader &reader)
        : mText(text), mNodes(reader.nodes)
    {}

    void evaluate(int n, RmvValue &value)
    {
        const TQuickReader::TNode &node = mNodes[n];
        switch (node.cls) {
        case TQuickReader::Integer:
            value.Kind = IntValue;
            value.IntVal = node.number;
            return;
        case TQuickReader::Truth:
            // A truth token's value keeps its text, as the token's own evaluation gives.
            value.Kind = BOOL;
            value.BoolVal = node.number != 0;
            value.StrVal = mvexpr::TextSpan(mText, node.from, node.to);
            return;
        case TQuickReader::Name:
            name(node, value);
            return;
        case TQuickReader::Group:
            evaluate(node.right, value);
            return;
        case TQuickReader::Operator:
            break;
        }
        RmvValue l;
        RmvValue r;
        if (node.left >= 0)
            evaluate(node.left, l);
        evaluate(node.right, r);
        const RmvValue *lp = node.left >= 0 ? &l : nullptr;
        qint32 quick = 0;
        const TokenTypes quickKind = mvexpr::QuickResultOf(node.kind, lp, &r, quick);
        if (!mvexpr::SetQuick(value, quickKind, quick))
            mvexpr::ApplyRule(node.kind, lp, &r, value);
    }

private:
    void name(const TQuickReader::TNode &node, RmvValue &value)
    {
        // One variable token for the whole text, given to the handler name by name.
        if (!mVariable)
            mVariable.emplace();
        TmvVar &v = *mVariable;
        const char16_t first = mText.at(node.from - 1).unicode();
        // A one-letter name's text is copied from a table rather than made: a text just
        // made is read back as wider words than it was written in, which waits for the
        // writes to finish.
        if (node.to - node.from == 1 && first < 128)
            v.Text = asciiTexts().texts[first];
        else
            v.Text = mvexpr::TextSpan(mText, node.from, node.to);
        v.Position = node.from;
        v.Evaluate();
        const RmvValue &got = v.Value;
        // An integer, the usual value, field by field and with its kind written as a
        // constant, for the same reason.
        if (got.Kind == IntValue && got.StrVal.isNull() && got.Ranges.isEmpty()
            && got.FloatVal == 0.0 && !got.BoolVal && got.RangeVal == TIntRange()) {
            value.Kind = IntValue;
            value.IntVal = got.IntVal;
            return;
        }
        value = std::move(v.Value);
    }

    struct TAsciiTexts
    {
        QString texts[128];
        TAsciiTexts()
        {
            for (int i = 0; i < 128; ++i)
                texts[i] = staticText(&kStaticTexts.ascii[i], 1);
        }
    };
    static const TAsciiTexts &asciiTexts()
    {
        static const TAsciiTexts texts;
        return texts;
    }

    const QString &mText;
    const TQuickReader::TNode *mNodes;
    std::optional<TmvVar> mVariable;
};

} // namespace

bool mvexpr::QuickEvaluate(const QString &text, RmvValue &value)
{
    TQuickReader reader(text);
    const int root = reader.read();
    if (root < 0)
        return false;
    RmvValue v;
    TQuickEvaluator(text, reader).evaluate(root, v);
    value = std::move(v);
    return true;
}
