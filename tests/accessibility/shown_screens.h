#pragma once

#include "dashboard_machine.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class AuthProvider;
class SelfUpdateController;

// The screens and dialogs of the manager, as a user meets them.
enum class Screen {
    SignIn,
    // After its first refresh: incomplete configuration, Sage 11 without Objets
    // Métiers, API 1.3.0 with 1.4.0 out, an error log, no administrator rights.
    Dashboard,
    // While its first refresh runs.
    DashboardLoading,
    // With the secure connection on and the public address shown.
    Configuration,
    // Over the dashboard of a complete configuration, with two API keys.
    ConfigDetails,
    Logs,
    SqlErrors,
    Question,
    FileChoice,
    SelfUpdateOffer,
    // Over the dashboard, the report just written to the Desktop.
    ReportCreated,
};

// Shows one of them on a simulated machine of its own, with its window
// active, so that the keyboard reaches it.
class ShownScreens {
public:
    ShownScreens();
    ~ShownScreens();

    // The window that shows the screen, or the dialog; it is visible and active.
    QWidget* show(Screen screen);

    // What the question answered, once its dialog has gone.
    std::optional<bool> questionAnswer() const { return questionAnswer_; }
    // Whether the file choice has ended, and what it chose.
    bool fileChoiceEnded() const { return fileChoiceEnded_; }
    std::optional<QString> chosenFile() const { return chosenFile_; }
    SelfUpdateController* selfUpdate() const { return selfUpdate_.get(); }

private:
    QWidget* showWindow(QWidget* content, QSize size);
    QWidget* showDashboard(bool waitForTheRefresh, bool configDone = false);
    QWidget* showConfiguration();
    QWidget* dialogOpenedBy(const QString& buttonName, const QString& dialogName);
    QWidget* showSelfUpdateOffer();
    QCoro::Task<> ask();
    QCoro::Task<> chooseFile();

    DashboardMachine dashboard_;
    std::unique_ptr<AuthProvider> auth_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<SelfUpdateController> selfUpdate_;
    std::optional<QCoro::Task<>> pending_;
    std::optional<bool> questionAnswer_;
    bool fileChoiceEnded_ = false;
    std::optional<QString> chosenFile_;
};

// The visible top-level widget of that object name, or null.
QWidget* visibleTopLevel(const QString& objectName);
