#pragma once

#include "screens/home_screen_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class AuthProvider;
class CircularProgress;
class InfoBox;
class QLabel;
class QStackedWidget;
class QToolButton;
class SageProgramCard;
class SelfUpdateListener;
class ServiceControlCard;

// The dashboard of a signed-in user: the app bar and its actions, the
// configuration banner, the Sage card and the service card, or the update
// view while the API is being updated. Everything it draws comes from its
// HomeScreenState, redrawn at each change.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(AuthProvider& auth, QWidget* parent = nullptr);

    HomeScreenState& state() { return *state_; }
    SelfUpdateListener* selfUpdateListener() const { return selfUpdateListener_; }

private:
    HomeScreenHooks hooks();
    QWidget* buildAppBar();
    QWidget* buildDashboard();
    QWidget* buildUpdateView();
    void render();

    QCoro::Task<> showConfigDetails();
    QCoro::Task<> openConfigScreen();
    void openLogDialog(const QString& path, const QString& text,
                       const std::optional<LogPosition>& followFrom);
    void showReportCreated(const QString& reportPath);
    static QCoro::Task<> refreshKeys(QPointer<HomeScreenState> state);

    HomeScreenState* state_;

    QToolButton* logsButton_;
    QToolButton* refreshButton_;
    QToolButton* reportButton_;
    CircularProgress* refreshProgress_;
    QStackedWidget* bodyPages_;
    InfoBox* configBanner_;
    SelfUpdateListener* selfUpdateListener_;
    SageProgramCard* sageCard_;
    ServiceControlCard* serviceCard_;
    QLabel* updateMessage_;
};
