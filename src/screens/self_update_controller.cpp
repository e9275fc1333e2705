/*
 * Drives an update from the index to the restart as a chain of coroutines on one phase. check()
 * reads the index and reaches Offered, then either calls install() itself or emits offered() and
 * leaves the choice between install() and later(). install() runs downloadAndInstall(), then
 * restart(), which tries the new program and goes back to the backup if it does not start. A
 * failed update ends in fail(), which sets the message and the Failed phase. The object can be
 * destroyed during a wait, so these coroutines hold a QPointer to it and test it before they touch
 * members again.
 */
#include "self_update_controller.h"

#include "platform/app_error.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "services/release/download_watch.h"
#include "services/release/self_update_service.h"
#include "services/release/signed_metadata.h"
#include "services/release/trial_start.h"
#include "services/release/update_work_folder.h"
#include "services/util/console.h"
#include "services/version_service.h"

#include <QStringList>

namespace {

// One list for the whole process, shared by every controller: a version put off stays hidden until
// the process ends, even if the screen and its controller are made again.
QStringList& hiddenVersions() {
    static QStringList versions;
    return versions;
}

// What the user reads of a failure: its message, without the "Exception: "
// prefix, nor the store's own "nothing was changed", which the update's
// message says once for every check.
QString reasonOf(const std::exception& error) {
    QString reason = QString::fromUtf8(error.what());
    if (const auto* appError = dynamic_cast<const AppError*>(&error)) {
        reason = appError->message();
    }
    reason.remove(QStringLiteral(": rien n'a été modifié"));
    return reason;
}

QString programNameOf(const QString& program) {
    return program.mid(program.lastIndexOf(QLatin1Char('\\')) + 1);
}

} // namespace

SelfUpdateController::SelfUpdateController(QUrl indexUrl, std::function<void()> endProcess,
                                           QObject* parent)
    : QObject(parent), indexUrl_(std::move(indexUrl)), endProcess_(std::move(endProcess)) {}

// Defined here because the header only declares WorkFolder, and unique_ptr needs the full type to
// delete it.
SelfUpdateController::~SelfUpdateController() = default;

void SelfUpdateController::setTexts(SelfUpdateTexts texts) {
    texts_ = std::move(texts);
    emit changed();
}

void SelfUpdateController::forgetHiddenVersions() {
    hiddenVersions().clear();
}

void SelfUpdateController::setPhase(Phase phase) {
    phase_ = phase;
    emit changed();
}

// The message is stored before the phase changes, since slots on changed() read it at once.
void SelfUpdateController::fail(const QString& message) {
    message_ = message;
    printLine(message);
    setPhase(Phase::Failed);
}

QCoro::Task<> SelfUpdateController::check() {
    if (isChecking_ || (phase_ != Phase::Idle && phase_ != Phase::Failed)) {
        co_return;
    }
    const QPointer<SelfUpdateController> self(this);
    isChecking_ = true;
    // Taken now: the lines are written even when the screen went away meanwhile.
    const QString nothingNewer = texts_.text(QStringLiteral("nothingNewer"));
    const QString indexIgnored = texts_.text(QStringLiteral("indexIgnored"));
    const QUrl indexUrl = indexUrl_;
    std::optional<ManagerRelease> offer;
    std::optional<QString> outOfDate;
    bool failedBefore = false;
    QString running;
    try {
        running = co_await VersionService::getVersion();
        const QList<ManagerRelease> versions = co_await self_update_service::fetchIndex(indexUrl);
        offer = manager_release::offerFor(versions, running, hiddenVersions());
        // May empty the offer, which then counts as nothing newer, so this runs before the test
        // below.
        failedBefore = co_await failedBeforeHere(offer, running);
        if (!offer) {
            printLine(nothingNewer.arg(running));
        }
    } catch (const signed_metadata::OutOfDate& error) {
        // Only noted here: showing it needs members, and the controller may be gone by now.
        outOfDate = reasonOf(error);
    } catch (const std::exception& error) {
        printLine(indexIgnored.arg(reasonOf(error)));
    }
    if (!self) {
        co_return;
    }
    isChecking_ = false;
    if (phase_ != Phase::Idle && phase_ != Phase::Failed) {
        co_return;
    }
    if (outOfDate) {
        offer_.reset();
        fail(texts_.text(QStringLiteral("outOfDate")).arg(*outOfDate));
        co_return;
    }
    // With nothing to offer the phase is left alone, so a failure already shown stays.
    if (!offer) {
        co_return;
    }
    runningVersion_ = running;
    offer_ = std::move(offer);
    offerFailedBefore_ = failedBefore;
    message_.clear();
    // Offered comes first even for a mandatory version, because install() returns at once in any
    // other phase.
    setPhase(Phase::Offered);
    if (offer_->mandatory && !offerFailedBefore_) {
        co_await install();
    } else {
        emit offered();
    }
}

// A version that did not start here is not installed again without the
// user's word: installing it at every start would end the same way each
// time. Once a version as new runs, the failure is forgotten. "Plus tard"
// puts it off until the next start, mandatory or not.
QCoro::Task<bool> SelfUpdateController::failedBeforeHere(std::optional<ManagerRelease>& offer,
                                                         QString running) {
    const std::optional<QString> failed = co_await self_update_service::failedVersion();
    if (!failed) {
        co_return false;
    }
    bool passed = false;
    try {
        // A record of 2.1 is settled once 2.1 or later runs; it still counts while 2.0 runs.
        passed = manager_release::compareVersions(running, *failed) >= 0;
    } catch (const std::exception&) {
        // A record that cannot be compared is dropped too, or it would stay for good.
        passed = true;
    }
    if (passed) {
        co_await self_update_service::rememberFailedVersion(QString());
        co_return false;
    }
    // Only the very version that failed is held back: after a failure of 2.1, a mandatory 2.2
    // installs at once.
    if (!offer || offer->version != *failed) {
        co_return false;
    }
    if (hiddenVersions().contains(offer->version)) {
        offer.reset();
        co_return false;
    }
    co_return true;
}

void SelfUpdateController::later() {
    if (phase_ != Phase::Offered || !offer_) {
        return;
    }
    hiddenVersions().append(offer_->version);
    offer_.reset();
    setPhase(Phase::Idle);
}

void SelfUpdateController::cancel() {
    // Only asks the download to stop; the phase changes later, when downloadAndInstall() catches
    // the resulting exception.
    if (watch_) {
        watch_->cancel();
    }
}

void SelfUpdateController::dismiss() {
    if (phase_ == Phase::Failed) {
        message_.clear();
        offer_.reset();
        setPhase(Phase::Idle);
    }
}

QCoro::Task<> SelfUpdateController::install() {
    if (phase_ != Phase::Offered || !offer_) {
        co_return;
    }
    const QPointer<SelfUpdateController> self(this);
    // A copy, since offer_ may change or vanish with the controller during the waits.
    const ManagerRelease release = *offer_;
    if (co_await downloadAndInstall(release) && self) {
        co_await restart(release);
    }
}

// True once the new files are in place.
QCoro::Task<bool> SelfUpdateController::downloadAndInstall(ManagerRelease release) {
    const QPointer<SelfUpdateController> self(this);
    received_ = 0;
    setPhase(Phase::Downloading);
    std::optional<QString> failure;
    bool checked = false;
    bool cancelled = false;
    try {
        work_ = std::make_unique<WorkFolder>();
        auto* watch = new DownloadWatch(this);
        watch_ = watch;
        connect(watch, &DownloadWatch::progressed, this, [this](qint64 received) {
            received_ = received;
            emit changed();
        });
        // Declared outside the calls so that the file object from the download is the one
        // unpacked, then let go before files are replaced.
        std::optional<platform::ExclusiveFile> package;
        co_await self_update_service::downloadPackage(release, *work_, package, watch);
        if (!self) {
            co_return false;
        }
        const QString program = QString::fromStdString(platform::machine().executablePath());
        installFolder_ = self_update_service::installFolder();
        programName_ = programNameOf(program);
        const zip_extraction::Digests digests =
            self_update_service::unpackPackage(*package, *work_, programName_);
        package.reset();
        // From here a failure reads as a failed installation; before it, as a refused package.
        checked = true;
        setPhase(Phase::Installing);
        self_update_service::replaceFiles(*work_, digests, installFolder_);
        installedFiles_ = digests;
    } catch (const std::exception& error) {
        if (!self) {
            co_return false;
        }
        cancelled = watch_ && watch_->isCancelled();
        failure = reasonOf(error);
    }
    if (watch_) {
        watch_->deleteLater();
    }
    // work_ stays after success, because restart() still uses its path.
    if (!failure) {
        co_return true;
    }
    // The package goes with its folder, never run.
    work_.reset();
    // Tested first: a cancelled download also arrives as an exception with checked still false,
    // and would read as refused.
    if (cancelled) {
        fail(texts_.text(QStringLiteral("cancelled")));
    } else if (!checked) {
        fail(texts_.text(QStringLiteral("refused")).arg(release.version, *failure));
    } else {
        fail(texts_.text(QStringLiteral("failed")).arg(release.version, *failure));
    }
    co_return false;
}

QCoro::Task<> SelfUpdateController::restart(ManagerRelease release) {
    const QPointer<SelfUpdateController> self(this);
    setPhase(Phase::Restarting);
    const QString program = installFolder_ + QLatin1Char('\\') + programName_;
    auto started = std::make_unique<TrialStart>(
        program, work_->path() + QStringLiteral("\\started"), QProcessEnvironment());
    const TrialStart::Outcome outcome = co_await started->waitForStart(startLimit);
    if (!self) {
        co_return;
    }
    if (outcome == TrialStart::Outcome::Started) {
        started->release();
        work_.reset();
        endProcess_();
        co_return;
    }
    // Lets go of the trial before the files go back: Windows does not let a running program's file
    // be overwritten.
    started.reset();
    try {
        self_update_service::restoreBackup(installFolder_, installedFiles_);
    } catch (const std::exception& error) {
        fail(texts_.text(QStringLiteral("failed")).arg(release.version, reasonOf(error)));
        work_.reset();
        co_return;
    }
    // Read again by failedBeforeHere() at later checks, so that this version is not installed
    // unasked.
    co_await self_update_service::rememberFailedVersion(release.version);
    if (!self) {
        co_return;
    }
    QProcessEnvironment failed;
    // announceRollBack() reads this variable in the restarted process to tell the user.
    failed.insert(QString::fromLatin1(TrialStart::failedVersionVariable), release.version);
    TrialStart previous(program, work_->path() + QStringLiteral("\\previous-started"), failed);
    const TrialStart::Outcome previousOutcome = co_await previous.waitForStart(startLimit);
    if (!self) {
        co_return;
    }
    // Only Ended counts as a failure here: after any other outcome the previous version is taken
    // as running and this process gives way.
    if (previousOutcome == TrialStart::Outcome::Ended) {
        // This process is the previous version: it stays rather than leave nothing running.
        work_.reset();
        fail(texts_.text(QStringLiteral("rolledBack")).arg(release.version, runningVersion_));
        co_return;
    }
    previous.release();
    work_.reset();
    endProcess_();
}
