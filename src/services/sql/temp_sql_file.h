#pragma once

#include <QString>

// A statement batch in the user's temporary folder, named temp_sql_ followed
// by the current time in milliseconds (and a counter when that name is taken,
// so two runs in the same millisecond never share a file). Deleted when the
// object goes away.
class TempSqlFile {
public:
    // Writes "SET NOCOUNT ON;", a line feed and the statements, in UTF-16
    // (little-endian) after a byte-order mark.
    // Raises AppError when the file cannot be written.
    explicit TempSqlFile(const QString& statements);
    ~TempSqlFile();
    TempSqlFile(const TempSqlFile&) = delete;
    TempSqlFile& operator=(const TempSqlFile&) = delete;

    // The Windows path that the tool is given.
    const QString& windowsPath() const { return windowsPath_; }

private:
    QString windowsPath_;
    QString hostPath_;
};
