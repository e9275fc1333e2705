#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>

// How much an answer of another program may weigh and how long its whole
// exchange may take. Each kind of answer has its own (answer_limits below);
// a release archive is bounded by its signed size instead, and the GraphQL
// client sets its own (graphql_service.h).
struct AnswerLimits {
    qint64 maxBytes;
    std::chrono::milliseconds timeLimit;
};

namespace answer_limits {

using namespace std::chrono_literals;

// The store's small signed files: a descriptor, the installers' manifest,
// the manager's index (which carries every version's notes), a signature.
inline constexpr AnswerLimits releaseDescriptor{qint64{64} * 1024, 30s};
inline constexpr AnswerLimits installerManifest{qint64{64} * 1024, 30s};
inline constexpr AnswerLimits managerIndex{qint64{1024} * 1024, 30s};
inline constexpr AnswerLimits signature{qint64{4} * 1024, 30s};
// The account service's token and profile.
inline constexpr AnswerLimits signIn{qint64{64} * 1024, 30s};
// The public-IP echo: one address.
inline constexpr AnswerLimits publicIp{qint64{4} * 1024, 15s};

} // namespace answer_limits

// Holds a reply to its limits: past the size, as soon as the answer announces
// or brings more, or past the time limit on the injectable clock, the reply is
// aborted. Lives as long as the request is awaited.
class LimitedReply {
public:
    LimitedReply(QNetworkReply& reply, AnswerLimits limits);
    ~LimitedReply();
    LimitedReply(const LimitedReply&) = delete;
    LimitedReply& operator=(const LimitedReply&) = delete;

    enum class Breach { None, TooLarge, TooLate };
    Breach breach() const { return breach_; }
    // For a breach, in French: "la réponse dépasse la taille permise (64 Kio)"
    // or "pas de réponse complète en 30 secondes"; empty otherwise.
    QString reason() const;

private:
    void stop(Breach why);

    QPointer<QNetworkReply> reply_;
    AnswerLimits limits_;
    Breach breach_ = Breach::None;
    // Ends the watch of the reply's signals with this object.
    QObject watching_;
    std::unique_ptr<QObject> deadline_;
};
