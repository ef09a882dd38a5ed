#pragma once
// Texts written into the page script. Every text that ends up inside a script string
// literal goes through JSString, so that a quote, a backslash or a line break in a title,
// a code text or a respondent's answer can never end the literal early or break the page's
// script: the script sees exactly the text.
#include <QChar>
#include <QString>

// The inside of a script string literal enclosed by quote (", ' or `) holding text: "\"
// becomes "\\", the quote character gets a backslash before it, CR and LF become "\r" and
// "\n". In a back-quoted literal "${" is written "\${" too, so nothing is interpolated.
// The enclosing quotes are not part of the result.
QString JSString(const QString &text, QChar quote = u'"');
