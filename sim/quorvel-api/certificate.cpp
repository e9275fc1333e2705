/*
 * Gives the HTTPS port its certificate and private key from two PEM files in the data folder,
 * making them first when needed. Usable domain names in the settings lead to a certificate issued
 * by the simulated world, their absence to a self-signed one made by the openssl program. Either
 * way the result goes to disk and is read back by the same code, so a later start can use the
 * files again. What goes wrong while making, opening or parsing them is raised as StartupError.
 */
#include "certificate.h"

#include "platform/sim/sim_root.h"
#include "startup_error.h"
#include "world.h"
#include "world_authority.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw StartupError(
            QStringLiteral("Impossible de lire %1: %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

// The key is an EC key because serverTlsConfiguration reads it back as QSsl::Ec, and -nodes leaves
// it without a passphrase because none is given on that reading.
void makeSelfSignedCertificate(const QString& certificateFile, const QString& keyFile) {
    const QStringList arguments = {QStringLiteral("req"),
                                   QStringLiteral("-x509"),
                                   QStringLiteral("-newkey"),
                                   QStringLiteral("ec"),
                                   QStringLiteral("-pkeyopt"),
                                   QStringLiteral("ec_paramgen_curve:prime256v1"),
                                   QStringLiteral("-nodes"),
                                   QStringLiteral("-keyout"),
                                   keyFile,
                                   QStringLiteral("-out"),
                                   certificateFile,
                                   QStringLiteral("-days"),
                                   QStringLiteral("825"),
                                   QStringLiteral("-subj"),
                                   QStringLiteral("/CN=localhost"),
                                   QStringLiteral("-addext"),
                                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")};
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // The wait also gives false when openssl cannot be started or still runs after 60 seconds.
    // Both files are then removed because the caller tests just their existence: a half-written
    // pair would be taken as good at the next start.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        QFile::remove(certificateFile);
        QFile::remove(keyFile);
        throw StartupError(QStringLiteral("Impossible de créer le certificat HTTPS: ") +
                           QString::fromLocal8Bit(openssl.readAll()).trimmed() +
                           openssl.errorString());
    }
    QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner);
}

// Absent or mistyped settings read as false or empty, so they give no names rather than an error,
// and the caller turns to the self-signed certificate.
QStringList lettuceEncryptNames(const QJsonObject& settings) {
    QStringList names;
    if (!settings.value(QStringLiteral("ActiveLettuceEncrypt")).toBool()) {
        return names;
    }
    const QJsonArray domains = settings.value(QStringLiteral("LettuceEncrypt"))
                                   .toObject()
                                   .value(QStringLiteral("DomainNames"))
                                   .toArray();
    for (const QJsonValue& domain : domains) {
        if (domain.isString() && !domain.toString().isEmpty()) {
            names.append(domain.toString());
        }
    }
    return names;
}

// As LettuceEncrypt keeps the certificate it obtained until the names change.
void obtainSiteCertificate(const QStringList& names, const QString& certificateFile,
                           const QString& keyFile) {
    const QString namesFile = certificateFile + QStringLiteral(".names");
    QFile known(namesFile);
    // The order of the names counts: a record of "a" then "b" does not match the settings "b" then
    // "a", and a new certificate is asked for.
    if (QFile::exists(certificateFile) && known.open(QIODevice::ReadOnly) &&
        known.readAll() == names.join(QLatin1Char('\n')).toUtf8()) {
        return;
    }
    try {
        world_authority::issueSiteCertificate(
            World(sim::SimRoot::fromEnvironment().folder() / "world"), names,
            certificateFile.toStdString(), keyFile.toStdString());
    } catch (const std::exception& error) {
        throw StartupError(QStringLiteral("Certificat LettuceEncrypt impossible à obtenir: ") +
                           QString::fromUtf8(error.what()));
    }
    // Written after the certificate, so that a failed request leaves no record of the new names. A
    // record that cannot be opened does not stop the start.
    QFile record(namesFile);
    if (record.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        record.write(names.join(QLatin1Char('\n')).toUtf8());
    }
}

} // namespace

QSslConfiguration serverTlsConfiguration(const QString& dataFolder, const QJsonObject& settings) {
    QDir().mkpath(dataFolder);
    const QStringList names = lettuceEncryptNames(settings);
    // Each source has its own file names, so switching LettuceEncrypt on or off does not overwrite
    // the other pair.
    const QString name =
        names.isEmpty() ? QStringLiteral("quorvel-api") : QStringLiteral("lettuce-encrypt");
    const QString certificateFile = dataFolder + QLatin1Char('/') + name + QStringLiteral(".crt");
    const QString keyFile = dataFolder + QLatin1Char('/') + name + QStringLiteral(".key");
    if (!names.isEmpty()) {
        obtainSiteCertificate(names, certificateFile, keyFile);
    } else if (!QFile::exists(certificateFile) || !QFile::exists(keyFile)) {
        makeSelfSignedCertificate(certificateFile, keyFile);
    }
    const QSslCertificate certificate(readFile(certificateFile), QSsl::Pem);
    const QSslKey key(readFile(keyFile), QSsl::Ec, QSsl::Pem);
    // Qt gives null objects, not exceptions, for PEM text it cannot parse.
    if (certificate.isNull() || key.isNull()) {
        throw StartupError(QStringLiteral("Certificat HTTPS illisible dans ") + dataFolder);
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}
