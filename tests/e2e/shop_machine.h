#pragma once

#include "platform/sim/sim_root.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <vector>

// The demo's shop machine, made fresh in a temporary folder by the very script
// the demo runs (scripts/preset-machine), with the world server running as a
// child process and the API releases published. It becomes the process's
// machine (TALVORA_SIM_ROOT). Whatever the processes started here write on
// their standard output and error is kept for the secrets audit.
class ShopMachine {
public:
    static inline const QString installFolder =
        QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api");
    static inline const QString serviceName = QStringLiteral("TalvoraQuorvel");

    ShopMachine();
    ~ShopMachine();
    ShopMachine(const ShopMachine&) = delete;
    ShopMachine& operator=(const ShopMachine&) = delete;

    const sim::SimRoot& root() const { return root_; }
    QString hostPath(const QString& windowsPath) const;
    QByteArray readFile(const QString& windowsPath) const;

    // Runs a tool of the build (talvora-release, talvora-sim...) on this
    // machine and gives back its standard output; a failure raises.
    QString runTool(const QString& tool, const QStringList& arguments);

    // The world server's journal of the requests it answered.
    std::vector<nlohmann::json> worldRequests() const;
    // The stand-in tools' journal of their arguments.
    std::vector<nlohmann::json> toolJournal() const;
    // What the world server and the tools run by runTool wrote so far.
    QByteArray processOutputs();
    // What the preset script printed while making the machine: the demo's
    // own summary, which shows the demo account on purpose.
    const QByteArray& presetSummary() const { return presetSummary_; }

private:
    QByteArray runScript(const QStringList& arguments);

    QTemporaryDir folder_;
    sim::SimRoot root_;
    QByteArray previousRootVariable_;
    QProcess world_;
    QByteArray outputs_;
    QByteArray presetSummary_;
};
