#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "api_key_table.h"

// The API's key table, reached with the connection string AppDbContext of the
// settings, as the real API reaches its database.
namespace key_store {

// Nothing when the settings give no usable connection string.
std::optional<sim::sql::ApiKeyTable> open(const QJsonObject& settings);
// A new random key value: 64 hexadecimal digits.
std::string newKeyValue();
// Creates the "Admin" key, with every right, when the table has none (creating
// the table too when the database has none), as the API's first start does.
void ensureAdminKey(const sim::sql::ApiKeyTable& table);

} // namespace key_store
