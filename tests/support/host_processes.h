#pragma once

#include <QList>
#include <QString>
#include <sys/types.h>

namespace test_support {

// Running, and no zombie waiting to be reaped.
bool processAlive(pid_t pid);
// The live processes started from the given file of the host.
QList<pid_t> processesRunning(const QString& hostProgram);
// Kills them: the programs a test started that outlive it on purpose.
void killProcessesRunning(const QString& hostProgram);

} // namespace test_support
