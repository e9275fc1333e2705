/*
 * Gathers texts about the machine, the service, its settings, its error log, SQL Server and the
 * dashboard's refreshes, strips the secrets from them and has them zipped on the Desktop. The
 * helpers build one text apiece, and several turn a failure into a line of that text so that the
 * rest still goes out. createReport drives them in an order that matters: the list of secrets is
 * filled first, grows while the settings are masked, grows again while the finished texts are
 * cleaned, and is then applied a last time. Nothing reaches report_archive::write before that last
 * pass. The log is read and the archive written through platform::runBlocking.
 */
#include "diagnostic_report_service.h"

#include "platform/app_error.h"
#include "platform/blocking_worker.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "services/config_service.h"
#include "services/report/report_archive.h"
#include "services/report/secret_masking.h"
#include "services/sql/last_sql_validation.h"
#include "services/util/json_text.h"
#include "services/version_service.h"
#include "services/windows/host_files.h"
#include "services/windows_program.h"
#include "services/windows_service.h"

#include <QDir>
#include <QFile>
#include <QLocale>

namespace {

// The end of the error log that the report carries.
constexpr qint64 logTailBytes = qint64{4} << 20;
// Reports of one day before the manager gives up finding a free name.
constexpr int mostReportsADay = 99;

// Converts to local time first, so a UTC time and a local one for the same instant read alike:
// 13:05:09 UTC on a machine at UTC+1 gives 14:05:09.
QString dateTimeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Only an absent value gives way to the `missing` text; a present but empty string is returned as
// it is.
QString orMissing(const std::optional<QString>& value, const QString& missing) {
    return value ? *value : missing;
}

// Both texts go into one arg call, which substitutes in a single pass: a "%1" or "%2" inside
// `what` or the error's text stays literal.
QString failureLine(const QString& what, const std::exception& error) {
    return QStringLiteral("%1 : illisible (%2)\n").arg(what, errorText(error));
}

// The secrets that the manager knows of, whatever file they may have reached.
QCoro::Task<QStringList> knownSecrets(const DashboardFacts& facts) {
    // `facts` is only borrowed across the await below; that holds because createReport awaits this
    // task at once and keeps its own copy of the facts in its frame meanwhile.
    QStringList secrets;
    try {
        const AppConfig config = co_await ConfigService::getAppConfigData();
        for (const auto& secret : {config.userPassword, config.userToken, config.commercialPassword,
                                   config.accountingPassword, config.dbPassword}) {
            // An unset or empty field gives nothing to search for, so it stays out of the list.
            if (secret && !secret->isEmpty()) {
                secrets << *secret;
            }
        }
    } catch (const std::exception&) {
        // No record: the settings file's own secrets are masked all the same.
    }
    // Absent keys count as an empty list. This loop is outside the try, so the keys are collected
    // even when the configuration could not be read.
    for (const ApiKeyDto& key : facts.apiKeys.value_or(QList<ApiKeyDto>())) {
        if (!key.value.isEmpty()) {
            secrets << key.value;
        }
    }
    co_return secrets;
}

// Catches its own failure and returns it as text, so that an unreadable Windows version costs one
// line and not the report.
QString windowsText() {
    try {
        const platform::WindowsVersion version = platform::machine().windowsVersion();
        QString text = QString::fromStdString(version.productName);
        if (!version.displayVersion.empty()) {
            text += QLatin1Char(' ') + QString::fromStdString(version.displayVersion);
        }
        return text + QStringLiteral(" (version %1.%2.%3.%4)")
                          .arg(version.major)
                          .arg(version.minor)
                          .arg(version.build)
                          .arg(version.revision);
    } catch (const std::exception& error) {
        return QStringLiteral("illisible (%1)").arg(errorText(error));
    }
}

// The parameters are taken by value, so they live in the coroutine's frame across its awaits. Only
// the part on installed programs and the Windows version turn a failure into text here; an
// exception from another await leaves through createReport.
QCoro::Task<QString> versionsText(QString computerName, QDateTime now) {
    QString text = QStringLiteral("Rapport de diagnostic de Talvora Manager\n");
    text += QStringLiteral("Ordinateur : %1\n").arg(computerName);
    text += QStringLiteral("Date : %1 (heure locale), %2 UTC\n\n")
                .arg(dateTimeText(now), now.toUTC().toString(QStringLiteral("HH:mm:ss")));
    text += QStringLiteral("Talvora Manager : %1\n").arg(co_await VersionService::getVersion());
    text += QStringLiteral("API Quorvel (version.txt) : %1\n")
                .arg(orMissing(co_await WindowsServiceManager::getInstalledApiVersion(),
                               QStringLiteral("absente")));
    const std::optional<int> apiSage = co_await WindowsProgram::getSageMajorVersionInApi();
    text += QStringLiteral("Sage attendu par l'API (Quorvel.deps.json) : %1\n")
                .arg(apiSage ? QString::number(*apiSage) : QStringLiteral("inconnu"));
    text += QStringLiteral("Windows : %1\n\n").arg(windowsText());
    try {
        const QList<SageInstallDto> programs = co_await WindowsProgram::getSagePrograms();
        text += QStringLiteral("Programmes Sage 100 installés :\n");
        // A program without a name or a version still gets its line, with the absent part left
        // empty.
        for (const SageInstallDto& program : programs) {
            text += QStringLiteral("  %1 %2\n")
                        .arg(program.displayName.value_or(QString()),
                             program.displayVersion.value_or(QString()));
        }
        if (programs.isEmpty()) {
            text += QStringLiteral("  aucun\n");
        }
        // Worked out from the list just read, so it shares that list's try: if the programs cannot
        // be read, one failure line stands for both.
        const std::optional<int> objets = WindowsProgram::getObjetsMetiersMajorVersion(programs);
        text += QStringLiteral("Objets Métiers : %1\n")
                    .arg(objets ? QString::number(*objets) : QStringLiteral("absent"));
    } catch (const std::exception& error) {
        text += failureLine(QStringLiteral("Programmes Sage 100"), error);
    }
    co_return text;
}

// Keeps two cases apart: an absent `recovery` means that the actions could not be read, while an
// empty action list means that none is configured. The reset period is printed in the second case
// too.
QString recoveryText(const std::optional<WindowsServiceManager::ServiceRecovery>& recovery) {
    if (!recovery) {
        return QStringLiteral("Actions de récupération : illisibles\n");
    }
    QString text = QStringLiteral("Actions de récupération :\n");
    for (qsizetype i = 0; i < recovery->actions.size(); ++i) {
        const WindowsServiceManager::RecoveryAction& action = recovery->actions[i];
        // Only the restart action has wording of its own; another type is printed as its number,
        // so that nothing is lost for the reader.
        const QString what = action.type == platform::ScActionRestart
                                 ? QStringLiteral("redémarrer le service")
                                 : QStringLiteral("action %1").arg(action.type);
        // Actions are numbered from 1 by their place in the list: a first entry of type restart
        // with a delay of 60000 reads "défaillance 1 : redémarrer le service après 60000 ms".
        text += QStringLiteral("  défaillance %1 : %2 après %3 ms\n")
                    .arg(i + 1)
                    .arg(what)
                    .arg(action.delayMilliseconds);
    }
    if (recovery->actions.isEmpty()) {
        text += QStringLiteral("  aucune\n");
    }
    text += QStringLiteral("  compteur remis à zéro après %1 s sans défaillance\n")
                .arg(recovery->resetPeriodSeconds);
    return text;
}

// Takes its own copy of the facts, since createReport still needs the refresh records after this
// task has ended. The text is built in the order in which the awaits answer.
QCoro::Task<QString> serviceText(DashboardFacts facts, QString installFolder) {
    QString text = QStringLiteral("Configuration enregistrée du service :\n");
    text += (co_await WindowsServiceManager::getServiceConfig()).toString() + QLatin1Char('\n');
    const ServiceStatus status = co_await WindowsServiceManager::getServiceStatus();
    text += QStringLiteral("État : %1").arg(status.statusText);
    // The number is added only when there is a process to name: an absent answer and a process id
    // of 0 both leave the state alone on its line.
    if (const auto process = co_await WindowsServiceManager::getServiceProcess();
        process && process->processId != 0) {
        text += QStringLiteral(" (processus %1)").arg(process->processId);
    }
    text += QStringLiteral("\nDossier d'installation : %1\n\n").arg(installFolder);
    text += recoveryText(co_await WindowsServiceManager::getServiceRecovery());

    std::optional<QList<QDateTime>> restarts = facts.restarts;
    bool seenByTheDashboard = facts.restartsSeenByTheDashboard;
    // The dashboard's list is preferred, even when empty. Only an absent one leads to a query of
    // the last 24 hours, and the flag is then cleared because the times no longer come from the
    // dashboard, whatever the facts said.
    if (!restarts) {
        restarts = co_await WindowsServiceManager::getServiceCrashTimes(
            platform::clock().now().addDays(-1));
        seenByTheDashboard = false;
    }
    text += QStringLiteral("\nRedémarrages sur 24 h");
    // Still absent after the query: the log could not be read. That must not be shown as zero
    // restarts, which is what an empty list gives below.
    if (!restarts) {
        text += QStringLiteral(" : journal système illisible\n");
        co_return text;
    }
    // The flag picks the wording that names the source, so that the reader knows how far to rely
    // on the count.
    text += seenByTheDashboard ? QStringLiteral(" (vus par le gestionnaire, journal système "
                                                "illisible) : %1\n")
                                     .arg(restarts->size())
                               : QStringLiteral(" (journal système) : %1\n").arg(restarts->size());
    for (const QDateTime& time : *restarts) {
        text += QStringLiteral("  %1\n").arg(dateTimeText(time));
    }
    co_return text;
}

// The settings file, its secrets masked; what was masked is added to `secrets`.
QByteArray maskedSettings(const QString& installFolder, QStringList& secrets) {
    const QString path = installFolder + QStringLiteral("\\appsettings.json");
    try {
        if (!host_files::isFile(path)) {
            return QStringLiteral("appsettings.json absent : %1\n").arg(path).toUtf8();
        }
        // The ordered JSON type keeps the members in the file's own order, so the masked copy can
        // be compared with the original line by line.
        const nlohmann::ordered_json masked =
            secret_masking::maskSettings(parseStrictJson(host_files::readAll(path)), secrets);
        return indentedJsonText(masked) + '\n';
    } catch (const std::exception& error) {
        // A file that cannot be read as JSON cannot be masked: none of it goes.
        return QStringLiteral("appsettings.json illisible, non joint : %1\n")
            .arg(errorText(error))
            .toUtf8();
    }
}

// `fileSize` is the size of the whole log and `bytes` the part that was kept. createReport
// compares the two to say whether the log was cut.
struct LogTail {
    QByteArray bytes;
    qint64 fileSize = 0;
};

// The last logTailBytes of the log, from a line's start. Blocks.
LogTail readLogTail(const QString& hostPath) {
    QFile file(hostPath);
    // A log that cannot be opened gives an empty tail of size 0 rather than an exception.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    LogTail tail;
    tail.fileSize = file.size();
    // For a log of 10485760 bytes, reading starts at 10485760 - 4194304 = 6291456. A log of
    // exactly 4194304 bytes takes the other branch and is kept whole.
    if (tail.fileSize > logTailBytes) {
        file.seek(tail.fileSize - logTailBytes);
        tail.bytes = file.read(logTailBytes);
        // The cut can fall inside a line, or inside a multi-byte character, so everything up to
        // the first line feed is dropped. Without a line feed, indexOf gives -1, the count becomes
        // 0 and the bytes stay as they are.
        tail.bytes.remove(0, tail.bytes.indexOf('\n') + 1);
    } else {
        tail.bytes = file.readAll();
    }
    return tail;
}

// Divides by 1048576 and keeps one decimal, with the French comma whatever the machine's locale:
// 1572864 bytes read "1,5 Mo".
QString megabytes(qint64 bytes) {
    return QLocale(QLocale::French).toString(double(bytes) / (1 << 20), 'f', 1) +
           QStringLiteral(" Mo");
}

// Joins the instances found now with the last validation that this run of the manager remembers.
// The errors and warnings are copied as they came; createReport cleans this text with the others
// before it is archived.
QString sqlText(const QStringList& instances) {
    QString text = QStringLiteral("Instances SQL Server trouvées sur cette machine :\n");
    for (const QString& instance : instances) {
        text += QStringLiteral("  %1\n").arg(instance);
    }
    if (instances.isEmpty()) {
        text += QStringLiteral("  aucune\n");
    }
    const std::optional<last_sql_validation::Record> validation = last_sql_validation::last();
    if (!validation) {
        text += QStringLiteral("\nAucune validation de la configuration depuis le lancement du "
                               "gestionnaire.\n");
        return text;
    }
    text += QStringLiteral("\nDernière validation de la configuration (%1) : %2\n")
                .arg(dateTimeText(validation->at), validation->result.isValid
                                                       ? QStringLiteral("réussie")
                                                       : QStringLiteral("erreurs"));
    for (const QString& error : validation->result.errors) {
        text += QStringLiteral("  %1\n").arg(error);
    }
    for (const QString& warning : validation->result.warnings) {
        text += QStringLiteral("  %1\n").arg(warning);
    }
    return text;
}

// Serves both the full refresh and the latest one, the title telling them apart. An absent record
// gives a single line; a present one lists its steps in the order they were recorded.
QString refreshText(const QString& title, const std::optional<RefreshRecord>& refresh) {
    if (!refresh) {
        return title + QStringLiteral(" : aucune\n");
    }
    QString text =
        QStringLiteral("%1, commencée le %2 :\n").arg(title, dateTimeText(refresh->startedAt));
    for (const RefreshStepRecord& step : refresh->steps) {
        text += QStringLiteral("  %1 : %2 (%3 ms)\n")
                    .arg(step.name, step.result)
                    .arg(step.milliseconds);
    }
    return text;
}

// Windows refuses these in a file name.
QString fileNamePart(QString text) {
    for (QChar& c : text) {
        if (c < QChar(32) || QStringLiteral("\\/:*?\"<>|").contains(c)) {
            c = QLatin1Char('-');
        }
    }
    return text;
}

} // namespace

QString DiagnosticReportService::reportFileName(const QString& computerName, const QDate& day,
                                                int attempt) {
    QString name = QStringLiteral("Diagnostic Talvora %1 %2")
                       .arg(fileNamePart(computerName), day.toString(Qt::ISODate));
    // Attempts count from 1, and the first carries no number: attempt 1 ends in the date, attempt
    // 2 in " (2)".
    if (attempt > 1) {
        name += QStringLiteral(" (%1)").arg(attempt);
    }
    return name + QStringLiteral(".zip");
}

QCoro::Task<QString> DiagnosticReportService::createReport(DashboardFacts facts) {
    // Read once and used for both the date inside versions.txt and the one in the file name, so
    // the two agree even when the collection runs past midnight.
    const QDateTime now = platform::clock().now();
    const QString computerName = QString::fromStdString(
        platform::machine().environmentVariable("COMPUTERNAME").value_or("PC"));
    // The Desktop is settled before anything is collected: without a destination the report fails
    // at once, with an AppError in place of the platform's own exception.
    QString desktop;
    try {
        desktop = QString::fromStdString(platform::paths().desktopFolder());
        platform::paths().createDirectories(platform::paths().toHost(desktop.toStdString()));
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Rapport de diagnostic impossible : ") + errorText(error));
    }

    // Must come before maskedSettings, which appends to this list, and both must come before the
    // cleaning below, which relies on it.
    QStringList secrets = co_await knownSecrets(facts);
    const QString installFolder = co_await WindowsServiceManager::getInstallPathApi();
    const QByteArray settings = maskedSettings(installFolder, secrets);
    QString service = co_await serviceText(facts, installFolder);
    const QString logHost =
        host_files::hostPath(installFolder + WindowsServiceManager::errorLogSuffix);
    // The lambda borrows `logHost`, which stays alive in this coroutine's frame while the await is
    // suspended.
    const LogTail log = co_await platform::runBlocking([&logHost] { return readLogTail(logHost); });
    // The size line goes into service.txt because the log entry holds nothing but log lines. A log
    // of 10 MiB reads "10,0 Mo, dont les 4,0 Mo derniers joints".
    service += log.fileSize > log.bytes.size()
                   ? QStringLiteral("\nJournal d'erreurs : %1, dont les %2 derniers joints\n")
                         .arg(megabytes(log.fileSize), megabytes(log.bytes.size()))
                   : QStringLiteral("\nJournal d'erreurs : %1, joint en entier\n")
                         .arg(megabytes(log.fileSize));
    const QStringList instances = co_await ConfigService::getLocalSqlServerInstances();
    const QString versions = co_await versionsText(computerName, now);
    const QString refreshes =
        refreshText(QStringLiteral("Dernière actualisation complète"), facts.lastFullRefresh) +
        QLatin1Char('\n') +
        refreshText(QStringLiteral("Dernière actualisation"), facts.lastRefresh);

    // Everything that goes into the archive is listed here, so that the two loops below clean all
    // of it. A new entry belongs in this list, not in the later call to write.
    QList<report_archive::Entry> cleaned = {
        {QStringLiteral("versions.txt"), versions.toUtf8()},
        {QStringLiteral("service.txt"), service.toUtf8()},
        {QStringLiteral("appsettings.json"), settings},
        {QStringLiteral("errors_and_above.log"), log.bytes},
        {QStringLiteral("sql-server.txt"), sqlText(instances).toUtf8()},
        {QStringLiteral("actualisation.txt"), refreshes.toUtf8()},
    };
    // The known secrets go first, whole; then the password of a connection
    // string anywhere (the log, a validation's error), which the others lose
    // too, wherever it appears.
    for (report_archive::Entry& entry : cleaned) {
        // Done on the raw bytes, before the decoding just below: fromUtf8 replaces invalid
        // sequences, and a secret held in another encoding could then no longer be matched.
        entry.second = secret_masking::removeSecrets(entry.second, secrets);
        entry.second =
            secret_masking::maskConnectionStringPasswords(QString::fromUtf8(entry.second), &secrets)
                .toUtf8();
    }
    // A separate loop, because the list is complete only once the first one has ended: a password
    // first met in errors_and_above.log, the fourth entry, may also stand in service.txt, which
    // was cleaned before it was known.
    for (report_archive::Entry& entry : cleaned) {
        entry.second = secret_masking::removeSecrets(entry.second, secrets);
    }

    // A name is tried, not looked up beforehand: AlreadyThere moves on to the next number, while a
    // failure to write throws out of the loop. Only 99 taken names lead to the error at the end.
    for (int attempt = 1; attempt <= mostReportsADay; ++attempt) {
        const QString path = desktop + QLatin1Char('\\') +
                             reportFileName(computerName, now.toLocalTime().date(), attempt);
        const QString hostPath = host_files::hostPath(path);
        const report_archive::Outcome outcome = co_await platform::runBlocking(
            [&hostPath, &cleaned] { return report_archive::write(hostPath, cleaned); });
        if (outcome == report_archive::Outcome::Written) {
            // The Windows path is returned, not the host path used for writing, as showInFolder
            // expects it.
            co_return path;
        }
    }
    throw AppError(QStringLiteral("Rapport de diagnostic impossible : trop de rapports ce jour "
                                  "sur le Bureau"));
}

// Turns a platform exception into an AppError whose French text can be shown to the user.
void DiagnosticReportService::showInFolder(const QString& reportPath) {
    try {
        platform::machine().showInFolder(reportPath.toStdString());
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Impossible d'ouvrir le dossier du rapport : ") +
                       errorText(error));
    }
}
