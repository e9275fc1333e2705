#include "home_screen.h"

#include "platform/app_error.h"
#include "platform/platform.h"
#include "screens/config_details_dialog.h"
#include "screens/config_screen.h"
#include "screens/log_dialog.h"
#include "screens/report_created_dialog.h"
#include "screens/self_update_listener.h"
#include "services/config_service.h"
#include "services/report/diagnostic_report_service.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/components/accessibility.h"
#include "widgets/components/circular_progress.h"
#include "widgets/components/frame_wait.h"
#include "widgets/components/info_box.h"
#include "widgets/components/notifications.h"
#include "widgets/components/question_dialog.h"
#include "widgets/components/reading_order.h"
#include "widgets/sage_program_card.h"
#include "widgets/service_control_card.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using Tone = HomeScreenHooks::Tone;

namespace {

NotificationKind kindOf(Tone tone) {
    switch (tone) {
    case Tone::Success:
        return NotificationKind::Success;
    case Tone::Warning:
        return NotificationKind::Warning;
    case Tone::Failure:
        break;
    }
    // Failure shares this return with any value outside the three enumerators, so an unknown tone
    // shows as a failure.
    return NotificationKind::Failure;
}

QToolButton* appBarButton(const QString& objectName, const QString& iconName,
                          const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(theme::icon(iconName, theme::scheme().onSurfaceVariant, 24));
    button->setIconSize(QSize(24, 24));
    setIconControlText(button, toolTip);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    return button;
}

// A screen that is gone counts as a no. The pointer comes by value because a coroutine copies its
// parameters into its frame, where they last across the wait.
QCoro::Task<bool> askToConfigure(QPointer<QWidget> screen) {
    if (!screen) {
        co_return false;
    }
    co_return co_await askQuestion(
        screen, QStringLiteral("Configuration requise"),
        QStringLiteral("La configuration de l'application est incomplète. Voulez-vous configurer "
                       "maintenant ?"),
        QStringLiteral("Configurer"), QStringLiteral("Annuler"));
}

// With the screen gone this ends without waiting for a frame; the state then learns from its own
// pointer whether it may go on.
QCoro::Task<> frameOf(QPointer<QWidget> screen) {
    if (screen) {
        co_await waitForFrame(screen);
    }
}

} // namespace

HomeScreen::HomeScreen(AuthProvider& auth, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homeScreen"));
    // hooks() only captures the screen, so it can run before any widget exists. As a child of the
    // screen, the state is deleted with it.
    state_ = new HomeScreenState(auth, hooks(), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildAppBar());
    bodyPages_ = new QStackedWidget(this);
    // The order of the two pages matters: render() selects 0 for the dashboard and 1 for the
    // update view.
    bodyPages_->addWidget(buildDashboard());
    bodyPages_->addWidget(buildUpdateView());
    layout->addWidget(bodyPages_, 1);

    connect(state_, &HomeScreenState::changed, this, &HomeScreen::render);
    // Draws the initial values. Widgets and connection come before start() because its coroutines
    // run at once up to their first suspension and can emit `changed` on the way.
    render();
    state_->start();
    // The controller is created inside start(), so the listener can be bound only now.
    selfUpdateListener_->bind(state_->selfUpdateController());
}

HomeScreenHooks HomeScreen::hooks() {
    const QPointer<QWidget> self(this);
    return HomeScreenHooks{
        .waitForFrame = [self] { return frameOf(self); },
        .notify =
            [self](const QString& text, Tone tone, std::chrono::milliseconds duration) {
                if (self) {
                    showNotification(self, text, kindOf(tone), duration);
                }
            },
        .askToConfigure = [self] { return askToConfigure(self); },
        .showConfigScreen = [this] { return openConfigScreen(); },
        .showLogDialog =
            [this](const QString& path, const QString& text,
                   const std::optional<LogPosition>& followFrom) {
                openLogDialog(path, text, followFrom);
            },
        .showReportCreated = [this](const QString& reportPath) { showReportCreated(reportPath); },
        .endProcess = [] { platform::machine().exitProcess(0); },
    };
}

QWidget* HomeScreen::buildAppBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setFixedHeight(64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Quorvel Manager"), bar);
    title->setObjectName(QStringLiteral("appBarTitle"));
    title->setFont(theme::font(theme::TypeStyle::TitleLarge));
    row->addWidget(title, 1);

    QToolButton* details = appBarButton(QStringLiteral("detailsButton"), QStringLiteral("info"),
                                        QStringLiteral("Détails configuration"), bar);
    connect(details, &QToolButton::clicked, this, [this] { showConfigDetails(); });
    row->addWidget(details);
    QToolButton* configure =
        appBarButton(QStringLiteral("configButton"), QStringLiteral("settings"),
                     QStringLiteral("Configuration"), bar);
    connect(configure, &QToolButton::clicked, this, [this] { state_->showConfigScreen(); });
    row->addWidget(configure);
    logsButton_ = appBarButton(QStringLiteral("logsButton"), QStringLiteral("description"),
                               QStringLiteral("Voir les logs"), bar);
    connect(logsButton_, &QToolButton::clicked, this, [this] { state_->showLogs(false); });
    row->addWidget(logsButton_);
    refreshButton_ = appBarButton(QStringLiteral("refreshButton"), QStringLiteral("refresh"),
                                  QStringLiteral("Actualiser"), bar);
    connect(refreshButton_, &QToolButton::clicked, this,
            [this] { state_->loadStatus({.all = true}); });
    row->addWidget(refreshButton_);
    refreshProgress_ = new CircularProgress(20, theme::scheme().primary, bar);
    refreshProgress_->setObjectName(QStringLiteral("refreshProgress"));
    refreshProgress_->setToolTip(QStringLiteral("Actualiser"));
    refreshProgress_->setAccessibleName(QStringLiteral("Actualisation en cours…"));
    row->addWidget(refreshProgress_);
    reportButton_ = appBarButton(QStringLiteral("reportButton"), QStringLiteral("bug_report"),
                                 QStringLiteral("Rapport de diagnostic"), bar);
    connect(reportButton_, &QToolButton::clicked, this, [this] { state_->createReport(); });
    row->addWidget(reportButton_);
    QToolButton* logout = appBarButton(QStringLiteral("logoutButton"), QStringLiteral("logout"),
                                       QStringLiteral("Déconnexion"), bar);
    connect(logout, &QToolButton::clicked, this, [this] { state_->handleLogout(); });
    row->addWidget(logout);
    return bar;
}

QWidget* HomeScreen::buildDashboard() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes through the cards' buttons, and the page scrolls to each.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("dashboardContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    configBanner_ = new InfoBox(QStringLiteral("warning"), theme::statusOrange(), content);
    configBanner_->setObjectName(QStringLiteral("configBanner"));
    configBanner_->setLines(
        QStringLiteral("Configuration requise"),
        QStringLiteral("Veuillez configurer l'application avant de démarrer le service"));
    QPushButton* configure = configBanner_->setAction(QStringLiteral("Configurer"));
    configure->setObjectName(QStringLiteral("bannerConfigureButton"));
    connect(configure, &QPushButton::clicked, this, [this] { state_->showConfigScreen(); });
    column->addWidget(configBanner_);

    // Bound to the state's self-update controller once the screen has started.
    selfUpdateListener_ = new SelfUpdateListener(content);
    column->addWidget(selfUpdateListener_);

    sageCard_ = new SageProgramCard(
        [this] {
            state_->loadStatus({.sageInstalledVersions = true, .objetsMetiersVersion = true});
        },
        content);
    column->addWidget(sageCard_);
    serviceCard_ = new ServiceControlCard([this] { return state_->toggleService(); },
                                          [this] { state_->performUpdate(); }, content);
    connect(serviceCard_, &ServiceControlCard::errorLogRequested, this,
            [this] { state_->showLogs(false); });
    column->addWidget(serviceCard_);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* HomeScreen::buildUpdateView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("updateView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addStretch(1);
    auto* progress = new CircularProgress(48, theme::scheme().primary, view);
    progress->setAccessibleName(QStringLiteral("Mise à jour en cours…"));
    column->addWidget(progress, 0, Qt::AlignHCenter);
    updateMessage_ = new QLabel(view);
    updateMessage_->setObjectName(QStringLiteral("updateMessage"));
    updateMessage_->setAlignment(Qt::AlignCenter);
    updateMessage_->setWordWrap(true);
    updateMessage_->setFont(theme::font(theme::TypeStyle::BodyMedium));
    column->addWidget(updateMessage_);
    column->addStretch(1);
    return view;
}

void HomeScreen::render() {
    const HomeScreenState& state = *state_;
    logsButton_->setVisible(state.hasErrorLog());
    refreshButton_->setVisible(!state.isFullRefresh());
    refreshProgress_->setVisible(state.isFullRefresh());
    reportButton_->setEnabled(!state.isCreatingReport());

    bodyPages_->setCurrentIndex(state.isUpdating() ? 1 : 0);
    updateMessage_->setText(state.statusMessage());
    if (state.isUpdating()) {
        return;
    }
    configBanner_->setVisible(state.isConfigIncomplete());
    sageCard_->setInputs(state.sageInstalledVersions(), state.objetsMetiersVersion());
    serviceCard_->setInputs(ServiceCardInputs{
        .serviceStatus = state.serviceStatus(),
        .isLoading = state.isLoading(),
        .isUpdating = state.isUpdating(),
        .canStartService = state.canStartService(),
        .installedVersion = state.installedApiVersion(),
        .updateAvailable = state.updateApiAvailable(),
        .latestRelease = state.latestRelease(),
        .statusMessage = state.statusMessage(),
        .health = state.serviceHealth(),
    });
    // The Sage card makes its button anew when what it shows changes.
    followReadingOrder(this);
}

QCoro::Task<> HomeScreen::showConfigDetails() {
    const QPointer<HomeScreen> self(this);
    AppConfig config;
    try {
        // Asks the service for the configuration instead of using the state's copy, which is unset
        // until a first read has succeeded.
        config = co_await ConfigService::getAppConfigData();
    } catch (const std::exception&) {
        // A record that cannot be read opens no dialog.
        co_return;
    }
    // The screen may have been destroyed during the read, and both its state and its role as the
    // dialog's parent are needed below.
    if (!self) {
        co_return;
    }
    // The dialog can call back long after this coroutine has ended. With the state gone, the key
    // list is an empty optional and a refresh ends at once.
    const QPointer<HomeScreenState> state(state_);
    auto* dialog = new ConfigDetailsDialog(
        std::move(config),
        [state] { return state ? state->apiKeys() : std::optional<QList<ApiKeyDto>>(); },
        [state] { return refreshKeys(state); }, this);
    dialog->open();
}

// The pointer is a parameter and so lives in the coroutine's frame. Written as a coroutine lambda,
// it would be a capture, which is lost if the lambda is destroyed during the wait.
QCoro::Task<> HomeScreen::refreshKeys(QPointer<HomeScreenState> state) {
    if (state) {
        // Returns after the new keys are stored, so a rebuild that awaits it reads the new list. A
        // failed read does not throw here: loadStatus turns it into the status message.
        co_await state->loadStatus({.apiKeys = true});
    }
}

QCoro::Task<> HomeScreen::openConfigScreen() {
    const QPointer<HomeScreenState> state(state_);
    // A save can finish after the page was left, and by then the state may be gone too.
    const QPointer<ConfigScreen> page = showConfigScreen(this, [state] {
        if (state) {
            state->updateAppConfig();
        }
    });
    if (page) {
        // Keeps the task open until the page goes away, so whoever awaits it resumes then. The
        // page's destructor also emits `closed`, so the wait ends without a press of the back
        // button.
        co_await qCoro(page.data(), &ConfigScreen::closed);
    }
}

void HomeScreen::showReportCreated(const QString& reportPath) {
    const QPointer<QWidget> self(this);
    auto* dialog = new ReportCreatedDialog(
        reportPath,
        [self, reportPath] {
            try {
                DiagnosticReportService::showInFolder(reportPath);
            } catch (const std::exception& error) {
                if (self) {
                    showNotification(self, QStringLiteral("Erreur: ") + errorText(error),
                                     NotificationKind::Failure, std::chrono::seconds(5));
                }
            }
        },
        this);
    dialog->open();
}

void HomeScreen::openLogDialog(const QString& path, const QString& text,
                               const std::optional<LogPosition>& followFrom) {
    auto* dialog = new LogDialog(path, text, followFrom, this);
    dialog->open();
}
