#pragma once

#include <QByteArray>
#include <QString>

// File access by Windows path text, through the platform's path mapping.
namespace host_files {

QString hostPath(const QString& windowsPath);
bool isFile(const QString& windowsPath);
bool isDirectory(const QString& windowsPath);
// Raises AppError when the file cannot be read.
QByteArray readAll(const QString& windowsPath);
// Raises AppError when the file cannot be replaced.
void writeAtomically(const QString& windowsPath, const QByteArray& content);

} // namespace host_files
