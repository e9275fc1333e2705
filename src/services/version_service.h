#pragma once

#include <QCoroTask>
#include <QString>

// The manager's own version, read once from the running executable's version
// resource and kept for the rest of the process.
class VersionService {
public:
    // The product version up to its first "+"; empty when the resource has none.
    // A failed read writes its reason to the standard output, answers "1.0.0"
    // and is tried again at the next call.
    static QCoro::Task<QString> getVersion();

    // Tests: forgets the kept version.
    static void clearCachedVersion();
};
