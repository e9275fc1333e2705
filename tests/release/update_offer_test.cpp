/*
 * Checks the answer UpdateService::isUpdateApiAvailable gives for a simulated machine and an
 * optional release. Each row writes registry entries, a dependency manifest and a version.txt into
 * a fresh TestMachine, then runs the coroutine while its standard output is captured. The machine
 * has to be filled before the call, because the answer comes from what is found there. A failure
 * inside the check is expected as the answer false and a printed line, not as an exception.
 */
#include "services/update_service.h"
#include "services/windows_program.h"
#include "services/windows_service.h"
#include "support/run_task.h"
#include "support/stdout_capture.h"
#include "support/test_machine.h"
#include "uninstall_registry.h"

#include <QTest>
#include <memory>

// QTest keeps column values by meta type, so the optional types are declared for addColumn and
// QFETCH.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

std::optional<QString> text(const char* value) {
    return QString::fromUtf8(value);
}

ReleaseInfo releaseOf(const QString& version) {
    ReleaseInfo release;
    release.version = version;
    release.filename = QStringLiteral("quorvel-api.zip");
    release.downloadUrl = QStringLiteral("https://store.example/quorvel-api.zip");
    return release;
}

} // namespace

class UpdateOfferTest : public QObject {
    Q_OBJECT

private slots:
    // An empty optional means that the file or the release is absent, which differs from a file
    // with odd content. errorLine marks the rows where the answer false comes from a failure and
    // not from a comparison.
    void offersAnUpdate_data() {
        QTest::addColumn<QStringList>("sageVersions");
        QTest::addColumn<std::optional<int>>("apiBuiltFor");
        QTest::addColumn<std::optional<QString>>("installed");
        QTest::addColumn<std::optional<QString>>("latest");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("errorLine");

        const QStringList sage11{QStringLiteral("11.00")};
        const std::optional<int> built11 = 11;
        const std::optional<QString> none;
        QTest::newRow("newer release written with a v")
            << sage11 << built11 << text("1.3.9") << text("v1.4.0") << true << false;
        // Compared as text, "10" would sort before "9" and 1.10.0 would look older than 1.9.5; as
        // numbers 10 is greater than 9, so it is offered.
        QTest::newRow("numbers compare as numbers")
            << sage11 << built11 << text("1.9.5") << text("1.10.0") << true << false;
        QTest::newRow("first characters differ")
            << sage11 << built11 << text("1.9.0") << text("2.0.0") << false << false;
        // A missing part does not count as zero: 1.2.0 is newer than 1.2 because it has one part
        // more.
        QTest::newRow("extra part makes the release newer")
            << sage11 << built11 << text("1.2") << text("1.2.0") << true << false;
        QTest::newRow("extra part makes the installed newer")
            << sage11 << built11 << text("1.2.0") << text("1.2") << false << false;
        QTest::newRow("same version")
            << sage11 << built11 << text("1.2.3") << text("1.2.3") << false << false;
        QTest::newRow("older release")
            << sage11 << built11 << text("1.4.0") << text("1.3.9") << false << false;
        QTest::newRow("installed written with a v")
            << sage11 << built11 << text("v1.3.0") << text("1.4.0") << true << false;
        QTest::newRow("no version.txt")
            << sage11 << built11 << none << text("1.0.0") << true << false;
        QTest::newRow("no descriptor")
            << sage11 << built11 << text("1.0.0") << none << false << false;
        // With Sage 11 installed and an API built for 10, the mismatch alone gives the offer, even
        // without a release to compare.
        QTest::newRow("API built for another Sage line")
            << sage11 << std::optional<int>(10) << text("1.4.0") << none << true << false;
        QTest::newRow("API build unknown")
            << sage11 << std::optional<int>() << text("1.4.0") << none << true << false;
        QTest::newRow("two Sage lines, no descriptor")
            << QStringList{QStringLiteral("10.0"), QStringLiteral("11.0")} << std::optional<int>()
            << text("1.0") << none << false << false;
        QTest::newRow("no Sage, newer release") << QStringList() << std::optional<int>()
                                                << text("1.0.0") << text("1.1.0") << true << false;
        QTest::newRow("empty version.txt")
            << sage11 << built11 << text("") << text("1.0.0") << false << true;
        // "x" cannot be read as a number, so the comparison fails and the answer is false with an
        // error line.
        QTest::newRow("part that is not a number")
            << sage11 << built11 << text("1.x") << text("1.2") << false << true;
    }

    void offersAnUpdate() {
        QFETCH(QStringList, sageVersions);
        QFETCH(std::optional<int>, apiBuiltFor);
        QFETCH(std::optional<QString>, installed);
        QFETCH(std::optional<QString>, latest);
        QFETCH(bool, offered);
        QFETCH(bool, errorLine);

        test_support::TestMachine machine;
        const sim::UninstallRegistry registry(machine.root());
        // The version is part of the key name, so two versions make two separate entries.
        for (const QString& version : sageVersions) {
            registry.set(sim::RegistryView::Wow6432, "{Sage100-" + version.toStdString() + "}",
                         {{"DisplayName", "Sage 100 Gestion Commerciale " + version.toStdString()},
                          {"DisplayVersion", version.toStdString()}});
        }
        const QString folder = WindowsServiceManager::defaultInstallPath;
        // Tests whether a value is present, not what it is; 11 gives the library entry
        // "Objets100cLib/11.0.0".
        if (apiBuiltFor) {
            machine.writeFile(folder + WindowsProgram::depsManifestSuffix,
                              "{\"libraries\": {\"Quorvel/1.0.0\": {}, \"Objets100cLib/" +
                                  QByteArray::number(*apiBuiltFor) + ".0.0\": {}}}");
        }
        if (installed) {
            machine.writeFile(folder + WindowsServiceManager::versionFileSuffix,
                              installed->toUtf8());
        }
        const std::optional<ReleaseInfo> release =
            latest ? std::optional(releaseOf(*latest)) : std::nullopt;

        StdoutCapture output;
        const bool answer = test_support::runTask(UpdateService::isUpdateApiAvailable(release));
        const QByteArray printed = output.text();
        // Compared once the capture has ended, so that a failure shows.
        QCOMPARE(answer, offered);
        // Compared with errorLine in both directions, so a row without a failure also fails if
        // this line is printed.
        QCOMPARE(printed.startsWith("Erreur vérification mise à jour: Exception: "), errorLine);
    }

    // The manifest is JSON cut short and cannot be parsed. There is no version.txt, which with a
    // release would otherwise lead to an offer, so the answer false shows that the failure
    // decided.
    void aFailingDetectionOffersNothing() {
        test_support::TestMachine machine;
        machine.writeFile(WindowsServiceManager::defaultInstallPath +
                              WindowsProgram::depsManifestSuffix,
                          "[1, 2");
        sim::UninstallRegistry(machine.root())
            .set(sim::RegistryView::Native, "{GESCOM}",
                 {{"DisplayName", "Sage 100 Gestion Commerciale"}, {"DisplayVersion", "11.00"}});
        StdoutCapture output;
        const bool answer = test_support::runTask(
            UpdateService::isUpdateApiAvailable(releaseOf(QStringLiteral("9.0"))));
        const QByteArray printed = output.text();
        QVERIFY(!answer);
        QVERIFY(printed.startsWith("Erreur vérification mise à jour: "));
    }
};

QTEST_GUILESS_MAIN(UpdateOfferTest)
#include "update_offer_test.moc"
