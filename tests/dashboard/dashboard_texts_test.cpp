// The dashboard's texts as they are set: bold where the cards and the details
// dialog put a title or a warning in bold, and selectable wherever the user
// may want to copy them; the Sage card's version chips in a row that wraps.
#include "screens/config_details_dialog.h"
#include "support/admin_test_access.h"
#include "support/gui_test_main.h"
#include "widgets/sage_program_card.h"
#include "widgets/service_control_card.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// A type has to be declared to Qt's meta-type system before it can be a column of test data. The
// macro belongs at global scope, ahead of its first use.
Q_DECLARE_METATYPE(std::optional<QList<int>>)

namespace {

// Takes the first label with exactly this text, visible or not; the bold test checks the
// visibility itself.
QLabel* labelShowing(QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

std::unique_ptr<SageProgramCard> sageCard(const std::optional<QList<int>>& versions,
                                          int width = 640) {
    auto card = std::make_unique<SageProgramCard>([] {});
    card->setInputs(versions, std::nullopt);
    // The width is fixed so that a narrow card has to wrap its chips and can't grow to fit them.
    card->setFixedWidth(width);
    card->show();
    return card;
}

std::unique_ptr<ServiceControlCard> serviceCard() {
    // The answer has to be set before the card is built, so that the box about limited
    // administrator rights is there to be checked. cleanup forgets it again.
    AdminServiceTestAccess::setAnswer(false);
    auto card = std::make_unique<ServiceControlCard>([]() -> QCoro::Task<> { co_return; }, [] {});
    ReleaseInfo release;
    release.version = u"1.4.0"_s;
    // 1536 / 1024 = 1.5, which the update box shows as 1.50 KB.
    release.size = 1536;
    card->setInputs(ServiceCardInputs{
        .serviceStatus = ServiceStatus{true, u"En cours"_s},
        .installedVersion = u"1.3.0"_s,
        .updateAvailable = true,
        .latestRelease = release,
        .statusMessage = u"Service démarré avec succès"_s,
    });
    card->resize(640, 400);
    card->show();
    return card;
}

// Returns null if the dialog isn't built within qWaitFor's default five seconds, so callers check
// the pointer before they use it.
std::unique_ptr<ConfigDetailsDialog> detailsDialog() {
    AppConfig config;
    config.userMail = u"jean.dupont@boutique-lyon.fr"_s;
    ApiKeyDto key;
    key.userName = u"Admin"_s;
    key.value = u"cle-admin"_s;
    auto dialog = std::make_unique<ConfigDetailsDialog>(
        config, [key] { return std::optional(QList<ApiKeyDto>{key}); },
        []() -> QCoro::Task<> { co_return; });
    dialog->show();
    // A dialog still being built shows fewer rows: the test sees that.
    return QTest::qWaitFor([&dialog] { return dialog->isBuilt(); }) ? std::move(dialog) : nullptr;
}

} // namespace

class DashboardTextsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test and each data row, also after a failed one, so the answer set by
    // serviceCard doesn't reach the next.
    void cleanup() { AdminServiceTestAccess::forgetAnswer(); }

    // The rows with false matter as much as the others: without them a card set wholly in bold
    // would pass.
    void boldIsBold_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::newRow("Sage card title") << u"sage"_s << u"Sage Environment"_s << true;
        QTest::newRow("Sage section title") << u"sage"_s << u"Sage installé"_s << true;
        QTest::newRow("Objets Métiers section title") << u"sage"_s << u"Objets Métiers"_s << true;
        QTest::newRow("no installer")
            << u"sage"_s << u"Version non disponible dans le référentiel d'installation"_s << true;
        QTest::newRow("versions heading")
            << u"sage"_s << u"Versions compatibles disponibles :"_s << true;
        QTest::newRow("detected version") << u"sage"_s << u"Sage détecté : 8"_s << false;
        QTest::newRow("several versions")
            << u"several"_s << u"Plusieurs versions détectées"_s << false;
        QTest::newRow("service card title") << u"service"_s << u"Service Quorvel"_s << true;
        QTest::newRow("rights box") << u"service"_s << u"Droits administrateur limités"_s << true;
        QTest::newRow("status badge") << u"service"_s << u"En cours"_s << true;
        QTest::newRow("update box")
            << u"service"_s << u"Nouvelle version 1.4.0 disponible (1.50 KB)"_s << false;
        QTest::newRow("details section title") << u"details"_s << u"Compte"_s << true;
        QTest::newRow("details key section title") << u"details"_s << u"Clé API"_s << true;
    }

    void boldIsBold() {
        QFETCH(QString, where);
        QFETCH(QString, text);
        QFETCH(bool, bold);
        std::unique_ptr<QWidget> shown;
        // Only the widget the row asks for is built. Any other value of where falls through to the
        // details dialog.
        if (where == u"sage"_s) {
            shown = sageCard(QList<int>{8});
        } else if (where == u"several"_s) {
            shown = sageCard(QList<int>{10, 11});
        } else if (where == u"service"_s) {
            shown = serviceCard();
        } else {
            shown = detailsDialog();
        }
        QVERIFY(shown);
        QLabel* label = labelShowing(shown.get(), text);
        QVERIFY2(label, qPrintable(text));
        QVERIFY(label->isVisible());
        // Only the exact weight of QFont::Bold, 700, counts as bold; a semi-bold label with 600
        // counts as not bold.
        QCOMPARE(label->font().weight() == QFont::Bold, bold);
    }

    void everyTextOfTheSageCardAndTheDetailsCanBeCopied_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<std::optional<QList<int>>>("versions");
        QTest::newRow("Sage 8, no installer") << u"sage"_s << std::optional(QList<int>{8});
        QTest::newRow("no Sage") << u"sage"_s << std::optional(QList<int>{});
        QTest::newRow("several versions") << u"sage"_s << std::optional(QList<int>{10, 11});
        // The dialog takes no versions, but the row still needs a value for the column, so it gets
        // an empty optional. That differs from the empty list of the row without Sage.
        QTest::newRow("details dialog") << u"details"_s << std::optional<QList<int>>();
    }

    void everyTextOfTheSageCardAndTheDetailsCanBeCopied() {
        QFETCH(QString, where);
        QFETCH(std::optional<QList<int>>, versions);
        std::unique_ptr<QWidget> shown;
        if (where == u"sage"_s) {
            shown = sageCard(versions);
        } else {
            shown = detailsDialog();
        }
        QVERIFY(shown);
        // Counts the labels actually checked. Without it, a card that shows no text at all would
        // pass the loop.
        int texts = 0;
        for (QLabel* label : shown->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->isVisible()) {
                continue;
            }
            ++texts;
            QVERIFY2(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse),
                     qPrintable(label->text()));
        }
        QVERIFY(texts >= 4);
        if (where == u"details"_s) {
            // The title has to be a label inside the dialog, where it can be selected, and not
            // just the window's title.
            QVERIFY(labelShowing(shown.get(), u"Détails de la configuration"_s));
        }
    }

    void theVersionChipsWrapInANarrowCard() {
        std::unique_ptr<SageProgramCard> wide = sageCard(QList<int>{8}, 640);
        // The chips have their final places only once the card is laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(wide.get()));
        // Chips in one row share the same y, so the number of different values is the number of
        // rows. Without any chips the set stays empty and the comparison with 1 fails.
        QSet<int> wideRows;
        for (QLabel* chip : wide->findChildren<QLabel*>(u"versionChip"_s)) {
            QVERIFY(chip->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
            wideRows.insert(chip->mapTo(wide.get(), QPoint(0, 0)).y());
        }
        QCOMPARE(int(wideRows.size()), 1);

        std::unique_ptr<SageProgramCard> narrow = sageCard(QList<int>{8}, 170);
        QVERIFY(QTest::qWaitForWindowExposed(narrow.get()));
        QSet<int> narrowRows;
        const QList<QLabel*> chips = narrow->findChildren<QLabel*>(u"versionChip"_s);
        // Sage 8 gives three chips, so the narrow card has enough of them to need a second row.
        QCOMPARE(chips.size(), 3);
        for (QLabel* chip : chips) {
            narrowRows.insert(chip->mapTo(narrow.get(), QPoint(0, 0)).y());
            // Whole, inside the card.
            const QRect inCard(chip->mapTo(narrow.get(), QPoint(0, 0)), chip->size());
            QVERIFY(narrow->rect().contains(inCard));
        }
        // Two or three rows both pass, since where the row breaks depends on the width of the
        // font.
        QVERIFY(narrowRows.size() > 1);
    }
};

TALVORA_GUI_TEST_MAIN(DashboardTextsTest)
#include "dashboard_texts_test.moc"
