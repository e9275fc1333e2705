/*
 * Checks the state behind the public IP tile against a world server running as a separate process.
 * Each test sets the server's answer with configure(), runs fetchPublicIp() to its end and reads
 * the address, error and loading flag. A query emits changed() twice, at its start and at its end,
 * and the tests count these signals to catch missing or surplus redraws. The last tests hold a
 * started query as a task, to act while it is still waiting for its answer.
 */
#include "support/run_task.h"
#include "support/test_machine.h"
#include "support/world_server_process.h"
#include "widgets/public_ip_tile_state.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace test_support;

namespace {

// Stands for an empty optional in comparisons, so that an absent value differs from an empty
// string and shows up readably in a failure.
const QString none = QStringLiteral("<absent>");
// The first text is for an answer with an error status, the second for no answer at all or one
// that cannot be read.
const QString statusFailure = QStringLiteral("Erreur lors de la récupération");
const QString queryFailure = QStringLiteral("Impossible de récupérer l'IP publique");

QString shown(const std::optional<QString>& value) {
    return value.value_or(none);
}

// What the tile would draw at one changed() signal. The loading step is overwritten by the time
// the query ends, so it has to be captured as it happens.
struct Observation {
    bool isLoading;
    QString ip;
    QString errorMessage;
};

} // namespace

class TestPublicIpTileState : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestMachine> machine;
    std::unique_ptr<WorldServerProcess> world;

private slots:
    void init() {
        machine = std::make_unique<TestMachine>();
        world = std::make_unique<WorldServerProcess>(machine->root());
    }

    void cleanup() {
        world.reset();
        machine.reset();
    }

    void answer_data() {
        QTest::addColumn<nlohmann::json>("echo");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("errorMessage");
        QTest::newRow("200 with an address") << nlohmann::json{{"publicIp", "198.51.100.23"}}
                                             << QStringLiteral("198.51.100.23") << none;
        QTest::newRow("500") << nlohmann::json{{"publicIpStatus", 500}} << none << statusFailure;
        QTest::newRow("404") << nlohmann::json{{"publicIpStatus", 404}} << none << statusFailure;
        // An object with no address is not an error: a missing or null `ip` leaves both the
        // address and the message absent.
        QTest::newRow("answer without ip")
            << nlohmann::json{{"publicIpBody", "{}"}} << none << none;
        QTest::newRow("ip null") << nlohmann::json{{"publicIpBody", R"({"ip": null})"}} << none
                                 << none;
        // A number is not turned into text; it counts as an unreadable answer.
        QTest::newRow("numeric ip")
            << nlohmann::json{{"publicIp", 3325256727LL}} << none << queryFailure;
        QTest::newRow("body not JSON")
            << nlohmann::json{{"publicIpBody", "<html>503</html>"}} << none << queryFailure;
        QTest::newRow("JSON array")
            << nlohmann::json{{"publicIpBody", R"(["198.51.100.23"])"}} << none << queryFailure;
    }

    void answer() {
        QFETCH(nlohmann::json, echo);
        QFETCH(QString, ip);
        QFETCH(QString, errorMessage);
        world->configure(echo);
        PublicIpTileState state;
        QSignalSpy redraws(&state, &PublicIpTileState::changed);

        runTask(state.fetchPublicIp());

        QCOMPARE(shown(state.ip()), ip);
        QCOMPARE(shown(state.errorMessage()), errorMessage);
        QVERIFY(!state.isLoading());
        // One signal when loading starts and one when it ends, whatever the outcome.
        QCOMPARE(redraws.count(), 2);
        const auto requests = world->requests();
        QCOMPARE(requests.size(), size_t(1));
        QVERIFY(requests[0]["path"] == "/ip");
        QVERIFY(requests[0]["query"] == "format=json");
    }

    void newQueryClearsWhatWasShownWhileLoading() {
        PublicIpTileState state;
        std::vector<Observation> seen;
        connect(&state, &PublicIpTileState::changed, this, [&] {
            seen.push_back({state.isLoading(), shown(state.ip()), shown(state.errorMessage())});
        });

        world->configure({{"publicIpStatus", 500}});
        runTask(state.fetchPublicIp());
        world->configure({{"publicIpStatus", 200}, {"publicIp", "203.0.113.7"}});
        runTask(state.fetchPublicIp());
        runTask(state.fetchPublicIp());

        QCOMPARE(seen.size(), size_t(6));
        // Three queries give six observations, the even ones taken at the start of a query. Index
        // 2 must have dropped the error of the first query, and index 4 the address of the second.
        for (size_t start : {size_t(2), size_t(4)}) {
            QVERIFY(seen[start].isLoading);
            QCOMPARE(seen[start].ip, none);
            QCOMPARE(seen[start].errorMessage, none);
        }
        QCOMPARE(seen[5].ip, QStringLiteral("203.0.113.7"));
    }

    void unreachableServiceGivesTheQueryFailure() {
        world->stop();
        PublicIpTileState state;

        runTask(state.fetchPublicIp());

        QCOMPARE(shown(state.errorMessage()), queryFailure);
        QCOMPARE(shown(state.ip()), none);
        QVERIFY(!state.isLoading());
    }

    void closeButtonHidesTheAddress() {
        PublicIpTileState state;
        // No configure() here: the test uses the server's default answer, and the next check makes
        // sure that it held an address.
        runTask(state.fetchPublicIp());
        QVERIFY(state.ip().has_value());
        // Attached after the query, so that only the signal from hideIp() is counted.
        QSignalSpy redraws(&state, &PublicIpTileState::changed);

        state.hideIp();

        QCOMPARE(shown(state.ip()), none);
        QCOMPARE(redraws.count(), 1);
    }

    void secondQueryWhileOneRunsIsRefused() {
        world->configure({{"publicIp", "203.0.113.7"}});
        PublicIpTileState state;
        QSignalSpy redraws(&state, &PublicIpTileState::changed);
        // The call runs up to its first wait before returning, so loading is already on and the
        // first redraw already sent, without an event loop.
        QCoro::Task<> first = state.fetchPublicIp();
        QVERIFY(state.isLoading());

        // The refused query ends at once and must leave the running one alone: still loading, no
        // further redraw, and in the end a single request.
        runTask(state.fetchPublicIp());
        QVERIFY(state.isLoading());
        QCOMPARE(redraws.count(), 1);
        runTask(std::move(first));

        QCOMPARE(shown(state.ip()), QStringLiteral("203.0.113.7"));
        QCOMPARE(redraws.count(), 2);
        QCOMPARE(world->requests().size(), size_t(1));
    }

    void answerAfterTheTileIsGoneIsDropped() {
        auto state = std::make_unique<PublicIpTileState>();
        // The task is held outside the state, so it can be run to its end once the state is
        // destroyed.
        QCoro::Task<> query = state->fetchPublicIp();
        QVERIFY(state->isLoading());

        state.reset();

        // The answer did arrive; the sanitizers see any use of the gone state.
        runTask(std::move(query));
        QCOMPARE(world->requests().size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestPublicIpTileState)
#include "public_ip_tile_state_test.moc"
