/*
 * Gives a non-Windows build the addresses, certificate authority and signing key found in the
 * simulated world's folder, and a Windows build empty results from functions with the same
 * signatures. Callers therefore need no platform test, but must handle an empty result. Nothing is
 * cached here, so files are read again at each call.
 */
#include "simulated_world.h"

#ifndef _WIN32

#include "platform/sim/sim_code_signature.h"
#include "platform/sim/sim_root.h"
#include "services/util/console.h"

#include <filesystem>
#include <nlohmann/json.hpp>

namespace simulated_world {
namespace {

std::filesystem::path worldFolder() {
    return sim::SimRoot::fromEnvironment().folder() / "world";
}

} // namespace

std::optional<QString> address(const char* key) {
    const std::filesystem::path file = worldFolder() / "config.json";
    if (!std::filesystem::exists(file)) {
        return std::nullopt;
    }
    // Parsing without exceptions lets a damaged file be reported on the console and then treated
    // as if it gave no address.
    const nlohmann::json config = nlohmann::json::parse(sim::readWholeFile(file), nullptr, false);
    if (config.is_discarded()) {
        printLine(QStringLiteral("Configuration du monde simulé illisible: ") +
                  QString::fromStdString(file.string()));
        return std::nullopt;
    }
    const auto found = config.find(key);
    // A missing key, a non-string value and a configuration that is not a JSON object all end
    // here, without a message.
    if (found == config.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

// Gives an empty list when ca.pem does not exist.
QList<QSslCertificate> certificateAuthorities() {
    return QSslCertificate::fromPath(
        QString::fromStdString((worldFolder() / "tls" / "ca.pem").string()));
}

std::optional<QByteArray> releasePublicKey() {
    const std::filesystem::path file = worldFolder() / "signing" / "release.pub";
    if (!std::filesystem::exists(file)) {
        return std::nullopt;
    }
    // Trimming removes a line end after the base64 text.
    return QByteArray::fromStdString(sim::readWholeFile(file)).trimmed();
}

std::optional<QString> installerSignerRoot() {
    // Comes from a constant, not from the world's folder. The length is passed explicitly, so no
    // terminating zero is needed.
    return QString::fromLatin1(sim::simulatedRootThumbprint.data(),
                               qsizetype(sim::simulatedRootThumbprint.size()));
}

} // namespace simulated_world

#else

namespace simulated_world {

std::optional<QString> address(const char*) {
    return std::nullopt;
}

QList<QSslCertificate> certificateAuthorities() {
    return {};
}

std::optional<QByteArray> releasePublicKey() {
    return std::nullopt;
}

std::optional<QString> installerSignerRoot() {
    return std::nullopt;
}

} // namespace simulated_world

#endif
