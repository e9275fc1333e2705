// The dashboard's states on the preset machine, reached as a user would: the
// window, the sign-in with the shop's account, then the dashboard's own
// buttons. The Sage card's table is drawn from its inputs alone.
#include "api_key_table.h"
#include "my_app.h"
#include "platform/sim/sim_paths.h"
#include "platform/sim/sim_root.h"
#include "providers/auth_provider.h"
#include "screen_registry.h"
#include "screen_support.h"
#include "screens/config_details_dialog.h"
#include "screens/home_screen.h"
#include "screens/log_dialog.h"
#include "services/config_service.h"
#include "services/sql_server_service.h"
#include "support/admin_test_access.h"
#include "widgets/components/status_badge.h"
#include "widgets/sage_program_card.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString installFolder = QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api");

QString hostPath(const QString& windowsPath) {
    return QString::fromStdString(
        sim::SimPaths(sim::SimRoot(screens::simRoot())).toHost(windowsPath.toStdString()).string());
}

void writeMachineFile(const QString& windowsPath, const QByteArray& content) {
    const QString host = hostPath(windowsPath);
    QDir().mkpath(QFileInfo(host).absolutePath());
    QFile file(host);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(content);
    }
}

// The stand-in API in its default folder, as a release of that version leaves it.
void installApi(const QString& version) {
    const QString executable = hostPath(installFolder + QStringLiteral("\\Quorvel.exe"));
    QDir().mkpath(QFileInfo(executable).absolutePath());
    QFile::copy(QStringLiteral(TALVORA_QUORVEL_API_BINARY), executable);
    writeMachineFile(installFolder + QStringLiteral("\\appsettings.json"),
                     R"({"Logging": {"LogLevel": {"Default": "Information"}},
 "Service": {"portHttp": null, "portHttps": null}})");
    writeMachineFile(installFolder + QStringLiteral("\\version.txt"), version.toUtf8());
}

void installObjetsMetiers() {
    screens::runTool(QStringLiteral("talvora-release"), screens::simRoot(),
                     {QStringLiteral("uninstall"), QStringLiteral("add"),
                      QStringLiteral("{5C6D1A52-OBJETS-11}"),
                      QStringLiteral("Sage 100 Objets Metiers 11.00"), QStringLiteral("11.00"),
                      QStringLiteral("--wow64")});
}

void setAdministrator(bool isAdministrator) {
    sim::SimRoot(screens::simRoot()).setSetting("isAdministrator", isAdministrator);
}

QCoro::Task<> storeShopConfig(bool* done) {
    AppConfig config = co_await ConfigService::getAppConfigData();
    const QString company = QStringLiteral("C:\\Users\\Public\\Documents\\Sage\\Sociétés\\BIJOU");
    config.commercialConnectionFile = company + QStringLiteral(".gcm");
    config.commercialUser = QStringLiteral("<Administrateur>");
    config.commercialPassword = QStringLiteral("Gescom-2024");
    config.accountingConnectionFile = company + QStringLiteral(".mae");
    config.accountingUser = QStringLiteral("<Administrateur>");
    config.serverName = QStringLiteral("BOUTIQUE-LYON\\SQLEXPRESS");
    config.dbUserId = QStringLiteral("quorvel");
    config.dbPassword = QStringLiteral("Quorvel-Sql-2024");
    config.quorvelHttpPort = 47080;
    config.quorvelHttpsPort = 47443;
    config.useLettuceEncrypt = false;
    config.configDone = true;
    co_await ConfigService::saveConfig(config);
    *done = true;
}

// A complete configuration for the shop's SQL Server, with the API's database
// and two keys in it.
void configureShop() {
    bool stored = false;
    QCoro::Task<> storing = storeShopConfig(&stored);
    screens::settle([&stored] { return stored; });
    screens::runTool(QStringLiteral("talvora-sql"), screens::simRoot(),
                     {QStringLiteral("database"), QStringLiteral("add"),
                      QStringLiteral("SQLEXPRESS"), SqlServerService::quorvelDatabase,
                      QStringLiteral("quorvel")});
    const sim::sql::ApiKeyTable keys(sim::SimRoot(screens::simRoot()), "BOUTIQUE-LYON\\SQLEXPRESS",
                                     "quorvel", "Quorvel-Sql-2024");
    for (const auto& [user, value] : {std::pair{"Administrateur", "qv_live_7f3a9c2e51d84b06"},
                                      std::pair{"Boutique en ligne", "qv_live_b41e08d6a9c37f52"}}) {
        sim::sql::ApiKeyRow key;
        key.value = value;
        key.rights = "[0]";
        key.userName = user;
        key.email = "jean.dupont@boutique-lyon.fr";
        keys.insert(key);
    }
}

QWidget* visibleTopLevel(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// The Sage card alone, in a window of its own, drawn from these inputs.
QWidget* sageCard(const std::optional<QList<int>>& versions, std::optional<int> objetsMetiers) {
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("sageCardWindow"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* card = new SageProgramCard([] {}, window);
    card->setInputs(versions, objetsMetiers);
    layout->addWidget(card);
    layout->addStretch();
    window->resize(640, 420);
    return window;
}

// The card keeps "Démarrer" disabled while the configuration is incomplete;
// its press is passed on as the button would, so that the screen's refusal shows.
MyApp* pressStartWithIncompleteConfiguration() {
    screens::publishReleases();
    installObjetsMetiers();
    installApi(QStringLiteral("1.4.0"));
    MyApp* app = screens::signedInDashboard();
    emit screens::find<QPushButton>(app, QStringLiteral("toggleServiceButton"))->clicked();
    screens::settle([] { return visibleTopLevel(QStringLiteral("questionDialog")) != nullptr; });
    return app;
}

const bool registered = [] {
    registerScreenState(QStringLiteral("home-api-not-installed"), [] {
        screens::publishReleases();
        return screens::signedInDashboard();
    });

    // The store's descriptors were last signed long ago and have expired.
    registerScreenState(QStringLiteral("home-store-out-of-date"), [] {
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
        installApi(QStringLiteral("1.3.0"));
        MyApp* app = screens::signedInDashboard();
        auto* badge = screens::find<StatusBadge>(app, QStringLiteral("serviceStatusBadge"));
        QTest::mouseClick(screens::find<QPushButton>(app, QStringLiteral("toggleServiceButton")),
                          Qt::LeftButton);
        screens::settle([badge] { return badge->text() == QStringLiteral("En cours"); }, 90000);
        setAdministrator(false);
        AdminServiceTestAccess::setAnswer(false);
        QTest::mouseClick(screens::find<QToolButton>(app, QStringLiteral("refreshButton")),
                          Qt::LeftButton);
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
        screens::settle([app] {
            auto* message = app->findChild<QLabel*>(QStringLiteral("updateMessage"));
            return message && message->isVisible() && !message->text().isEmpty();
        });
        return app;
    });

    registerScreenState(QStringLiteral("home-logs-dialog"), [] {
        writeMachineFile(installFolder + QStringLiteral("\\logs\\errors_and_above.log"),
                         "2026-12-15 09:41:03 [ERR] Échec de connexion à la base BIJOU — "
                         "nouvel essai dans 5 s\n"
                         "2026-12-15 09:41:08 [ERR] Le port 8443 est déjà utilisé\n"
                         "2026-12-15 09:41:08 [FTL] Arrêt du service Quorvel\n");
        MyApp* app = screens::signedInDashboard();
        QTest::mouseClick(screens::find<QToolButton>(app, QStringLiteral("logsButton")),
                          Qt::LeftButton);
        screens::settle([] {
            auto* dialog = qobject_cast<LogDialog*>(visibleTopLevel(QStringLiteral("logDialog")));
            return dialog && dialog->isFilled();
        });
        QWidget* dialog = visibleTopLevel(QStringLiteral("logDialog"));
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
            return dialog && dialog->isBuilt();
        });
        QWidget* dialog = visibleTopLevel(QStringLiteral("configDetailsDialog"));
        return dialog ? dialog : app;
    });

    registerScreenState(QStringLiteral("home-start-refused"),
                        [] { return pressStartWithIncompleteConfiguration(); });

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
    registerScreenState(QStringLiteral("sage-objets-other-version"),
                        [] { return sageCard(QList<int>{11}, 10); });
    registerScreenState(QStringLiteral("sage-objets-installing"), [] {
        screens::publishReleases();
        QWidget* window = sageCard(QList<int>{11}, std::nullopt);
        window->show();
        auto* card = window->findChild<SageProgramCard*>();
        QTest::mouseClick(
            screens::find<QPushButton>(window, QStringLiteral("installObjetsMetiersButton")),
            Qt::LeftButton);
        screens::settle([card] { return card->isInstalling(); });
        return window;
    });
    registerScreenState(QStringLiteral("sage-unsupported"),
                        [] { return sageCard(QList<int>{8}, std::nullopt); });
    return true;
}();

} // namespace
