#pragma once

#include "models/app_config.h"
#include "sql_server_store.h"
#include "support/test_machine.h"

#include <QString>
#include <QStringList>

// A simulated SQL Server on the test machine SRV: the instance SQLEXPRESS and
// the login of the configuration, which may create databases.
class SqlFixture {
public:
    static inline const QString host = QStringLiteral("SRV");
    static inline const QString server = QStringLiteral("SRV\\SQLEXPRESS");
    static inline const QString login = QStringLiteral("quorvel");
    static inline const QString password = QStringLiteral("pw'with \"quotes\" & spaces");

    explicit SqlFixture(const test_support::TestMachine& machine);

    sim::sql::SqlServerStore& store() { return store_; }
    void edit(const std::function<void(sim::sql::Instance&)>& change);

    // A database whose user for the login holds the roles; SAGE_USER exists in
    // it when withSageUserRole.
    void addDatabase(const QString& name, const QStringList& roles, int level = 150,
                     bool withSageUserRole = true);
    void addLogin(const QString& name, const QString& loginPassword);
    bool databaseExists(const QString& name);

    // A complete configuration for this server and the Sage file C:\Sage\<database>.gcm.
    AppConfig config(const QString& sageDatabase) const;

    // The journal's runs of one program.
    std::vector<nlohmann::json> runsOf(const std::string& program) const;
    // Files left in the user's temporary folder.
    QStringList temporaryFiles() const;

private:
    const test_support::TestMachine& machine_;
    sim::sql::SqlServerStore store_;
};
