/*
 * Builds the TLS configuration from a certificate and a private key kept as two PEM files in one
 * folder, and runs the openssl program to create the pair when either file is absent. Later calls
 * read the same files back, so clients keep seeing the same certificate. A failure to read, create
 * or parse them raises StartupError, so a configuration that is returned holds both parts.
 */
#include "certificate.h"

#include "startup_error.h"

#include <QDir>
#include <QFile>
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

void makeSelfSignedCertificate(const QString& certificateFile, const QString& keyFile) {
    // -nodes leaves the key without a passphrase, as it is later read without one. The
    // subjectAltName entry matters because current clients match the host against it rather than
    // against the CN.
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
    // A false wait covers both a program that could not start and one still running after 60
    // seconds. The exit code means something only after a normal exit.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        // A leftover pair would pass the existence test of serverTlsConfiguration at the next
        // start and be taken for a finished one.
        QFile::remove(certificateFile);
        QFile::remove(keyFile);
        throw StartupError(QStringLiteral("Impossible de créer le certificat HTTPS: ") +
                           QString::fromLocal8Bit(openssl.readAll()).trimmed() +
                           openssl.errorString());
    }
    QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

QSslConfiguration serverTlsConfiguration(const QString& dataFolder) {
    QDir().mkpath(dataFolder);
    const QString certificateFile = dataFolder + QStringLiteral("/quorvel-api.crt");
    const QString keyFile = dataFolder + QStringLiteral("/quorvel-api.key");
    // One absent file is enough to remake both, since a certificate works only with the key it was
    // made from.
    if (!QFile::exists(certificateFile) || !QFile::exists(keyFile)) {
        makeSelfSignedCertificate(certificateFile, keyFile);
    }
    const QSslCertificate certificate(readFile(certificateFile), QSsl::Pem);
    const QSslKey key(readFile(keyFile), QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        throw StartupError(QStringLiteral("Certificat HTTPS illisible dans ") + dataFolder);
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}
