#pragma once
// Reading the designer's request bodies exactly as it writes them. Nothing it sends is
// percent-encoded (only the record post-query writes blanks as "%20"), so a standard form
// decoder would corrupt passwords and texts holding "+" or "%": every body is read raw.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace survey {

using TNameValues = QList<QPair<QString, QString>>;

// A GetDataSet or GetFunction body: "Name=<code>&Params=<text>" (or "FunctionName=..."),
// or, for the record delete and the recodes, "FunctionName=<code>&A=..&B=.." as an
// ampersand list.
struct TFormBody
{
    QString code;
    bool hasParams = false;
    QString params;    // everything after the first "&Params=", verbatim
    TNameValues items; // the ampersand list after the code when there is no "&Params="
};

// Reads a form body whose first item is "<leadName>=". Returns nothing when the body
// does not start that way.
std::optional<TFormBody> ParseFormBody(const QByteArray &body, const QString &leadName);

// Parameter text split at ";". With maxParts > 0 the last part keeps the rest, ";"
// included (a password may hold one). The empty text gives one empty parameter.
QStringList SplitParams(const QString &params, int maxParts = 0);

// Items joined by "&"; an item starting with a double quote runs to its closing quote
// (a doubled quote inside stands for one). Each item is split at its first "=".
TNameValues ParseAmpersandList(const QString &text);

// The query of a request target ("/path?A=1&B=2"): items at "&", split at the first "=",
// with "%20" read as a blank (the only escape the designer writes).
TNameValues ParseQueryString(const QString &target);

// The first value of a name in a list, names compared without regard to letter case.
std::optional<QString> FindValue(const TNameValues &items, const QString &name);

// Comma text of Name=Value lines (GetQuery, ExecQuery, record posts) split into pairs.
TNameValues ParseCommaRecord(const QString &text);

// A decimal 32-bit integer, optional sign, nothing else (blanks around are allowed).
std::optional<int> ParseInt(const QString &text);

// "3,7,-1" as integers; the empty text is the empty list; anything else gives nothing.
std::optional<QList<int>> ParseIntList(const QString &text);

// SQL text with runs of white space collapsed to one blank, trimmed, ASCII lower-cased:
// the form in which allowed statements are compared.
QString NormalizeSql(const QString &sql);

// The one part of a multipart upload.
struct TPart
{
    QString name;
    QString fileName;
    QByteArray content;
};

} // namespace survey
