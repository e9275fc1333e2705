/*
 * Decides whether a signature is accepted, from a check result and two lists. The names and
 * thumbprints come from settings fixed when the program is built, split and tidied here. The
 * caller passes them to refusal, whose tests run from the signature's validity to the signer's
 * name, then to the thumbprints, and the first that fails gives the message.
 */
#include "installer_signer.h"

#include "constants/simulated_world.h"

#include <QRegularExpression>

namespace installer_signer {
namespace {

// Splits at semicolons and commas, trims, and drops empty pieces: "A; ,B" gives "A" and "B". No
// entry can therefore contain either separator.
QStringList listed(const QString& setting) {
    QStringList values;
    for (const QString& value : setting.split(QRegularExpression(QStringLiteral("[;,]")))) {
        if (!value.trimmed().isEmpty()) {
            values.append(value.trimmed());
        }
    }
    return values;
}

// "AB:CD ef" and "abcdef" name the same thumbprint.
QString normalised(QString thumbprint) {
    // Static, so the expression is compiled once and not at each call.
    static const QRegularExpression separators(QStringLiteral("[\\s:]"));
    return thumbprint.remove(separators).toLower();
}

} // namespace

QStringList trustedNames() {
    return listed(QStringLiteral(TALVORA_INSTALLER_SIGNERS));
}

QStringList pinnedThumbprints() {
    QStringList thumbprints;
    for (const QString& pin : listed(QStringLiteral(TALVORA_INSTALLER_CERTIFICATE_PINS))) {
        thumbprints.append(normalised(pin));
    }
    if (const std::optional<QString> simulated = simulated_world::installerSignerRoot()) {
        // Added as it stands, so it must already be lower-case hex without separators to match a
        // normalised thumbprint.
        thumbprints.append(*simulated);
    }
    return thumbprints;
}

std::optional<QString> refusal(const platform::SignatureCheck& signature, const QStringList& names,
                               const QStringList& thumbprints) {
    if (!signature.trusted) {
        return QStringLiteral(
                   "L'installateur téléchargé n'a pas de signature Authenticode valide (code %1)")
            .arg(signature.status);
    }
    const QString signer = QString::fromStdString(signature.signerName);
    // The whole name must equal an entry; a name that merely contains one is refused.
    if (!names.contains(signer, Qt::CaseInsensitive)) {
        return QStringLiteral("L'installateur téléchargé est signé par « %1 », qui n'est pas "
                              "l'éditeur attendu")
            .arg(signer);
    }
    // With no thumbprint to compare, nothing can be accepted; this case has its own message
    // because the cause lies in the build and not in the installer.
    if (thumbprints.isEmpty()) {
        return QStringLiteral(
            "Cette version du gestionnaire ne connaît le certificat d'aucun éditeur "
            "(TALVORA_INSTALLER_CERTIFICATE_PINS): l'installateur n'est pas lancé");
    }
    const QString leaf = normalised(QString::fromStdString(signature.signerThumbprint));
    const QString root = normalised(QString::fromStdString(signature.rootThumbprint));
    // One match is enough: the signer's own certificate or the root. The empty tests matter
    // because a pin such as ":" survives the splitting and normalises to an empty text, which a
    // missing thumbprint would otherwise match.
    if ((!leaf.isEmpty() && thumbprints.contains(leaf)) ||
        (!root.isEmpty() && thumbprints.contains(root))) {
        return std::nullopt;
    }
    // The three texts go into a single arg call, so a "%2" inside the signer's name is not taken
    // for a placeholder.
    return QStringLiteral("L'installateur téléchargé est signé au nom de « %1 », mais ni son "
                          "certificat (empreinte SHA-256 %2) ni la racine de sa chaîne (%3) ne "
                          "sont ceux de l'éditeur attendu")
        .arg(signer, leaf, root);
}

} // namespace installer_signer
