#pragma once
// Code frames: numbered answer lists ("code=text" lines, in answer order), the per-code
// input options that a line may carry, and the questionnaire-wide collection of frames
// keyed by frame id.
#include "mvproperties.h"
#include "mvtext.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TCodeFrames;
class TCodeOptionRows;
class TField;
class TMVDataSet;
class TOfficeCursor;
class TOfficeDocument;
class TOfficeText;

// ---------------------------------------------------------------------------------------
// Input kinds of a code's HTML input, numbered as stored.
enum TInputTypes {
    itText,
    itPassWord,
    itRadio,
    itCheckbox,
    itHidden,
    itTel,
    itNumber,
    itUrl,
    itEmail,
    itRange,
    itDate,
    itMonth,
    itWeek
};

// Member names ("itText" ... "itWeek"), by ordinal.
const QStringList &InputTypeNames();
QString InputTypeName(TInputTypes t);
// The script name: the member name without "it", in lower case ("password").
QString InputTypeScriptName(TInputTypes t);
// A stored member name, compared without regard to letter case; none when unknown.
std::optional<TInputTypes> InputTypeFromName(const QString &name);

// ---------------------------------------------------------------------------------------
// The input options of one code: "Name=Value" lines, only the options ever set. The
// fields below are not options and never go into option rows as options.
class TCodeItem : public TPersistent, public mv::TStringList
{
public:
    int Code = 0;
    QString CodeText;        // label text
    QString ProjectID;       // written into option rows
    int QNo = 0;             // question number: option rows, their filter, input names
    QString HtmlType;        // the input type the page writer puts into the HTML
    bool CodeInName = false; // the input name always carries the code

    static const TPropClass &classInfo();
    const TPropClass &propClass() const override { return classInfo(); }
    std::unique_ptr<TCodeItem> Clone() const { return std::make_unique<TCodeItem>(*this); }

    void SetCode(int code) { Code = code; }
    int GetCode() const { return Code; }
    void SetCodeText(const QString &text) { CodeText = text; }
    QString GetCodeText() const { return CodeText; }

    // The shared accessors of the integer options (indexes 1 MinLength, 2 MaxLength,
    // 3 Size, 11 Min, 12 Max, 13 Step) and the text options (1 InputType, 2 Pattern,
    // 3 PlaceHolder, 4 Title, 101 PreText, 102 PostText). An absent, empty or non-numeric
    // integer reads as the option's default; an unknown index reads -1 or empty and
    // writes nothing.
    int GetIntOption(int index) const;
    void SetIntOption(int index, int value);
    QString GetTextOption(int index) const;
    void SetTextOption(int index, const QString &value);

    // The named properties (a_InputType ... x_Title) by their C++ names.
    TInputTypes GetInputType() const; // unknown stored names read as itText
    void SetInputType(TInputTypes t);
    bool GetRequired() const; // a stored value that is no Boolean reads false
    void SetRequired(bool b);
    int GetSize() const { return GetIntOption(3); }
    int GetMinLength() const { return GetIntOption(1); }
    int GetMaxLength() const { return GetIntOption(2); }
    int GetMin() const { return GetIntOption(11); }
    int GetMax() const { return GetIntOption(12); }
    int GetStep() const { return GetIntOption(13); }
    QString GetPreText() const { return GetTextOption(101); }
    QString GetPostText() const { return GetTextOption(102); }
    QString GetPattern() const { return GetTextOption(2); }
    QString GetPlaceHolder() const { return GetTextOption(3); }
    QString GetTitle() const { return GetTextOption(4); }

    // Option rows of the code-option dataset ("project_id", "qno", "Code", "OptionName",
    // "OptionValue"). LoadOptions leaves the dataset filtered to this item.
    void LoadOptions(TMVDataSet &ds);
    void SaveOptions(TMVDataSet &ds) const;
    // The filter that selects one code's option rows.
    static QString OptionFilter(int qno, int code);

    QString VarName(int subIndex) const;
    QString InputName() const;
    QString InputHTML(int subIndex) const;
    QString LabelHTML(int subIndex) const;
    QString JSOptions() const;
};

// ---------------------------------------------------------------------------------------
// A code frame: lines "code=text" in answer order, each optionally carrying a TCodeItem
// that the frame owns. Copies copy the lines and clone the items.
class TCodeFrame
{
public:
    explicit TCodeFrame(int cfid = 0);
    TCodeFrame(const TCodeFrame &other);
    TCodeFrame &operator=(const TCodeFrame &other);
    virtual ~TCodeFrame();

    int CFID = 0;
    QString Caption;
    int ProjectID = 0;
    int QNo = 0;
    TMVDataSet *LabelData = nullptr; // not owned; set by the syntax-file writer
    QStringList VarNames;

    // ---- the line list
    int Count() const { return int(mLines.size()); }
    bool IsEmpty() const { return mLines.isEmpty(); }
    const QStringList &Lines() const { return mLines; }
    // Index-taking members raise EMVError for an index outside the list.
    QString Line(int i) const { return mLines.at(checked(i)); }
    void SetLine(int i, const QString &line) { mLines[checked(i)] = line; } // item stays
    int Add(const QString &line, std::unique_ptr<TCodeItem> item = nullptr);
    int Add(QString &&line, std::unique_ptr<TCodeItem> item = nullptr);
    void Insert(int i, const QString &line, std::unique_ptr<TCodeItem> item = nullptr);
    void Delete(int i);          // frees the line's item
    void Move(int from, int to); // the item moves with its line
    void Clear();                // frees every item
    TCodeItem *Item(int i) const { return mItems[size_t(checked(i))].get(); }
    void SetItem(int i, std::unique_ptr<TCodeItem> item); // frees the item it replaces
    std::unique_ptr<TCodeItem> TakeItem(int i);
    // Replaces the lines with a copy of another frame's lines and clones of its items
    // (the fields stay); assigning a frame to itself changes nothing.
    void AssignLines(const TCodeFrame &source);

    // ---- "code=text": the code before the first "=", the text after it. A line without
    // "=" is all code and no text. Codes compare without regard to letter case.
    QString CodeStrAt(int i) const;
    int IndexOfName(const QString &code) const;
    QString Value(const QString &code) const;
    // The line of that code gets the text (its item stays); otherwise a line is appended.
    void SetValue(const QString &code, const QString &text);

    // ---- whole text: lines joined by the line separator, with none after the last.
    // The separator is CR LF unless set (the character 31 for frames stored with it).
    // Reading with CR LF splits at CR LF, CR or LF; setting the text frees the items.
    QString LineBreak() const { return mLineBreak; }
    void SetLineBreak(const QString &lineBreak) { mLineBreak = lineBreak; }
    QString Text() const;
    void SetText(const QString &text);

    // ---- operations of the frame
    int AddCode(int code, const QString &text);
    int CodeAt(int i) const;    // EConvertError when the code is no number
    int CodeAtDef(int i) const; // -1 when the code is no number
    QString TextAt(int i) const;
    QString TextOf(const QVariant &code) const;
    int IndexOfCode(int code) const;
    QString Title() const;
    QString ProjectIDText() const;
    void SetProjectIDText(const QString &text);
    QString CodesText() const;
    QString ListText(const QString &separator) const;
    // Value-label lines: Format("%s   \"%s\"\r\n", code, text) for every line, then the
    // rows of LabelData that belong to the frame.
    QString DefinitionText() const;
    // The same with the lines made by `line` from a code and its text (each line with
    // its CR LF); an empty result leaves that line out.
    using TValueLabelLine = std::function<QString(const QString &code, const QString &text)>;
    QString DefinitionText(const TValueLabelLine &line) const;
    QString JSArray() const;

    void LoadFromDataSet(TMVDataSet &ds);
    void SaveToDataSet(TMVDataSet &ds) const;
    void LoadItemOptions(TMVDataSet &ds);
    // The same from option rows read once for many frames (their dataset is not touched).
    void LoadItemOptions(const TCodeOptionRows &rows);
    void SaveItemOptions(TMVDataSet &ds, int qno);
    // Room for that many lines, so that a load that knows its count grows the list once.
    void Reserve(int lines);

    void WriteToDocument(TOfficeDocument &doc, TOfficeText &text, TOfficeCursor &cursor) const;

private:
    friend class TCodeFrames;
    int checked(int i) const;

    QStringList mLines;
    std::vector<std::unique_ptr<TCodeItem>> mItems; // parallel to mLines; null: none
    QString mLineBreak = QStringLiteral("\r\n");
    // The collection that owns the frame; set when it is stored, never copied.
    const TCodeFrames *mStoredIn = nullptr;
};

// The option rows of a code-option dataset ("Qno", "Code", "OptionName", "OptionValue")
// grouped by question number and code in one pass over the dataset. A questionnaire load
// reads the options of thousands of codes; selecting the rows of each code with a filter
// costs a selection over the dataset per code.
class TCodeOptionRows
{
public:
    // Null when a filter on the dataset would not select exactly by the two numbers ("Qno"
    // or "Code" is no integer column, or a column is missing): read code by code then.
    // Reading leaves the dataset unfiltered.
    static std::unique_ptr<TCodeOptionRows> Read(TMVDataSet &ds);

    // The option lines of one code, in the dataset's order: "Name=Value" as an item holds
    // it, and the length of its name.
    struct TOption
    {
        qint64 key;
        qsizetype nameSize;
        QString line;
    };
    std::pair<const TOption *, const TOption *> Options(int qno, int code) const;
    // Every option line of one question number, by code.
    std::pair<const TOption *, const TOption *> Options(int qno) const;
    // The lines of one code among those of its number.
    static std::pair<const TOption *, const TOption *>
    Within(const TOption *first, const TOption *last, int qno, int code);

private:
    TCodeOptionRows() = default;
    static qint64 key(int qno, int code) { return (qint64(qno) << 32) | quint32(code); }

    std::vector<TOption> mOptions; // by key; the dataset's order within a key
};

// The run-time answer and battery lists of questions.
class TCodeList : public TCodeFrame
{
public:
    using TCodeFrame::TCodeFrame;
};

// The special codes that ListText closes with ") " whatever the separator.
const QList<int> &ListTextSpecialCodes();

// Document line writers: one line each, inserted at the cursor and ended by a line break.
void WriteCodeLine(TOfficeText &text, TOfficeCursor &cursor, int code, const QString &caption);
void WriteCodeLineText(TOfficeText &text, TOfficeCursor &cursor, const QString &code,
                       const QString &caption);
void WriteInputLine(TOfficeText &text, TOfficeCursor &cursor, int code, const QString &caption,
                    const QString &before, const QString &after);
void WriteInputLineText(TOfficeText &text, TOfficeCursor &cursor, const QString &code,
                        const QString &caption, const QString &before, const QString &after);

// ---------------------------------------------------------------------------------------
// What became of a stored frame that is about to be freed.
enum class TFrameRelease { frReplaced, frRemoved };

// All code frames of a project, owned, in ascending order of their keys (frame ids).
class TCodeFrames
{
public:
    TCodeFrames();
    ~TCodeFrames(); // frees the frames; tells no listener
    TCodeFrames(const TCodeFrames &) = delete;
    TCodeFrames &operator=(const TCodeFrames &) = delete;

    // Raised by EnsureFrame only, with the frame it stored.
    std::function<void(TCodeFrame &)> OnFrameChanged;

    // Told (key, why) before a stored frame is freed, so that views holding the frame's
    // address drop it. Returns an id for RemoveReleaseListener.
    using TReleaseListener = std::function<void(int cfid, TFrameRelease why)>;
    int AddReleaseListener(TReleaseListener listener);
    void RemoveReleaseListener(int id);

    int Count() const { return int(mEntries.size()); }
    // EMVError for an index outside the collection.
    int KeyAt(int index) const;
    TCodeFrame *FrameAt(int index) const;
    int IndexOf(int key) const; // -1 when absent
    std::vector<int> Keys() const;

    // Stores the frame under the key. A frame already stored there is freed (after the
    // listeners heard of it), unless it is this very frame. A frame stored under another
    // key is refused (EMVError): no frame is ever owned twice.
    TCodeFrame *Add(int key, std::unique_ptr<TCodeFrame> frame);
    void Remove(int key); // nothing when absent
    void Clear();

    // Moves frames to new keys at once (pairs of old key, new key); the frames' CFIDs
    // follow and the order is ascending again afterwards. Refused (EMVError, nothing
    // changed) when a new key is given twice or is held by a frame that does not move.
    void Rekey(const std::vector<std::pair<int, int>> &moves);

    int NewCFID() const;
    TCodeFrame *FindFrame(int cfid) const;
    // Finds or creates the frame of that id, gives it a copy of the lines (and clones of
    // their items), then raises OnFrameChanged.
    TCodeFrame *EnsureFrame(int cfid, const TCodeFrame &lines);
    TCodeFrame *EnsureFrame(int cfid, const QStringList &lines);

    void LoadByQNumber(const QString &projectIdText, TMVDataSet &ds);
    // Merges imported rows ("CFID", "Caption", "Code"). Every frame id and code must be an
    // integer: otherwise nothing changes and EConvertError says
    // Line <n>: "<text>" is not a number (n counts the file's lines, the header is line 1).
    void LoadFromDataSet(TMVDataSet &ds);
    void SaveToDataSet(const QString &projectIdText, TMVDataSet &ds) const;

private:
    void release(int key, TFrameRelease why);
    TCodeFrame *ensure(int cfid);

    std::vector<std::pair<int, std::unique_ptr<TCodeFrame>>> mEntries; // ascending keys
    std::vector<std::pair<int, TReleaseListener>> mListeners;
    int mNextListenerId = 1;
};
