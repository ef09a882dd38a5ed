// The questionnaire as a new word-processing document: a heading paragraph with the
// description, then every question writing itself in list order.
#include "uoffice.h"
#include "uqnnr_5.h"

std::shared_ptr<TOfficeDocument> TQuestionnaire::PrintToDocument()
{
    // EOfficeUnavailable leaves here before anything was written; the caller says so.
    std::unique_ptr<TOfficeSuite> suite = StartOfficeSuite();
    std::shared_ptr<TOfficeDocument> document = suite->newTextDocument();
    TOfficeText &text = document->text();
    std::shared_ptr<TOfficeCursor> cursor = text.createTextCursor();
    cursor->setParaStyleName(QStringLiteral("Appendix"));
    text.insertString(*cursor, Description + QStringLiteral("\r\r"), false);
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToDocument(*document, text, *cursor);
    return document;
}
