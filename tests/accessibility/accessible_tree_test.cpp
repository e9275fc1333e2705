// What a screen reader finds on every screen and dialog, read through
// QAccessible as UI Automation reads it on Windows: no control without a
// name, the names are the visible texts or the tooltips, the hints are the
// fields' descriptions, and the progress indicators say what they wait for.
#include "shown_screens.h"
#include "support/gui_test_main.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>

// QFETCH reads the columns back from QVariant-like storage by type, so both enums used as column
// types must be known to the meta-type system.
Q_DECLARE_METATYPE(Screen)
Q_DECLARE_METATYPE(QAccessible::Role)

using namespace Qt::StringLiterals;

namespace {

// What a reader is told of one element of the tree.
struct Element {
    // Empty when the node has no QObject behind it, so such an element cannot be looked up by
    // name.
    QString objectName;
    QAccessible::Role role;
    QString name;
    QString description;
    // A copy taken during the walk; later changes of the control do not show in it.
    QAccessible::State state;
    // Null when the node does not stand for a QWidget, which is why the button check casts it
    // before use.
    QWidget* widget;
};

// Walks depth first and appends a node before its children, so the window itself is the first
// element. An invisible node ends its branch: nothing under it is collected, even a child that
// would call itself visible. A null node is skipped the same way.
void collect(QAccessibleInterface* node, QList<Element>& elements) {
    if (!node || node->state().invisible) {
        return;
    }
    // qobject_cast accepts null and returns null, so a node without an object needs no branch of
    // its own here.
    auto* widget = qobject_cast<QWidget*>(node->object());
    elements.append({node->object() ? node->object()->objectName() : QString(), node->role(),
                     node->text(QAccessible::Name), node->text(QAccessible::Description),
                     node->state(), widget});
    for (int i = 0; i < node->childCount(); ++i) {
        collect(node->child(i), elements);
    }
}

// Yields an empty list when the window has no accessible interface, since collect returns at once
// on null. The interface belongs to QAccessible's cache and must not be deleted here.
QList<Element> treeOf(QWidget* window) {
    QList<Element> elements;
    collect(QAccessible::queryAccessibleInterface(window), elements);
    return elements;
}

// The roles of what the user works or hears as a control. Scroll bars belong
// to their area, a text is named by itself (an empty value says nothing), and
// decorative icons say nothing on purpose.
bool isControl(QAccessible::Role role) {
    // A role that is not listed is left out of the name check altogether. StaticText and Graphic
    // fall to the default, so elements with these roles are checked by their own rows in the table
    // of named controls. Adding a role here makes the check stricter on all the screens at once.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::ProgressBar:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Tree:
    case QAccessible::TreeItem:
    case QAccessible::Link:
    case QAccessible::AlertMessage:
        return true;
    default:
        return false;
    }
}

// The role is printed as its enum number, so a failure message can tell apart two elements with
// the same object name.
QString described(const Element& element) {
    return QStringLiteral("%1 (rôle %2)").arg(element.objectName).arg(int(element.role));
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// of the one it is named after. Each row builds its own ShownScreens, so no screen inherits the
// state of the row before.
class AccessibleTreeTest : public QObject {
    Q_OBJECT

private slots:
    // A new screen gets its general name check by adding one row; the test body holds nothing
    // specific to a screen.
    void everyControlHasTheNameItShows_data() {
        QTest::addColumn<Screen>("screen");
        QTest::newRow("sign-in") << Screen::SignIn;
        QTest::newRow("dashboard") << Screen::Dashboard;
        QTest::newRow("dashboard loading") << Screen::DashboardLoading;
        QTest::newRow("configuration") << Screen::Configuration;
        QTest::newRow("configuration details") << Screen::ConfigDetails;
        QTest::newRow("logs") << Screen::Logs;
        QTest::newRow("SQL errors") << Screen::SqlErrors;
        QTest::newRow("question") << Screen::Question;
        QTest::newRow("file choice") << Screen::FileChoice;
        QTest::newRow("manager update offer") << Screen::SelfUpdateOffer;
        QTest::newRow("report created") << Screen::ReportCreated;
    }

    // Checks a whole screen before failing: the faults are gathered in two lists and reported
    // together at the end, so one run names all the controls to look at and not just the first.
    void everyControlHasTheNameItShows() {
        QFETCH(Screen, screen);
        ShownScreens shown;
        QWidget* window = shown.show(screen);
        QVERIFY(window);
        const QList<Element> elements = treeOf(window);
        // Without a minimum size, an empty or nearly empty tree would pass, as the loop below
        // would find nothing to complain about.
        QVERIFY(elements.size() > 3);
        // The first element is the window, because collect appends a parent before its children.
        // The size check above makes first() valid.
        QVERIFY2(!elements.first().name.isEmpty(), "the window has no name");

        QStringList unnamed;
        QStringList misnamed;
        for (const Element& element : elements) {
            if (!isControl(element.role)) {
                continue;
            }
            if (element.name.trimmed().isEmpty()) {
                // A nameless control goes to this list alone; going on to the button comparison
                // would report it a second time as misnamed.
                unnamed << described(element);
                continue;
            }
            // A button says what it shows, or its tooltip when it shows only an icon.
            if (auto* button = qobject_cast<QAbstractButton*>(element.widget)) {
                // The ampersand marks the mnemonic letter and is not part of what is seen:
                // "&Fermer" is compared as "Fermer". text() returns a copy, so the button keeps
                // its own.
                const QString shownText = button->text().remove(QLatin1Char('&'));
                // A button with the text "Retour" must be named "Retour" whatever its tooltip
                // says; one with no text must be named as its tooltip.
                const QString expected = shownText.isEmpty() ? button->toolTip() : shownText;
                // With neither text nor tooltip there is nothing to compare with, and the
                // non-empty name required above is enough.
                if (!expected.isEmpty() && element.name != expected) {
                    misnamed << described(element) + QStringLiteral(": ") + element.name +
                                    QStringLiteral(" au lieu de ") + expected;
                }
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
        QVERIFY2(misnamed.isEmpty(), qPrintable(misnamed.join(u", "_s)));
    }

    // Each row pins one control: where it is shown, its object name, and the role, name and
    // description a reader must get. An empty description means that it is not compared, not that
    // it must be empty.
    void theControlsAreNamedAndDescribed_data() {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // Short names for the three roles that recur in the rows; the other roles are written out.
        const auto button = QAccessible::PushButton;
        const auto field = QAccessible::EditableText;
        const auto progress = QAccessible::ProgressBar;

        QTest::newRow("user name")
            << Screen::SignIn << u"userNameEdit"_s << field << u"Nom d'utilisateur"_s << QString();
        QTest::newRow("password") << Screen::SignIn << u"passwordEdit"_s << field
                                  << u"Mot de passe"_s << QString();
        QTest::newRow("sign-in eye") << Screen::SignIn << u"passwordVisibility"_s << button
                                     << u"Afficher le mot de passe"_s << QString();

        QTest::newRow("details button") << Screen::Dashboard << u"detailsButton"_s << button
                                        << u"Détails configuration"_s << QString();
        QTest::newRow("logs button")
            << Screen::Dashboard << u"logsButton"_s << button << u"Voir les logs"_s << QString();
        QTest::newRow("refresh button")
            << Screen::Dashboard << u"refreshButton"_s << button << u"Actualiser"_s << QString();
        QTest::newRow("sign-out button")
            << Screen::Dashboard << u"logoutButton"_s << button << u"Déconnexion"_s << QString();
        QTest::newRow("report button") << Screen::Dashboard << u"reportButton"_s << button
                                       << u"Rapport de diagnostic"_s << QString();
        QTest::newRow("log search")
            << Screen::Logs << u"logSearchEdit"_s << field << u"Rechercher"_s << QString();
        QTest::newRow("next match")
            << Screen::Logs << u"logSearchNext"_s << button << u"Résultat suivant"_s << QString();
        // A text, not a control, so the general check passes it by and this row is what guards its
        // name. The name carries the state while the description says what the state is about.
        QTest::newRow("status badge")
            << Screen::Dashboard << u"serviceStatusBadge"_s << QAccessible::StaticText
            << u"Service non installé"_s << u"État du service"_s;
        // Both progress rows use the loading dashboard, and their role also makes the test body
        // require the busy state.
        QTest::newRow("refresh under way") << Screen::DashboardLoading << u"refreshProgress"_s
                                           << progress << u"Actualisation en cours…"_s << QString();
        QTest::newRow("Sage detection under way")
            << Screen::DashboardLoading << u"circularProgress"_s << progress
            << u"Analyse en cours..."_s << QString();

        QTest::newRow("back") << Screen::Configuration << u"configBack"_s << button << u"Retour"_s
                              << QString();
        // The name is compared whole, including the asterisk of the label, and the description is
        // the hint. Rewording either in the form means changing it here too.
        QTest::newRow("commercial file")
            << Screen::Configuration << u"commercialFile"_s << field
            << u"Fichier de connexion (.gcm) *"_s << u"Sélectionnez le fichier .gcm"_s;
        QTest::newRow("browse") << Screen::Configuration << u"accountingFileBrowse"_s << button
                                << u"Parcourir"_s << QString();
        QTest::newRow("Sage user") << Screen::Configuration << u"commercialUser"_s << field
                                   << u"Utilisateur *"_s << u"Nom d'utilisateur Sage"_s;
        QTest::newRow("Sage password")
            << Screen::Configuration << u"accountingPassword"_s << field
            << u"Mot de passe (optionnel)"_s << u"Laissez vide si non requis"_s;
        // The eye has the same name as the one on the sign-in screen; the screen and object name
        // are what tell the two rows apart.
        QTest::newRow("password eye") << Screen::Configuration << u"dbPasswordEye"_s << button
                                      << u"Afficher le mot de passe"_s << QString();
        QTest::newRow("server") << Screen::Configuration << u"serverName"_s << field
                                << u"Nom du serveur *"_s
                                << u"Saisir ou sélectionner un serveur SQL"_s;
        QTest::newRow("server list arrow") << Screen::Configuration << u"serverSuggestionsArrow"_s
                                           << button << u"Serveurs SQL trouvés"_s << QString();
        // A switch is a box to tick for UI Automation: it tells on and off.
        QTest::newRow("switch") << Screen::Configuration << u"secureConnectionSwitch"_s
                                << QAccessible::CheckBox << u"Activer la connexion sécurisé"_s
                                << u"Permet d'obtenir automatiquement les certificats SSL"_s;
        QTest::newRow("domain") << Screen::Configuration << u"domainName"_s << field
                                << u"Nom de domaine *"_s << u"exemple.com"_s;
        QTest::newRow("public address button")
            << Screen::Configuration << u"publicIpButton"_s << button
            << u"Afficher mon IP publique"_s << QString();
        QTest::newRow("copy address") << Screen::Configuration << u"publicIpCopy"_s << button
                                      << u"Copier l'IP"_s << QString();
        QTest::newRow("hide address")
            << Screen::Configuration << u"publicIpHide"_s << button << u"Masquer"_s << QString();

        QTest::newRow("regenerate key") << Screen::ConfigDetails << u"regenerateKeyButton"_s
                                        << button << u"Regénérer la clé API"_s << QString();
        // A graphic that does carry a message, unlike the decorative icons. Its role is outside
        // isControl, so its name is checked here.
        QTest::newRow("WordPress key")
            << Screen::ConfigDetails << u"wordpressKeyInfo"_s << QAccessible::Graphic
            << u"Veuillez renseigner cette clé API dans WordPress"_s << QString();
        QTest::newRow("log text") << Screen::Logs << u"logText"_s << QAccessible::EditableText
                                  << u"Contenu des logs"_s << QString();
    }

    // Builds the screen afresh for the row, flattens its tree and looks the control up in it. As
    // the tree leaves out invisible branches, a control that exists but is hidden counts as not
    // found.
    void theControlsAreNamedAndDescribed() {
        QFETCH(Screen, screen);
        QFETCH(QString, objectName);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        ShownScreens shown;
        QWidget* window = shown.show(screen);
        QVERIFY(window);
        const QList<Element> elements = treeOf(window);
        // Takes the first match in tree order; if several visible elements share an object name,
        // the later ones are not looked at.
        const auto found = std::find_if(elements.begin(), elements.end(), [&](const Element& e) {
            return e.objectName == objectName;
        });
        // Must come before the comparisons: on failure it leaves the function, so the end iterator
        // is never dereferenced. The object name is the message.
        QVERIFY2(found != elements.end(), qPrintable(objectName));
        QCOMPARE(found->role, role);
        QCOMPARE(found->name, name);
        // Lets rows with no hint to check leave the column empty. For "domainName", the
        // description must be exactly "exemple.com".
        if (!description.isEmpty()) {
            QCOMPARE(found->description, description);
        }
        // The right role and name would not prove that the switch tells its position. It must
        // offer a checked state and, on this screen as it is set up, report that it is on.
        if (objectName == u"secureConnectionSwitch"_s) {
            QVERIFY(found->state.checkable);
            QVERIFY(found->state.checked);
        }
        // Without the busy flag, an indicator would have a name but would not say that the work is
        // still going on.
        if (role == QAccessible::ProgressBar) {
            QVERIFY(found->state.busy);
        }
    }
};

TALVORA_GUI_TEST_MAIN(AccessibleTreeTest)
#include "accessible_tree_test.moc"
