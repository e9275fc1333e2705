#include "conformance_suite.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "conformance_check.h"
#include "conformance_version.h"
#include "platform/platform.h"
#include "platform/powershell_quote.h"
#include "platform/utf.h"

namespace fs = std::filesystem;
using namespace platform;

namespace conformance {

int& failureCount() {
    static int count = 0;
    return count;
}

namespace {

// What the installation registers.
const std::u16string ServiceName = u"TalvoraQuorvel";
const std::u16string DisplayName = u"Talvora Quorvel Service";
const std::string Executable = "C:\\Program Files (x86)\\talvora\\talvora-api\\Quorvel.exe";
const std::u16string QuotedExecutable = toUtf16('"' + Executable + '"');

// The stand-in service holds each pending state for a second; a state change
// is awaited at most this long, in real time.
constexpr auto StateChangeLimit = std::chrono::seconds(30);

CreateServiceArgs installationArgs() {
    return {ServiceName.c_str(), DisplayName.c_str(), scm_access::ServiceAllAccess, ServiceWin32OwnProcess,
            ServiceDemandStart, ServiceErrorNormal, QuotedExecutable.c_str()};
}

std::uint32_t currentState(ScHandle service) {
    ServiceStatusRecord status;
    return scm().queryServiceStatus(service, &status) ? status.currentState : 0;
}

// Polls the state until it is `until`; returns every distinct state seen on the way.
std::vector<std::uint32_t> statesUntil(ScHandle service, std::uint32_t until) {
    std::vector<std::uint32_t> seen;
    const auto deadline = std::chrono::steady_clock::now() + StateChangeLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::uint32_t state = currentState(service);
        if (seen.empty() || seen.back() != state) {
            seen.push_back(state);
        }
        if (state == until) {
            break;
        }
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

std::string text(const char16_t* value) { return value ? toUtf8(value) : std::string("(null)"); }

// Reports the SCM's error for a call that should have succeeded.
bool succeeded(bool result, const char* call) {
    if (!result) {
        std::cout << "    " << call << " failed with error " << scm().lastError() << '\n';
    }
    return result;
}

// Windows accepts the call; Wine is known to refuse it with wineError. Under
// Wine that refusal is reported as a known difference; any other outcome is
// judged as on Windows.
void expectSuccessOrKnownWineDifference(const Subject& subject, bool result, std::uint32_t wineError,
                                        const char* call) {
    if (!result && subject.underWine && scm().lastError() == wineError) {
        std::cout << "  KNOWN WINE DIFFERENCE: " << call << " succeeds on Windows; Wine refuses it with error "
                  << scm().lastError() << '\n';
        return;
    }
    CHECK(succeeded(result, call));
}

// QueryServiceConfigW's two calls: the size, then the record and its strings,
// in a buffer aligned for the record.
std::vector<std::uint64_t> queryConfig(ScHandle service) {
    std::uint32_t needed = 0;
    CHECK(!scm().queryServiceConfig(service, nullptr, 0, &needed));
    CHECK_EQUAL(scm().lastError(), scm_error::InsufficientBuffer);
    REQUIRE(needed > sizeof(ServiceConfigRecord));
    std::vector<std::uint64_t> buffer((needed + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    REQUIRE(succeeded(scm().queryServiceConfig(service, buffer.data(), needed, &needed), "QueryServiceConfigW"));
    return buffer;
}

void placeStandInService(const Subject& subject) {
    const fs::path target = paths().toHost(Executable);
    fs::create_directories(target.parent_path());
    fs::copy_file(subject.standInService, target, fs::copy_options::overwrite_existing);
}

// Registers the service exactly as the installation does, then sets its
// description, delayed start and recovery actions in the installation's order.
void registersTheStandInServiceAsTheInstallationDoes(const Subject& subject) {
    placeStandInService(subject);
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerAllAccess));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    ScopedScHandle service(scm(), scm().createService(manager.get(), installationArgs()));
    REQUIRE(succeeded(service.get() != 0, "CreateServiceW"));

    std::u16string description = u"Talvora Quorvel Service for managing e-commerce integrations and database operations";
    ServiceDescriptionRecord descriptionInfo{description.data()};
    CHECK(succeeded(scm().changeServiceConfig2(service.get(), service_config2::Description, &descriptionInfo),
                    "ChangeServiceConfig2W(SERVICE_CONFIG_DESCRIPTION)"));

    DelayedAutoStartRecord delayedInfo{1};
    expectSuccessOrKnownWineDifference(
        subject, scm().changeServiceConfig2(service.get(), service_config2::DelayedAutoStartInfo, &delayedInfo),
        scm_error::InvalidLevel, "ChangeServiceConfig2W(SERVICE_CONFIG_DELAYED_AUTO_START_INFO)");

    ScActionRecord actions[] = {{ScActionRestart, 5000}, {ScActionRestart, 10000}, {ScActionRestart, 30000}};
    FailureActionsRecord failureInfo{86400, nullptr, nullptr, 3, actions};
    CHECK(succeeded(scm().changeServiceConfig2(service.get(), service_config2::FailureActions, &failureInfo),
                    "ChangeServiceConfig2W(SERVICE_CONFIG_FAILURE_ACTIONS)"));
}

void readsTheRegisteredConfigurationBack(const Subject&) {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerConnect));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    ScopedScHandle service(scm(), scm().openService(manager.get(), ServiceName.c_str(), scm_access::ServiceQueryConfig));
    REQUIRE(succeeded(service.get() != 0, "OpenServiceW"));

    const std::vector<std::uint64_t> buffer = queryConfig(service.get());
    const auto* config = reinterpret_cast<const ServiceConfigRecord*>(buffer.data());
    CHECK_EQUAL(config->serviceType, ServiceWin32OwnProcess);
    CHECK_EQUAL(config->startType, ServiceDemandStart);
    CHECK_EQUAL(config->errorControl, ServiceErrorNormal);
    CHECK_EQUAL(text(config->binaryPathName), '"' + Executable + '"');
    CHECK_EQUAL(text(config->serviceStartName), std::string("LocalSystem"));
    CHECK_EQUAL(text(config->displayName), toUtf8(DisplayName));
}

void startsAndStopsTheStandInService(const Subject&) {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerConnect));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    ScopedScHandle service(scm(), scm().openService(manager.get(), ServiceName.c_str(),
                                                    scm_access::ServiceStart | scm_access::ServiceStop
                                                        | scm_access::ServiceQueryStatus));
    REQUIRE(succeeded(service.get() != 0, "OpenServiceW"));
    CHECK_EQUAL(currentState(service.get()), service_state::Stopped);

    REQUIRE(succeeded(scm().startService(service.get()), "StartServiceW"));
    CHECK(!scm().startService(service.get()));
    CHECK_EQUAL(scm().lastError(), scm_error::ServiceAlreadyRunning);
    const std::vector<std::uint32_t> starting = statesUntil(service.get(), service_state::Running);
    CHECK_EQUAL(starting.front(), service_state::StartPending);
    CHECK_EQUAL(starting.back(), service_state::Running);
    CHECK_EQUAL(starting.size(), std::size_t{2});

    ServiceStatusRecord status;
    REQUIRE(succeeded(scm().controlService(service.get(), service_control::Stop, &status), "ControlService"));
    const std::vector<std::uint32_t> stopping = statesUntil(service.get(), service_state::Stopped);
    CHECK(contains(stopping, service_state::StopPending));
    CHECK_EQUAL(stopping.back(), service_state::Stopped);

    CHECK(!scm().controlService(service.get(), service_control::Stop, &status));
    CHECK_EQUAL(scm().lastError(), scm_error::ServiceNotActive);
}

void openingAMissingServiceGives1060(const Subject&) {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerConnect));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    ScopedScHandle service(scm(), scm().openService(manager.get(), u"TalvoraAbsent", scm_access::ServiceQueryStatus));
    CHECK(!service);
    CHECK_EQUAL(scm().lastError(), scm_error::ServiceDoesNotExist);
}

void deletesAndCreatesTheServiceAgain(const Subject&) {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerAllAccess));
    REQUIRE(succeeded(manager.get() != 0, "OpenSCManagerW"));
    {
        ScopedScHandle service(scm(), scm().openService(manager.get(), ServiceName.c_str(), scm_access::Delete));
        REQUIRE(succeeded(service.get() != 0, "OpenServiceW"));
        CHECK(succeeded(scm().deleteService(service.get()), "DeleteService"));
    }
    ScopedScHandle deleted(scm(), scm().openService(manager.get(), ServiceName.c_str(), scm_access::ServiceQueryStatus));
    CHECK(!deleted);
    CHECK_EQUAL(scm().lastError(), scm_error::ServiceDoesNotExist);

    ScopedScHandle created(scm(), scm().createService(manager.get(), installationArgs()));
    REQUIRE(succeeded(created.get() != 0, "CreateServiceW"));
    const std::vector<std::uint64_t> buffer = queryConfig(created.get());
    CHECK_EQUAL(text(reinterpret_cast<const ServiceConfigRecord*>(buffer.data())->binaryPathName),
                '"' + Executable + '"');
}

std::string readBytes(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    return files;
}

// Encrypted at rest, replaced whole: after each write the folder holds one
// file, the entry, with none of the value in the clear and no temporary file
// left beside it.
void keepsSecretsThroughTheStore(const Subject& subject) {
    const std::string key = "config_data";
    const std::string first = "{\"userPassword\":\"mot de passe très secret 🔒\",\"dbPort\":1433}";
    const std::string second = "{\"dbPort\":1433}";
    CHECK(!store().read(key).has_value());

    store().write(key, first);
    CHECK_EQUAL(store().read(key), std::optional<std::string>(first));
    std::vector<fs::path> files = filesIn(subject.storeFolder);
    REQUIRE(files.size() == 1);
    const fs::path entry = files.front();
    CHECK(readBytes(entry).find("très secret") == std::string::npos);

    store().write(key, second);
    CHECK_EQUAL(store().read(key), std::optional<std::string>(second));
    files = filesIn(subject.storeFolder);
    REQUIRE(files.size() == 1);
    CHECK(files.front() == entry);
    CHECK(readBytes(entry).find("dbPort") == std::string::npos);
}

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
    REQUIRE(fs::is_regular_file(entry));
    std::string sealed = readBytes(entry);
    sealed.back() = static_cast<char>(sealed.back() ^ 0x01);
    {
        std::ofstream damaged(entry, std::ios::binary | std::ios::trunc);
        damaged << sealed;
    }
    CHECK(readOutcome(key) == ReadOutcome::Unreadable);

    fs::remove(entry);
    fs::create_directory(entry);
    CHECK(readOutcome(key) == ReadOutcome::NotOpened);
    fs::remove(entry);
    CHECK(readOutcome(key) == ReadOutcome::Nothing);
}

void readsTheProductVersionFromTheResource(const Subject&) {
    CHECK_EQUAL(machine().productVersion(), std::optional<std::string>(CONFORMANCE_PRODUCT_VERSION));
}

// What PowerShell reads back from a single-quoted literal without typographic
// quotes: a doubled ' counts once.
std::string unquotePowershell(const std::string& literal) {
    std::string value;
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
    const Case cases[] = {
        {"C:\\Program Files\\Talvora\\TalvoraManager.exe", "'C:\\Program Files\\Talvora\\TalvoraManager.exe'"},
        {"C:\\Users\\O'Brien\\TalvoraManager.exe", "'C:\\Users\\O''Brien\\TalvoraManager.exe'"},
        {"C:\\Apps\\$env:TEMP\\`n\\T.exe", "'C:\\Apps\\$env:TEMP\\`n\\T.exe'"},
        {"C:\\l" "\xe2\x80\x99" "app\\T.exe", "'C:\\l" "\xe2\x80\x99\xe2\x80\x99" "app\\T.exe'"},
        {"''", "''''''"},
    };
    for (const Case& c : cases) {
        CHECK_EQUAL(powershellSingleQuoted(c.path), c.quoted);
    }
    const std::string executable = machine().executablePath();
    CHECK(executable.size() > 3 && executable[1] == ':' && executable[2] == '\\');
    CHECK_EQUAL(unquotePowershell(powershellSingleQuoted(executable)), executable);
}

// Leaves no service and no executable behind, whatever state the cases stopped in.
void removeTheService() {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerAllAccess));
    ScopedScHandle service(scm(), scm().openService(manager.get(), ServiceName.c_str(), scm_access::ServiceAllAccess));
    if (service) {
        ServiceStatusRecord status;
        scm().controlService(service.get(), service_control::Stop, &status);
        statesUntil(service.get(), service_state::Stopped);
        scm().deleteService(service.get());
    }
    std::error_code ec;
    fs::remove(paths().toHost(Executable), ec);
}

// The suite registers, starts and deletes the real service name and writes its
// executable: on a machine where the API is installed it would break it.
bool machineIsFreeOfTheService() {
    ScopedScHandle manager(scm(), scm().openScManager(scm_access::ManagerConnect));
    ScopedScHandle service(scm(), scm().openService(manager.get(), ServiceName.c_str(), scm_access::ServiceQueryStatus));
    std::error_code ec;
    return !service && !fs::exists(paths().toHost(Executable), ec);
}

} // namespace

int runSuite(const Subject& subject) {
    if (!machineIsFreeOfTheService()) {
        std::cout << "TalvoraQuorvel or its executable is already on this machine; the suite runs only where "
                     "they are not\n";
        return 1;
    }
    const std::pair<const char*, std::function<void(const Subject&)>> cases[] = {
        {"registers the stand-in service as the installation does",
         registersTheStandInServiceAsTheInstallationDoes},
        {"reads the registered configuration back", readsTheRegisteredConfigurationBack},
        {"starts and stops the stand-in service", startsAndStopsTheStandInService},
        {"opening a missing service gives 1060", openingAMissingServiceGives1060},
        {"deletes and creates the service again", deletesAndCreatesTheServiceAgain},
        {"keeps secrets through the store", keepsSecretsThroughTheStore},
        {"tells a damaged entry from one that cannot be opened",
         tellsADamagedEntryFromOneThatCannotBeOpened},
        {"reads the product version from the resource", readsTheProductVersionFromTheResource},
        {"quotes the elevated restart command for PowerShell",
         quotesTheElevatedRestartCommandForPowershell},
    };
    int failedCases = 0;
    for (const auto& [name, run] : cases) {
        const int failuresBefore = failureCount();
        std::cout << name << '\n';
        try {
            run(subject);
        } catch (const CaseAborted&) {
        } catch (const std::exception& error) {
            ++failureCount();
            std::cout << "  FAIL raised: " << error.what() << '\n';
        }
        const bool passed = failureCount() == failuresBefore;
        failedCases += passed ? 0 : 1;
        std::cout << (passed ? "  ok\n" : "  FAILED\n");
    }
    removeTheService();
    std::cout << (failedCases == 0 ? "All cases passed\n" : std::to_string(failedCases) + " case(s) failed\n");
    return failedCases == 0 ? 0 : 1;
}

} // namespace conformance
