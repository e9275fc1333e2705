/*
 * Reaches the key table through a connection string in the settings, makes key values and adds the
 * first administrator key. A caller gets the table from open, then hands it to ensureAdminKey,
 * which lists the keys before it inserts anything.
 */
#include "key_store.h"

#include <QMap>
#include <QRandomGenerator>
#include <QStringList>

#include "platform/sim/sim_root.h"
#include "sql_error.h"

namespace key_store {
namespace {

// "Data Source=…;Initial Catalog=…;User ID=…;Password=…;…", keys without regard to case.
QMap<QString, QString> connectionParts(const QString& connectionString) {
    QMap<QString, QString> parts;
    for (const QString& part : connectionString.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Only the first '=' separates, so "Password=a=b" keeps the value "a=b". Names are trimmed
        // and lowered, values are kept as written, and a repeated name keeps its last value.
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals > 0) {
            parts.insert(part.left(equals).trimmed().toLower(), part.mid(equals + 1));
        }
    }
    return parts;
}

} // namespace

std::optional<sim::sql::ApiKeyTable> open(const QJsonObject& settings) {
    const QString connection =
        settings.value(QStringLiteral("ConnectionStrings")).toObject().value(QStringLiteral("AppDbContext")).toString();
    const QMap<QString, QString> parts = connectionParts(connection);
    const QString server = parts.value(QStringLiteral("data source"));
    // The server is the one part that must be there; user and password may be empty, and the
    // database name has a default.
    if (server.isEmpty()) {
        return std::nullopt;
    }
    return sim::sql::ApiKeyTable(sim::SimRoot::fromEnvironment(), server.toStdString(),
                                 parts.value(QStringLiteral("user id")).toStdString(),
                                 parts.value(QStringLiteral("password")).toStdString(),
                                 parts.value(QStringLiteral("initial catalog"), QStringLiteral("talvora_solutions"))
                                     .toStdString());
}

std::string newKeyValue() {
    // Eight words of 32 bits are 32 bytes, hence 64 hexadecimal digits.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    return bytes.toHex().toStdString();
}

void ensureAdminKey(const sim::sql::ApiKeyTable& table) {
    std::vector<sim::sql::ApiKeyRow> keys;
    try {
        keys = table.list();
    } catch (const sim::sql::SqlError& error) {
        // This one error counts as an empty list and leads to the insert below; another one goes
        // to the caller.
        if (error.number != 208) {
            throw;
        }
    }
    for (const sim::sql::ApiKeyRow& key : keys) {
        // An existing key is left alone, so its value survives a restart.
        if (key.userName == "Admin") {
            return;
        }
    }
    sim::sql::ApiKeyRow admin;
    admin.value = newKeyValue();
    admin.rights = "[0]";
    admin.userName = "Admin";
    admin.email = "admin@localhost";
    table.insert(admin);
}

} // namespace key_store
