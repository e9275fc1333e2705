#pragma once

#include "models/release_info.h"
#include "services/windows_service.h"
#include "widgets/components/card.h"
#include "widgets/service_health.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class InfoBox;
class QLabel;
class QPushButton;
class QScrollArea;
class StatusBadge;

// What the home screen passes to the service card at each redraw.
struct ServiceCardInputs {
    std::optional<ServiceStatus> serviceStatus;
    bool isLoading = false;
    bool isUpdating = false;
    bool canStartService = false;
    std::optional<QString> installedVersion;
    bool updateAvailable = false;
    std::optional<ReleaseInfo> latestRelease;
    QString statusMessage;
    // Beside the state: whether the API answers, restarts, a crash loop.
    ServiceHealth health{};
};

// The card of the Quorvel API's Windows service: installed or not, its
// version and state, a newer release, missing administrator rights, and the
// actions that fit. Holds nothing but its own busy flag; the home screen
// carries out start/stop and the update.
class ServiceControlCard : public Card {
    Q_OBJECT
public:
    ServiceControlCard(std::function<QCoro::Task<>()> onToggleService,
                       std::function<void()> onUpdate, QWidget* parent = nullptr);

    void setInputs(const ServiceCardInputs& inputs);
    bool isProcessing() const { return isProcessing_; }

signals:
    // The crash loop box's "Voir les logs".
    void errorLogRequested();

private:
    QWidget* buildHealthPart();
    void render();
    void renderHealth(bool isRunning);
    void renderToggleButton(bool isRunning);
    QCoro::Task<> toggleService();

    std::function<QCoro::Task<>()> onToggleService_;
    std::function<void()> onUpdate_;
    ServiceCardInputs inputs_;
    bool isProcessing_ = false;

    StatusBadge* badge_;
    QPushButton* installButton_;
    QWidget* installedPart_;
    QWidget* answerRow_;
    QLabel* answerIcon_;
    QLabel* answerLabel_;
    QWidget* restartsRow_;
    QLabel* restartsIcon_;
    QLabel* restartsLabel_;
    InfoBox* crashLoopBox_;
    QLabel* versionLabel_;
    InfoBox* updateBox_;
    InfoBox* rightsBox_;
    QWidget* buttonRow_;
    QPushButton* toggleButton_;
    QPushButton* updateButton_;
    QScrollArea* messageArea_;
    QLabel* messageLabel_;
};
