/*
 * Turns the controller's state into widgets. bind() ties the view to one controller: its changed()
 * signal runs render(), which redraws from the current phase, and its offered() signal opens the
 * offer dialog. Clicks go back as calls to cancel(), dismiss(), install() or later(), and the next
 * changed() brings the result. The controller is held weakly, so the slots test it before use.
 * announceRollBack() stands apart: after a failed update, it tells the user of the restarted
 * process which version did not start.
 */
#include "self_update_listener.h"

#include "screens/self_update_controller.h"
#include "services/release/trial_start.h"
#include "services/util/console.h"
#include "services/version_service.h"
#include "theme/theme.h"
#include "widgets/components/card.h"
#include "widgets/components/circular_progress.h"
#include "widgets/components/info_box.h"
#include "widgets/components/material_dialog.h"
#include "widgets/components/notifications.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using Phase = SelfUpdateController::Phase;

SelfUpdateListener::SelfUpdateListener(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("selfUpdateListener"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* card = new Card(this);
    card->setObjectName(QStringLiteral("selfUpdateProgress"));
    progressCard_ = card;
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    busy_ = new CircularProgress(20, QColor(), card);
    titleRow->addWidget(busy_);
    progressTitle_ = new QLabel(card);
    progressTitle_->setObjectName(QStringLiteral("selfUpdateTitle"));
    progressTitle_->setFont(theme::font(theme::TypeStyle::TitleMedium));
    titleRow->addWidget(progressTitle_, 1);
    cancelButton_ = new QPushButton(card);
    cancelButton_->setObjectName(QStringLiteral("selfUpdateCancel"));
    cancelButton_->setProperty("variant", QStringLiteral("outlined"));
    titleRow->addWidget(cancelButton_);
    card->body()->addLayout(titleRow);
    progressNote_ = new QLabel(card);
    progressNote_->setObjectName(QStringLiteral("selfUpdateNote"));
    progressNote_->setWordWrap(true);
    progressNote_->setProperty("role", QStringLiteral("secondary"));
    card->body()->addWidget(progressNote_);
    progressBar_ = new QProgressBar(card);
    progressBar_->setObjectName(QStringLiteral("selfUpdateProgressBar"));
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(4);
    card->body()->addWidget(progressBar_);
    progressText_ = new QLabel(card);
    progressText_->setObjectName(QStringLiteral("selfUpdateProgressText"));
    progressText_->setFont(theme::font(theme::TypeStyle::BodySmall));
    progressText_->setProperty("role", QStringLiteral("secondary"));
    card->body()->addWidget(progressText_);
    column->addWidget(card);

    notice_ = new InfoBox(QStringLiteral("error"), theme::statusRed(), this);
    notice_->setObjectName(QStringLiteral("selfUpdateNotice"));
    column->addWidget(notice_);

    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (controller_) {
            controller_->cancel();
        }
    });
    render();
}

// Call it before check(): the render() below catches up with the current phase, but an offered()
// already emitted is not repeated and its dialog would not open.
void SelfUpdateListener::bind(SelfUpdateController* controller) {
    controller_ = controller;
    connect(controller, &SelfUpdateController::changed, this, &SelfUpdateListener::render);
    connect(controller, &SelfUpdateController::offered, this, &SelfUpdateListener::openOfferDialog);
    render();
}

// Below 1024 the count is shown whole. Above, the value is divided until it is under 1024 or the
// units run out: 13107200 bytes give 12800 Ko, then 12,5 Mo.
QString SelfUpdateListener::sizeText(qint64 bytes) {
    const QLocale french(QLocale::French, QLocale::France);
    if (bytes < 1024) {
        return QStringLiteral("%1 octets").arg(bytes);
    }
    const QStringList units{QStringLiteral("Ko"), QStringLiteral("Mo"), QStringLiteral("Go")};
    double value = double(bytes) / 1024;
    qsizetype unit = 0;
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    // The non-breaking space keeps number and unit on the same line.
    return french.toString(value, 'f', 1) + QChar(0x00A0) + units[unit];
}

// Sets visibility and texts from the controller's state, so it can run any number of times. Idle
// and Offered hide the widget, Failed shows the notice, and the three working phases show the
// card.
void SelfUpdateListener::render() {
    const Phase phase = controller_ ? controller_->phase() : Phase::Idle;
    const bool working =
        phase == Phase::Downloading || phase == Phase::Installing || phase == Phase::Restarting;
    progressCard_->setVisible(working);
    notice_->setVisible(phase == Phase::Failed);
    setVisible(working || phase == Phase::Failed);
    if (!controller_) {
        return;
    }
    const SelfUpdateController& update = *controller_;
    // Failed can come without an offer, as when the index is out of date, so the version may be
    // empty.
    const QString version = update.offer() ? update.offer()->version : QString();
    if (phase == Phase::Failed) {
        notice_->setLines(update.text(QStringLiteral("noticeTitle")), update.message());
        QPushButton* close = notice_->setAction(update.text(QStringLiteral("close")));
        close->setObjectName(QStringLiteral("selfUpdateClose"));
        // Removes the connection an earlier render() may have made on this button, so that one
        // click calls dismiss() once.
        close->disconnect(this);
        connect(close, &QPushButton::clicked, this, [this] {
            if (controller_) {
                controller_->dismiss();
            }
        });
        return;
    }
    if (!working) {
        return;
    }
    const bool downloading = phase == Phase::Downloading;
    cancelButton_->setText(update.text(QStringLiteral("cancel")));
    // Cancelling ends with the download; the later phases show the spinner instead of the bar.
    cancelButton_->setVisible(downloading);
    progressBar_->setVisible(downloading);
    progressText_->setVisible(downloading);
    busy_->setVisible(!downloading);
    const bool mandatory = update.offer() && update.offer()->mandatory;
    progressNote_->setVisible(mandatory);
    progressNote_->setText(update.text(QStringLiteral("mandatory")).arg(version));
    if (phase == Phase::Installing) {
        progressTitle_->setText(update.text(QStringLiteral("installing")).arg(version));
        return;
    }
    if (phase == Phase::Restarting) {
        progressTitle_->setText(update.text(QStringLiteral("restarting")));
        return;
    }
    const qint64 total = update.offer() ? update.offer()->packageSize : 0;
    // Held at the total so that the bar and percentage never pass the end: 3000000 of 8000000
    // gives 37 percent, cut from 37.5, and 375 on the bar's scale of 1000. A total of 0 gives 0
    // and avoids the division.
    const qint64 received = std::min(update.received(), total);
    const int percent = total > 0 ? int(received * 100 / total) : 0;
    progressTitle_->setText(update.text(QStringLiteral("downloading")).arg(version));
    progressBar_->setAccessibleName(progressTitle_->text());
    progressBar_->setRange(0, 1000);
    progressBar_->setValue(total > 0 ? int(received * 1000 / total) : 0);
    // One arg() call with three values fills the places in a single pass, so a value is never
    // searched for further places.
    progressText_->setText(update.text(QStringLiteral("progress"))
                               .arg(QString::number(percent), sizeText(received), sizeText(total)));
}

void SelfUpdateListener::openOfferDialog() {
    // offerDialog_ empties itself when the closed dialog is deleted, so a second dialog opens only
    // after the first is gone.
    if (!controller_ || !controller_->offer() || offerDialog_) {
        return;
    }
    const SelfUpdateController& update = *controller_;
    const ManagerRelease& release = *update.offer();
    auto* dialog = new MaterialDialog(this);
    dialog->setObjectName(QStringLiteral("selfUpdateDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTitle(update.text(QStringLiteral("offerTitle")));
    auto* intro = new QLabel(
        update.text(QStringLiteral("offerText")).arg(release.version, update.runningVersion()),
        dialog);
    intro->setObjectName(QStringLiteral("selfUpdateOfferText"));
    intro->setWordWrap(true);
    dialog->body()->addWidget(intro);
    QList<QLabel*> wrapped{intro};
    // Explains why even a mandatory version is asked about this time.
    if (update.offerFailedBefore()) {
        auto* reason = new QLabel(
            update.text(QStringLiteral("failedBefore")).arg(update.runningVersion()), dialog);
        reason->setObjectName(QStringLiteral("selfUpdateOfferReason"));
        reason->setWordWrap(true);
        reason->setProperty("role", QStringLiteral("secondary"));
        dialog->body()->addWidget(reason);
        wrapped.append(reason);
    }
    auto* notesBlock = new QVBoxLayout;
    notesBlock->setSpacing(4);
    auto* notesTitle = new QLabel(update.text(QStringLiteral("notesTitle")), dialog);
    notesTitle->setFont(theme::font(theme::TypeStyle::TitleSmall));
    notesBlock->addWidget(notesTitle);
    auto* notes = new QLabel(release.notes, dialog);
    notes->setObjectName(QStringLiteral("selfUpdateNotes"));
    notes->setWordWrap(true);
    // Without this QLabel would guess the format and could render notes that look like HTML as
    // rich text.
    notes->setTextFormat(Qt::PlainText);
    notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notes->setProperty("role", QStringLiteral("secondary"));
    notesBlock->addWidget(notes);
    dialog->body()->addLayout(notesBlock);
    // Word-wrapped texts keep their own height; what the dialog has to spare goes below them.
    wrapped.append({notesTitle, notes});
    for (QLabel* label : std::as_const(wrapped)) {
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }
    dialog->body()->addStretch(1);
    QPushButton* later = dialog->addAction(update.text(QStringLiteral("later")));
    later->setObjectName(QStringLiteral("selfUpdateLater"));
    QPushButton* install =
        dialog->addAction(update.text(QStringLiteral("install")), QStringLiteral("filled"));
    install->setObjectName(QStringLiteral("selfUpdateInstall"));
    // Both buttons only close the dialog; the choice is acted on once, in the finished() handler
    // below.
    connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(install, &QPushButton::clicked, dialog, &QDialog::accept);
    // Closing the dialog any other way puts the version off too.
    connect(dialog, &QDialog::finished, this, [this](int result) {
        if (!controller_) {
            return;
        }
        if (result == QDialog::Accepted) {
            // The task is not awaited: a QCoro task starts at once and runs on after its handle is
            // dropped.
            controller_->install();
        } else {
            controller_->later();
        }
    });
    offerDialog_ = dialog;
    dialog->setLeastWidth(480);
    // open() returns at once, so the dashboard keeps running behind the dialog.
    dialog->open();
}

QCoro::Task<> announceRollBack(QPointer<QWidget> window) {
    // Set by restart() for the previous version it starts again; in an ordinary start it is empty
    // and nothing is said.
    const QString failed = qEnvironmentVariable(TrialStart::failedVersionVariable);
    if (failed.isEmpty()) {
        co_return;
    }
    const SelfUpdateTexts texts = co_await SelfUpdateTexts::load();
    const QString running = co_await VersionService::getVersion();
    const QString message = texts.text(QStringLiteral("rolledBack")).arg(failed, running);
    printLine(message);
    // The window may have closed during the two waits; the printed line does not depend on it.
    if (window) {
        showNotification(window, message, NotificationKind::Failure, std::chrono::seconds(10));
    }
}
