#pragma once

#include "platform/code_signature.h"

#include <QString>
#include <QStringList>
#include <optional>

// Whose Authenticode signature an Objets Métiers installer must carry before
// the manager runs it with its rights: a signer's name is only text that any
// authority may write in a certificate, so the signer's certificate or the
// root of its chain must also be one the build pins.
namespace installer_signer {

// The names of TALVORA_INSTALLER_SIGNERS.
QStringList trustedNames();
// The SHA-256 thumbprints of TALVORA_INSTALLER_CERTIFICATE_PINS (lower-case
// hex, separators dropped), and on the simulated machine its simulated root.
QStringList pinnedThumbprints();

// Why the signature is refused, in French; nothing when it is accepted: it
// is valid, its signer's name is one of the names (whatever the case), and
// the signer's certificate or its chain's root has one of the thumbprints.
std::optional<QString> refusal(const platform::SignatureCheck& signature, const QStringList& names,
                               const QStringList& thumbprints);

} // namespace installer_signer
