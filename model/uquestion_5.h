#pragma once
// One item of a questionnaire: a question of some kind or a structural item (text,
// block start and end, section, skip, variable, quota check). The kind classes derive
// from TQuestion, one class per family; CreateQuestion picks the class for a kind code.
//
// The workbench edits a question mostly through its named properties (mvproperties.h):
// every class publishes a table of names that editor controls bind to at run time.
#include "mvproperties.h"
#include "umvexpression_5_ranges.h"
#include "uquestion_5_kindcodes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TCodeFrame;
class TCodeFrames;
class TCodeList;
class TField;
class TMVDataSet;
class TOfficeCursor;
class TOfficeDocument;
class TOfficeText;
class TSample;
namespace wire {
struct TColumn;
}

// Flags bits of a question (see TQuestion::Flags).
enum TQuestionFlag : int {
    qfOwS = 1,
    qfOwoS = 2,
    qfNone = 4,
    qfDK = 8,
    qfRandC = 16,
    qfRandB = 32,
    qfBOwS = 64,
    qfMultiSelect = 128, // also BipolarScale of scales
    qfBOwoS = 256,
    qfDisplayQName = 512,
    qfDisplayQTitle = 1024,
    qfRequired = 4096,
    qfEditorMark17 = 8192, // set on kind 17 by the editor host; nothing reads it
    qfGridSetOnly = 16384, // read by grid page scripts
    qfSortC = 65536,
    qfSortB = 131072,
    qfShowCode = 2097152,
    qfShowSum = 4194304,
    qfShareBattery = 8388608,
    qfDoubleCheck = 16777216
};

// Cuts a text to at most n UTF-16 code units without splitting a surrogate pair.
QString CutToUnits(const QString &s, int n);

// A question's string list. Its text form joins the lines with CR LF and has no line
// break after the last line; setting the text splits at CR LF, CR or LF. The delimited
// form and the name/value separator are per list (see TQuestion's six lists).
class TQuestionLines
{
public:
    TQuestionLines() = default;
    TQuestionLines(QChar delimiter, QChar quoteChar, bool strict, QChar nameValueSeparator)
        : delimiter(delimiter), quoteChar(quoteChar), strictDelimiter(strict),
          nameValueSeparator(nameValueSeparator)
    {}

    QStringList lines;
    QChar delimiter = u',';
    QChar quoteChar = u'"';
    bool strictDelimiter = false;
    QChar nameValueSeparator = u'=';

    int count() const { return int(lines.size()); }
    bool isEmpty() const { return lines.isEmpty(); }
    void clear() { lines.clear(); }
    void add(const QString &line) { lines.append(line); }
    const QString &operator[](int i) const { return lines.at(i); }

    QString text() const;
    void setText(const QString &text);
    QString delimitedText() const;
    void setDelimitedText(const QString &text);
    // The part before the first separator (the whole line when there is none), and after.
    QString name(int i) const;
    QString valueFromIndex(int i) const;
};

class TQuestion;

// The columns of a question-definition dataset that loading a row reads, found once per
// dataset: a questionnaire load reads thousands of rows through one set instead of
// looking every column up by name on every row. A missing column is null here and raises
// its "not found" error only where a row load reaches it, as a look-up at that point would,
// so a failing row keeps the columns loaded before it.
struct TQuestionColumns
{
    explicit TQuestionColumns(TMVDataSet &ds);

    TMVDataSet *dataSet;
    TField *projectId, *number, *ord, *kind, *fSize, *syncB, *syncC, *flags, *qName, *text, *validB,
        *validC, *options, *etcs, *validations, *parent, *firstChild, *nextSibling, *battery,
        *codeFrame;
    TField *pTitle; // optional: no error when missing

    // The field, or EDatabaseError "Field 'name' not found" when the dataset lacks the
    // column.
    TField &need(TField *field, const wire::TColumn &column) const;
    // The field's asInteger and asString at the current row.
    int integer(TField *field, const wire::TColumn &column) const;
    QString string(TField *field, const wire::TColumn &column) const;
    // The same as string, for a column that most rows repeat (the project id): a text equal
    // to the one read last is handed out shared instead of copied for every row.
    QString repeatedString(TField *field, const wire::TColumn &column) const;

private:
    mutable QString mRead, mRepeated;
};

// What QuestionClassOf gives: the kind class, constructible through one reference.
struct TQuestionClass
{
    const char *name;
    TQuestion *(*create)(const QString &projectId, int runtimeId);
};

class TQuestion : public TPersistent
{
public:
    TQuestion(const QString &projectId = QString(), int runtimeId = 0);
    ~TQuestion() override;
    TQuestion(const TQuestion &) = delete;
    TQuestion &operator=(const TQuestion &) = delete;

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    virtual const char *className() const { return "TQuestion"; }

    // ---- fields, in declaration order
    QString ProjectID; // at most 20 characters
    QString QName;     // at most 20 characters
    int Ord = 0;
    int Qnumber = 0;
    int QType = qkNull;
    int FSize = 0; // block end: the number of the block start it closes
    int SyncB = 0; // stored battery frame id, read through GetSyncB
    int SyncC = 0; // stored answer frame id, read through GetSyncC
    int Flags = 0; // block end: the kind of the block start it closes
    TQuestionLines TextLines;
    TQuestionLines ValidB{u';', u'"', true, u'='};
    TQuestionLines ValidC{u';', u'"', true, u'='};
    TQuestionLines Options;
    TQuestionLines Validations{u',', u'"', false, u'\\'};
    TQuestionLines ETCS{u';', u' ', false, u'='};
    std::unique_ptr<TCodeFrame> OwnBatteryFrame; // used while SharedFrames is not set
    std::unique_ptr<TCodeFrame> OwnCodeFrame;
    QString PTitle;
    int RuntimeID = 0;
    int Parent = 0;
    int First_Child = 0;
    int Next_Sibling = 0;
    TCodeFrames *SharedFrames = nullptr;   // the questionnaire's, not owned
    std::unique_ptr<TCodeList> ChoiceList; // run-time lists
    std::unique_ptr<TCodeList> BatteryList;
    std::unique_ptr<TMVDataSet> CData; // the respondent's answer rows
    TSample *Sample = nullptr;         // not owned
    bool PreviewMode = false;
    QString PreparedText;
    // The prepared text as HTML, before it was escaped for a script string: what the page
    // HTML shows of it.
    QString PreparedHtml;
    // Run-time preparation adjusts a few flags for the page it prepares (a list already in
    // the respondent's order is not shuffled again; the elements a respondent added to a
    // vertical grid are its other answers) without changing the stored question. Prepare
    // clears both; RunFlag reads a flag with them applied.
    int RunFlagsOn = 0;
    int RunFlagsOff = 0;

    // ---- frame ids (virtual: each kind decides whether it has its own frames)
    virtual int GetSyncB() const { return 0; }
    virtual int GetSyncC() const { return 0; }

    // ---- output. Each kind class builds its output on the base writers below: the
    // preview and page HTML, the page scripts, the plain-text listing and the document.
    // The designer's texts go into HTML as they stand; a text from an answer, a stored
    // value or a reference value goes through HtmlEscaped. Every text written into a script
    // string literal goes through JSString (mvscript.h), except PreparedText, which is
    // escaped already.
    virtual QString GetHTML();
    virtual QString GetCheckJS();
    virtual QString GetDefJS();
    virtual QString GetPreviewHTML();
    virtual QString GetPrintText();
    virtual QString GetAnswerJS();
    // Office-document output: the document, its text and a cursor at its end.
    virtual void WriteToDocument(TOfficeDocument &document, TOfficeText &text,
                                 TOfficeCursor &cursor);
    // Run-time preparation and routing; return question numbers.
    virtual int Prepare(bool preview);
    virtual int NextQuestion(int direction, bool preview);

    // ---- helpers of the writers
    // "Q" and the number: the id of the question's element on the page.
    QString HtmlID() const;
    // The opening tag of a kind's answer table, with HtmlID as its id.
    QString TableStartHTML() const;
    // The addValidation calls of the Validations lines (empty text without lines).
    QString ValidationsJS() const;
    // The run-time battery and answer lists as script arrays; "[]" without the list.
    QString BatteryArrayJS() const;
    QString ChoiceArrayJS() const;
    // The battery and answer-code sections of the listing; comma: multiple answers.
    QString PrintBattery() const;
    QString PrintChoices(bool comma) const;

    // ---- run-time preparation (nothing in the designer runs these)
    // Builds PreparedHtml and PreparedText: conditional parts, position and question
    // tokens, references (outside preview mode; their values as HTML text), HTML parts;
    // PreparedText is the same escaped for a script string.
    void PrepareText();
    // The text's references expanded, then evaluated: true only for a true Boolean.
    bool EvaluateCondition(const QString &text) const;
    // True when the AskIf option is empty or holds.
    bool AskIfHolds() const;
    // Fill ChoiceList and BatteryList afresh; false when nothing is left to ask.
    bool BuildChoiceList();
    bool BuildBatteryList();
    // The step both list builders share: the lines of source (null: an empty frame) that
    // the valid list lets through, then the codes of extra with their open-answer texts,
    // into target (the battery list when battery is set). A range of the valid list lets
    // through the lines of source and, of the codes beyond them, only those among answered
    // (the respondent's stored answers): the work never grows with the width of a range.
    // The valid list itself is never changed.
    void FillRuntimeList(const TCodeFrame *source, const TQuestionLines &valid, TRangeArray &extra,
                         const QList<qint32> &answered, TCodeList &target, bool battery);
    // Records through the data-collection service that the question was skipped; nothing
    // without a service.
    void MarkSkipped();
    // The loop path of Sample; empty without a sample.
    QString SampleLoopPath() const;

    // ---- rows of the question-definition dataset
    // row: positioned on the question's row; itemOptions: the code-option dataset or
    // null; frames: the questionnaire's frames or null.
    void LoadFromDataSet(TMVDataSet &row, TMVDataSet *itemOptions, TCodeFrames *frames);
    // The same through columns found once for many rows; the kind classes that read more
    // than the common columns override this one.
    virtual void LoadFromColumns(const TQuestionColumns &row, TMVDataSet *itemOptions,
                                 TCodeFrames *frames);
    // row: in insert or edit state; the caller posts it.
    virtual void SaveToDataSet(TMVDataSet &row, TMVDataSet *itemOptions);

    // ---- flags and options
    bool GetFlag(int bit) const { return (Flags & bit) != 0; }
    bool RunFlag(int bit) const { return ((Flags | RunFlagsOn) & ~RunFlagsOff & bit) != 0; }
    void SetFlag(int bit, bool on);
    QString GetQText() const { return TextLines.text(); }
    void SetQText(const QString &text) { TextLines.setText(text); }
    QString OptionByName(const QString &key) const;
    void SetOptionByName(const QString &key, const QString &value);
    QString GetStrOption(int index) const;
    void SetStrOption(int index, const QString &value);
    void SetIntOption(int index, int value);
    int GetIntOption(int index) const;

    void SetQnumber(int number) { Qnumber = number; }
    void SetQType(int kind);
    void SetProjectID(const QString &id) { ProjectID = CutToUnits(id, 20); }
    void SetQName(const QString &name) { QName = CutToUnits(name, 20); }

    // The frames in use: shared ones by id while SharedFrames is set, else the own ones.
    // Null when there is none; callers treat that as an empty frame.
    TCodeFrame *BatteryFrame() const;
    TCodeFrame *CodeFrame() const;

    // ---- captions
    QString ListCaption() const;
    QString ShortCaption() const;

    // ---- references and the expression evaluator. ExpandReferences replaces the
    // variable references of a text by their values (9999 without a data-collection
    // service). The hooks are test seams: when set, they replace the expansion and the
    // integer evaluation.
    using TExpandReferencesFn = std::function<QString(TSample *, const QString &)>;
    using TEvaluateIntegerFn = std::function<std::optional<int>(const QString &)>;
    static TExpandReferencesFn &ExpandReferencesHook();
    static TEvaluateIntegerFn &EvaluateIntegerHook();
    QString ExpandReferences(TSample *sample, const QString &text) const;
    // The same with every value put in through escape, for texts where a value must stay
    // text (HTML, a script string). A value is never searched for references again.
    QString ExpandReferences(TSample *sample, const QString &text,
                             QString (*escape)(const QString &)) const;
    // The ETCS lines as the page script takes them: joined by ";", a line that holds a
    // blank, a control character or ";" enclosed in blanks, with its blanks doubled
    // outside its quoted string literals.
    QString ETCSScript() const;
    // The integer value of an expression text; none for any other kind of value.
    static std::optional<int> EvaluateInteger(const QString &text);

protected:
    // Whether a forward move on a loop block checks that every element of the loop was
    // answered (a loop-select block, SubType 24, in the base).
    virtual bool LoopTestHolds() const;
    // CData := the service's answer rows of question qno at the loop path; no rows
    // without a service.
    void LoadAnswerRows(int qno);

    // The part of loading that reads the row's columns (before the frames are linked).
    void LoadColumns(const TQuestionColumns &row);
    void LinkFrames(const TQuestionColumns &row, TMVDataSet *itemOptions, TCodeFrames *frames);
    QString CaptionTail(int maxUnits) const;
};

// ---- the kind factory
const TQuestionClass &QuestionClassOf(int kind);
// Constructs the class of the kind with an empty project id and run-time id 0, then
// applies SetQType(kind). The caller owns the result.
std::unique_ptr<TQuestion> CreateQuestion(int kind);

// Registers the properties shared by TQuestion's table (used by the kind classes).
namespace questionprops {
void addFlag(TPropClass &c, const QString &name, int bit);
void addStrOption(TPropClass &c, const QString &name, int index);
void addIntOption(TPropClass &c, const QString &name, int index);
} // namespace questionprops
