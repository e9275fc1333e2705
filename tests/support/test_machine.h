#pragma once

#include "fake_clock.h"
#include "platform/platform.h"
#include "platform/programs.h"
#include "platform/sim/sim_root.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

namespace test_support {

// A fresh simulated Windows machine in a temporary folder, installed as the
// process's platform, with the stand-in tools and a fake clock. Everything is
// put back, and the machine's services killed, when it goes away.
class TestMachine {
public:
    TestMachine();
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    const sim::SimRoot& root() const { return root_; }
    FakeClock& clock() { return *clock_; }

    void setAdministrator(bool isAdministrator) const;
    void setSetting(const std::string& key, const nlohmann::json& value) const;

    // File access by Windows path on the simulated drives.
    QString hostPath(const QString& windowsPath) const;
    void writeFile(const QString& windowsPath, const QByteArray& content) const;
    QByteArray readFile(const QString& windowsPath) const;
    bool exists(const QString& windowsPath) const;
    // The owner and DACL Windows would report for the entry, as SDDL.
    std::string securityDescriptor(const QString& windowsPath) const;
    void makeFolder(const QString& windowsPath) const;

    // Registers a service directly in the machine's registry, as an administrator would.
    void registerService(const QString& name, const QString& binaryPathName) const;

    // The stand-in tools' journal, one JSON object per invocation.
    std::vector<nlohmann::json> journal() const;

private:
    QTemporaryDir folder_;
    sim::SimRoot root_;
    FakeClock* clock_;
    platform::Backends previousBackends_;
    std::unique_ptr<platform::Programs> previousPrograms_;
    std::unique_ptr<platform::Clock> previousClock_;
    QByteArray previousRootVariable_;
};

} // namespace test_support
