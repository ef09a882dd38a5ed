#pragma once
// An office suite that keeps documents in memory and records every call: the stand-in for
// the real suite in tests, and wherever documents are built without one. It follows the
// real suite where the document writers can see the difference: a paragraph break starts
// a paragraph of the style's next style with the same direct adjustment; setting a style
// drops the direct adjustment; "\r" in inserted text breaks the paragraph and "\n" is a
// line break; a table goes before an empty paragraph and splits a filled one; style names
// are case-sensitive and unknown ones are refused.
//
// Limits: cursors always stand at the end of the text (a cursor can only be created while
// the text is empty), and only the control characters 0 and 1 are known.
#include "uoffice.h"

#include <QMap>

#include <optional>
#include <vector>

class TRecordingDocument;

// Documents made by recording suites; a test keeps this to look at them afterwards.
struct TRecordedDocuments
{
    std::vector<std::shared_ptr<TRecordingDocument>> documents;
};

struct TParaStyleInfo
{
    int adjust = paLeft; // the style's own adjustment
    QString next;        // the style of the paragraph after a break
};

class TRecordingOffice : public TOfficeSuite
{
public:
    explicit TRecordingOffice(std::shared_ptr<TRecordedDocuments> store = nullptr);

    std::shared_ptr<TOfficeDocument> newTextDocument() override;

    const std::shared_ptr<TRecordedDocuments> &store() const { return mStore; }
    // The paragraph styles that documents know (the suite's standard set by default).
    QMap<QString, TParaStyleInfo> &styles() { return mStyles; }

    // Makes StartOfficeSuite hand out recording suites that all keep their documents in
    // the returned store.
    static std::shared_ptr<TRecordedDocuments> install();

private:
    std::shared_ptr<TRecordedDocuments> mStore;
    QMap<QString, TParaStyleInfo> mStyles;
};

class TRecordingDocument : public TOfficeDocument, public TOfficeText
{
public:
    explicit TRecordingDocument(QMap<QString, TParaStyleInfo> styles);
    ~TRecordingDocument() override;

    // TOfficeDocument
    TOfficeText &text() override { return *this; }
    std::shared_ptr<TOfficeTable> createTextTable() override;
    TDocumentContent content() const override;
    void storeToFile(const QString &path) override;

    // TOfficeText
    std::shared_ptr<TOfficeCursor> createTextCursor() override;
    void insertString(TOfficeCursor &cursor, const QString &text, bool absorb) override;
    void insertControlCharacter(TOfficeCursor &cursor, int character, bool absorb) override;
    void insertTextContent(TOfficeCursor &cursor, TOfficeTable &table, bool absorb) override;

    // Every call in order, one line each, for example: ParaStyleName "Index 3",
    // insertString "(1) Yes", insertControlCharacter 1.
    const QStringList &calls() const;

    struct Impl;

private:
    // Shared with the document's cursors and tables, so that none of them dangles.
    std::shared_ptr<Impl> d;
};

// A document's content as lines of text, for compact expectations: a paragraph gives
// "[style] text" or "[style/adjustment] text" when the adjustment is not left (line breaks
// as "|"), a table "<table RxC>" and one line per row with the
// cells joined by " | ".
QStringList ContentLines(const TDocumentContent &content);
