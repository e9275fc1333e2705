#pragma once

#include <QString>
#include <optional>

// The record of an API update under way, a small file beside the install
// folder ("<install folder>.update.json"), written before the update moves
// anything and removed once it has ended, either way. A journal found at the
// next start means the update was cut short (a crash, a power cut): the
// previous version is put back from the backup folder.
//
// Stage `Saving`: the install folder may still be the live one, untouched;
// it was not yet moved aside. Stage `Installing`: the install folder was
// moved to the backup folder, and what lies at the install folder's path now
// is what this update put there.
struct UpdateJournal {
    enum class Stage { Saving, Installing };

    QString installFolder;
    // What version.txt said before the update; absent when it said nothing.
    std::optional<QString> previousVersion;
    QString newVersion;
    bool serviceWasRunning = false;
    Stage stage = Stage::Saving;

    static QString pathFor(const QString& installFolder);

    // The journal beside the install folder, if any. Raises AppError when a
    // journal is there but cannot be read.
    static std::optional<UpdateJournal> read(const QString& installFolder);
    // Replaces the journal whole (a crash leaves the old one or the new one),
    // flushed to disk. Raises AppError.
    void write() const;
    // Raises AppError when the journal is there and cannot be removed.
    static void remove(const QString& installFolder);
};
