#include "constants/constants.h"
#include "support/test_machine.h"

#include <QtTest>

// This suite builds the constants with TALVORA_API_URL set to
// "https://comptes.exemple.fr:8443/wordpress/wp-json?x=1".
class TestAppConstants : public QObject {
    Q_OBJECT

private slots:
    void buildTimeUrlKeepsSchemeHostAndPortOnly() {
        test_support::TestMachine machine;
        QCOMPARE(AppConstants::getBaseUrl(), QStringLiteral("https://comptes.exemple.fr:8443"));
    }

    void baseUrlOf_data() {
        QTest::addColumn<QString>("apiUrl");
        QTest::addColumn<QString>("baseUrl");
        QTest::newRow("empty selects the default site")
            << QString() << QStringLiteral("https://www.talvora.fr:443");
        QTest::newRow("https without port") << QStringLiteral("https://comptes.exemple.fr/wp")
                                            << QStringLiteral("https://comptes.exemple.fr:443");
        QTest::newRow("http without port")
            << QStringLiteral("http://localhost") << QStringLiteral("http://localhost:80");
        QTest::newRow("user information dropped")
            << QStringLiteral("https://moi:secret@exemple.fr:9000/a?b=c#d")
            << QStringLiteral("https://exemple.fr:9000");
        QTest::newRow("other scheme has no port")
            << QStringLiteral("ftp://exemple.fr/pub") << QStringLiteral("ftp://exemple.fr");
    }

    void baseUrlOf() {
        QFETCH(QString, apiUrl);
        QFETCH(QString, baseUrl);
        QCOMPARE(AppConstants::baseUrlOf(apiUrl), baseUrl);
    }

    void simulatedWorldGivesTheAddressesAtRunTime() {
        test_support::TestMachine machine;
        QCOMPARE(AppConstants::publicIpServiceUrl(), QStringLiteral("https://api.ipify.org"));
        const auto world = machine.root().folder() / "world";
        std::filesystem::create_directories(world);
        const nlohmann::json config = {{"accountServiceUrl", "https://127.0.0.1:4443/x"},
                                       {"releaseStoreBaseUrl", "https://127.0.0.1:4443"},
                                       {"publicIpServiceUrl", "https://127.0.0.1:4443/ip"}};
        sim::writeFileAtomically(world / "config.json", config.dump());

        QCOMPARE(AppConstants::getBaseUrl(), QStringLiteral("https://127.0.0.1:4443"));
        QCOMPARE(AppConstants::releaseStoreBaseUrl(), QStringLiteral("https://127.0.0.1:4443"));
        QCOMPARE(AppConstants::publicIpServiceUrl(), QStringLiteral("https://127.0.0.1:4443/ip"));
    }
};

QTEST_GUILESS_MAIN(TestAppConstants)
#include "app_constants_test.moc"
