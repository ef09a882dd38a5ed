#pragma once
// The real office suite as the tests that drive it start it: headless, with a profile of
// its own in a temporary folder, and a start wait long enough for a busy machine.
#include "testsupport.h"
#include "uoffice.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

inline TOfficeOptions RealOfficeOptions(const QTemporaryDir &dir)
{
    TOfficeOptions options;
    options.headless = true;
    options.profileDir = dir.filePath(QStringLiteral("profile"));
    options.startTimeoutMs = kOfficeTestStartMs;
    return options;
}

// The started suite, or null with the reason in `why`.
inline std::unique_ptr<TOfficeSuite> StartRealOffice(const QTemporaryDir &dir, std::string *why)
{
    try {
        return StartUnoOfficeSuite(RealOfficeOptions(dir));
    } catch (const EOfficeUnavailable &e) {
        *why = e.what();
        return nullptr;
    }
}

// A document that keeps every table it creates, so that a test can ask the suite how it
// laid their cells out. Everything else goes to the wrapped document.
class TTableKeepingDocument : public TOfficeDocument
{
public:
    explicit TTableKeepingDocument(std::shared_ptr<TOfficeDocument> inner)
        : mInner(std::move(inner))
    {}
    TOfficeText &text() override { return mInner->text(); }
    std::shared_ptr<TOfficeTable> createTextTable() override
    {
        tables.push_back(mInner->createTextTable());
        return tables.back();
    }
    TDocumentContent content() const override { return mInner->content(); }
    void storeToFile(const QString &path) override { mInner->storeToFile(path); }
    QString show() override { return mInner->show(); }

    std::vector<std::shared_ptr<TOfficeTable>> tables;

private:
    std::shared_ptr<TOfficeDocument> mInner;
};

class TTableKeepingSuite : public TOfficeSuite
{
public:
    explicit TTableKeepingSuite(std::unique_ptr<TOfficeSuite> inner) : mInner(std::move(inner)) {}
    std::shared_ptr<TOfficeDocument> newTextDocument() override
    {
        documents.push_back(std::make_shared<TTableKeepingDocument>(mInner->newTextDocument()));
        return documents.back();
    }

    std::vector<std::shared_ptr<TTableKeepingDocument>> documents;

private:
    std::unique_ptr<TOfficeSuite> mInner;
};

// The words of a table's first row that the suite's layout broke across two lines, as
// "cell: line" of the line that holds a piece of a word (empty: every word whole).
inline QStringList BrokenHeadingWords(const TOfficeTable &table)
{
    QStringList broken;
    for (int c = 0; c < table.columnCount(); ++c) {
        const QString name = TableCellName(c, 0);
        const QStringList words = table.cellString(name).split(
            QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString &line : table.cellLines(name)) {
            for (const QString &word : line.split(u' ', Qt::SkipEmptyParts)) {
                if (!words.contains(word))
                    broken << name + QStringLiteral(": ") + line;
            }
        }
    }
    return broken;
}

} // namespace testsupport
