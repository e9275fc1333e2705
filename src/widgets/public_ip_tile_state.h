#pragma once

#include "services/net/public_ip_answer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// The state of the public IP tile: on request it asks the public-IP echo
// service for the machine's public address. Signals `changed` whenever the
// tile must be redrawn.
class PublicIpTileState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isLoading() const { return isLoading_; }
    const std::optional<QString>& ip() const { return ip_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }

    // Runs one query; does nothing while one runs, so a tile runs at most one
    // at a time. An answer arriving after the state is gone is dropped.
    QCoro::Task<> fetchPublicIp();
    // The close button of the address box.
    void hideIp();

signals:
    void changed();

private:
    using Answer = public_ip_answer::Answer;
    static QCoro::Task<Answer> queryPublicIp();

    bool isLoading_ = false;
    std::optional<QString> ip_;
    std::optional<QString> errorMessage_;
};
