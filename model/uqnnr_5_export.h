#pragma once
// Export variables: one answer variable of one question, for one battery element and one
// combination of loop iterations. A variable collects the codes of one respondent at a
// time, gives each code a slot (one column per slot) and remembers the most slots any
// respondent needed. It names its columns, labels them for the syntax files and gives
// the key that orders the columns.
#include "uquestion_5_kindcodes.h"

#include <QHash>
#include <QList>
#include <QString>

#include <limits>
#include <map>
#include <memory>
#include <vector>

class TCodeFrame;
class TQuestion;

// Codes of 100000 and above are open-answer and loop codes; slots above it are z slots.
inline constexpr int kExportZBase = 100000;
// An empty cell of the collected code table.
inline constexpr qint32 kExportNoCode = std::numeric_limits<qint32>::min();

class TExportVar
{
public:
    explicit TExportVar(bool useName = false) : UseName(useName) {}

    const bool UseName; // the column name starts with Name (the element variable)
    QString Name;       // the reference text it stands for, or "E<number>"
    qint32 QNo = 0;
    qint32 Item = 0;               // 0 none; -s the s-th z element slot
    TQuestion *Question = nullptr; // not owned
    QList<TQuestion *> Loops;      // enclosing loop blocks, outermost first; not owned
    QList<qint32> Indexes;         // one loop code per entry of Loops
    qint32 Count = 0, Max = 0, ZCount = 0, ZMax = 0;
    std::vector<qint32> Codes, ZCodes; // the current respondent's; capacity kept

    // Next ordinary slot (1, 2, ...), or minus the next z slot for a loop code of a loop
    // block.
    int AddCode(int code);
    // The slot of an ordinary code the respondent gave already, else AddCode.
    int Slot(int code);
    void ResetCounts()
    {
        Count = 0;
        ZCount = 0;
    }

    TCodeFrame *ValueFrame() const;
    // Whether the variable can hold open-answer codes: the element variable ("other"
    // elements), the variables of choice and grid questions ("other" answers) and of
    // open-text questions. Open-answer codes come from a sequence that numeric answers
    // share by value, so only these variables look their codes up as open answers.
    bool HoldsOpenAnswers() const;
    QString VarName(int slot) const;
    // The label text without its enclosing quotes; VarLabel quotes it as it stands.
    QString VarLabelText(int slot) const;
    QString VarLabel(int slot) const;
    QString VarOrderStr(int slot) const;

    // The slots that get columns, the one rule of the data header and the syntax file:
    // the single slot 0 while at most one slot was ever used, else the ordinary slots
    // 1..Max followed by the z slots -1..-ZMax.
    QList<int> ColumnSlots() const;
    int ColumnCount() const { return Max + ZMax <= 1 ? 1 : Max + ZMax; }
    // The column (from 0, within this variable) of a stored slot: s, or 100000 + s for z.
    int ColumnOfOrder(int rorder) const;

    // ---- filled by the export once the variable's question is done
    // Codes by respondent (row) and column, kExportNoCode for none; null: no codes at all.
    // Points into the export's code store, which owns it.
    qint32 *Cells = nullptr;
    // Of a loop block's variable: (respondent row, code) -> the first stored slot of it.
    QHash<quint64, qint32> LoopOrders;
    // The open-answer codes among Cells, ascending (only where HoldsOpenAnswers).
    std::vector<qint32> OpenCodes;
};

// Sorted maps from key text to variable; keys compare by UTF-16 code units.
using TmvVarList = std::map<QString, TExportVar *>;                      // not owning
using TmvVarObjectList = std::map<QString, std::unique_ptr<TExportVar>>; // owning

// Exported columns: a variable and one of its slots, with the name written in the
// files' headers and the syntax file.
struct TExportColumn
{
    TExportVar *var = nullptr;
    int slot = 0;
    QString name;
};

// The column names of one export: each variable's VarName for its slots; for Stata
// valid Stata names (letters, digits and "_", not starting with a digit, at most 32
// characters). Names that would repeat get "_2", "_3", ... so that no two columns share
// one; a column of a variable that holds codes keeps the plain name before an empty one.
QStringList ExportColumnNames(const std::vector<TExportColumn> &columns, bool stata);
