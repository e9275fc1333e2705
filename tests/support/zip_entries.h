#pragma once

#include <QByteArray>
#include <QString>
#include <map>

namespace test_support {

// Every entry of a ZIP archive, by name, uncompressed. Raises
// std::runtime_error when the archive cannot be read.
std::map<QString, QByteArray> zipEntries(const QString& hostPath);

} // namespace test_support
