/*
 * Implements the recording suite: each document keeps its blocks (paragraphs and tables), its
 * known styles and its call log in one shared Impl. Cursors and tables hold that Impl, and tables
 * also hold their own TTableData, so whatever they change shows in the document's content(). Every
 * call is logged before it is checked, so a refused call still appears in calls(). The order is
 * enforced: a cursor only on the empty text, initialize only before insertTextContent, and sizes,
 * separators and cells only after it. content() turns the blocks into TDocumentContent;
 * storeToFile and ContentLines write it as text lines.
 */
#include "uoffice_recorder.h"

#include "mvtext.h"

#include <QFile>

namespace {

// Quotes inside s are not escaped, so a text containing a quote appears in the call line as it is.
QString quoted(const QString &s)
{
    return QStringLiteral("\"") + s + QStringLiteral("\"");
}

// Each entry maps a style to its own adjustment and its next style; "same" makes a style that is
// followed by itself. For example, "Heading 2" is followed by "Text body", while "Standard" is
// followed by "Standard".
QMap<QString, TParaStyleInfo> standardStyles()
{
    // The suite's own paragraph styles that the document writers use, with the ones that
    // follow them after a break, and their relatives.
    QMap<QString, TParaStyleInfo> m;
    const auto same = [&m](const QString &name, int adjust = paLeft) {
        m.insert(name, {adjust, name});
    };
    same(QStringLiteral("Standard"));
    same(QStringLiteral("Text body"));
    same(QStringLiteral("Caption"));
    for (int i = 1; i <= 3; ++i)
        same(QStringLiteral("Index %1").arg(i));
    m.insert(QStringLiteral("Appendix"), {paCenter, QStringLiteral("Text body")});
    m.insert(QStringLiteral("Heading"), {paLeft, QStringLiteral("Text body")});
    for (int i = 1; i <= 10; ++i)
        m.insert(QStringLiteral("Heading %1").arg(i), {paLeft, QStringLiteral("Text body")});
    return m;
}

} // namespace

// A table's state; shared by the caller's handle and the document that holds it.
struct TTableData
{
    bool placed = false;
    // Until initialize is called, rowCount and columnCount report this 2 by 2 size once the table
    // is placed; cells and separators stay empty until place fills them.
    int rows = 2; // the suite's size of a table that was never initialised
    int columns = 2;
    QList<QStringList> cells;
    QList<QList<TTableColumnSeparator>> separators;
};

// blocks is never empty and its last block is always a paragraph, the one the cursor is in. The
// constructor, paragraphBreak and placeTable all keep this, and current() relies on it.
struct TRecordingDocument::Impl
{
    struct Para
    {
        QString style = QStringLiteral("Standard");
        // Empty means the paragraph follows its style's adjustment; see adjustOf.
        std::optional<int> directAdjust;
        QString text;
    };
    struct Block
    {
        std::shared_ptr<TTableData> table; // null: a paragraph
        Para para;
    };

    QStringList calls;
    QMap<QString, TParaStyleInfo> styles;
    std::vector<Block> blocks;
    bool cursorMade = false;

    Para &current() { return blocks.back().para; }

    // A style that is missing from the map, or whose next is empty, continues itself, because
    // value() then returns an empty next. The direct adjustment carries over to the new paragraph,
    // even when the style changes.
    void paragraphBreak()
    {
        const Para &p = current();
        Para n;
        n.style = styles.value(p.style).next;
        if (n.style.isEmpty())
            n.style = p.style;
        n.directAdjust = p.directAdjust;
        blocks.push_back({nullptr, n});
    }

    // With an empty current paragraph, [Standard ""] becomes [table, Standard ""]. A filled
    // paragraph [Heading 1 "Title"] becomes [Heading 1 "Title", table, Text body ""]. Because the
    // cursor is at the end, all the text stays before the table.
    void placeTable(const std::shared_ptr<TTableData> &t)
    {
        Block b;
        b.table = t;
        if (current().text.isEmpty()) {
            // Before an empty paragraph, which stays behind the table with the cursor.
            blocks.insert(blocks.end() - 1, b);
        } else {
            // A filled paragraph is split at the cursor, as by a paragraph break.
            blocks.push_back(b);
            // This is a copy, not a reference: the push_back below may reallocate the vector, and
            // a reference would then dangle.
            const Para before = blocks[blocks.size() - 2].para;
            blocks.push_back({nullptr, before});
            Para &n = current();
            n.text.clear();
            n.style = styles.value(before.style).next;
            if (n.style.isEmpty())
                n.style = before.style;
        }
    }

    int adjustOf(const Para &p) const
    {
        return p.directAdjust ? *p.directAdjust : styles.value(p.style).adjust;
    }
};

class TRecordingCursor : public TOfficeCursor
{
public:
    explicit TRecordingCursor(std::shared_ptr<TRecordingDocument::Impl> doc) : mDoc(std::move(doc))
    {}

    // Style names are looked up case-sensitively, so "standard" is refused. The throw comes after
    // the call is logged.
    void setParaStyleName(const QString &style) override
    {
        mDoc->calls << QStringLiteral("ParaStyleName ") + quoted(style);
        if (!mDoc->styles.contains(style))
            throw EOfficeError(mv::Format("Unknown paragraph style \"%s\"", {style}));
        mDoc->current().style = style;
        mDoc->current().directAdjust.reset(); // the suite resets direct formatting
    }
    void setParaAdjust(int adjust) override
    {
        mDoc->calls << QStringLiteral("ParaAdjust %1").arg(adjust);
        // A value outside 0..4 is still logged but leaves the paragraph unchanged.
        if (adjust >= paLeft && adjust <= paStretch) // the suite ignores other values
            mDoc->current().directAdjust = adjust;
    }

    std::shared_ptr<TRecordingDocument::Impl> mDoc;
};

class TRecordingTable : public TOfficeTable
{
public:
    explicit TRecordingTable(std::shared_ptr<TRecordingDocument::Impl> doc)
        : mDoc(std::move(doc)), mData(std::make_shared<TTableData>())
    {}

    // rows and columns must both be at least 1. After the table is placed, its size cannot change.
    void initialize(int rows, int columns) override
    {
        mDoc->calls << QStringLiteral("initialize %1 %2").arg(rows).arg(columns);
        if (mData->placed)
            throw EOfficeError(QStringLiteral("initialize failed: the table is placed already"));
        if (rows < 1 || columns < 1)
            throw EOfficeError(
                QStringLiteral("initialize failed: %1 rows, %2 columns").arg(rows).arg(columns));
        mData->rows = rows;
        mData->columns = columns;
    }
    int rowCount() const override
    {
        placed("getRows");
        return mData->rows;
    }
    int columnCount() const override
    {
        placed("getColumns");
        return mData->columns;
    }
    // This is fixed, and it matches the 10000 that place uses to spread the separators.
    int tableColumnRelativeSum() const override { return 10000; }
    QList<TTableColumnSeparator> tableColumnSeparators(int row) const override
    {
        placed("TableColumnSeparators");
        checkRow(row);
        return mData->separators.at(row);
    }
    // The row must keep its separator count, which is columns - 1. Only the positions are copied,
    // so each separator keeps its visibility.
    void setTableColumnSeparators(int row, const QList<TTableColumnSeparator> &s) override
    {
        QStringList pos;
        for (const TTableColumnSeparator &x : s)
            pos << QString::number(x.position);
        mDoc->calls << QStringLiteral("TableColumnSeparators %1: %2").arg(row).arg(pos.join(','));
        placed("TableColumnSeparators");
        checkRow(row);
        QList<TTableColumnSeparator> &mine = mData->separators[row];
        if (s.size() != mine.size())
            throw EOfficeError(QStringLiteral("TableColumnSeparators: row %1 has %2 "
                                              "separators, %3 given")
                                   .arg(row)
                                   .arg(mine.size())
                                   .arg(s.size()));
        for (int i = 0; i < s.size(); ++i)
            mine[i].position = s.at(i).position;
    }
    void setCellString(const QString &cellName, const QString &text) override
    {
        mDoc->calls << QStringLiteral("getCellByName ") + quoted(cellName)
                           + QStringLiteral(" string ") + quoted(text);
        int c = 0, r = 0;
        cell(cellName, c, r);
        // cell() has already checked the bounds, and place created every row with columns entries,
        // so this index is in range.
        mData->cells[r][c] = text;
    }
    QString cellString(const QString &cellName) const override
    {
        int c = 0, r = 0;
        cell(cellName, c, r);
        return mData->cells.at(r).at(c);
    }

    // Places the table in its document; a table goes in once.
    void place()
    {
        if (mData->placed)
            throw EOfficeError(QStringLiteral("insertTextContent failed: the table is placed "
                                              "already"));
        mData->placed = true;
        // Each row gets columns - 1 evenly spread separators. For example, 3 columns give
        // 10000*1/3 = 3333 and 10000*2/3 = 6666.
        for (int r = 0; r < mData->rows; ++r) {
            QList<TTableColumnSeparator> seps;
            for (int i = 1; i < mData->columns; ++i)
                seps.append({10000 * i / mData->columns, true});
            mData->separators.append(seps);
            QStringList row;
            for (int c = 0; c < mData->columns; ++c)
                row << QString();
            mData->cells.append(row);
        }
        // The document holds the same TTableData, so cells and separators set later show in
        // content().
        mDoc->placeTable(mData);
    }

    std::shared_ptr<TRecordingDocument::Impl> mDoc;

private:
    // what names the suite call, so the message reads, for example, "getRows failed: the table is
    // not in the document".
    void placed(const char *what) const
    {
        if (!mData->placed)
            throw EOfficeError(QString::fromLatin1(what)
                               + QStringLiteral(" failed: the table is not in the document"));
    }
    void checkRow(int row) const
    {
        if (row < 0 || row >= mData->rows)
            throw EOfficeError(QStringLiteral("Table row %1 does not exist").arg(row));
    }
    // ParseTableCellName never yields negative values, so only the upper bounds need checking. In
    // a 2 by 2 table, "B2" exists but "C1" and "B3" do not.
    void cell(const QString &name, int &c, int &r) const
    {
        placed("getCellByName");
        if (!ParseTableCellName(name, c, r) || c >= mData->columns || r >= mData->rows)
            throw EOfficeError(QStringLiteral("Table cell \"%1\" does not exist").arg(name));
    }

    std::shared_ptr<TTableData> mData;
};

// ---- TRecordingOffice

TRecordingOffice::TRecordingOffice(std::shared_ptr<TRecordedDocuments> store)
    : mStore(store ? std::move(store) : std::make_shared<TRecordedDocuments>()),
      mStyles(standardStyles())
{}

// Each document copies the style map as it is now, so later changes through styles() reach only
// documents made afterwards. The store keeps every document alive for the test.
std::shared_ptr<TOfficeDocument> TRecordingOffice::newTextDocument()
{
    auto doc = std::make_shared<TRecordingDocument>(mStyles);
    mStore->documents.push_back(doc);
    return doc;
}

// Every suite the factory makes writes into this same store, so a test sees documents from all
// StartOfficeSuite calls.
std::shared_ptr<TRecordedDocuments> TRecordingOffice::install()
{
    auto store = std::make_shared<TRecordedDocuments>();
    SetOfficeSuiteFactory([store] { return std::make_unique<TRecordingOffice>(store); });
    return store;
}

// ---- TRecordingDocument

namespace {

// A cursor from another recording document, or from another implementation, fails this check.
void checkCursor(const std::shared_ptr<TRecordingDocument::Impl> &doc, TOfficeCursor &c)
{
    auto *r = dynamic_cast<TRecordingCursor *>(&c);
    if (!r || r->mDoc != doc)
        throw EOfficeError(QStringLiteral("The cursor belongs to another document"));
}

// The absorb flag is only logged; the recorder inserts the same way whether it is set or not.
QString absorbed(bool absorb)
{
    return absorb ? QStringLiteral(" absorb") : QString();
}

} // namespace

// A new document starts as one empty paragraph of style "Standard", which sets up the invariant
// that Impl relies on.
TRecordingDocument::TRecordingDocument(QMap<QString, TParaStyleInfo> styles)
    : d(std::make_shared<Impl>())
{
    d->styles = std::move(styles);
    d->blocks.push_back({});
}

TRecordingDocument::~TRecordingDocument() = default;

const QStringList &TRecordingDocument::calls() const
{
    return d->calls;
}

std::shared_ptr<TOfficeTable> TRecordingDocument::createTextTable()
{
    d->calls << QStringLiteral("createInstance \"com.sun.star.text.TextTable\"");
    return std::make_shared<TRecordingTable>(d);
}

// Cursors always stand at the end of the text, so a cursor made now only matches the start of the
// text when the text is a single empty paragraph.
std::shared_ptr<TOfficeCursor> TRecordingDocument::createTextCursor()
{
    d->calls << QStringLiteral("createTextCursor");
    if (d->blocks.size() != 1 || !d->current().text.isEmpty())
        throw EOfficeError(QStringLiteral("The recording document makes cursors only on an "
                                          "empty text"));
    return std::make_shared<TRecordingCursor>(d);
}

// Each "\r" starts a new paragraph, and a "\n" is kept inside the text as a line break. For
// example, "a\rb" gives the paragraphs "a" and "b".
void TRecordingDocument::insertString(TOfficeCursor &cursor, const QString &text, bool absorb)
{
    d->calls << QStringLiteral("insertString ") + quoted(text) + absorbed(absorb);
    checkCursor(d, cursor);
    for (const QChar ch : text) {
        if (ch == u'\r')
            d->paragraphBreak();
        else
            d->current().text += ch;
    }
}

// Codes other than 0 and 1 are logged and then refused.
void TRecordingDocument::insertControlCharacter(TOfficeCursor &cursor, int character, bool absorb)
{
    d->calls << QStringLiteral("insertControlCharacter %1").arg(character) + absorbed(absorb);
    checkCursor(d, cursor);
    if (character == ccParagraphBreak)
        d->paragraphBreak();
    else if (character == ccLineBreak)
        d->current().text += u'\n';
    else
        throw EOfficeError(QStringLiteral("Control character %1 is not supported").arg(character));
}

// The table must come from this document's createTextTable. A second insert of the same table
// fails in place().
void TRecordingDocument::insertTextContent(TOfficeCursor &cursor, TOfficeTable &table, bool absorb)
{
    d->calls << QStringLiteral("insertTextContent") + absorbed(absorb);
    checkCursor(d, cursor);
    auto *t = dynamic_cast<TRecordingTable *>(&table);
    if (!t || t->mDoc != d)
        throw EOfficeError(QStringLiteral("The table belongs to another document"));
    t->place();
}

// Returns a snapshot: later calls do not change the returned value. Each paragraph reports its
// effective adjustment, the direct one if set, otherwise its style's.
TDocumentContent TRecordingDocument::content() const
{
    TDocumentContent out;
    for (const Impl::Block &b : d->blocks) {
        TDocBlock x;
        if (b.table) {
            x.isTable = true;
            x.table = {b.table->rows, b.table->columns, b.table->cells, b.table->separators};
        } else {
            x.paragraph = {b.para.style, d->adjustOf(b.para), b.para.text};
        }
        out.blocks.append(x);
    }
    return out;
}

// The file holds ContentLines joined by CRLF in UTF-8, with no final line end; it is not the
// suite's format.
void TRecordingDocument::storeToFile(const QString &path)
{
    d->calls << QStringLiteral("storeToURL ") + quoted(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EOfficeError(QStringLiteral("Cannot store the document at %1").arg(path));
    f.write(ContentLines(content()).join(QStringLiteral("\r\n")).toUtf8());
}

// A paragraph of style "Appendix" without direct adjustment has adjustment 3 and gives
// "[Appendix/3] text". Table separators are not written.
QStringList ContentLines(const TDocumentContent &content)
{
    QStringList out;
    for (const TDocBlock &b : content.blocks) {
        if (b.isTable) {
            out << QStringLiteral("<table %1x%2>").arg(b.table.rows).arg(b.table.columns);
            for (const QStringList &row : b.table.cells)
                out << QStringLiteral("  ") + row.join(QStringLiteral(" | "));
        } else {
            QString t = b.paragraph.text;
            t.replace(u'\n', u'|');
            QString style = b.paragraph.style;
            if (b.paragraph.adjust != paLeft)
                style += QStringLiteral("/") + QString::number(b.paragraph.adjust);
            out << QStringLiteral("[") + style + QStringLiteral("] ") + t;
        }
    }
    return out;
}
