#include "sage_program_card.h"

#include "platform/app_error.h"
#include "services/windows_program.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/components/busy_icon.h"
#include "widgets/components/circular_progress.h"
#include "widgets/components/flow_layout.h"
#include "widgets/components/notifications.h"
#include "widgets/sage_environment_view.h"
#include "widgets/sage_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace sage_environment;

namespace {

// Grey leaves the switch and takes the neutral text colour at the end. With no default label, the
// compiler can warn when a new Tone is left out.
QColor colorOf(Tone tone) {
    switch (tone) {
    case Tone::Blue:
        return theme::scheme().primary;
    case Tone::Red:
        return theme::statusRed();
    case Tone::Orange:
        return theme::statusOrange();
    case Tone::Green:
        return theme::statusGreen();
    case Tone::Grey:
        break;
    }
    return theme::scheme().onSurfaceVariant;
}

QLabel* textLabel(const QString& text, QWidget* parent, std::optional<QColor> color = std::nullopt,
                  bool bold = false, bool italic = false) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = bold ? theme::boldFont(theme::TypeStyle::BodyMedium)
                      : theme::font(theme::TypeStyle::BodyMedium);
    font.setItalic(italic);
    label->setFont(font);
    if (color) {
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color->name()));
    }
    return label;
}

// An icon followed by a line of text in the same colour.
QWidget* iconLine(const QString& iconName, const QString& text, QColor color, QWidget* parent,
                  bool bold = false, bool italic = false) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(theme::iconLabel(iconName, color, 20, line), 0, Qt::AlignTop);
    layout->addWidget(textLabel(text, line, color, bold, italic), 1);
    return line;
}

// Returns the new widget and hands its layout back through the reference argument, which the
// caller then fills. The margins are zero because the section around it already has its own
// padding.
QWidget* column(QWidget* parent, QVBoxLayout*& layout) {
    auto* content = new QWidget(parent);
    layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return content;
}

} // namespace

// `onRefresh` must hold a callable, as a successful installation calls it without a check. Both
// sections have to exist before the final `render`, which fills them. At that point no versions
// have been given, so the card starts in its analysing state.
SageProgramCard::SageProgramCard(std::function<void()> onRefresh, QWidget* parent)
    : Card(QStringLiteral("Sage Environment"), parent), onRefresh_(std::move(onRefresh)) {
    setObjectName(QStringLiteral("sageProgramCard"));
    titleRow()->insertWidget(
        0, theme::iconLabel(QStringLiteral("business"), theme::scheme().primary, 24, this));
    sageSection_ = new SageSection(QStringLiteral("apps"), QStringLiteral("Sage installé"), this);
    sageSection_->setObjectName(QStringLiteral("sageSection"));
    body()->addWidget(sageSection_);
    objetsSection_ =
        new SageSection(QStringLiteral("extension"), QStringLiteral("Objets Métiers"), this);
    objetsSection_->setObjectName(QStringLiteral("objetsMetiersSection"));
    body()->addWidget(objetsSection_);
    render();
}

// Can be called as often as wanted: with unchanged values `render` returns early and the widgets
// stay as they are.
void SageProgramCard::setInputs(const std::optional<QList<int>>& sageMajorVersions,
                                std::optional<int> objetsMetiersMajorVersion) {
    sageMajorVersions_ = sageMajorVersions;
    objetsMetiersMajorVersion_ = objetsMetiersMajorVersion;
    render();
}

void SageProgramCard::render() {
    // Rebuilt only when what it shows changes, so a selection survives redraws.
    const auto shown =
        std::make_tuple(sageMajorVersions_, objetsMetiersMajorVersion_, isInstalling_);
    // rendered_ is empty before the first drawing and an empty optional equals no tuple, so the
    // first call always draws. The installing flag is part of the comparison, since the install
    // button changes with it while both inputs stay the same.
    if (rendered_ == shown) {
        return;
    }
    rendered_ = shown;
    const View view = describe(sageMajorVersions_, objetsMetiersMajorVersion_);
    sageSection_->setTone(colorOf(view.sageTone));
    sageSection_->setContent(buildSageContent());
    objetsSection_->setTone(colorOf(view.objetsTone));
    // Replaces the whole content and so deletes the previous install button.
    objetsSection_->setContent(buildObjetsContent());
}

QWidget* SageProgramCard::buildSageContent() {
    const View view = describe(sageMajorVersions_, objetsMetiersMajorVersion_);
    QVBoxLayout* layout = nullptr;
    QWidget* content = column(this, layout);
    content->setObjectName(QStringLiteral("sageContent"));
    switch (view.sageContent) {
    case SageContent::Analysing: {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* analysing = new CircularProgress(16, theme::scheme().primary, content);
        analysing->setAccessibleName(view.sageText);
        line->addWidget(analysing);
        line->addWidget(textLabel(view.sageText, content), 1);
        layout->addLayout(line);
        break;
    }
    case SageContent::NoSage:
        layout->addWidget(
            iconLine(QStringLiteral("error"), view.sageText, theme::statusRed(), content));
        break;
    case SageContent::SeveralVersions:
        layout->addWidget(textLabel(view.sageText, content, theme::statusOrange()));
        layout->addWidget(textLabel(view.sageDetail, content));
        break;
    case SageContent::SingleVersion:
        layout->addWidget(textLabel(view.sageText, content));
        break;
    }
    return content;
}

QWidget* SageProgramCard::buildObjetsContent() {
    const View view = describe(sageMajorVersions_, objetsMetiersMajorVersion_);
    const QColor grey = theme::scheme().onSurfaceVariant;
    QVBoxLayout* layout = nullptr;
    QWidget* content = column(this, layout);
    content->setObjectName(QStringLiteral("objetsMetiersContent"));
    switch (view.objetsContent) {
    case ObjetsContent::InstallSageFirst:
        layout->addWidget(
            iconLine(QStringLiteral("info"), view.objetsText, grey, content, false, true));
        break;
    case ObjetsContent::DetectionRequired:
        layout->addWidget(textLabel(view.objetsText, content, grey));
        break;
    case ObjetsContent::NoInstaller: {
        layout->addWidget(
            iconLine(QStringLiteral("error"), view.objetsText, theme::statusRed(), content, true));
        layout->addWidget(
            textLabel(QStringLiteral("Sage détecté : %1").arg(*view.singleVersion), content));
        layout->addWidget(textLabel(QStringLiteral("Versions compatibles disponibles :"), content,
                                    std::nullopt, true));
        // A row that wraps, so that a longer list of versions stays whole in a narrow card.
        auto* chips = new FlowLayout(8);
        chips->setObjectName(QStringLiteral("versionChips"));
        for (int version : view.availableVersions) {
            auto* chip = new QLabel(QString::number(version), content);
            chip->setObjectName(QStringLiteral("versionChip"));
            chip->setTextInteractionFlags(Qt::TextSelectableByMouse);
            chip->setFont(theme::font(theme::TypeStyle::LabelMedium));
            chip->setAlignment(Qt::AlignCenter);
            chip->setMinimumWidth(40);
            chip->setStyleSheet(
                QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 4px 12px;")
                    .arg(theme::scheme().primaryContainer.name(),
                         theme::scheme().onPrimaryContainer.name()));
            chips->addWidget(chip);
        }
        layout->addLayout(chips);
        break;
    }
    case ObjetsContent::NotInstalled: {
        layout->addWidget(textLabel(view.objetsText, content, grey));
        auto* install = new QPushButton(isInstalling_ ? QStringLiteral("Installation...")
                                                      : QStringLiteral("Installer"),
                                        content);
        install->setObjectName(QStringLiteral("installObjetsMetiersButton"));
        install->setProperty("variant", QStringLiteral("filled"));
        setIconOrProgress(install,
                          theme::icon(QStringLiteral("download"), theme::scheme().onPrimary, 18),
                          isInstalling_, theme::scheme().primary);
        install->setEnabled(!isInstalling_);
        // Queued: the redraw that follows the press replaces this very button.
        connect(
            install, &QPushButton::clicked, this, [this] { installObjetsMetiers(); },
            Qt::QueuedConnection);
        layout->addWidget(install, 0, Qt::AlignLeft);
        break;
    }
    case ObjetsContent::Mismatch:
        layout->addWidget(
            iconLine(QStringLiteral("warning"), view.objetsText, theme::statusRed(), content));
        break;
    case ObjetsContent::Compatible:
        layout->addWidget(iconLine(QStringLiteral("check_circle"), view.objetsText,
                                   theme::statusGreen(), content));
        break;
    }
    return content;
}

// The click handler discards the returned task; a QCoro coroutine starts at once and runs on
// without it. After the await the card may have been destroyed, so `self` is checked before each
// use of a member or of `this`.
QCoro::Task<> SageProgramCard::installObjetsMetiers() {
    const QPointer<SageProgramCard> self(this);
    // Copied before the wait, so inputs that change during the installation do not alter which
    // version is installed.
    const std::optional<int> version =
        describe(sageMajorVersions_, objetsMetiersMajorVersion_).singleVersion;
    // The version is checked again because the click is queued: the inputs may have changed
    // between the press and this call. The flag stops a second queued click from starting another
    // installation.
    if (!version || isInstalling_) {
        co_return;
    }
    // Set before `render`, so the redraw shows the button disabled with its progress.
    isInstalling_ = true;
    render();
    // Carries the outcome past the try block, so the refresh runs outside it and an exception from
    // the callback is not reported as a failed installation.
    bool installed = false;
    try {
        co_await WindowsProgram::installObjetsMetiersInteractive(*version);
        installed = true;
        if (self) {
            showNotification(this, QStringLiteral("Installation terminée"),
                             NotificationKind::Success);
        }
    } catch (const std::exception& error) {
        if (self) {
            showNotification(this, QStringLiteral("Erreur: ") + errorText(error),
                             NotificationKind::Failure);
        }
    }
    if (!self) {
        co_return;
    }
    if (installed) {
        // Called while the flag is still set, so inputs handed over during this call are drawn as
        // installing. The redraw below then shows the final state.
        onRefresh_();
    }
    // Reached after success and failure alike, so a failed installation leaves a button that can
    // be pressed again.
    isInstalling_ = false;
    render();
}
