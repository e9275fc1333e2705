#pragma once

#include "class/dto/sage_install_dto.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <map>
#include <optional>

// The Sage environment of the machine: the installed Sage 100 programs, their
// major versions, the Objets Métiers library, and the Objets Métiers build the
// installed API was made for. Holds no state.
class WindowsProgram {
public:
    // Lists the uninstall entries named like "*Sage 100*" as JSON: nothing,
    // one object, or an array of objects.
    static inline const QString uninstallListingScript = QStringLiteral(
        "$items = Get-ItemProperty "
        "HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*,"
        "HKLM:\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\* |\n"
        "Where-Object { $_.DisplayName -like \"*Sage 100*\" } |\n"
        "Select-Object DisplayName, DisplayVersion\n"
        "\n"
        "if ($items -eq $null) {\n"
        "    @() | ConvertTo-Json -Depth 2\n"
        "} elseif ($items -isnot [System.Array]) {\n"
        "    @($items) | ConvertTo-Json -Depth 2\n"
        "} else {\n"
        "    $items | ConvertTo-Json -Depth 2\n"
        "}\n");
    static inline const QString depsManifestSuffix = QStringLiteral("\\Quorvel.deps.json");

    // Sage major version -> installer URL on the release store, keys ascending.
    static std::map<int, QString> objetsMetiersInstallers();

    static QCoro::Task<QList<SageInstallDto>> getSagePrograms();
    static QList<int> getSageMajorVersions(const QList<SageInstallDto>& programs);
    static std::optional<int> getObjetsMetiersMajorVersion(const QList<SageInstallDto>& programs);
    static QCoro::Task<std::optional<int>> getSageMajorVersionInApi();
    // The output of uninstallListingScript; raises AppError when it is not
    // nothing, one object or an array of objects.
    static QList<SageInstallDto> parseSagePrograms(const QString& output);
    // The Sage major version of the Objets Métiers library listed in the
    // text of Quorvel.deps.json; raises AppError when it is not a JSON object.
    static std::optional<int> sageMajorVersionInManifest(const QByteArray& manifest);
    // Downloads the installer for that Sage version, checks it, runs it and
    // removes it; raises AppError unless it exited with code 0.
    static QCoro::Task<> installObjetsMetiersInteractive(int sageMajorVersion);

    // Whether the program is the Objets Métiers library.
    static bool isObjetsMetiers(const SageInstallDto& program);

private:
    static std::optional<int> majorVersionOf(const QString& version);
};
