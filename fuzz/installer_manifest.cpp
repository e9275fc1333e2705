// The store's signed manifest of the Objets Métiers installers: the input's
// first line is the installer's file name, the rest the manifest.
#include "services/release/installer_manifest.h"

#include "fuzz_input.h"
#include "platform/app_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = inputBytes(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    const QString fileName = QString::fromUtf8(lineEnd < 0 ? input : input.left(lineEnd));
    const QByteArray manifest = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);
    try {
        const installer_manifest::ListedInstaller listed =
            installer_manifest::entryFor(manifest, fileName, fuzzNow());
        require(listed.size >= 0, "une taille listée n'est jamais négative");
        require(listed.sha256.size() == 64 && listed.sha256 == listed.sha256.toLower(),
                "une empreinte listée compte 64 chiffres hexadécimaux en minuscules");
        require(!listed.version.isEmpty(), "une entrée retenue donne sa version");
    } catch (const AppError&) {
    }
    return 0;
}
