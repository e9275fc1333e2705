#pragma once

#include <QByteArray>
#include <QString>

// File access by Windows path text, through the platform's path mapping.
namespace host_files {

QString hostPath(const QString& windowsPath);
bool isFile(const QString& windowsPath);
bool isDirectory(const QString& windowsPath);
// Raises AppError, with Windows' code, when the file cannot be read.
QByteArray readAll(const QString& windowsPath);
// Raises AppError when the file cannot be replaced.
void writeAtomically(const QString& windowsPath, const QByteArray& content);
// The same for a file that holds secrets: SYSTEM and Administrators alone
// may open it, before and after the new content is in place.
void writeProtectedAtomically(const QString& windowsPath, const QByteArray& content);
// Gives an existing file that protection. Raises AppError.
void protect(const QString& windowsPath);

} // namespace host_files
