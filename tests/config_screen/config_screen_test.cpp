// The configuration page as the user sees it, offscreen, on the simulated
// machine: what the form shows, its messages, the server suggestions, the SQL
// errors dialog, the save that closes the page, the public address tile.
#include "my_app.h"
#include "screens/config_screen.h"
#include "services/config_service.h"
#include "services/windows_service.h"
#include "support/admin_test_access.h"
#include "support/sql_fixture.h"
#include "support/world_server_process.h"
#include "widgets/components/notifications.h"
#include "widgets/components/text_field.h"
#include "widgets/config_form.h"
#include "widgets/config_form_file_dialog.h"
#include "widgets/config_form_server_field.h"
#include "widgets/public_ip_tile.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using Field = ConfigFormState::Field;
using namespace Qt::StringLiterals;

namespace {

// Upper bound in milliseconds for waits on the server discovery, a save or the address look-up.
// qWaitFor returns as soon as its condition holds, so a high bound costs time only when a test
// fails. Waits without it use Qt's default of five seconds.
constexpr int toolsTimeout = 60000;

// The name must be that of an existing line edit below the screen: callers use the result without
// a null check.
QLineEdit* input(QWidget* screen, const QString& name) {
    return screen->findChild<QLineEdit*>(name);
}

// Climbs two parents, from the line edit to the TextField that wraps it, so it depends on that
// nesting: with one layer more or less the cast gives null. An empty result means that no message
// is shown under the field.
QString messageUnder(QWidget* screen, const QString& name) {
    return qobject_cast<TextField*>(input(screen, name)->parentWidget()->parentWidget())
        ->errorText();
}

// Sends real key events, so the form reacts as it does to a user. The Backspace removes the
// selected old text first; keyClicks sends nothing for an empty text, so typeInto(field,
// QString()) just empties the field. It can't fill the read-only file fields.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The label that shows this text, or null.
QLabel* labelShowing(QWidget* root, const QString& text) {
    // Compares the whole text, asterisks and spaces included, and also finds hidden labels. A
    // caller that needs the label on screen has to check isVisible itself.
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

// Hidden windows are passed over, so null stands for a dialog not yet opened as well as for one
// already closed. The tests wait first for a result and then for null.
QWidget* topLevel(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// The texts the window's notification showed, however briefly: the fake clock
// dismisses a notification within the same turn of the event loop.
class ShownNotifications : public QObject {
public:
    // The host must already be the one the page will use when this is built: only Show events that
    // arrive after the filter is installed are recorded. A new text set while the host is already
    // visible sends no Show event and so adds nothing to the list.
    explicit ShownNotifications(NotificationHost* host) : host_(host) {
        host->installEventFilter(this);
    }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == host_ && event->type() == QEvent::Show) {
            texts.append(host_->findChild<QLabel*>(u"notificationText"_s)->text());
        }
        // False passes the event on, so the host still shows itself as usual.
        return false;
    }

private:
    NotificationHost* host_;
};

// A window with its notification host and the page over it.
struct Page {
    QWidget window;
    // Turns null by itself when the page is deleted, which is how the tests see that it has
    // closed. Check it before using it after a save or a click on the back control.
    QPointer<ConfigScreen> screen;
    // Counted apart from closedSignals because the two ways out differ: a save raises both to 1,
    // the back control raises only closedSignals.
    int savedCalls = 0;
    int closedSignals = 0;

    Page() {
        window.resize(1000, 800);
        // No pointer is kept here: the tests find the host again through the window, with
        // NotificationHost::of.
        new NotificationHost(&window);
        window.show();
        // The callback captures this, as does the connection below, so a Page has to stay where it
        // was built.
        screen = showConfigScreen(&window, [this] { ++savedCalls; });
        // With the window as context object, the connection ends when the window goes.
        QObject::connect(screen, &ConfigScreen::closed, &window, [this] { ++closedSignals; });
        // Widgets get the keyboard focus only in the active window. Without this, setFocus would
        // not give the fields the focus that the hint and keyboard tests rely on.
        QApplication::setActiveWindow(&window);
    }

    ConfigFormState& state() const { return screen->form().state(); }
    // Looks at whether the optional is set, not at what it holds, so a discovery that finds no
    // server also ends the wait. Tests call it before they work on the form, because the discovery
    // can fill in the server name.
    bool waitForDiscovery() const {
        return QTest::qWaitFor([this] { return state().serverNames().has_value(); }, toolsTimeout);
    }
};

// Call it before the save. The two Sage paths are the ones that fillValidForm enters, so they have
// to change together.
void prepareMachine(const test_support::TestMachine& machine, SqlFixture& sql) {
    sql.addDatabase(u"Societe"_s, {u"db_datareader"_s, u"db_datawriter"_s, u"SAGE_USER"_s});
    machine.writeFile(u"C:\\Sage\\Societe.gcm"_s, "gcm");
    machine.writeFile(u"C:\\Sage\\Societe.mae"_s, "mae");
    machine.writeFile(WindowsServiceManager::defaultInstallPath + u"\\appsettings.json"_s, "{}");
}

// Call it after waitForDiscovery: it leaves the server name and the ports as the form opened with
// them, and the server name comes from the discovery. The two file paths go in through the state
// because their fields are read-only; the rest is typed.
void fillValidForm(QWidget* screen) {
    ConfigFormState& state = screen->findChild<ConfigForm*>()->state();
    state.setText(Field::CommercialFile, u"C:\\Sage\\Societe.gcm"_s);
    state.setText(Field::AccountingFile, u"C:\\Sage\\Societe.mae"_s);
    typeInto(input(screen, u"commercialUser"_s), u"<Administrateur>"_s);
    typeInto(input(screen, u"accountingUser"_s), u"<Administrateur>"_s);
    typeInto(input(screen, u"dbUserId"_s), SqlFixture::login);
    typeInto(input(screen, u"dbPassword"_s), SqlFixture::password);
    typeInto(input(screen, u"domainName"_s), u"api.exemple.fr"_s);
}

} // namespace

// The tests declare the machine first and the page after it. Locals are destroyed in reverse
// order, so the page is gone before the machine it works on; keep that order in new tests.
class TestConfigScreen : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and each data row, so an answer remembered in
    // one run can't decide the next.
    void init() { AdminServiceTestAccess::forgetAnswer(); }

    void theFormOpensFromTheRecordAndProposesTheServer() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        Page page;

        // The discovery may be over before this line runs, so either its indicator is still
        // visible or the names are already there.
        QVERIFY(page.screen->findChild<QWidget*>(u"serverDiscovery"_s)->isVisible() ||
                page.state().serverNames());
        QVERIFY(page.waitForDiscovery());

        QCOMPARE(input(page.screen, u"httpPort"_s)->text(), u"80"_s);
        QCOMPARE(input(page.screen, u"httpsPort"_s)->text(), u"443"_s);
        QCOMPARE(input(page.screen, u"dbPort"_s)->text(), u"1433"_s);
        QCOMPARE(input(page.screen, u"serverName"_s)->text(), SqlFixture::server);
        // The indicator is hidden once the names are known, but it stays in the page, so findChild
        // still finds it.
        QVERIFY(!page.screen->findChild<QWidget*>(u"serverDiscovery"_s)->isVisible());
        QCOMPARE(input(page.screen, u"dbPassword"_s)->echoMode(), QLineEdit::Password);
        QVERIFY(input(page.screen, u"commercialFile"_s)->isReadOnly());
        // A record never stored has the secure connection on.
        QVERIFY(page.screen->findChild<QAbstractButton*>(u"secureConnectionSwitch"_s)->isChecked());
        QVERIFY(input(page.screen, u"domainName"_s)->isVisible());
        QVERIFY(page.screen->findChild<PublicIpTile*>()->isVisible());
    }

    void theServerFieldHintsWhileFocused() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        Page page;
        QVERIFY(page.waitForDiscovery());
        QLineEdit* server = input(page.screen, u"serverName"_s);
        const QString hint = u"Saisir ou sélectionner un serveur SQL"_s;
        // At rest the label lies inside the field: the hint would cover it.
        typeInto(input(page.screen, u"dbPort"_s), u"1433"_s);
        // Typing the port has moved the focus away from the server field. The hint is then gone
        // from the placeholder, but the accessible description keeps it for screen readers.
        QCOMPARE(server->placeholderText(), QString());
        QCOMPARE(server->accessibleDescription(), hint);

        server->setFocus();
        QCOMPARE(server->placeholderText(), hint);
        // The field is now empty and still focused, the state in which a line edit actually paints
        // its placeholder.
        typeInto(server, QString());
        QCOMPARE(server->placeholderText(), hint);
    }

    // Qt Test runs the function of the same name without _data once per row. The asterisk is part
    // of the caption, and the captions recur in the rows of the selectable texts below.
    void theSageFilesHaveACaptionAboveAFieldThatShowsItsHint_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow(".gcm") << u"commercialFile"_s << u"Fichier de connexion (.gcm) *"_s
                              << u"Sélectionnez le fichier .gcm"_s;
        QTest::newRow(".mae") << u"accountingFile"_s << u"Fichier de connexion (.mae) *"_s
                              << u"Sélectionnez le fichier .mae"_s;
    }

    void theSageFilesHaveACaptionAboveAFieldThatShowsItsHint() {
        QFETCH(QString, field);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        test_support::TestMachine machine;
        Page page;
        QVERIFY(page.waitForDiscovery());
        QLineEdit* edit = input(page.screen, field);
        auto* box = qobject_cast<TextField*>(edit->parentWidget()->parentWidget());
        QLabel* captionLabel = page.screen->findChild<QLabel*>(field + u"Caption"_s);

        QCOMPARE(captionLabel->text(), caption);
        QVERIFY(captionLabel->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QCOMPARE(captionLabel->buddy(), edit);
        // Both points are mapped to the page, because the caption and the box need not share a
        // parent. The caption's lower edge may touch the box's upper edge but not pass it.
        QVERIFY(captionLabel->mapTo(page.screen, QPoint(0, captionLabel->height())).y() <=
                box->mapTo(page.screen, QPoint(0, 0)).y());
        // No label of its own, so the hint shows with or without the focus.
        QCOMPARE(box->label(), QString());
        QVERIFY(edit->isReadOnly());
        // This has to be checked before setFocus: the hint is compared once without the focus and
        // once with it.
        QVERIFY(!edit->hasFocus());
        QCOMPARE(edit->placeholderText(), hint);
        edit->setFocus();
        QCOMPARE(edit->placeholderText(), hint);
        QCOMPARE(edit->accessibleName(), caption);
    }

    void theTextsThatTheUserMayCopyAreSelectable_data() {
        QTest::addColumn<QString>("text");
        // Each text serves as row name and as the exact text to look for, so a wording changed in
        // the form has to be changed here as well.
        for (const QString& text :
             {u"Configuration"_s, u"Quorvel"_s, u"Sage - Gestion Commerciale"_s,
              u"Sage - Comptabilité"_s, u"Configuration SQL Server"_s,
              u"Fichier de connexion (.gcm) *"_s, u"Fichier de connexion (.mae) *"_s,
              u"Activer la connexion sécurisé"_s,
              u"Permet d'obtenir automatiquement les certificats SSL"_s}) {
            QTest::newRow(qPrintable(text)) << text;
        }
    }

    void theTextsThatTheUserMayCopyAreSelectable() {
        QFETCH(QString, text);
        test_support::TestMachine machine;
        Page page;
        QVERIFY(page.waitForDiscovery());
        QLabel* label = labelShowing(page.screen, text);
        QVERIFY(label);
        QVERIFY(label->isVisible());
        QVERIFY(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }

    // The key travels as an int, the type of the column, and is cast back to Qt::Key where it is
    // pressed. The rows cover the field itself and the button beside it.
    void theKeyboardOpensTheFileChoice_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::newRow("Space in the field") << u"commercialFile"_s << int(Qt::Key_Space);
        QTest::newRow("Enter in the field") << u"commercialFile"_s << int(Qt::Key_Return);
        QTest::newRow("keypad Enter in the field") << u"commercialFile"_s << int(Qt::Key_Enter);
        QTest::newRow("Space on Parcourir") << u"commercialFileBrowse"_s << int(Qt::Key_Space);
    }

    // Follows one choice from end to end by keyboard: the key opens the dialog, Enter accepts the
    // selected path, the dialog closes, and the path reaches first the state and then the field.
    void theKeyboardOpensTheFileChoice() {
        QFETCH(QString, control);
        QFETCH(int, key);
        test_support::TestMachine machine;
        machine.writeFile(u"C:\\Sage\\Societe.gcm"_s, "gcm");
        Page page;
        QVERIFY(page.waitForDiscovery());
        auto* start = page.screen->findChild<QWidget*>(control);
        start->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), start);

        QTest::keyClick(start, Qt::Key(key));

        // The dialog may open in a later turn of the event loop, so it is awaited and not looked
        // up right after the key press.
        QVERIFY(QTest::qWaitFor([] { return topLevel(u"simulatedFileDialog"_s) != nullptr; }));
        auto* dialog = qobject_cast<SimulatedFileDialog*>(topLevel(u"simulatedFileDialog"_s));
        QCOMPARE(dialog->windowTitle(),
                 u"Sélectionner le fichier de connexion commerciale (.gcm)"_s);
        // The dialog has to be active and have a focus widget before Enter is sent, since the key
        // goes to whichever widget holds the focus there.
        QApplication::setActiveWindow(dialog);
        QVERIFY(QTest::qWaitFor([dialog] { return dialog->focusWidget() != nullptr; }));
        dialog->selectPath(u"C:\\Sage\\Societe.gcm"_s);
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([] { return topLevel(u"simulatedFileDialog"_s) == nullptr; }));
        // A wait of its own, because the path may reach the form later than the dialog disappears.
        QVERIFY(QTest::qWaitFor([&page] {
            return page.state().text(Field::CommercialFile) == u"C:\\Sage\\Societe.gcm"_s;
        }));
        QCOMPARE(input(page.screen, u"commercialFile"_s)->text(), u"C:\\Sage\\Societe.gcm"_s);
    }

    void aClickOnTheSwitchTextsWorksTheSwitch() {
        test_support::TestMachine machine;
        Page page;
        QVERIFY(page.waitForDiscovery());
        auto* secure = page.screen->findChild<QAbstractButton*>(u"secureConnectionSwitch"_s);
        auto* title = page.screen->findChild<QLabel*>(u"secureConnectionTitle"_s);
        auto* explanation = page.screen->findChild<QLabel*>(u"secureConnectionExplanation"_s);
        QVERIFY(secure->isChecked());

        // The first click turns the switch off and the second, on the explanation, turns it on
        // again. The drag that follows therefore starts from on, and a drag taken for a click
        // would show as off.
        QTest::mouseClick(title, Qt::LeftButton);
        QVERIFY(!secure->isChecked());
        QVERIFY(!page.state().useLettuceEncrypt());
        QVERIFY(!input(page.screen, u"domainName"_s)->isVisible());
        QTest::mouseClick(explanation, Qt::LeftButton);
        QVERIFY(secure->isChecked());
        QVERIFY(page.state().useLettuceEncrypt());

        // A drag over the text selects it, to be copied, and leaves the switch alone.
        const int y = title->height() / 2;
        // The drag runs from x = 1 to two pixels before the label's right edge, at half its
        // height, so it crosses the text from end to end.
        QTest::mousePress(title, Qt::LeftButton, {}, QPoint(1, y));
        // A move has no button of its own, hence NoButton, but names the left button as held. A
        // label extends its selection only while that button is down. sendEvent delivers the move
        // at once, before the release.
        QMouseEvent drag(QEvent::MouseMove, QPointF(title->width() - 2, y),
                         title->mapToGlobal(QPointF(title->width() - 2, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(title, &drag);
        QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(title->width() - 2, y));
        QVERIFY(title->hasSelectedText());
        QVERIFY(secure->isChecked());
    }

    // The window at its least size, in device-independent pixels, whatever
    // the screen's scale: the form scrolls down but never sideways.
    void theWindowsLeastSizeHoldsTheFormsWidth() {
        test_support::TestMachine machine;
        test_support::WorldServerProcess world(machine.root());
        // The address has to be set before the button is clicked, so that the tile has something
        // to show when its width is measured.
        world.configure({{"publicIp", "198.51.100.23"}});
        MyApp app;
        app.resize(app.minimumSize());
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QPointer<ConfigScreen> page = showConfigScreen(app.rootScreen(), [] {});
        QVERIFY(QTest::qWaitFor([&page] { return page->form().state().serverNames().has_value(); },
                                toolsTimeout));
        // The domain field and the address tile are there only with the secure connection on, so
        // this makes the form hold all its content. The tile is looked up afterwards for the same
        // reason.
        page->form().state().setUseLettuceEncrypt(true);
        auto* tile = page->findChild<PublicIpTile*>();
        QTest::mouseClick(tile->findChild<QPushButton*>(u"publicIpButton"_s), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([tile] { return !tile->state().isLoading(); }, toolsTimeout));
        // Lets layout changes still waiting in the event queue take effect before anything is
        // measured.
        QCoreApplication::processEvents();

        QCOMPARE(page->size(), app.minimumSize());
        auto* scroll = page->findChild<QScrollArea*>(u"configScroll"_s);
        // A maximum of 0 means there is nothing to scroll to sideways. The two checks below also
        // catch a form that is wider than the viewport or that has been squeezed below its own
        // least width.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
        QVERIFY(page->form().minimumSizeHint().width() <= scroll->viewport()->width());
        for (const char* name : {"saveButton", "dbPasswordEye", "publicIpHide", "httpsPort"}) {
            auto* control = page->findChild<QWidget*>(QString::fromLatin1(name));
            // Positions are taken in the viewport, the part of the form that can be seen.
            // QRect::right is left + width - 1, so in a viewport 400 wide a control at 300 with
            // width 100 ends at 399 and still passes.
            const QRect shown(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
            QVERIFY2(shown.right() < scroll->viewport()->width(), name);
        }
    }

    void emptyFieldsShowTheirMessagesAndNothingIsSaved() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        Page page;
        QVERIFY(page.waitForDiscovery());

        // One port is empty and the other is above 65535, the highest port number, so the two
        // different messages can be told apart. The database port keeps its 1433 and has to stay
        // without a message.
        typeInto(input(page.screen, u"httpPort"_s), QString());
        typeInto(input(page.screen, u"httpsPort"_s), u"70000"_s);
        QTest::mouseClick(page.screen->findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);

        // There is no wait after the click, so the form has to have validated itself and set its
        // messages by the time the click returns.
        QCOMPARE(messageUnder(page.screen, u"httpPort"_s), u"Requis"_s);
        QCOMPARE(messageUnder(page.screen, u"httpsPort"_s), u"Port invalide"_s);
        QCOMPARE(messageUnder(page.screen, u"commercialFile"_s),
                 u"Veuillez sélectionner le fichier .gcm"_s);
        QCOMPARE(messageUnder(page.screen, u"accountingUser"_s), u"L'utilisateur est requis"_s);
        QCOMPARE(messageUnder(page.screen, u"dbPassword"_s), u"Ce champ est requis"_s);
        QCOMPARE(messageUnder(page.screen, u"domainName"_s),
                 u"Nom de domaine requis pour LettuceEncrypt"_s);
        QCOMPARE(messageUnder(page.screen, u"dbPort"_s), QString());
        // A refused form must leave the button usable, or the user could not try again after
        // correcting it.
        QVERIFY(page.screen->findChild<QPushButton*>(u"saveButton"_s)->isEnabled());
        QCOMPARE(page.savedCalls, 0);
    }

    void eyesShowThePasswordsAndTheSwitchHidesTheDomain() {
        test_support::TestMachine machine;
        Page page;
        QVERIFY(page.waitForDiscovery());
        typeInto(input(page.screen, u"domainName"_s), u"exemple.com"_s);

        // Each eye works on its own field: the commercial password stays masked while the database
        // password is readable.
        page.screen->findChild<QAbstractButton*>(u"dbPasswordEye"_s)->click();
        QCOMPARE(input(page.screen, u"dbPassword"_s)->echoMode(), QLineEdit::Normal);
        QCOMPARE(input(page.screen, u"commercialPassword"_s)->echoMode(), QLineEdit::Password);
        page.screen->findChild<QAbstractButton*>(u"dbPasswordEye"_s)->click();
        QCOMPARE(input(page.screen, u"dbPassword"_s)->echoMode(), QLineEdit::Password);

        auto* secure = page.screen->findChild<QAbstractButton*>(u"secureConnectionSwitch"_s);
        QTest::mouseClick(secure, Qt::LeftButton);
        QVERIFY(!input(page.screen, u"domainName"_s)->isVisible());
        // The tile is removed from the page and not just hidden, unlike the domain field. Don't
        // keep a pointer to it across a change of the switch.
        QVERIFY(!page.screen->findChild<PublicIpTile*>());
        QTest::mouseClick(secure, Qt::LeftButton);
        QVERIFY(input(page.screen, u"domainName"_s)->isVisible());
        // The exemple.com typed above is not brought back: turning the switch off also empties the
        // domain.
        QCOMPARE(input(page.screen, u"domainName"_s)->text(), QString());
    }

    void theServerFieldOffersTheDiscoveredNames() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        // The second instance has to exist before the page opens and looks for servers.
        // MSSQLSERVER is SQL Server's default instance, which is addressed by the machine's name
        // alone, so it appears in the list as SRV.
        sql.store().edit(
            [](sim::sql::ServerState& state) { sim::sql::addInstance(state, "MSSQLSERVER"); });
        Page page;
        QVERIFY(page.waitForDiscovery());
        QLineEdit* server = input(page.screen, u"serverName"_s);
        QListWidget* list = page.screen->findChild<ConfigFormServerField*>()->suggestionList();

        typeInto(server, u"sql"_s);
        QVERIFY(list->isVisible());
        // The typed text filters the list: SRV does not contain sql and drops out, which leaves
        // the fixture's server.
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), SqlFixture::server);
        // The list must not grow beyond 200 pixels, however many names it holds.
        QVERIFY(list->height() <= 200);

        typeInto(server, QString());
        QCOMPARE(list->count(), 2);
        // An item view takes its mouse events in the viewport, and visualItemRect is in viewport
        // coordinates, so the click is sent there. After the field was emptied both names are
        // listed, with SRV first.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        QCOMPARE(server->text(), u"SRV"_s);
        QCOMPARE(page.state().text(Field::ServerName), u"SRV"_s);
        QVERIFY(!list->isVisible());
    }

    void sqlErrorsShowTheDialogAndKeepThePage() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        // Everything else the save needs is in place, so the absent server is the one thing that
        // can fail.
        prepareMachine(machine, sql);
        Page page;
        QVERIFY(page.waitForDiscovery());
        fillValidForm(page.screen);
        // This has to come after the discovery and fillValidForm, as it replaces the server name
        // that was proposed.
        typeInto(input(page.screen, u"serverName"_s), u"SRV\\ABSENT"_s);
        auto* save = page.screen->findChild<QPushButton*>(u"saveButton"_s);

        QTest::mouseClick(save, Qt::LeftButton);
        // The check runs on after the click returns, and the button stays disabled meanwhile so
        // that a second save can't start.
        QVERIFY(!save->isEnabled());
        QVERIFY(QTest::qWaitFor([] { return topLevel(u"sqlErrorsDialog"_s) != nullptr; },
                                toolsTimeout));

        QWidget* dialog = topLevel(u"sqlErrorsDialog"_s);
        QVERIFY(dialog->findChild<QLabel*>(u"sqlError"_s)
                    ->text()
                    .startsWith(u"❌ Impossible de se connecter au serveur SQL: "_s));
        // Its texts can be copied, the title with them; the heading is bold.
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // Labels without text have nothing to copy and are passed over.
            if (!label->text().isEmpty()) {
                QVERIFY2(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse),
                         qPrintable(label->text()));
            }
        }
        QVERIFY(labelShowing(dialog, u"Erreurs de configuration SQL"_s));
        QCOMPARE(
            labelShowing(dialog, u"Les erreurs suivantes ont été détectées:"_s)->font().weight(),
            QFont::Bold);
        // The button comes back while the dialog is still open; the dialog is closed only at the
        // end of the test.
        QVERIFY(QTest::qWaitFor([save] { return save->isEnabled(); }, toolsTimeout));
        QVERIFY(page.screen);
        QCOMPARE(page.closedSignals, 0);
        QCOMPARE(page.savedCalls, 0);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"sqlErrorsClose"_s), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([] { return topLevel(u"sqlErrorsDialog"_s) == nullptr; }));
    }

    void aSaveClosesThePageAndItsNotificationStays() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        prepareMachine(machine, sql);
        Page page;
        QVERIFY(page.waitForDiscovery());
        fillValidForm(page.screen);

        // Has to be installed before the click: the notification comes and goes during the wait
        // below, so looking at the host afterwards would find nothing.
        ShownNotifications shown(NotificationHost::of(&page.window));

        QTest::mouseClick(page.screen->findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&page] { return page.screen.isNull(); }, toolsTimeout));

        // The notification belongs to the window, not to the page that went away.
        QCOMPARE(shown.texts, QStringList{u"Configuration sauvegardée avec succès"_s});
        // This is simulated time, not the time the test takes. The sum is exact, so any delay
        // added on the way from the click to the closed page changes it.
        QCOMPARE(machine.clock().elapsed(), std::chrono::milliseconds(4000));
        QCOMPARE(page.savedCalls, 1);
        QCOMPARE(page.closedSignals, 1);
    }

    void theBackControlClosesWithoutSaving() {
        test_support::TestMachine machine;
        Page page;
        QVERIFY(page.waitForDiscovery());
        // Watches the page on its own, so its deletion can be seen without asking the page itself.
        const QPointer<ConfigScreen> screen = page.screen;

        QTest::mouseClick(page.screen->findChild<QAbstractButton*>(u"configBack"_s),
                          Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&screen] { return screen.isNull(); }));
        QCOMPARE(page.closedSignals, 1);
        QCOMPARE(page.savedCalls, 0);
        // Nothing was stored on this machine beforehand, so a record under this key could only
        // come from the page.
        QVERIFY(!platform::store().read(ConfigService::storeKey));
    }

    void theTileCopiesTheAddress() {
        test_support::TestMachine machine;
        test_support::WorldServerProcess world(machine.root());
        world.configure({{"publicIp", "198.51.100.23"}});
        Page page;
        auto* tile = page.screen->findChild<PublicIpTile*>();
        auto* button = tile->findChild<QPushButton*>(u"publicIpButton"_s);

        QTest::mouseClick(button, Qt::LeftButton);
        // The button is disabled as soon as it is clicked, so a second look-up can't be started
        // while the first one runs.
        QVERIFY(!button->isEnabled());
        // The address label exists before the answer arrives but is hidden, so its visibility
        // marks the end of the look-up.
        QVERIFY(QTest::qWaitFor(
            [tile] { return tile->findChild<QLabel*>(u"publicIpAddress"_s)->isVisible(); },
            toolsTimeout));
        QCOMPARE(tile->findChild<QLabel*>(u"publicIpAddress"_s)->text(), u"198.51.100.23"_s);

        QTest::mouseClick(tile->findChild<QAbstractButton*>(u"publicIpCopy"_s), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"198.51.100.23"_s);
        NotificationHost* host = NotificationHost::of(&page.window);
        // The text is read straight after the click, before the event loop runs again: the next
        // wait lets the simulated clock dismiss the notification.
        QCOMPARE(host->currentText(), u"IP copiée dans le presse-papiers"_s);
        QVERIFY(QTest::qWaitFor([host] { return !host->isShowing(); }));
        // The 2000 ms are all the simulated time since the machine was built, so the address
        // look-up has added nothing to it.
        QCOMPARE(machine.clock().elapsed(), std::chrono::milliseconds(2000));

        QTest::mouseClick(tile->findChild<QAbstractButton*>(u"publicIpHide"_s), Qt::LeftButton);
        // Hiding leaves the label in the tile, so it can still be found and asked for its
        // visibility.
        QVERIFY(!tile->findChild<QLabel*>(u"publicIpAddress"_s)->isVisible());
    }
};

// Creates the QApplication that widgets need. The moc file is included after it because the class
// with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestConfigScreen)
#include "config_screen_test.moc"
