// The dashboard's supervision of the running API on the preset machine: the
// API answering, running without answering for a while, a crash loop, the
// live log with a search, and the diagnostic report just created.
#include "my_app.h"
#include "platform/clock.h"
#include "platform/sim/sim_event_log.h"
#include "platform/sim/sim_root.h"
#include "screen_registry.h"
#include "screen_support.h"
#include "screens/home_screen.h"
#include "screens/log_dialog.h"
#include "widgets/components/log_view.h"
#include "widgets/components/status_badge.h"
#include "widgets/components/text_field.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

using screens::visibleTopLevel;
using screens::writeMachineFile;

const QString errorLog = screens::installFolder + QStringLiteral("\\logs\\errors_and_above.log");

// Real time, read later than it is: the silence of a hung API has lasted a
// while by the next tick without the renderer waiting for it.
class ShiftedClock : public platform::Clock {
public:
    QDateTime now() const override { return Clock::now().addSecs(shift_); }
    void shift(qint64 seconds) { shift_ += seconds; }

private:
    qint64 shift_ = 0;
};

HomeScreenState& stateOf(MyApp* app) {
    return screens::homeOf(app)->state();
}

// The shop's dashboard with the API started from the card, once the first
// supervision round after the start has ended.
MyApp* runningDashboard() {
    screens::publishReleases();
    screens::configureShop();
    screens::installObjetsMetiers();
    screens::installApi(QStringLiteral("1.4.0"));
    // Built for the Sage on the machine: the card offers no update.
    writeMachineFile(screens::installFolder + QStringLiteral("\\Quorvel.deps.json"),
                     R"({"libraries": {"Objets100cLib/11.0.0": {"type": "project"}}})");
    MyApp* app = screens::signedInDashboard();
    auto* badge = screens::find<StatusBadge>(app, QStringLiteral("serviceStatusBadge"));
    QTest::mouseClick(screens::find<QPushButton>(app, QStringLiteral("toggleServiceButton")),
                      Qt::LeftButton);
    screens::settle([badge] { return badge->text() == QStringLiteral("En cours"); }, 90000);
    screens::settle(
        [app] { return stateOf(app).serviceHealth().answer == ServiceHealth::Answer::Answering; });
    return app;
}

void refresh(MyApp* app) {
    QTest::mouseClick(screens::find<QToolButton>(app, QStringLiteral("refreshButton")),
                      Qt::LeftButton);
    screens::settle([app] { return !stateOf(app).isLoading() && !stateOf(app).isSupervising(); });
}

QByteArray apiLines(int from, int count) {
    QByteArray lines;
    for (int line = from; line < from + count; ++line) {
        lines += "2026-12-15 09:" + QByteArray::number(10 + line / 60) + ":" +
                 QByteArray::number(10 + line % 50) + " [ERR] Requête " +
                 QByteArray::number(4200 + line) +
                 (line % 4 == 0 ? " : délai dépassé pour la base BIJOU\n"
                                : " : commande WooCommerce synchronisée\n");
    }
    return lines;
}

const bool registered = [] {
    registerScreenState(QStringLiteral("home-api-serving"), [] { return runningDashboard(); });

    registerScreenState(QStringLiteral("home-api-not-answering"), [] {
        auto clock = std::make_unique<ShiftedClock>();
        ShiftedClock* shifted = clock.get();
        // The renderer's clock from here on; later states see it 95 s late, to no effect.
        static std::unique_ptr<platform::Clock> previous;
        previous = platform::installClock(std::move(clock));
        MyApp* app = runningDashboard();
        sim::SimRoot(screens::simRoot()).setSetting("quorvelApiAnswers", false);
        screens::settle(
            [app] { return stateOf(app).serviceHealth().answer == ServiceHealth::Answer::Silent; });
        shifted->shift(95);
        screens::settle([app] { return stateOf(app).serviceHealth().silentTooLong; });
        return static_cast<QWidget*>(app);
    });

    registerScreenState(QStringLiteral("home-crash-loop"), [] {
        MyApp* app = runningDashboard();
        writeMachineFile(
            errorLog, "2026-12-15 09:41:03 [FTL] Exception non gérée : connexion à la base BIJOU "
                      "perdue\n");
        const auto now = std::chrono::system_clock::now();
        int failure = 0;
        for (const auto ago : {std::chrono::minutes(41), std::chrono::minutes(23),
                               std::chrono::minutes(6), std::chrono::minutes(1)}) {
            ++failure;
            sim::reportServiceCrash(sim::SimRoot(screens::simRoot()),
                                    {"TalvoraQuorvel", "Talvora Quorvel Service", failure,
                                     std::pair{30000U, std::size_t{3}}, now - ago});
        }
        refresh(app);
        return static_cast<QWidget*>(app);
    });

    // Opened on the API's log, which grows while it is open; a search under way.
    registerScreenState(QStringLiteral("logs-live-search"), [] {
        writeMachineFile(errorLog, apiLines(0, 40));
        MyApp* app = screens::signedInDashboard();
        QTest::mouseClick(screens::find<QToolButton>(app, QStringLiteral("logsButton")),
                          Qt::LeftButton);
        LogDialog* dialog = nullptr;
        screens::settle([&dialog] {
            dialog = qobject_cast<LogDialog*>(visibleTopLevel(QStringLiteral("logDialog")));
            return dialog && dialog->isFilled();
        });
        if (!dialog) {
            return static_cast<QWidget*>(app);
        }
        QFile log(screens::hostPath(errorLog));
        if (log.open(QIODevice::Append)) {
            log.write(apiLines(40, 3));
            log.close();
        }
        QSignalSpy followed(dialog, &LogDialog::followed);
        screens::settle([&followed] { return !followed.isEmpty(); });
        // Typed as a paste: QTest types ASCII only.
        dialog->findChild<TextField*>(QStringLiteral("logSearchField"))
            ->edit()
            ->setText(QStringLiteral("délai"));
        screens::settle([dialog] { return !dialog->isSearching(); });
        QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("logSearchNext")),
                          Qt::LeftButton);
        screens::settle();
        return static_cast<QWidget*>(dialog);
    });

    registerScreenState(QStringLiteral("home-report-created"), [] {
        MyApp* app = runningDashboard();
        QTest::mouseClick(screens::find<QToolButton>(app, QStringLiteral("reportButton")),
                          Qt::LeftButton);
        screens::settle([] { return visibleTopLevel(QStringLiteral("reportCreatedDialog")); },
                        60000);
        return static_cast<QWidget*>(app);
    });
    return true;
}();

} // namespace
