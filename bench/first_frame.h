#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>

// For the start-up programs: once a window has painted while ready() holds,
// prints "drawn" on standard output when the paint is over, so that the
// benchmark that started the program can stop its watch; then either quits or
// stays for the idle readings (argument "--stay").
class FirstFrame : public QObject {
public:
    FirstFrame(std::function<bool()> ready, bool stay) : ready_(std::move(ready)), stay_(stay) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    static bool stayWanted(int argc, char** argv) {
        return argc > 1 && QByteArray(argv[1]) == "--stay";
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() && ready_()) {
            seen_ = true;
            QTimer::singleShot(0, this, [this] {
                std::printf("drawn\n");
                std::fflush(stdout);
                if (!stay_) {
                    QCoreApplication::quit();
                }
            });
        }
        return false;
    }

private:
    std::function<bool()> ready_;
    bool stay_;
    bool seen_ = false;
};
