/*
 * Regenerates API keys end to end: GraphqlService sends the mutation to a StandInApi child
 * process, and the effect is read back from the key table through SqlServerService. Before each
 * test, init() builds a new machine and API holding one added key, Boutique, beside the Admin key.
 * The tests compare a key list read before the call with one read after it, so they check what was
 * stored as well as what was answered. The API keeps a reference to the machine, so it is built
 * after the machine and destroyed before it.
 */
#include "services/graphql_service.h"
#include "services/sql_server_service.h"
#include "stand_in_api.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QtTest>
#include <memory>

using namespace test_support;

namespace {

// Returns the first key whose name matches exactly, or nullopt. Tests that dereference the result
// directly rely on init() having put that key in the table.
std::optional<ApiKeyDto> keyNamed(const QList<ApiKeyDto>& keys, const QString& userName) {
    for (const ApiKeyDto& key : keys) {
        if (key.userName == userName) {
            return key;
        }
    }
    return std::nullopt;
}

// Builds the document for tests that call fetch() themselves, to choose the keys sent or to read
// the answer. The id goes in unquoted: 3 gives `{resetValue: true, id: 3}`.
QString regenerate(qint64 id) {
    return QStringLiteral(
               "mutation { updateApiKey(apiKeyDto: {resetValue: true, id: %1}) { id value } }")
        .arg(id);
}

// Throws when there is no list, so an incomplete setup cannot pass for an empty key table.
QList<ApiKeyDto> readKeys() {
    const std::optional<QList<ApiKeyDto>> keys = runTask(SqlServerService::getApiKeys());
    if (!keys) {
        throw std::runtime_error("the configuration is not complete");
    }
    return *keys;
}

} // namespace

// Against the stand-in API running on the simulated machine, listening on an
// HTTPS port other than 443, with its keys in the simulated SQL Server.
class TestGraphqlApi : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestMachine> machine;
    std::unique_ptr<StandInApi> api;

private slots:
    void init() {
        machine = std::make_unique<TestMachine>();
        api = std::make_unique<StandInApi>(*machine);
        api->addKey("Boutique", "cle-de-la-boutique");
    }

    void cleanup() {
        api.reset();
        machine.reset();
    }

    void regeneratingTheAdminKeyChangesItsValueInTheKeyTable() {
        const QList<ApiKeyDto> before = readKeys();
        const std::optional<ApiKeyDto> admin = keyNamed(before, ApiKeyDto::adminUserName);
        QVERIFY2(admin.has_value(), "the API creates its Admin key when it first starts");

        runTask(GraphqlService::updateApiKey(admin->id));

        const QList<ApiKeyDto> after = readKeys();
        // The same count and the same id show that the row was updated in place, not replaced by a
        // new one.
        QCOMPARE(after.size(), before.size());
        const std::optional<ApiKeyDto> renewed = keyNamed(after, ApiKeyDto::adminUserName);
        QVERIFY(renewed.has_value());
        QCOMPARE(renewed->id, admin->id);
        QVERIFY(renewed->value != admin->value);
        QVERIFY(!renewed->value.isEmpty());
        QCOMPARE(keyNamed(after, QStringLiteral("Boutique"))->value,
                 QStringLiteral("cle-de-la-boutique"));
    }

    void regeneratingAnotherKeyLeavesTheAdminKey() {
        const QList<ApiKeyDto> before = readKeys();
        const ApiKeyDto shop = *keyNamed(before, QStringLiteral("Boutique"));

        runTask(GraphqlService::updateApiKey(shop.id));

        const QList<ApiKeyDto> after = readKeys();
        QVERIFY(keyNamed(after, QStringLiteral("Boutique"))->value != shop.value);
        // The test never sets the Admin value, so it can only be compared with the earlier
        // reading.
        QCOMPARE(keyNamed(after, ApiKeyDto::adminUserName)->value,
                 keyNamed(before, ApiKeyDto::adminUserName)->value);
    }

    void onlyTheAdminKeyMayRegenerateKeys() {
        api->addKey("Boutique-tout", "cle-avec-tous-les-droits", "[0]");
        const QList<ApiKeyDto> before = readKeys();
        const ApiKeyDto admin = *keyNamed(before, ApiKeyDto::adminUserName);
        // The call carries the shop's key, whose rights hold `all`.
        ApiKeyDto shopAsCaller = admin;
        // Only the value changes: fetch() looks for a key named Admin, so under the shop's name
        // nothing would be sent.
        shopAsCaller.value = QStringLiteral("cle-avec-tous-les-droits");

        const auto answer =
            runTask(GraphqlService::fetch(regenerate(admin.id), QList{shopAsCaller}));

        QVERIFY(answer.has_value());
        // A refusal for lack of rights still comes back as an answer, with null data and a message
        // under `errors`; has_value() alone does not mean that the key was changed.
        QVERIFY((*answer)["data"]["updateApiKey"].is_null());
        QCOMPARE(QString::fromStdString((*answer)["errors"][0]["message"].get<std::string>()),
                 QStringLiteral("Droits insuffisants pour regénérer une clé API"));
        QVERIFY(readKeys() == before);
    }

    void aKeyTheApiDoesNotKnowGetsNoAnswer() {
        const QList<ApiKeyDto> before = readKeys();
        QList<ApiKeyDto> stale = before;
        // The names stay, so an Admin key is still found and the request leaves, but whichever
        // value it carries is unknown to the API.
        for (ApiKeyDto& key : stale) {
            key.value = QStringLiteral("ancienne-valeur");
        }

        QVERIFY(!runTask(GraphqlService::fetch(regenerate(1), stale)).has_value());

        QVERIFY(readKeys() == before);
    }

    // With LettuceEncrypt, the API serves the certificate an authority gave
    // for its domain name, which the manager checks as any site's.
    void regeneratesThroughTheDomainsCertificate() {
        // init() has already started an API without a domain name. It goes before its machine, as
        // in cleanup(), and the new pair starts without the Boutique key.
        api.reset();
        machine.reset();
        machine = std::make_unique<TestMachine>();
        api = std::make_unique<StandInApi>(*machine, QStringLiteral("localhost"));
        const ApiKeyDto admin = *keyNamed(readKeys(), ApiKeyDto::adminUserName);

        runTask(GraphqlService::updateApiKey(admin.id));

        QVERIFY(keyNamed(readKeys(), ApiKeyDto::adminUserName)->value != admin.value);
    }

    void answerIsTheApisJson() {
        const QList<ApiKeyDto> keys = readKeys();
        const ApiKeyDto shop = *keyNamed(keys, QStringLiteral("Boutique"));

        const auto answer = runTask(GraphqlService::fetch(regenerate(shop.id), keys));

        QVERIFY(answer.has_value());
        QVERIFY((*answer)["data"]["updateApiKey"]["id"] == shop.id);
        // The mutation has changed the value, so the answer is compared with a new reading of the
        // table, not with `keys`.
        QCOMPARE(
            QString::fromStdString((*answer)["data"]["updateApiKey"]["value"].get<std::string>()),
            keyNamed(readKeys(), QStringLiteral("Boutique"))->value);
    }
};

QTEST_GUILESS_MAIN(TestGraphqlApi)
#include "graphql_api_test.moc"
