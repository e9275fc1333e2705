#pragma once

#include "dashboard_machine.h"
#include "providers/auth_provider.h"
#include "support/installed_clock.h"

#include <QWidget>
#include <functional>

class HomeScreen;
class TimedPrograms;

// The dashboard shown offscreen, as after a sign-in, on a simulated machine
// ready to run the API: one Sage 11 with its Objets Métiers, a complete
// configuration, the API installed and up to date, 50 API keys and a 20 MB
// error log. Waits and ticks in real time, as in the program.
class DashboardScreen {
public:
    // Returns once the first full refresh has ended.
    DashboardScreen();
    ~DashboardScreen();
    DashboardScreen(const DashboardScreen&) = delete;
    DashboardScreen& operator=(const DashboardScreen&) = delete;

    // How long something took, and the longest stall of the loop meanwhile.
    struct Measure {
        double milliseconds = 0;
        double stall = 0;
    };

    // A full refresh; outsideMilliseconds receives the time of the external
    // tools it ran and of the HTTP requests it made, each made again alone.
    Measure refresh(double& outsideMilliseconds);
    Measure openDetailsDialog();
    Measure openLogViewer();
    // With the log viewer open on the 20 MB log: a search of a text on every
    // line, then `seconds` of following the log while it grows by 1 MB/s
    // (the search still shown); the log is back to its 20 MB after.
    struct LiveLog {
        Measure search;
        Measure following;
    };
    LiveLog searchAndFollowLog(int seconds);
    Measure saveConfiguration();
    // Starts the API's service and refreshes, so that the screen ticks.
    void startService();

private:
    void click(const QString& button);
    double requestMilliseconds(const nlohmann::json& request) const;

    DashboardMachine machine_;
    test_support::InstalledClock<platform::Clock> clock_;
    TimedPrograms& programs_;
    AuthProvider auth_;
    QWidget window_;
    HomeScreen* screen_ = nullptr;
};
