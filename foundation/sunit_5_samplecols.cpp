/*
 * Maps sample-file headings to sample table columns and checks the heading line of a file. A
 * heading is normalised first, with blanks trimmed, then byte-order-mark bytes, then ASCII letters
 * raised. It is then compared with the reserved names, which give the reserved column and false,
 * and then with the alias table. Anything else falls into CUSTOM_DATA. CheckSampleFileHeader reads
 * only the first line, splits it with SplitSampleHeadingLine and collects each heading that maps
 * to false.
 */
#include "sunit_5_samplecols.h"

#include "MVConstants.h"
#include "mverrors.h"

#include <QFile>

namespace {

bool isBomByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Each of the three bytes is stripped on its own, so any run of them at an end goes, not only
    // the exact sequence EF BB BF.
    return u == 0xEF || u == 0xBB || u == 0xBF;
}

bool isBlankByte(char c)
{
    // Control bytes and space count as blank; the unsigned cast keeps bytes above 127 from reading
    // as negative and so from counting as blank.
    return static_cast<unsigned char>(c) <= 32;
}

template<typename Pred>
QByteArray stripEnds(const QByteArray &s, Pred pred)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && pred(s.at(from)))
        ++from;
    // The second loop stops at from, so input made only of matching bytes gives an empty result.
    while (to > from && pred(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

struct HeadingRow
{
    const char *heading;
    const char *column;
};

constexpr const char *kReservedHeadings[] = {
    "PKID",       "CUSTOM_DATA",   "ASKEDQLIST", "CREATED",  "KEYCODE",
    "ETCS",       "CUSTOM_STATUS", "LASTSTATE",  "LOCATION", "NEXT_CONTACT",
    "PROJECT_ID", "SOLICITOR_ID",  "STATUS",
};

constexpr HeadingRow kHeadingColumns[] = {
    {"FIRSTNAME", "FIRST_NAME"},
    {"FIRST NAME", "FIRST_NAME"},
    {"FIRST_NAME", "FIRST_NAME"},
    {"LASTNAME", "LAST_NAME"},
    {"LAST NAME", "LAST_NAME"},
    {"LAST_NAME", "LAST_NAME"},
    {"PASSWORD", "PW"},
    {"PW", "PW"},
    {"CUSTOM LINK", "CUSTOM_URL"},
    {"CUSTOMURL", "CUSTOM_URL"},
    {"CUSTOM URL", "CUSTOM_URL"},
    {"CUSTOM_LINK", "CUSTOM_URL"},
    {"CUSTOM_URL", "CUSTOM_URL"},
    {"URL", "CUSTOM_URL"},
    {"RID", "RESPONDENT_ID"},
    {"RESPONDENT ID", "RESPONDENT_ID"},
    {"RESPONDENT_ID", "RESPONDENT_ID"},
    {"OID", "OID"},
    {"IVID", "INTERVIEWER_ID"},
    {"INTERVIEWER ID", "INTERVIEWER_ID"},
    {"INTERVIEWER_ID", "INTERVIEWER_ID"},
    {"PHONE", "PHONE"},
    {"TEL", "PHONE"},
    {"FAX", "FAX"},
    {"E-MAIL", "EMAIL"},
    {"EMAIL", "EMAIL"},
    {"E_MAIL", "EMAIL"},
};

} // namespace

QByteArray NormaliseSampleHeading(const QByteArray &heading)
{
    // Blanks go before BOM bytes, so a BOM followed by a space (EF BB BF 20 then a name) loses
    // only the BOM and keeps the leading space, and the heading then matches no table row.
    QByteArray out = stripEnds(stripEnds(heading, isBlankByte), isBomByte);
    for (char &c : out) {
        // Only ASCII letters are raised, so bytes of UTF-8 sequences pass unchanged.
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return out;
}

QList<QByteArray> SplitSampleHeadingLine(const QByteArray &line)
{
    // Latin-1 maps every byte to one character and back, so the shared strict splitter
    // works on the raw bytes without decoding them.
    mv::TStringList items;
    items.setDelimitedText(QString::fromLatin1(line), u',', u'"', true);
    QList<QByteArray> out;
    out.reserve(items.count());
    for (const QString &item : items.lines())
        out.append(item.toLatin1());
    return out;
}

bool TSample::MapSampleColumn(const QByteArray &Heading, QString &Column)
{
    const QByteArray key = NormaliseSampleHeading(Heading);
    for (const char *reserved : kReservedHeadings) {
        // Example: " status" normalises to STATUS and returns false with the reserved column.
        if (key == reserved) {
            Column = QString::fromLatin1(kReservedSampleColumn);
            return false;
        }
    }
    for (const HeadingRow &row : kHeadingColumns) {
        if (key == row.heading) {
            Column = QString::fromLatin1(row.column);
            return true;
        }
    }
    // Unknown headings, the empty one included, go to CUSTOM_DATA and count as accepted.
    Column = QStringLiteral("CUSTOM_DATA");
    return true;
}

bool TSample::MapSampleColumn(const QString &Heading, QString &Column)
{
    // U+FEFF becomes the bytes EF BB BF, so a decoded byte-order mark is removed as well.
    return MapSampleColumn(Heading.toUtf8(), Column);
}

bool TSample::CheckSampleFileHeader(const QString &FileName, QString &Refused)
{
    Refused.clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EFileError(QStringLiteral("Cannot open file \"") + FileName + QStringLiteral("\". ")
                         + file.errorString());
    }
    // With CR-only line ends readLine returns everything up to the first LF, and the CR truncation
    // below cuts that back to the first line.
    QByteArray line = file.readLine();
    if (file.error() != QFileDevice::NoError) {
        throw EFileError(QStringLiteral("Cannot read file \"") + FileName + QStringLiteral("\". ")
                         + file.errorString());
    }
    // A line ends at CR, LF or CR LF.
    const qsizetype end = line.indexOf('\r');
    if (end >= 0)
        line.truncate(end);
    if (line.endsWith('\n'))
        line.chop(1);

    QStringList refused;
    for (const QByteArray &item : SplitSampleHeadingLine(line)) {
        QString column;
        // The column itself is not needed here, only whether the heading was accepted.
        if (MapSampleColumn(item, column))
            continue;
        // The refused headings are shown to the user as written, less a byte-order mark
        // at the start of the file, which is no part of the heading's text.
        QString text = QString::fromUtf8(item);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        refused.append(text);
    }
    // Example: the line "Name,STATUS,pkid" gives Refused "STATUS,pkid" and false, since Name falls
    // into CUSTOM_DATA.
    Refused = JoinStrings(refused, u',');
    return refused.isEmpty();
}
