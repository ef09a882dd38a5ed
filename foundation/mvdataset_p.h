#pragma once
// Inside of TMVDataSet, shared by the dataset, packet and CSV code only.
#include "mvdataset.h"

#include <QHash>

#include <optional>
#include <unordered_map>

namespace mvds {

// Stored value forms: texts QString; small, word, integer and auto-increment int;
// large integer qint64; Boolean bool; float, currency and BCD double; date, time and
// date-time double (days since 1899-12-30); byte kinds QByteArray; the fixed-point
// decimal its 34 wire bytes as QByteArray. Null is an invalid QVariant.
enum class TValueKind { vkNone, vkText, vkInt, vkInt64, vkBool, vkFloat, vkDate, vkBytes, vkFmtBcd };

TValueKind KindOf(TFieldType t);
bool IsSupportedType(TFieldType t);       // codes 18-22 and 26-36 are not

// Converts a caller's value to the stored form of a field type (EConvertError).
QVariant Normalize(TFieldType t, const QVariant &v, const QString &fieldName);
// The stored form as callers see it (dates as QDateTime, decimals as text).
QVariant Present(TFieldType t, const QVariant &stored);
// The text form of a stored value.
QString StoredToText(TFieldType t, const QVariant &stored);

// The fixed-point decimal's wire form (34 bytes) to and from decimal text.
QString FmtBcdToText(const QByteArray &raw);
std::optional<QByteArray> TextToFmtBcd(const QString &text);

// Ordering of stored values of one type: nulls first, texts by UTF-16 code units.
int CompareStored(TValueKind k, const QVariant &a, const QVariant &b);

struct Row
{
    QVariantList values;
    TRowState state = TRowState::rsPlain;
    qint32 updateNo = 0;
    QVariantList oldValues;
    qint64 id = 0;          // bookmark
    int viewPos = -1;       // position among the visible rows, -1 when hidden
};

struct FilterTerm
{
    QString fieldName;
    QVariant value;         // int, qint64, double or QString
};

} // namespace mvds

struct TMVDataSet::Impl
{
    TMVDataSet *q = nullptr;
    QList<TFieldDef> defs;
    std::vector<std::unique_ptr<TField>> fields;
    qint32 autoInc = 0;

    bool active = false;
    TDataSetState state = TDataSetState::dsInactive;
    std::vector<std::unique_ptr<mvds::Row>> rows;     // storage (packet) order
    QList<TLogEntry> deleted;
    qint64 nextId = 1;
    qint32 nextUpdateNo = 1;
    bool logChanges = true;

    // Visible rows: filtered and in index order; rebuilt on demand.
    std::vector<mvds::Row *> view;
    bool viewDirty = true;
    mvds::Row *cur = nullptr;
    int lastPos = 0;
    bool eof = true;
    bool bof = true;

    // Edit buffer.
    QVariantList buf;
    mvds::Row *editRow = nullptr;
    mvds::Row *insertBefore = nullptr;   // null: append
    bool modified = false;

    QString filterText;
    std::vector<mvds::FilterTerm> filterTerms;
    bool filtered = false;
    QString indexNames;

    // Equality lookups: key text -> rows in storage order, per field and case mode.
    // Built on demand, dropped when rows change.
    struct Lookup
    {
        QHash<QString, std::vector<mvds::Row *>> map;
    };
    std::unordered_map<int, Lookup> lookups;   // key: field * 2 + caseInsensitive
    QHash<qint64, mvds::Row *> byId;           // bookmarks, built on demand
    bool byIdValid = false;

    std::vector<IDataSetObserver *> observers;
    bool rowsInStoredForm = false;   // set by the packet reader for the next loadRows
    // How deep post, cancel and delete are nested through their own event handlers.
    int eventDepth = 0;

    // ---- helpers
    void checkActive() const;
    void checkBrowseMode();        // posts a modified edit, cancels an untouched one
    void ensureView();
    void markRowsChanged();        // rows added or removed: every lookup dropped
    void dropLookup(int field);
    const Lookup &lookup(int field, bool ci);
    // The smallest lookup bucket among the fields' keys; null when one key has no row.
    const std::vector<mvds::Row *> *smallestBucket(const std::vector<int> &fieldIdx,
                                                   const std::vector<QString> &keys, bool ci,
                                                   size_t *chosen);
    std::vector<int> resolveIndexFields() const;
    std::vector<mvds::Row *> orderedRows() const;   // all rows in index order
    int curPos();
    void setCurrent(mvds::Row *r);
    void rebuildFields();
    mvds::Row *makeRow(QVariantList values);
    qint32 takeUpdateNo();
    void afterScrollEvent();
    void notifyReset();
    void notifyState();
    void notifyCurrent();
    bool hasObservers() const { return !observers.empty(); }
    void resetContents();          // drops rows, log, view, buffer
};

namespace mvds {
// Key of a stored value for equality lookups; nullopt never matches.
QString StoredKey(TValueKind k, const QVariant &stored, bool ci);
// Key of a searched value against a field of kind k; nullopt when it cannot match.
std::optional<QString> SearchKey(TValueKind k, const QVariant &value, bool ci);
} // namespace mvds
