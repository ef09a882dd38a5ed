/*
 * Holds one questionnaire item's stored state and moves it to and from a row of the
 * question-definition dataset. Options live as "name=value" lines in a TQuestionLines list: reads
 * and writes by option index go through a name table built once, and the integer range options
 * fall back to expanding references and evaluating an expression. Loading runs LoadColumns and
 * then LinkFrames, reading through a TQuestionColumns set found once per dataset, and attaches
 * frames either as owned copies built from the row's columns or by id in the shared frames.
 * SaveToDataSet writes the same columns back, and a property table publishes fields, flags and
 * options by name.
 */
#include "uquestion_5.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvdataset.h"
#include "mvtext.h"
#include "mvwiretables.h"
#include "umvexpression_5.h"
#include "uquestion_5_frames.h"

#include <charconv>
#include <vector>

// Returns s unchanged when it fits, else its first n units, one fewer when that cut would fall
// inside a pair: with a pair at units 19 and 20 and n 20, unit 19 is a high half and unit 20 a low
// one, so 19 units come back.
QString CutToUnits(const QString &s, int n)
{
    if (s.size() <= n)
        return s;
    // Checked after the size test, so a non-empty text with n at or below 0 gives an empty text
    // and s.at(n - 1) is never read at -1; s.at(n) exists because s is longer than n.
    if (n <= 0)
        return QString();
    // Keep a surrogate pair whole: drop its first half rather than split it.
    if (s.at(n - 1).isHighSurrogate() && s.at(n).isLowSurrogate())
        --n;
    return s.left(n);
}

// ---------------------------------------------------------------- TQuestionLines

QString TQuestionLines::text() const
{
    // A list of one line gives that line alone, and an empty list gives an empty text.
    return lines.join(QStringLiteral("\r\n"));
}

void TQuestionLines::setText(const QString &text)
{
    lines = mv::SplitLines(text);
}

QString TQuestionLines::delimitedText() const
{
    return mv::TStringList(lines).delimitedText(delimiter, quoteChar);
}

void TQuestionLines::setDelimitedText(const QString &text)
{
    mv::TStringList l;
    // Only reading the delimited form uses strictDelimiter; writing it uses just the delimiter and
    // quote character.
    l.setDelimitedText(text, delimiter, quoteChar, strictDelimiter);
    lines = l.lines();
}

QString TQuestionLines::name(int i) const
{
    const QString &l = lines.at(i);
    // Uses the list's own separator, so a Validations line splits at a backslash and the others at
    // "=": "Title=Hello" gives the name "Title" and the value "Hello", while "Hello" gives "Hello"
    // and an empty value.
    const qsizetype p = l.indexOf(nameValueSeparator);
    return p < 0 ? l : l.left(p);
}

QString TQuestionLines::valueFromIndex(int i) const
{
    const QString &l = lines.at(i);
    const qsizetype p = l.indexOf(nameValueSeparator);
    // Only the first separator splits, so the value of "a=b=c" is "b=c".
    return p < 0 ? QString() : l.mid(p + 1);
}

// ---------------------------------------------------------------- TQuestion

TQuestion::TQuestion(const QString &projectId, int runtimeId)
    : ProjectID(CutToUnits(projectId, 20)), RuntimeID(runtimeId)
{}

// Defined here rather than in the header because destroying the unique_ptr members needs the
// complete types that the header only forward-declares.
TQuestion::~TQuestion() = default;

// bit may hold several bits: on sets all of them, and off clears all of them.
void TQuestion::SetFlag(int bit, bool on)
{
    if (on)
        Flags |= bit;
    else
        Flags &= ~bit;
}

namespace {

// mv::SameText on the name part of an option line (before its first separator, or the
// whole line), without cutting the name out of the line.
bool lineHasName(const QString &line, QChar separator, QStringView key)
{
    const qsizetype p = line.indexOf(separator);
    return mv::SameText(QStringView(line).left(p < 0 ? line.size() : p), key);
}

// "key=value" as one line: a line break inside a value would make a second, nameless
// line and lose the rest of the value on the next load.
QString optionLine(QStringView key, QStringView value)
{
    QString line;
    line.reserve(key.size() + 1 + value.size());
    line += key;
    line += QLatin1Char('=');
    // Most values hold no line break: they are not copied and searched three times.
    if (value.contains(u'\r') || value.contains(u'\n')) {
        QString v = value.toString();
        // CR LF pairs are replaced before lone CR and LF, so "a\r\nb" becomes "a b" with one
        // blank, not two.
        v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        v.replace(QChar(u'\r'), QChar(u' '));
        v.replace(QChar(u'\n'), QChar(u' '));
        line += v;
    } else {
        line += value;
    }
    return line;
}

// The first line of that name gets the value, else a line is appended. A line that holds
// exactly that already stays as it is: kinds set their sub-type several times over while a
// question is made and loaded.
void setOption(TQuestionLines &options, QStringView key, QStringView value)
{
    // Only the first line with the name is changed and any later ones stay; OptionByName also
    // reads the first, so a read after a write sees the written value.
    for (int i = 0; i < options.count(); ++i) {
        const QString &line = options[i];
        if (!lineHasName(line, options.nameValueSeparator, key))
            continue;
        const QStringView have(line);
        // A line is kept only when it is spelled exactly as optionLine would write it, with a
        // value free of line breaks; a matching line with any other spelling is rewritten in that
        // form.
        if (have.size() == key.size() + 1 + value.size() && have.startsWith(key)
            && have.at(key.size()) == u'=' && have.sliced(key.size() + 1) == value
            && !value.contains(u'\r') && !value.contains(u'\n'))
            return;
        options.lines[i] = optionLine(key, value);
        return;
    }
    // With no line of that name, the option goes at the end of the list.
    options.add(optionLine(key, value));
}

// The option names by index, made once: every option read and write asks for one.
const QString &optionKey(int index)
{
    // The table is filled on the first call only; the language runs the initialisation of a
    // function-local static once, even when first calls overlap.
    static const std::vector<QString> keys = [] {
        std::vector<QString> k;
        for (int i = 0; i < TextOptionsCount; ++i)
            k.push_back(TextOptionNameChecked(i));
        return k;
    }();
    static const QString none;
    // An index outside the table gives the empty name, which the callers take as "no option":
    // GetStrOption returns an empty text and the setters do nothing.
    return index >= 0 && index < int(keys.size()) ? keys[size_t(index)] : none;
}

} // namespace

QString TQuestion::OptionByName(const QString &key) const
{
    // A missing option and an option with an empty value both read as an empty text; the value is
    // trimmed, the stored line is not.
    for (int i = 0; i < Options.count(); ++i)
        if (lineHasName(Options[i], Options.nameValueSeparator, key))
            return mv::Trim(Options.valueFromIndex(i));
    return QString();
}

void TQuestion::SetOptionByName(const QString &key, const QString &value)
{
    setOption(Options, key, value);
}

QString TQuestion::GetStrOption(int index) const
{
    const QString &key = optionKey(index);
    return key.isEmpty() ? QString() : OptionByName(key);
}

void TQuestion::SetStrOption(int index, const QString &value)
{
    const QString &key = optionKey(index);
    if (!key.isEmpty())
        SetOptionByName(key, value);
}

// The buffer holds int's longest form, the 11 characters of -2147483648, so to_chars has room for
// any value: -42 is stored as key=-42.
void TQuestion::SetIntOption(int index, int value)
{
    const QString &key = optionKey(index);
    if (key.isEmpty())
        return;
    // The digits as QString::number writes them, without a string of their own.
    char digits[12];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    // to_chars writes only ASCII digits and a minus sign, so each char widens to one UTF-16 unit.
    char16_t text[12];
    const qsizetype size = written.ptr - digits;
    for (qsizetype i = 0; i < size; ++i)
        text[i] = char16_t(digits[i]);
    setOption(Options, key, QStringView(text, size));
}

TQuestion::TExpandReferencesFn &TQuestion::ExpandReferencesHook()
{
    static TExpandReferencesFn fn;
    return fn;
}

// The hook starts empty, and an empty hook leaves GetIntOption on EvaluateInteger.
TQuestion::TEvaluateIntegerFn &TQuestion::EvaluateIntegerHook()
{
    static TEvaluateIntegerFn fn;
    return fn;
}

std::optional<int> TQuestion::EvaluateInteger(const QString &text)
{
    RmvValue value;
    try {
        EvaluateText(value, text);
    } catch (const EMVError &) {
        return std::nullopt; // a number too large for 32 bits
    }
    // A result of any other kind gives none, the same as a failed evaluation.
    if (value.Kind == IntValue)
        return value.IntVal;
    return std::nullopt;
}

int TQuestion::GetIntOption(int index) const
{
    const QString text = GetStrOption(index);
    switch (index) {
    case opColumnNumber:
        // A missing or non-numeric column number reads as 2.
        return mv::TryStrToInt(text).value_or(2);
    case opSubType: {
        const int v = mv::TryStrToInt(text).value_or(0);
        // A missing or zero sub-type reads as the question's own QType.
        return v == 0 ? QType : v;
    }
    case opMinValue:
    case opMaxValue:
    case opStepValue:
    case opConstantSum:
    // A literal number is returned as written, even 0. Only an evaluated expression that fails or
    // yields 0 falls back to a default: 1 for the step, 100 for the constant sum, 0 otherwise.
    case opResidualCode: {
        const QString t = PreviewMode ? text : ExpandReferences(Sample, text);
        if (const auto v = mv::TryStrToInt(t))
            return *v;
        // In preview the references stay unexpanded, so a non-numeric text gives 0 for every one
        // of these options, the step and the constant sum included.
        if (PreviewMode)
            return 0;
        const TEvaluateIntegerFn &eval = EvaluateIntegerHook();
        const std::optional<int> v = eval ? eval(t) : EvaluateInteger(t);
        if (v && *v != 0)
            return *v;
        if (index == opStepValue)
            return 1;
        if (index == opConstantSum)
            return 100;
        return 0;
    }
    default:
        return mv::TryStrToInt(text).value_or(0);
    }
}

void TQuestion::SetQType(int kind)
{
    // Three families are stored as another kind: multiple choice becomes choice with the
    // multi-select flag set, constant sum becomes integer with that sub-type, and the three grids
    // become horizontal grid with the given kind as sub-type. Setting a plain kind later does not
    // clear the flag or the sub-type.
    switch (kind) {
    case qkMultipleChoice:
        QType = qkChoice;
        SetFlag(qfMultiSelect, true);
        break;
    case qkConstantSum:
        QType = qkInteger;
        SetIntOption(opSubType, qkConstantSum);
        break;
    case qkExclusiveGrid:
    case qkHorizontalGrid:
    case qkVerticalGrid:
        QType = qkHorizontalGrid;
        SetIntOption(opSubType, kind);
        break;
    default:
        QType = kind;
    }
}

TCodeFrame *TQuestion::BatteryFrame() const
{
    if (SharedFrames) {
        const int id = GetSyncB();
        // An id of 0 means no frame; otherwise the result is whatever the shared lookup finds. In
        // the base class, whose sync ids are 0, this always gives null.
        return id == 0 ? nullptr : qframes::Find(*SharedFrames, id);
    }
    return OwnBatteryFrame.get();
}

TCodeFrame *TQuestion::CodeFrame() const
{
    if (SharedFrames) {
        const int id = GetSyncC();
        return id == 0 ? nullptr : qframes::Find(*SharedFrames, id);
    }
    return OwnCodeFrame.get();
}

// ---------------------------------------------------------------- rows

namespace {
const wire::TQuestionsTable &QRow = wire::Questions;
} // namespace

// Each column is looked up once here; a column the dataset lacks stays null until need reaches it
// on some row.
TQuestionColumns::TQuestionColumns(TMVDataSet &ds)
    : dataSet(&ds), projectId(ds.findField(QRow.project_id.name)),
      // A row that carries "QNumber" takes its number from there, else from "Number".
      number(ds.findField(QStringLiteral("QNumber"))), ord(ds.findField(QRow.Ord.name)),
      kind(ds.findField(QRow.Kind.name)), fSize(ds.findField(QRow.FSize.name)),
      syncB(ds.findField(QRow.SyncB.name)), syncC(ds.findField(QRow.SyncC.name)),
      flags(ds.findField(QRow.Flags.name)), qName(ds.findField(QRow.QName.name)),
      text(ds.findField(QRow.Text.name)), validB(ds.findField(QRow.ValidB.name)),
      validC(ds.findField(QRow.ValidC.name)), options(ds.findField(QRow.Options.name)),
      etcs(ds.findField(QRow.ETCS.name)), validations(ds.findField(QRow.Validations.name)),
      parent(ds.findField(QRow.Parent.name)), firstChild(ds.findField(QRow.First_Child.name)),
      nextSibling(ds.findField(QRow.Next_Sibling.name)), battery(ds.findField(QRow.Battery.name)),
      codeFrame(ds.findField(QRow.CodeFrame.name)), pTitle(ds.findField(QStringLiteral("PTitle")))
{
    // The fallback is taken only when there is no "QNumber" column.
    if (!number)
        number = ds.findField(QRow.Number.name);
}

TField &TQuestionColumns::need(TField *field, const wire::TColumn &column) const
{
    // The error is raised by looking the name up on the row that needs the column, so earlier
    // columns of that row are already loaded.
    if (!field)
        return *dataSet->fieldByName(column.name); // raises "not found"
    return *field;
}

int TQuestionColumns::integer(TField *field, const wire::TColumn &column) const
{
    int v = 0;
    need(field, column).readInteger(v);
    return v;
}

QString TQuestionColumns::string(TField *field, const wire::TColumn &column) const
{
    const TField &f = need(field, column);
    QString s;
    f.appendString(s);
    // An empty text is null or not as asString says.
    return s.isEmpty() ? f.asString() : s;
}

QString TQuestionColumns::repeatedString(TField *field, const wire::TColumn &column) const
{
    const TField &f = need(field, column);
    // mRead is reused from row to row and appendString adds to it, so it is emptied before each
    // read.
    mRead.truncate(0);
    f.appendString(mRead);
    if (mRead.isEmpty())
        return f.asString();
    // A copy of its own: the buffer is read into again for the next row.
    if (mRead != mRepeated)
        mRepeated = QString(mRead.constData(), mRead.size());
    return mRepeated;
}

void TQuestion::LoadColumns(const TQuestionColumns &row)
{
    SetProjectID(row.repeatedString(row.projectId, QRow.project_id));
    // row.number may be the "QNumber" field, but a missing column is reported under the "Number"
    // name.
    Qnumber = row.integer(row.number, QRow.Number);
    Ord = row.integer(row.ord, QRow.Ord);
    const int kind = row.integer(row.kind, QRow.Kind);
    SetQType(kind);
    FSize = row.integer(row.fSize, QRow.FSize);
    SyncB = row.integer(row.syncB, QRow.SyncB);
    SyncC = row.integer(row.syncC, QRow.SyncC);
    // This overwrites any multi-select bit that SetQType set above, and the Options text read
    // below replaces any sub-type it wrote; the second SetQType restores both.
    Flags = row.integer(row.flags, QRow.Flags);
    SetQName(row.string(row.qName, QRow.QName));
    // The lists split their column's text: null and empty give the same empty list, so
    // the text is taken where it lies.
    auto columnText = [&row](TField *field, const wire::TColumn &column) {
        QString text;
        row.need(field, column).appendString(text);
        return text;
    };
    SetQText(columnText(row.text, QRow.Text));
    ValidB.setText(columnText(row.validB, QRow.ValidB));
    ValidC.setText(columnText(row.validC, QRow.ValidC));
    Options.setText(columnText(row.options, QRow.Options));
    ETCS.setText(columnText(row.etcs, QRow.ETCS));
    Validations.setText(columnText(row.validations, QRow.Validations));
    // A row of a kind that is stored as another one (3, 6, 15, 17) would lose what the
    // kind means to the flags and options read after it: apply the kind again.
    if (kind != QType)
        SetQType(kind);
    Parent = row.integer(row.parent, QRow.Parent);
    First_Child = row.integer(row.firstChild, QRow.First_Child);
    Next_Sibling = row.integer(row.nextSibling, QRow.Next_Sibling);
    // Both frame columns must exist even when this question has no frames.
    row.need(row.battery, QRow.Battery);
    row.need(row.codeFrame, QRow.CodeFrame);
    // Only this column may be missing; PTitle is then empty.
    PTitle = row.pTitle ? row.pTitle->asString() : QString();
}

void TQuestion::LinkFrames(const TQuestionColumns &row, TMVDataSet *itemOptions,
                           TCodeFrames *frames)
{
    SharedFrames = frames;
    if (!frames) {
        // Without shared frames, the own frames are built from the column text, the battery under
        // -Qnumber and the answers under Qnumber, and only when the kind reports a non-zero sync
        // id.
        if (GetSyncB() != 0)
            OwnBatteryFrame = qframes::FromColumn(-Qnumber, Qnumber,
                                                  row.need(row.battery, QRow.Battery).asString());
        if (GetSyncC() != 0)
            OwnCodeFrame = qframes::FromColumn(Qnumber, Qnumber,
                                               row.need(row.codeFrame, QRow.CodeFrame).asString());
        // Item options go only into the own frames; with shared frames this step is skipped.
        if (itemOptions) {
            if (OwnBatteryFrame)
                qframes::LoadItemOptions(*OwnBatteryFrame, *itemOptions);
            if (OwnCodeFrame)
                qframes::LoadItemOptions(*OwnCodeFrame, *itemOptions);
        }
        return;
    }
    // A question that points at a frame the project does not hold uses the frame under its
    // own id; its column copy fills that frame only when none is stored there. A null
    // column has nothing to copy: the question then reads its frame as empty, and saving
    // leaves the column null again.
    const int b = GetSyncB();
    // For example, with Qnumber 12 and SyncB 40 not among the frames, frame -12 is added from the
    // battery column unless it already exists or the column is null, and SyncB becomes 0.
    if (b != 0 && !qframes::Find(*frames, b)) {
        const TField &col = row.need(row.battery, QRow.Battery);
        if (!qframes::Find(*frames, -Qnumber) && !col.isNull())
            qframes::Add(*frames, qframes::FromColumn(-Qnumber, Qnumber, col.asString()));
        SyncB = 0;
    }
    const int c = GetSyncC();
    if (c != 0 && !qframes::Find(*frames, c)) {
        const TField &col = row.need(row.codeFrame, QRow.CodeFrame);
        if (!qframes::Find(*frames, Qnumber) && !col.isNull())
            qframes::Add(*frames, qframes::FromColumn(Qnumber, Qnumber, col.asString()));
        SyncC = 0;
    }
}

void TQuestion::LoadFromDataSet(TMVDataSet &row, TMVDataSet *itemOptions, TCodeFrames *frames)
{
    // Finds the columns for this one row; a loop over many rows passes one TQuestionColumns to
    // LoadFromColumns instead.
    LoadFromColumns(TQuestionColumns(row), itemOptions, frames);
}

void TQuestion::LoadFromColumns(const TQuestionColumns &row, TMVDataSet *itemOptions,
                                TCodeFrames *frames)
{
    // Columns come first because LinkFrames reads Qnumber and the sync ids that they set.
    LoadColumns(row);
    LinkFrames(row, itemOptions, frames);
}

void TQuestion::SaveToDataSet(TMVDataSet &row, TMVDataSet *itemOptions)
{
    // Each column is looked up by name on every save, so a missing column raises at its line and
    // leaves the earlier fields already set.
    row.fieldByName(QRow.project_id.name)->setAsString(ProjectID);
    row.fieldByName(QRow.Number.name)->setAsInteger(Qnumber);
    row.fieldByName(QRow.Ord.name)->setAsInteger(Ord);
    row.fieldByName(QRow.Kind.name)->setAsInteger(QType);
    row.fieldByName(QRow.FSize.name)->setAsInteger(FSize);
    row.fieldByName(QRow.SyncB.name)->setAsInteger(GetSyncB());
    // A rank-order question stores its battery frame id in the answer-frame column as well.
    row.fieldByName(QRow.SyncC.name)->setAsInteger(QType == qkRankOrder ? GetSyncB() : GetSyncC());
    row.fieldByName(QRow.QName.name)->setAsString(QName);
    row.fieldByName(QRow.Text.name)->setAsString(GetQText());
    if (TCodeFrame *f = CodeFrame()) {
        if (itemOptions)
            qframes::SaveItemOptions(*f, *itemOptions, Qnumber);
        // A frame's text is written only when the frame is this question's own (id Qnumber, or
        // -Qnumber for the battery); a shared frame under another id leaves the column as it was.
        // Item options are saved for both frames under Qnumber.
        if (qframes::Id(*f) == Qnumber)
            row.fieldByName(QRow.CodeFrame.name)->setAsString(qframes::Text(*f));
    }
    if (TCodeFrame *f = BatteryFrame()) {
        if (itemOptions)
            qframes::SaveItemOptions(*f, *itemOptions, Qnumber);
        if (qframes::Id(*f) == -Qnumber)
            row.fieldByName(QRow.Battery.name)->setAsString(qframes::Text(*f));
    }
    row.fieldByName(QRow.Flags.name)->setAsInteger(Flags);
    row.fieldByName(QRow.ValidB.name)->setAsString(ValidB.text());
    row.fieldByName(QRow.ValidC.name)->setAsString(ValidC.text());
    row.fieldByName(QRow.Options.name)->setAsString(Options.text());
    row.fieldByName(QRow.ETCS.name)->setAsString(ETCS.text());
    row.fieldByName(QRow.Validations.name)->setAsString(Validations.text());
    row.fieldByName(QRow.Parent.name)->setAsInteger(Parent);
    row.fieldByName(QRow.First_Child.name)->setAsInteger(First_Child);
    row.fieldByName(QRow.Next_Sibling.name)->setAsInteger(Next_Sibling);
}

// ---------------------------------------------------------------- captions

QString TQuestion::CaptionTail(int maxUnits) const
{
    // A non-empty Title is returned whole, without the length cut.
    const QString title = GetStrOption(opTitle);
    if (!title.isEmpty())
        return title;
    if (QType == qkBlockEnd)
        return QStringLiteral("Block end to #") + QString::number(FSize);
    QString text = GetQText();
    // The text's lines are joined with CR LF, so this puts the whole text on one line before it is
    // cut.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return CutToUnits(text, maxUnits);
}

QString TQuestion::ListCaption() const
{
    // For example, question 7 marked required, named Age, with AskIf "Q3=1" and the title "How
    // old" gives "7*.[Age]{Q3=1}How old".
    QString head = QString::number(Qnumber);
    if (GetFlag(qfRequired))
        head += QLatin1Char('*');
    head += QLatin1Char('.');
    if (!QName.isEmpty())
        head += QLatin1Char('[') + QName + QLatin1Char(']');
    const QString askIf = GetStrOption(opAskIf);
    if (!askIf.isEmpty())
        head += QLatin1Char('{') + askIf + QLatin1Char('}');
    return head + CaptionTail(35);
}

QString TQuestion::ShortCaption() const
{
    QString head;
    // Only skip items show their condition, and they show it even when empty: a skip with no AskIf
    // starts " {}".
    if (QType == qkSkip)
        head = QStringLiteral(" {") + GetStrOption(opAskIf) + QLatin1Char('}');
    return head + CaptionTail(30);
}

// ---------------------------------------------------------------- properties

namespace questionprops {

// The bit is captured by value, so each property keeps its own bit after the call returns.
void addFlag(TPropClass &c, const QString &name, int bit)
{
    c.addBool<TQuestion>(
        name, [bit](const TQuestion &q) { return q.GetFlag(bit); },
        [bit](TQuestion &q, bool on) { q.SetFlag(bit, on); });
}

void addStrOption(TPropClass &c, const QString &name, int index)
{
    c.addString<TQuestion>(
        name, [index](const TQuestion &q) { return q.GetStrOption(index); },
        [index](TQuestion &q, const QString &v) { q.SetStrOption(index, v); });
}

void addIntOption(TPropClass &c, const QString &name, int index)
{
    // The property reads through GetIntOption, so SubType shows the defaults applied there, such
    // as QType when no sub-type is stored.
    c.addInt<TQuestion>(
        name, [index](const TQuestion &q) { return q.GetIntOption(index); },
        [index](TQuestion &q, int v) { q.SetIntOption(index, v); });
}

} // namespace questionprops

const TPropClass &TQuestion::classProps()
{
    // The table is built once on first use, with no parent table.
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TQuestion"), nullptr);
        c.addString<TQuestion>(
            QStringLiteral("PTitle"), [](const TQuestion &q) { return q.PTitle; },
            [](TQuestion &q, const QString &v) { q.PTitle = v; });
        c.addInt<TQuestion>(
            QStringLiteral("Qnumber"), [](const TQuestion &q) { return q.Qnumber; },
            [](TQuestion &q, int v) { q.SetQnumber(v); });
        c.addInt<TQuestion>(
            QStringLiteral("QType"), [](const TQuestion &q) { return q.QType; },
            [](TQuestion &q, int v) { q.SetQType(v); });
        addIntOption(c, QStringLiteral("SubType"), opSubType);
        c.addString<TQuestion>(
            QStringLiteral("QName"), [](const TQuestion &q) { return q.QName; },
            [](TQuestion &q, const QString &v) { q.SetQName(v); });
        c.addString<TQuestion>(
            QStringLiteral("QText"), [](const TQuestion &q) { return q.GetQText(); },
            [](TQuestion &q, const QString &v) { q.SetQText(v); });
        c.addInt<TQuestion>(
            QStringLiteral("SyncB"), [](const TQuestion &q) { return q.GetSyncB(); },
            [](TQuestion &q, int v) { q.SyncB = v; });
        c.addInt<TQuestion>(
            QStringLiteral("SyncC"), [](const TQuestion &q) { return q.GetSyncC(); },
            [](TQuestion &q, int v) { q.SyncC = v; });
        addFlag(c, QStringLiteral("Required"), qfRequired);
        addFlag(c, QStringLiteral("RandB"), qfRandB);
        addFlag(c, QStringLiteral("RandC"), qfRandC);
        addFlag(c, QStringLiteral("SortB"), qfSortB);
        addFlag(c, QStringLiteral("SortC"), qfSortC);
        addFlag(c, QStringLiteral("ShareBattery"), qfShareBattery);
        addFlag(c, QStringLiteral("DisplayQName"), qfDisplayQName);
        addFlag(c, QStringLiteral("DisplayQTitle"), qfDisplayQTitle);
        addStrOption(c, QStringLiteral("AskIf"), opAskIf);
        addStrOption(c, QStringLiteral("Title"), opTitle);
        addStrOption(c, QStringLiteral("OwoSPrompt"), opOwoSText);
        addStrOption(c, QStringLiteral("OwSPrompt"), opOwSText);
        addStrOption(c, QStringLiteral("DKPrompt"), opDKText);
        addStrOption(c, QStringLiteral("noaPrompt"), opNoAText);
        addStrOption(c, QStringLiteral("NonePrompt"), opNoneText);
        // These four are published as strings, so an editor sees the raw expression text, while
        // GetIntOption evaluates it.
        addStrOption(c, QStringLiteral("MinDef"), opMinValue);
        addStrOption(c, QStringLiteral("MaxDef"), opMaxValue);
        addStrOption(c, QStringLiteral("StepDef"), opStepValue);
        addStrOption(c, QStringLiteral("ConstSumDef"), opConstantSum);
        return c;
    }();
    return props;
}
