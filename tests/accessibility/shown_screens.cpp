#include "shown_screens.h"

#include "manager_publisher.h"
#include "providers/auth_provider.h"
#include "release_world.h"
#include "screens/config_details_dialog.h"
#include "screens/config_screen.h"
#include "screens/home_screen.h"
#include "screens/log_dialog.h"
#include "screens/login_screen.h"
#include "screens/self_update_controller.h"
#include "screens/self_update_listener.h"
#include "services/version_service.h"
#include "support/admin_test_access.h"
#include "support/run_task.h"
#include "widgets/components/notifications.h"
#include "widgets/components/question_dialog.h"
#include "widgets/config_form.h"
#include "widgets/config_form_file_dialog.h"
#include "widgets/config_form_sql_errors.h"
#include "widgets/public_ip_tile.h"
#include "world_signing_key.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using test_support::runTask;
using namespace std::chrono_literals;

namespace {

constexpr int toolsTimeout = 60000;

// The window, once it is active; null when it does not become so.
QWidget* activated(QWidget* window) {
    if (!window) {
        return nullptr;
    }
    QApplication::setActiveWindow(window);
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 5000)
               ? window
               : nullptr;
}

// The dialog of that name once it shows, active.
QWidget* shownDialog(const QString& name) {
    if (!QTest::qWaitFor([&name] { return visibleTopLevel(name) != nullptr; }, toolsTimeout)) {
        return nullptr;
    }
    return activated(visibleTopLevel(name));
}

} // namespace

QWidget* visibleTopLevel(const QString& objectName) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == objectName && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

ShownScreens::ShownScreens() {
    AdminServiceTestAccess::forgetAnswer();
    SelfUpdateController::forgetHiddenVersions();
    VersionService::clearCachedVersion();
}

ShownScreens::~ShownScreens() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(widget) && widget->isVisible()) {
            widget->close();
        }
    }
    window_.reset();
    selfUpdate_.reset();
    DashboardMachine::drainToolRuns();
    auth_.reset();
    AdminServiceTestAccess::forgetAnswer();
}

QWidget* ShownScreens::showWindow(QWidget* content, QSize size) {
    window_ = std::make_unique<QWidget>();
    window_->setObjectName(QStringLiteral("testWindow"));
    window_->setWindowTitle(QStringLiteral("Talvora Manager"));
    window_->resize(size);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    if (content) {
        layout->addWidget(content);
    }
    new NotificationHost(window_.get());
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) {
        return nullptr;
    }
    return activated(window_.get());
}

QWidget* ShownScreens::show(Screen screen) {
    switch (screen) {
    case Screen::SignIn: {
        auth_ = std::make_unique<AuthProvider>();
        if (!QTest::qWaitFor([this] { return auth_->isInitialized(); }, toolsTimeout)) {
            return nullptr;
        }
        return showWindow(new LoginScreen(*auth_), QSize(1000, 760));
    }
    case Screen::Dashboard:
        return showDashboard(true);
    case Screen::DashboardLoading:
        return showDashboard(false);
    case Screen::Configuration:
        return showConfiguration();
    case Screen::ConfigDetails:
        // The keys are read only for a complete configuration.
        return showDashboard(true, true) ? dialogOpenedBy(QStringLiteral("detailsButton"),
                                                          QStringLiteral("configDetailsDialog"))
                                         : nullptr;
    case Screen::Logs:
        return showDashboard(true)
                   ? dialogOpenedBy(QStringLiteral("logsButton"), QStringLiteral("logDialog"))
                   : nullptr;
    case Screen::ReportCreated:
        return showDashboard(true) ? dialogOpenedBy(QStringLiteral("reportButton"),
                                                    QStringLiteral("reportCreatedDialog"))
                                   : nullptr;
    case Screen::SqlErrors:
        if (QWidget* window = showWindow(nullptr, QSize(1000, 760))) {
            showSqlErrorsDialog(
                window, {QStringLiteral("❌ Impossible de se connecter au serveur SQL: SRV")},
                {QStringLiteral("⚠️ La base de données sera créée")});
            return shownDialog(QStringLiteral("sqlErrorsDialog"));
        }
        return nullptr;
    case Screen::Question:
        if (showWindow(nullptr, QSize(1000, 760))) {
            pending_ = ask();
            return shownDialog(QStringLiteral("questionDialog"));
        }
        return nullptr;
    case Screen::FileChoice:
        if (showWindow(nullptr, QSize(1000, 760))) {
            pending_ = chooseFile();
            return shownDialog(QStringLiteral("simulatedFileDialog"));
        }
        return nullptr;
    case Screen::SelfUpdateOffer:
        return showSelfUpdateOffer();
    }
    return nullptr;
}

QWidget* ShownScreens::showDashboard(bool waitForTheRefresh, bool configDone) {
    dashboard_.storeConfig(configDone);
    dashboard_.addApiKey(QStringLiteral("Admin"), QStringLiteral("cle-admin"));
    dashboard_.addApiKey(QStringLiteral("Boutique"), QStringLiteral("cle-boutique"));
    dashboard_.installSage(11);
    dashboard_.installApi(QStringLiteral("1.3.0"));
    dashboard_.publishRelease("1.4.0");
    dashboard_.writeErrorLog("2024-05-17 09:41:03 [ERR] Le port 8443 est déjà utilisé\n");
    dashboard_.machine.setAdministrator(false);
    AdminServiceTestAccess::setAnswer(false);
    auth_ = std::make_unique<AuthProvider>();
    auto* home = new HomeScreen(*auth_);
    QWidget* window = showWindow(home, QSize(1000, 900));
    const bool refreshed =
        !waitForTheRefresh ||
        QTest::qWaitFor(
            [home] { return !home->state().isFullRefresh() && !home->state().isLoading(); },
            toolsTimeout);
    return refreshed ? window : nullptr;
}

QWidget* ShownScreens::showConfiguration() {
    dashboard_.storeConfig(false);
    if (!dashboard_.world) {
        dashboard_.world =
            std::make_unique<test_support::WorldServerProcess>(dashboard_.machine.root());
    }
    dashboard_.world->configure({{"publicIp", "198.51.100.23"}});
    QWidget* window = showWindow(nullptr, QSize(1000, 900));
    if (!window) {
        return nullptr;
    }
    ConfigScreen* page = showConfigScreen(window, [] {});
    ConfigFormState& form = page->form().state();
    if (!QTest::qWaitFor([&form] { return form.serverNames().has_value(); }, toolsTimeout)) {
        return nullptr;
    }
    form.setUseLettuceEncrypt(true);
    auto* tile = page->findChild<PublicIpTile*>();
    QTest::mouseClick(tile->findChild<QPushButton*>(QStringLiteral("publicIpButton")),
                      Qt::LeftButton);
    const bool addressShown = QTest::qWaitFor(
        [tile] { return tile->findChild<QLabel*>(QStringLiteral("publicIpAddress"))->isVisible(); },
        toolsTimeout);
    return addressShown ? activated(window) : nullptr;
}

QWidget* ShownScreens::dialogOpenedBy(const QString& buttonName, const QString& dialogName) {
    QTest::mouseClick(window_->findChild<QToolButton*>(buttonName), Qt::LeftButton);
    const bool complete = QTest::qWaitFor(
        [&dialogName] {
            QWidget* dialog = visibleTopLevel(dialogName);
            auto* details = qobject_cast<ConfigDetailsDialog*>(dialog);
            auto* logs = qobject_cast<LogDialog*>(dialog);
            return (details && details->isBuilt()) || (logs && logs->isFilled()) ||
                   (dialog && !details && !logs);
        },
        toolsTimeout);
    return complete ? activated(visibleTopLevel(dialogName)) : nullptr;
}

QWidget* ShownScreens::showSelfUpdateOffer() {
    dashboard_.machine.setSetting("managerProductVersion", "1.2.0");
    dashboard_.world =
        std::make_unique<test_support::WorldServerProcess>(dashboard_.machine.root());
    const sim::SimRoot& root = dashboard_.machine.root();
    sim::publishManagerPackage(
        sim::releaseStoreFolder(root), dashboard_.world->baseUrl().toStdString(),
        {"1.3.0", "• Les clés de l'API se copient d'un clic.", false, "1.0.0"}, "paquet",
        sim::WorldSigningKey::ensure(sim::worldFolder(root)));
    selfUpdate_ = std::make_unique<SelfUpdateController>(
        QUrl(dashboard_.world->baseUrl() +
             QStringLiteral("/releases/manager/app/app-archive.json")),
        [] {});
    selfUpdate_->setTexts(runTask(SelfUpdateTexts::load()));
    auto* listener = new SelfUpdateListener;
    if (!showWindow(listener, QSize(1000, 760))) {
        return nullptr;
    }
    listener->bind(selfUpdate_.get());
    runTask(selfUpdate_->check(), 120s);
    return shownDialog(QStringLiteral("selfUpdateDialog"));
}

QCoro::Task<> ShownScreens::ask() {
    questionAnswer_ = co_await askQuestion(
        window_.get(), QStringLiteral("Configuration requise"),
        QStringLiteral("La configuration de l'application est incomplète. Voulez-vous configurer "
                       "maintenant ?"),
        QStringLiteral("Configurer"), QStringLiteral("Annuler"));
}

QCoro::Task<> ShownScreens::chooseFile() {
    chosenFile_ = co_await chooseConnectionFile(
        window_.get(), QStringLiteral("Sélectionner le fichier de connexion commerciale (.gcm)"),
        QStringLiteral("gcm"));
    fileChoiceEnded_ = true;
}
