#pragma once
// The in-memory buffered dataset: the one kind of table that every layer of the system
// passes around. It keeps field definitions, rows, a cursor, a change log, a filter and
// index field names, and tells observers (views) what changed.
//
// Rules that callers rely on:
//  - field names are looked up without regard to (ASCII) letter case;
//  - any field access, navigation or edit on a closed dataset raises EDatabaseError;
//  - nothing is ever cut to a field's size (sizes are metadata);
//  - text in index order, locate and filters compares by UTF-16 code units, nulls first;
//    text filter values compare without regard to letter case;
//  - a filter hides rows from navigation and locate, never from a packet or rowCount().
#include "mverrors.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// Field-type codes, numbered as on the wire.
enum class TFieldType : quint16 {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftCursor = 22,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftADT = 26,
    ftArray = 27,
    ftReference = 28,
    ftDataSet = 29,
    ftOraBlob = 30,
    ftOraClob = 31,
    ftVariant = 32,
    ftInterface = 33,
    ftIDispatch = 34,
    ftGuid = 35,
    ftTimeStamp = 36,
    ftFMTBcd = 37,
    ftFixedWideChar = 38,
    ftWideMemo = 39
};

struct TFieldDef
{
    QString name;
    QString displayName; // empty: the name is shown
    quint16 size = 0;
    TFieldType dataType = TFieldType::ftString;
    bool readOnly = false; // carried for views; the dataset itself does not enforce it
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Change-log state of a row.
enum class TRowState { rsPlain, rsInserted, rsChanged, rsDeleted };

class TMVDataSet;
namespace mvds {
struct TAccess;
}

// One column of the dataset, read and written at the current row (or the edit buffer
// while editing). Owned by the dataset; it stays valid while a field exists at its
// position, also across a reload. Writing outside edit or insert mode raises
// EDatabaseError; a value the type cannot take raises EConvertError. Date and time
// fields give QDateTime values (UTC, from days since 1899-12-30); the fixed-point decimal
// gives its decimal text.
class TField
{
public:
    TField(TMVDataSet *owner, int index) : mOwner(owner), mIndex(index) {}

    int index() const { return mIndex; }
    QString fieldName() const;
    QString displayName() const; // the display name, or the name when it has none
    TFieldType dataType() const;
    int size() const;
    bool readOnly() const;
    TMVDataSet *dataSet() const { return mOwner; }

    bool isNull() const;
    QVariant value() const; // invalid QVariant for null
    void setValue(const QVariant &v);
    void clear(); // sets null

    // The text form: empty for null, Booleans "True"/"False", integers in decimal,
    // floats by mv::FloatToStr, dates "yyyy-MM-dd", date-times "yyyy-MM-dd hh:mm:ss".
    QString asString() const;
    // Appends the text form (what asString gives; nothing for null) to out. It reads the
    // current row's value in place, without asString's temporaries: for loops over many
    // thousands of rows that join texts.
    void appendString(QString &out) const;
    // first.asString() + separator + second.asString() at the current row, written at its
    // final size from where the two values lie: for loops that make one text of their own
    // per row over many thousands of rows (the "code=text" lines of code frames).
    static QString JoinedText(const TField &first, QChar separator, const TField &second);
    void setAsString(const QString &s); // converts to the field's type (EConvertError)
    int asInteger() const;              // null 0; non-integer text raises EConvertError
    // isNull and asInteger at once (false and 0 for null), the value read in place like
    // appendString's.
    bool readInteger(int &value) const;
    void setAsInteger(int v);
    qint64 asLargeInt() const;
    void setAsLargeInt(qint64 v);
    double asFloat() const;
    void setAsFloat(double v);
    bool asBoolean() const;
    void setAsBoolean(bool v);
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime &v);
    QByteArray asBytes() const;
    void setAsBytes(const QByteArray &v);

private:
    TMVDataSet *mOwner;
    int mIndex;
};

// Told of every change that a view must follow.
class IDataSetObserver
{
public:
    virtual ~IDataSetObserver() = default;
    virtual void dataSetReset(TMVDataSet &) {} // opened, closed, refiltered, resorted
    virtual void rowsInserted(TMVDataSet &, int /*first*/, int /*last*/) {} // visible indexes
    virtual void rowsRemoved(TMVDataSet &, int /*first*/, int /*last*/) {}
    virtual void rowChanged(TMVDataSet &, int /*row*/) {}
    virtual void currentChanged(TMVDataSet &, int /*row*/) {}
    virtual void stateChanged(TMVDataSet &) {}
};

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

using TDataSetEvent = std::function<void(TMVDataSet &)>;

class TMVDataSet
{
public:
    TMVDataSet();
    virtual ~TMVDataSet();
    TMVDataSet(const TMVDataSet &) = delete;
    TMVDataSet &operator=(const TMVDataSet &) = delete;

    // ---- definitions (kept by close)
    const QList<TFieldDef> &fieldDefs() const;
    void setFieldDefs(const QList<TFieldDef> &defs); // dataset must be closed
    void addFieldDef(const QString &name, TFieldType type, int size = 0, bool readOnly = false,
                     const QString &displayName = {});
    void clearFieldDefs();
    qint32 autoIncValue() const;
    void setAutoIncValue(qint32 v);

    int fieldCount() const;
    TField *field(int index) const;                 // by position
    TField *findField(const QString &name) const;   // null when missing
    TField *fieldByName(const QString &name) const; // EDatabaseError "Field 'X' not found"
    int fieldIndex(const QString &name) const;      // -1 when missing

    // ---- open / close
    void open();  // with definitions: an empty table; without any: EDatabaseError
    void close(); // drops rows and change log; keeps definitions, filter, index names
    bool active() const;
    TDataSetState state() const;
    // A buffered dataset that loads packets; a CSV dataset answers true in isCsv().
    virtual bool isCsv() const { return false; }

    // ---- cursor (over the visible rows: filtered, in index order)
    void first();
    void last();
    void next();
    void prior();
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    int recordCount() const; // visible rows
    int recNo() const;       // 0-based visible index of the current row, -1 when none
    void setRecNo(int visibleIndex);

    // ---- editing. Moving off an edited row posts it first.
    void insert(); // new row before the current one
    void append(); // new row at the end
    void edit();
    // post() and deleteRecord() answer false when an event stopped them (EAbort, or a
    // cancel from inside beforePost) and true when the row was written or removed.
    bool post();
    void cancel();
    bool deleteRecord();
    void appendRecord(const QVariantList &values);
    void insertRecord(const QVariantList &values);
    bool modified() const;

    // ---- filter: "Field=int", "Field='text'" joined by "and". Bad syntax raises
    // EDatabaseError when set; an unknown field raises when the filter is applied to an
    // open dataset.
    QString filter() const;
    void setFilter(const QString &filter);
    bool filtered() const;
    void setFiltered(bool on);

    // ---- index field names "A;B;C": stable ascending sort, kept while rows are added
    QString indexFieldNames() const;
    void setIndexFieldNames(const QString &names);

    // ---- locate over visible rows; fields "A;B", one value per field
    bool locate(const QString &fieldNames, const QVariantList &values, int options = 0);
    bool locate(const QString &fieldName, const QVariant &value, int options = 0);

    // ---- bookmarks: stable across other rows' changes, invalid after their row is deleted
    using TBookmark = qint64; // 0 is no bookmark
    TBookmark bookmark() const;
    bool bookmarkValid(TBookmark b) const;
    bool gotoBookmark(TBookmark b);

    // ---- rows without moving the cursor, in storage (packet) order, filter ignored
    int rowCount() const;
    QVariant rowValue(int row, int field) const;
    TRowState rowState(int row) const;
    // Visible rows without moving the cursor (what views show).
    QVariant visibleValue(int visibleRow, int field) const;

    // ---- change log
    struct TLogEntry
    {
        TRowState state = TRowState::rsPlain;
        qint32 updateNo = 0;
        QVariantList oldValues; // changed and deleted rows
        QVariantList newValues; // deleted rows: empty
    };
    int changeCount() const;
    QVariantList rowOldValues(int row) const; // changed rows: the values before the change
    qint32 rowUpdateNo(int row) const;
    QList<TLogEntry> deletedLog() const; // removed rows (state rsDeleted, old values)
    void mergeChangeLog();
    bool logChanges() const;
    void setLogChanges(bool on);

    // ---- events: replaceable; assign {} to detach, assign again to re-attach.
    TDataSetEvent beforePost, afterPost, beforeDelete, afterDelete, afterInsert, beforeCancel,
        afterCancel, afterScroll, afterOpen, beforeInsert, beforeEdit;
    // Throws EAbort: from a before-event it stops the insert, edit, post, delete or cancel
    // silently (the operation returns; nothing is shown).
    [[noreturn]] static void abort();

    // ---- observers (not owned)
    void addObserver(IDataSetObserver *o);
    void removeObserver(IDataSetObserver *o);

    // ---- whole-table helpers used by packets and CSV
    struct TRow;
    void clearRows(); // dataset stays open
    // Replaces all rows (values converted to the field types) and the removed-row log,
    // opening the dataset if needed; it ends on its first row.
    void loadRows(std::vector<TRow> rows, QList<TLogEntry> deletedLog);

    struct Impl;

protected:
    std::unique_ptr<Impl> d;
    friend class TField;
    friend struct mvds::TAccess;
};

// A row with its values and change-log data, as the packet carries it.
struct TMVDataSet::TRow
{
    QVariantList values;
    TRowState state = TRowState::rsPlain;
    qint32 updateNo = 0;
    QVariantList oldValues; // rsChanged
};

// Everything as text; first line field names; delimiter ","; quote "\""; CR LF.
class TCSVDataSet : public TMVDataSet
{
public:
    bool isCsv() const override { return true; }
    bool trimOuterWhiteSpace = false; // on reading
};
