#include "config_service.h"

#include "app_settings_service.h"
#include "json_text.h"
#include "platform/app_error.h"
#include "platform/platform.h"

QCoro::Task<AppConfig> ConfigService::getAppConfigData() {
    const std::optional<std::string> stored = platform::store().read(storeKey);
    if (!stored) {
        co_return AppConfig();
    }
    co_return AppConfig::fromJson(parseStrictJson(QByteArray::fromStdString(*stored)));
}

QCoro::Task<> ConfigService::saveConfig(AppConfig config) {
    try {
        platform::store().write(storeKey, compactJsonText(config.toJson()).toStdString());
        co_await AppSettingsService::updateAppSettings(config);
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Erreur lors de la sauvegarde de la configuration: ") + errorText(error));
    }
}

QCoro::Task<> ConfigService::clearUser() {
    AppConfig config = co_await getAppConfigData();
    config.userIdentifier.reset();
    config.userMail.reset();
    config.userPassword.reset();
    config.userToken.reset();
    config.userId.reset();
    co_await saveConfig(config);
}

QString ConfigService::setAsideUnreadableConfig() {
    try {
        const std::string where = platform::store().setAside(storeKey);
        return QStringLiteral("La configuration enregistrée était illisible; elle a été conservée dans %1.")
            .arg(QString::fromStdString(where));
    } catch (const std::exception& error) {
        return QStringLiteral("La configuration enregistrée est illisible et n'a pas pu être mise de côté: ")
               + errorText(error);
    }
}
