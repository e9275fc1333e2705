#include "platform/clock.h"
#include "platform/platform.h"
#include "services/windows_service.h"

#include <chrono>

using namespace platform;
using namespace std::chrono_literals;

namespace {

constexpr int maximumPolls = 60;
constexpr auto pollInterval = 1s;

} // namespace

QCoro::Task<ServiceStatus> WindowsServiceManager::getServiceStatus() {
    ScopedScHandle manager(scm(), openScm(scm_access::ManagerConnect));
    if (!manager) {
        co_return ServiceStatus{false, QStringLiteral("Erreur SCM")};
    }
    ScopedScHandle service(scm(), openService(manager.get(), scm_access::ServiceQueryStatus));
    if (!service) {
        const bool missing = scm().lastError() == scm_error::ServiceDoesNotExist;
        co_return ServiceStatus{false, missing ? QStringLiteral("Service non installé")
                                               : QStringLiteral("Inconnu")};
    }
    // Zero-filled: a failed query reads as state 0.
    ServiceStatusRecord status;
    scm().queryServiceStatus(service.get(), &status);
    co_return statusFromState(status.currentState);
}

ServiceStatus WindowsServiceManager::statusFromState(std::uint32_t state) {
    switch (state) {
    case service_state::Stopped:
        return {false, QStringLiteral("Arrêté")};
    case service_state::StartPending:
        return {false, QStringLiteral("Démarrage en cours...")};
    case service_state::StopPending:
        return {true, QStringLiteral("Arrêt en cours...")};
    case service_state::Running:
        return {true, QStringLiteral("En cours")};
    default:
        return {false, QStringLiteral("Inconnu (%1)").arg(state)};
    }
}

QCoro::Task<bool> WindowsServiceManager::isServiceRunning() {
    const ServiceStatus status = co_await getServiceStatus();
    co_return status.isRunning;
}

QCoro::Task<> WindowsServiceManager::waitForPendingState(ScHandle service,
                                                         std::uint32_t pendingState) {
    ServiceStatusRecord status;
    for (int poll = 0; poll < maximumPolls; ++poll) {
        co_await platform::clock().sleep(pollInterval);
        scm().queryServiceStatus(service, &status);
        if (status.currentState != pendingState) {
            break;
        }
    }
}
