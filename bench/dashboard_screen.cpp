/*
 * Drives the home screen in an offscreen window on a simulated machine and times what a user does
 * there. Each operation clicks, types or starts a task inside measure(), which turns the event
 * loop until a completion test holds. The constructor waits out the first refresh, so later
 * figures start from a settled screen. All operations share that screen and machine: those that
 * open a dialog close it again, and the one that grows the log restores it. After startService()
 * nothing here stops the service, so idle figures must be taken before it.
 */
#include "dashboard_screen.h"

#include "probe.h"
#include "screens/config_details_dialog.h"
#include "screens/home_screen.h"
#include "screens/log_dialog.h"
#include "services/config_service.h"
#include "services/release/http_download.h"
#include "services/windows_service.h"
#include "support/run_task.h"
#include "timed_programs.h"
#include "widgets/components/text_field.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using Measure = DashboardScreen::Measure;

namespace {

constexpr int apiKeyCount = 50;
constexpr qsizetype logBytes = 20 << 20;

// Lines as the API writes them, to 20 MB.
QByteArray largeLog() {
    QByteArray log;
    // The loop stops at the first line that reaches logBytes, so the text overshoots by less than
    // one line; 200 spare bytes hold that without a reallocation.
    log.reserve(logBytes + 200);
    for (int line = 0; log.size() < logBytes; ++line) {
        log += "2026-12-15 14:00:00.000 +01:00 [ERR] Échec de la requête " +
               QByteArray::number(line) + ": délai dépassé pour la base QUORVEL\n";
    }
    return log;
}

// Null when no visible window matches. A dialog that is closed but not yet destroyed is hidden, so
// it is not found either.
template <typename T> T* shownTopLevel(const QString& objectName) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget);
            found && widget->objectName() == objectName && widget->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// Runs action() and the event loop until done(), then a frame's worth of
// events more, under the stall probe.
Measure measure(const std::function<void()>& action, const std::function<bool()>& done) {
    // The probe starts before the action, so work done directly in it counts from the same moment
    // as the events that follow.
    const bench::StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    action();
    if (!bench::spinUntil(done)) {
        throw std::runtime_error("the dashboard did not finish in time");
    }
    // Read before the extra 20 ms, which may add to the stall but not to the duration; 3,500,000
    // ns gives 3.5.
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    bench::spinFor(20);
    return {milliseconds, probe.longestMilliseconds()};
}

} // namespace

DashboardScreen::DashboardScreen() : programs_(TimedPrograms::install()) {
    machine_.storeConfig(true);
    machine_.installSage(11);
    machine_.installObjetsMetiers(11);
    machine_.installApi(QStringLiteral("1.4.0"));
    machine_.publishRelease("1.4.0");
    for (int key = 0; key < apiKeyCount; ++key) {
        machine_.addApiKey(QStringLiteral("Utilisateur %1").arg(key),
                           QStringLiteral("cle-%1").arg(key));
    }
    machine_.writeErrorLog(largeLog());
    window_.resize(900, 900);
    // The window is the parent, yet the destructor deletes the screen itself: the screen must be
    // gone before the tool runs are drained, and window_ is destroyed only after the destructor's
    // body.
    screen_ = new HomeScreen(auth_, &window_);
    (new QVBoxLayout(&window_))->addWidget(screen_);
    window_.show();
    if (!bench::spinUntil([this] { return !screen_->state().isFullRefresh(); })) {
        throw std::runtime_error("the first refresh did not end");
    }
}

DashboardScreen::~DashboardScreen() {
    delete screen_;
    DashboardMachine::drainToolRuns();
}

void DashboardScreen::click(const QString& button) {
    screen_->findChild<QToolButton*>(button)->click();
}

Measure DashboardScreen::refresh(double& outsideMilliseconds) {
    programs_.reset();
    const std::size_t requestsBefore = machine_.world->requests().size();
    // Loading may not have begun at the first check, and "not loading" would then pass for
    // "finished". The flag makes the test wait for loading to be seen once, then to end.
    bool started = false;
    const Measure result = measure([&] { click(QStringLiteral("refreshButton")); },
                                   [&] {
                                       started = started || screen_->state().isLoading();
                                       return started && !screen_->state().isLoading();
                                   });
    outsideMilliseconds = programs_.totalMilliseconds();
    // A copy taken before the replays, so requests made by requestMilliseconds() cannot lengthen
    // the loop. Starting at requestsBefore leaves out those of earlier operations.
    const std::vector<nlohmann::json> requests = machine_.world->requests();
    for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
        outsideMilliseconds += requestMilliseconds(requests[i]);
    }
    return result;
}

Measure DashboardScreen::openDetailsDialog() {
    const auto dialog = [] {
        return shownTopLevel<ConfigDetailsDialog>(QStringLiteral("configDetailsDialog"));
    };
    const Measure result = measure([&] { click(QStringLiteral("detailsButton")); },
                                   [&] { return dialog() && dialog()->isBuilt(); });
    dialog()->close();
    // Waits until the dialog is hidden, so that the next opening cannot take this one for its own.
    bench::spinUntil([&] { return !dialog(); });
    return result;
}

Measure DashboardScreen::openLogViewer() {
    const auto dialog = [] { return shownTopLevel<LogDialog>(QStringLiteral("logDialog")); };
    const Measure result = measure([&] { click(QStringLiteral("logsButton")); },
                                   [&] { return dialog() && dialog()->isFilled(); });
    dialog()->close();
    bench::spinUntil([&] { return !dialog(); });
    return result;
}

DashboardScreen::LiveLog DashboardScreen::searchAndFollowLog(int seconds) {
    const auto dialog = [] { return shownTopLevel<LogDialog>(QStringLiteral("logDialog")); };
    click(QStringLiteral("logsButton"));
    if (!bench::spinUntil([&] { return dialog() && dialog()->isFilled(); })) {
        throw std::runtime_error("the log viewer did not fill in");
    }
    LiveLog measured;
    QLineEdit* search = dialog()->findChild<TextField*>(QStringLiteral("logSearchField"))->edit();
    measured.search =
        measure([&] { search->setText(QStringLiteral("délai dépassé pour la base QUORVEL")); },
                [&] { return !dialog()->isSearching(); });

    // A writer of its own appends 100 KB every 100 ms, as the API would.
    std::atomic<bool> writing = true;
    const QString path = machine_.machine.hostPath(DashboardMachine::errorLog);
    // The path is resolved beforehand and copied, so the thread never touches machine_; it shares
    // only the atomic flag.
    std::thread writer([&writing, path] {
        QFile log(path);
        if (!log.open(QIODevice::Append)) {
            return;
        }
        int line = 0;
        while (writing) {
            QByteArray chunk;
            // Whole lines up to just over 102,400 bytes, about ten times a second: some 10 MB in
            // 10 seconds. Each line contains the searched text, so the search gains matches as the
            // log grows.
            while (chunk.size() < 100 * 1024) {
                chunk += "2026-12-15 14:00:01.000 +01:00 [ERR] Échec de la requête suivie " +
                         QByteArray::number(line++) + ": délai dépassé pour la base QUORVEL\n";
            }
            log.write(chunk);
            log.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Nothing to trigger: the deadline starts when the lambda is made, just before measuring, and
    // its expiry is the completion test.
    measured.following = measure(
        [] {}, [&, started = QDeadlineTimer(seconds * 1000)] { return started.hasExpired(); });
    writing = false;
    // Joined before the log is rewritten, or a late chunk could land in the restored file; the
    // thread also refers to a local flag.
    writer.join();
    dialog()->close();
    bench::spinUntil([&] { return !dialog(); });
    machine_.writeErrorLog(largeLog());
    return measured;
}

Measure DashboardScreen::saveConfiguration() {
    // Read outside the measurement and saved back unchanged, so each run writes the same
    // configuration.
    const AppConfig record = test_support::runTask(ConfigService::getAppConfigData());
    bool saved = false;
    std::exception_ptr failure;
    // The coroutine reaches its captures through this lambda, which must therefore stay a named
    // local until the save has ended.
    const auto save = [&]() -> QCoro::Task<> {
        try {
            co_await ConfigService::saveConfig(record);
        } catch (...) {
            // Kept rather than thrown, so that saved is still set and the wait ends at once;
            // rethrown after the measurement.
            failure = std::current_exception();
        }
        saved = true;
    };
    std::optional<QCoro::Task<>> running;
    // QCoro tasks start when called, so calling save() inside the action puts its first
    // synchronous part under the probe too.
    const Measure result = measure([&] { running.emplace(save()); }, [&] { return saved; });
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

void DashboardScreen::startService() {
    const ServiceResult started =
        test_support::runTask(WindowsServiceManager::startService(), 120s);
    if (!started.succeeded) {
        throw std::runtime_error("the API does not start: " + started.message.toStdString());
    }
    double ignored = 0;
    // The screen learns of the running service through this refresh; its figures are dropped.
    refresh(ignored);
    if (!screen_->state().refreshTimer()) {
        throw std::runtime_error("the dashboard does not tick for a running service");
    }
}

// Replays the recorded path and query as a GET and waits for the answer. The path must be present;
// a missing query counts as empty.
double DashboardScreen::requestMilliseconds(const nlohmann::json& request) const {
    QUrl url(machine_.world->baseUrl() + QString::fromStdString(request["path"]));
    url.setQuery(QString::fromStdString(request.value("query", std::string())));
    QElapsedTimer clock;
    clock.start();
    test_support::runTask(
        http_download::get(url, answer_limits::managerIndex, QStringLiteral("la requête")));
    return double(clock.nsecsElapsed()) / 1e6;
}
