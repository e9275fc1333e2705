#pragma once

#include <QObject>

// Lets whoever started a download follow it and stop it: the download reports
// the bytes received so far, and a cancel ends it at once with a failure.
class DownloadWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel() {
        if (!isCancelled_) {
            isCancelled_ = true;
            emit cancelRequested();
        }
    }
    bool isCancelled() const { return isCancelled_; }

signals:
    void progressed(qint64 received);
    void cancelRequested();

private:
    bool isCancelled_ = false;
};
