#pragma once

#include "platform/sim/sim_scm.h"
#include "support/test_machine.h"

#include <QFile>
#include <chrono>
#include <nlohmann/json.hpp>

// The stand-in service of sim/stand-in-service, copied into the simulated
// machine as a service's executable, with its timings beside it.
inline void placeStandInService(const test_support::TestMachine& machine, const QString& executable,
                                const nlohmann::json& timings) {
    QFile::remove(machine.hostPath(executable));
    machine.makeFolder(executable.left(executable.lastIndexOf(QLatin1Char('\\'))));
    if (!QFile::copy(QStringLiteral(TALVORA_STAND_IN_SERVICE_BINARY),
                     machine.hostPath(executable))) {
        throw std::runtime_error("cannot copy the stand-in service");
    }
    machine.writeFile(executable.left(executable.lastIndexOf(QLatin1Char('\\'))) +
                          QStringLiteral("\\stand-in-service.json"),
                      QByteArray::fromStdString(timings.dump()));
}

// The simulated SCM's time for tests: it moves only when the SCM waits or the
// test advances it, so a 30-second wait or a 30-second recovery delay costs
// nothing. A wait on it ends at once: use it where no service is to answer.
class FakeScmClock : public sim::ScmClock {
public:
    std::chrono::system_clock::time_point now() const override { return start_ + elapsed_; }
    void sleep(std::chrono::milliseconds duration) override { elapsed_ += duration; }
    void advance(std::chrono::milliseconds duration) { elapsed_ += duration; }
    std::chrono::milliseconds elapsed() const { return elapsed_; }

private:
    std::chrono::system_clock::time_point start_ = std::chrono::system_clock::now();
    std::chrono::milliseconds elapsed_{0};
};
