#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <chrono>
#include <memory>

namespace platform {

// Every wait of the manager goes through this clock so that tests can run a
// minute of polling in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration);
    virtual QDateTime now() const;
};

Clock& clock();
std::unique_ptr<Clock> installClock(std::unique_ptr<Clock> clock);

} // namespace platform
