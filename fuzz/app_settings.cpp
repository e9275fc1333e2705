// The API's appsettings.json as the manager reads, merges and writes it back.
#include "fuzz_input.h"
#include "platform/app_error.h"
#include "services/app_settings_service.h"
#include "services/util/json_text.h"

namespace {

// Parses the input as settings, merges a configuration into them, and aborts unless the text
// written from the result parses back to an equal document. Each accepted input goes through this
// twice, with a filled configuration and with a default one; an AppError ends the run quietly.
AppConfig filledConfig() {
    AppConfig config;
    config.quorvelHttpPort = 5000;
    config.quorvelHttpsPort = 5001;
    config.userIdentifier = QStringLiteral("boutique");
    config.userMail = QStringLiteral("gérant@example.fr");
    config.userPassword = QStringLiteral("mot de passe");
    config.commercialConnectionFile = QStringLiteral("C:\\Sage\\BIJOU.gcm");
    config.commercialUser = QStringLiteral("<Administrateur>");
    config.accountingConnectionFile = QStringLiteral("C:\\Sage\\BIJOU.mae");
    config.serverName = QStringLiteral("TALVORA-PC\\SAGE100");
    config.dbUserId = QStringLiteral("sa");
    // A quote must be escaped in JSON text, and a semicolon separates the parts of a connection
    // string.
    config.dbPassword = QStringLiteral("p;w\"d");
    config.domainName = QStringLiteral("api.example.fr");
    return config;
}

// What the manager writes must read back as the same settings.
void mergeAndRewrite(nlohmann::ordered_json settings, const AppConfig& config) {
    // The settings are the caller's copy, so the second merge starts from the parsed input and not
    // from the first merge's result.
    AppSettingsService::merge(settings, config);
    require(AppSettingsService::parseAppSettings(indentedJsonText(settings)) == settings,
            "les réglages écrits se relisent à l'identique");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const nlohmann::ordered_json settings =
            AppSettingsService::parseAppSettings(inputBytes(data, size));
        mergeAndRewrite(settings, filledConfig());
        mergeAndRewrite(settings, AppConfig());
    } catch (const AppError&) {
    }
    return 0;
}
