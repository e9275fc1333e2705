#pragma once

#include "platform/platform.h"
#include "platform/sim/sim_backends.h"
#include "platform/sim/sim_scm.h"

#include <chrono>
#include <memory>

namespace test_support {

// The simulated machine's backends, with an SCM whose own time (the delays
// of its recovery actions) moves only when the test says, for the life of
// the object. Start services before: a start waits for the service on that
// time too, and it would pass at once.
class ScmOnTestTime {
public:
    class Clock : public sim::ScmClock {
    public:
        std::chrono::system_clock::time_point now() const override { return start_ + elapsed_; }
        void sleep(std::chrono::milliseconds duration) override { elapsed_ += duration; }
        void advance(std::chrono::milliseconds duration) { elapsed_ += duration; }

    private:
        std::chrono::system_clock::time_point start_ = std::chrono::system_clock::now();
        std::chrono::milliseconds elapsed_{0};
    };

    explicit ScmOnTestTime(const sim::SimRoot& root) : clock(std::make_shared<Clock>()) {
        platform::Backends backends = sim::makeBackends(root);
        backends.scm = std::make_unique<sim::SimScm>(root, clock);
        previous_ = platform::install(std::move(backends));
    }
    ~ScmOnTestTime() { platform::install(std::move(previous_)); }
    ScmOnTestTime(const ScmOnTestTime&) = delete;
    ScmOnTestTime& operator=(const ScmOnTestTime&) = delete;

    std::shared_ptr<Clock> clock;

private:
    platform::Backends previous_;
};

} // namespace test_support
