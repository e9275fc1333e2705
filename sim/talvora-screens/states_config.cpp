// The configuration page's states on the preset machine.
#include "my_app.h"
#include "screen_registry.h"
#include "screen_support.h"
#include "screens/config_screen.h"
#include "widgets/config_form.h"
#include "widgets/config_form_server_field.h"
#include "widgets/public_ip_tile.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Returns the form's own state by reference, so what a builder sets through it changes the page on
// display.
ConfigFormState& stateOf(ConfigScreen* screen) {
    return screen->form().state();
}

// The page in a window of its own, once the record is in and the discovery done.
ConfigScreen* openedPage() {
    auto* window = new QWidget;
    // An explicit resize marks the widget as resized, so the renderer keeps this height instead of
    // applying its default of 1000 by 760.
    window->resize(1000, 1500);
    window->show();
    ConfigScreen* screen = showConfigScreen(window, [] {});
    // The names are an optional that stays empty until the discovery has ended; a discovery that
    // finds no server still counts, as an empty list is a value.
    screens::settle([screen] { return stateOf(screen).serverNames().has_value(); }, 60000);
    return screen;
}

// Looks through top-level widgets because a dialog is a window of its own. Hidden ones are
// skipped, so a null result means that it isn't on screen yet.
QWidget* topLevel(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Initialised before main runs, which is how the states are in the registry when the renderer
// lists them. The builders are only stored here; each runs later, when its state is rendered on
// its own machine.
const bool registered = [] {
    registerScreenState(QStringLiteral("config-opened"), [] { return openedPage()->window(); });

    // The window at its least size: the form must fit its width.
    registerScreenState(QStringLiteral("config-least-window"), [] {
        auto* app = new MyApp;
        app->resize(app->minimumSize());
        app->show();
        ConfigScreen* screen = showConfigScreen(app->rootScreen(), [] {});
        screens::settle([screen] { return stateOf(screen).serverNames().has_value(); }, 60000);
        return app;
    });

    registerScreenState(QStringLiteral("config-errors"), [] {
        ConfigScreen* screen = openedPage();
        ConfigFormState& state = stateOf(screen);
        // The highest TCP port is 65535, so 70000 is a number of the right form but out of range.
        // The fields after it cover other cases: two left empty and a domain name without a dot.
        state.setText(ConfigFormState::Field::HttpPort, QStringLiteral("70000"));
        state.setText(ConfigFormState::Field::CommercialUser, QString());
        state.setText(ConfigFormState::Field::DbPassword, QString());
        state.setUseLettuceEncrypt(true);
        state.setText(ConfigFormState::Field::DomainName, QStringLiteral("exemple"));
        QTest::mouseClick(screens::find<QPushButton>(screen, QStringLiteral("saveButton")),
                          Qt::LeftButton);
        screens::settle();
        return screen->window();
    });

    registerScreenState(QStringLiteral("config-sql-errors"), [] {
        ConfigScreen* screen = openedPage();
        ConfigFormState& state = stateOf(screen);
        const QString company =
            QStringLiteral("C:\\Users\\Public\\Documents\\Sage\\Sociétés\\BIJOU");
        state.setText(ConfigFormState::Field::CommercialFile, company + QStringLiteral(".gcm"));
        state.setText(ConfigFormState::Field::AccountingFile, company + QStringLiteral(".mae"));
        state.setText(ConfigFormState::Field::CommercialUser, QStringLiteral("<Administrateur>"));
        state.setText(ConfigFormState::Field::AccountingUser, QStringLiteral("<Administrateur>"));
        state.setText(ConfigFormState::Field::DbUserId, QStringLiteral("quorvel"));
        state.setText(ConfigFormState::Field::DbPassword, QStringLiteral("mot de passe"));
        // The other fields hold filled-in values, so that saving leads to the SQL errors dialog
        // awaited below rather than to messages about empty fields.
        state.setText(ConfigFormState::Field::ServerName, QStringLiteral("SRV-ABSENT\\SQLEXPRESS"));
        state.setUseLettuceEncrypt(false);
        screen->form().findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        screens::settle([] { return topLevel(QStringLiteral("sqlErrorsDialog")) != nullptr; },
                        60000);
        QWidget* dialog = topLevel(QStringLiteral("sqlErrorsDialog"));
        // If the dialog hasn't appeared after 60 seconds, the page is rendered in its place, so
        // the state still gives a picture.
        return dialog ? dialog : screen->window();
    });

    registerScreenState(QStringLiteral("config-public-ip"), [] {
        ConfigScreen* screen = openedPage();
        stateOf(screen).setUseLettuceEncrypt(true);
        screens::settle();
        // Looked up after the option is switched on and the events have passed, so that the tile
        // is searched for in the updated form.
        auto* tile = screen->findChild<PublicIpTile*>();
        tile->findChild<QPushButton*>(QStringLiteral("publicIpButton"))->click();
        // settle tests its condition before running any event, so this wait counts on the click
        // having set the loading state by the time it returns.
        screens::settle([tile] { return !tile->state().isLoading(); });
        return screen->window();
    });

    registerScreenState(QStringLiteral("config-server-suggestions"), [] {
        ConfigScreen* screen = openedPage();
        QLineEdit* server = screens::find<QLineEdit>(screen, QStringLiteral("serverName"));
        // Qt gives keyboard focus only inside the active window, so the window is activated before
        // the field asks for focus.
        QApplication::setActiveWindow(screen->window());
        server->setFocus();
        server->selectAll();
        // With the whole text selected, one Backspace empties the field. A real key press is used
        // because QLineEdit emits textEdited for typing but not for setText.
        QTest::keyClick(server, Qt::Key_Backspace);
        screens::settle();
        return screen->window();
    });
    return true;
}();

} // namespace
