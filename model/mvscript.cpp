#include "mvscript.h"

QString JSString(const QString &text, QChar quote)
{
    QString out;
    out.reserve(text.size() + 8);
    const bool backQuoted = quote == u'`';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c == quote) {
            out += u'\\';
            out += c;
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else {
            if (backQuoted && c == u'$' && i + 1 < text.size() && text.at(i + 1) == u'{')
                out += u'\\';
            out += c;
        }
    }
    return out;
}
