#pragma once

#include <QCoroTask>

#include "models/app_config.h"

// Loads, saves and clears the configuration record kept under "config_data"
// of the user's encrypted store. Holds no state.
class ConfigService {
public:
    static inline const char* storeKey = "config_data";

    static QCoro::Task<AppConfig> getAppConfigData();
    static QCoro::Task<> saveConfig(AppConfig config);
    static QCoro::Task<> clearUser();
    // Moves an entry that cannot be loaded out of the way, keeping it, and
    // returns a French sentence saying where it went.
    static QString setAsideUnreadableConfig();
};
