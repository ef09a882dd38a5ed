/*
 * Escapes text for the two places it is written, a script string literal (JSString) and HTML
 * (HtmlEscaped). Both build a new string one character at a time, with each input character
 * handled exactly once.
 */
#include "mvscript.h"

QString JSString(const QString &text, QChar quote)
{
    QString out;
    out.reserve(text.size() + 8);
    // Only a back-quoted literal interpolates "${", so only then does "$" need an escape.
    const bool backQuoted = quote == u'`';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // E.g. a"b with quote " becomes a\"b, while with quote ' it stays a"b; a backslash is
        // always doubled.
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c == quote) {
            out += u'\\';
            out += c;
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'<') {
            out += QStringLiteral("\\u003C");
        } else if (c == QChar(0x2028)) {
            out += QStringLiteral("\\u2028");
        } else if (c == QChar(0x2029)) {
            out += QStringLiteral("\\u2029");
        } else if (c == QChar(0)) {
            out += QStringLiteral("\\u0000");
        } else {
            // Only a "$" directly followed by "{" gets the backslash, e.g. "${x}" becomes "\${x}"
            // and "$5" stays "$5".
            if (backQuoted && c == u'$' && i + 1 < text.size() && text.at(i + 1) == u'{')
                out += u'\\';
            out += c;
        }
    }
    return out;
}

QString HtmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    // Because each character is replaced once, an existing reference is escaped again, e.g.
    // "&amp;" becomes "&amp;amp;", and `a<"b'` becomes `a&lt;&quot;b&#39;`.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}
