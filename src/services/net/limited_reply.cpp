/*
 * Ends a network reply at the first limit it breaks and remembers which one. Size signals and the
 * deadline all go through stop(), whose abort wakes the code awaiting the reply; that code then
 * consults breach() and reason().
 */
#include "limited_reply.h"

#include "platform/clock.h"

namespace {

// Uses the largest unit that divides exactly, so nothing is rounded: 65536 gives "64 Kio", but
// 1536 gives "1536 octets".
QString sizeText(qint64 bytes) {
    constexpr qint64 kibibyte = 1024;
    if (bytes >= kibibyte * kibibyte && bytes % (kibibyte * kibibyte) == 0) {
        return QStringLiteral("%1 Mio").arg(bytes / (kibibyte * kibibyte));
    }
    if (bytes >= kibibyte && bytes % kibibyte == 0) {
        return QStringLiteral("%1 Kio").arg(bytes / kibibyte);
    }
    return QStringLiteral("%1 octets").arg(bytes);
}

} // namespace

LimitedReply::LimitedReply(QNetworkReply& reply, AnswerLimits limits)
    : reply_(&reply), limits_(limits) {
    // The announced length stops a large answer before its body comes;
    // the bytes received stop one that announces none or lies.
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &watching_, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits_.maxBytes) {
            stop(Breach::TooLarge);
        }
    });
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &watching_,
                     [this](qint64 received, qint64) {
                         if (received > limits_.maxBytes) {
                             stop(Breach::TooLarge);
                         }
                     });
    // Runs from construction and is not restarted by progress, so a slow but steady answer is
    // stopped too.
    deadline_ =
        platform::clock().startDeadline(limits_.timeLimit, [this] { stop(Breach::TooLate); });
}

LimitedReply::~LimitedReply() = default;

void LimitedReply::stop(Breach why) {
    // The first breach wins, and a deadline firing after the reply has finished cannot turn a
    // complete answer into a failure.
    if (breach_ != Breach::None || !reply_ || reply_->isFinished()) {
        return;
    }
    // Set before the abort, which emits finished and may run code that reads breach().
    breach_ = why;
    reply_->abort();
}

QString LimitedReply::reason() const {
    switch (breach_) {
    case Breach::TooLarge:
        return QStringLiteral("la réponse dépasse la taille permise (%1)")
            .arg(sizeText(limits_.maxBytes));
    case Breach::TooLate:
        return QStringLiteral("pas de réponse complète en %1 secondes")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(limits_.timeLimit).count());
    case Breach::None:
        break;
    }
    return {};
}
