// The dashboard's states on the preset machine, reached as a user would: the
// window, the sign-in with the shop's account, then the dashboard's own
// buttons. The Sage card's table is drawn from its inputs alone.
#include "my_app.h"
#include "platform/sim/sim_root.h"
#include "providers/auth_provider.h"
#include "screen_registry.h"
#include "screen_support.h"
#include "screens/config_details_dialog.h"
#include "screens/home_screen.h"
#include "screens/log_dialog.h"
#include "support/admin_test_access.h"
#include "widgets/components/status_badge.h"
#include "widgets/sage_program_card.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using screens::configureShop;
using screens::installApi;
using screens::installFolder;
using screens::installObjetsMetiers;
using screens::visibleTopLevel;
using screens::writeMachineFile;

// Changes the simulated machine, not a MyApp. A window already open needs a refresh afterwards, as
// home-running-update-limited-rights does.
void setAdministrator(bool isAdministrator) {
    sim::SimRoot(screens::simRoot()).setSetting("isAdministrator", isAdministrator);
}

// The Sage card alone, in a window of its own, drawn from these inputs.
QWidget* sageCard(const std::optional<QList<int>>& versions, std::optional<int> objetsMetiers) {
    // The window has no parent and nothing here deletes it: it passes to the caller. The layout
    // and the card are its children and go with it.
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("sageCardWindow"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(24, 24, 24, 24);
    // The callback is empty because no dashboard stands behind this card.
    auto* card = new SageProgramCard([] {}, window);
    // A missing list and an empty list are different inputs: sage-loading passes std::nullopt,
    // sage-none passes an empty QList.
    card->setInputs(versions, objetsMetiers);
    layout->addWidget(card);
    // The stretch takes the height left over, so the card stays at the top of the window.
    layout->addStretch();
    window->resize(640, 420);
    return window;
}

// The card keeps "Démarrer" disabled while the configuration is incomplete;
// its press is passed on as the button would, so that the screen's refusal shows.
MyApp* pressStartWithIncompleteConfiguration() {
    // configureShop() is not called here, and that is what leaves the configuration incomplete
    // while the releases, Objets Métiers and the API are in place.
    screens::publishReleases();
    installObjetsMetiers();
    installApi(QStringLiteral("1.4.0"));
    MyApp* app = screens::signedInDashboard();
    // A disabled QPushButton ignores mouse events, so QTest::mouseClick would have no effect here.
    // Emitting clicked() runs the connected slots whatever the enabled state.
    emit screens::find<QPushButton>(app, QStringLiteral("toggleServiceButton"))->clicked();
    screens::settle([] { return visibleTopLevel(QStringLiteral("questionDialog")) != nullptr; });
    return app;
}

// The outer lambda is called on the spot, so the states are registered during static
// initialisation; the bool only gives that call a place to happen. Widgets need a QApplication, so
// they must be created in the inner lambdas, not in this body.
const bool registered = [] {
    registerScreenState(QStringLiteral("home-api-not-installed"), [] {
        screens::publishReleases();
        return screens::signedInDashboard();
    });

    // The store's descriptors were last signed long ago and have expired.
    registerScreenState(QStringLiteral("home-store-out-of-date"), [] {
        // Takes the place of publishReleases() because this state has to choose the expiry itself.
        // It comes before the sign-in so that the dashboard's first look at the store already
        // finds the expired descriptors.
        screens::runTool(QStringLiteral("talvora-release"), screens::simRoot(),
                         {QStringLiteral("publish"), QStringLiteral("--expires"),
                          QStringLiteral("2025-01-31T00:00:00Z")});
        installApi(QStringLiteral("1.3.0"));
        return screens::signedInDashboard();
    });

    // Started from the card with administrator rights, then seen by a run of
    // the manager without them while a newer release is out.
    registerScreenState(QStringLiteral("home-running-update-limited-rights"), [] {
        screens::publishReleases();
        configureShop();
        installObjetsMetiers();
        // Older than the release in the store, so there is an update to show beside the running
        // service.
        installApi(QStringLiteral("1.3.0"));
        MyApp* app = screens::signedInDashboard();
        auto* badge = screens::find<StatusBadge>(app, QStringLiteral("serviceStatusBadge"));
        // A real click works here, unlike in pressStartWithIncompleteConfiguration(), because
        // configureShop() has completed the configuration and the button is enabled.
        QTest::mouseClick(screens::find<QPushButton>(app, QStringLiteral("toggleServiceButton")),
                          Qt::LeftButton);
        // The service must be running before the rights are withdrawn below, since the start is
        // made with them.
        screens::settle([badge] { return badge->text() == QStringLiteral("En cours"); }, 90000);
        // The machine's setting and the answer held in this process are both changed, and both
        // before the refresh, so that the refreshed dashboard does not mix old and new rights.
        setAdministrator(false);
        AdminServiceTestAccess::setAnswer(false);
        QTest::mouseClick(screens::find<QToolButton>(app, QStringLiteral("refreshButton")),
                          Qt::LeftButton);
        // Without this wait the window could be drawn with what it showed before the refresh.
        screens::settle([app] { return !screens::homeOf(app)->state().isLoading(); });
        return app;
    });

    registerScreenState(QStringLiteral("home-update-progress"), [] {
        screens::publishReleases();
        installObjetsMetiers();
        installApi(QStringLiteral("1.3.0"));
        MyApp* app = screens::signedInDashboard();
        QTest::mouseClick(screens::find<QPushButton>(app, QStringLiteral("updateApiButton")),
                          Qt::LeftButton);
        // Waits for the first visible message, not for the end of the update, so the window is
        // returned while the update is under way.
        screens::settle([app] {
            // Looked up again at each check, and tested for null, because the label need not exist
            // when the wait begins.
            auto* message = app->findChild<QLabel*>(QStringLiteral("updateMessage"));
            return message && message->isVisible() && !message->text().isEmpty();
        });
        return app;
    });

    registerScreenState(QStringLiteral("home-logs-dialog"), [] {
        // Written before the dialog is opened, so that the lines are there when it reads the log.
        writeMachineFile(installFolder + QStringLiteral("\\logs\\errors_and_above.log"),
                         "2026-12-15 09:41:03 [ERR] Échec de connexion à la base BIJOU — "
                         "nouvel essai dans 5 s\n"
                         "2026-12-15 09:41:08 [ERR] Le port 8443 est déjà utilisé\n"
                         "2026-12-15 09:41:08 [FTL] Arrêt du service Quorvel\n");
        MyApp* app = screens::signedInDashboard();
        QTest::mouseClick(screens::find<QToolButton>(app, QStringLiteral("logsButton")),
                          Qt::LeftButton);
        screens::settle([] {
            // qobject_cast gives null both for a missing window and for one of another type, so
            // the wait goes on until a LogDialog exists and has its content.
            auto* dialog = qobject_cast<LogDialog*>(visibleTopLevel(QStringLiteral("logDialog")));
            return dialog && dialog->isFilled();
        });
        QWidget* dialog = visibleTopLevel(QStringLiteral("logDialog"));
        // If the dialog did not appear, the dashboard is returned, so the caller still receives a
        // window. home-config-details does the same.
        return dialog ? dialog : app;
    });

    registerScreenState(QStringLiteral("home-config-details"), [] {
        configureShop();
        MyApp* app = screens::signedInDashboard();
        QTest::mouseClick(screens::find<QToolButton>(app, QStringLiteral("detailsButton")),
                          Qt::LeftButton);
        screens::settle([] {
            auto* dialog = qobject_cast<ConfigDetailsDialog*>(
                visibleTopLevel(QStringLiteral("configDetailsDialog")));
            // The dialog can be on screen before its content is ready, hence the second test.
            return dialog && dialog->isBuilt();
        });
        QWidget* dialog = visibleTopLevel(QStringLiteral("configDetailsDialog"));
        return dialog ? dialog : app;
    });

    registerScreenState(QStringLiteral("home-start-refused"),
                        [] { return pressStartWithIncompleteConfiguration(); });

    // The sage states differ only in two inputs: the Sage versions found and the Objets Métiers
    // version, where std::nullopt means none is given.
    registerScreenState(QStringLiteral("sage-loading"),
                        [] { return sageCard(std::nullopt, std::nullopt); });
    registerScreenState(QStringLiteral("sage-none"),
                        [] { return sageCard(QList<int>{}, std::nullopt); });
    registerScreenState(QStringLiteral("sage-several"), [] {
        return sageCard(QList<int>{10, 11}, std::nullopt);
    });
    registerScreenState(QStringLiteral("sage-objets-missing"),
                        [] { return sageCard(QList<int>{11}, std::nullopt); });
    registerScreenState(QStringLiteral("sage-objets-installed"),
                        [] { return sageCard(QList<int>{11}, 11); });
    // Sage 11 with Objets Métiers 10: the mismatch is the only difference from
    // sage-objets-installed, where both are 11.
    registerScreenState(QStringLiteral("sage-objets-other-version"),
                        [] { return sageCard(QList<int>{11}, 10); });
    registerScreenState(QStringLiteral("sage-objets-installing"), [] {
        // The store needs its releases before the click below, which starts a real installation
        // from the card.
        screens::publishReleases();
        QWidget* window = sageCard(QList<int>{11}, std::nullopt);
        // Shown here, unlike the windows of the other sage states, because a click has to be
        // delivered to a button in it.
        window->show();
        auto* card = window->findChild<SageProgramCard*>();
        QTest::mouseClick(
            screens::find<QPushButton>(window, QStringLiteral("installObjetsMetiersButton")),
            Qt::LeftButton);
        // Stops as soon as the installation has begun, so that the card is seen installing.
        screens::settle([card] { return card->isInstalling(); });
        return window;
    });
    registerScreenState(QStringLiteral("sage-unsupported"),
                        [] { return sageCard(QList<int>{8}, std::nullopt); });
    return true;
}();

} // namespace
