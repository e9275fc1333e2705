#pragma once

#include "screens/home_screen_state.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

// Stands for the screen around a HomeScreenState: counts the frame waits,
// keeps what would have been shown, and answers the configuration question
// as the test says.
class StateRecorder {
public:
    struct Notice {
        QString text;
        HomeScreenHooks::Tone tone;
        std::chrono::milliseconds duration;
    };
    struct LogDialog {
        QString path;
        QString text;
        std::optional<LogPosition> followFrom;
    };

    HomeScreenHooks hooks();

    int frames = 0;
    // Runs at each frame wait, to look at what that frame shows.
    std::function<void()> atEachFrame;
    QList<Notice> notices;
    bool configureAnswer = false;
    int questions = 0;
    int configScreens = 0;
    QList<LogDialog> logDialogs;
    QStringList reports;
};
