#pragma once
// Texts written into the page script and the page HTML. Every text that ends up inside a
// script string literal goes through JSString, so that a quote, a backslash or a line break
// in a title, a code text or a respondent's answer can never end the literal early or break
// the page's script: the script sees exactly the text. Every text that comes from an answer,
// a stored value or a reference value and is written into HTML goes through HtmlEscaped,
// so that it stays text; the designer's own texts are HTML by design and stay as written.
#include <QChar>
#include <QString>

// The inside of a script string literal enclosed by quote (", ' or `) holding text: "\"
// becomes "\\", the quote character gets a backslash before it, CR and LF become "\r" and
// "\n". "<" becomes "\u003C", so that no literal can end the script element that holds it
// ("</script>") or open a comment there ("<!--"); U+2028, U+2029 and NUL are written as
// escapes too, so that no literal ends a line of an older script engine or holds a raw NUL.
// In a back-quoted literal "${" is written "\${" too, so nothing is interpolated. The
// enclosing quotes are not part of the result.
QString JSString(const QString &text, QChar quote = u'"');

// The text as HTML text: "&", "<", ">", '"' and "'" as character references, so that it
// is the same text in element content and in a quoted attribute value.
QString HtmlEscaped(const QString &text);
