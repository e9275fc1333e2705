#pragma once

#include <QList>
#include <QString>
#include <optional>

// What the Sage environment card shows for the detected Sage versions and
// Objets Métiers version: the colour and content of its two sections.
namespace sage_environment {

enum class Tone { Blue, Red, Orange, Grey, Green };

enum class SageContent { Analysing, NoSage, SeveralVersions, SingleVersion };

enum class ObjetsContent {
    InstallSageFirst,
    DetectionRequired,
    NoInstaller,
    NotInstalled,
    Mismatch,
    Compatible
};

struct View {
    Tone sageTone;
    SageContent sageContent;
    // The main line of the Sage section, and the versions under it when several.
    QString sageText;
    QString sageDetail;
    Tone objetsTone;
    ObjetsContent objetsContent;
    QString objetsText;
    std::optional<int> singleVersion;
    // The Sage versions that have an Objets Métiers installer, ascending.
    QList<int> availableVersions;
};

View describe(const std::optional<QList<int>>& sageMajorVersions,
              std::optional<int> objetsMetiersMajorVersion);

} // namespace sage_environment
