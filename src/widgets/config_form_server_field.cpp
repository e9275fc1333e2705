#include "config_form_server_field.h"

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/components/accessibility.h"
#include "widgets/components/circular_progress.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace {

constexpr int rowHeight = 48;
constexpr int listMaxHeight = 200;
constexpr int spinnerSize = 18;

} // namespace

ConfigFormServerField::ConfigFormServerField(QWidget* parent)
    : TextField(QStringLiteral("Nom du serveur *"), QStringLiteral("dns"), parent) {
    const ColorScheme& scheme = theme::scheme();
    edit()->setObjectName(QStringLiteral("serverName"));
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    spinner_ = new CircularProgress(spinnerSize, scheme.primary, trailing);
    spinner_->setObjectName(QStringLiteral("serverDiscovery"));
    spinner_->setAccessibleName(QStringLiteral("Recherche des serveurs SQL…"));
    arrow_ = new QToolButton(trailing);
    arrow_->setObjectName(QStringLiteral("serverSuggestionsArrow"));
    arrow_->setIcon(theme::icon(QStringLiteral("arrow_drop_down"), scheme.onSurfaceVariant));
    arrow_->setIconSize(QSize(24, 24));
    // The keyboard needs no arrow: the list opens with the focus, the arrow keys go through it.
    arrow_->setFocusPolicy(Qt::NoFocus);
    setIconControlText(arrow_, QStringLiteral("Serveurs SQL trouvés"));
    trailingRow->addWidget(spinner_, 0, Qt::AlignCenter);
    trailingRow->addWidget(arrow_);
    setTrailingWidget(trailing);
    connect(arrow_, &QToolButton::clicked, this, [this] {
        edit()->setFocus();
        showListIfWanted();
    });

    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("serverSuggestions"));
    list_->setAccessibleName(QStringLiteral("Serveurs SQL trouvés"));
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    QPalette listPalette = list_->palette();
    listPalette.setColor(QPalette::Base, scheme.surfaceContainer);
    list_->setPalette(listPalette);
    list_->hide();
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(list_->row(item)); });

    edit()->installEventFilter(this);
    connect(edit(), &QLineEdit::textEdited, this, [this] { showListIfWanted(); });
    setDiscovering(true);
}

ConfigFormServerField::~ConfigFormServerField() {
    // Once shown, the list is a child of the window, which may delete it first; the QPointer is
    // then null and this does nothing.
    delete list_;
}

void ConfigFormServerField::setDiscovering(bool discovering) {
    arrow_->setVisible(!discovering);
    spinner_->setVisible(discovering);
}

void ConfigFormServerField::setSuggestions(const QStringList& suggestions) {
    // The same names again keep the current row and do not reopen a list that was closed with
    // Escape.
    if (suggestions == suggestions_) {
        return;
    }
    suggestions_ = suggestions;
    list_->clear();
    const QIcon server = theme::icon(QStringLiteral("dns"), theme::scheme().onSurfaceVariant);
    for (const QString& name : suggestions_) {
        auto* item = new QListWidgetItem(server, name, list_);
        item->setSizeHint(QSize(0, rowHeight));
    }
    showListIfWanted();
}

void ConfigFormServerField::showListIfWanted() {
    if (!edit()->hasFocus() || suggestions_.isEmpty() || !window()->isVisible()) {
        list_->hide();
        return;
    }
    // The parent is set at the first showing, when the field sits in its window, and again if it
    // moves to another. setParent hides the widget, so show must come after it.
    if (list_->parentWidget() != window()) {
        list_->setParent(window());
        watchAncestors();
    }
    placeList();
    list_->show();
    list_->raise();
}

void ConfigFormServerField::placeList() {
    QWidget* box = edit()->parentWidget();
    const QPoint topLeft = box->mapTo(window(), QPoint(0, box->height()));
    // Three suggestions give 3 × 48 = 144 px plus the frame; five would give 240 and are held to
    // 200, the rest being scrolled.
    const int height =
        std::min(listMaxHeight, int(suggestions_.size()) * rowHeight + 2 * list_->frameWidth());
    list_->setGeometry(topLeft.x(), topLeft.y() + 2, box->width(), height);
}

void ConfigFormServerField::choose(int row) {
    if (row < 0 || row >= suggestions_.size()) {
        return;
    }
    // A copy, since a receiver of the signal may call setSuggestions and replace the names. Rows
    // match suggestions_ because the list is filled in that order.
    const QString name = suggestions_.at(row);
    list_->hide();
    edit()->setText(name);
    emit suggestionChosen(name);
}

// The list lives on the window: it follows the field when a scroll or a
// resize moves it.
void ConfigFormServerField::watchAncestors() {
    for (const QPointer<QWidget>& ancestor : watchedAncestors_) {
        if (ancestor) {
            ancestor->removeEventFilter(this);
        }
    }
    watchedAncestors_.clear();
    // The walk begins at the edit itself, so the filter just removed from it above is put back.
    for (QWidget* ancestor = edit(); ancestor && ancestor != window();
         ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        watchedAncestors_.append(ancestor);
    }
}

bool ConfigFormServerField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit()) {
        switch (event->type()) {
        case QEvent::FocusIn:
            showListIfWanted();
            break;
        case QEvent::FocusOut:
            list_->hide();
            break;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!list_->isVisible()) {
                break;
            }
            if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
                const int step = key->key() == Qt::Key_Down ? 1 : -1;
                // With no current row (-1), Down gives 0 and Up gives -2, held to 0. A visible
                // list has at least one item, so the upper bound is not below the lower.
                const int row = std::clamp(list_->currentRow() + step, 0, int(list_->count()) - 1);
                list_->setCurrentRow(row);
                return true;
            }
            // Without a current row, Enter is not consumed and goes on to the base class.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                list_->currentRow() >= 0) {
                choose(list_->currentRow());
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                list_->hide();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && list_ &&
        list_->isVisible()) {
        placeList();
    }
    return TextField::eventFilter(watched, event);
}
