#pragma once

#include <QString>

// Names put into SQL text go in quoted form, so that no name can change what a
// statement does: N'...' with each single quote doubled, [...] with each
// closing bracket doubled.
QString sqlStringLiteral(const QString& text);
QString sqlBracketedName(const QString& name);
