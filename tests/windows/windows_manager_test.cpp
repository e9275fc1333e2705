// The manager's own service and store code, built for Windows and run under
// Wine against its real service control manager and DPAPI: the service is
// registered from a small service program (TALVORA_TEST_SERVICE_PROGRAM, a
// Windows path) copied where the API's executable goes, started, read as
// running, stopped, read as stopped and deleted; the configuration record
// round-trips through the user's encrypted store.
#include "platform/platform.h"
#include "platform/scm.h"
#include "services/config_service.h"
#include "services/windows_service.h"
#include "support/run_task.h"

#include <windows.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>
#include <cstdio>

using test_support::runTask;
using namespace std::chrono_literals;

namespace {

// Deletes the registration, whatever the test left, so that a failed run
// leaves nothing behind for the next.
void deleteService() {
    platform::Scm& scm = platform::scm();
    platform::ScopedScHandle manager(scm, scm.openScManager(platform::scm_access::ManagerConnect));
    if (!manager) {
        return;
    }
    const std::u16string name = WindowsServiceManager::serviceName.toStdU16String();
    platform::ScopedScHandle service(
        scm, scm.openService(manager.get(), name.c_str(), platform::scm_access::Delete));
    if (service) {
        scm.deleteService(service.get());
    }
}

bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The delayed start flag as the service control manager reads it back.
bool delayedAutoStartIsSet() {
    platform::Scm& scm = platform::scm();
    platform::ScopedScHandle manager(scm, scm.openScManager(platform::scm_access::ManagerConnect));
    const std::u16string name = WindowsServiceManager::serviceName.toStdU16String();
    platform::ScopedScHandle service(
        scm,
        scm.openService(manager.get(), name.c_str(), platform::scm_access::ServiceQueryConfig));
    platform::DelayedAutoStartRecord record{0};
    std::uint32_t needed = 0;
    return service &&
           scm.queryServiceConfig2(service.get(), platform::service_config2::DelayedAutoStartInfo,
                                   &record, sizeof record, &needed) &&
           record.delayedAutostart != 0;
}

} // namespace

class WindowsManagerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        platform::installDefault();
        deleteService();
    }
    void cleanupTestCase() { deleteService(); }

    void configurationRecordRoundTripsThroughTheEncryptedStore() {
        AppConfig config;
        config.userIdentifier = QStringLiteral("jdupont");
        config.userPassword = QStringLiteral("Mot-de-passe-é-1");
        config.serverName = QStringLiteral("BOUTIQUE\\SQLEXPRESS");
        config.quorvelHttpPort = 8080;
        config.quorvelHttpsPort = 8443;
        runTask(ConfigService::saveConfig(config));
        QCOMPARE(runTask(ConfigService::getAppConfigData()), config);

        // What lies on disk is sealed: no trace of the password in either encoding.
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/Talvora Manager/store");
        const QStringList entries = QDir(folder).entryList(QDir::Files);
        QVERIFY2(!entries.isEmpty(), qPrintable(folder));
        for (const QString& entry : entries) {
            QFile file(folder + QLatin1Char('/') + entry);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY(!bytes.contains(config.userPassword->toUtf8()));
            const QString password = *config.userPassword;
            QVERIFY(!bytes.contains(
                QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)));
        }
    }

    void serviceIsRegisteredStartedAndStopped() {
        const QString program = qEnvironmentVariable("TALVORA_TEST_SERVICE_PROGRAM");
        QVERIFY2(!program.isEmpty(), "TALVORA_TEST_SERVICE_PROGRAM names the service program");
        AppConfig config;
        config.quorvelHttpPort = 8080;
        config.quorvelHttpsPort = 8443;
        runTask(ConfigService::saveConfig(config));
        const QString installPath = runTask(WindowsServiceManager::getInstallPathApi());
        QCOMPARE(installPath, WindowsServiceManager::defaultInstallPath);
        QVERIFY(QDir().mkpath(installPath));
        const QString executable = installPath + QStringLiteral("\\Quorvel.exe");
        QFile::remove(executable);
        QVERIFY(QFile::copy(program, executable));
        // A release brings its settings file; starting rewrites it from the saved record.
        QFile settings(installPath + QStringLiteral("\\appsettings.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("{}");
        settings.close();

        QVERIFY(!runTask(WindowsServiceManager::serviceExists()));
        const ServiceResult installed = runTask(WindowsServiceManager::installService(), 60s);
        QVERIFY2(installed.succeeded, qPrintable(installed.message));
        QVERIFY(runTask(WindowsServiceManager::serviceExists()));
        const ServiceConfigDto registered = runTask(WindowsServiceManager::getServiceConfig());
        QVERIFY(registered.binaryPathName);
        QVERIFY2(registered.binaryPathName->contains(QStringLiteral("\\Quorvel.exe")),
                 qPrintable(*registered.binaryPathName));
        if (!delayedAutoStartIsSet() && underWine()) {
            std::printf("KNOWN WINE DIFFERENCE: Windows keeps the delayed automatic start that "
                        "ChangeServiceConfig2W sets; Wine refuses that level (error 124), so the "
                        "manager warns and goes on\n");
        } else {
            QVERIFY(delayedAutoStartIsSet());
        }
        QVERIFY(QFileInfo::exists(installPath + QStringLiteral("\\logs")));
        QVERIFY(QFileInfo::exists(installPath + QStringLiteral("\\data")));

        const ServiceResult started = runTask(WindowsServiceManager::startService(), 120s);
        QVERIFY2(started.succeeded, qPrintable(started.message));
        const ServiceStatus running = runTask(WindowsServiceManager::getServiceStatus());
        QVERIFY(running.isRunning);
        QCOMPARE(running.statusText, QStringLiteral("En cours"));
        // The service starts with the saved configuration, written out first.
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("\"portHttps\": 8443"));
        settings.close();

        const ServiceResult stopped = runTask(WindowsServiceManager::stopService(), 120s);
        QVERIFY2(stopped.succeeded, qPrintable(stopped.message));
        const ServiceStatus after = runTask(WindowsServiceManager::getServiceStatus());
        QVERIFY(!after.isRunning);
        QCOMPARE(after.statusText, QStringLiteral("Arrêté"));

        deleteService();
        QVERIFY(!runTask(WindowsServiceManager::serviceExists()));
    }
};

QTEST_GUILESS_MAIN(WindowsManagerTest)
#include "windows_manager_test.moc"
