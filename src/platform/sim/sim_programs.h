#pragma once

#include "../programs.h"
#include "sim_root.h"

namespace sim {

// On the simulated machine a tool name resolves to the stand-in tool of that
// name (sqlcmd only when the machine declares one, from where Windows' build
// takes it), and a Windows path to the file on the simulated drive. Every program runs with
// TALVORA_SIM_ROOT pointing at the machine, and console output is read in the machine's OEM code
// page.
class SimPrograms : public platform::Programs {
public:
    SimPrograms(SimRoot root, QString toolsFolder);

protected:
    std::optional<QString> locate(const QString& program) const override;
    QProcessEnvironment environment() const override;
    QString decodeConsoleOutput(const QByteArray& bytes) const override;

private:
    std::optional<QString> locateSqlcmd() const;

    SimRoot root_;
    QString toolsFolder_;
};

// TALVORA_SIM_TOOLS, or the folder where this build put the stand-in tools.
QString defaultToolsFolder();

} // namespace sim
