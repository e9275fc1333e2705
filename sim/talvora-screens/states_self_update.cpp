// The manager's own update on the dashboard: the offer with its notes, the
// offer of a version that did not start before, a download under way, a
// package refused by its checks, and an index whose time has passed. The
// offers and the refusals come from the world's store; the download is shown
// at a chosen point.
#include "manager_publisher.h"
#include "my_app.h"
#include "release_world.h"
#include "screen_registry.h"
#include "screen_support.h"
#include "screens/home_screen.h"
#include "screens/self_update_controller.h"
#include "screens/self_update_listener.h"
#include "services/release/self_update_service.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Puts a controller straight into the download phase without any transfer. The version, the offer
// and the byte count are written before setPhase, so they are already in place when the phase
// changes.
struct SelfUpdatePreview {
    static void downloading(SelfUpdateController& controller, ManagerRelease release,
                            qint64 received) {
        controller.runningVersion_ = QStringLiteral("1.0.0");
        controller.offer_ = std::move(release);
        controller.received_ = received;
        controller.setPhase(SelfUpdateController::Phase::Downloading);
    }
};

namespace {

// Shared by the three states. The bytes must stay UTF-8, because the download state decodes them
// with QString::fromUtf8; the line breaks separate the bullets.
const char* notes = "• Les clés de l'API se copient d'un clic.\n"
                    "• Le journal des erreurs s'ouvre plus vite.\n"
                    "• Correction : le port HTTPS n'était pas vérifié au démarrage.";

sim::SimRoot machine() {
    return sim::SimRoot(screens::simRoot());
}

void publish(const sim::ManagerReleaseEntry& entry, const sim::WorldSigningKey& key,
             const std::string& expires = sim::defaultExpiry()) {
    sim::publishManagerPackage(sim::releaseStoreFolder(machine()),
                               screens::worldAddress().toStdString(), entry,
                               std::string(48 * 1024, 'p'), key, expires);
}

// The window signed in with the shop's account, its first refresh ended, with
// the API's releases in the store as on the shop's machine.
MyApp* dashboard() {
    // The releases go into the store before the sign-in, so that the first refresh can already
    // find them.
    screens::publishReleases();
    return screens::signedInDashboard();
}

QWidget* offerDialogOf(MyApp* app) {
    HomeScreen* home = screens::homeOf(app);
    screens::settle([home] {
        return home && home->selfUpdateListener()->offerDialog() &&
               home->selfUpdateListener()->offerDialog()->isVisible();
    });
    QWidget* dialog = home ? home->selfUpdateListener()->offerDialog() : nullptr;
    return dialog ? dialog : static_cast<QWidget*>(app);
}

MyApp* dashboardOnceTheUpdateFailed() {
    MyApp* app = dashboard();
    HomeScreen* home = screens::homeOf(app);
    screens::settle([home] {
        return home &&
               home->state().selfUpdateController()->phase() == SelfUpdateController::Phase::Failed;
    });
    screens::settle();
    return app;
}

sim::WorldSigningKey worldKey() {
    return sim::WorldSigningKey::ensure(sim::worldFolder(machine()));
}

const bool registered = [] {
    registerScreenState(QStringLiteral("self-update-offer"), [] {
        publish({"1.1.0", notes, false, "1.0.0"}, worldKey());
        return offerDialogOf(dashboard());
    });

    // A mandatory version that did not start and was replaced by this one.
    registerScreenState(QStringLiteral("self-update-offer-failed-before"), [] {
        publish({"1.1.0", notes, true, "1.0.0"}, worldKey());
        bool remembered = false;
        [](bool& done) -> QCoro::Task<> {
            co_await self_update_service::rememberFailedVersion(QStringLiteral("1.1.0"));
            done = true;
        }(remembered);
        screens::settle([&remembered] { return remembered; });
        return offerDialogOf(dashboard());
    });

    registerScreenState(QStringLiteral("self-update-download"), [] {
        MyApp* app = dashboard();
        HomeScreen* home = screens::homeOf(app);
        if (home) {
            // Nothing is published for this state: the release is built by hand and given to the
            // controller of a dashboard that is already signed in.
            ManagerRelease release{QStringLiteral("1.1.0"),
                                   QString::fromUtf8(notes),
                                   true,
                                   QStringLiteral("1.0.0"),
                                   QString(),
                                   48'600'000,
                                   QString()};
            SelfUpdatePreview::downloading(*home->state().selfUpdateController(), release,
                                           19'750'000);
        }
        screens::settle();
        return app;
    });

    registerScreenState(QStringLiteral("self-update-refused"), [] {
        publish({"1.1.0", notes, true, "1.0.0"}, worldKey());
        sim::signStoreFile(sim::managerStoreFolder(sim::releaseStoreFolder(machine())) /
                               "talvora-manager-1.1.0.zip",
                           sim::WorldSigningKey::generate());
        return dashboardOnceTheUpdateFailed();
    });

    // The store was last signed long ago: its index has expired.
    registerScreenState(QStringLiteral("self-update-out-of-date"), [] {
        publish({"1.1.0", notes, true, "1.0.0"}, worldKey(), "2025-01-31T00:00:00Z");
        return dashboardOnceTheUpdateFailed();
    });
    return true;
}();

} // namespace
