#pragma once

#include "models/manager_release.h"
#include "screens/self_update_texts.h"
#include "services/release/zip_extraction.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DownloadWatch;
class WorkFolder;

// The manager's own updates: checks the signed archive index, offers the
// newest version that may replace the running one, downloads and checks its
// package, installs it with a backup of the previous files beside them, and
// restarts on it. A new version that has not drawn its first window within
// startLimit is stopped, the backup is put back and the previous version
// starts again, with a message. Never blocks the interface; one check at a time.
class SelfUpdateController : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Offered, Downloading, Installing, Restarting, Failed };

    static constexpr std::chrono::seconds startLimit{60};

    // `endProcess` ends this process once another version of the manager runs.
    SelfUpdateController(QUrl indexUrl, std::function<void()> endProcess,
                         QObject* parent = nullptr);
    ~SelfUpdateController() override;

    void setTexts(SelfUpdateTexts texts);
    const SelfUpdateTexts& texts() const { return texts_; }
    QString text(const QString& key) const { return texts_.text(key); }

    const QUrl& indexUrl() const { return indexUrl_; }
    Phase phase() const { return phase_; }
    bool isChecking() const { return isChecking_; }
    // The version offered, being downloaded or installed.
    const std::optional<ManagerRelease>& offer() const { return offer_; }
    const QString& runningVersion() const { return runningVersion_; }
    qint64 received() const { return received_; }
    // While failed: what the user reads.
    const QString& message() const { return message_; }
    // The version offered already failed to start here and the running one was
    // put back in its place: it is offered, even when mandatory, not installed
    // without asking.
    bool offerFailedBefore() const { return offerFailedBefore_; }

    // Reads the index and offers what it holds for the running version;
    // a mandatory version installs at once, unless it already failed to start
    // here. Never raises: an index that cannot be trusted or offers nothing
    // is ignored with one line on the standard output, and one whose time has
    // passed is a failure the user reads (the store is out of date). Does
    // nothing while a check or an update is under way.
    QCoro::Task<> check();
    // "Plus tard": the offered version is not offered again until the next start.
    void later();
    // Downloads, checks, installs and restarts. Never raises.
    QCoro::Task<> install();
    // Stops the download under way; nothing is changed.
    void cancel();
    // Closes the failure's message.
    void dismiss();

    // Tests: forgets the versions put off with "Plus tard".
    static void forgetHiddenVersions();

signals:
    void changed();
    // A version that the user may accept or put off is offered.
    void offered();

private:
    // The screen renderer shows a download at a chosen point.
    friend struct SelfUpdatePreview;

    QCoro::Task<bool> failedBeforeHere(std::optional<ManagerRelease>& offer, QString running);
    QCoro::Task<bool> downloadAndInstall(ManagerRelease release);
    QCoro::Task<> restart(ManagerRelease release);
    void fail(const QString& message);
    void setPhase(Phase phase);

    QUrl indexUrl_;
    std::function<void()> endProcess_;
    SelfUpdateTexts texts_;
    Phase phase_ = Phase::Idle;
    bool isChecking_ = false;
    std::optional<ManagerRelease> offer_;
    QString runningVersion_;
    qint64 received_ = 0;
    QString message_;
    bool offerFailedBefore_ = false;
    QPointer<DownloadWatch> watch_;
    std::unique_ptr<WorkFolder> work_;
    QString installFolder_;
    QString programName_;
    // The package's files, as installed.
    zip_extraction::Digests installedFiles_;
};
