// Validation of the configuration: the record and the Sage files first, then
// the SQL login and the two databases.
#include "platform/app_error.h"
#include "services/app_settings_service.h"
#include "services/config_service.h"
#include "services/sql_server_service.h"
#include "services/util/console.h"
#include "services/windows/host_files.h"
#include "sql_quoting.h"

namespace {

// These two names are shared by the messages and by the check below that splits SAGE_USER from the
// other missing roles.
const QString quorvelDatabase = SqlServerService::quorvelDatabase;
const QString sageUserRole = QStringLiteral("SAGE_USER");

// An absent field and an empty one count the same, but a field of blanks counts as filled in.
bool isMissing(const std::optional<QString>& field) {
    return !field || field->isEmpty();
}

// validateConfig stores a record whose company file it cleared without
// waiting; a failure of that store is only reported as a diagnostic line.
QCoro::Task<> saveWithoutWaiting(AppConfig config) {
    try {
        // The record is taken by value, so this coroutine owns its copy and can go on saving after
        // validateConfig has returned.
        co_await ConfigService::saveConfig(std::move(config));
    } catch (const std::exception& error) {
        printLine(errorText(error));
    }
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The shown name goes into the headline as it stands, while the database name is bracketed for the
// statement. The 130 is plain text here, but the comparison is made with minimumCompatibilityLevel
// in checkCompatibilityLevel, so a change to one needs the other.
QString levelTooLow(const QString& shownName, const QString& database, qint64 level) {
    return QStringLiteral("❌ ") + shownName + QStringLiteral(": Niveau ") + QString::number(level) +
           QStringLiteral(" (< 130 requis)\n   Correction: ALTER DATABASE ") +
           sqlBracketedName(database) + QStringLiteral(" SET COMPATIBILITY_LEVEL = 130;");
}

QString sageDatabaseMissing(const QString& database, const AppConfig& config) {
    return QStringList{
        QStringLiteral("❌ Base de données Sage ") + quoted(database) +
            QStringLiteral(" introuvable"),
        QStringLiteral("   Vérifiez que la base de données ") + quoted(database) +
            QStringLiteral(" existe sur le serveur ") + config.serverName.value_or(QString()),
        QStringLiteral("   Le nom de la base doit correspondre au nom du fichier .gcm: ") +
            database,
        QStringLiteral("   Chemin: ") + config.commercialConnectionFile.value_or(QString()),
        QString(),
        QStringLiteral("   📌 La base de données Sage doit être créée manuellement (elle ne peut "
                       "pas être créée "
                       "automatiquement)."),
    }
        .join(QLatin1Char('\n'));
}

QString sageUserRoleMissing(const QString& database) {
    return QStringList{
        QStringLiteral("❌ Rôle ") + quoted(sageUserRole) +
            QStringLiteral(" manquant dans la base de données ") + quoted(database),
        QString(),
        QStringLiteral("   🔧 Ce rôle est nécessaire pour que l'API puisse interagir avec Sage."),
        QStringLiteral(
            "   Son absence est généralement due à une installation incomplète de Sage."),
        QString(),
        QStringLiteral("   📌 Solutions possibles:"),
        QStringLiteral("   1. Réinstallez correctement Sage sur votre serveur"),
        QStringLiteral(
            "   2. Exécutez le script de configuration Sage fourni avec votre installation"),
        QStringLiteral(
            "   3. Contactez votre support Sage pour obtenir le script de création du rôle"),
        QString(),
        QStringLiteral("   ⚠️  Sans ce rôle, l'API ne pourra pas accéder aux données Sage."),
        QStringLiteral("   L'application continuera à fonctionner mais les fonctionnalités Sage "
                       "seront limitées."),
    }
        .join(QLatin1Char('\n'));
}

// The suggested statements are copied and run by the user, so the names in
// them are quoted like those of the statements the manager runs itself.
QString rolesMissing(const QString& database, const QStringList& roles, const QString& user) {
    QStringList lines{QStringLiteral("❌ Permissions manquantes pour ") + quoted(database) +
                          QStringLiteral(": ") + roles.join(QStringLiteral(", ")),
                      QStringLiteral("   Correction SQL:"),
                      QStringLiteral("   USE ") + sqlBracketedName(database) + QLatin1Char(';')};
    // Each role gets its own statement: role db_datareader and user o'neil give EXEC
    // sp_addrolemember N'db_datareader', N'o''neil';
    for (const QString& role : roles) {
        lines.append(QStringLiteral("   EXEC sp_addrolemember ") + sqlStringLiteral(role) +
                     QStringLiteral(", ") + sqlStringLiteral(user) + QLatin1Char(';'));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Only the ending is tested, in either case: Firm.GCM passes, Firm.gcm.bak and an empty path do
// not. Whether the file exists is a separate test in validateConfig.
bool ConfigService::isValidCommercialFile(const QString& path) {
    return path.toLower().endsWith(QStringLiteral(".gcm"));
}

bool ConfigService::isValidAccountingFile(const QString& path) {
    return path.toLower().endsWith(QStringLiteral(".mae"));
}

QString ConfigService::extractDatabaseName(const QString& path) {
    return AppSettingsService::extractDatabaseName(path);
}

// Works on its own copy and contacts no SQL Server. The checks run in a fixed order and the first
// that fails returns the record with configDone false, so a caller learns that something is wrong
// but not which check it was.
QCoro::Task<AppConfig> ConfigService::validateConfig(AppConfig config) {
    config.configDone = false;
    // This has to come first: the file checks below dereference both paths without testing them
    // again.
    if (isMissing(config.commercialConnectionFile) || isMissing(config.commercialUser) ||
        isMissing(config.accountingConnectionFile) || isMissing(config.accountingUser)) {
        co_return config;
    }
    if (!host_files::isFile(*config.commercialConnectionFile) ||
        !isValidCommercialFile(*config.commercialConnectionFile)) {
        // Only the first bad file is cleared. If both paths are bad, the accounting path survives
        // this call, and the next call stops at the missing commercial file, so the accounting
        // file is examined only once a commercial file is given again.
        config.commercialConnectionFile.reset();
        // The save gets a copy with configDone already false, and the caller may have its record
        // back before the save has ended.
        saveWithoutWaiting(config);
        co_return config;
    }
    if (!host_files::isFile(*config.accountingConnectionFile) ||
        !isValidAccountingFile(*config.accountingConnectionFile)) {
        config.accountingConnectionFile.reset();
        saveWithoutWaiting(config);
        co_return config;
    }
    // From here on a failure clears and stores nothing; the record just stays unfinished.
    if (isMissing(config.serverName) || isMissing(config.dbUserId) ||
        isMissing(config.dbPassword)) {
        co_return config;
    }
    // The domain name matters only when useLettuceEncrypt is on; otherwise an empty one does not
    // hold up the configuration.
    if (config.useLettuceEncrypt && isMissing(config.domainName)) {
        co_return config;
    }
    config.configDone = true;
    co_return config;
}

// Collects findings instead of raising them: a standard exception from any step becomes one more
// error line. The two database checks append to the same result, so the order of the awaits is the
// order of the messages.
QCoro::Task<SqlValidationResult> ConfigService::validateSqlConfiguration(AppConfig config) {
    SqlValidationResult result;
    try {
        const QString sageDatabase =
            extractDatabaseName(config.commercialConnectionFile.value_or(QString()));
        const SqlConnectionResult connection = co_await SqlServerService::testConnection(
            sageDatabase, config.dbPassword.value_or(QString()),
            config.serverName.value_or(QString()), config.dbUserId.value_or(QString()));
        // Without a connection the later checks would only repeat the same failure. The early
        // return relies on isValid being false by default.
        if (!connection.success) {
            result.errors.append(QStringLiteral("❌ Impossible de se connecter au serveur SQL: ") +
                                 connection.message);
            co_return result;
        }
        // The check writes through a reference into this frame, so it must be awaited here and not
        // left running.
        co_await validateQuorvelDatabase(config, result);
        co_await validateSageDatabase(config, sageDatabase, result);
    } catch (const std::exception& error) {
        // Findings made before the exception are kept, and this extra line makes the result
        // invalid.
        result.errors.append(QStringLiteral("❌ Erreur lors de la validation SQL: ") +
                             errorText(error));
    }
    // Warnings do not count: a database that was missing and has just been created leaves two
    // warnings and still gives a valid result.
    result.isValid = result.errors.isEmpty();
    co_return result;
}

QCoro::Task<> ConfigService::validateQuorvelDatabase(AppConfig config,
                                                     SqlValidationResult& result) {
    const QString password = config.dbPassword.value_or(QString());
    const QString server = config.serverName.value_or(QString());
    const QString user = config.dbUserId.value_or(QString());
    const SqlPermissionsResult permissions =
        co_await SqlServerService::checkQuorvelPermissions(password, server, user);
    if (!permissions.hasAllPermissions && permissions.databaseExists) {
        result.errors.append(QStringLiteral("❌ Permissions insuffisantes pour ") + quorvelDatabase +
                             QStringLiteral(": ") + permissions.message);
    } else if (!permissions.hasAllPermissions) {
        // A missing database is only a warning at first, because it can be created here; it
        // becomes an error when the creation fails.
        result.warnings.append(QStringLiteral(
            "⚠️ La base de données talvora_solutions n'existe pas. Création automatique..."));
        if (co_await SqlServerService::createQuorvelDatabase(password, server, user)) {
            result.warnings.append(
                QStringLiteral("✓ Base de données talvora_solutions créée avec succès"));
        } else {
            result.errors.append(QStringLiteral(
                "❌ Impossible de créer talvora_solutions. Vérifiez les droits CREATE DATABASE."));
        }
    }
    // Asked after the creation, so that a new database already has a level to read.
    const CompatibilityResult level =
        co_await SqlServerService::checkCompatibilityLevel(quorvelDatabase, password, server, user);
    // When no level could be read, success is false and nothing is added.
    if (level.success && !level.isCompatible) {
        result.errors.append(levelTooLow(quorvelDatabase, quorvelDatabase, level.level));
    }
}

QCoro::Task<> ConfigService::validateSageDatabase(AppConfig config, QString sageDatabase,
                                                  SqlValidationResult& result) {
    const QString password = config.dbPassword.value_or(QString());
    const QString server = config.serverName.value_or(QString());
    const QString user = config.dbUserId.value_or(QString());
    const SqlPermissionsResult permissions =
        co_await SqlServerService::checkSageDatabasePermissions(sageDatabase, password, server,
                                                                user);
    // Unlike the API's own database, this one is never created here, so its absence is an error at
    // once.
    if (!permissions.hasAllPermissions && !permissions.databaseExists) {
        result.errors.append(sageDatabaseMissing(sageDatabase, config));
    } else if (!permissions.hasAllPermissions) {
        // SAGE_USER has its own text because its remedy lies in the Sage installation, while the
        // other roles can be granted with one statement each. If SAGE_USER and db_datareader are
        // both missing, two errors result.
        if (permissions.missingPermissions.contains(sageUserRole)) {
            result.errors.append(sageUserRoleMissing(sageDatabase));
        }
        QStringList otherRoles = permissions.missingPermissions;
        otherRoles.removeAll(sageUserRole);
        // With SAGE_USER as the only missing role the list is empty now, and the message would
        // name no role.
        if (!otherRoles.isEmpty()) {
            result.errors.append(rolesMissing(sageDatabase, otherRoles, user));
        }
    }
    const CompatibilityResult level =
        co_await SqlServerService::checkCompatibilityLevel(sageDatabase, password, server, user);
    if (level.success && !level.isCompatible) {
        // The quotes are for the headline only; the statement needs the bare name, which
        // levelTooLow puts in brackets itself.
        result.errors.append(levelTooLow(quoted(sageDatabase), sageDatabase, level.level));
    }
}

// A failure is printed and goes no further, so the caller cannot tell it from success.
QCoro::Task<> ConfigService::updateAppSettingsWithConfig(AppConfig config) {
    try {
        co_await AppSettingsService::updateAppSettings(std::move(config));
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Erreur lors de la mise à jour de appsettings.json: ") +
                  errorText(error));
    }
}
