/*
 * Advances and counts before suspending, so both values are already updated when the caller
 * resumes.
 */
#include "fake_clock.h"

#include <QCoroTimer>

namespace test_support {

QCoro::Task<> FakeClock::sleep(std::chrono::milliseconds duration) {
    elapsed_ += duration;
    ++sleepCount_;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace test_support
