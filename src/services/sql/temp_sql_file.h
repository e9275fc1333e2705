#pragma once

#include <QString>

// A statement batch that sqlcmd reopens by its name, in a private folder of
// its own below the user's temporary folder (platform::createPrivateFolder:
// the user's alone, SYSTEM's and Administrators' alone when elevated), so
// that no other process can put another batch in its place. The file is
// named temp_sql_ followed by the current time in milliseconds. The folder
// and the file are deleted when the object goes away.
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
    QString folder_;
    QString windowsPath_;
};
