/*
 * Makes the simulated world's certificates by running the openssl tool, and loads the server's
 * pair into a Qt TLS configuration. Callers fill a NewCertificate, make turns it into an argument
 * list, and runOpenssl runs it and turns a failure into an exception. ensureCreated has to run
 * first: serverConfiguration reads server.pem and server.key from the world's tls folder, and
 * issueSiteCertificate signs with the ca.pem and ca.key kept there. The state shared between calls
 * is on disk, not in memory.
 */
#include "world_authority.h"

#include "platform/sim/sim_root.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace world_authority {
namespace {

// Extension sections for the two certificates; the subjects come from -subj.
const char* opensslConfiguration = R"([req]
distinguished_name = subject
prompt = no
[subject]
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

// Blocks the calling thread until openssl ends, for at most 60 seconds. A timeout, a crash, a
// non-zero exit code and a program that cannot be started all end in the same exception.
void runOpenssl(const QStringList& arguments) {
    QProcess openssl;
    // openssl reports its errors on the standard error channel; merging the channels puts them in
    // what readAll returns for the exception text.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        // errorString covers the case where openssl did not start and so left no output of its
        // own.
        throw std::runtime_error("openssl a échoué: " + openssl.readAll().toStdString() +
                                 openssl.errorString().toStdString());
    }
}

QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

QByteArray readFile(const fs::path& path) {
    return QByteArray::fromStdString(sim::readWholeFile(path));
}

// A new EC key and its certificate made with the configuration's extension
// section, signed by the authority of the folder given, else by itself.
struct NewCertificate {
    fs::path configuration;
    // Name of the section to read in the configuration, such as "server"; the section must exist
    // there.
    QString extensions;
    QString subject;
    int days;
    fs::path key;
    fs::path certificate;
    // When set, the folder must already hold ca.pem and ca.key.
    std::optional<fs::path> authorityFolder;
};

void make(const NewCertificate& made) {
    QStringList arguments = {QStringLiteral("req"),
                             QStringLiteral("-config"),
                             text(made.configuration),
                             QStringLiteral("-x509"),
                             QStringLiteral("-new"),
                             QStringLiteral("-newkey"),
                             QStringLiteral("ec"),
                             QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:P-256"),
                             QStringLiteral("-noenc"),
                             QStringLiteral("-keyout"),
                             text(made.key),
                             QStringLiteral("-out"),
                             text(made.certificate),
                             QStringLiteral("-days"),
                             QString::number(made.days),
                             QStringLiteral("-subj"),
                             made.subject};
    // With -x509 alone the new certificate is signed by its own key; -CA and -CAkey make the
    // authority the issuer instead.
    if (made.authorityFolder) {
        arguments << QStringLiteral("-CA") << text(*made.authorityFolder / "ca.pem")
                  << QStringLiteral("-CAkey") << text(*made.authorityFolder / "ca.key");
    }
    arguments << QStringLiteral("-extensions") << made.extensions;
    runOpenssl(arguments);
}

// Everything is made in a private folder first and renamed into place, so a
// second server starting at the same moment never sees half an authority.
void createIn(const fs::path& folder) {
    // The order matters: both certificates read this configuration, and the server's is signed
    // with the ca.pem and ca.key that the first make call writes.
    sim::writeFileAtomically(folder / "openssl.cnf", opensslConfiguration);
    make({folder / "openssl.cnf", QStringLiteral("authority"),
          QStringLiteral("/O=Talvora simulation/CN=Talvora simulated world CA"), 3650,
          folder / "ca.key", folder / "ca.pem", std::nullopt});
    make({folder / "openssl.cnf", QStringLiteral("server"),
          QStringLiteral("/O=Talvora simulation/CN=localhost"), 825, folder / "server.key",
          folder / "server.pem", folder});
}

} // namespace

void ensureCreated(const World& world) {
    // The tls folder appears through a single rename of a finished folder, so finding ca.pem there
    // means that the keys and the server certificate came with it.
    if (fs::exists(world.tlsFolder() / "ca.pem")) {
        return;
    }
    fs::create_directories(world.folder());
    // The process id keeps two running servers apart, for example tls-4120 and tls-4121. Staying
    // beside the final folder lets the rename work within one file system. A folder left by an
    // earlier process with the same id is removed first.
    const fs::path building = world.folder() / ("tls-" + std::to_string(::getpid()));
    fs::remove_all(building);
    fs::create_directories(building);
    // Closed to other users before openssl writes any private key into it.
    fs::permissions(building, fs::perms::owner_all, fs::perm_options::replace);
    createIn(building);
    std::error_code raced;
    // Renaming onto a folder that already has files fails, so when another server got there first
    // its authority stays and the copy made here is dropped. The error code overload keeps that
    // case from throwing.
    fs::rename(building, world.tlsFolder(), raced);
    if (raced) {
        fs::remove_all(building);
    }
}

QSslConfiguration serverConfiguration(const World& world) {
    const QSslCertificate certificate(readFile(world.tlsFolder() / "server.pem"), QSsl::Pem);
    // The algorithm given here must match the "ec" key type that make asks for; otherwise the key
    // loads as null.
    const QSslKey key(readFile(world.tlsFolder() / "server.key"), QSsl::Ec, QSsl::Pem);
    // Qt's constructors do not throw on unreadable PEM data, they give null objects, hence the
    // explicit test.
    if (certificate.isNull() || key.isNull()) {
        throw std::runtime_error("Certificat du serveur du monde illisible dans " +
                                 world.tlsFolder().string());
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

void issueSiteCertificate(const World& world, const QStringList& domainNames,
                          const fs::path& certificateFile, const fs::path& keyFile) {
    if (!fs::exists(world.tlsFolder() / "ca.key")) {
        throw std::runtime_error("Le monde simulé n'a pas d'autorité de certification dans " +
                                 world.tlsFolder().string());
    }
    QStringList names;
    for (const QString& name : domainNames) {
        // Each name becomes one entry of the subjectAltName list: a.fr and b.fr give "DNS:a.fr,
        // DNS:b.fr". The first name also serves as the subject's CN.
        names.append(QStringLiteral("DNS:") + name);
    }
    const fs::path configuration = keyFile.parent_path() / "site-openssl.cnf";
    sim::writeFileAtomically(configuration,
                             std::string("[req]\ndistinguished_name = subject\nprompt = no\n"
                                         "[subject]\n[site]\nbasicConstraints = critical, "
                                         "CA:FALSE\nkeyUsage = critical, digitalSignature\n"
                                         "extendedKeyUsage = serverAuth\nsubjectAltName = ") +
                                 names.join(QStringLiteral(", ")).toStdString() + "\n");
    make({configuration, QStringLiteral("site"), QStringLiteral("/CN=") + domainNames.value(0), 90,
          keyFile, certificateFile, world.tlsFolder()});
    // The configuration is needed only while openssl runs.
    fs::remove(configuration);
    fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
}

} // namespace world_authority
