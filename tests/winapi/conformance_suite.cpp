/*
 * Exercises the platform layer (service manager, secret store, files and their access rights,
 * event log, PowerShell quoting) and judges every outcome by what Windows does. runSuite refuses a
 * machine that already has the service, runs the cases in the order of its table and then removes
 * what they registered. That order matters, because the first case registers the service that
 * later ones open by name. The Subject handed to each case supplies folders, programs and
 * callables for its surroundings. Its underWine flag turns certain deviations into printed notes
 * instead of failures.
 */
#include "conformance_suite.h"

#include "conformance_check.h"
#include "conformance_version.h"
#include "platform/platform.h"
#include "platform/powershell_quote.h"
#include "platform/private_files.h"
#include "platform/security_descriptor.h"
#include "platform/utf.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;

namespace conformance {

// A static inside a function gives the whole program one counter, initialised at its first use,
// which the checks in the header reach through the declaration there.
int& failureCount() {
    static int count = 0;
    return count;
}

namespace {

// What the installation registers.
const std::u16string ServiceName = u"TalvoraQuorvel";
// The SCM names a service by this text in the System log, and the crash case looks for its event
// with it.
const std::u16string DisplayName = u"Talvora Quorvel Service";
const std::string Executable = "C:\\Program Files (x86)\\talvora\\talvora-api\\Quorvel.exe";
// The path contains spaces, so the quotes belong to the registered command line: without them
// Windows may read C:\Program as the program and the rest as arguments.
const std::u16string QuotedExecutable = toUtf16('"' + Executable + '"');

// The stand-in service holds each pending state for a second; a state change
// is awaited at most this long, in real time.
constexpr auto StateChangeLimit = std::chrono::seconds(30);

// The record only points to the names and the command line. They are namespace-scope strings, so
// the pointers stay valid after the return.
CreateServiceArgs installationArgs() {
    return {ServiceName.c_str(),     DisplayName.c_str(), scm_access::ServiceAllAccess,
            ServiceWin32OwnProcess,  ServiceDemandStart,  ServiceErrorNormal,
            QuotedExecutable.c_str()};
}

// A failed query reads as 0, which is none of the Windows service states. It therefore never
// equals a state that a case waits for.
std::uint32_t currentState(ScHandle service) {
    ServiceStatusRecord status;
    return scm().queryServiceStatus(service, &status) ? status.currentState : 0;
}

// Polls the state until it is `until`; returns every distinct state seen on the way.
std::vector<std::uint32_t> statesUntil(ScHandle service, std::uint32_t until) {
    std::vector<std::uint32_t> seen;
    const auto deadline = std::chrono::steady_clock::now() + StateChangeLimit;
    // The first poll comes before any wait, so the result holds at least one entry and callers may
    // use front() and back(). When the time runs out, back() is the last state seen, and comparing
    // it with the awaited one tells a timeout from success.
    while (std::chrono::steady_clock::now() < deadline) {
        const std::uint32_t state = currentState(service);
        // Only changes are kept: polls that read 2, 2, 2, 4 give {2, 4}. A case can therefore
        // compare the path taken and not the number of polls.
        if (seen.empty() || seen.back() != state) {
            seen.push_back(state);
        }
        if (state == until) {
            break;
        }
        // At 50 ms a pending state that lasts a second is polled about twenty times, so it is not
        // missed between two polls.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return seen;
}

bool contains(const std::vector<std::uint32_t>& states, std::uint32_t state) {
    for (const std::uint32_t s : states) {
        if (s == state) {
            return true;
        }
    }
    return false;
}

// A null pointer becomes readable text, so a string absent from a record fails its comparison
// instead of crashing the suite.
std::string text(const char16_t* value) {
    return value ? toUtf8(value) : std::string("(null)");
}

// Reports the SCM's error for a call that should have succeeded.
bool succeeded(bool result, const char* call) {
    if (!result) {
        // The error is the one of the most recent SCM call, so this has to run directly after the
        // call it reports on, before another one replaces the code.
        std::cout << "    " << call << " failed with error " << scm().lastError() << '\n';
    }
    return result;
}

// Windows accepts the call; Wine is known to refuse it with wineError. Under
// Wine that refusal is reported as a known difference; any other outcome is
// judged as on Windows.
void expectSuccessOrKnownWineDifference(const Subject& subject, bool result,
                                        std::uint32_t wineError, const char* call) {
    // All three conditions are needed: under Wine, a refusal with another code is still a failure,
    // and on Windows any refusal is.
    if (!result && subject.underWine && scm().lastError() == wineError) {
        std::cout << "  KNOWN WINE DIFFERENCE: " << call
                  << " succeeds on Windows; Wine refuses it with error " << scm().lastError()
                  << '\n';
        return;
    }
    CHECK(succeeded(result, call));
}

// Windows fails the call with `expected`. Under Wine, an outcome listed as a
// known difference (Wine's error, or 0 when Wine accepts the call) is
// reported as such; any other outcome is judged as on Windows.
void expectFailure(const Subject& subject, bool result, std::uint32_t expected, const char* call,
                   std::uint32_t wineOutcome) {
    // Success is folded into the codes as 0, which lets one number describe either kind of Wine
    // outcome: a different error or an accepted call.
    const std::uint32_t outcome = result ? 0 : scm().lastError();
    // For instance, starting a service marked for deletion expects 1072 and lists 1053 for Wine.
    // There 1053 is noted and returns, 1072 falls through and passes, and any other code falls
    // through and fails.
    if (subject.underWine && outcome != expected && outcome == wineOutcome) {
        std::cout << "  KNOWN WINE DIFFERENCE: " << call << " fails with " << expected
                  << " on Windows; Wine "
                  << (result ? std::string("accepts it") : "gives " + std::to_string(outcome))
                  << '\n';
        return;
    }
    // After an unexpected success there is no error code that belongs to this call, so the
    // comparison below is skipped.
    if (!CHECK(!result)) {
        std::cout << "    " << call << " succeeded\n";
        return;
    }
    if (!CHECK_EQUAL(scm().lastError(), expected)) {
        std::cout << "    (" << call << ")\n";
    }
}

// Stands for no listed outcome in expectFailure. Zero could not serve, as it means that Wine
// accepts the call.
constexpr std::uint32_t NoWineDifference = 0xFFFFFFFF;

// QueryServiceConfig2W's two calls, in a buffer aligned for the record.
std::vector<std::uint64_t> queryConfig2(ScHandle service, std::uint32_t level) {
    std::uint32_t needed = 0;
    // Success without a buffer leaves nothing to read. One zeroed element is returned, because an
    // empty vector is this function's sign of failure.
    if (scm().queryServiceConfig2(service, level, nullptr, 0, &needed)) {
        return std::vector<std::uint64_t>(1);
    }
    // The SCM's last error is left as it is, so a caller that gets an empty vector can still ask
    // why, as the recovery case does for the level that Wine refuses.
    if (scm().lastError() != scm_error::InsufficientBuffer) {
        return {};
    }
    // The byte count is rounded up to whole 8-byte elements with one to spare: 20 bytes give (20 +
    // 7) / 8 = 3, plus 1, so 4 elements. A byte vector would not promise the alignment that a
    // record with pointers needs.
    std::vector<std::uint64_t> buffer((needed + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t) +
                                      1);
    if (!scm().queryServiceConfig2(service, level, buffer.data(), needed, &needed)) {
        return {};
    }
    // The pointers in the record lead to strings further on in this same buffer. Returning the
    // vector keeps its heap block, so they stay valid as long as the caller keeps the vector
    // itself.
    return buffer;
}

// QueryServiceConfigW's two calls: the size, then the record and its strings,
// in a buffer aligned for the record.
std::vector<std::uint64_t> queryConfig(ScHandle service) {
    std::uint32_t needed = 0;
    // The first call must fail and tell the size; a platform that succeeded without a buffer, or
    // failed with another code, would be caught here.
    CHECK(!scm().queryServiceConfig(service, nullptr, 0, &needed));
    CHECK_EQUAL(scm().lastError(), scm_error::InsufficientBuffer);
    // The strings follow the record, so the size needed has to exceed the record alone. Going on
    // with less would make callers read past the data.
    REQUIRE(needed > sizeof(ServiceConfigRecord));
    std::vector<std::uint64_t> buffer((needed + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    // A failure ends the case, so the result needs no check by callers. They must hold on to the
    // returned buffer while they use the record, whose strings lie inside it.
    REQUIRE(succeeded(scm().queryServiceConfig(service, buffer.data(), needed, &needed),
                      "QueryServiceConfigW"));
    return buffer;
}

// Creates the installation's folder if need be and replaces an executable left by an earlier run,
// so each run tests the program the Subject names.
void placeStandInService(const Subject& subject) {
    const fs::path target = paths().toHost(Executable);
    fs::create_directories(target.parent_path());
    fs::copy_file(subject.standInService, target, fs::copy_options::overwrite_existing);
}

// Registers the service exactly as the installation does, then sets its
// description, delayed start and recovery actions in the installation's order.
void registersTheStandInServiceAsTheInstallationDoes(const Subject& subject) {
    placeStandInService(subject);
    // Creating a service needs more than the right to connect, hence full access here, while the
    // cases that only open the service ask for less.
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerAllAccess));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    ScopedScHandle service(scm(), scm().createService(manager.get(), installationArgs()));
    REQUIRE(succeeded(service.get() != 0, "CreateServiceW"));

    // A local string and not a literal, because the record takes a pointer to mutable text. It
    // only has to live until the call returns.
    std::u16string description =
        u"Talvora Quorvel Service for managing e-commerce integrations and database operations";
    ServiceDescriptionRecord descriptionInfo{description.data()};
    CHECK(succeeded(
        scm().changeServiceConfig2(service.get(), service_config2::Description, &descriptionInfo),
        "ChangeServiceConfig2W(SERVICE_CONFIG_DESCRIPTION)"));

    DelayedAutoStartRecord delayedInfo{1};
    expectSuccessOrKnownWineDifference(
        subject,
        scm().changeServiceConfig2(service.get(), service_config2::DelayedAutoStartInfo,
                                   &delayedInfo),
        scm_error::InvalidLevel, "ChangeServiceConfig2W(SERVICE_CONFIG_DELAYED_AUTO_START_INFO)");

    // The delays are milliseconds: a restart after 5 seconds for the first failure, 10 for the
    // second, 30 for the third and later ones. The reset period is in seconds, and 86400 of them
    // are one day without failure before the count starts again.
    ScActionRecord actions[] = {
        {ScActionRestart, 5000}, {ScActionRestart, 10000}, {ScActionRestart, 30000}};
    FailureActionsRecord failureInfo{86400, nullptr, nullptr, 3, actions};
    CHECK(succeeded(
        scm().changeServiceConfig2(service.get(), service_config2::FailureActions, &failureInfo),
        "ChangeServiceConfig2W(SERVICE_CONFIG_FAILURE_ACTIONS)"));
}

void readsTheRegisteredConfigurationBack(const Subject&) {
    // Connecting and reading the configuration are all the rights this case asks for, so it also
    // shows that they suffice for QueryServiceConfigW.
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerConnect));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    ScopedScHandle service(scm(), scm().openService(manager.get(), ServiceName.c_str(),
                                                    scm_access::ServiceQueryConfig));
    REQUIRE(succeeded(service.get() != 0, "OpenServiceW"));

    // Kept in a variable because config and the strings it points to lie in this buffer; a
    // temporary would be gone before the first check.
    const std::vector<std::uint64_t> buffer = queryConfig(service.get());
    const auto* config = reinterpret_cast<const ServiceConfigRecord*>(buffer.data());
    CHECK_EQUAL(config->serviceType, ServiceWin32OwnProcess);
    CHECK_EQUAL(config->startType, ServiceDemandStart);
    CHECK_EQUAL(config->errorControl, ServiceErrorNormal);
    // The quotes must come back as part of the path, which shows that the command line was stored
    // as given.
    CHECK_EQUAL(text(config->binaryPathName), '"' + Executable + '"');
    // installationArgs names no account, and Windows then runs a service as LocalSystem.
    CHECK_EQUAL(text(config->serviceStartName), std::string("LocalSystem"));
    CHECK_EQUAL(text(config->displayName), toUtf8(DisplayName));
}

void startsAndStopsTheStandInService(const Subject&) {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerConnect));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    ScopedScHandle service(scm(),
                           scm().openService(manager.get(), ServiceName.c_str(),
                                             scm_access::ServiceStart | scm_access::ServiceStop |
                                                 scm_access::ServiceQueryStatus));
    REQUIRE(succeeded(service.get() != 0, "OpenServiceW"));
    // The service must start out stopped, or the sequence of states checked below would not begin
    // with a start.
    CHECK_EQUAL(currentState(service.get()), service_state::Stopped);

    REQUIRE(succeeded(scm().startService(service.get()), "StartServiceW"));
    // The second start comes while the first is still pending. Windows already answers it as a
    // running service and does not queue it.
    CHECK(!scm().startService(service.get()));
    CHECK_EQUAL(scm().lastError(), scm_error::ServiceAlreadyRunning);
    const std::vector<std::uint32_t> starting = statesUntil(service.get(), service_state::Running);
    CHECK_EQUAL(starting.front(), service_state::StartPending);
    CHECK_EQUAL(starting.back(), service_state::Running);
    CHECK_EQUAL(starting.size(), std::size_t{2});

    ServiceStatusRecord status;
    REQUIRE(succeeded(scm().controlService(service.get(), service_control::Stop, &status),
                      "ControlService"));
    // ControlService returns once the handler has answered, with the state it reported.
    CHECK_EQUAL(status.currentState, service_state::StopPending);
    // Asks the SCM itself, where the check above looked at the record that the stop call filled
    // in: both have to have left the running state.
    CHECK(currentState(service.get()) != service_state::Running);
    const std::vector<std::uint32_t> stopping = statesUntil(service.get(), service_state::Stopped);
    CHECK(contains(stopping, service_state::StopPending));
    CHECK_EQUAL(stopping.back(), service_state::Stopped);

    // Only a service that has fully stopped gives this error, so the check has to follow the wait
    // above. The case leaves the service stopped, as the crash case expects to find it.
    CHECK(!scm().controlService(service.get(), service_control::Stop, &status));
    CHECK_EQUAL(scm().lastError(), scm_error::ServiceNotActive);
}

void openingAMissingServiceGives1060(const Subject&) {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerConnect));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    ScopedScHandle service(
        scm(), scm().openService(manager.get(), u"TalvoraAbsent", scm_access::ServiceQueryStatus));
    // The handle is empty after a failed open, and the code is read before another SCM call can
    // replace it.
    CHECK(!service);
    CHECK_EQUAL(scm().lastError(), scm_error::ServiceDoesNotExist);
}

void deletesAndCreatesTheServiceAgain(const Subject&) {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerAllAccess));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    {
        // The block closes the deleting handle before the name is looked up again. While a handle
        // stays open the service is only marked for deletion, and both the lookup and the new
        // registration below would see it.
        ScopedScHandle service(
            scm(), scm().openService(manager.get(), ServiceName.c_str(), scm_access::Delete));
        REQUIRE(succeeded(service.get() != 0, "OpenServiceW"));
        CHECK(succeeded(scm().deleteService(service.get()), "DeleteService"));
    }
    ScopedScHandle deleted(scm(), scm().openService(manager.get(), ServiceName.c_str(),
                                                    scm_access::ServiceQueryStatus));
    CHECK(!deleted);
    CHECK_EQUAL(scm().lastError(), scm_error::ServiceDoesNotExist);

    // The same name must be free at once. The service is registered afresh without description or
    // recovery actions, so cases that read those have to run before this one.
    ScopedScHandle created(scm(), scm().createService(manager.get(), installationArgs()));
    REQUIRE(succeeded(created.get() != 0, "CreateServiceW"));
    const std::vector<std::uint64_t> buffer = queryConfig(created.get());
    CHECK_EQUAL(text(reinterpret_cast<const ServiceConfigRecord*>(buffer.data())->binaryPathName),
                '"' + Executable + '"');
}

// Binary mode keeps line ends and control bytes as they are in the file. A file that cannot be
// opened reads as an empty string.
std::string readBytes(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The order of the paths is unspecified, so callers count them or look for a name and do not rely
// on positions.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    return files;
}

// Overwrites the file in place with the standard library, outside the platform layer under test,
// so a case can prepare or alter a file without its help.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << bytes;
}

// Whether reading the entry raises the store's error (and gives no value).
bool readRefused(const std::string& key) {
    try {
        // A value that comes back is printed, as it tells whether the store returned altered data
        // or another entry's. Exceptions of other kinds pass through to runSuite, which counts
        // them as failures.
        const auto value = store().read(key);
        std::cout << "    read of " << key << " gave " << describe(value) << '\n';
        return false;
    } catch (const StoreError&) {
        return true;
    }
}

// Encrypted at rest, replaced whole: after each write the folder holds one
// file, the entry, with none of the value in the clear and no temporary file
// left beside it.
void keepsSecretsThroughTheStore(const Subject& subject) {
    const std::string key = "config_data";
    // Accents and an emoji take several bytes in UTF-8, so a store that converted the text through
    // a narrower encoding would not give this value back.
    const std::string first = "{\"userPassword\":\"mot de passe très secret 🔒\",\"dbPort\":1433}";
    const std::string second = "{\"dbPort\":1433}";
    // A key that was never written yields no value and no exception. The case relies on a store
    // that does not hold it yet.
    CHECK(!store().read(key).has_value());

    store().write(key, first);
    CHECK_EQUAL(store().read(key), std::optional<std::string>(first));
    std::vector<fs::path> files = filesIn(subject.storeFolder);
    // Exactly one file is expected, so this has to be the first case that leaves something in the
    // store folder. Its own entry stays there afterwards.
    REQUIRE(files.size() == 1);
    const fs::path entry = files.front();
    CHECK(readBytes(entry).find("très secret") == std::string::npos);

    store().write(key, second);
    CHECK_EQUAL(store().read(key), std::optional<std::string>(second));
    files = filesIn(subject.storeFolder);
    REQUIRE(files.size() == 1);
    // The second write must reuse the file name of the first: a store that added a new file and
    // dropped the old one would pass the count but not this.
    CHECK(files.front() == entry);
    CHECK(readBytes(entry).find("dbPort") == std::string::npos);
}

// Turns the ways a read can end into one value to compare. The comparisons go through CHECK,
// because CHECK_EQUAL would have to print the value and a scoped enum has no unary plus.
enum class ReadOutcome { Value, Nothing, Unreadable, NotOpened, OtherFailure };

ReadOutcome readOutcome(const std::string& key) {
    try {
        return store().read(key) ? ReadOutcome::Value : ReadOutcome::Nothing;
    } catch (const UnreadableEntryError&) {
        return ReadOutcome::Unreadable;
    } catch (const StoreError&) {
        return ReadOutcome::NotOpened;
    } catch (...) {
        return ReadOutcome::OtherFailure;
    }
}

// Only an entry that was read and cannot be decrypted may be set aside by the
// manager, so the store tells it from one that cannot be opened at all.
void tellsADamagedEntryFromOneThatCannotBeOpened(const Subject& subject) {
    const std::string key = "entree_endommagee";
    const fs::path entry = subject.storeFolder / (key + ".entry");
    store().write(key, "{\"dbPort\":1433}");
    // Confirms the file name that the case has put together from the key. Were entries named
    // otherwise, the steps below would damage nothing.
    REQUIRE(fs::is_regular_file(entry));
    std::string sealed = readBytes(entry);
    // Flips the lowest bit of the last byte, so the length stays the same and the file still
    // opens; only its content no longer matches what was sealed.
    sealed.back() = static_cast<char>(sealed.back() ^ 0x01);
    {
        // The block closes the stream, which writes out its buffer before the store reads the
        // file.
        std::ofstream damaged(entry, std::ios::binary | std::ios::trunc);
        damaged << sealed;
    }
    CHECK(readOutcome(key) == ReadOutcome::Unreadable);

    // A folder in the entry's place exists under the right name but cannot be opened as a file,
    // whatever rights the user has. That makes this failure repeatable without touching
    // permissions.
    fs::remove(entry);
    fs::create_directory(entry);
    CHECK(readOutcome(key) == ReadOutcome::NotOpened);
    fs::remove(entry);
    // With the folder gone the entry is simply absent, which is no error.
    CHECK(readOutcome(key) == ReadOutcome::Nothing);
}

// What the installation set is read back as Windows stores it, so that a stub
// that accepts the settings and keeps nothing cannot pass.
void readsTheDescriptionDelayedStartAndRecoveryBack(const Subject& subject) {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerConnect));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    ScopedScHandle service(scm(), scm().openService(manager.get(), ServiceName.c_str(),
                                                    scm_access::ServiceQueryConfig));
    REQUIRE(succeeded(service.get() != 0, "OpenServiceW"));

    const auto description = queryConfig2(service.get(), service_config2::Description);
    // CHECK gives back its result, so a failed query is reported once and the empty buffer is
    // never read as a record.
    if (CHECK(
            succeeded(!description.empty(), "QueryServiceConfig2W(SERVICE_CONFIG_DESCRIPTION)"))) {
        CHECK_EQUAL(
            text(
                reinterpret_cast<const ServiceDescriptionRecord*>(description.data())->description),
            std::string("Talvora Quorvel Service for managing e-commerce integrations and database "
                        "operations"));
    }

    const auto delayed = queryConfig2(service.get(), service_config2::DelayedAutoStartInfo);
    // The error must be read before any further SCM call: it is the code that the failed query
    // left behind, and only this one marks the level as unknown to Wine.
    if (delayed.empty() && subject.underWine && scm().lastError() == scm_error::InvalidLevel) {
        std::cout << "  KNOWN WINE DIFFERENCE: "
                     "QueryServiceConfig2W(SERVICE_CONFIG_DELAYED_AUTO_START_INFO) works on "
                     "Windows; Wine refuses it with error 124\n";
    } else if (CHECK(succeeded(!delayed.empty(),
                               "QueryServiceConfig2W(SERVICE_CONFIG_DELAYED_AUTO_START_INFO)"))) {
        CHECK_EQUAL(
            reinterpret_cast<const DelayedAutoStartRecord*>(delayed.data())->delayedAutostart, 1);
    }

    const auto failure = queryConfig2(service.get(), service_config2::FailureActions);
    if (failure.empty() && subject.underWine && scm().lastError() == scm_error::InvalidLevel) {
        std::cout
            << "  KNOWN WINE DIFFERENCE: QueryServiceConfig2W(SERVICE_CONFIG_FAILURE_ACTIONS) "
               "works on Windows; Wine refuses it with error 124\n";
        return;
    }
    // From here on the record is read, so an empty buffer has to end the case.
    REQUIRE(succeeded(!failure.empty(), "QueryServiceConfig2W(SERVICE_CONFIG_FAILURE_ACTIONS)"));
    const auto* actions = reinterpret_cast<const FailureActionsRecord*>(failure.data());
    CHECK_EQUAL(actions->resetPeriod, 86400U);
    // The loop below reads three actions through the pointer, so both the count and the pointer
    // are settled first.
    REQUIRE(actions->actionCount == 3 && actions->actions != nullptr);
    const std::uint32_t delays[] = {5000, 10000, 30000};
    // The order counts as much as the values, since the position of an action decides which
    // failure it answers.
    for (int i = 0; i < 3; ++i) {
        CHECK_EQUAL(actions->actions[i].type, ScActionRestart);
        CHECK_EQUAL(actions->actions[i].delay, delays[i]);
    }
}

// A handle carries only the rights it was opened with; the manager handle too.
void aHandleRefusesRightsItWasNotOpenedWith(const Subject& subject) {
    // Both handles are opened with as little as possible. The service handle may only ask for the
    // status, so each call below needs a right that it does not have.
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerConnect));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    ScopedScHandle service(scm(), scm().openService(manager.get(), ServiceName.c_str(),
                                                    scm_access::ServiceQueryStatus));
    REQUIRE(succeeded(service.get() != 0, "OpenServiceW"));
    ServiceStatusRecord status;
    std::uint32_t needed = 0;
    // 64 elements of 8 bytes make 512 bytes of room, and a real buffer is passed so that the size
    // query is not what the calls are about: they have to be refused for the missing right.
    std::uint64_t buffer[64] = {};
    DelayedAutoStartRecord delayed{0};

    expectFailure(subject, scm().startService(service.get()), scm_error::AccessDenied,
                  "StartServiceW", NoWineDifference);
    expectFailure(subject, scm().controlService(service.get(), service_control::Stop, &status),
                  scm_error::AccessDenied, "ControlService(STOP)", NoWineDifference);
    expectFailure(subject, scm().deleteService(service.get()), scm_error::AccessDenied,
                  "DeleteService", NoWineDifference);
    expectFailure(subject, scm().queryServiceConfig(service.get(), buffer, sizeof(buffer), &needed),
                  scm_error::AccessDenied, "QueryServiceConfigW", NoWineDifference);
    expectFailure(subject,
                  scm().queryServiceConfig2(service.get(), service_config2::Description, buffer,
                                            sizeof(buffer), &needed),
                  scm_error::AccessDenied, "QueryServiceConfig2W", NoWineDifference);
    expectFailure(
        subject,
        scm().changeServiceConfig2(service.get(), service_config2::DelayedAutoStartInfo, &delayed),
        scm_error::AccessDenied, "ChangeServiceConfig2W", NoWineDifference);

    // A name of its own keeps the attempt from failing as a duplicate, so the refusal can only
    // concern the right to create.
    const std::u16string other = u"TalvoraConformanceRights";
    const CreateServiceArgs args{
        other.c_str(),           other.c_str(),      scm_access::ServiceAllAccess,
        ServiceWin32OwnProcess,  ServiceDemandStart, ServiceErrorNormal,
        QuotedExecutable.c_str()};
    ScopedScHandle created(scm(), scm().createService(manager.get(), args));
    expectFailure(subject, created.get() != 0, scm_error::AccessDenied,
                  "CreateServiceW on a CONNECT handle", NoWineDifference);
    // A platform that wrongly created the service must not leave it behind for later cases or
    // runs.
    if (created) {
        scm().deleteService(created.get());
    }

    // This handle may list services but not connect, so even opening an existing service by its
    // correct name has to fail. The 0 below notes that Wine lets it through.
    ScopedScHandle enumerating(scm(), scm().openScManager(scm_access::ManagerEnumerateService));
    REQUIRE(succeeded(enumerating.get() != 0, "OpenSCManagerW(ENUMERATE_SERVICE)"));
    ScopedScHandle opened(scm(), scm().openService(enumerating.get(), ServiceName.c_str(),
                                                   scm_access::ServiceQueryStatus));
    expectFailure(subject, opened.get() != 0, scm_error::AccessDenied,
                  "OpenServiceW on a manager handle without CONNECT", 0);
}

// Service names and display names share one case-insensitive namespace.
void refusesDuplicateNamesWhateverTheirCase(const Subject& subject) {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerAllAccess));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    const std::u16string sameNameOtherCase = u"talvoraquorvel";
    const std::u16string other = u"TalvoraConformanceOther";
    const std::u16string displayOtherCase = u"TALVORA QUORVEL SERVICE";
    // One registration that must fail. The pointers lead to the strings declared above, which
    // outlive the table.
    struct Attempt {
        const char16_t* name;
        const char16_t* displayName;
        std::uint32_t expected;
        const char* what;
        std::uint32_t wineOutcome; // 0: Wine accepts the name
    };
    // The first attempt collides in the service name, the second in the display name, and the
    // third uses the existing service's name as its display name. Windows gives the first one a
    // different code from the other two.
    const Attempt attempts[] = {
        {sameNameOtherCase.c_str(), other.c_str(), scm_error::ServiceExists,
         "the name in other case", NoWineDifference},
        {other.c_str(), displayOtherCase.c_str(), scm_error::DuplicateServiceName,
         "another's display name", NoWineDifference},
        {other.c_str(), sameNameOtherCase.c_str(), scm_error::DuplicateServiceName,
         "another's service name as display name", 0},
    };
    for (const Attempt& attempt : attempts) {
        const CreateServiceArgs args{attempt.name,
                                     attempt.displayName,
                                     scm_access::ServiceAllAccess,
                                     ServiceWin32OwnProcess,
                                     ServiceDemandStart,
                                     ServiceErrorNormal,
                                     QuotedExecutable.c_str()};
        ScopedScHandle created(scm(), scm().createService(manager.get(), args));
        expectFailure(subject, created.get() != 0, attempt.expected, attempt.what,
                      attempt.wineOutcome);
        // The second and third attempt share one service name, so a leftover of the second would
        // turn the third's error into that of an existing service. Wine accepts the third, and its
        // service is removed here as well.
        if (created) {
            scm().deleteService(created.get());
        }
    }
    // Lookup ignores case too. What is read back still has the spelling of the registration, so
    // the case of the names is kept and only their comparison ignores it.
    ScopedScHandle opened(
        scm(), scm().openService(manager.get(), u"TALVORAQUORVEL", scm_access::ServiceQueryConfig));
    REQUIRE(succeeded(opened.get() != 0, "OpenServiceW in upper case"));
    const std::vector<std::uint64_t> buffer = queryConfig(opened.get());
    CHECK_EQUAL(text(reinterpret_cast<const ServiceConfigRecord*>(buffer.data())->displayName),
                toUtf8(DisplayName));
}

// A program that never connects to the SCM makes StartServiceW fail with 1053;
// the service then reads stopped.
void aProgramThatIsNoServiceFailsWith1053(const Subject& subject) {
    const std::string executable = "C:\\TalvoraConformance\\not-a-service.exe";
    const fs::path target = paths().toHost(executable);
    fs::create_directories(target.parent_path());
    // The registration itself must succeed, since Windows does not examine the program until it
    // starts it; the copy makes sure that there is one to start.
    fs::copy_file(subject.notAService, target, fs::copy_options::overwrite_existing);
    const std::u16string name = u"TalvoraConformanceNoService";
    const std::u16string binary = toUtf16('"' + executable + '"');
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerAllAccess));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    ScopedScHandle service(
        scm(), scm().createService(manager.get(),
                                   {name.c_str(), name.c_str(), scm_access::ServiceAllAccess,
                                    ServiceWin32OwnProcess, ServiceDemandStart, ServiceErrorNormal,
                                    binary.c_str()}));
    REQUIRE(succeeded(service.get() != 0, "CreateServiceW"));

    // StartServiceW waits for the new process to connect and gives up after a time limit, so this
    // call can take a while before it fails.
    CHECK(!scm().startService(service.get()));
    CHECK_EQUAL(scm().lastError(), scm_error::ServiceRequestTimeout);
    CHECK_EQUAL(statesUntil(service.get(), service_state::Stopped).back(), service_state::Stopped);

    CHECK(succeeded(scm().deleteService(service.get()), "DeleteService"));
    // Closes the last handle of this case, which lets the SCM carry out the deletion and frees the
    // name. The manager handle does not keep the service alive.
    service.reset();
    std::error_code ec;
    // Takes the error-code form, so a file that is still in use does not raise and fail a case
    // whose checks are done.
    fs::remove_all(target.parent_path(), ec);
}

// Deletion only marks the service while a handle is open: delete, start and
// create give 1072; once the last handle closes, the name is free (1060). A
// service of its own, whose program is no service, so that nothing can run.
void aServiceMarkedForDeletionRefusesUntilItsLastHandleCloses(const Subject& subject) {
    const std::string executable = "C:\\TalvoraConformance\\deleted.exe";
    const fs::path target = paths().toHost(executable);
    fs::create_directories(target.parent_path());
    fs::copy_file(subject.notAService, target, fs::copy_options::overwrite_existing);
    const std::u16string name = u"TalvoraConformanceDeleted";
    const std::u16string binary = toUtf16('"' + executable + '"');
    const CreateServiceArgs args{
        name.c_str(),           name.c_str(),       scm_access::ServiceAllAccess,
        ServiceWin32OwnProcess, ServiceDemandStart, ServiceErrorNormal,
        binary.c_str()};
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerAllAccess));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    {
        // This handle keeps the marked service in existence through the whole block; every refusal
        // below depends on it being open.
        ScopedScHandle held(scm(), scm().createService(manager.get(), args));
        REQUIRE(succeeded(held.get() != 0, "CreateServiceW"));
        {
            // The deletion goes through a second handle that is closed straight away, which shows
            // that closing just any handle does not complete it.
            ScopedScHandle deleting(
                scm(), scm().openService(manager.get(), name.c_str(), scm_access::Delete));
            REQUIRE(succeeded(deleting.get() != 0, "OpenServiceW(DELETE)"));
            REQUIRE(succeeded(scm().deleteService(deleting.get()), "DeleteService"));
        }
        expectFailure(subject, scm().deleteService(held.get()), scm_error::ServiceMarkedForDelete,
                      "DeleteService again", NoWineDifference);
        // Wine tries to start it (and then fails as for any program that is no service).
        expectFailure(subject, scm().startService(held.get()), scm_error::ServiceMarkedForDelete,
                      "StartServiceW of a deleted service", scm_error::ServiceRequestTimeout);
        // Wine still regards the service as existing and answers with that code, which is listed
        // as its outcome.
        ScopedScHandle created(scm(), scm().createService(manager.get(), args));
        expectFailure(subject, created.get() != 0, scm_error::ServiceMarkedForDelete,
                      "CreateServiceW of a deleted service", scm_error::ServiceExists);
    }
    // The removal follows the last close; give the SCM a moment to carry it out.
    std::uint32_t error = 0;
    // Polls because the removal is not promised to be complete when the last handle closes. After
    // ten seconds the loop gives up and the check below reports the last code.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        ScopedScHandle gone(
            scm(), scm().openService(manager.get(), name.c_str(), scm_access::ServiceQueryStatus));
        // 0 stands for a service that could still be opened. The handle closes at the end of each
        // round, so the polling itself does not hold the service for good.
        error = gone ? 0 : scm().lastError();
        if (error != scm_error::ServiceDoesNotExist) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } while (error != scm_error::ServiceDoesNotExist &&
             std::chrono::steady_clock::now() < deadline);
    CHECK_EQUAL(error, scm_error::ServiceDoesNotExist);
    std::error_code ec;
    fs::remove_all(target.parent_path(), ec);
}

// Changed or swapped entry files are refused, never read as another entry's value.
void refusesTamperedAndSwappedStoreEntries(const Subject& subject) {
    store().write("first", "premier secret");
    store().write("second", "second secret");
    std::vector<fs::path> files = filesIn(subject.storeFolder);
    // At least two and not exactly two, because an earlier case leaves its own entry in the
    // folder.
    REQUIRE(files.size() >= 2);
    fs::path first;
    fs::path second;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        // rfind with position 0 only matches at the start, so this tests for a prefix. The file
        // names begin with the key, whatever extension follows.
        if (name.rfind("first", 0) == 0) {
            first = file;
        } else if (name.rfind("second", 0) == 0) {
            second = file;
        }
    }
    REQUIRE(!first.empty() && !second.empty());

    const std::string firstBytes = readBytes(first);
    const std::string secondBytes = readBytes(second);
    // Both files are intact and properly sealed but lie under each other's name. Only a store that
    // ties the content to its key can refuse them; without that, reading "first" would give the
    // second secret.
    writeBytes(first, secondBytes);
    writeBytes(second, firstBytes);
    CHECK(readRefused("first"));
    CHECK(readRefused("second"));

    // One byte in the middle and the last one: for a file of 200 bytes these are positions 100 and
    // 199. Each round starts from the original bytes, so exactly one bit differs.
    for (const std::size_t position : {firstBytes.size() / 2, firstBytes.size() - 1}) {
        std::string tampered = firstBytes;
        tampered[position] = static_cast<char>(tampered[position] ^ 0x01);
        writeBytes(first, tampered);
        const bool refused = readRefused("first");
        if (!refused && subject.underWine) {
            std::cout << "  KNOWN WINE DIFFERENCE: Windows' DPAPI refuses a blob changed at byte "
                      << position << "; Wine's decrypts it\n";
            // Goes on with the other position, since Wine may accept a change at one place and
            // refuse it at another.
            continue;
        }
        CHECK(refused);
    }

    // With its own bytes back the entry must read again, which shows that the refusals came from
    // the changes and not from a store that had stopped reading this key.
    writeBytes(first, firstBytes);
    CHECK_EQUAL(store().read("first"), std::optional<std::string>("premier secret"));
    fs::remove(first);
    fs::remove(second);
}

// The atomic replace keeps the replaced file's security (ReplaceFileW), so a
// settings file that an administrator restricted stays restricted.
void theAtomicReplaceKeepsTheFileDacl(const Subject& subject) {
    // The callable is empty where files have no ACLs, so it has to be tested before its first use.
    if (!subject.setFileDacl) {
        std::cout << "  not applicable: the simulated machine's files have no ACLs\n";
        return;
    }
    // Placed beside the store folder and not in it, so the cases that count the store's files are
    // not disturbed.
    const fs::path file = subject.storeFolder.parent_path() / "talvora-winapi-dacl.json";
    paths().writeFileAtomically(file, "avant");
    // A protected DACL that inherits nothing: full access for SYSTEM and Administrators, read
    // access for Everyone. It differs from what a new file would get from its folder, so a replace
    // that lost it shows.
    const std::string restricted = "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;WD)";
    REQUIRE(subject.setFileDacl(file, restricted));
    // The DACL is read back before the replace, and the two readings are compared with each other:
    // the system may word a descriptor differently from the text it was given.
    const std::string before = subject.fileDacl(file);

    paths().writeFileAtomically(file, "après");

    const std::string after = subject.fileDacl(file);
    if (after != before && subject.underWine) {
        std::cout << "  KNOWN WINE DIFFERENCE: ReplaceFileW keeps the DACL on Windows; under Wine "
                     "it went from "
                  << before << " to " << after << '\n';
    } else {
        CHECK_EQUAL(after, before);
    }
    // Checked under Wine as well: the noted difference concerns the DACL only, and the new content
    // has to be in place either way.
    CHECK_EQUAL(readBytes(file), std::string("après"));
    std::error_code ec;
    fs::remove(file, ec);
}

// An update flushes each file it copied before it records the new version.
void flushesAWrittenFileAndRefusesAMissingOne(const Subject& subject) {
    const fs::path file = subject.storeFolder.parent_path() / "talvora-winapi-flush.bin";
    writeBytes(file, std::string(100000, 'f'));
    bool flushed = true;
    // The exception is caught here and not left to runSuite, so the content is still checked and
    // the file removed when flushing fails.
    try {
        paths().flushFile(file);
    } catch (const std::exception& error) {
        flushed = false;
        std::cout << "    " << error.what() << '\n';
    }
    CHECK(flushed);
    CHECK_EQUAL(readBytes(file), std::string(100000, 'f'));
    std::error_code ec;
    fs::remove(file, ec);

    std::string refusal;
    // The file has just been removed, so flushing it must raise with Windows' code 2, file not
    // found. If nothing is raised the text stays empty and the check fails.
    try {
        paths().flushFile(file);
    } catch (const std::exception& error) {
        refusal = error.what();
    }
    CHECK(refusal.find("(code 2)") != std::string::npos);
}

// Whether the descriptor grants full control to SYSTEM and Administrators,
// to nobody else, and inherits nothing; what is wrong otherwise.
std::string administratorsOnlyFault(const std::string& dacl, bool handedDown) {
    // The result is empty when the DACL is as required, and otherwise a sentence that can be
    // printed. For D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;WD) the first two entries are accepted and
    // the third ends the loop, as it also grants something to Everyone.
    const std::optional<security::Descriptor> descriptor = security::parse(dacl);
    if (!descriptor) {
        return "unreadable descriptor " + dacl;
    }
    if (!descriptor->isProtected) {
        return dacl + " inherits from its folder";
    }
    bool system = false;
    bool administrators = false;
    for (const security::Ace& ace : descriptor->aces) {
        // Only the exact mask of full access counts. SYSTEM or Administrators with less fall
        // through to the last branch and are reported as an unexpected grant.
        const bool full = ace.allows && ace.mask == security::rights::FileAllAccess;
        // Each entry must agree with what is asked: on a folder they have to pass on to new files,
        // on a single file they must not be marked to do so.
        if (ace.inheritable != handedDown) {
            return dacl + (handedDown ? " hands nothing down" : " hands its entries down");
        }
        if (ace.sid == security::System && full) {
            system = true;
        } else if (ace.sid == security::Administrators && full) {
            // An entry that denies is passed over, as it gives nobody anything.
            administrators = true;
        } else if (ace.allows) {
            return dacl + " also grants " + ace.sid;
        }
    }
    return system && administrators ? std::string() : dacl + " misses SYSTEM or Administrators";
}

// Wine keeps no DACL of its own for a file: it writes what the Unix
// permissions can say (the owner, Everyone) and reads that back.
void expectAdministratorsOnly(const Subject& subject, const std::filesystem::path& entry,
                              bool handedDown) {
    // The DACL is judged first and Wine considered second, so a correct DACL under Wine passes as
    // on Windows.
    const std::string fault = administratorsOnlyFault(subject.fileDacl(entry), handedDown);
    if (!fault.empty() && subject.underWine) {
        std::cout << "  KNOWN WINE DIFFERENCE: Windows keeps the DACL given to "
                  << entry.filename().string() << "; Wine keeps Unix permissions and reads back "
                  << subject.fileDacl(entry) << '\n';
        return;
    }
    if (!CHECK(fault.empty())) {
        std::cout << "    " << fault << '\n';
    }
}

// The same user's non-elevated token may not be given the rights; under Wine
// the entry's DACL is not the one given (above), so only the answer that the
// given DACL would have is checked there.
void expectNonElevatedRefused(const Subject& subject, const std::filesystem::path& entry,
                              std::uint32_t rights, std::string_view givenDacl) {
    if (subject.underWine && subject.nonElevatedGranted(entry, rights)) {
        // The constants hold a DACL only, while an access check needs a descriptor with owner and
        // group, so Administrators are put in front as both. The last argument asks for the answer
        // to the non-elevated token.
        CHECK(!subject.accessCheck("O:BAG:BA" + std::string(givenDacl), rights, true));
        return;
    }
    CHECK(!subject.nonElevatedGranted(entry, rights));
}

// Gives the text of the exception, or an empty string when the operation succeeds. A search for a
// code such as "(code 2)" then fails in both wrong cases: no failure at all, or one with another
// code.
std::string failureText(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// What UAC's filtered token holds: Administrators for denial only, so a DACL
// of SYSTEM and Administrators alone refuses it what it grants the elevated one.
void administratorsForDenialOnlyGetNothing(const Subject& subject) {
    const std::string file = "O:BAG:BA" + std::string(security::AdministratorsOnlyFileDacl);
    const std::string folder = "O:BAG:BA" + std::string(security::AdministratorsOnlyFolderDacl);
    // Reading and writing data, changing the DACL and deleting are asked one at a time, so a
    // single right that slips through is not hidden by the refusal of the others.
    const std::uint32_t rights[] = {security::rights::ReadData, security::rights::WriteData,
                                    security::rights::WriteDac, security::rights::Delete};
    for (const std::uint32_t right : rights) {
        // Without elevation there is no token holding Administrators in full, so what the DACL
        // grants can only be confirmed when the suite runs elevated. The refusals below are
        // checked in both situations.
        if (subject.elevated) {
            CHECK(subject.accessCheck(file, right, false));
            CHECK(subject.accessCheck(folder, right, false));
        }
        CHECK(!subject.accessCheck(file, right, true));
        CHECK(!subject.accessCheck(folder, right, true));
    }
    // The counterpart to the refusals: a DACL that lets Users read must admit the same filtered
    // token. Without it, an access check that refused everything would pass this case.
    CHECK(subject.accessCheck("O:BAG:BAD:(A;;FR;;;BU)", security::rights::ReadData, true));
}

// A file that holds passwords is closed to everyone but SYSTEM and
// Administrators from its first protected write on, whatever rights it had,
// and stays so when it is replaced again.
void writesAProtectedFileThatOnlySystemAndAdministratorsOpen(const Subject& subject) {
    const std::string_view given = security::AdministratorsOnlyFileDacl;
    const fs::path folder = paths().toHost(paths().tempFolder()) / "talvora-winapi-protected";
    std::error_code ec;
    // Clears what an interrupted run may have left, since the case counts the files in this folder
    // at its end.
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    const fs::path file = folder / "appsettings.json";
    paths().writeFileAtomically(file, "{\"ouvert\":1}");
    // The file starts out readable for Users and Everyone. The next check confirms that the
    // non-elevated token really can read it, so that the refusal after the protected write means
    // something.
    REQUIRE(subject.setFileDacl(file, "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)(A;;FR;;;WD)"));
    CHECK(subject.nonElevatedGranted(file, security::rights::ReadData));

    paths().writeProtectedFileAtomically(file, "secret 1");
    expectAdministratorsOnly(subject, file, false);
    expectNonElevatedRefused(subject, file, security::rights::ReadData, given);
    expectNonElevatedRefused(subject, file, security::rights::WriteData, given);

    // The second write replaces a file that is already protected, another path than the first one,
    // which had to tighten an open file.
    paths().writeProtectedFileAtomically(file, "secret 2");
    expectAdministratorsOnly(subject, file, false);
    CHECK_EQUAL(paths().readFile(file), std::string("secret 2"));

    // Here no file exists beforehand, so the protection cannot come from a replaced one and has to
    // be set on the new file itself.
    const fs::path fresh = folder / "nouveau.json";
    paths().writeProtectedFileAtomically(fresh, "secret 3");
    expectAdministratorsOnly(subject, fresh, false);
    expectNonElevatedRefused(subject, fresh, security::rights::ReadData, given);

    // An existing file written in the ordinary way is closed afterwards by protectFile, without
    // its content being written again.
    const fs::path plain = folder / "copie.json";
    paths().writeFileAtomically(plain, "secret 4");
    paths().protectFile(plain);
    expectAdministratorsOnly(subject, plain, false);
    // appsettings.json, nouveau.json and copie.json make three; a fourth would be a temporary file
    // left over from one of the writes.
    CHECK_EQUAL(filesIn(folder).size(), std::size_t{3});
    fs::remove_all(folder, ec);
}

// Elevated, the private work folder admits SYSTEM and Administrators alone,
// and hands that down to what is created in it: the same user's non-elevated
// processes may not plant a DLL beside an installer run from there.
void theElevatedPrivateFolderAdmitsSystemAndAdministratorsAlone(const Subject& subject) {
    if (!subject.elevated) {
        std::cout << "  not applicable: the suite does not run elevated\n";
        return;
    }
    const std::string_view given = security::AdministratorsOnlyFolderDacl;
    // The folder is returned as a Windows path. The checks work on host paths, so it is mapped
    // once and both forms are kept.
    const std::string folder = createPrivateFolder(paths().tempFolder());
    const fs::path host = paths().toHost(folder);
    // The entries must be inheritable here, unlike those on a single file: that is what protects
    // files created in the folder later.
    expectAdministratorsOnly(subject, host, true);
    expectNonElevatedRefused(subject, host, security::rights::WriteData, given);
    expectNonElevatedRefused(subject, host, security::rights::ReadData, given);

    // An actual attempt to create a file, beside the computed rights above: it shows the refusal
    // as a process of the same user would meet it.
    const bool planted = subject.nonElevatedCreates(host / "version.dll");
    if (planted && subject.underWine) {
        std::cout << "  KNOWN WINE DIFFERENCE: Windows refuses the file to the non-elevated token; "
                     "under Wine the folder keeps no DACL of its own and admits the user\n";
    } else {
        CHECK(!planted);
    }
    {
        // The block closes the exclusive file before its DACL is read and its rights are tested.
        // Two bytes are enough, as the file is never run.
        ExclusiveFile installer(folder + "\\Objets100c_1100.exe");
        installer.write("MZ", 2);
    }
    const fs::path installer = host / "Objets100c_1100.exe";
    const std::optional<security::Descriptor> inherited =
        security::parse(subject.fileDacl(installer));
    REQUIRE(inherited.has_value());
    // The installer got no DACL of its own here, so whatever it has came from the folder. The
    // predicate leaves out SYSTEM and Administrators, and the rights of all others must come to 0.
    const std::uint32_t forOthers = security::granted(*inherited, [](const std::string& sid) {
        return sid != security::System && sid != security::Administrators;
    });
    if (forOthers != 0 && subject.underWine) {
        std::cout << "  KNOWN WINE DIFFERENCE: a file created in the folder inherits its DACL on "
                     "Windows; under Wine it reads back "
                  << subject.fileDacl(installer) << '\n';
    } else {
        CHECK_EQUAL(forOthers, 0U);
    }
    expectNonElevatedRefused(subject, installer, security::rights::WriteData,
                             security::AdministratorsOnlyFileDacl);
    // Runs after the last look at the installer, whose file goes with the folder. The check that
    // follows shows that the restrictive DACL does not keep the owner process from tidying up.
    removeFolderTree(folder);
    std::error_code ec;
    CHECK(!fs::exists(host, ec));
}

// The update's own file steps go through the platform, with Windows' codes.
void renamesCopiesAndRemovesWithWindowsCodes(const Subject&) {
    const fs::path base = paths().toHost(paths().tempFolder()) / "talvora-winapi-files";
    std::error_code ec;
    // Starts from nothing: a folder left by an earlier run would change the codes that the renames
    // and copies below have to give.
    fs::remove_all(base, ec);
    paths().createDirectories(base / "api" / "data");
    writeBytes(base / "api" / "data" / "cles.db", "clés");
    writeBytes(base / "api" / "lecture-seule.txt", "figé");
    // Windows refuses to delete a file marked read-only in the ordinary way, so this file makes
    // removeAll prove that it copes with one inside the tree.
    fs::permissions(base / "api" / "lecture-seule.txt", fs::perms::owner_write,
                    fs::perm_options::remove);
    paths().createDirectories(base / "occupe");

    paths().rename(base / "api", base / "api.backup");
    CHECK(!fs::exists(base / "api", ec));
    CHECK_EQUAL(readBytes(base / "api.backup" / "data" / "cles.db"), std::string("clés"));
    // The target folder exists, and a rename must not replace it or move into it: Windows answers
    // 183, already exists. The source has to survive, since the following steps read from it.
    CHECK(failureText([&] {
              paths().rename(base / "api.backup", base / "occupe");
          }).find("(code 183)") != std::string::npos);
    CHECK(failureText([&] {
              paths().rename(base / "absent", base / "ailleurs");
          }).find("(code 2)") != std::string::npos);

    paths().copyFile(base / "api.backup" / "data" / "cles.db", base / "copie.db");
    CHECK_EQUAL(readBytes(base / "copie.db"), std::string("clés"));
    writeBytes(base / "autre.db", "autre");
    // A copy onto an existing file replaces it, unlike the rename onto an existing folder above.
    paths().copyFile(base / "autre.db", base / "copie.db");
    CHECK_EQUAL(readBytes(base / "copie.db"), std::string("autre"));
    CHECK(failureText([&] {
              paths().copyFile(base / "absent.db", base / "x.db");
          }).find("(code 2)") != std::string::npos);
    CHECK(failureText([&] { paths().readFile(base / "absent.db"); }).find("(code 2)") !=
          std::string::npos);

    paths().removeAll(base / "api.backup");
    CHECK(!fs::exists(base / "api.backup", ec));
    // Removing what is already gone must not raise, so a cleanup can be repeated. An exception
    // here would end the case as a failure.
    paths().removeAll(base / "api.backup");
    paths().removeAll(base);
    CHECK(!fs::exists(base, ec));
}

void readsTheProductVersionFromTheResource(const Subject&) {
    // Compared as optionals, so a program without a version resource fails the check as well, and
    // is printed as having nothing.
    CHECK_EQUAL(machine().productVersion(),
                std::optional<std::string>(CONFORMANCE_PRODUCT_VERSION));
}

// What PowerShell reads back from a single-quoted literal without typographic
// quotes: a doubled ' counts once.
std::string unquotePowershell(const std::string& literal) {
    std::string value;
    // The bounds leave out the outer quotes. For 'O''B' the loop takes O, then a quote and skips
    // its double, then B, which gives O'B.
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        value += literal[i];
        if (literal[i] == '\'') {
            ++i;
        }
    }
    return value;
}

void quotesTheElevatedRestartCommandForPowershell(const Subject&) {
    struct Case {
        std::string path;
        std::string quoted;
    };
    // Inside single quotes PowerShell expands neither $env: nor a backtick, so these stay as they
    // are. It also takes the typographic quote U+2019 for a quote, hence its doubling. The
    // literals are split around the escapes because the a of "app" would otherwise be read as
    // another hex digit. In the last case two quotes double to four, and the outer pair makes six.
    const Case cases[] = {
        {"C:\\Program Files\\Talvora\\TalvoraManager.exe",
         "'C:\\Program Files\\Talvora\\TalvoraManager.exe'"},
        {"C:\\Users\\O'Brien\\TalvoraManager.exe", "'C:\\Users\\O''Brien\\TalvoraManager.exe'"},
        {"C:\\Apps\\$env:TEMP\\`n\\T.exe", "'C:\\Apps\\$env:TEMP\\`n\\T.exe'"},
        {"C:\\l"
         "\xe2\x80\x99"
         "app\\T.exe",
         "'C:\\l"
         "\xe2\x80\x99\xe2\x80\x99"
         "app\\T.exe'"},
        {"''", "''''''"},
    };
    for (const Case& c : cases) {
        CHECK_EQUAL(powershellSingleQuoted(c.path), c.quoted);
    }
    const std::string executable = machine().executablePath();
    // The real path of the running program must be absolute with a drive letter. The size is
    // tested first, so the indexes that follow stay within the string.
    CHECK(executable.size() > 3 && executable[1] == ':' && executable[2] == '\\');
    CHECK_EQUAL(unquotePowershell(powershellSingleQuoted(executable)), executable);
}

// Returns 0 both when the query fails and when the service has no process, as when it is stopped.
// On a failed query *state keeps its earlier value, so callers initialise it.
std::uint32_t processOf(ScHandle service, std::uint32_t* state = nullptr) {
    ServiceStatusProcessRecord status;
    if (!scm().queryServiceStatusProcess(service, &status)) {
        return 0;
    }
    if (state) {
        *state = status.currentState;
    }
    return status.processId;
}

// One record of a ReadEventLogW buffer, as far as the suite needs it.
struct LoggedEvent {
    std::uint32_t timeGenerated = 0;
    std::uint32_t eventId = 0;
    std::string source;
    std::vector<std::string> strings;
};

// Puts each unit together from two bytes, low byte first, so the text needs no alignment within
// the record. It ends at the terminator or at the record's end, so an unterminated string is not
// read beyond it.
std::string utf16At(const std::uint8_t* record, std::size_t offset, std::size_t end) {
    std::u16string text;
    for (; offset + 1 < end; offset += 2) {
        const auto unit = char16_t(record[offset] | (record[offset + 1] << 8));
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return toUtf8(text);
}

// Gives the offset just behind the terminator: a text of two characters at 10 has its terminator
// at 14, so the next one starts at 16. Without a terminator the result lies beyond the end, and
// the loop in eventsIn stops there.
std::size_t afterUtf16(const std::uint8_t* record, std::size_t offset, std::size_t end) {
    while (offset + 1 < end && (record[offset] | record[offset + 1]) != 0) {
        offset += 2;
    }
    return offset + 2;
}

std::vector<LoggedEvent> eventsIn(const std::vector<std::uint8_t>& buffer, std::uint32_t bytes) {
    std::vector<LoggedEvent> events;
    for (std::size_t at = 0; at + sizeof(EventLogRecordHeader) <= bytes;) {
        EventLogRecordHeader header;
        // Copied out of the byte buffer, so the header can be read without assuming anything about
        // the alignment of the record.
        std::memcpy(&header, buffer.data() + at, sizeof header);
        // A length smaller than the header would keep the loop from advancing properly, and one
        // past the bytes read would lead outside the data. Either one ends the walk with the
        // events found so far.
        if (header.length < sizeof header || at + header.length > bytes) {
            break;
        }
        const std::uint8_t* record = buffer.data() + at;
        LoggedEvent event;
        event.timeGenerated = header.timeGenerated;
        // The low 16 bits are the number that the Event Viewer shows; severity and facility lie
        // above them. 0xC0001B77, for example, becomes 0x1B77, which is 7031.
        event.eventId = header.eventId & 0xFFFF;
        // The source name follows the fixed header directly, while the message strings start at an
        // offset of their own.
        event.source = utf16At(record, sizeof header, header.length);
        std::size_t offset = header.stringOffset;
        for (std::uint16_t i = 0; i < header.numStrings && offset < header.length; ++i) {
            event.strings.push_back(utf16At(record, offset, header.length));
            offset = afterUtf16(record, offset, header.length);
        }
        events.push_back(std::move(event));
        at += header.length;
    }
    return events;
}

// The System log's records, newest first, back to `since` (seconds since 1970).
std::vector<LoggedEvent> systemEventsSince(std::uint32_t since) {
    std::vector<LoggedEvent> events;
    ScopedEventLog log(eventLog(), eventLog().openEventLog(u"System"));
    if (!log) {
        return events;
    }
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        std::uint32_t read = 0;
        std::uint32_t needed = 0;
        if (!eventLog().readEventLog(log.get(),
                                     event_log_read::Sequential | event_log_read::Backwards, 0,
                                     buffer.data(), std::uint32_t(buffer.size()), &read, &needed)) {
            // The next record is larger than the buffer. Nothing was consumed, so the same read is
            // repeated with the size that the call asked for.
            if (eventLog().lastError() == event_log_error::InsufficientBuffer) {
                buffer.resize(needed);
                continue;
            }
            // The end of the log arrives here too, as a failed read, so everything gathered up to
            // then is a complete answer.
            return events;
        }
        for (LoggedEvent& event : eventsIn(buffer, read)) {
            // Records come newest first, so the first one older than the limit means that all the
            // remaining ones are older too, and the rest of the log need not be read.
            if (event.timeGenerated < since) {
                return events;
            }
            events.push_back(std::move(event));
        }
    }
}

// The same scale as timeGenerated in an event record: whole seconds since 1970 in 32 bits.
std::uint32_t secondsNow() {
    return std::uint32_t(std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
}

// A service whose process ends without reporting stopped is restarted by its
// recovery action, under a new process id, and the SCM writes 7031 to the
// System log with the service's display name and the failure's number.
void aCrashedServiceIsRestartedAndTheSystemLogSaysSo(const Subject& subject) {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerConnect));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    ScopedScHandle service(scm(),
                           scm().openService(manager.get(), ServiceName.c_str(),
                                             scm_access::ServiceStart | scm_access::ServiceStop |
                                                 scm_access::ServiceQueryStatus |
                                                 scm_access::ServiceChangeConfig));
    REQUIRE(succeeded(service.get() != 0, "OpenServiceW"));
    // A single restart after one second replaces the installation's actions, whose first delay is
    // five seconds. They are put back at the end of the case.
    ScActionRecord quickRestart{ScActionRestart, 1000};
    FailureActionsRecord failureInfo{86400, nullptr, nullptr, 1, &quickRestart};
    REQUIRE(succeeded(
        scm().changeServiceConfig2(service.get(), service_config2::FailureActions, &failureInfo),
        "ChangeServiceConfig2W(SERVICE_CONFIG_FAILURE_ACTIONS)"));
    // A stopped service has no process. Were it still running from an earlier case, the start
    // below would fail.
    CHECK_EQUAL(processOf(service.get()), 0U);
    REQUIRE(succeeded(scm().startService(service.get()), "StartServiceW"));
    REQUIRE(statesUntil(service.get(), service_state::Running).back() == service_state::Running);
    const std::uint32_t crashed = processOf(service.get());
    REQUIRE(crashed != 0);
    // Event times are whole seconds, so two seconds of slack keep the crash inside the range: with
    // the clock at 100 the search goes back to 98.
    const std::uint32_t before = secondsNow() - 2;

    REQUIRE(subject.killProcess(crashed));

    std::uint32_t state = 0;
    std::uint32_t restarted = crashed;
    // Wine never notices; ten seconds tell it.
    const auto deadline = std::chrono::steady_clock::now() +
                          (subject.underWine ? std::chrono::seconds(10) : StateChangeLimit);
    // Between the crash and the restart the id is 0, and after it the service is pending for a
    // while. The loop ends only when a new process exists and the service runs.
    while (std::chrono::steady_clock::now() < deadline &&
           (restarted == crashed || restarted == 0 || state != service_state::Running)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        restarted = processOf(service.get(), &state);
    }
    const bool wineMissedTheCrash = subject.underWine && restarted == crashed;
    if (wineMissedTheCrash) {
        std::cout << "  KNOWN WINE DIFFERENCE: Windows notices the crash and restarts the service "
                     "through its recovery actions; Wine's service manager still reads it "
                     "running with the ended process's id\n";
    } else {
        CHECK_EQUAL(state, service_state::Running);
        CHECK(restarted != crashed && restarted != 0);
    }

    // Points into the vector below and is only used while that vector lives.
    const LoggedEvent* crash = nullptr;
    const std::vector<LoggedEvent> events = systemEventsSince(before);
    for (const LoggedEvent& event : events) {
        // 7034 is what the SCM writes when a service ends unexpectedly and no recovery action
        // follows. Accepting it in the search makes the check below report 7034 against 7031,
        // which says more than a missing event.
        if (event.source == "Service Control Manager" &&
            (event.eventId == 7031 || event.eventId == 7034) && !event.strings.empty() &&
            event.strings[0] == toUtf8(DisplayName)) {
            crash = &event;
            break;
        }
    }
    if (!crash && subject.underWine) {
        std::cout << "  KNOWN WINE DIFFERENCE: Windows' System log holds the SCM's 7031 for the "
                     "crash; Wine's event log gives back no record ("
                  << events.size() << " read)\n";
    } else if (CHECK(crash != nullptr)) {
        CHECK_EQUAL(crash->eventId, 7031U);
        // The second string is the number of failures so far, and this is the first crash of the
        // service in the run.
        CHECK(crash->strings.size() >= 2 && crash->strings[1] == "1");
    }

    ServiceStatusRecord status;
    // When Wine has missed the crash, the id still belongs to a process that has ended, so there
    // is nothing that could answer a stop.
    if (!wineMissedTheCrash && processOf(service.get()) != 0) {
        scm().controlService(service.get(), service_control::Stop, &status);
        statesUntil(service.get(), service_state::Stopped);
        CHECK_EQUAL(processOf(service.get()), 0U);
    }
    ScActionRecord actions[] = {
        {ScActionRestart, 5000}, {ScActionRestart, 10000}, {ScActionRestart, 30000}};
    FailureActionsRecord installation{86400, nullptr, nullptr, 3, actions};
    // Restored whether or not the crash was noticed, so a later case finds the recovery actions
    // that the installation set.
    CHECK(succeeded(
        scm().changeServiceConfig2(service.get(), service_config2::FailureActions, &installation),
        "ChangeServiceConfig2W(SERVICE_CONFIG_FAILURE_ACTIONS)"));
}

// ReadEventLogW's size protocol: a buffer too small for the next record
// fails with 122 and the size it needs; that size then reads it whole.
void readsTheSystemLogWithItsSizeProtocol(const Subject& subject) {
    ScopedEventLog log(eventLog(), eventLog().openEventLog(u"System"));
    REQUIRE(log.get() != 0);
    // Eight bytes cannot hold even a record's header, so the first read has to fail whatever the
    // newest record is.
    std::uint8_t tiny[8];
    std::uint32_t read = 0;
    std::uint32_t needed = 0;
    const std::uint32_t backwards = event_log_read::Sequential | event_log_read::Backwards;
    const bool result =
        eventLog().readEventLog(log.get(), backwards, 0, tiny, sizeof tiny, &read, &needed);
    if (!result && subject.underWine && eventLog().lastError() == event_log_error::HandleEof) {
        std::cout << "  KNOWN WINE DIFFERENCE: Windows' System log always holds records; Wine's "
                     "ReadEventLogW answers 38 (end of the log) at once\n";
        return;
    }
    REQUIRE(!result);
    CHECK_EQUAL(eventLog().lastError(), event_log_error::InsufficientBuffer);
    // The size must cover a header and some content. It is checked before the buffer is made from
    // it and a header copied out of that buffer.
    REQUIRE(needed > sizeof(EventLogRecordHeader));
    std::vector<std::uint8_t> buffer(needed);
    REQUIRE(
        eventLog().readEventLog(log.get(), backwards, 0, buffer.data(), needed, &read, &needed));
    // The buffer has exactly the size asked for, so it holds one whole record and no room is left
    // for a second.
    CHECK_EQUAL(read, std::uint32_t(buffer.size()));
    EventLogRecordHeader header;
    std::memcpy(&header, buffer.data(), sizeof header);
    CHECK_EQUAL(header.reserved, EventLogRecordSignature);
    CHECK_EQUAL(header.length, read);
    // A record repeats its length in its last four bytes, which is what allows reading the log
    // backwards. For a record of 200 bytes these are bytes 196 to 199.
    std::uint32_t trailing = 0;
    std::memcpy(&trailing, buffer.data() + read - sizeof trailing, sizeof trailing);
    CHECK_EQUAL(trailing, read);
}

// What the diagnostic report says of the machine: its Windows and the
// user's Desktop, where the report goes.
void tellsTheWindowsVersionAndTheDesktop(const Subject&) {
    const WindowsVersion version = machine().windowsVersion();
    // Windows versions from Vista on have a major number of 6 or more.
    CHECK(version.major >= 6);
    CHECK(version.build > 0);
    CHECK(!version.productName.empty());
    const std::string desktop = paths().desktopFolder();
    CHECK(desktop.size() > 3 && desktop[1] == ':' && desktop[2] == '\\');
    // "\Desktop" has eight characters; the size is tested first so that the subtraction cannot
    // wrap below zero.
    CHECK(desktop.size() > 8 && desktop.substr(desktop.size() - 8) == "\\Desktop");
}

// Leaves no service and no executable behind, whatever state the cases stopped in.
void removeTheService() {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerAllAccess));
    ScopedScHandle service(
        scm(), scm().openService(manager.get(), ServiceName.c_str(), scm_access::ServiceAllAccess));
    // The results are not checked, because the service may be in any state: stopping one that is
    // stopped already just fails, and the wait then ends at its first poll.
    if (service) {
        ServiceStatusRecord status;
        scm().controlService(service.get(), service_control::Stop, &status);
        statesUntil(service.get(), service_state::Stopped);
        scm().deleteService(service.get());
    }
    std::error_code ec;
    // Comes after the stop, since Windows does not delete the file of a running program.
    fs::remove(paths().toHost(Executable), ec);
}

// The suite registers, starts and deletes the real service name and writes its
// executable: on a machine where the API is installed it would break it.
bool machineIsFreeOfTheService() {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerConnect));
    ScopedScHandle service(scm(), scm().openService(manager.get(), ServiceName.c_str(),
                                                    scm_access::ServiceQueryStatus));
    std::error_code ec;
    // Looks for both, as an executable can be present without its registration, and the first case
    // would overwrite it.
    return !service && !fs::exists(paths().toHost(Executable), ec);
}

} // namespace

int runSuite(const Subject& subject) {
    // This must come before anything else, and it returns without the cleanup at the end:
    // removeTheService would delete a service that this run did not create.
    if (!machineIsFreeOfTheService()) {
        std::cout << "TalvoraQuorvel or its executable is already on this machine; the suite runs "
                     "only where "
                     "they are not\n";
        return 1;
    }
    // Beyond the first registration, some neighbours depend on each other. The recovery settings
    // are read before the crash case alters them, the start and stop case leaves the service
    // stopped for it, and the first store case expects a folder that holds no other entry. New
    // cases have to be placed with this in mind.
    const std::pair<const char*, std::function<void(const Subject&)>> cases[] = {
        {"registers the stand-in service as the installation does",
         registersTheStandInServiceAsTheInstallationDoes},
        {"reads the registered configuration back", readsTheRegisteredConfigurationBack},
        {"reads the description, delayed start and recovery back",
         readsTheDescriptionDelayedStartAndRecoveryBack},
        {"starts and stops the stand-in service", startsAndStopsTheStandInService},
        {"a crashed service is restarted and the System log says so",
         aCrashedServiceIsRestartedAndTheSystemLogSaysSo},
        {"reads the System log with its size protocol", readsTheSystemLogWithItsSizeProtocol},
        {"tells the Windows version and the Desktop", tellsTheWindowsVersionAndTheDesktop},
        {"a handle refuses rights it was not opened with", aHandleRefusesRightsItWasNotOpenedWith},
        {"refuses duplicate names whatever their case", refusesDuplicateNamesWhateverTheirCase},
        {"a program that is no service fails with 1053", aProgramThatIsNoServiceFailsWith1053},
        {"opening a missing service gives 1060", openingAMissingServiceGives1060},
        {"a service marked for deletion refuses until its last handle closes",
         aServiceMarkedForDeletionRefusesUntilItsLastHandleCloses},
        {"deletes and creates the service again", deletesAndCreatesTheServiceAgain},
        {"keeps secrets through the store", keepsSecretsThroughTheStore},
        {"tells a damaged entry from one that cannot be opened",
         tellsADamagedEntryFromOneThatCannotBeOpened},
        {"refuses tampered and swapped store entries", refusesTamperedAndSwappedStoreEntries},
        {"the atomic replace keeps the file's DACL", theAtomicReplaceKeepsTheFileDacl},
        {"flushes a written file and refuses a missing one",
         flushesAWrittenFileAndRefusesAMissingOne},
        {"Administrators for denial only get nothing", administratorsForDenialOnlyGetNothing},
        {"writes a protected file that only SYSTEM and Administrators open",
         writesAProtectedFileThatOnlySystemAndAdministratorsOpen},
        {"the elevated private folder admits SYSTEM and Administrators alone",
         theElevatedPrivateFolderAdmitsSystemAndAdministratorsAlone},
        {"renames, copies and removes with Windows' codes",
         renamesCopiesAndRemovesWithWindowsCodes},
        {"reads the product version from the resource", readsTheProductVersionFromTheResource},
        {"quotes the elevated restart command for PowerShell",
         quotesTheElevatedRestartCommandForPowershell},
    };
    int failedCases = 0;
    for (const auto& [name, run] : cases) {
        // The counter runs through the whole suite, so a case is judged by its growth: with 3
        // before and 5 after, this case failed by two checks and counts once.
        const int failuresBefore = failureCount();
        std::cout << name << '\n';
        try {
            run(subject);
        } catch (const CaseAborted&) {
        } catch (const std::exception& error) {
            // An exception has not been counted by any check, so it is added here; otherwise the
            // case would pass as soon as its earlier checks had.
            ++failureCount();
            std::cout << "  FAIL raised: " << error.what() << '\n';
        }
        const bool passed = failureCount() == failuresBefore;
        failedCases += passed ? 0 : 1;
        std::cout << (passed ? "  ok\n" : "  FAILED\n");
    }
    // Runs after every case has been tried, whether it passed, was aborted or raised, as the loop
    // catches those endings.
    removeTheService();
    std::cout << (failedCases == 0 ? "All cases passed\n"
                                   : std::to_string(failedCases) + " case(s) failed\n");
    // The exit code only tells success from failure, and 1 also stands for a machine that was
    // refused at the start; the printed text tells them apart.
    return failedCases == 0 ? 0 : 1;
}

} // namespace conformance
