#pragma once

#include <QObject>
#include <chrono>

// A periodic tick through the injectable clock. After stop() it never ticks
// again: a wait already under way resumes into nothing.
class RefreshTimer : public QObject {
    Q_OBJECT
public:
    RefreshTimer(std::chrono::milliseconds period, QObject* parent);

    bool isStopped() const { return stopped_; }
    // Ends the ticks and deletes the timer once the event loop gets back to it,
    // so that a tick's own handler may stop it.
    void stop();

signals:
    void tick();

private:
    bool stopped_ = false;
};
