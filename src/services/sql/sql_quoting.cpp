/*
 * Doubles the character that would end the quoted form: O'Brien becomes N'O''Brien', a]b becomes
 * [a]]b].
 */
#include "sql_quoting.h"

QString sqlStringLiteral(const QString& text) {
    return QStringLiteral("N'") + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

QString sqlBracketedName(const QString& name) {
    return QLatin1Char('[') + QString(name).replace(QLatin1Char(']'), QStringLiteral("]]")) +
           QLatin1Char(']');
}
