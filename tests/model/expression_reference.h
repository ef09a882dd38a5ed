#pragma once
// The expression reader as it stood before it was made faster (see the .cpp file).
#include "umvexpression_5.h"

namespace refexpr {

std::unique_ptr<TExpression> ParseExpression(const QString &text);
std::unique_ptr<TToken> ParseTerm(const QString &text, int &pos, TokenTypes previous);
std::unique_ptr<TMVSet> ParseList(const QString &text, QChar closing, int &pos);
std::unique_ptr<TMVSpec> ParseSpecToken(const QString &text, int &pos);
std::optional<TExpressionFault> FindExpressionFault(const QString &text);

} // namespace refexpr
