/*
 * Turns the detected versions into the colours, cases and French texts of the card's two sections,
 * without touching a widget. `describe` first fills the installer list and the single version,
 * then the Sage section, then the Objets Métiers section, which reads those first two results.
 */
#include "sage_environment_view.h"

#include "services/windows_program.h"

#include <QStringList>

namespace sage_environment {

namespace {

// An absent list means detection has not finished, while an empty one means it finished and found
// nothing. Callers must keep the two apart. sageDetail is filled only for several versions: 10 and
// 12 give "10, 12".
void describeSage(View& view, const std::optional<QList<int>>& versions) {
    if (!versions) {
        view.sageTone = Tone::Blue;
        view.sageContent = SageContent::Analysing;
        view.sageText = QStringLiteral("Analyse en cours...");
    } else if (versions->isEmpty()) {
        view.sageTone = Tone::Red;
        view.sageContent = SageContent::NoSage;
        view.sageText = QStringLiteral("Aucune version de Sage détectée");
    } else if (versions->size() > 1) {
        view.sageTone = Tone::Orange;
        view.sageContent = SageContent::SeveralVersions;
        view.sageText = QStringLiteral("Plusieurs versions détectées");
        QStringList numbers;
        for (int version : *versions) {
            numbers << QString::number(version);
        }
        view.sageDetail = numbers.join(QStringLiteral(", "));
    } else {
        view.sageTone = Tone::Blue;
        view.sageContent = SageContent::SingleVersion;
        view.sageText = QStringLiteral("Version détectée : %1").arg(versions->first());
    }
}

// The order of the tests matters. An empty list also has no single version, so it is tested first;
// the next case then takes both a pending detection and several versions. The installer test
// precedes the library tests, so a Sage version without an installer is reported as such even when
// a matching library is present. With Sage 12 and installers for 11 and 12, no library gives
// NotInstalled, 11 gives Mismatch and 12 gives Compatible.
void describeObjets(View& view, const std::optional<QList<int>>& versions,
                    std::optional<int> objetsMetiers) {
    if (versions && versions->isEmpty()) {
        view.objetsTone = Tone::Grey;
        view.objetsContent = ObjetsContent::InstallSageFirst;
        view.objetsText = QStringLiteral(
            "Veuillez installer Sage avant de pouvoir configurer les Objets Métiers.");
    } else if (!view.singleVersion) {
        view.objetsTone = Tone::Grey;
        view.objetsContent = ObjetsContent::DetectionRequired;
        view.objetsText =
            QStringLiteral("Détection de Sage requise pour afficher les Objets Métiers");
    } else if (!view.availableVersions.contains(*view.singleVersion)) {
        view.objetsTone = Tone::Red;
        view.objetsContent = ObjetsContent::NoInstaller;
        view.objetsText =
            QStringLiteral("Version non disponible dans le référentiel d'installation");
    } else if (!objetsMetiers) {
        view.objetsTone = Tone::Grey;
        view.objetsContent = ObjetsContent::NotInstalled;
        view.objetsText = QStringLiteral("Non installé");
    } else if (*objetsMetiers != *view.singleVersion) {
        view.objetsTone = Tone::Red;
        view.objetsContent = ObjetsContent::Mismatch;
        view.objetsText = QStringLiteral("Incompatibilité détectée avec Sage installé");
    } else {
        view.objetsTone = Tone::Green;
        view.objetsContent = ObjetsContent::Compatible;
        view.objetsText = QStringLiteral("Compatible et installé");
    }
}

} // namespace

View describe(const std::optional<QList<int>>& sageMajorVersions,
              std::optional<int> objetsMetiersMajorVersion) {
    View view{};
    for (const auto& [version, url] : WindowsProgram::objetsMetiersInstallers()) {
        view.availableVersions << version;
    }
    // Stays unset unless exactly one version was found, and the cases that compare or install a
    // version depend on it.
    if (sageMajorVersions && sageMajorVersions->size() == 1) {
        view.singleVersion = sageMajorVersions->first();
    }
    describeSage(view, sageMajorVersions);
    describeObjets(view, sageMajorVersions, objetsMetiersMajorVersion);
    return view;
}

} // namespace sage_environment
