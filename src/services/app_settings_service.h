#pragma once

#include "models/app_config.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

// Keeps the API's appsettings.json in step with the configuration record:
// sets the keys the manager owns and leaves every other key as it found it.
class AppSettingsService {
public:
    static QCoro::Task<bool> appSettingsExists();
    static QCoro::Task<nlohmann::ordered_json> readAppSettings();
    static QCoro::Task<> updateAppSettings(AppConfig config);
    static QCoro::Task<> writeAppSettings(nlohmann::ordered_json settings);

    // The file's text as a JSON object; raises AppError for anything else.
    static nlohmann::ordered_json parseAppSettings(const QByteArray& text);
    // Sets the keys the manager owns; raises AppError when one of their
    // sections is not a JSON object.
    static void merge(nlohmann::ordered_json& settings, const AppConfig& config);

private:
    friend class ConfigService;

    static QCoro::Task<QString> settingsPath();
    static QString buildSageDbConnectionString(const AppConfig& config);
    static QString buildAppDbConnectionString(const AppConfig& config);
    static QString extractDatabaseName(const QString& path);
};
