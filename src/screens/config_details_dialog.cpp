#include "config_details_dialog.h"

#include "screens/config_details.h"
#include "services/graphql_service.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/question_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using config_details::Row;

namespace {

constexpr int labelColumnWidth = 130;

QLabel* valueLabel(const Row& row, QWidget* parent) {
    auto* value = new QLabel(row.value, parent);
    value->setObjectName(QStringLiteral("detailValue"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    QFont font = theme::font(theme::TypeStyle::BodyMedium);
    if (row.style == Row::Style::Undefined) {
        font.setItalic(true);
        value->setProperty("role", QStringLiteral("secondary"));
    } else if (row.style == Row::Style::Masked) {
        font = theme::monospaceFont(font.pointSize() > 0 ? font.pointSize() : 10);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    }
    value->setFont(font);
    return value;
}

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setProperty("role", QStringLiteral("divider"));
    return line;
}

} // namespace

ConfigDetailsDialog::ConfigDetailsDialog(AppConfig config, KeyList apiKeys, KeyRefresh refreshKeys,
                                         QWidget* parent)
    : MaterialDialog(parent), config_(std::move(config)), apiKeys_(std::move(apiKeys)),
      refreshKeys_(std::move(refreshKeys)) {
    setObjectName(QStringLiteral("configDetailsDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setTitle(QStringLiteral("Détails de la configuration"));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(inner);
    scroll->setMinimumSize(460, 420);
    body()->addWidget(scroll);

    QPushButton* close = addAction(QStringLiteral("Fermer"), QStringLiteral("text"));
    close->setObjectName(QStringLiteral("detailsCloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    rebuild();
}

void ConfigDetailsDialog::rebuild() {
    delete sections_;
    sections_ = buildSections();
    column_->addWidget(sections_);
}

QWidget* ConfigDetailsDialog::buildSections() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("detailSections"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(12);
    const QList<config_details::Section> sections =
        config_details::buildSections(config_, apiKeys_());
    for (qsizetype index = 0; index < sections.size(); ++index) {
        const config_details::Section& section = sections[index];
        if (index > 0) {
            layout->addWidget(divider(content));
        }
        auto* title = new QLabel(section.title, content);
        title->setObjectName(QStringLiteral("sectionTitle"));
        title->setFont(theme::font(theme::TypeStyle::TitleSmall));
        title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(title);
        auto* rows = new QGridLayout;
        rows->setHorizontalSpacing(12);
        rows->setVerticalSpacing(8);
        rows->setColumnMinimumWidth(0, labelColumnWidth);
        rows->setColumnStretch(1, 1);
        for (qsizetype line = 0; line < section.rows.size(); ++line) {
            const Row& row = section.rows[line];
            auto* label = new QLabel(row.label + QLatin1Char(':'), content);
            label->setObjectName(QStringLiteral("detailLabel"));
            label->setFont(theme::font(theme::TypeStyle::LabelLarge));
            label->setProperty("role", QStringLiteral("secondary"));
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            label->setFixedWidth(labelColumnWidth);
            rows->addWidget(label, int(line), 0, Qt::AlignVCenter);
            rows->addWidget(valueLabel(row, content), int(line), 1);
            if (row.key) {
                auto* trailing = new QHBoxLayout;
                trailing->setSpacing(4);
                // Right-aligned, so that every key's regenerate icon lines up.
                trailing->addStretch(1);
                if (row.key->userName == ApiKeyDto::adminUserName) {
                    QLabel* info = theme::iconLabel(QStringLiteral("info"), theme::scheme().primary,
                                                    20, content);
                    info->setObjectName(QStringLiteral("wordpressKeyInfo"));
                    info->setToolTip(
                        QStringLiteral("Veuillez renseigner cette clé API dans WordPress"));
                    trailing->addWidget(info);
                }
                auto* regenerate = new QToolButton(content);
                regenerate->setObjectName(QStringLiteral("regenerateKeyButton"));
                regenerate->setProperty("keyId", row.key->id);
                regenerate->setIcon(
                    theme::icon(QStringLiteral("refresh"), theme::scheme().primary, 20));
                regenerate->setToolTip(QStringLiteral("Regénérer la clé API"));
                regenerate->setAutoRaise(true);
                const ApiKeyDto key = *row.key;
                // Queued: a regeneration ends in a rebuild that replaces this button.
                connect(
                    regenerate, &QToolButton::clicked, this, [this, key] { regenerateKey(key); },
                    Qt::QueuedConnection);
                trailing->addWidget(regenerate);
                rows->addLayout(trailing, int(line), 2);
            }
        }
        layout->addLayout(rows);
    }
    layout->addStretch(1);
    return content;
}

QCoro::Task<> ConfigDetailsDialog::regenerateKey(ApiKeyDto key) {
    const QPointer<ConfigDetailsDialog> self(this);
    const bool confirmed =
        co_await askQuestion(this, QStringLiteral("Regénérer la clé API"),
                             QStringLiteral("Voulez vous vraiment regénérer la clé API ?"),
                             QStringLiteral("Confirmer"), QStringLiteral("Annuler"));
    if (!self || !confirmed) {
        co_return;
    }
    try {
        co_await GraphqlService::updateApiKey(key.id);
    } catch (const std::exception&) {
        // No administrator key or no key table: the dialog stays as it was.
        co_return;
    }
    if (!self) {
        co_return;
    }
    co_await refreshKeys_();
    if (!self) {
        co_return;
    }
    rebuild();
    emit keysRebuilt();
}
