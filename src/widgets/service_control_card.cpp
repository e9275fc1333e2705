#include "service_control_card.h"

#include "services/admin_service.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/components/busy_icon.h"
#include "widgets/components/info_box.h"
#include "widgets/components/status_badge.h"
#include "widgets/status_message.h"

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace {

QCoro::Task<> restartElevated() {
    co_await AdminService::restartAsAdmin();
}

} // namespace

ServiceControlCard::ServiceControlCard(std::function<QCoro::Task<>()> onToggleService,
                                       std::function<void()> onUpdate, QWidget* parent)
    : Card(QStringLiteral("Service Quorvel"), parent), onToggleService_(std::move(onToggleService)),
      onUpdate_(std::move(onUpdate)) {
    setObjectName(QStringLiteral("serviceControlCard"));
    const ColorScheme& colors = theme::scheme();
    titleRow()->insertWidget(0,
                             theme::iconLabel(QStringLiteral("cloud"), colors.primary, 24, this));
    badge_ = new StatusBadge(this);
    badge_->setObjectName(QStringLiteral("serviceStatusBadge"));
    badge_->setAccessibleDescription(QStringLiteral("État du service"));
    titleRow()->addWidget(badge_);

    installButton_ = new QPushButton(theme::icon(QStringLiteral("download"), colors.onPrimary, 18),
                                     QStringLiteral("Installer le service"), this);
    installButton_->setObjectName(QStringLiteral("installServiceButton"));
    installButton_->setProperty("variant", QStringLiteral("filled"));
    connect(installButton_, &QPushButton::clicked, this, [this] { onUpdate_(); });
    body()->addWidget(installButton_);

    installedPart_ = new QWidget(this);
    auto* installed = new QVBoxLayout(installedPart_);
    installed->setContentsMargins(0, 0, 0, 0);
    installed->setSpacing(12);
    installed->addWidget(buildHealthPart());
    auto* versionRow = new QHBoxLayout;
    versionRow->setSpacing(8);
    versionRow->addWidget(
        theme::iconLabel(QStringLiteral("info"), colors.onSurfaceVariant, 18, installedPart_));
    versionLabel_ = new QLabel(installedPart_);
    versionLabel_->setObjectName(QStringLiteral("installedVersionLabel"));
    versionLabel_->setFont(theme::font(theme::TypeStyle::BodyMedium));
    versionLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    versionRow->addWidget(versionLabel_, 1);
    installed->addLayout(versionRow);

    updateBox_ =
        new InfoBox(QStringLiteral("system_update"), theme::statusOrange(), installedPart_);
    updateBox_->setObjectName(QStringLiteral("updateAvailableBox"));
    updateBox_->setFirstLineBold(false);
    installed->addWidget(updateBox_);

    rightsBox_ =
        new InfoBox(QStringLiteral("admin_panel_settings"), theme::statusOrange(), installedPart_);
    rightsBox_->setObjectName(QStringLiteral("adminRightsBox"));
    rightsBox_->setLines(
        QStringLiteral("Droits administrateur limités"),
        QStringLiteral("Relancez l'application en tant qu'administrateur pour gérer le service."));
    QPushButton* restart = rightsBox_->setAction(QStringLiteral("Relancer"));
    restart->setObjectName(QStringLiteral("restartAsAdminButton"));
    connect(restart, &QPushButton::clicked, this, [] { restartElevated(); });
    installed->addWidget(rightsBox_);

    buttonRow_ = new QWidget(installedPart_);
    auto* buttons = new QHBoxLayout(buttonRow_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    toggleButton_ = new QPushButton(buttonRow_);
    toggleButton_->setObjectName(QStringLiteral("toggleServiceButton"));
    connect(toggleButton_, &QPushButton::clicked, this, [this] { toggleService(); });
    buttons->addWidget(toggleButton_, 1);
    updateButton_ = new QPushButton(theme::icon(QStringLiteral("download"), colors.onPrimary, 18),
                                    QStringLiteral("Mettre à jour"), buttonRow_);
    updateButton_->setObjectName(QStringLiteral("updateApiButton"));
    updateButton_->setProperty("variant", QStringLiteral("filled"));
    connect(updateButton_, &QPushButton::clicked, this, [this] { onUpdate_(); });
    buttons->addWidget(updateButton_, 1);
    installed->addWidget(buttonRow_);
    body()->addWidget(installedPart_);

    messageLabel_ = new QLabel;
    messageLabel_->setObjectName(QStringLiteral("statusMessageLabel"));
    messageLabel_->setFont(theme::font(theme::TypeStyle::BodySmall));
    messageLabel_->setAlignment(Qt::AlignCenter);
    messageLabel_->setWordWrap(true);
    messageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageArea_ = new QScrollArea(this);
    messageArea_->setObjectName(QStringLiteral("statusMessageArea"));
    messageArea_->setWidget(messageLabel_);
    messageArea_->setWidgetResizable(true);
    messageArea_->setFrameShape(QFrame::NoFrame);
    messageArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The message is read and selected, not reached with Tab.
    messageArea_->setFocusPolicy(Qt::NoFocus);
    messageArea_->setMaximumHeight(96);
    body()->addWidget(messageArea_);

    render();
}

// Under the badge, what the state alone does not tell: whether the API
// answers, how often Windows restarted the service, and a crash loop.
QWidget* ServiceControlCard::buildHealthPart() {
    auto* part = new QWidget(installedPart_);
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto line = [part](QWidget*& row, QLabel*& icon, QLabel*& label, const QString& name,
                             bool trailing) {
        row = new QWidget(part);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        if (trailing) {
            layout->addStretch(1);
        }
        icon = new QLabel(row);
        icon->setFixedSize(18, 18);
        layout->addWidget(icon);
        label = new QLabel(row);
        label->setObjectName(name);
        label->setFont(theme::font(theme::TypeStyle::BodyMedium));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label, trailing ? 0 : 1);
        return row;
    };
    column->addWidget(
        line(answerRow_, answerIcon_, answerLabel_, QStringLiteral("serviceAnswerLabel"), true));
    column->addWidget(line(restartsRow_, restartsIcon_, restartsLabel_,
                           QStringLiteral("serviceRestartsLabel"), false));
    crashLoopBox_ = new InfoBox(QStringLiteral("sync_problem"), theme::statusRed(), part);
    crashLoopBox_->setObjectName(QStringLiteral("crashLoopBox"));
    QPushButton* logs = crashLoopBox_->setAction(QStringLiteral("Voir les logs"));
    logs->setObjectName(QStringLiteral("crashLoopLogsButton"));
    connect(logs, &QPushButton::clicked, this, &ServiceControlCard::errorLogRequested);
    column->addWidget(crashLoopBox_);
    return part;
}

void ServiceControlCard::setInputs(const ServiceCardInputs& inputs) {
    inputs_ = inputs;
    render();
}

void ServiceControlCard::render() {
    const bool idle = !isProcessing_ && !inputs_.isLoading && !inputs_.isUpdating;
    const bool installed = inputs_.installedVersion.has_value();
    const bool isRunning = inputs_.serviceStatus && inputs_.serviceStatus->isRunning;

    badge_->setVisible(inputs_.serviceStatus.has_value());
    if (inputs_.serviceStatus) {
        const QString text =
            installed ? inputs_.serviceStatus->statusText : QStringLiteral("Pas installé");
        const QColor tone = isRunning ? theme::statusGreen() : theme::statusRed();
        badge_->setStatus(text, paletteTone(tone, 92), paletteTone(tone, 25));
    }

    installButton_->setVisible(!installed);
    installButton_->setEnabled(idle && inputs_.latestRelease.has_value());

    installedPart_->setVisible(installed);
    if (installed) {
        versionLabel_->setText(QStringLiteral("Version installée: ") + *inputs_.installedVersion);
        const bool offersUpdate = inputs_.updateAvailable && inputs_.latestRelease;
        updateBox_->setVisible(offersUpdate);
        if (offersUpdate) {
            updateBox_->setLines(QStringLiteral("Nouvelle version ") +
                                     inputs_.latestRelease->version +
                                     QStringLiteral(" disponible (") +
                                     inputs_.latestRelease->sizeFormatted() + QStringLiteral(")"),
                                 QString());
        }
        renderHealth(isRunning);
        rightsBox_->setVisible(!AdminService::isRunningAsAdmin());
        buttonRow_->setVisible(inputs_.serviceStatus.has_value());
        renderToggleButton(isRunning);
        updateButton_->setVisible(inputs_.updateAvailable);
        updateButton_->setEnabled(idle);
    }

    messageArea_->setVisible(!inputs_.statusMessage.isEmpty());
    messageLabel_->setText(inputs_.statusMessage);
    const QColor messageColor =
        isErrorMessage(inputs_.statusMessage) ? theme::statusRed() : theme::statusGreen();
    messageLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::cssColor(messageColor)));
}

void ServiceControlCard::renderHealth(bool isRunning) {
    const ServiceHealth& health = inputs_.health;
    const ColorScheme& colors = theme::scheme();
    const auto paint = [](QLabel* icon, QLabel* label, const QString& iconName, QColor tone,
                          QColor textTone) {
        icon->setPixmap(theme::icon(iconName, tone, 18).pixmap(18, 18));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::cssColor(textTone)));
    };

    const bool probed = isRunning && health.answer != ServiceHealth::Answer::Unknown;
    answerRow_->setVisible(probed);
    if (probed) {
        answerLabel_->setText(service_health::answerText(health));
        if (health.answer == ServiceHealth::Answer::Answering) {
            paint(answerIcon_, answerLabel_, QStringLiteral("check_circle"), theme::statusGreen(),
                  colors.onSurfaceVariant);
        } else if (health.silentTooLong) {
            paint(answerIcon_, answerLabel_, QStringLiteral("error"), theme::statusRed(),
                  theme::statusRed());
        } else {
            paint(answerIcon_, answerLabel_, QStringLiteral("hourglass_empty"),
                  colors.onSurfaceVariant, colors.onSurfaceVariant);
        }
    }

    restartsRow_->setVisible(health.restarts.has_value());
    if (health.restarts) {
        restartsLabel_->setText(service_health::restartsText(*health.restarts, health.readAt));
        restartsLabel_->setToolTip(
            health.restartsSeenByTheDashboard
                ? QStringLiteral("Le journal des événements de Windows est illisible : seuls les "
                                 "redémarrages vus par le gestionnaire sont comptés.")
                : QString());
        const QColor tone = health.crashLoop ? theme::statusRed() : colors.onSurfaceVariant;
        paint(restartsIcon_, restartsLabel_, QStringLiteral("history"), tone, tone);
    }

    crashLoopBox_->setVisible(health.crashLoop);
    if (health.crashLoop) {
        crashLoopBox_->setLines(QStringLiteral("Le service redémarre en boucle"),
                                service_health::crashLoopText(health.restartsInTheLastHour));
    }
}

void ServiceControlCard::renderToggleButton(bool isRunning) {
    const bool enabled = !isProcessing_ && (isRunning || inputs_.canStartService);
    toggleButton_->setText(isRunning ? QStringLiteral("Arrêter") : QStringLiteral("Démarrer"));
    const QColor onColor = theme::scheme().onPrimary;
    setIconOrProgress(
        toggleButton_,
        theme::icon(isRunning ? QStringLiteral("stop") : QStringLiteral("play_arrow"), onColor, 18),
        isProcessing_, onColor);
    // Red to stop, green to start, grey when a start is not allowed; light grey when disabled.
    const QColor tone =
        isRunning ? theme::statusRed()
                  : (inputs_.canStartService ? theme::statusGreen() : theme::scheme().outline);
    toggleButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; }"
                       "QPushButton:disabled { background: %3; color: %4; }")
            .arg(theme::cssColor(tone), theme::cssColor(onColor),
                 theme::cssColor(theme::statusLightGrey()),
                 theme::cssColor(theme::withOpacity(theme::scheme().onSurface, 0.38))));
    toggleButton_->setEnabled(enabled);
}

QCoro::Task<> ServiceControlCard::toggleService() {
    const QPointer<ServiceControlCard> self(this);
    isProcessing_ = true;
    render();
    // The press is handled first, then the action runs.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self) {
        co_return;
    }
    co_await onToggleService_();
    if (!self) {
        co_return;
    }
    isProcessing_ = false;
    render();
}
