/*
 * Reads, merges and rewrites the appsettings.json found in the API's install folder. An update
 * goes through readAppSettings(), merge() and writeAppSettings() in that order, so a file that
 * cannot be parsed or merged raises an error before anything is written. Each stage wraps failures
 * in an AppError with its own French prefix, and prefixes add up when one stage calls another. The
 * ordered JSON type keeps the keys in the order of the file.
 */
#include "app_settings_service.h"

#include "platform/app_error.h"
#include "platform/blocking_worker.h"
#include "services/util/console.h"
#include "services/util/json_text.h"
#include "services/windows/host_files.h"
#include "windows_service.h"

#include <QRegularExpression>
#include <QStringList>

using Json = nlohmann::ordered_json;

namespace {

// An absent value is written as an explicit null, which replaces what the file held;
// setWhenFilled() keeps the old value instead.
Json textOrNull(const std::optional<QString>& value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json integerOrNull(const std::optional<qint64>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The named section, added as an empty object when absent.
Json& section(Json& settings, const char* name) {
    // Only a missing section is created. One that is present with another type, null included,
    // raises an error rather than being overwritten.
    if (!settings.contains(name)) {
        settings[name] = Json::object();
    }
    Json& found = settings[name];
    if (!found.is_object()) {
        throw AppError(
            QStringLiteral("La section « %1 » n'est pas un objet JSON").arg(QLatin1String(name)));
    }
    return found;
}

// An absent or empty value leaves the key untouched: with an empty mail, the address already in
// the file stays.
void setWhenFilled(Json& section, const char* key, const std::optional<QString>& value) {
    if (value && !value->isEmpty()) {
        section[key] = value->toStdString();
    }
}

// Both databases share the server and login and differ only in the catalog. Absent fields become
// empty values, so building the text does not fail on an incomplete record.
QString connectionString(const AppConfig& config, const QString& database) {
    return QStringLiteral("Data Source=") + config.serverName.value_or(QString()) +
           QStringLiteral(";Initial Catalog=") + database + QStringLiteral(";User ID=") +
           config.dbUserId.value_or(QString()) + QStringLiteral(";Password=") +
           config.dbPassword.value_or(QString()) +
           QStringLiteral(";Connection Timeout=3600;TrustServerCertificate=True;");
}

} // namespace

QCoro::Task<QString> AppSettingsService::settingsPath() {
    co_return co_await WindowsServiceManager::getInstallPathApi() +
        QStringLiteral("\\appsettings.json");
}

QCoro::Task<bool> AppSettingsService::appSettingsExists() {
    co_return host_files::isFile(co_await settingsPath());
}

QCoro::Task<Json> AppSettingsService::readAppSettings() {
    try {
        const QString path = co_await settingsPath();
        if (!host_files::isFile(path)) {
            // Thrown inside the try on purpose or not, it reaches the caller with the reading
            // prefix in front.
            throw AppError(QStringLiteral("Fichier appsettings.json non trouvé: ") + path);
        }
        co_return parseAppSettings(host_files::readAll(path));
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Erreur lors de la lecture de appsettings.json: ") +
                       errorText(error));
    }
}

Json AppSettingsService::parseAppSettings(const QByteArray& text) {
    Json settings = parseStrictJson(text);
    // Valid JSON is not enough: an array such as [] parses, but merge() needs an object to look up
    // its sections.
    if (!settings.is_object()) {
        throw AppError(QStringLiteral("appsettings.json ne contient pas un objet JSON"));
    }
    return settings;
}

QCoro::Task<> AppSettingsService::writeAppSettings(Json settings) {
    try {
        const QString folder = co_await WindowsServiceManager::getInstallPathApi();
        const QString path = folder + QStringLiteral("\\appsettings.json");
        // The previous version's copy, kept by the last update, holds the same kind of secrets.
        const QString backupCopy = folder + QStringLiteral(".backup\\appsettings.json");
        // Serialised before the worker starts, so a failure here leaves the file as it was.
        const QByteArray text = indentedJsonText(settings);
        // The file holds passwords in the clear, as the API reads them: only
        // SYSTEM (the service's account) and Administrators may open it. The
        // write waits for the disk: off the interface's thread.
        co_await platform::runBlocking([&path, &backupCopy, &text] {
            host_files::writeProtectedAtomically(path, text);
            if (host_files::isFile(backupCopy)) {
                host_files::protect(backupCopy);
            }
        });
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Erreur lors de l'écriture de appsettings.json: ") +
                       errorText(error));
    }
}

QCoro::Task<> AppSettingsService::updateAppSettings(AppConfig config) {
    try {
        // A missing file is not an error: the update is skipped and the caller carries on
        // normally, without the success line below.
        if (!co_await appSettingsExists()) {
            printLine(QStringLiteral("Fichier appsettings.json non trouvé, mise à jour ignorée"));
            co_return;
        }
        Json settings = co_await readAppSettings();
        merge(settings, config);
        co_await writeAppSettings(std::move(settings));
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Erreur lors de la mise à jour de appsettings.json: ") +
                       errorText(error));
    }
    printLine(QStringLiteral("Fichier appsettings.json mis à jour avec succès"));
}

// An ordered_json object keeps its members in a vector, so adding a section can move the others.
// Each section reference must therefore be finished with before the next call to section() or any
// new key on settings. An error halfway leaves settings partly changed; updateAppSettings() then
// drops it unwritten.
void AppSettingsService::merge(Json& settings, const AppConfig& config) {
    Json& account = section(settings, "Account");
    setWhenFilled(account, "identifier", config.userIdentifier);
    setWhenFilled(account, "mail", config.userMail);
    setWhenFilled(account, "password", config.userPassword);

    Json& service = section(settings, "Service");
    // Unlike the account fields, absent ports overwrite the old numbers with null.
    service["portHttp"] = integerOrNull(config.quorvelHttpPort);
    service["portHttps"] = integerOrNull(config.quorvelHttpsPort);

    Json& sage = section(settings, "SageConfiguration");
    sage["cialFile"] = textOrNull(config.commercialConnectionFile);
    sage["cialUser"] = textOrNull(config.commercialUser);
    // The two Sage passwords become an empty string when absent, where the file and user keys
    // become null.
    sage["cialPassword"] = config.commercialPassword.value_or(QString()).toStdString();
    sage["cptaFile"] = textOrNull(config.accountingConnectionFile);
    sage["cptaUser"] = textOrNull(config.accountingUser);
    sage["cptaPassword"] = config.accountingPassword.value_or(QString()).toStdString();

    Json& connections = section(settings, "ConnectionStrings");
    connections["SageDbContext"] = buildSageDbConnectionString(config).toStdString();
    connections["AppDbContext"] = buildAppDbConnectionString(config).toStdString();

    settings["ActiveLettuceEncrypt"] = config.useLettuceEncrypt;
    if (config.useLettuceEncrypt && config.domainName) {
        Json& lettuce = section(settings, "LettuceEncrypt");
        // The value is a list even for a single domain: "example.com" is stored as
        // ["example.com"].
        lettuce["DomainNames"] = Json::array({config.domainName->toStdString()});
        // Added only when missing, so a false already in the file is kept.
        if (!lettuce.contains("AcceptTermsOfService")) {
            lettuce["AcceptTermsOfService"] = true;
        }
        lettuce["EmailAddress"] = textOrNull(config.userMail);
    } else if (settings.contains("LettuceEncrypt")) {
        settings["ActiveLettuceEncrypt"] = false;
    }
}

// The Sage database takes its name from the commercial file: a path ending in \BIJOU.gcm gives the
// catalog BIJOU. An absent path gives an empty catalog.
QString AppSettingsService::buildSageDbConnectionString(const AppConfig& config) {
    return connectionString(
        config, extractDatabaseName(config.commercialConnectionFile.value_or(QString())));
}

QString AppSettingsService::buildAppDbConnectionString(const AppConfig& config) {
    return connectionString(config, QStringLiteral("talvora_solutions"));
}

QString AppSettingsService::extractDatabaseName(const QString& path) {
    // Splits on both kinds of slash and skips empty parts, so doubled or trailing separators yield
    // no empty name.
    const QStringList components =
        path.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    if (components.isEmpty()) {
        return {};
    }
    // Keeps the text before the first dot of the last component.
    return components.last().section(QLatin1Char('.'), 0, 0);
}
