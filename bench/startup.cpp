// Start-up: from the process's start to the first drawn frame of the sign-in
// screen, against the smallest Qt Widgets window built with the same flags,
// the two started in turn in each run.
#include "platform/sim/sim_root.h"
#include "probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Milliseconds from starting the program to its "drawn" line.
double firstFrameMilliseconds(const QString& program) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(60'000)) {
            throw std::runtime_error("no first frame from " + program.toStdString());
        }
    }
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    process.waitForFinished(60'000);
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString manager = folder + QStringLiteral("/startup_manager");
    const QString minimal = folder + QStringLiteral("/startup_minimal_window");
    // A fresh simulated machine: no stored sign-in, so the sign-in screen shows.
    const QTemporaryDir machine;
    sim::SimRoot(machine.path().toStdString()).reset();
    qputenv("TALVORA_SIM_ROOT", machine.path().toUtf8());

    // Once each first, so that both start from a warm disk cache.
    firstFrameMilliseconds(manager);
    firstFrameMilliseconds(minimal);
    bench::Samples startup;
    for (int run = 0; run < bench::runs(); ++run) {
        startup.values.push_back(firstFrameMilliseconds(manager));
        startup.references.push_back(firstFrameMilliseconds(minimal));
    }
    bench::report(QStringLiteral("start-up to the sign-in screen's first frame"),
                  QStringLiteral("ms"), startup, QStringLiteral("minimal window"), 1.5, true);
    return 0;
}
