#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// Every wait of the manager goes through this clock so that tests can run a
// minute of polling in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration);
    virtual QDateTime now() const;
    // Calls `expired` once, when the duration has passed, unless the
    // returned object is destroyed first: a time limit on something that
    // ends by itself.
    virtual std::unique_ptr<QObject> startDeadline(std::chrono::milliseconds duration,
                                                   std::function<void()> expired);
};

Clock& clock();
std::unique_ptr<Clock> installClock(std::unique_ptr<Clock> clock);

} // namespace platform
