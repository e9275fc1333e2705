#include "sql_instance_listing.h"

#include <QRegularExpression>
#include <QStringList>

namespace sql_instance_listing {

namespace {

QString instanceServerName(const QString& host, const QString& instance) {
    return host + QLatin1Char('\\') + instance;
}

} // namespace

// Lines "    NAME    REG_SZ    MSSQL16.NAME" under the key's own line.
void addFromRegistry(const QString& output, const QString& host, Names& names) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QStringLiteral("HKEY"))) {
            continue;
        }
        const QStringList pieces = line.split(blanks);
        if (pieces.size() < 2) {
            continue;
        }
        names.insert(pieces[0] == QStringLiteral("MSSQLSERVER")
                         ? host
                         : instanceServerName(host, pieces[0]));
    }
}

// Servers of this machine among those that answered on the network.
void addFromListing(const QString& output, const QString& host, Names& names) {
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.toLower() == QStringLiteral("servers:")) {
            continue;
        }
        if (line.toUpper().startsWith(host.toUpper())) {
            names.insert(line);
        }
    }
}

// "SERVICE_NAME: MSSQL$NAME" on an English Windows, "NOM_SERVICE: MSSQL$NAME"
// on a French one: the service name after any label. Display names ("SQL
// Server (NAME)") never look like a service name of SQL Server.
void addFromServices(const QString& output, const QString& host, Names& names) {
    static const QRegularExpression namedInstance(
        QStringLiteral("^\\S+[ \\t]*:[ \\t]+MSSQL\\$([A-Za-z0-9_]+)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    static const QRegularExpression defaultInstance(
        QStringLiteral("^\\S+[ \\t]*:[ \\t]+MSSQLSERVER\\s*$"),
        QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : namedInstance.globalMatch(output)) {
        names.insert(instanceServerName(host, match.captured(1)));
    }
    if (defaultInstance.match(output).hasMatch()) {
        names.insert(host);
    }
}

} // namespace sql_instance_listing
