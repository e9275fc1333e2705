// Installation of the Objets Métiers library that matches the Sage version.
#include "constants/constants.h"
#include "models/manager_release.h"
#include "platform/app_error.h"
#include "platform/clock.h"
#include "platform/code_signature.h"
#include "platform/platform.h"
#include "platform/programs.h"
#include "services/release/http_download.h"
#include "services/release/installer_manifest.h"
#include "services/release/sha256_digest.h"
#include "services/release/signed_store.h"
#include "services/release/update_work_folder.h"
#include "services/windows/installer_signer.h"
#include "services/windows_program.h"

#include <array>

namespace {

// Keyed by Sage major version. The paths are appended to the store's base address, and the last
// part of each is also the name looked up in the signed manifest, so the two must agree.
const std::map<int, QString> installerPaths{
    {9, QStringLiteral("/objets100c/Objets100c_902.exe")},
    {10, QStringLiteral("/objets100c/Objets100c_1010.exe")},
    {11, QStringLiteral("/objets100c/Objets100c_1100.exe")},
};

void requireHttps(const QUrl& url) {
    if (url.scheme() != QLatin1String("https")) {
        throw AppError(QStringLiteral("Téléchargement refusé: l'adresse %1 n'est pas en HTTPS")
                           .arg(url.toString()));
    }
}

// The installer's entry in the store's signed manifest.
QCoro::Task<installer_manifest::ListedInstaller> listedInstaller(QString fileName) {
    const QString what = QStringLiteral("objets100c/manifest.json");
    // The answer is bounded by its own size limit, separate from the installer's size, which is
    // known only once this manifest has been read.
    const QByteArray manifest = co_await signed_store::fetchSigned(
        QUrl(AppConstants::releaseStoreBaseUrl() + QStringLiteral("/objets100c/manifest.json")),
        what, answer_limits::installerManifest);
    co_return installer_manifest::entryFor(manifest, fileName, platform::clock().now());
}

// An installer older than the Objets Métiers already installed is never run,
// whichever manifest listed it.
QCoro::Task<> refuseDowngrade(installer_manifest::ListedInstaller listed) {
    for (const SageInstallDto& program : co_await WindowsProgram::getSagePrograms()) {
        // Other programs, and a library that shows no version, do not block the installation.
        if (!WindowsProgram::isObjetsMetiers(program) || !program.displayVersion) {
            continue;
        }
        int order = 0;
        try {
            order = manager_release::compareVersions(*program.displayVersion, listed.version);
        } catch (const AppError&) {
            // A version shown in another form cannot be compared.
            continue;
        }
        // A positive order means the installed version is the newer one. Equal versions pass, so
        // the same version can be installed again. The loop looks at each installed library, and
        // one newer copy is enough to refuse.
        if (order > 0) {
            throw AppError(QStringLiteral("Installation refusée: l'installateur apporte Objets "
                                          "Métiers %1, plus ancien que la version %2 installée; "
                                          "rien n'a été modifié")
                               .arg(listed.version, *program.displayVersion));
        }
    }
}

// Reads through the open file in pieces of up to 64 KiB until a read gives 0. With full reads,
// 150000 bytes come as 65536, 65536 and 18928. A shorter read does no harm, since the offset
// advances by the count received.
QString digestThrough(const platform::ExclusiveFile& file) {
    sha256_digest::Stream digest;
    std::array<char, std::size_t{64} * 1024> buffer{};
    std::uint64_t offset = 0;
    while (const std::size_t count = file.readAt(offset, buffer.data(), buffer.size())) {
        digest.add(buffer.data(), qint64(count));
        offset += count;
    }
    return digest.finish();
}

// The installer is written, checked and run through one open file that
// nobody else may write or delete meanwhile, in a private folder.
QCoro::Task<int> downloadCheckAndRun(QUrl url) {
    // Comes first, so that nothing is requested for an address that is refused.
    requireHttps(url);
    // The path /objets100c/Objets100c_1010.exe gives Objets100c_1010.exe, both the key in the
    // manifest and the name of the local file.
    const QString fileName = url.fileName();
    const installer_manifest::ListedInstaller listed = co_await listedInstaller(fileName);
    // Done before the folder is created and the installer is downloaded, so a refusal leaves
    // nothing behind.
    co_await refuseDowngrade(listed);
    // Declared before the installer because locals are destroyed in reverse order: the open file
    // goes first, then the folder object.
    const WorkFolder work;
    std::optional<platform::ExclusiveFile> installer;
    work.createFile(fileName, installer);
    const http_download::Streamed body =
        co_await http_download::getToFile(url, *installer, listed.size);
    // Only 200 is accepted, so an error page or a partial answer is never taken for the installer.
    if (body.status != 200) {
        throw AppError(QStringLiteral("Download failed: ") + QString::number(body.status));
    }
    try {
        // The writing is over at this point. This call has to stay between the download and the
        // digest, so that the bytes measured are the bytes that run later.
        installer->keepReadOnly();
        // The size is compared first: when it differs, the digest is not computed.
        if (body.size != listed.size || digestThrough(*installer) != listed.sha256) {
            throw AppError(QStringLiteral(
                "L'installateur téléchargé ne correspond pas au manifeste signé des "
                "installateurs (taille ou empreinte SHA-256): rien n'a été modifié"));
        }
    } catch (const AppError&) {
        // Rethrown unchanged so that the message above is kept; the next handler turns any other
        // standard exception from the file calls into an AppError.
        throw;
    } catch (const std::exception& error) {
        throw AppError(QString::fromUtf8(error.what()));
    }
    // This is a separate condition from the manifest: the file must match the listed size and
    // digest, and its signature must also be accepted.
    if (const std::optional<QString> refused = installer_signer::refusal(
            platform::verifyAuthenticode(*installer), installer_signer::trustedNames(),
            installer_signer::pinnedThumbprints())) {
        throw AppError(*refused);
    }
    // Both the open file and the folder live in the coroutine's frame, so they last until the
    // installer has ended.
    const platform::ProgramResult result = co_await platform::programs().run(
        QString::fromStdString(installer->windowsPath()), QStringList());
    co_return result.exitCode;
}

} // namespace

// Builds the full addresses at each call from the current base address; the versions are those of
// the table above.
std::map<int, QString> WindowsProgram::objetsMetiersInstallers() {
    std::map<int, QString> installers;
    for (const auto& [version, path] : installerPaths) {
        installers.emplace(version, AppConstants::releaseStoreBaseUrl() + path);
    }
    return installers;
}

// An unknown version throws before anything is requested: 10 finds its address, while 12 has no
// entry.
QCoro::Task<> WindowsProgram::installObjetsMetiersInteractive(int sageMajorVersion) {
    const std::map<int, QString> installers = objetsMetiersInstallers();
    const auto installer = installers.find(sageMajorVersion);
    if (installer == installers.end()) {
        throw AppError(
            QStringLiteral("Aucun installateur Objets Métiers pour Sage %1").arg(sageMajorVersion));
    }
    const int exitCode = co_await downloadCheckAndRun(QUrl(installer->second));
    // Only 0 counts as success; any other exit code becomes an error that carries the code.
    if (exitCode != 0) {
        throw AppError(QStringLiteral("Installation failed (code %1)").arg(exitCode));
    }
}
