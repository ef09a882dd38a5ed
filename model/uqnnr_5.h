#pragma once
// The questionnaire of one open project: its questions in order, its code frames and the
// defaults item that carries questionnaire-wide settings. It loads from and saves to the
// three datasets the server keeps (question definitions, code frames, code options).
#include "uquestion_5.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TCodeFrames;
class TCodeOptionRows;
class TOfficeDocument;
class TMVDataSet;
class IExportObserver;

// What a load had to do beyond the tree walk, so the workbench can tell the user.
struct TQnnrLoadReport
{
    bool rowOrder = false;     // no defaults row: loaded in row order
    bool cycleStopped = false; // the tree links led back to a loaded row
    QList<int> appended;       // numbers of rows the walk did not reach, appended
    bool clean() const { return !cycleStopped && appended.isEmpty(); }
};

class TQuestionnaire
{
public:
    TQuestionnaire();
    ~TQuestionnaire();
    TQuestionnaire(const TQuestionnaire &) = delete;
    TQuestionnaire &operator=(const TQuestionnaire &) = delete;

    static std::unique_ptr<TQuestionnaire> CreateForProject(const QString &projectId);

    // ---- the list, in questionnaire order (saving, printing and export follow it)
    int Count() const { return int(mItems.size()); }
    TQuestion *Items(int index) const { return mItems.at(index).get(); }
    TQuestion *operator[](int index) const { return Items(index); }
    int IndexOf(const TQuestion *q) const;
    // Sets the question's SharedFrames to CodeFrames and appends it; returns its index.
    int AddQuestion(std::unique_ptr<TQuestion> q);
    void Insert(int index, std::unique_ptr<TQuestion> q); // also shares CodeFrames
    std::unique_ptr<TQuestion> Extract(int index);        // ownership to the caller
    void Move(int from, int to);
    // Puts the questions into the given order (tree order); the order must hold every
    // question of the list exactly once (std::invalid_argument otherwise, list unchanged).
    void Reorder(const std::vector<TQuestion *> &order);
    void Delete(int index);
    void Clear();
    // Null for -1, else the first question in list order with that number.
    TQuestion *FindByNumber(int number) const;

    // ---- members
    std::unique_ptr<TQuestion> QnnrDefaults;
    QString Name; // the project id
    QString Description;
    std::unique_ptr<TCodeFrames> CodeFrames;
    std::function<void(const QString &)> OnProgress;

    // ---- datasets
    // Loads the questions by walking the tree from the defaults row (row order when there
    // is none). Rows the walk does not reach are appended after it; the report lists them.
    // Afterwards (also when a row fails to load) the three datasets are open and hold the
    // rows they held, none added, changed or removed; none is filtered, and the code frames
    // and code options have no filter text; where each one's cursor stands is not part of
    // this. Callers keep them only to write them back (SaveToDataSets empties them first).
    TQnnrLoadReport LoadFromDataSets(TMVDataSet &questions, TMVDataSet &codeFrames,
                                     TMVDataSet &codeOptions);
    // Nothing happens without a question dataset; the other two are needed with it.
    void SaveToDataSets(TMVDataSet *questions, TMVDataSet *codeFrames, TMVDataSet *codeOptions);
    TQnnrLoadReport LastLoadReport;

    // ---- renumbering: every question gets the number of its position, and every stored
    // number and "#" reference follows its question.
    void Renumber();
    // Rewrites the "#" references of a text by a map of old to new numbers.
    // In HTML (question texts hold it as typed) a "#" inside a tag, such as the colour in
    // <font color="#000080">, is never a question reference; text between tags is.
    static QString RewriteRefs(const QString &text, const QHash<int, int> &map, bool html = false);

    // ---- the questionnaire document
    // Opens a new text document in the office suite and writes the description as an
    // "Appendix" paragraph, then every question in list order. EOfficeUnavailable when no
    // suite starts (nothing written); later errors of the suite propagate, and what was
    // written stays. The document stays open in the suite; the result lets a caller look.
    std::shared_ptr<TOfficeDocument> PrintToDocument();

    // ---- data export
    // Downloads the answers of the selected respondents and writes the data file, its
    // labeled twin, the open answers, the respondents and the syntax file of the kind
    // ("SPSS", "Stata", anything else the neutral listing); the work is TDataExport's
    // (udataexport.h). Raises OnProgress with its progress texts and tells the observer
    // (may be null) its texts and phases; the observer may cancel. A refused request, an
    // unwritable file or a cancel raises EMVError and ends the export; then no file of it
    // is left and the files of an earlier export stay whole. An empty file name exports
    // nothing. Not re-entrant: a second call while one runs is refused.
    void ExportData(const QString &solicitors, const QString &statuses, const QString &fileName,
                    const QString &syntaxKind, IExportObserver *observer = nullptr);
    bool IsExporting() const { return mExporting; }
    // Removes the simple formatting tags a label may carry (see the source for the list).
    static void StripTags(QString &text);
    // The file name with the extension of its file part (from its last ".") replaced,
    // or the extension appended when there is none.
    static QString ChangeFileExt(const QString &fileName, const QString &extension);

private:
    bool mExporting = false;
    // codeOptionRows: read from codeOptions on first need (null until then, and null when
    // the dataset is read code by code).
    void LoadQuestionRow(const TQuestionColumns &columns, TMVDataSet &codeOptions,
                         std::unique_ptr<TCodeOptionRows> &codeOptionRows, bool &optionsRead);
    std::vector<std::unique_ptr<TQuestion>> mItems;
};
