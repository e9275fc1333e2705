#pragma once

#include "platform/clock.h"

#include <QObject>
#include <chrono>

namespace test_support {

// A clock that moves only when the test advances it, so that a test can stand
// between two deadlines and a periodic timer ticks exactly as often as the
// test lets it. Waits resume on the next turn of the event loop after the
// advance that reaches them.
class ManualClock : public QObject, public platform::Clock {
    Q_OBJECT
public:
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
    QDateTime now() const override { return start_.addMSecs(elapsed_.count()); }

    // Expires on the advance that reaches it.
    std::unique_ptr<QObject> startDeadline(std::chrono::milliseconds duration,
                                           std::function<void()> expired) override;

    void advance(std::chrono::milliseconds duration);
    int pendingSleeps() const { return pending_; }

signals:
    void advanced();

private:
    QDateTime start_ = QDateTime::currentDateTimeUtc();
    std::chrono::milliseconds elapsed_{0};
    int pending_ = 0;
};

} // namespace test_support
