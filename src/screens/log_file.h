#pragma once

#include <QCoroTask>
#include <QString>

// Reads a whole text file, decoded as UTF-8, a slice at a time with a turn of
// the event loop between slices, so that a log of several megabytes never
// holds the window up. Raises AppError when the file cannot be read.
QCoro::Task<QString> readLogFile(QString windowsPath);
