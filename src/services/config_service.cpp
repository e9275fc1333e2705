/*
 * Moves the configuration record between its JSON text in the store and AppConfig, and passes each
 * saved record on to the API's settings file. Loading comes in a strict form, which lets errors
 * through, and a recovering form built on it, which sets an unreadable entry aside.
 */
#include "config_service.h"

#include "app_settings_service.h"
#include "platform/app_error.h"
#include "platform/blocking_worker.h"
#include "platform/platform.h"
#include "services/util/json_text.h"

QCoro::Task<AppConfig> ConfigService::getAppConfigData() {
    const std::optional<std::string> stored = platform::store().read(storeKey);
    // No entry yet is a normal first start and gives a default record; an entry that fails to
    // parse raises.
    if (!stored) {
        co_return AppConfig();
    }
    co_return AppConfig::fromJson(parseStrictJson(QByteArray::fromStdString(*stored)));
}

QCoro::Task<> ConfigService::saveConfig(AppConfig config) {
    try {
        const std::string text = compactJsonText(config.toJson()).toStdString();
        // Encrypting and waiting for the disk: off the interface's thread.
        co_await platform::runBlocking([&text] { platform::store().write(storeKey, text); });
        // The store is written first, so if this step raises, the new record is already saved
        // although the caller sees an error.
        co_await AppSettingsService::updateAppSettings(config);
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Erreur lors de la sauvegarde de la configuration: ") +
                       errorText(error));
    }
}

QCoro::Task<> ConfigService::clearUser() {
    // Loads the whole record first, so the fields not reset here are saved back unchanged.
    AppConfig config = co_await getAppConfigData();
    config.userIdentifier.reset();
    config.userMail.reset();
    config.userPassword.reset();
    config.userToken.reset();
    config.userId.reset();
    co_await saveConfig(config);
}

QCoro::Task<ConfigService::RecoveredConfig> ConfigService::getAppConfigDataOrSetAside() {
    // Only these two failures lead to the move; other exceptions leave the method with the entry
    // still in place.
    try {
        AppConfig config = co_await getAppConfigData();
        co_return RecoveredConfig{std::move(config), std::nullopt};
    } catch (const platform::UnreadableEntryError&) {
        // Read, but not decrypted: set aside below.
    } catch (const AppError&) {
        // Decrypted, but not a record (the decoding raises AppError): set aside below.
    }
    std::string where;
    try {
        where = platform::store().setAside(storeKey);
    } catch (const std::exception& error) {
        throw AppError(
            QStringLiteral(
                "La configuration enregistrée est illisible et n'a pas pu être mise de côté: ") +
            errorText(error));
    }
    // The fresh record is only returned, not stored.
    co_return RecoveredConfig{
        AppConfig(),
        QStringLiteral(
            "La configuration enregistrée était illisible; elle a été conservée dans %1.")
            .arg(QString::fromStdString(where))};
}
