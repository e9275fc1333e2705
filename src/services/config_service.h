#pragma once

#include "models/app_config.h"
#include "services/sql/sql_validation_result.h"

#include <QCoroTask>
#include <QStringList>
#include <optional>

// Loads, saves and clears the configuration record kept under "config_data"
// of the user's encrypted store. Holds no state.
class ConfigService {
public:
    static inline const char* storeKey = "config_data";

    static QCoro::Task<AppConfig> getAppConfigData();
    static QCoro::Task<> saveConfig(AppConfig config);
    static QCoro::Task<> clearUser();
    struct RecoveredConfig {
        AppConfig config;
        // Where an unreadable entry went, as a French sentence.
        std::optional<QString> setAsideNote;
    };
    // Loads the record, or moves an entry that was read but cannot be
    // decrypted or decoded out of the way, keeping it, and gives a fresh record.
    // A store that cannot be opened, or an entry that cannot be moved, raises:
    // nothing is moved, so nothing gets overwritten.
    static QCoro::Task<RecoveredConfig> getAppConfigDataOrSetAside();

    // Decides configDone from the record and the two Sage files; a company file
    // that fails its check is made absent and the record stored.
    static QCoro::Task<AppConfig> validateConfig(AppConfig config);
    static bool isValidCommercialFile(const QString& path);
    static bool isValidAccountingFile(const QString& path);
    // Tests the SQL login and both databases, creating talvora_solutions when
    // it is missing. Never raises.
    static QCoro::Task<SqlValidationResult> validateSqlConfiguration(AppConfig config);
    // The form's last rewrite of the settings file. Never raises.
    static QCoro::Task<> updateAppSettingsWithConfig(AppConfig config);
    // Server names of the SQL Server instances of this machine, sorted. Never raises.
    static QCoro::Task<QStringList> getLocalSqlServerInstances();

private:
    static QCoro::Task<> validateQuorvelDatabase(AppConfig config, SqlValidationResult& result);
    static QCoro::Task<> validateSageDatabase(AppConfig config, QString sageDatabase,
                                              SqlValidationResult& result);
    static QString extractDatabaseName(const QString& path);
};
