#pragma once

#include <QCoroTask>
#include <QString>

// Reads a whole text file, decoded as UTF-8, on the blocking worker, so that
// a log of several megabytes never holds the window up. Raises AppError when
// the file cannot be read.
QCoro::Task<QString> readLogFile(QString windowsPath);
