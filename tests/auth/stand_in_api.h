#pragma once

#include "support/test_machine.h"

#include <QProcess>
#include <QString>
#include <optional>

namespace test_support {

// The stand-in Quorvel API of the simulated machine, over a simulated SQL
// Server with the database talvora_solutions, its settings written by the
// manager from a completed configuration, running as a child process. With a
// domain name, LettuceEncrypt is on and the API obtains its certificate for
// that name from the simulated world's authority.
class StandInApi {
public:
    explicit StandInApi(const TestMachine& machine,
                        const std::optional<QString>& domainName = std::nullopt);
    ~StandInApi();
    StandInApi(const StandInApi&) = delete;
    StandInApi& operator=(const StandInApi&) = delete;

    quint16 httpsPort() const { return httpsPort_; }
    // Adds a key to the API's table directly, as another client of the database
    // would; `rights` is the JSON array of its right codes.
    void addKey(const std::string& userName, const std::string& value,
                const std::string& rights = "[1]") const;

private:
    const TestMachine& machine_;
    quint16 httpsPort_ = 0;
    std::string serverName_;
    QProcess process_;
};

} // namespace test_support
