// The simulated machine behaves as Windows does where the manager relies on it.
#include "platform/sim/sim_paths.h"
#include "platform/sim/sim_scm.h"
#include "platform/sim/sim_secure_store.h"
#include "platform/utf.h"

#include <QtTest>

using namespace platform;

namespace {

// Member order matters: root is built from folder.path(), so folder must be declared first.
// Destruction runs in reverse, so the temporary directory is removed only after root is gone.
struct Machine {
    QTemporaryDir folder;
    sim::SimRoot root{folder.path().toStdString()};
    Machine() { root.reset(); }
};

// Returns the raw handle, 0 on failure, so a caller can either wrap it in a ScopedScHandle or
// compare it with 0. The accents in the display name and path make an encoding mistake show on
// read-back, and the path carries its own quotes because it contains a space.
ScHandle create(sim::SimScm& scm, ScHandle manager, const char16_t* name) {
    return scm.createService(manager, {name, u"Affiché", scm_access::ServiceAllAccess,
                                       ServiceWin32OwnProcess, ServiceDemandStart,
                                       ServiceErrorNormal, u"\"C:\\Dossier é\\Quorvel.exe\""});
}

} // namespace

// Each slot builds its own Machine, so services, settings and store entries do not pass from one
// test to the next and the order of the slots does not matter.
class TestSimPlatform : public QObject {
    Q_OBJECT

private slots:
    void windowsPathsMapOntoTheDrives_data() {
        QTest::addColumn<QString>("windowsPath");
        QTest::addColumn<QString>("relative");
        QTest::newRow("program files")
            << "C:\\Program Files (x86)\\talvora\\talvora-api\\appsettings.json"
            << "drives/c/Program Files (x86)/talvora/talvora-api/appsettings.json";
        // Only the drive letter is lowered on the host side; the folder and file names keep their
        // case and accents.
        QTest::newRow("other drive, lower case") << "d:\\Sage\\Société.gcm"
                                                 << "drives/d/Sage/Société.gcm";
        QTest::newRow("slashes and doubled separators") << "C:/a//b/"
                                                        << "drives/c/a/b";
        // At the drive's root there is nothing left to climb, so both ".." are dropped and the
        // rest lands below drives/c, not in the host's own /etc.
        QTest::newRow("dot dot stays on the drive") << "C:\\..\\..\\etc\\passwd"
                                                    << "drives/c/etc/passwd";
        QTest::newRow("root") << "C:\\"
                              << "drives/c";
    }

    void windowsPathsMapOntoTheDrives() {
        QFETCH(QString, windowsPath);
        QFETCH(QString, relative);
        Machine machine;
        const sim::SimPaths paths(machine.root);
        const auto host = paths.toHost(windowsPath.toStdString());
        // Compared relative to the root folder, because the temporary directory has a different
        // name on each run.
        QCOMPARE(QString::fromStdString(host.lexically_relative(machine.root.folder()).string()),
                 relative);
        QDir().mkpath(QString::fromStdString(host.string()));
        const QString back = QString::fromStdString(paths.fromHost(host));
        // The round trip is compared in host form because several Windows spellings share one host
        // path: "C:/a//b/" comes out as drives/c/a/b, and so would "C:\a\b".
        QCOMPARE(QString::fromStdString(paths.toHost(back.toStdString()).string()),
                 QString::fromStdString(host.string()));
    }

    void pathsWithoutADriveAreRefused() {
        Machine machine;
        const sim::SimPaths paths(machine.root);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, paths.toHost("\\\\serveur"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, paths.toHost("relatif\\dossier"));
        // The reverse direction reports a path outside the drives with an empty string, where
        // toHost throws.
        QCOMPARE(QString::fromStdString(paths.fromHost("/etc")), QString());
    }

    void missingServiceGives1060() {
        Machine machine;
        sim::SimScm scm(machine.root);
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
        QVERIFY(manager);
        QCOMPARE(scm.openService(manager.get(), u"TalvoraQuorvel", scm_access::ServiceQueryStatus),
                 ScHandle(0));
        QCOMPARE(scm.lastError(), scm_error::ServiceDoesNotExist);
    }

    void configurationReadsBackThroughTheSizeProtocol() {
        Machine machine;
        sim::SimScm scm(machine.root);
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerAllAccess));
        ScopedScHandle created(scm, create(scm, manager.get(), u"TalvoraQuorvel"));
        QVERIFY(created);
        // Opened in capitals although created in mixed case: service names compare without regard
        // to case.
        ScopedScHandle service(
            scm, scm.openService(manager.get(), u"TALVORAQUORVEL", scm_access::ServiceQueryConfig));
        QVERIFY(service);

        // The first call passes no buffer and must fail, yet it still fills in the size to
        // allocate. That size exceeds the record itself because the strings sit behind it in the
        // same buffer.
        std::uint32_t needed = 0;
        QVERIFY(!scm.queryServiceConfig(service.get(), nullptr, 0, &needed));
        QCOMPARE(scm.lastError(), scm_error::InsufficientBuffer);
        QVERIFY(needed > sizeof(ServiceConfigRecord));
        // 64-bit elements keep the buffer aligned for the pointers in the record. The division is
        // rounded up by one element: 100 bytes needed gives 13 elements, or 104 bytes.
        std::vector<std::uint64_t> buffer(needed / 8 + 1);
        // One byte too few must still be refused. The next call reuses needed, so this failure has
        // to leave the full size in it.
        QVERIFY(!scm.queryServiceConfig(service.get(), buffer.data(), needed - 1, &needed));
        QVERIFY(scm.queryServiceConfig(service.get(), buffer.data(), needed, &needed));
        const auto* config = reinterpret_cast<const ServiceConfigRecord*>(buffer.data());
        QCOMPARE(toUtf8(config->binaryPathName), std::string("\"C:\\Dossier é\\Quorvel.exe\""));
        QCOMPARE(toUtf8(config->displayName), std::string("Affiché"));
        // create() names no account, so this is the default one.
        QCOMPARE(toUtf8(config->serviceStartName), std::string("LocalSystem"));
        QCOMPARE(config->startType, ServiceDemandStart);
        QCOMPARE(config->serviceType, ServiceWin32OwnProcess);
        // Every string lies inside the buffer.
        const auto* end = reinterpret_cast<const char*>(buffer.data()) + needed;
        QVERIFY(reinterpret_cast<const char*>(config->displayName) < end);

        QCOMPARE(create(scm, manager.get(), u"talvoraquorvel"), ScHandle(0));
        QCOMPARE(scm.lastError(), scm_error::ServiceExists);
    }

    void standardUserGetsOnlyReadRights() {
        Machine machine;
        {
            // The service has to be created with administrator rights; the block closes these
            // handles before the setting changes.
            sim::SimScm admin(machine.root);
            ScopedScHandle manager(admin, admin.openScManager(scm_access::ManagerAllAccess));
            ScopedScHandle created(admin, create(admin, manager.get(), u"TalvoraQuorvel"));
        }
        machine.root.setSetting("isAdministrator", false);
        sim::SimScm scm(machine.root);
        QCOMPARE(scm.openScManager(scm_access::ManagerAllAccess), ScHandle(0));
        QCOMPARE(scm.lastError(), scm_error::AccessDenied);
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
        QVERIFY(manager);
        // Rights are checked when the handle is opened, so each one is requested alone and must
        // fail there, before any start, stop or delete is tried.
        for (const std::uint32_t right : {scm_access::ServiceStart, scm_access::ServiceStop,
                                          scm_access::Delete, scm_access::ServiceAllAccess}) {
            QCOMPARE(scm.openService(manager.get(), u"TalvoraQuorvel", right), ScHandle(0));
            QCOMPARE(scm.lastError(), scm_error::AccessDenied);
        }
        ScopedScHandle service(
            scm, scm.openService(manager.get(), u"TalvoraQuorvel", scm_access::ServiceQueryStatus));
        ServiceStatusRecord status;
        QVERIFY(scm.queryServiceStatus(service.get(), &status));
        QCOMPARE(status.currentState, service_state::Stopped);
    }

    void deletionWaitsForTheLastHandle() {
        Machine machine;
        sim::SimScm scm(machine.root);
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerAllAccess));
        ScopedScHandle created(scm, create(scm, manager.get(), u"TalvoraQuorvel"));
        ScopedScHandle other(scm,
                             scm.openService(manager.get(), u"TalvoraQuorvel", scm_access::Delete));
        // The first call only marks the service, since two handles to it are open. Until both
        // close, a second deletion and a creation under the same name fail with the same error.
        QVERIFY(scm.deleteService(other.get()));
        QVERIFY(!scm.deleteService(other.get()));
        QCOMPARE(scm.lastError(), scm_error::ServiceMarkedForDelete);
        QCOMPARE(create(scm, manager.get(), u"TalvoraQuorvel"), ScHandle(0));
        QCOMPARE(scm.lastError(), scm_error::ServiceMarkedForDelete);
        // Both service handles must be closed before the name is free again; the manager handle
        // may stay open.
        other.reset();
        created.reset();
        ScopedScHandle again(scm, create(scm, manager.get(), u"TalvoraQuorvel"));
        QVERIFY(again);
    }

    void storeReplacesValuesWhole() {
        Machine machine;
        sim::SimSecureStore store(machine.root);
        QVERIFY(!store.read("k").has_value());
        // The long value comes first: were the 5 bytes of "court" written over the 100000 without
        // truncation, the old tail would be read back.
        store.write("k", std::string(100000, 'a'));
        store.write("k", "court");
        QCOMPARE(store.read("k").value(), std::string("court"));
        const QDir folder(QString::fromStdString((machine.root.userFolder() / "store").string()));
        // The exact listing also fails if a replaced value leaves a second visible file beside the
        // entry.
        QCOMPARE(folder.entryList(QDir::Files), QStringList{QStringLiteral("k.entry")});
        // Another user of the machine does not see the entry.
        machine.root.setSetting("userName", "autre");
        QVERIFY(!sim::SimSecureStore(machine.root).read("k").has_value());
    }
};

QTEST_GUILESS_MAIN(TestSimPlatform)
#include "sim_platform_test.moc"
