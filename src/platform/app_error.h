#pragma once

#include <QString>
#include <exception>

// A failure raised by the manager itself, with a French message. Shown to the
// user it reads "Exception: " followed by the message; an error that wraps
// another ends with the wrapped one's text, so texts nest.
class AppError : public std::exception {
public:
    explicit AppError(QString message);

    const QString& message() const { return message_; }
    QString text() const { return QStringLiteral("Exception: ") + message_; }
    const char* what() const noexcept override { return utf8Text_.constData(); }

private:
    QString message_;
    QByteArray utf8Text_;
};

// The text of any failure as the user sees it: "Exception: " and the message
// for the manager's own, the description for any other. Every message that
// wraps a failure ends with this text, so texts nest.
QString errorText(const std::exception& error);
