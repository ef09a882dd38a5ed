#pragma once
// The data-collection service: what a running questionnaire asks of the store of one
// respondent's answers. The designer never runs a questionnaire, so nothing in the program
// sets DataCollection; the run-time operations of the questions check it before every
// call and skip the call without a service.
#include "sunit_5.h"

#include <QString>

#include <memory>

class TCodeList;
class TMVDataSet;

class IDataCollection : public Imvcommon
{
public:
    // The answer codes of the respondent to the question the reference names, separated
    // by ",".
    virtual QString GetAnswerCodes(const QString &projectId, int respondentId,
                                   const QString &reference) = 0;
    // The answer rows of a question (for a loop, of its block start) at the loop path;
    // the caller owns the dataset.
    virtual std::unique_ptr<TMVDataSet> GetAnswerRows(const QString &projectId, int runtimeId,
                                                      int qno, const QString &loopPath) = 0;
    // The next code of a loop: -1 not started, 0 done, otherwise the next code.
    virtual int GetNextLoopCode(const QString &projectId, int runtimeId, int qno,
                                const QString &loopPath) = 0;
    virtual bool IsQuotaFull(const QString &projectId, int runtimeId, int qno) = 0;
    virtual void RecordSkip(const QString &projectId, int runtimeId, int qno,
                            const QString &loopPath, bool skipped) = 0;
    virtual void StoreAnswer(const QString &projectId, int runtimeId, int qno,
                             const QString &loopPath, const QString &answer, bool flag) = 0;
    virtual void StoreCodeList(const QString &projectId, int runtimeId, int qno,
                               const QString &loopPath, const TCodeList &codes, bool flag) = 0;
    // The start and the end of one respondent's interview; no question calls them.
    virtual void BeginInterview(const QString &projectId, int runtimeId) = 0;
    virtual void EndInterview(const QString &projectId, int runtimeId) = 0;
};

// The process-wide service; null in the designer. Not owned.
extern IDataCollection *DataCollection;
