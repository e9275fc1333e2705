#include "sql_instance_listing.h"

#include <QRegularExpression>
#include <QStringView>
#include <algorithm>

namespace sql_instance_listing {

namespace {

QString instanceServerName(const QString& host, QStringView instance) {
    return host + QLatin1Char('\\') + instance.toString();
}

} // namespace

// Lines "    NAME    REG_SZ    MSSQL16.NAME" under the key's own line.
void addFromRegistry(const QString& output, const QString& host, Names& names) {
    for (const QStringView rawLine : QStringView(output).split(u'\n')) {
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u"HKEY")) {
            continue;
        }
        // The value's name is the first of at least two words.
        const auto blank =
            std::find_if(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
        if (blank == line.end()) {
            continue;
        }
        const QStringView name = line.first(blank - line.begin());
        names.insert(name == u"MSSQLSERVER" ? host : instanceServerName(host, name));
    }
}

// Servers of this machine among those that answered on the network.
void addFromListing(const QString& output, const QString& host, Names& names) {
    const QString upperHost = host.toUpper();
    for (const QStringView rawLine : QStringView(output).split(u'\n')) {
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty() || line.toString().toLower() == u"servers:") {
            continue;
        }
        if (line.toString().toUpper().startsWith(upperHost)) {
            names.insert(line.toString());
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
