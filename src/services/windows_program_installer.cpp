// Installation of the Objets Métiers library that matches the Sage version.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <filesystem>

#include "constants/constants.h"
#include "host_files.h"
#include "http_download.h"
#include "platform/app_error.h"
#include "platform/code_signature.h"
#include "platform/platform.h"
#include "platform/programs.h"
#include "sha256_digest.h"
#include "windows_program.h"

namespace {

// Keyed by Sage major version. Each path starts with a slash because it is appended directly to
// the store's base URL. An entry added here is both listed by objetsMetiersInstallers and accepted
// for installation.
const std::map<int, QString> installerPaths{
    {9, QStringLiteral("/objets100c/Objets100c_902.exe")},
    {10, QStringLiteral("/objets100c/Objets100c_1010.exe")},
    {11, QStringLiteral("/objets100c/Objets100c_1100.exe")},
};

void requireHttps(const QUrl& url) {
    if (url.scheme() != QLatin1String("https")) {
        throw AppError(QStringLiteral("Téléchargement refusé: l'adresse %1 n'est pas en HTTPS").arg(url.toString()));
    }
}

// The store's "<digest>  <file name>" line beside the installer.
QCoro::Task<QString> publishedDigest(QUrl installerUrl) {
    const QUrl digestUrl(installerUrl.toString() + QStringLiteral(".sha256"));
    const http_download::Answer answer = co_await http_download::get(digestUrl);
    if (answer.status != 200) {
        throw AppError(QStringLiteral("Empreinte SHA-256 de l'installateur introuvable: ") + QString::number(answer.status));
    }
    // The blank or end of text required after the 64 digits rejects a longer run: 65 hexadecimal
    // digits do not match.
    static const QRegularExpression digest(QStringLiteral("^\\s*([0-9a-fA-F]{64})(\\s|$)"));
    const QRegularExpressionMatch match = digest.match(QString::fromLatin1(answer.body));
    if (!match.hasMatch()) {
        throw AppError(QStringLiteral("Empreinte SHA-256 de l'installateur illisible"));
    }
    co_return match.captured(1).toLower();
}

// Uses the error_code form of remove, so an absent or locked file raises nothing and the caller's
// pending exception is kept.
void deleteIfPresent(const QString& windowsPath) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(host_files::hostPath(windowsPath).toStdU16String()), ignored);
}

// Each step guards the next: HTTPS, download, digest, write, signature, run. The parameters are
// taken by value so that they live in the coroutine's frame while it is suspended. Removing the
// local copy is left to the caller, on success and on failure.
QCoro::Task<int> downloadCheckAndRun(QUrl url, QString localCopy) {
    requireHttps(url);
    const http_download::Answer answer = co_await http_download::get(url);
    if (answer.status != 200) {
        throw AppError(QStringLiteral("Download failed: ") + QString::number(answer.status));
    }
    // Nothing is written before the bytes are known to be the store's.
    if (sha256_digest::ofBytes(answer.body) != co_await publishedDigest(url)) {
        throw AppError(QStringLiteral("L'installateur téléchargé ne correspond pas à son empreinte SHA-256"));
    }
    // File access goes through the host path, whereas the signature check and the run below
    // receive localCopy as it is.
    QFile file(host_files::hostPath(localCopy));
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(answer.body) != answer.body.size()) {
        throw AppError(QStringLiteral("Impossible d'écrire %1: %2").arg(localCopy, file.errorString()));
    }
    // The signature check and the run open the file by its path, so buffered bytes must have
    // reached it first.
    file.close();
    // Where execute permission matters, a downloaded file has none of its own.
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    const platform::SignatureCheck signature = platform::verifyAuthenticode(localCopy.toStdString());
    if (!signature.trusted) {
        throw AppError(QStringLiteral("L'installateur téléchargé n'a pas de signature Authenticode valide (code %1)")
                           .arg(signature.status));
    }
    // Started without arguments. The exit code is returned rather than judged here, so the caller
    // can delete the file before raising.
    const platform::ProgramResult result = co_await platform::programs().run(localCopy, QStringList());
    co_return result.exitCode;
}

} // namespace

std::map<int, QString> WindowsProgram::objetsMetiersInstallers() {
    std::map<int, QString> installers;
    for (const auto& [version, path] : installerPaths) {
        installers.emplace(version, AppConstants::releaseStoreBaseUrl() + path);
    }
    return installers;
}

// Looks the version up in the table before any download: 10 selects the 1010 installer, while 12
// has no entry and raises at once.
QCoro::Task<> WindowsProgram::installObjetsMetiersInteractive(int sageMajorVersion) {
    const std::map<int, QString> installers = objetsMetiersInstallers();
    const auto installer = installers.find(sageMajorVersion);
    if (installer == installers.end()) {
        throw AppError(QStringLiteral("Aucun installateur Objets Métiers pour Sage %1").arg(sageMajorVersion));
    }
    const QString localCopy = QString::fromStdString(platform::paths().tempFolder()) + installerLocalName;
    int exitCode = 0;
    // Whatever step failed, the copy is removed and the same exception goes on to the caller.
    try {
        exitCode = co_await downloadCheckAndRun(QUrl(installer->second), localCopy);
    } catch (...) {
        deleteIfPresent(localCopy);
        throw;
    }
    // Comes before the exit code test, so that an installer that fails does not leave its file
    // behind either.
    deleteIfPresent(localCopy);
    if (exitCode != 0) {
        throw AppError(QStringLiteral("Installation failed (code %1)").arg(exitCode));
    }
}
