/*
 * Holds the wire names of the request codes, the process-wide data service pointer and the
 * TMVRecord members that turn a record's Name=Value lines into post parameters or SQL text. A
 * record is filled by hand or by LoadFromDataSet. SetRecord or InsertRecord then hands it to
 * DataService and stores the returned answer in the line named Returning. Every posting call needs
 * DataService to be set first.
 */
#include "sunit_5.h"

#include "mverrors.h"

// Indexed by the enumeration's value, so entry i must spell the i-th member; reordering either
// side sends the wrong request name.
const std::array<const char *, 33> kdbFunctionNames = {
    "dbfProjectList",
    "dbfQDef",
    "dbfTexts",
    "dbfCodeOptions",
    "dbfSolicitors",
    "dbfSolStatuses",
    "dbfSampleList",
    "dbfRespondents",
    "dbfOneQuestionData",
    "dbfOpenData",
    "dbfOpenLabels",
    "dbfVarList2",
    "dbfDataOfRid",
    "dbfFrequency",
    "dbfNextSequence",
    "dbfOpenText",
    "dbfCFText",
    "dbfProjectIsOpen",
    "dbfUserCount",
    "dbfKeyCode",
    "dbfCloseProject",
    "dbfCopyQnnr",
    "dbfLogIn",
    "dbfLogOut",
    "dbfClearSampleData",
    "dbfUpdateRecodes",
    "dbfDeleteARecord",
    "dbfQuotaStatuses",
    "dbfCFofCFID",
    "dbfCodeFrames",
    "dbfReassessControls",
    "dbfAssignRandomKCs",
    "dbfAddDummySamples",
};

QString dbFunctionName(TdbFunctions code)
{
    const int i = int(code);
    // An integer cast to TdbFunctions can lie outside the enumeration; the bound check keeps the
    // access inside the 33 entries.
    if (i < 0 || i >= kdbFunctionCount)
        return {};
    return QString::fromLatin1(kdbFunctionNames[size_t(i)]);
}

IMVEdit *DataService = nullptr;

void ForgetDataServiceSession()
{
    // With no service set, logout does nothing.
    if (DataService)
        DataService->ForgetSessionToken();
}

// ---- TMVRecord

TMVRecord::TMVRecord(const QString &tableName) : TableName(tableName) {}

TMVRecord::~TMVRecord() = default;

QString TMVRecord::GetPostParams() const
{
    QString query = QStringLiteral("TableName=") + TableName + QStringLiteral("&Matching=")
                    + Matching + QStringLiteral("&Returning=") + Returning;
    // Only the blanks are escaped: the server splits the query itself and knows no other
    // escape.
    return query.replace(QLatin1Char(' '), QStringLiteral("%20"));
}

namespace {

void columnAndValueLists(const TMVRecord &rec, QString &columns, QString &values)
{
    // Both lists are built in one pass so column and value positions line up. A blank value
    // becomes the literal null, any other a named parameter. Example: lines A=1 and B= give
    // columns "A,B" and values ":A,null".
    for (int i = 0; i < rec.count(); ++i) {
        if (i > 0) {
            columns += QLatin1Char(',');
            values += QLatin1Char(',');
        }
        const QString name = rec.name(i);
        columns += name;
        values +=
            rec.valueFromIndex(i).isEmpty() ? QStringLiteral("null") : QLatin1Char(':') + name;
    }
}

QString sqlTails(const TMVRecord &rec)
{
    QString tail;
    // Each clause is added only when set, so a record with neither gets an empty tail.
    if (!rec.Matching.isEmpty())
        tail += QStringLiteral(" Matching (") + rec.Matching + QLatin1Char(')');
    if (!rec.Returning.isEmpty())
        tail += QStringLiteral(" Returning ") + rec.Returning;
    return tail;
}

} // namespace

QString TMVRecord::GetInsertSQL() const
{
    QString columns, values;
    columnAndValueLists(*this, columns, values);
    // Ends with a semicolon, unlike GetUpdateOrInsertSQL, which returns its statement without one.
    return mv::Format(QStringLiteral("insert into %s (%s) values (%s) "),
                      {TableName, columns, values})
           + sqlTails(*this) + QLatin1Char(';');
}

QString TMVRecord::GetUpdateOrInsertSQL() const
{
    QString columns, values;
    columnAndValueLists(*this, columns, values);
    return mv::Format(QStringLiteral("update or insert into %s (%s) values (%s)"),
                      {TableName, columns, values})
           + sqlTails(*this);
}

void TMVRecord::LoadFromDataSet(TMVDataSet &DataSet)
{
    // Clearing first drops lines left from an earlier row or from fields this dataset lacks.
    clear();
    for (int i = 0; i < DataSet.fieldCount(); ++i) {
        const TField *f = DataSet.field(i);
        setValue(f->fieldName(), f->asString());
    }
}

void TMVRecord::storeAnswer(const QString &answer)
{
    // The line takes the name as Returning spells it, whatever the old line's case was.
    const QString line = Returning + QLatin1Char('=') + answer;
    const int i = indexOfName(Returning);
    // A missing line is appended; an existing one is overwritten in place, so the record keeps one
    // line per name.
    if (i < 0)
        add(line);
    else
        lines()[i] = line;
}

void TMVRecord::SetRecord(QString &Answer)
{
    if (!DataService)
        throw ENoDataService();
    // The post goes out before the answer is stored, so the answer line is not part of what is
    // sent.
    DataService->SetRecord(Answer, *this);
    storeAnswer(Answer);
}

void TMVRecord::InsertRecord(QString &Answer)
{
    if (!DataService)
        throw ENoDataService();
    DataService->InsertRecord(Answer, *this);
    storeAnswer(Answer);
}

QString TMVRecord::text() const
{
    return lines().join(QStringLiteral("\r\n"));
}
