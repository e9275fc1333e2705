#include "sql_fixture.h"

#include "platform/platform.h"

#include <QDir>

SqlFixture::SqlFixture(const test_support::TestMachine& machine)
    : machine_(machine), store_(machine.root()) {
    machine.setSetting("computerName", host.toStdString());
    store_.edit([](sim::sql::ServerState& state) {
        sim::sql::Login& login =
            sim::sql::addLogin(sim::sql::addInstance(state, "SQLEXPRESS"),
                               SqlFixture::login.toStdString(), password.toStdString());
        // Gives the login the right to create databases.
        login.dbcreator = true;
    });
}

void SqlFixture::edit(const std::function<void(sim::sql::Instance&)>& change) {
    store_.edit([&](sim::sql::ServerState& state) {
        // The result is dereferenced unchecked; this relies on the instance the constructor added.
        change(*sim::sql::findInstance(state, "SQLEXPRESS"));
    });
}

void SqlFixture::addDatabase(const QString& name, const QStringList& roles, int level,
                             bool withSageUserRole) {
    edit([&](sim::sql::Instance& instance) {
        // The owner is sa, so the fixture's login enters the database as a user holding just the
        // roles passed in.
        sim::sql::Database& database = sim::sql::addDatabase(instance, name.toStdString(), "sa");
        database.compatibilityLevel = level;
        if (withSageUserRole) {
            // Created before the user, whose roles may include it.
            sim::sql::addRole(database, "SAGE_USER");
        }
        std::vector<std::string> granted;
        for (const QString& role : roles) {
            granted.push_back(role.toStdString());
        }
        sim::sql::addUser(database, login.toStdString(), granted);
    });
}

void SqlFixture::addLogin(const QString& name, const QString& loginPassword) {
    edit([&](sim::sql::Instance& instance) {
        sim::sql::addLogin(instance, name.toStdString(), loginPassword.toStdString());
    });
}

bool SqlFixture::databaseExists(const QString& name) {
    bool exists = false;
    edit([&](sim::sql::Instance& instance) {
        exists = sim::sql::findDatabase(instance, name.toStdString());
    });
    return exists;
}

AppConfig SqlFixture::config(const QString& sageDatabase) const {
    AppConfig config;
    config.serverName = server;
    config.dbUserId = login;
    config.dbPassword = password;
    // The database name appears only in this path: BIJOU gives C:\Sage\BIJOU.gcm. The file itself
    // is not created here.
    config.commercialConnectionFile =
        QStringLiteral("C:\\Sage\\") + sageDatabase + QStringLiteral(".gcm");
    return config;
}

std::vector<nlohmann::json> SqlFixture::runsOf(const std::string& program) const {
    std::vector<nlohmann::json> runs;
    // Keeps the journal's order, so a test can compare successive runs.
    for (const nlohmann::json& entry : machine_.journal()) {
        if (entry.at("program") == program) {
            runs.push_back(entry);
        }
    }
    return runs;
}

QStringList SqlFixture::temporaryFiles() const {
    const QString folder =
        machine_.hostPath(QString::fromStdString(platform::paths().tempFolder()));
    // Hidden entries and folders count too, so an empty list means nothing was left behind.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}
