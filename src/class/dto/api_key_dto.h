#pragma once

#include "class/enum/right_enum.h"

#include <QList>
#include <QString>
#include <QStringList>

// One row of the API's key table. The key whose userName is "Admin" is the
// administrator key.
class ApiKeyDto {
public:
    static inline const QString adminUserName = QStringLiteral("Admin");

    qint64 id = 0;
    QString value;
    QString userName;

    // Builds the record from the columns Id, Value, Rights, DateCreated,
    // UserName and Email of one output line. Rights and DateCreated are only
    // checked. Raises AppError for a line that does not hold a valid row.
    static ApiKeyDto fromRow(const QStringList& columns);
    // "null" or an empty text: no rights; otherwise a JSON array of codes.
    // Raises AppError for anything else, "Right inconnu: " for an unknown code.
    static QList<RightEnum> parseRights(const QString& text);

    bool operator==(const ApiKeyDto&) const = default;
};
