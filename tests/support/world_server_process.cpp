/*
 * Starts the world server as a child process and takes its address from the first line it prints.
 * The constructor blocks until that line is there, so a constructed object has its base URL.
 * Afterwards the two sides exchange configuration and the request log through files in the root's
 * world folder.
 */
#include "world_server_process.h"

#include <QDeadlineTimer>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <sys/prctl.h>

namespace test_support {

WorldServerProcess::WorldServerProcess(const sim::SimRoot& root)
    : worldFolder_(root.folder() / "world") {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server goes with this process even when a time limit kills it.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const QStringList arguments = {QStringLiteral("--root"),
                                   QString::fromStdString(root.folder().string()),
                                   QStringLiteral("--port"), QStringLiteral("0")};
    process_.start(QStringLiteral(TALVORA_WORLD_SERVER), arguments);
    // canReadLine waits for the line's end, so a partly written address is never taken. Waiting in
    // slices of 100 ms lets the loop notice an early exit long before the minute is over.
    const QDeadlineTimer deadline(60000);
    while (!process_.canReadLine()) {
        if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) {
            throw std::runtime_error("the world server did not start");
        }
        process_.waitForReadyRead(100);
    }
    baseUrl_ = QString::fromUtf8(process_.readLine()).trimmed();
}

WorldServerProcess::~WorldServerProcess() {
    stop();
}

void WorldServerProcess::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

void WorldServerProcess::configure(const nlohmann::json& keys) const {
    const std::filesystem::path file = worldFolder_ / "config.json";
    nlohmann::json config = nlohmann::json::parse(sim::readWholeFile(file));
    // Keys given here replace those of the same name and the others stay; a nested object is
    // replaced whole, not merged.
    config.update(keys);
    sim::writeFileAtomically(file, config.dump(2));
}

std::vector<nlohmann::json> WorldServerProcess::requests() const {
    std::vector<nlohmann::json> entries;
    std::ifstream in(worldFolder_ / "requests.jsonl");
    for (std::string line; std::getline(in, line);) {
        entries.push_back(nlohmann::json::parse(line));
    }
    return entries;
}

} // namespace test_support
