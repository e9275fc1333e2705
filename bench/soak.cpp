// Weeks on a shop's machine in minutes: the dashboard shown offscreen with
// the API running, driven through the injectable clock for 100,000 of its
// 2-second ticks (TALVORA_BENCH_SOAK_TICKS), with the probe, the restart
// count and the log dialog following the error log, while every 1,000 ticks
// the API crashes and its recovery action restarts it, it stops answering
// for a while, the release store fails a refresh and the network (the world
// server) another, and the log is rotated. Resident memory, the heap in use,
// open file descriptors, timers and live QObjects are read after each 1,000
// ticks, the log just rotated, the loop idle: the figures after the run
// against those after the first 1,000 ticks, with the noise of the readings.
#include "dashboard_machine.h"
#include "platform/blocking_worker.h"
#include "platform/sim/sim_service_channel.h"
#include "probe.h"
#include "providers/auth_provider.h"
#include "release_world.h"
#include "screens/home_screen.h"
#include "screens/log_dialog.h"
#include "screens/refresh_timer.h"
#include "services/windows_service.h"
#include "support/installed_clock.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/scaled_clock.h"
#include "support/scm_on_test_time.h"
#include "theme/theme.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <QVBoxLayout>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <mutex>
#include <set>

// Qt's table of hooks, through which debuggers such as GammaRay hear of
// every QObject made and destroyed (qhooks_p.h: version, size, Qt version,
// then the add and remove callbacks).
extern quintptr Q_DECL_IMPORT qtHookData[];

using namespace std::chrono_literals;
using test_support::ManualClock;

namespace {

constexpr int cycleTicks = 1000;
constexpr int crashAt = 100;
constexpr int silentFrom = 300;
constexpr int silentTicks = 20;
constexpr int storeFailsAt = 500;
constexpr int networkFailsAt = 700;

// Every live QObject, on any thread.
class LiveObjects {
public:
    // Never destroyed: Qt's own objects may still go after main has returned.
    static LiveObjects& instance() {
        static auto* objects = new LiveObjects;
        return *objects;
    }
    void install() {
        previousAdd_ = reinterpret_cast<Callback>(qtHookData[3]);
        previousRemove_ = reinterpret_cast<Callback>(qtHookData[4]);
        qtHookData[3] = reinterpret_cast<quintptr>(&added);
        qtHookData[4] = reinterpret_cast<quintptr>(&removed);
    }
    std::size_t count() {
        const std::lock_guard lock(mutex_);
        return objects_.size();
    }
    // How many live objects of each class.
    std::map<std::string, int> byClass() {
        const std::lock_guard lock(mutex_);
        std::map<std::string, int> classes;
        for (QObject* object : objects_) {
            ++classes[object->metaObject()->className()];
        }
        return classes;
    }
    // Qt's timers of the objects of this thread.
    std::size_t timersOfThisThread() {
        const std::lock_guard lock(mutex_);
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        std::size_t timers = 0;
        for (QObject* object : objects_) {
            if (object->thread() == QThread::currentThread()) {
                timers += std::size_t(dispatcher->registeredTimers(object).size());
            }
        }
        return timers;
    }

private:
    using Callback = void (*)(QObject*);
    static void added(QObject* object) {
        LiveObjects& self = instance();
        {
            const std::lock_guard lock(self.mutex_);
            self.objects_.insert(object);
        }
        if (self.previousAdd_) {
            self.previousAdd_(object);
        }
    }
    static void removed(QObject* object) {
        LiveObjects& self = instance();
        {
            const std::lock_guard lock(self.mutex_);
            self.objects_.erase(object);
        }
        if (self.previousRemove_) {
            self.previousRemove_(object);
        }
    }

    std::mutex mutex_;
    std::set<QObject*> objects_;
    Callback previousAdd_ = nullptr;
    Callback previousRemove_ = nullptr;
};

// What each open descriptor is: a file's path, "socket:[…]", "anon_inode:[eventfd]".
std::map<std::string, int> fileDescriptorKinds() {
    std::map<std::string, int> kinds;
    for (const QFileInfo& entry : QDir(QStringLiteral("/proc/self/fd"))
                                      .entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        QString target = entry.symLinkTarget();
        if (target.isEmpty()) {
            target = QString::fromLocal8Bit(QFile::encodeName(entry.filePath()));
        }
        // Sockets and pipes differ by their inode only.
        const qsizetype bracket = target.indexOf(QLatin1Char('['));
        ++kinds[(bracket > 0 && !target.startsWith(QLatin1String("anon_inode"))
                     ? target.left(bracket)
                     : target)
                    .toStdString()];
    }
    return kinds;
}

// What changed from one census to another.
void printChanges(const char* what, const std::map<std::string, int>& before,
                  const std::map<std::string, int>& after) {
    std::map<std::string, int> all = before;
    all.insert(after.begin(), after.end());
    for (const auto& [name, ignored] : all) {
        const int was = before.contains(name) ? before.at(name) : 0;
        const int is = after.contains(name) ? after.at(name) : 0;
        if (was != is) {
            std::printf("  %s %s: %d -> %d\n", what, name.c_str(), was, is);
        }
    }
}

int openFileDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

// Processes events until the condition holds, waiting for them in between.
bool settle(const std::function<bool()>& done, int milliseconds = 60000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

struct Reading {
    double residentMiB = 0;
    // What the program holds of the C heap, all its arenas and its mapped
    // blocks: it tells a leak from resident pages that the allocator keeps.
    double heapInUseMiB = 0;
    double fileDescriptors = 0;
    double timers = 0;
    double objects = 0;
    std::map<std::string, int> classes;
    std::map<std::string, int> descriptorKinds;
};

class Soak {
public:
    Soak() {
        machine_.storeConfig(true);
        machine_.installSage(11);
        machine_.installObjetsMetiers(11);
        machine_.installApi(QStringLiteral("1.4.0"));
        machine_.publishRelease("1.4.0");
        machine_.addApiKey(QStringLiteral("Admin"), QStringLiteral("cle-admin"));
        machine_.writeErrorLog({});
        {
            test_support::InstalledClock<ScaledClock> startClock;
            if (!test_support::runTask(WindowsServiceManager::startService(), 120s).succeeded) {
                throw std::runtime_error("the API does not start");
            }
        }
        clock_ = std::make_unique<test_support::InstalledClock<ManualClock>>();
        scm_ = std::make_unique<test_support::ScmOnTestTime>(machine_.machine.root());
        window_.resize(900, 900);
        screen_ = new HomeScreen(auth_, &window_);
        (new QVBoxLayout(&window_))->addWidget(screen_);
        window_.show();
        if (!settle([this] { return !state().isFullRefresh() && state().refreshTimer(); })) {
            throw std::runtime_error("the dashboard does not tick for the running API");
        }
        screen_->findChild<QToolButton*>(QStringLiteral("logsButton"))->click();
        if (!settle([this] { return dialog() && dialog()->isFilled(); })) {
            throw std::runtime_error("the log dialog did not open");
        }
    }

    ~Soak() {
        delete screen_;
        DashboardMachine::drainToolRuns();
    }

    // One cycle of cycleTicks ticks, with its crash, silence, failures and rotation.
    void cycle() {
        for (int tick = 1; tick <= cycleTicks; ++tick) {
            if (tick == crashAt) {
                crashAndRecover();
            } else if (tick == storeFailsAt) {
                refreshWithoutTheStore();
            } else if (tick == networkFailsAt) {
                refreshWithoutTheNetwork();
            }
            sim::SimRoot(machine_.machine.root())
                .setSetting("quorvelApiAnswers",
                            tick < silentFrom || tick >= silentFrom + silentTicks);
            appendToTheLog(tick);
            nextTick();
        }
        rotateTheLog();
    }

    Reading read() {
        settle([this] { return idle(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const struct mallinfo2 heap = mallinfo2();
        return {bench::residentMiB(),
                double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0),
                double(openFileDescriptors()),
                double(LiveObjects::instance().timersOfThisThread() + (*clock_)->pendingSleeps()),
                double(LiveObjects::instance().count()),
                LiveObjects::instance().byClass(),
                fileDescriptorKinds()};
    }

private:
    HomeScreenState& state() { return screen_->state(); }

    LogDialog* dialog() const { return screen_->window()->findChild<LogDialog*>(); }

    bool idle() {
        return !state().isLoading() && !state().isSupervising() &&
               platform::blockingWorker().activeThreadCount() == 0;
    }

    // Lets the clock run to the next tick (two looks of the log on the way)
    // until the tick's refresh and supervision have ended. A probe still
    // without an answer after a moment waits for its limit: the clock runs
    // on for it.
    void nextTick() {
        const RefreshTimer* timer = state().refreshTimer();
        if (!timer) {
            throw std::runtime_error("the dashboard stopped ticking");
        }
        bool ticked = false;
        const auto connection =
            QObject::connect(timer, &RefreshTimer::tick, [&ticked] { ticked = true; });
        for (int step = 0; step < 16 && !ticked; ++step) {
            advance(500ms);
            settle([this, &ticked] { return ticked || idle(); });
        }
        QObject::disconnect(connection);
        if (!ticked) {
            throw std::runtime_error("no tick came");
        }
        settle([this] {
            return !state().isLoading() && platform::blockingWorker().activeThreadCount() == 0;
        });
        while (!settle([this] { return !state().isSupervising(); }, 20)) {
            advance(500ms);
        }
        settle([this] { return idle(); });
    }

    void advance(std::chrono::milliseconds duration) {
        (*clock_)->advance(duration);
        scm_->clock->advance(duration);
    }

    void refresh() {
        screen_->findChild<QToolButton*>(QStringLiteral("refreshButton"))->click();
        settle([this] { return !state().isFullRefresh() && idle(); });
    }

    // The API's process killed; Windows restarts it after its recovery
    // action's delay; the user refreshes until it runs again.
    void crashAndRecover() {
        const pid_t pid = sim::readServiceRunState(machine_.machine.root(), "TalvoraQuorvel").pid;
        ::kill(pid, SIGKILL);
        settle([pid] { return !sim::processAlive(pid); });
        nextTick();
        scm_->clock->advance(30s);
        for (int attempt = 0; attempt < 100 && !state().refreshTimer(); ++attempt) {
            refresh();
            settle(
                [this] {
                    return sim::readServiceRunState(machine_.machine.root(), "TalvoraQuorvel")
                               .state == platform::service_state::Running;
                },
                200);
        }
    }

    void refreshWithoutTheStore() {
        QStringList hidden;
        QDirIterator descriptors(
            QString::fromStdString(sim::releaseStoreFolder(machine_.machine.root()).string()),
            {QStringLiteral("latest.json")}, QDir::Files, QDirIterator::Subdirectories);
        while (descriptors.hasNext()) {
            hidden << descriptors.next();
            QFile::rename(hidden.last(), hidden.last() + QStringLiteral(".absent"));
        }
        refresh();
        for (const QString& file : std::as_const(hidden)) {
            QFile::rename(file + QStringLiteral(".absent"), file);
        }
    }

    void refreshWithoutTheNetwork() {
        machine_.world->stop();
        refresh();
        machine_.world =
            std::make_unique<test_support::WorldServerProcess>(machine_.machine.root());
    }

    void appendToTheLog(int tick) {
        QFile log(machine_.machine.hostPath(DashboardMachine::errorLog));
        if (log.open(QIODevice::Append)) {
            log.write("2026-12-15 14:00:00.000 +01:00 [ERR] Requête " + QByteArray::number(tick) +
                      " : délai dépassé pour la base QUORVEL\n");
        }
    }

    void rotateTheLog() {
        const QString log = machine_.machine.hostPath(DashboardMachine::errorLog);
        QFile::remove(log + QStringLiteral(".1"));
        QFile::rename(log, log + QStringLiteral(".1"));
        machine_.writeErrorLog({});
        (*clock_)->advance(LogDialog::followPeriod);
        settle([this] { return dialog()->isFilled() && idle(); });
    }

    DashboardMachine machine_;
    std::unique_ptr<test_support::InstalledClock<ManualClock>> clock_;
    std::unique_ptr<test_support::ScmOnTestTime> scm_;
    AuthProvider auth_;
    QWidget window_;
    HomeScreen* screen_ = nullptr;
};

// The least-squares line through the readings after each cycle.
struct Trend {
    double growth = 0; // along the line, from the first reading to the last
    double noise = 0;  // the widest spread of the readings around the line
};

Trend trendOf(const std::vector<double>& values) {
    const auto count = double(values.size());
    double meanX = 0;
    double meanY = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        meanX += double(i) / count;
        meanY += values[i] / count;
    }
    double covariance = 0;
    double variance = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        covariance += (double(i) - meanX) * (values[i] - meanY);
        variance += (double(i) - meanX) * (double(i) - meanX);
    }
    const double slope = variance > 0 ? covariance / variance : 0;
    double lowest = 0;
    double highest = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double residual = values[i] - (meanY + slope * (double(i) - meanX));
        lowest = std::min(lowest, residual);
        highest = std::max(highest, residual);
    }
    return {slope * (count - 1), highest - lowest};
}

void report(const char* figure, const char* unit, const std::vector<double>& values) {
    const Trend trend = trendOf(values);
    const double growth = values.back() - values.front();
    std::printf("%-26s after 1,000 ticks %9.2f %s, after %zu,000 %9.2f %s: %+8.2f; trend %+8.2f, "
                "noise %6.2f: %s\n",
                figure, values.front(), unit, values.size(), values.back(), unit, growth,
                trend.growth, trend.noise,
                std::abs(trend.growth) <= trend.noise ? "no growth beyond noise" : "GROWS");
}

} // namespace

int main(int argc, char** argv) {
    LiveObjects::instance().install();
    QApplication application(argc, argv);
    theme::apply(application);
    const int chosen = qEnvironmentVariableIntValue("TALVORA_BENCH_SOAK_TICKS");
    const int cycles = std::max(2, (chosen > 0 ? chosen : 100'000) / cycleTicks);
    std::vector<double> memory, heap, descriptors, timers, objects;
    Reading first;
    Reading last;
    {
        Soak soak;
        QElapsedTimer took;
        took.start();
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            soak.cycle();
            const Reading reading = soak.read();
            memory.push_back(reading.residentMiB);
            heap.push_back(reading.heapInUseMiB);
            descriptors.push_back(reading.fileDescriptors);
            timers.push_back(reading.timers);
            objects.push_back(reading.objects);
            (cycle == 1 ? first : last) = reading;
            std::printf("%6d ticks, %5.0f s: %.1f MiB (heap %.2f), %.0f fds, %.0f timers, "
                        "%.0f objects\n",
                        cycle * cycleTicks, double(took.elapsed()) / 1000, reading.residentMiB,
                        reading.heapInUseMiB, reading.fileDescriptors, reading.timers,
                        reading.objects);
            std::fflush(stdout);
        }
    }
    report("resident memory", "MiB", memory);
    report("heap in use", "MiB", heap);
    report("open file descriptors", "", descriptors);
    report("timers and clock waits", "", timers);
    report("live QObjects", "", objects);
    std::printf("What differs between the first reading and the last:\n");
    printChanges("objects of", first.classes, last.classes);
    printChanges("descriptors", first.descriptorKinds, last.descriptorKinds);
    return 0;
}
