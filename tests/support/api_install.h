#pragma once

#include "support/test_machine.h"

#include <QFile>
#include <QTcpServer>
#include <nlohmann/json.hpp>

// Puts the stand-in Quorvel API into a simulated install folder, as a release
// would: Quorvel.exe and an appsettings.json.
inline void installStandInApi(const test_support::TestMachine& machine,
                              const QString& installFolder, const nlohmann::json& settings) {
    const QString executable = installFolder + QStringLiteral("\\Quorvel.exe");
    machine.writeFile(installFolder + QStringLiteral("\\appsettings.json"),
                      QByteArray::fromStdString(settings.dump(2)));
    QFile::remove(machine.hostPath(executable));
    if (!QFile::copy(QStringLiteral(TALVORA_QUORVEL_API_BINARY), machine.hostPath(executable))) {
        throw std::runtime_error("cannot copy the stand-in API");
    }
}

// A loopback port that nothing listens on right now.
inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
