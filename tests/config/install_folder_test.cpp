// The registered configuration of the service and the files of its install folder.
#include "platform/platform.h"
#include "services/windows_service.h"
#include "support/run_task.h"
#include "support/stdout_capture.h"
#include "support/test_machine.h"

#include <QtTest>
#include <vector>

using test_support::runTask;
using test_support::TestMachine;

namespace {

// Checks what WindowsServiceManager reads from the service's registration and what it keeps in the
// install folder, namely version.txt and the error log. The registered binary path links the two:
// it decides the folder, and this default stands in when it gives none. For failures the simulated
// machine cannot produce, ScmSwap puts a RefusingScm in place of its service manager for the
// length of one test. A TestMachine has to be installed before the swap and has to outlive it.
const QString defaultFolder = QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api");

// An SCM that fails where the simulated machine cannot on demand, and records
// which handles were closed in which order.
class RefusingScm : public platform::Scm {
public:
    // OpenManager fails at the very first call. The other two let both handles open and then fail
    // at the size query or at the query that follows it.
    enum class Failure { OpenManager, SizeQuery, SecondQuery };
    explicit RefusingScm(Failure failure) : failure_(failure) {}

    // Filled in the order of the calls. The handles are fixed numbers, 1 for the manager and 2 for
    // the service, so the list shows directly which was closed first.
    std::vector<platform::ScHandle> closed;

    platform::ScHandle openScManager(std::uint32_t) override {
        return failure_ == Failure::OpenManager ? fail(5) : 1;
    }
    platform::ScHandle openService(platform::ScHandle, const char16_t*, std::uint32_t) override {
        return 2;
    }
    bool queryServiceStatus(platform::ScHandle, platform::ServiceStatusRecord*) override {
        return false;
    }
    bool queryServiceStatusProcess(platform::ScHandle,
                                   platform::ServiceStatusProcessRecord*) override {
        return false;
    }
    bool queryServiceConfig(platform::ScHandle, void*, std::uint32_t,
                            std::uint32_t* needed) override {
        // A caller asks twice, first for the size and then with a buffer. Giving a size and
        // returning false serves both calls: the first looks like the usual answer to a size
        // query, the second is a real failure with code 1234.
        if (failure_ == Failure::SecondQuery) {
            *needed = sizeof(platform::ServiceConfigRecord) + 64;
            error_ = 1234;
        } else {
            // Here the size is left untouched, so a caller that started with 0 still has 0. The
            // code 122 is what Windows gives for a buffer that is too small, so the error code
            // alone does not reveal that no size came back.
            error_ = 122;
        }
        return false;
    }
    bool startService(platform::ScHandle) override { return false; }
    bool controlService(platform::ScHandle, std::uint32_t,
                        platform::ServiceStatusRecord*) override {
        return false;
    }
    platform::ScHandle createService(platform::ScHandle,
                                     const platform::CreateServiceArgs&) override {
        return 0;
    }
    bool deleteService(platform::ScHandle) override { return false; }
    bool changeServiceConfig2(platform::ScHandle, std::uint32_t, const void*) override {
        return false;
    }
    bool queryServiceConfig2(platform::ScHandle, std::uint32_t, void*, std::uint32_t,
                             std::uint32_t*) override {
        return false;
    }
    // Leaves error_ as it is, so closing handles does not change what lastError returns.
    bool closeServiceHandle(platform::ScHandle handle) override {
        closed.push_back(handle);
        return true;
    }
    std::uint32_t lastError() const override { return error_; }

private:
    // Sets the code and returns 0, the value for a failed open, so that it fits in the conditional
    // of openScManager.
    platform::ScHandle fail(std::uint32_t code) {
        error_ = code;
        return 0;
    }
    Failure failure_;
    std::uint32_t error_ = 0;
};

// Swaps the SCM of the installed machine for a refusing one, for one test.
class ScmSwap {
public:
    explicit ScmSwap(RefusingScm::Failure failure) {
        auto refusing = std::make_unique<RefusingScm>(failure);
        // Taken before ownership moves into the backends, since the unique_ptr is empty
        // afterwards.
        scm = refusing.get();
        // install returns the backends that were in place, so installing an empty set takes the
        // current ones out. Until the second install there is no SCM to call. Only scm is
        // exchanged; the rest go back as they were.
        platform::Backends backends = platform::install({});
        original_ = std::move(backends.scm);
        backends.scm = std::move(refusing);
        platform::install(std::move(backends));
    }
    // Does the same exchange the other way round. Assigning the original back destroys the
    // RefusingScm, so scm must not be used after this.
    ~ScmSwap() {
        platform::Backends backends = platform::install({});
        backends.scm = std::move(original_);
        platform::install(std::move(backends));
    }
    // Not owned: the installed backends hold the object, and the pointer is good only while this
    // ScmSwap lives.
    RefusingScm* scm;

private:
    std::unique_ptr<platform::Scm> original_;
};

} // namespace

class TestInstallFolder : public QObject {
    Q_OBJECT

private slots:
    void unregisteredServiceUsesTheDefaultFolder() {
        TestMachine machine;
        QVERIFY(!runTask(WindowsServiceManager::serviceExists()));
        // Code 1060 in the check below is the Windows error for a service that does not exist. It
        // comes back as the text of a record, not as a failed task.
        QCOMPARE(runTask(WindowsServiceManager::getInstallPathApi()), defaultFolder);
        QCOMPARE(runTask(WindowsServiceManager::getServiceConfig()).toString(),
                 QStringLiteral("Erreur: impossible d'ouvrir le service (code 1060)"));
    }

    void registeredPathGivesTheFolder_data() {
        QTest::addColumn<QString>("binaryPath");
        QTest::addColumn<QString>("folder");
        QTest::newRow("quoted") << "\"D:\\Apps\\talvora-api\\Quorvel.exe\""
                                << "D:\\Apps\\talvora-api";
        QTest::newRow("unquoted") << "D:\\Apps\\talvora-api\\Quorvel.exe"
                                  << "D:\\Apps\\talvora-api";
        QTest::newRow("default, quoted")
            << QStringLiteral("\"%1\\Quorvel.exe\"").arg(defaultFolder) << defaultFolder;
        // The separators stay as registered; slashes are not turned into backslashes.
        QTest::newRow("slashes") << "D:/Apps/api/Quorvel.exe"
                                 << "D:/Apps/api";
        // Without a folder in the path the files would go to the drive's root.
        QTest::newRow("no folder") << "Quorvel.exe" << defaultFolder;
        // The quotes have to go before the search for a folder, or the opening quote could be
        // taken for part of one.
        QTest::newRow("no folder, quoted") << "\"Quorvel.exe\"" << defaultFolder;
        // The only separator is the first character, so the text in front of it is empty and
        // counts as no folder.
        QTest::newRow("root of the current drive") << "\\Quorvel.exe" << defaultFolder;
    }

    void registeredPathGivesTheFolder() {
        QFETCH(QString, binaryPath);
        QFETCH(QString, folder);
        TestMachine machine;
        machine.registerService(QStringLiteral("TalvoraQuorvel"), binaryPath);
        QVERIFY(runTask(WindowsServiceManager::serviceExists()));
        QCOMPARE(runTask(WindowsServiceManager::getInstallPathApi()), folder);
    }

    void registeredConfigurationTextForm() {
        TestMachine machine;
        // Registered in lower case, yet found: service names match without regard to case. The
        // text shows the manager's own spelling as SERVICE_NAME and the registered one as
        // DISPLAY_NAME, and the binary path keeps its quotes.
        machine.registerService(QStringLiteral("talvoraquorvel"),
                                QStringLiteral("\"C:\\Api Dir\\Quorvel.exe\""));
        QCOMPARE(runTask(WindowsServiceManager::getServiceConfig()).toString(),
                 QStringLiteral("SERVICE_NAME       : TalvoraQuorvel\n"
                                "TYPE               : 16\n"
                                "START_TYPE         : 3\n"
                                "ERROR_CONTROL      : 1\n"
                                "BINARY_PATH_NAME   : \"C:\\Api Dir\\Quorvel.exe\"\n"
                                "DISPLAY_NAME       : talvoraquorvel\n"
                                "SERVICE_START_NAME : LocalSystem\n"));
    }

    void scmFailuresBecomeErrorRecords_data() {
        // The enum travels as an int, so the column needs no meta-type for it; the test casts it
        // back.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("handlesClosed");
        // No handle was obtained, so none may be closed. In the other rows both were opened, and
        // both have to be closed despite the failure.
        QTest::newRow("SCM refuses") << int(RefusingScm::Failure::OpenManager)
                                     << "Erreur: impossible d'ouvrir le SCM (code 5)" << 0;
        QTest::newRow("size query gives 0")
            << int(RefusingScm::Failure::SizeQuery) << "Impossible d'obtenir la configuration" << 2;
        QTest::newRow("second query fails") << int(RefusingScm::Failure::SecondQuery)
                                            << "QueryServiceConfig a échoué (code 1234)" << 2;
    }

    void scmFailuresBecomeErrorRecords() {
        QFETCH(int, failure);
        QFETCH(QString, text);
        QFETCH(int, handlesClosed);
        TestMachine machine;
        // The braces matter: with parentheses this would declare a function named swap with a
        // parameter named failure. Declared after the machine, the swap is undone before the
        // machine goes away.
        ScmSwap swap{RefusingScm::Failure(failure)};
        const ServiceConfigDto config = runTask(WindowsServiceManager::getServiceConfig());
        QCOMPARE(config.toString(), text);
        // An error record carries no half-filled fields beside its text.
        QVERIFY(!config.binaryPathName && !config.serviceType);
        // The service handle (2) closes before the manager handle (1).
        const std::vector<platform::ScHandle> expected = handlesClosed == 2
                                                             ? std::vector<platform::ScHandle>{2, 1}
                                                             : std::vector<platform::ScHandle>{};
        // Comparing the whole list also catches a handle closed twice.
        QVERIFY(swap.scm->closed == expected);
    }

    void refusingScmFallsBackToTheDefaultFolder() {
        TestMachine machine;
        ScmSwap swap(RefusingScm::Failure::SizeQuery);
        // The service can be opened but its path cannot be read, which leads to the same folder as
        // a missing registration.
        QCOMPARE(runTask(WindowsServiceManager::getInstallPathApi()), defaultFolder);
    }

    void installedVersion() {
        TestMachine machine;
        const QString versionFile = defaultFolder + QStringLiteral("\\version.txt");
        // Three states are kept apart: no file gives no value, an empty file gives a value that is
        // empty, and other content comes back unchanged, line feed included.
        QVERIFY(!runTask(WindowsServiceManager::getInstalledApiVersion()).has_value());
        machine.writeFile(versionFile, "");
        QCOMPARE(runTask(WindowsServiceManager::getInstalledApiVersion()),
                 std::optional<QString>(QString()));
        machine.writeFile(versionFile, "v2.1.0\n");
        QCOMPARE(runTask(WindowsServiceManager::getInstalledApiVersion()),
                 std::optional<QString>(QStringLiteral("v2.1.0\n")));
    }

    void savedVersionCreatesTheFolders() {
        TestMachine machine;
        runTask(WindowsServiceManager::saveInstalledVersion(QStringLiteral("v3.0.1")));
        QCOMPARE(machine.readFile(defaultFolder + QStringLiteral("\\version.txt")),
                 QByteArray("v3.0.1"));
        // The second save replaces the first. The new text is one character shorter, so a byte
        // left over from the old one would show.
        runTask(WindowsServiceManager::saveInstalledVersion(QStringLiteral("3.0.2")));
        QCOMPARE(runTask(WindowsServiceManager::getInstalledApiVersion()),
                 std::optional<QString>(QStringLiteral("3.0.2")));
    }

    void savingIntoABlockedFolderPrintsTheNestedText() {
        TestMachine machine;
        // A plain file takes the name of the parent folder, so nothing can be created below it.
        // Code 3 is the Windows error for a path that was not found.
        machine.writeFile(QStringLiteral("C:\\Program Files (x86)\\talvora"),
                          "a file, not a folder");
        // Has to start before the save, which prints its failure to standard output instead of
        // raising it.
        StdoutCapture output;
        runTask(WindowsServiceManager::saveInstalledVersion(QStringLiteral("1.0")));
        QCOMPARE(output.text(),
                 QByteArray("Erreur sauvegarde version: Impossible de créer le dossier "
                            "C:\\Program Files (x86)\\talvora\\talvora-api (code 3)\n"));
        // Reading through the blocked path gives no value, just as when the file is missing.
        QVERIFY(!runTask(WindowsServiceManager::getInstalledApiVersion()).has_value());
    }

    void errorLogCountsOnlyWhenNotEmpty() {
        TestMachine machine;
        const QString log = defaultFolder + QStringLiteral("\\logs\\errors_and_above.log");
        QVERIFY(!runTask(WindowsServiceManager::hasErrorLog()));
        // An empty log gives the same answer as a missing one, so the mere existence of the file
        // does not count as an error.
        machine.writeFile(log, "");
        QVERIFY(!runTask(WindowsServiceManager::hasErrorLog()));
        machine.writeFile(log, "2026-12-15 erreur\n");
        QVERIFY(runTask(WindowsServiceManager::hasErrorLog()));
    }
};

QTEST_GUILESS_MAIN(TestInstallFolder)
#include "install_folder_test.moc"
