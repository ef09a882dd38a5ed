#pragma once
// Shared by the parts of the expression module; not for callers outside it.
#include "umvexpression_5.h"

namespace mvexpr {

// Puts term (owned) into the tree rooted at root (owned, may be none) and returns the new
// root. A binary operator goes down the right spine of operators while it binds tighter
// and takes the operand it displaces as its left operand; otherwise it takes the whole
// tree as its left operand. A term that follows a complete operand without an operator
// makes the tree an error.
TToken *PlaceTerm(TToken *root, TToken *term);

RmvValue ErrorValue(const QString &message);
inline RmvValue ErrorValue(const char *message)
{
    return ErrorValue(QString::fromLatin1(message));
}
// The platform's conversion message: "'<text>' is not a valid integer value".
QString NotAnInteger(const QString &text);

} // namespace mvexpr
