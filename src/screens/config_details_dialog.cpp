#include "config_details_dialog.h"

#include "screens/config_details.h"
#include "services/graphql_service.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/components/accessibility.h"
#include "widgets/components/question_dialog.h"
#include "widgets/components/reading_order.h"
#include "widgets/components/turn_budget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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
        // pointSize() is -1 for a font sized in pixels, hence the fallback to 10.
        font = theme::monospaceFont(font.pointSize() > 0 ? font.pointSize() : 10);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    }
    value->setFont(font);
    return value;
}

// Styled as soon as it is made, within the turn's budget, rather than with
// every other row when the dialog shows or the row appears.
template <typename Widget> Widget* styled(Widget* widget) {
    widget->ensurePolished();
    return widget;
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
    // build() uses both scrollBar_ and column_, so they must be set before the rebuild() that ends
    // this constructor.
    scrollBar_ = scroll->verticalScrollBar();
    body()->addWidget(scroll);

    QPushButton* close = addAction(QStringLiteral("Fermer"), QStringLiteral("text"));
    close->setObjectName(QStringLiteral("detailsCloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    rebuild();
}

void ConfigDetailsDialog::rebuild() {
    // The task is not awaited: it runs at once up to its first wait, then goes on from the event
    // loop.
    build();
}

QCoro::Task<> ConfigDetailsDialog::build() {
    const QPointer<ConfigDetailsDialog> self(this);
    const int generation = ++generation_;
    built_ = false;
    const int scrolled = scrollBar_->value();
    delete sections_;
    sections_ = new QWidget;
    sections_->setObjectName(QStringLiteral("detailSections"));
    auto* layout = new QVBoxLayout(sections_);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(12);
    column_->addWidget(sections_);
    if (scrolled > 0) {
        // A rebuild keeps the reader where they were, once the rows reach that far.
        auto* restore = new QObject(sections_);
        connect(scrollBar_, &QScrollBar::rangeChanged, restore,
                [this, scrolled, restore](int, int maximum) {
                    if (maximum >= scrolled) {
                        scrollBar_->setValue(scrolled);
                        restore->deleteLater();
                    }
                });
    }

    const QList<config_details::Section> sections =
        config_details::buildSections(config_, apiKeys_());
    TurnBudget budget;
    for (qsizetype index = 0; index < sections.size(); ++index) {
        const config_details::Section& section = sections[index];
        if (index > 0) {
            layout->addWidget(styled(divider(sections_)));
        }
        auto* title = new QLabel(section.title, sections_);
        title->setObjectName(QStringLiteral("sectionTitle"));
        title->setFont(theme::boldFont(theme::TypeStyle::TitleSmall));
        title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(styled(title));
        auto* rows = new QGridLayout;
        rows->setHorizontalSpacing(12);
        rows->setVerticalSpacing(8);
        rows->setColumnMinimumWidth(0, labelColumnWidth);
        rows->setColumnStretch(1, 1);
        layout->addLayout(rows);
        for (qsizetype line = 0; line < section.rows.size(); ++line) {
            addRow(rows, int(line), section.rows[line]);
            if (budget.spent()) {
                co_await budget.nextTurn();
                if (!self || generation != generation_) {
                    co_return;
                }
            }
        }
    }
    layout->addStretch(1);
    // The rows came after "Fermer": Tab takes them first.
    followReadingOrder(this);
    built_ = true;
}

void ConfigDetailsDialog::addRow(QGridLayout* rows, int line, const Row& row) {
    auto* label = new QLabel(row.label + QLatin1Char(':'), sections_);
    label->setObjectName(QStringLiteral("detailLabel"));
    label->setFont(theme::font(theme::TypeStyle::LabelLarge));
    label->setProperty("role", QStringLiteral("secondary"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFixedWidth(labelColumnWidth);
    rows->addWidget(styled(label), line, 0, Qt::AlignVCenter);
    rows->addWidget(styled(valueLabel(row, sections_)), line, 1);
    if (!row.key) {
        return;
    }
    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(4);
    // Right-aligned, so that every key's regenerate icon lines up.
    trailing->addStretch(1);
    if (row.key->userName == ApiKeyDto::adminUserName) {
        QLabel* info =
            theme::iconLabel(QStringLiteral("info"), theme::scheme().primary, 20, sections_);
        info->setObjectName(QStringLiteral("wordpressKeyInfo"));
        setIconControlText(info,
                           QStringLiteral("Veuillez renseigner cette clé API dans WordPress"));
        trailing->addWidget(styled(info));
    }
    auto* regenerate = new QToolButton(sections_);
    regenerate->setObjectName(QStringLiteral("regenerateKeyButton"));
    regenerate->setProperty("keyId", row.key->id);
    regenerate->setIcon(theme::icon(QStringLiteral("refresh"), theme::scheme().primary, 20));
    setIconControlText(regenerate, QStringLiteral("Regénérer la clé API"));
    regenerate->setAutoRaise(true);
    const ApiKeyDto key = *row.key;
    // Queued: a regeneration ends in a rebuild that replaces this button.
    connect(
        regenerate, &QToolButton::clicked, this, [this, key] { regenerateKey(key); },
        Qt::QueuedConnection);
    trailing->addWidget(styled(regenerate));
    rows->addLayout(trailing, line, 2);
}

// The key is taken by value, as it must survive the question and the request.
QCoro::Task<> ConfigDetailsDialog::regenerateKey(ApiKeyDto key) {
    const QPointer<ConfigDetailsDialog> self(this);
    const bool confirmed =
        co_await askQuestion(this, QStringLiteral("Regénérer la clé API"),
                             QStringLiteral("Voulez vous vraiment regénérer la clé API ?"),
                             QStringLiteral("Confirmer"), QStringLiteral("Annuler"));
    // The dialog may have been closed while the question was open, so both conditions are needed
    // before a request is made.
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
    // The list must be refreshed before the rebuild, which would otherwise show the replaced key.
    co_await refreshKeys_();
    if (!self) {
        co_return;
    }
    co_await build();
    // A rebuild started meanwhile makes the awaited build end early. built_ is then false while
    // the newer one is still adding rows, and no signal goes out for a partial dialog.
    if (self && built_) {
        emit keysRebuilt();
    }
}
