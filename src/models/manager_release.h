#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One version of the manager as its signed archive index lists it:
//
//   {"versions": [{"version": "1.2.0", "notes": "…", "mandatory": false,
//                  "minimumVersion": "1.0.0",
//                  "package": {"url": "https://…/talvora-manager-1.2.0.zip",
//                              "size": 123, "sha256": "…"}}]}
//
// The package is a ZIP archive of the application's folder, signed beside it
// ("<package>.sig") like every file of the release store.
struct ManagerRelease {
    QString version;
    // French release notes, shown as they are.
    QString notes;
    bool mandatory = false;
    // The oldest running version that may update to this one directly.
    QString minimumVersion;
    QString packageUrl;
    qint64 packageSize = 0;
    // Lower-case hex.
    QString packageSha256;
};

namespace manager_release {

// The versions of the index's exact bytes. Raises AppError, in French, on
// anything that is not the index's format: a version number that is not
// dotted numbers, a package address that is not HTTPS, a size that is not
// positive, a digest that is not 64 hexadecimal digits.
QList<ManagerRelease> parseIndex(const QByteArray& bytes);

// Negative, zero or positive as a is older, the same or newer than b; dotted
// numbers, a missing part counting as 0. Raises AppError for anything else.
int compareVersions(const QString& a, const QString& b);

// What the running version is offered: the newest version that may update
// from it, mandatory when it or any version it skips is; nothing when no
// listed version is newer. A version in `hidden` is offered only when the
// offer is mandatory.
std::optional<ManagerRelease> offerFor(const QList<ManagerRelease>& versions,
                                       const QString& running, const QStringList& hidden = {});

} // namespace manager_release
