#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// Turns SIGTERM, the simulated SCM's stop control, into a signal on the event
// loop (the handler only writes to a socket pair).
class StopRequest : public QObject {
    Q_OBJECT
public:
    explicit StopRequest(QObject* parent = nullptr);
    ~StopRequest() override;

signals:
    void received();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
