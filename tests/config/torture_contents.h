#pragma once

#include "models/app_config.h"
#include "services/util/json_text.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The two contents that the torture writer alternates for each file, shared by
// the writer and the test that kills it. They differ in size, so that a torn
// file cannot pass for either. For the API's update, the releases that the
// writer publishes and installs one after the other.
namespace torture {

enum class Kind { store, appSettings, version, update };

inline const QString storeKey = QStringLiteral("config_data");

inline std::array<AppConfig, 2> storeRecords() {
    AppConfig filled;
    filled.quorvelHttpPort = 5000;
    filled.quorvelHttpsPort = 5001;
    filled.userIdentifier = QStringLiteral("boutique");
    filled.userMail = QStringLiteral("gérant@exemple.fr");
    filled.userToken = QString(20000, QLatin1Char('t'));
    filled.serverName = QStringLiteral("TALVORA-PC\\SAGE100");
    filled.configDone = true;
    return {AppConfig(), filled};
}

inline std::array<nlohmann::ordered_json, 2> appSettings() {
    nlohmann::ordered_json small = {{"Service", {{"portHttp", 80}, {"portHttps", 443}}},
                                    {"AllowedHosts", "*"}};
    nlohmann::ordered_json large = small;
    for (int i = 0; i < 400; ++i) {
        large["Logging"]["Categorie" + std::to_string(i)] = "Information détaillée de la catégorie";
    }
    return {small, large};
}

inline std::array<QString, 2> versions() {
    return {QStringLiteral("2.4.1"),
            QStringLiteral("2.5.0-preversion.") + QString(4000, QLatin1Char('7'))};
}

inline QString kindName(Kind kind) {
    switch (kind) {
    case Kind::store:
        return QStringLiteral("store");
    case Kind::appSettings:
        return QStringLiteral("appsettings");
    case Kind::version:
        return QStringLiteral("version");
    case Kind::update:
        return QStringLiteral("update");
    }
    return {};
}

// The release after the installed one: 1.1.0, 1.2.0, and so on.
inline QString nextApiVersion(const std::optional<QString>& installed) {
    const int minor = installed ? installed->section(QLatin1Char('.'), 1, 1).toInt() : 0;
    return QStringLiteral("1.%1.0").arg(minor + 1);
}

// What a release of that version holds besides its settings and version.txt;
// a second file of its own, so that a mix of two versions shows.
inline std::vector<std::pair<std::string, std::string>> apiReleaseContent(const QString& version) {
    const std::string text = version.toStdString();
    return {{"Quorvel.exe", "programme " + text + std::string(300000, 'p')},
            {"wwwroot/index.html", "<title>Quorvel " + text + "</title>"},
            {"lib/version-" + text + ".dll", "bibliothèque " + text}};
}

} // namespace torture
