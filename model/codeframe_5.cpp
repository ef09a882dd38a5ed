// Code frames (TCodeFrame), their document lines and the collection of a project's frames.
#include "codeframe_5.h"

#include "MVConstants.h"
#include "mvdataset.h"
#include "mverrors.h"
#include "mvscript.h"
#include "sunit_5_varref.h"
#include "uoffice.h"
#include "mvwiretables.h"

#include <algorithm>
#include <limits>

namespace {

int splitAt(const QString &line)
{
    return int(line.indexOf(u'='));
}

} // namespace

// ---------------------------------------------------------------------------------------
// TCodeFrame: the line list

TCodeFrame::TCodeFrame(int cfid) : CFID(cfid) {}

TCodeFrame::TCodeFrame(const TCodeFrame &other)
    : CFID(other.CFID), Caption(other.Caption), ProjectID(other.ProjectID), QNo(other.QNo),
      LabelData(other.LabelData), VarNames(other.VarNames), mLineBreak(other.mLineBreak)
{
    AssignLines(other);
}

TCodeFrame &TCodeFrame::operator=(const TCodeFrame &other)
{
    if (this != &other) {
        CFID = other.CFID;
        Caption = other.Caption;
        ProjectID = other.ProjectID;
        QNo = other.QNo;
        LabelData = other.LabelData;
        VarNames = other.VarNames;
        mLineBreak = other.mLineBreak;
        AssignLines(other);
    }
    return *this;
}

TCodeFrame::~TCodeFrame()
{
    // The items go before the lines they are attached to.
    mItems.clear();
    mLines.clear();
}

int TCodeFrame::Add(const QString &line, std::unique_ptr<TCodeItem> item)
{
    mLines.append(line);
    mItems.push_back(std::move(item));
    return Count() - 1;
}

int TCodeFrame::Add(QString &&line, std::unique_ptr<TCodeItem> item)
{
    mLines.append(std::move(line));
    mItems.push_back(std::move(item));
    return Count() - 1;
}

void TCodeFrame::Insert(int i, const QString &line, std::unique_ptr<TCodeItem> item)
{
    if (i < 0 || i > Count())
        throw EMVError(mv::Format("List index out of bounds (%d)", {i}));
    mLines.insert(i, line);
    mItems.insert(mItems.begin() + i, std::move(item));
}

void TCodeFrame::Delete(int i)
{
    if (i < 0 || i >= Count())
        throw EMVError(mv::Format("List index out of bounds (%d)", {i}));
    mItems.erase(mItems.begin() + i);
    mLines.removeAt(i);
}

void TCodeFrame::Move(int from, int to)
{
    if (from < 0 || from >= Count())
        throw EMVError(mv::Format("List index out of bounds (%d)", {from}));
    if (to < 0 || to >= Count())
        throw EMVError(mv::Format("List index out of bounds (%d)", {to}));
    if (from == to)
        return;
    mLines.move(from, to);
    std::unique_ptr<TCodeItem> item = std::move(mItems[size_t(from)]);
    mItems.erase(mItems.begin() + from);
    mItems.insert(mItems.begin() + to, std::move(item));
}

int TCodeFrame::checked(int i) const
{
    if (i < 0 || i >= Count())
        throw EMVError(mv::Format("List index out of bounds (%d)", {i}));
    return i;
}

void TCodeFrame::Clear()
{
    mItems.clear();
    mLines.clear();
}

void TCodeFrame::SetItem(int i, std::unique_ptr<TCodeItem> item)
{
    mItems[size_t(checked(i))] = std::move(item);
}

std::unique_ptr<TCodeItem> TCodeFrame::TakeItem(int i)
{
    return std::move(mItems[size_t(checked(i))]);
}

void TCodeFrame::AssignLines(const TCodeFrame &source)
{
    if (&source == this)
        return;
    // Build the copy first: the source may be a list that shares nothing with us, but an
    // item it holds must never end up owned twice.
    std::vector<std::unique_ptr<TCodeItem>> items;
    items.reserve(source.mItems.size());
    for (const auto &item : source.mItems)
        items.push_back(item ? item->Clone() : nullptr);
    mItems = std::move(items);
    mLines = source.mLines;
}

QString TCodeFrame::CodeStrAt(int i) const
{
    const QString &line = mLines.at(checked(i));
    const int p = splitAt(line);
    return p < 0 ? line : line.left(p);
}

QString TCodeFrame::TextAt(int i) const
{
    const QString &line = mLines.at(checked(i));
    const int p = splitAt(line);
    return p < 0 ? QString() : line.mid(p + 1);
}

int TCodeFrame::IndexOfName(const QString &code) const
{
    for (int i = 0; i < Count(); ++i)
        if (mv::SameText(CodeStrAt(i), code))
            return i;
    return -1;
}

QString TCodeFrame::Value(const QString &code) const
{
    const int i = IndexOfName(code);
    return i < 0 ? QString() : TextAt(i);
}

void TCodeFrame::SetValue(const QString &code, const QString &text)
{
    const int i = IndexOfName(code);
    if (i < 0)
        Add(code + QStringLiteral("=") + text);
    else
        mLines[i] = CodeStrAt(i) + QStringLiteral("=") + text;
}

QString TCodeFrame::Text() const
{
    return mLines.join(mLineBreak);
}

void TCodeFrame::SetText(const QString &text)
{
    QStringList lines;
    if (mLineBreak == QLatin1String("\r\n") || mLineBreak.isEmpty()) {
        lines = mv::SplitLines(text);
    } else {
        qsizetype start = 0;
        while (start < text.size()) {
            const qsizetype p = text.indexOf(mLineBreak, start);
            if (p < 0) {
                lines << text.mid(start);
                break;
            }
            lines << text.mid(start, p - start);
            start = p + mLineBreak.size();
        }
    }
    Clear();
    for (const QString &l : lines)
        Add(l);
}

// ---------------------------------------------------------------------------------------
// TCodeFrame: operations

int TCodeFrame::AddCode(int code, const QString &text)
{
    return Add(mv::Format("%d=%s", {code, text}));
}

int TCodeFrame::CodeAt(int i) const
{
    return mv::StrToInt(CodeStrAt(i));
}

int TCodeFrame::CodeAtDef(int i) const
{
    // Read where the code lies in its line: frames of thousands of lines ask for each.
    const QString &line = mLines.at(checked(i));
    const int p = splitAt(line);
    return mv::TryStrToInt(p < 0 ? QStringView(line) : QStringView(line).left(p)).value_or(-1);
}

QString TCodeFrame::TextOf(const QVariant &code) const
{
    return Value(mv::VariantToText(code));
}

int TCodeFrame::IndexOfCode(int code) const
{
    return IndexOfName(QString::number(code));
}

QString TCodeFrame::Title() const
{
    return mv::Format("%d: %s", {CFID, Caption});
}

QString TCodeFrame::ProjectIDText() const
{
    return CFID >= 100000000 ? QStringLiteral("100000000") : QString::number(ProjectID);
}

void TCodeFrame::SetProjectIDText(const QString &text)
{
    ProjectID = mv::TryStrToInt(text).value_or(0);
}

QString TCodeFrame::CodesText() const
{
    QStringList codes;
    for (int i = 0; i < Count(); ++i)
        codes << CodeStrAt(i);
    return codes.join(u',');
}

const QList<int> &ListTextSpecialCodes()
{
    static const QList<int> codes = {99007, 99091, 99092, 99093, 99094, 99095,
                                     99096, 99097, 99098, 99099, 0};
    return codes;
}

QString TCodeFrame::ListText(const QString &separator) const
{
    QString s;
    for (int i = 0; i < Count(); ++i) {
        const bool special = IsInIntArray(CodeAt(i), ListTextSpecialCodes());
        s += QStringLiteral("\t") + CodeStrAt(i) + (special ? QStringLiteral(") ") : separator)
             + TextAt(i) + QStringLiteral("\r\n");
    }
    return s;
}

QString TCodeFrame::DefinitionText() const
{
    return DefinitionText([](const QString &code, const QString &text) {
        return mv::Format("%s   \"%s\"\r\n", {code, text});
    });
}

QString TCodeFrame::DefinitionText(const TValueLabelLine &line) const
{
    QString s;
    for (int i = 0; i < Count(); ++i)
        s += line(CodeStrAt(i), TextAt(i));
    if (LabelData) {
        TMVDataSet &ds = *LabelData;
        const auto &L = wire::OpenLabels;
        ds.setFilter(L.CFID.name + mv::Format("=%d", {CFID}));
        ds.setFiltered(true);
        ds.first();
        TField *code = ds.fieldByName(L.RCode.name);
        TField *text = ds.fieldByName(L.RText.name);
        while (!ds.eof()) {
            QString t = text->asString();
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
            s += line(code->asString(), t);
            ds.next();
        }
    }
    return s;
}

QString TCodeFrame::JSArray() const
{
    QString s = QStringLiteral("[");
    for (int i = 0; i < Count(); ++i) {
        s += mv::Format("{code:%d, caption:\"%s\"",
                        {CodeAt(i), JSString(ExpandPosTokens(TextAt(i)))});
        if (const TCodeItem *item = Item(i))
            s += item->JSOptions();
        s += QStringLiteral("},");
    }
    while (s.endsWith(u','))
        s.chop(1);
    return s + QStringLiteral("]");
}

void TCodeFrame::LoadFromDataSet(TMVDataSet &ds)
{
    ds.first();
    // An empty selection leaves the frame as it is: reading the id of a row that is not
    // there would silently move the frame to id 0.
    if (ds.eof())
        return;
    ProjectID =
        mv::TryStrToInt(ds.fieldByName(wire::CodeFrames.Project_id.name)->asString()).value_or(0);
    CFID = ds.fieldByName(wire::CodeFrames.QNumber.name)->asInteger();
    TField *code = ds.fieldByName(wire::CodeFrames.Code.name);
    TField *text = ds.fieldByName(wire::CodeFrames.RText.name);
    while (!ds.eof()) {
        Add(code->asString() + QStringLiteral("=") + text->asString());
        ds.next();
    }
}

void TCodeFrame::SaveToDataSet(TMVDataSet &ds) const
{
    for (int i = 0; i < Count(); ++i) {
        ds.append();
        ds.fieldByName(wire::CodeFrames.Project_id.name)->setAsString(ProjectIDText());
        ds.fieldByName(wire::CodeFrames.QNumber.name)->setAsInteger(CFID);
        ds.fieldByName(wire::CodeFrames.Ord.name)->setAsInteger(i + 1);
        ds.fieldByName(wire::CodeFrames.Code.name)->setAsString(CodeStrAt(i));
        ds.fieldByName(wire::CodeFrames.RText.name)->setAsString(TextAt(i));
        ds.fieldByName(wire::CodeFrames.Parent_Code.name)->setAsInteger(0);
        ds.fieldByName(wire::CodeFrames.Alt_code.name)->setAsInteger(0);
        ds.post();
    }
}

void TCodeFrame::LoadItemOptions(TMVDataSet &ds)
{
    if (!ds.active())
        ds.open();
    if (Count() == 0)
        return;
    // Most questions have no per-code options: one selection by question number says so,
    // instead of one selection per code. The dataset is then left selected as the last
    // code's own reading would leave it.
    ds.setFilter(mv::Format("Qno=%d", {QNo}));
    ds.setFiltered(true);
    const bool anyOptions = !ds.isEmpty();
    for (int i = 0; i < Count(); ++i) {
        if (!Item(i))
            SetItem(i, std::make_unique<TCodeItem>());
        TCodeItem *item = Item(i);
        item->QNo = QNo;
        item->Code = CodeAtDef(i);
        if (anyOptions)
            item->LoadOptions(ds);
        else if (i == Count() - 1)
            ds.setFilter(TCodeItem::OptionFilter(QNo, item->Code));
    }
}

namespace {

// mv::TStringList::setValue with its line "name=value" made already: the line of that name
// (compared as mv::CompareText does) gets it, else it is appended.
void setOptionLine(mv::TStringList &list, QStringView name, const QString &line)
{
    QStringList &lines = list.lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &l = lines.at(i);
        const bool same =
            l.indexOf(u'=') == name.size() && mv::SameText(QStringView(l).left(name.size()), name);
        if (same) {
            lines[i] = line;
            return;
        }
    }
    lines.append(line);
}

} // namespace

void TCodeFrame::LoadItemOptions(const TCodeOptionRows &rows)
{
    if (Count() == 0)
        return;
    // The question's rows are found once; each code's are then sought among those only.
    const auto [first, last] = rows.Options(QNo);
    for (int i = 0; i < Count(); ++i) {
        if (!Item(i))
            SetItem(i, std::make_unique<TCodeItem>());
        TCodeItem *item = Item(i);
        item->QNo = QNo;
        item->Code = CodeAtDef(i);
        if (first == last)
            continue;
        const auto [from, to] = TCodeOptionRows::Within(first, last, QNo, item->Code);
        for (const TCodeOptionRows::TOption *o = from; o != to; ++o)
            setOptionLine(*item, QStringView(o->line).left(o->nameSize), o->line);
    }
}

void TCodeFrame::Reserve(int lines)
{
    mLines.reserve(lines);
    mItems.reserve(size_t(lines));
}

void TCodeFrame::SaveItemOptions(TMVDataSet &ds, int qno)
{
    if (!ds.active())
        ds.open();
    for (int i = 0; i < Count(); ++i) {
        TCodeItem *item = Item(i);
        if (!item || item->count() == 0)
            continue;
        item->ProjectID = ProjectIDText();
        item->QNo = qno;
        item->Code = CodeAtDef(i);
        item->SaveOptions(ds);
    }
}

void TCodeFrame::WriteToDocument(TOfficeDocument &, TOfficeText &text, TOfficeCursor &cursor) const
{
    cursor.setParaStyleName(QStringLiteral("Index 3"));
    for (int i = 0; i < Count(); ++i)
        WriteCodeLineText(text, cursor, CodeStrAt(i), TextAt(i));
}

// ---------------------------------------------------------------------------------------
// TCodeOptionRows

namespace {

bool isIntegerColumn(const TField &f)
{
    switch (f.dataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        return true;
    default:
        return false;
    }
}

} // namespace

std::unique_ptr<TCodeOptionRows> TCodeOptionRows::Read(TMVDataSet &ds)
{
    if (!ds.active())
        ds.open();
    TField *qno = ds.findField(wire::CodeOptions.qno.name);
    TField *code = ds.findField(wire::CodeOptions.Code.name);
    TField *name = ds.findField(wire::CodeOptions.OptionName.name);
    TField *value = ds.findField(wire::CodeOptions.OptionValue.name);
    // A filter on an integer column selects the rows holding exactly that number (never a
    // null); on other columns it compares otherwise, so those are read code by code.
    if (!qno || !code || !name || !value || !isIntegerColumn(*qno) || !isIntegerColumn(*code))
        return nullptr;
    std::unique_ptr<TCodeOptionRows> rows(new TCodeOptionRows());
    // The unfiltered rows in index order hold every selection's rows in the order that
    // selection shows them: both keep the dataset's order among equal index values.
    ds.setFiltered(false);
    rows->mOptions.reserve(size_t(ds.recordCount()));
    QString line;
    for (ds.first(); !ds.eof(); ds.next()) {
        int q = 0, c = 0;
        if (!qno->readInteger(q) || !code->readInteger(c))
            continue;
        // The line as an item holds it, put together in one reused buffer.
        line.truncate(0);
        name->appendString(line);
        const qsizetype nameSize = line.size();
        line += u'=';
        value->appendString(line);
        rows->mOptions.push_back({key(q, c), nameSize, QString(line.constData(), line.size())});
    }
    // Rows are mostly stored by question and code already: then a check is all it takes.
    const auto byKey = [](const TOption &a, const TOption &b) { return a.key < b.key; };
    if (!std::is_sorted(rows->mOptions.begin(), rows->mOptions.end(), byKey))
        std::stable_sort(rows->mOptions.begin(), rows->mOptions.end(), byKey);
    return rows;
}

std::pair<const TCodeOptionRows::TOption *, const TCodeOptionRows::TOption *>
TCodeOptionRows::Options(int qno, int code) const
{
    const TOption *data = mOptions.data();
    return Within(data, data + mOptions.size(), qno, code);
}

std::pair<const TCodeOptionRows::TOption *, const TCodeOptionRows::TOption *>
TCodeOptionRows::Options(int qno) const
{
    // Keys order by number first, then by the code's 32 bits: one number's rows lie together
    // from code 0 to code -1.
    const TOption *data = mOptions.data();
    const TOption *end = data + mOptions.size();
    const TOption *from = std::lower_bound(data, end, key(qno, 0),
                                           [](const TOption &o, qint64 v) { return o.key < v; });
    const TOption *to = std::upper_bound(from, end, key(qno, -1),
                                         [](qint64 v, const TOption &o) { return v < o.key; });
    return {from, to};
}

std::pair<const TCodeOptionRows::TOption *, const TCodeOptionRows::TOption *>
TCodeOptionRows::Within(const TOption *first, const TOption *last, int qno, int code)
{
    const qint64 k = key(qno, code);
    const TOption *from =
        std::lower_bound(first, last, k, [](const TOption &o, qint64 v) { return o.key < v; });
    const TOption *to =
        std::upper_bound(from, last, k, [](qint64 v, const TOption &o) { return v < o.key; });
    return {from, to};
}

// ---------------------------------------------------------------------------------------
// Document lines

namespace {

void writeLine(TOfficeText &text, TOfficeCursor &cursor, const QString &line)
{
    text.insertString(cursor, line, false);
    text.insertControlCharacter(cursor, ccLineBreak, false);
}

} // namespace

void WriteCodeLine(TOfficeText &text, TOfficeCursor &cursor, int code, const QString &caption)
{
    writeLine(text, cursor, mv::Format("(%d) %s", {code, caption}));
}

void WriteCodeLineText(TOfficeText &text, TOfficeCursor &cursor, const QString &code,
                       const QString &caption)
{
    writeLine(text, cursor, mv::Format("(%s) %s", {code, caption}));
}

void WriteInputLine(TOfficeText &text, TOfficeCursor &cursor, int code, const QString &caption,
                    const QString &before, const QString &after)
{
    writeLine(text, cursor,
              mv::Format("(%d) %s : %s (_________) %s", {code, caption, before, after}));
}

void WriteInputLineText(TOfficeText &text, TOfficeCursor &cursor, const QString &code,
                        const QString &caption, const QString &before, const QString &after)
{
    writeLine(text, cursor,
              mv::Format("(%s) %s : %s (_________) %s", {code, caption, before, after}));
}

// ---------------------------------------------------------------------------------------
// TCodeFrames

TCodeFrames::TCodeFrames() = default;
TCodeFrames::~TCodeFrames() = default;

int TCodeFrames::AddReleaseListener(TReleaseListener listener)
{
    const int id = mNextListenerId++;
    mListeners.emplace_back(id, std::move(listener));
    return id;
}

void TCodeFrames::RemoveReleaseListener(int id)
{
    std::erase_if(mListeners, [id](const auto &l) { return l.first == id; });
}

void TCodeFrames::release(int key, TFrameRelease why)
{
    // A copy: a listener may detach itself while it is told.
    const auto listeners = mListeners;
    for (const auto &l : listeners)
        if (l.second)
            l.second(key, why);
}

int TCodeFrames::KeyAt(int index) const
{
    if (index < 0 || index >= Count())
        throw EMVError(mv::Format("List index out of bounds (%d)", {index}));
    return mEntries[size_t(index)].first;
}

TCodeFrame *TCodeFrames::FrameAt(int index) const
{
    if (index < 0 || index >= Count())
        throw EMVError(mv::Format("List index out of bounds (%d)", {index}));
    return mEntries[size_t(index)].second.get();
}

int TCodeFrames::IndexOf(int key) const
{
    const auto it = std::lower_bound(mEntries.begin(), mEntries.end(), key,
                                     [](const auto &e, int k) { return e.first < k; });
    return it != mEntries.end() && it->first == key ? int(it - mEntries.begin()) : -1;
}

std::vector<int> TCodeFrames::Keys() const
{
    std::vector<int> keys;
    keys.reserve(mEntries.size());
    for (const auto &e : mEntries)
        keys.push_back(e.first);
    return keys;
}

TCodeFrame *TCodeFrames::Add(int key, std::unique_ptr<TCodeFrame> frame)
{
    if (!frame)
        throw EMVError(QStringLiteral("No code frame to store"));
    TCodeFrame *f = frame.get();
    // The frame knows the collection that stores it, so a load of thousands of frames stays
    // linear; only a frame that is stored here already is searched for its key.
    if (f->mStoredIn == this) {
        for (const auto &e : mEntries) {
            if (e.second.get() != f)
                continue;
            // Stored already: the caller handed back a frame that we own.
            frame.release();
            if (e.first == key)
                return f;
            throw EMVError(mv::Format("Code frame %d is stored under %d already", {key, e.first}));
        }
    }
    const auto it = std::lower_bound(mEntries.begin(), mEntries.end(), key,
                                     [](const auto &e, int k) { return e.first < k; });
    if (it != mEntries.end() && it->first == key) {
        release(key, TFrameRelease::frReplaced);
        // Listeners may have changed the list; find the entry again.
        const int i = IndexOf(key);
        if (i >= 0) {
            std::unique_ptr<TCodeFrame> old = std::move(mEntries[size_t(i)].second);
            f->mStoredIn = this;
            mEntries[size_t(i)].second = std::move(frame);
            return f;
        }
        return Add(key, std::move(frame));
    }
    f->mStoredIn = this;
    mEntries.insert(it, {key, std::move(frame)});
    return f;
}

void TCodeFrames::Remove(int key)
{
    if (IndexOf(key) < 0)
        return;
    release(key, TFrameRelease::frRemoved);
    const int i = IndexOf(key);
    if (i >= 0)
        mEntries.erase(mEntries.begin() + i);
}

void TCodeFrames::Clear()
{
    while (!mEntries.empty())
        Remove(mEntries.back().first);
}

void TCodeFrames::Rekey(const std::vector<std::pair<int, int>> &moves)
{
    QList<int> from, to;
    for (const auto &m : moves) {
        if (IndexOf(m.first) < 0)
            throw EMVError(mv::Format("Code frame %d does not exist", {m.first}));
        if (from.contains(m.first))
            throw EMVError(mv::Format("Code frame %d is moved twice", {m.first}));
        if (to.contains(m.second))
            throw EMVError(mv::Format("Code frame id %d is given twice", {m.second}));
        from << m.first;
        to << m.second;
    }
    for (int k : to)
        if (IndexOf(k) >= 0 && !from.contains(k))
            throw EMVError(mv::Format("Code frame id %d is in use", {k}));
    for (auto &e : mEntries) {
        const int j = int(from.indexOf(e.first));
        if (j >= 0) {
            e.first = to.at(j);
            e.second->CFID = to.at(j);
        }
    }
    std::stable_sort(mEntries.begin(), mEntries.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

int TCodeFrames::NewCFID() const
{
    int n = 100000;
    for (const auto &e : mEntries)
        n = std::max(n, e.first);
    if (n < std::numeric_limits<int>::max())
        return n + 1;
    // A merged file may hold the largest id there is; there is nothing above it, so take
    // the first free id from 100001 up instead of wrapping to a negative (battery) id.
    int id = 100001;
    for (const auto &e : mEntries) { // ascending keys
        if (e.first < id)
            continue;
        if (e.first > id)
            break;
        ++id;
    }
    return id;
}

TCodeFrame *TCodeFrames::FindFrame(int cfid) const
{
    const int i = IndexOf(cfid);
    return i < 0 ? nullptr : FrameAt(i);
}

TCodeFrame *TCodeFrames::ensure(int cfid)
{
    if (TCodeFrame *f = FindFrame(cfid))
        return f;
    return Add(cfid, std::make_unique<TCodeFrame>(cfid));
}

TCodeFrame *TCodeFrames::EnsureFrame(int cfid, const TCodeFrame &lines)
{
    TCodeFrame *f = ensure(cfid);
    f->AssignLines(lines);
    if (OnFrameChanged)
        OnFrameChanged(*f);
    return f;
}

TCodeFrame *TCodeFrames::EnsureFrame(int cfid, const QStringList &lines)
{
    TCodeFrame copy;
    for (const QString &l : lines)
        copy.Add(l);
    return EnsureFrame(cfid, copy);
}

void TCodeFrames::LoadByQNumber(const QString &, TMVDataSet &ds)
{
    // One pass over all rows, each row going to the frame of its question number in the
    // rows' order: what selecting each number's rows in turn gives, without a selection
    // per frame (a questionnaire has thousands). Frames are stored by ascending number.
    // The lines are gathered first and every frame then takes its lines at their final
    // count: thousands of line lists grown a line at a time cost more than the reading.
    ds.setFiltered(false);
    TField *qnumber = ds.fieldByName(wire::CodeFrames.QNumber.name);
    TField *project = nullptr;
    TField *code = nullptr;
    TField *text = nullptr;
    // Rows come in runs of one number; a number may come back in a later run. Each run is
    // noted as it comes, and the runs of a number then go to one frame, in row order.
    struct TRun
    {
        int number;
        int lines = 0;
        int projectId = 0; // from the run's first line
        TCodeFrame *frame = nullptr;
    };
    std::vector<TRun> runs;
    std::vector<std::pair<size_t, QString>> lines; // index into runs, line
    lines.reserve(size_t(ds.recordCount()));
    QString joined;
    for (ds.first(); !ds.eof(); ds.next()) {
        int k = 0;
        const bool numbered = qnumber->readInteger(k);
        if (runs.empty() || runs.back().number != k)
            runs.push_back({k});
        // A row without a number reads as 0 but belongs to no number's selection: frame 0
        // exists, the row adds nothing to it.
        if (!numbered)
            continue;
        if (!code) {
            project = ds.fieldByName(wire::CodeFrames.Project_id.name);
            code = ds.fieldByName(wire::CodeFrames.Code.name);
            text = ds.fieldByName(wire::CodeFrames.RText.name);
        }
        TRun &run = runs.back();
        if (run.lines++ == 0) {
            joined.truncate(0);
            project->appendString(joined);
            run.projectId = mv::TryStrToInt(joined).value_or(0);
        }
        // One allocation per line: "code=text" is written at its size from the two cells.
        lines.emplace_back(runs.size() - 1, TField::JoinedText(*code, u'=', *text));
    }

    // The runs by number (row order within a number); one frame per number, its project
    // from the first row of the number, sized for all its lines.
    std::vector<size_t> order(runs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&runs](size_t a, size_t b) { return runs[a].number < runs[b].number; });
    std::vector<std::unique_ptr<TCodeFrame>> frames;
    for (size_t i = 0; i < order.size();) {
        const int number = runs[order[i]].number;
        auto frame = std::make_unique<TCodeFrame>(number);
        int count = 0;
        bool projectRead = false;
        for (; i < order.size() && runs[order[i]].number == number; ++i) {
            TRun &run = runs[order[i]];
            run.frame = frame.get();
            if (run.lines > 0 && !projectRead) {
                frame->ProjectID = run.projectId;
                projectRead = true;
            }
            count += run.lines;
        }
        frame->Reserve(count);
        frames.push_back(std::move(frame));
    }
    for (auto &[run, line] : lines)
        runs[run].frame->Add(std::move(line));
    for (auto &frame : frames) {
        const int k = frame->CFID;
        Add(k, std::move(frame));
    }
    ds.setFilter(QString());
    ds.setFiltered(false);
}

void TCodeFrames::LoadFromDataSet(TMVDataSet &ds)
{
    if (!ds.active())
        ds.open();
    TField *cfid = ds.fieldByName(QStringLiteral("CFID"));
    TField *caption = ds.fieldByName(QStringLiteral("Caption"));
    TField *code = ds.fieldByName(QStringLiteral("Code"));

    struct TRow
    {
        int cfid;
        QString code;
        QString caption;
    };
    std::vector<TRow> rows;
    int line = 1; // the header line
    for (ds.first(); !ds.eof(); ds.next()) {
        ++line;
        const QString id = cfid->asString();
        const QString c = code->asString();
        const std::optional<int> n = mv::TryStrToInt(id);
        if (!n)
            throw EConvertError(mv::Format("Line %d: \"%s\" is not a number", {line, id}));
        const std::optional<int> value = mv::TryStrToInt(c);
        if (!value)
            throw EConvertError(mv::Format("Line %d: \"%s\" is not a number", {line, c}));
        // Codes are numbers: " 7", "07" and "+7" are all code 7, never a second code beside
        // it.
        rows.push_back({*n, QString::number(*value), caption->asString()});
    }
    for (const TRow &r : rows)
        ensure(r.cfid)->SetValue(r.code, r.caption);
}

void TCodeFrames::SaveToDataSet(const QString &projectIdText, TMVDataSet &ds) const
{
    if (!ds.active())
        ds.open();
    for (const auto &e : mEntries) {
        e.second->SetProjectIDText(projectIdText);
        e.second->SaveToDataSet(ds);
    }
}
