/*
 * Finds out whether this process is elevated by running console programs, and can replace it with
 * an elevated copy through PowerShell. The answer is kept in a function-level static, so the
 * programs run for the first question only. The restart hands the exit to a separate delayed task,
 * so that its caller still gets a result.
 */
#include "admin_service.h"

#include "platform/app_error.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/powershell_quote.h"
#include "platform/programs.h"
#include "services/util/console.h"

#include <QStringList>
#include <chrono>

using namespace std::chrono_literals;

// Returned by reference so that isRunningAsAdmin() can fill the stored answer in place.
std::optional<bool>& AdminService::knownAnswer() {
    static std::optional<bool> answer;
    return answer;
}

bool AdminService::isRunningAsAdmin() {
    if (!knownAnswer()) {
        knownAnswer() = askWindows();
    }
    return *knownAnswer();
}

bool AdminService::askWindows() {
    try {
        const QStringList arguments = {QStringLiteral("session")};
        // A non-zero exit code is a final no; the token's privileges are looked at only when
        // running net raises.
        return platform::programs().runAndWait(QStringLiteral("net"), arguments).exitCode == 0;
    } catch (const std::exception&) {
        // net cannot be started: fall back on the privileges of the token.
    }
    try {
        const QStringList arguments = {QStringLiteral("/priv")};
        const QString privileges =
            platform::programs().runAndWait(QStringLiteral("whoami"), arguments).standardOutput;
        return privileges.contains(QStringLiteral("SeTakeOwnershipPrivilege")) ||
               privileges.contains(QStringLiteral("SeBackupPrivilege"));
    } catch (const std::exception&) {
        return false;
    }
}

QCoro::Task<bool> AdminService::restartAsAdmin() {
    try {
        // Quoted as a PowerShell literal, because the path becomes part of the command text and
        // may hold spaces or apostrophes.
        const QString executable = QString::fromStdString(
            platform::powershellSingleQuoted(platform::machine().executablePath()));
        const QStringList arguments = {QStringLiteral("-Command"),
                                       QStringLiteral("Start-Process -FilePath ") + executable +
                                           QStringLiteral(" -Verb RunAs")};
        const platform::ProgramResult result =
            co_await platform::programs().run(QStringLiteral("powershell"), arguments);
        // Start-Process fails when the elevation is declined; this process must then stay alive,
        // as no copy replaces it.
        if (result.exitCode != 0) {
            co_return false;
        }
        // The task goes on by itself once this handle is dropped.
        QCoro::Task<> ending = endProcessSoon();
        co_return true;
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Erreur relance admin: ") + errorText(error));
        co_return false;
    }
}

QCoro::Task<> AdminService::endProcessSoon() {
    // The pause lets restartAsAdmin() return true to its caller before the process ends.
    co_await platform::clock().sleep(500ms);
    platform::machine().exitProcess(0);
}
