#include "config_form.h"

#include "config_form_file_dialog.h"
#include "config_form_server_field.h"
#include "config_form_sql_errors.h"
#include "config_form_switch.h"
#include "public_ip_tile.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/components/accessibility.h"
#include "widgets/components/card.h"
#include "widgets/components/notifications.h"
#include "widgets/components/progress_button.h"
#include "widgets/components/reading_order.h"
#include "widgets/components/text_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* selectableLabel(const QString& text, theme::TypeStyle style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font(style));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Top alignment keeps the two fields level when one is taller than the other. The stretches set
// how the width is shared, such as 3 to 1 for the server name and its port.
QHBoxLayout* sideBySide(QWidget* left, QWidget* right, int leftStretch = 1, int rightStretch = 1) {
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(left, leftStretch, Qt::AlignTop);
    row->addWidget(right, rightStretch, Qt::AlignTop);
    return row;
}

} // namespace

ConfigForm::ConfigForm(ConfigFormState::SavedCallback onConfigSaved, QWidget* parent)
    : QWidget(parent),
      state_(new ConfigFormState(
          std::move(onConfigSaved),
          [this](QString title, QString extension) {
              return chooseConnectionFile(this, std::move(title), std::move(extension));
          },
          this)) {
    setObjectName(QStringLiteral("configForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(16);

    // Each field is made before the row that holds it: the order of a call's
    // arguments is not set, and the order of making is the order of the Tab chain.
    layout->addWidget(section(QStringLiteral("api"), QStringLiteral("Quorvel")));
    TextField* httpPort = textField(Field::HttpPort, QStringLiteral("Port HTTP"), QString(),
                                    QStringLiteral("httpPort"));
    TextField* httpsPort = textField(Field::HttpsPort, QStringLiteral("Port HTTPS"), QString(),
                                     QStringLiteral("httpsPort"));
    layout->addLayout(sideBySide(httpPort, httpsPort));

    const QString userLabel = QStringLiteral("Utilisateur *");
    const QString userHint = QStringLiteral("Nom d'utilisateur Sage");
    const QString passwordLabel = QStringLiteral("Mot de passe (optionnel)");
    const QString passwordHint = QStringLiteral("Laissez vide si non requis");
    layout->addWidget(
        section(QStringLiteral("shopping_cart"), QStringLiteral("Sage - Gestion Commerciale")));
    layout->addWidget(fileField(Field::CommercialFile,
                                QStringLiteral("Fichier de connexion (.gcm) *"),
                                QStringLiteral("Sélectionnez le fichier .gcm")));
    TextField* commercialUser =
        textField(Field::CommercialUser, userLabel, userHint, QStringLiteral("commercialUser"));
    TextField* commercialPassword =
        passwordField(Field::CommercialPassword, passwordLabel, passwordHint,
                      QStringLiteral("commercialPassword"));
    layout->addLayout(sideBySide(commercialUser, commercialPassword));

    layout->addWidget(
        section(QStringLiteral("account_balance"), QStringLiteral("Sage - Comptabilité")));
    layout->addWidget(fileField(Field::AccountingFile,
                                QStringLiteral("Fichier de connexion (.mae) *"),
                                QStringLiteral("Sélectionnez le fichier .mae")));
    TextField* accountingUser =
        textField(Field::AccountingUser, userLabel, userHint, QStringLiteral("accountingUser"));
    TextField* accountingPassword =
        passwordField(Field::AccountingPassword, passwordLabel, passwordHint,
                      QStringLiteral("accountingPassword"));
    layout->addLayout(sideBySide(accountingUser, accountingPassword));

    layout->addWidget(section(QStringLiteral("dns"), QStringLiteral("Configuration SQL Server")));
    serverField_ = new ConfigFormServerField(this);
    serverField_->setHint(QStringLiteral("Saisir ou sélectionner un serveur SQL"));
    fields_[int(Field::ServerName)] = serverField_;
    connect(serverField_->edit(), &QLineEdit::textEdited, state_,
            [this](const QString& text) { state_->setText(Field::ServerName, text); });
    connect(serverField_, &ConfigFormServerField::suggestionChosen, state_,
            [this](const QString& name) { state_->setText(Field::ServerName, name); });
    TextField* dbPort =
        textField(Field::DbPort, QStringLiteral("Port"), QString(), QStringLiteral("dbPort"));
    layout->addLayout(sideBySide(serverField_, dbPort, 3, 1));
    TextField* dbUserId = textField(Field::DbUserId, QStringLiteral("User ID *"), QString(),
                                    QStringLiteral("dbUserId"));
    TextField* dbPassword = passwordField(Field::DbPassword, QStringLiteral("Mot de passe *"),
                                          QString(), QStringLiteral("dbPassword"));
    layout->addLayout(sideBySide(dbUserId, dbPassword));

    layout->addSpacing(8);
    layout->addWidget(secureConnectionCard());
    layout->addSpacing(8);

    saveButton_ = new ProgressButton(QStringLiteral("Sauvegarder"), QStringLiteral("filled"), this);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    connect(saveButton_, &QPushButton::clicked, state_, [this] { state_->save(); });
    layout->addWidget(saveButton_);
    layout->addStretch();

    connect(state_, &ConfigFormState::changed, this, &ConfigForm::render);
    connect(state_, &ConfigFormState::sqlErrorsFound, this, &ConfigForm::showSqlErrors);
    connect(state_, &ConfigFormState::notice, this, &ConfigForm::notify);
    render();
    followReadingOrder(this);
    state_->load();
}

// Returns the icon, title and divider as one widget, so that the form's 16 px spacing applies
// around the group and the tighter 8 px inside it.
QWidget* ConfigForm::section(const QString& iconName, const QString& title) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(theme::iconLabel(iconName, theme::scheme().primary, 24, box));
    row->addWidget(selectableLabel(title, theme::TypeStyle::TitleMedium, box), 1);
    column->addLayout(row);
    auto* divider = new QFrame(box);
    divider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(divider);
    return box;
}

TextField* ConfigForm::textField(Field field, const QString& label, const QString& hint,
                                 const QString& objectName, const QString& leadingIcon) {
    auto* widget = new TextField(label, leadingIcon, this);
    widget->edit()->setObjectName(objectName);
    widget->setHint(hint);
    fields_[int(field)] = widget;
    connect(widget->edit(), &QLineEdit::textEdited, state_,
            [this, field](const QString& text) { state_->setText(field, text); });
    return widget;
}

static QToolButton* trailingButton(const QString& objectName, const QString& tooltip) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    setIconControlText(button, tooltip);
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Adds an eye button to a text field, named after it: "dbPassword" gets "dbPasswordEye". The echo
// mode, the icon and the tooltip are not set here; render() sets them from the state, so the text
// is masked only once that has run.
TextField* ConfigForm::passwordField(Field field, const QString& label, const QString& hint,
                                     const QString& objectName) {
    TextField* widget = textField(field, label, hint, objectName);
    QToolButton* eye = trailingButton(objectName + QStringLiteral("Eye"), QString());
    widget->setTrailingWidget(eye);
    connect(eye, &QToolButton::clicked, state_,
            [this, field] { state_->togglePasswordShown(field); });
    eyes_.emplace_back(field, eye);
    return widget;
}

// A caption above a read-only field that shows its hint; the file choice
// opens on a click, on Space or Enter in the field, or from "Parcourir".
QWidget* ConfigForm::fileField(Field field, const QString& caption, const QString& hint) {
    const bool commercial = field == Field::CommercialFile;
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel* captionLabel = selectableLabel(caption, theme::TypeStyle::TitleSmall, box);
    captionLabel->setObjectName(commercial ? QStringLiteral("commercialFileCaption")
                                           : QStringLiteral("accountingFileCaption"));
    column->addWidget(captionLabel);
    TextField* widget =
        textField(field, QString(), hint,
                  commercial ? QStringLiteral("commercialFile") : QStringLiteral("accountingFile"),
                  QStringLiteral("description"));
    widget->setParent(box);
    column->addWidget(widget);
    QLineEdit* input = widget->edit();
    input->setReadOnly(true);
    input->setCursor(Qt::PointingHandCursor);
    input->setAccessibleName(caption);
    input->installEventFilter(this);
    captionLabel->setBuddy(input);
    QToolButton* browse =
        trailingButton(input->objectName() + QStringLiteral("Browse"), QStringLiteral("Parcourir"));
    browse->setIcon(theme::icon(QStringLiteral("folder_open"), theme::scheme().primary));
    widget->setTrailingWidget(browse);
    const auto file =
        commercial ? ConfigFormState::SageFile::Commercial : ConfigFormState::SageFile::Accounting;
    connect(browse, &QToolButton::clicked, state_, [this, file] { state_->selectFile(file); });
    return box;
}

namespace {

bool opensTheFileChoice(const QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    return false;
}

// A plain click on one of the switch's texts; a drag over them selects instead.
bool isPlainClickOn(const QObject* watched, const QEvent* event) {
    const auto* label = qobject_cast<const QLabel*>(watched);
    return label && event->type() == QEvent::MouseButtonRelease &&
           static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton &&
           !label->hasSelectedText();
}

} // namespace

bool ConfigForm::eventFilter(QObject* watched, QEvent* event) {
    if (opensTheFileChoice(event)) {
        if (watched == fields_[int(Field::CommercialFile)]->edit()) {
            state_->selectFile(ConfigFormState::SageFile::Commercial);
            return event->type() == QEvent::KeyPress;
        }
        if (watched == fields_[int(Field::AccountingFile)]->edit()) {
            state_->selectFile(ConfigFormState::SageFile::Accounting);
            return event->type() == QEvent::KeyPress;
        }
    }
    if (switchTexts_.contains(watched) && isPlainClickOn(watched, event)) {
        switch_->click();
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* ConfigForm::secureConnectionCard() {
    auto* card = new Card(this);
    card->setObjectName(QStringLiteral("secureConnectionCard"));
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString title = QStringLiteral("Activer la connexion sécurisé");
    const QString explanation =
        QStringLiteral("Permet d'obtenir automatiquement les certificats SSL");
    QLabel* titleLabel = selectableLabel(title, theme::TypeStyle::BodyLarge, card);
    titleLabel->setObjectName(QStringLiteral("secureConnectionTitle"));
    texts->addWidget(titleLabel);
    QLabel* line = selectableLabel(explanation, theme::TypeStyle::BodyMedium, card);
    line->setObjectName(QStringLiteral("secureConnectionExplanation"));
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, theme::scheme().onSurfaceVariant);
    line->setPalette(palette);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    // A click on either text works the switch, as on its own.
    for (QLabel* text : {titleLabel, line}) {
        text->installEventFilter(this);
        switchTexts_.append(text);
    }
    switch_ = new ConfigFormSwitch(card);
    switch_->setObjectName(QStringLiteral("secureConnectionSwitch"));
    switch_->setAccessibleName(title);
    switch_->setAccessibleDescription(explanation);
    connect(switch_, &QAbstractButton::clicked, state_,
            [this](bool on) { state_->setUseLettuceEncrypt(on); });
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    card->body()->addLayout(row);

    secureDetails_ = new QWidget(card);
    auto* details = new QVBoxLayout(secureDetails_);
    details->setContentsMargins(0, 8, 0, 0);
    details->setSpacing(16);
    details->addWidget(textField(Field::DomainName, QStringLiteral("Nom de domaine *"),
                                 QStringLiteral("exemple.com"), QStringLiteral("domainName")));
    card->body()->addWidget(secureDetails_);
    return card;
}

void ConfigForm::render() {
    for (int i = 0; i < ConfigFormState::fieldCount; ++i) {
        if (fields_[i]->text() != state_->text(Field(i))) {
            fields_[i]->setText(state_->text(Field(i)));
        }
        fields_[i]->setErrorText(state_->message(Field(i)));
    }
    const ColorScheme& scheme = theme::scheme();
    for (const auto& [field, eye] : eyes_) {
        const bool shown = state_->isPasswordShown(field);
        fields_[int(field)]->edit()->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(
            theme::icon(shown ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                        scheme.onSurfaceVariant));
        setIconControlText(eye, shown ? QStringLiteral("Masquer le mot de passe")
                                      : QStringLiteral("Afficher le mot de passe"));
    }
    serverField_->setDiscovering(!state_->serverNames().has_value());
    serverField_->setSuggestions(state_->serverSuggestions());

    const bool secure = state_->useLettuceEncrypt();
    switch_->setChecked(secure);
    secureDetails_->setVisible(secure);
    if (secure && !tile_) {
        tile_ = new PublicIpTile(secureDetails_);
        tile_->setObjectName(QStringLiteral("publicIpTile"));
        secureDetails_->layout()->addWidget(tile_);
        // Made last, it would come after "Sauvegarder" on Tab.
        followReadingOrder(this);
    } else if (!secure && tile_) {
        delete tile_;
        tile_ = nullptr;
    }
    saveButton_->setBusy(state_->isSaving());
}

void ConfigForm::showSqlErrors(const QStringList& errors, const QStringList& warnings) {
    showSqlErrorsDialog(window(), errors, warnings);
}

// Every kind but Success is shown as a failure, so a new NoticeKind would need its own case here
// to look different.
void ConfigForm::notify(const QString& text, ConfigFormState::NoticeKind kind, int durationMs) {
    showNotification(this, text,
                     kind == ConfigFormState::NoticeKind::Success ? NotificationKind::Success
                                                                  : NotificationKind::Failure,
                     std::chrono::milliseconds(durationMs));
}
