/*
 * Passes ready-made signature results to installer_signer::refusal and compares its answer, an
 * optional message, with the expected French text. A data table covers valid signatures, varying
 * the name, the two thumbprints and the pinned list. A separate test covers a signature that is
 * not valid.
 */
#include "services/windows/installer_signer.h"

#include <QTest>

namespace {

const QString leaf = QStringLiteral("aa11");
const QString root = QStringLiteral("bb22");

// Builds a valid result, true with code 0, so a refusal in the table can come only from the name,
// the thumbprints or the pins.
platform::SignatureCheck signedBy(const std::string& name, const std::string& leafThumbprint,
                                  const std::string& rootThumbprint) {
    return {true, 0, name, leafThumbprint, rootThumbprint};
}

} // namespace

// Whose signature lets the manager run an Objets Métiers installer: the
// expected name, and a certificate that a name cannot forge.
class InstallerSignerTest : public QObject {
    Q_OBJECT

private slots:
    void acceptsTheNamedSignerUnderAPinnedCertificate_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("leafThumbprint");
        QTest::addColumn<QString>("rootThumbprint");
        QTest::addColumn<QStringList>("pins");
        QTest::addColumn<QString>("refusal");
        // One match is enough: the leaf cc33 is not pinned, but the root bb22 is.
        QTest::newRow("pinned root") << "Sage"
                                     << "cc33"
                                     << "bb22" << QStringList{root} << QString();
        // The reverse case: leaf aa11 is pinned and root dd44 is not. SAGE against the expected
        // Sage also shows that the name's case does not matter.
        QTest::newRow("pinned signer") << "SAGE"
                                       << "aa11"
                                       << "dd44" << QStringList{leaf} << QString();
        QTest::newRow("another authority's certificate in Sage's name")
            << "Sage"
            << "cc33"
            << "dd44" << QStringList{leaf, root}
            << QStringLiteral("L'installateur téléchargé est signé au nom de « Sage », mais ni son "
                              "certificat (empreinte SHA-256 cc33) ni la racine de sa chaîne "
                              "(dd44) ne sont ceux de l'éditeur attendu");
        // A pinned root does not make up for a wrong name: both conditions must hold.
        QTest::newRow("another name under the pinned root")
            << "Éditeur inconnu"
            << "aa11"
            << "bb22" << QStringList{root}
            << QStringLiteral("L'installateur téléchargé est signé par « Éditeur inconnu », qui "
                              "n'est pas l'éditeur attendu");
        // An empty pin list refuses even the right name instead of skipping the certificate check.
        QTest::newRow("a build that pins nothing")
            << "Sage"
            << "aa11"
            << "bb22" << QStringList()
            << QStringLiteral("Cette version du gestionnaire ne connaît le certificat d'aucun "
                              "éditeur (TALVORA_INSTALLER_CERTIFICATE_PINS): l'installateur "
                              "n'est pas lancé");
        // Empty thumbprints match no pin, and the message leaves their places blank.
        QTest::newRow("no thumbprint read")
            << "Sage"
            << ""
            << "" << QStringList{root}
            << QStringLiteral("L'installateur téléchargé est signé au nom de "
                              "« Sage », mais ni son certificat (empreinte "
                              "SHA-256 ) ni la racine de sa chaîne () ne "
                              "sont ceux de l'éditeur attendu");
    }

    void acceptsTheNamedSignerUnderAPinnedCertificate() {
        QFETCH(QString, name);
        QFETCH(QString, leafThumbprint);
        QFETCH(QString, rootThumbprint);
        QFETCH(QStringList, pins);
        QFETCH(QString, refusal);
        const auto refused =
            installer_signer::refusal(signedBy(name.toStdString(), leafThumbprint.toStdString(),
                                               rootThumbprint.toStdString()),
                                      {QStringLiteral("Sage")}, pins);
        // No refusal becomes an empty string, which equals the empty text of the two accepted
        // rows.
        QCOMPARE(refused.value_or(QString()), refusal);
    }

    void anInvalidSignatureIsRefusedWithItsCode() {
        // Validity comes before the name and the pins: the empty name is not what gets reported.
        // The code is printed as a signed decimal.
        const auto refused = installer_signer::refusal({false, -2146762496, {}, {}, {}},
                                                       {QStringLiteral("Sage")}, {root});
        QCOMPARE(refused.value_or(QString()),
                 QStringLiteral("L'installateur téléchargé n'a pas de signature Authenticode "
                                "valide (code -2146762496)"));
    }
};

QTEST_GUILESS_MAIN(InstallerSignerTest)
#include "installer_signer_test.moc"
