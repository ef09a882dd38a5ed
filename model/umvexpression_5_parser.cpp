// Reading expression text into the token tree. Reading and tree building are interleaved:
// every operator reads its right operand at once, and every finished term is placed into
// the enclosing group or list item.
#include "umvexpression_5.h"
#include "umvexpression_5_tree.h"

#include "mvtext.h"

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
// the two-character operators and the keywords as usually written, held in static storage
// (a QString over them is never freed, and copying it costs nothing).
struct TStaticTexts
{
    char16_t ascii[128];
    constexpr TStaticTexts() : ascii()
    {
        for (int i = 0; i < 128; ++i)
            ascii[i] = char16_t(i);
    }
};
constexpr TStaticTexts kStaticTexts;

constexpr std::u16string_view kKnownTexts[] = {
    u"!=",   u"->",    u"..",    u"<=",   u"<>",   u">=",  u"||", u"and",  u"AND",  u"or",
    u"OR",   u"not",   u"NOT",   u"in",   u"IN",   u"if",  u"IF", u"else", u"ELSE", u"true",
    u"TRUE", u"false", u"FALSE", u"null", u"NULL", u"And", u"Or", u"Not",
};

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
    QString span(int from, int to) const
    {
        // Clipped to the text as mid() clips: a list left open spans one past the end.
        const QStringView view = QStringView(mText).mid(from - 1, to - from);
        const qsizetype size = view.size();
        if (size == 1 && view[0].unicode() < 128)
            return staticText(&kStaticTexts.ascii[view[0].unicode()], 1);
        // Groups and numbers are never among the known texts.
        if (size >= 2 && size <= 5 && view[0] != u'(' && !isDigit(view[0]))
            for (const std::u16string_view known : kKnownTexts)
                if (QStringView(known) == view)
                    return staticText(known.data(), size);
        return mText.mid(from - 1, to - from);
    }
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
    case u'!':
    case u'&':
    case u'*':
    case u'+':
    case u'.':
    case u'/':
    case u':':
    case u'<':
    case u'=':
    case u'>':
    case u'~':
    case u'|':
        return oper(pos);
    default:
        break;
    }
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
    const QChar c = at(pos);
    const QChar n = at(pos + 1);
    TokenTypes kind = tkNull;
    int width = 1;
    switch (c.unicode()) {
    case u'!':
        if (n == u'=') {
            kind = NE;
            width = 2;
        } else {
            kind = TNOT;
        }
        break;
    case u'&':
        kind = TAND;
        break;
    case u'*':
        kind = MULTIPLE;
        break;
    case u'+':
        kind = PLUS;
        break;
    case u'-':
        if (n == u'>') {
            kind = TIF;
            width = 2;
        } else {
            kind = MINUS;
        }
        break;
    case u'.':
        if (n == u'.') {
            kind = RANGE;
            width = 2;
        }
        break;
    case u'/':
        kind = DIVIDE;
        break;
    case u'<':
        if (n == u'=') {
            kind = LE;
            width = 2;
        } else if (n == u'>') {
            kind = NE;
            width = 2;
        } else {
            kind = LT;
        }
        break;
    case u'=':
        kind = EQ;
        break;
    case u'>':
        if (n == u'=') {
            kind = GE;
            width = 2;
        } else {
            kind = GT;
        }
        break;
    case u'|':
        if (n == u'|') {
            kind = TELSE;
            width = 2;
        } else {
            kind = TOR;
        }
        break;
    case u'~':
        kind = TIN;
        break;
    default: // ":" and anything else: no operator
        break;
    }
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
