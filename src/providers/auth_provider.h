#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "class/dto/user_dto.h"
#include "models/app_config.h"

// The one sign-in state of the application. It checks the stored sign-in when
// created, renews an expired token with the stored credentials, signs users in
// and out, and signals `changed` at exactly four moments: the end of the
// start-up check, the start and the end of a sign-in, the end of a sign-out.
class AuthProvider : public QObject {
    Q_OBJECT
public:
    // Starts the start-up check on the next turn of the event loop. An
    // operation that ends after the provider is gone changes nothing of it.
    explicit AuthProvider(QObject* parent = nullptr);

    bool isAuthenticated() const { return isAuthenticated_; }
    bool isInitialized() const { return isInitialized_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QString>& error() const { return error_; }

    // Signs in and stores the account in the configuration record, which it
    // returns: with the new account after a success, as loaded otherwise.
    // Never raises: a failure ends up in error().
    QCoro::Task<AppConfig> login(QString userName, QString password);
    // Forgets the account, keeps the configuration. A failure reaches the
    // caller and the user stays signed in.
    QCoro::Task<> logout();

signals:
    void changed();

private:
    QCoro::Task<> initApp();
    static QCoro::Task<UserDto> loginRequest(QString userName, QString password);

    bool isAuthenticated_ = false;
    bool isInitialized_ = false;
    bool isLoading_ = false;
    std::optional<QString> error_;
};
