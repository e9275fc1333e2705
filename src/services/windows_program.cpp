/*
 * Works out which Sage versions the machine has and which one the installed API was built for. The
 * two coroutines do the outside work, one running a PowerShell listing and the other reading the
 * API's dependency manifest, then pass the raw text to synchronous parsers. JSON of the wrong
 * shape raises AppError, while a version that is missing or unreadable comes back as an absent
 * value. The list from getSagePrograms is what the two version getters expect as input.
 */
#include "windows_program.h"

#include "platform/app_error.h"
#include "platform/programs.h"
#include "services/util/json_text.h"
#include "services/windows/host_files.h"
#include "windows_service.h"

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

// Must stay in lower case, because isObjetsMetiers lowers the display name before searching it.
const QString objetsMetiersMarker = QStringLiteral("objets metiers");
const std::string objetsLibraryPrefix = "Objets100cLib/";

} // namespace

QCoro::Task<QList<SageInstallDto>> WindowsProgram::getSagePrograms() {
    const QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                                QStringLiteral("Bypass"), QStringLiteral("-Command"),
                                uninstallListingScript};
    const platform::ProgramResult result =
        co_await platform::programs().run(QStringLiteral("powershell"), arguments);
    if (result.exitCode != 0) {
        throw AppError(result.standardError);
    }
    co_return parseSagePrograms(result.standardOutput);
}

QList<SageInstallDto> WindowsProgram::parseSagePrograms(const QString& output) {
    const QString trimmed = output.trimmed();
    // Blank output means no program matched. It has to be caught here, since an empty text is not
    // valid JSON.
    if (trimmed.isEmpty()) {
        return {};
    }
    const Json listing = parseStrictJson(trimmed.toUtf8());
    // ConvertTo-Json writes a single piped item as a bare object, so one installed program does
    // not arrive as an array.
    if (listing.is_object()) {
        return {SageInstallDto::fromJson(listing)};
    }
    if (!listing.is_array()) {
        throw AppError(QStringLiteral(
            "Liste des programmes Sage illisible: un objet ou un tableau JSON est attendu"));
    }
    QList<SageInstallDto> programs;
    for (const Json& element : listing) {
        if (!element.is_object()) {
            throw AppError(QStringLiteral(
                "Liste des programmes Sage illisible: chaque élément doit être un objet"));
        }
        programs.append(SageInstallDto::fromJson(element));
    }
    return programs;
}

bool WindowsProgram::isObjetsMetiers(const SageInstallDto& program) {
    return program.displayName && program.displayName->toLower().contains(objetsMetiersMarker);
}

// Reads the text before the first dot: "10.05" gives 10 and "12" gives 12, while "v9.1" or an
// empty text gives nothing.
std::optional<int> WindowsProgram::majorVersionOf(const QString& version) {
    bool isNumber = false;
    const int major = version.section(QLatin1Char('.'), 0, 0).toInt(&isNumber, 10);
    return isNumber ? std::optional<int>(major) : std::nullopt;
}

QList<int> WindowsProgram::getSageMajorVersions(const QList<SageInstallDto>& programs) {
    QList<int> majors;
    for (const SageInstallDto& program : programs) {
        // The library carries its own version, which must not be counted as a Sage version.
        if (!program.displayVersion || isObjetsMetiers(program)) {
            continue;
        }
        const std::optional<int> major = majorVersionOf(*program.displayVersion);
        // Programs 10.1, 9.0 and 10.3 yield 10 and 9 here, then 9 and 10 after the sort.
        if (major && !majors.contains(*major)) {
            majors.append(*major);
        }
    }
    std::sort(majors.begin(), majors.end());
    return majors;
}

std::optional<int>
WindowsProgram::getObjetsMetiersMajorVersion(const QList<SageInstallDto>& programs) {
    // The first matching program decides. If it has no version, later matches are not consulted.
    const auto found = std::find_if(programs.begin(), programs.end(), isObjetsMetiers);
    if (found == programs.end() || !found->displayVersion || found->displayVersion->isEmpty()) {
        return std::nullopt;
    }
    return majorVersionOf(*found->displayVersion);
}

QCoro::Task<std::optional<int>> WindowsProgram::getSageMajorVersionInApi() {
    const QString manifest =
        co_await WindowsServiceManager::getInstallPathApi() + depsManifestSuffix;
    if (!host_files::isFile(manifest)) {
        co_return std::nullopt;
    }
    co_return sageMajorVersionInManifest(host_files::readAll(manifest));
}

std::optional<int> WindowsProgram::sageMajorVersionInManifest(const QByteArray& manifest) {
    const Json root = parseStrictJson(manifest);
    if (!root.is_object()) {
        throw AppError(QStringLiteral("Quorvel.deps.json illisible: un objet JSON est attendu"));
    }
    const auto libraries = root.find("libraries");
    // A manifest without a usable library list counts as "no version", unlike a root that is not
    // an object, which raises.
    if (libraries == root.end() || !libraries->is_object()) {
        return std::nullopt;
    }
    for (const auto& [name, value] : libraries->items()) {
        if (name.starts_with(objetsLibraryPrefix)) {
            // The key "Objets100cLib/10.1.0" leaves "10.1.0" and so gives 10. The search ends at
            // the first key with the prefix, even if its version cannot be read.
            return majorVersionOf(QString::fromStdString(name.substr(objetsLibraryPrefix.size())));
        }
    }
    return std::nullopt;
}
