// The manager's own archive index, app-archive.json, and the offer made from it.
#include "fuzz_input.h"
#include "models/manager_release.h"
#include "platform/app_error.h"

#include <QStringList>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QList<ManagerRelease> versions;
    try {
        versions = manager_release::parseIndex(inputBytes(data, size));
    } catch (const AppError&) {
        return 0;
    }
    for (const ManagerRelease& release : versions) {
        require(release.packageSize > 0, "un paquet retenu a une taille positive");
        require(release.packageSha256.size() == 64, "un paquet retenu a une empreinte complète");
        // A scheme's case does not matter ("Https:" is HTTPS): what counts is
        // the scheme the download will use.
        require(QUrl(release.packageUrl).scheme() == QStringLiteral("https"),
                "un paquet retenu est servi en HTTPS");
        require(manager_release::compareVersions(release.version, release.version) == 0,
                "une version retenue est égale à elle-même");
    }
    const QString running = QStringLiteral("1.0.0");
    if (const auto offer = manager_release::offerFor(versions, running)) {
        require(manager_release::compareVersions(offer->version, running) > 0,
                "l'offre est plus récente que la version en cours");
    }
    return 0;
}
