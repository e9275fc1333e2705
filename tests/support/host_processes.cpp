/*
 * Finds and kills host processes through /proc, so it needs Linux. A process matches when its exe
 * link points to the wanted file and its state is not that of a zombie.
 */
#include "host_processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>

namespace test_support {

bool processAlive(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = status.readAll();
    // The program name may itself contain ')', so the last one is sought: in "12 (a) b) S 1" the
    // state letter S stands two places after it.
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.size() > end + 2 && line[end + 2] != 'Z';
}

QList<pid_t> processesRunning(const QString& hostProgram) {
    const QString wanted = QFileInfo(hostProgram).canonicalFilePath();
    QList<pid_t> found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int id = pid.toInt(&isPid);
        if (isPid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted &&
            processAlive(id)) {
            found.append(id);
        }
    }
    return found;
}

void killProcessesRunning(const QString& hostProgram) {
    for (const pid_t pid : processesRunning(hostProgram)) {
        ::kill(pid, SIGKILL);
    }
}

} // namespace test_support
