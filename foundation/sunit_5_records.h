#pragma once
// A respondent of a solicitor as a server record, with the list of questions asked.
#include "sunit_5.h"

#include <QByteArray>
#include <QString>

// The numbers of the questions a respondent was asked, one per line. Its delimited form
// ("|" between items; blanks outside double quotes separate items too) is the sample
// column "ASKEDQLIST".
class TAskedQuestions : public mv::TStringList
{
public:
    QString DelimitedText() const { return delimitedText(u'|'); }
    void SetDelimitedText(const QString &text) { setDelimitedText(text, u'|', u'"', false); }
    // The lines joined by CR LF without a trailing line break.
    QString text() const { return lines().join(QStringLiteral("\r\n")); }
};

class TSample : public TMVRecord
{
public:
    explicit TSample(const QString &tableName = {});
    ~TSample() override;
    TSample(const TSample &) = default;
    TSample &operator=(const TSample &) = default;

    qint32 Status = 0; // respondent status code
    QString ProjectID;
    qint32 RespondentID = 0;
    qint32 SolicitorID = 0;
    TAskedQuestions AskedQuestions;
    // The current repetitions of loops, "$" and a number per level (question run-time).
    QString LoopPath;
    // The way the respondent moves through the questionnaire: 1 forward, anything else
    // back or a jump (question run-time).
    qint32 Direction = 0;
    // The battery element a reference's "@_" part stands for while a question computes a
    // value per element (question run-time).
    qint32 ElementCode = 0;

    // "insert into SampleStatus (pid, sid, rid, status) values (<pid>, <sid>, <rid>, <st>);"
    QString GetPostParams() const override;
    void SetStatus(qint32 Value) { Status = Value; }

    // Sample-file headings (implemented with the sample-file column rules).
    // Maps one heading to its sample table column; false (Column "__reserved__") for a
    // column that the server fills itself. The heading is taken as its UTF-8 bytes.
    static bool MapSampleColumn(const QString &Heading, QString &Column);
    static bool MapSampleColumn(const QByteArray &Heading, QString &Column);
    static bool MapSampleColumn(const char *Heading, QString &Column)
    {
        return MapSampleColumn(QByteArray(Heading), Column);
    }
    // Checks the first line of a sample file. False with Refused = the refused headings as
    // written, joined by ","; true with an empty Refused otherwise. EFileError when the
    // file cannot be read.
    static bool CheckSampleFileHeader(const QString &FileName, QString &Refused);
};
