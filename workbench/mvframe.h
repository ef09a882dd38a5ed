#pragma once
// The base of every editor frame, and the string grid and value-list editor whose rows fit
// the word-wrapped text of their cells.
#include <QFrame>
#include <QSet>
#include <QString>
#include <QTableWidget>

class TCodeItem;
class TCodeFrame;
class TQuestion;
class TQuestionnaire;
class TValueListEditor;
class IMVEdit;

// Questions and questionnaires travel through signals as plain pointers.
Q_DECLARE_OPAQUE_POINTER(TQuestion *)
Q_DECLARE_OPAQUE_POINTER(TQuestionnaire *)

// Fills a panel edge to edge with one child (a frame, a splitter, a page control); a null
// child leaves the panel with its empty layout.
void FillPanel(QWidget *panel, QWidget *child);

// An editor frame: it holds the question being edited and the open questionnaire (both
// references, never owned) and offers the operations through which the main window, the
// question list and the editor host drive any frame without knowing its class.
// Operations a frame does not provide raise EMVError naming the frame and the operation,
// which the calling handler reports; they never crash.
class TFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TFrame(QWidget *parent = nullptr);

    TQuestion *Question() const { return mQuestion; }
    TQuestionnaire *Qnnr() const { return mQnnr; }

    // Sets or clears a Flags bit of the question held; nothing without one.
    virtual void SetQuestionFlag(int bit, bool on);
    // The frame's code list editor.
    virtual TValueListEditor *GetEditor();
    // Stores the question when it differs from the one held.
    virtual void setCQ(TQuestion *question);
    // Changes the kind of the question held; nothing without one.
    virtual void SetQuestionType(int qtype);
    // Stores the questionnaire when it differs from the one held.
    virtual void SetQnnr(TQuestionnaire *qnnr);
    // Commits the frame's edits into the question; false refuses.
    virtual bool SaveToQuestion();
    // Refills the frame from the question.
    virtual void LoadFromQuestion();
    // Empties the frame's rows.
    virtual void ClearRows();
    // Appends a row whose cells are code, condition and label.
    virtual void AddRow(int code, const QString &label, const QString &condition);
    // Saves the rows the frame holds in edit before its tables close (a project closed or
    // switched, the window closed); false when the user keeps a row that cannot be saved,
    // which stops the close.
    virtual bool FinishEdits() { return true; }

    // The process-wide data service; null when the data module does not exist.
    static IMVEdit *GetDataService();

signals:
    // The frame wrote a value typed by the user into this question (the question tree
    // shows the new caption at once).
    void QuestionWritten(TQuestion *question);
    // The user chose that the question stop sharing another question's code frame (the
    // one of the mode shown, answer codes or elements) and use its own, with the shared
    // frame's codes copied into it or not; the host shows the question's own list at once.
    void OwnFrameRequested(bool copyCodes);

protected:
    [[noreturn]] void notProvided(const char *operation) const;

    TQuestion *mQuestion = nullptr;
    TQuestionnaire *mQnnr = nullptr;
};

// Both grid classes draw their cells word-wrapped and keep each row tall enough for its
// text: a row is re-fitted when editing one of its cells ends, and every row when a column
// is moved.
class TStringGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TStringGrid(QWidget *parent = nullptr);
    TStringGrid(int rows, int columns, QWidget *parent = nullptr);

    static constexpr int CellPadding = 2;

    // Fits the row's height to the largest wrapped text of its cells, never below the
    // default row height.
    void AutoSizeRow(int row);
    void AutoSizeRows();
    // The text of a cell; empty when it has no item.
    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString &text);
    // Shows the column's cells right-aligned, as numbers are read (codes, counts).
    void SetNumberColumn(int column, bool number = true);
    // Where the text of the column's cells is drawn: at the top, left or (numbers) right.
    Qt::Alignment CellAlignment(int column) const;

signals:
    // Editing of a cell has ended (after the row was re-fitted).
    void EditingDone(int row, int column);

protected:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void setUp();

    QSet<int> mNumberColumns;
};

// A two-column Key/Value grid that can also move its current row up or down.
class TValueListEditor : public TStringGrid
{
    Q_OBJECT
public:
    explicit TValueListEditor(QWidget *parent = nullptr);

    QString Key(int row) const { return Cell(row, 0); }
    QString Value(int row) const { return Cell(row, 1); }
    // Appends a row; the row's index.
    int InsertRow(const QString &key, const QString &value);
    // The value of the first row with that key (exact match); empty when none.
    QString Values(const QString &key) const;
    void SetValues(const QString &key, const QString &value);

    // Moves the current row one down, unless it is the last.
    void MoveRowDown();
    // Moves the current row one up, unless it is the first data row.
    void MoveRowUp();

private:
    void swapRows(int a, int b);
};

// What the question list asks of the question editor host that shows its current question.
class TEditorHost : public TFrame
{
    Q_OBJECT
public:
    using TFrame::TFrame;

    // Takes what is being typed in the question header into the question.
    virtual void CommitHeader() = 0;
    // The kind-specific editor frame below the header; null when the question has none.
    virtual TFrame *EditorFrame() const = 0;
    // The question stops sharing another question's frame and uses its own.
    virtual void UseOwnFrame() = 0;
    // The same, and its list shows the codes of `frame` (none: an empty list), to be stored
    // when the list is committed.
    virtual void CopyIntoOwnList(const TCodeFrame *frame) = 0;
    // The frame id of the side being edited (elements or answers).
    virtual void SetCFID(int cfid) = 0;
};

// What the main window asks of its question list frame (the question tree of the open
// project). The frame owns the project's questionnaire.
class TQuestionListFrame : public TFrame
{
    Q_OBJECT
public:
    using TFrame::TFrame;

    // Downloads and builds the project's questionnaire; an empty id frees it and empties
    // the trees. False when the project could not be opened (the frame has told the user).
    virtual bool SetPID(const QString &pid) = 0;
    virtual void SetDescription(const QString &description) = 0;
    // Writes the tree back to the questionnaire and uploads it; false when it failed.
    virtual bool Save() = 0;
    // The question of the selected node; null when none.
    virtual TQuestion *CurrentQuestion() const = 0;
    // The questions of the current node's children, in tree order; none without one.
    virtual QList<TQuestion *> CurrentChildQuestions() const { return {}; }
    // The question editor host that shows the selected question; not owned.
    virtual void SetEditorHost(TEditorHost *host) { Q_UNUSED(host); }
    // Shows the frame's "Questions" tab.
    virtual void ShowQuestionsTab() {}

signals:
    // The selected question changed (the main window's CQ notification).
    void CurrentQuestionChanged(TQuestion *question);
    // The user asked the frame to save the questionnaire: the main window saves it as
    // its own save command does (committing the editor, reporting the outcome).
    void SaveRequested();
};

// A frame that shows part of the open project (its languages, solicitors, quotas,
// frequencies, open answers). When a project opens the main window hands it the
// questionnaire (SetQnnr) and then the project id; when the project closes it clears it.
class TProjectFrame : public TFrame
{
    Q_OBJECT
public:
    using TFrame::TFrame;

    // The project opened; frames that load nothing by its id keep this.
    virtual void SetPID(const QString &pid) { Q_UNUSED(pid); }
    // The project closes: the frame lets go of everything it showed of it.
    virtual void Clear() = 0;
};

// What the question editor host asks of the editor frame of the kinds edited by their codes
// (the code and element grids).
class TCodeGrid : public TFrame
{
    Q_OBJECT
public:
    using TFrame::TFrame;

    // The host's frame id of the side being edited changed: the list under the current tab
    // follows it.
    virtual void ShowFrameTab() = 0;
    // The options item of line n of the list shown, counted from 1; null when it has fewer
    // lines. The grid owns it.
    virtual TCodeItem *CodeItemAt(int n) = 0;
};

// What the question editor host asks of its options panel.
class TOptionsPanel : public TFrame
{
    Q_OBJECT
public:
    using TFrame::TFrame;

    // Which code frame the panel's options are about: the elements (battery) or the answers.
    virtual void SetBatteryMode(bool battery) = 0;
    // The question's frame ids changed: shows whether it shares another question's frame.
    virtual void UpdateSync() = 0;
    // The options item of the code selected in the code grid; null when none is selected
    // (the grid is about to free the items it showed). Not owned.
    virtual void SetCodeItem(TCodeItem *item) = 0;
};
