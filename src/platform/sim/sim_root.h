#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The simulated Windows machine lives in one folder: its drives, its service
// registry, its settings (administrator flag, computer name, user, ...) and the
// journal of the stand-in tools. Everything that reads or changes the machine
// goes through this folder, so separate processes see the same machine.
namespace sim {

class SimRoot {
public:
    explicit SimRoot(std::filesystem::path folder);
    // TALVORA_SIM_ROOT, or talvora-sim under the user's data folder.
    static SimRoot fromEnvironment();
    // For the setup commands: "--root FOLDER" at the head of the arguments
    // (taken out of them), or else the environment's machine.
    static SimRoot fromArguments(std::vector<std::string>& arguments);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path drivesFolder() const { return folder_ / "drives"; }
    // Network shares: \\server\share\... lives at unc/server/share/...
    std::filesystem::path uncFolder() const { return folder_ / "unc"; }
    std::filesystem::path servicesFolder() const { return folder_ / "scm" / "services"; }
    std::filesystem::path runFolder() const { return folder_ / "scm" / "run"; }
    std::filesystem::path userFolder() const;
    std::filesystem::path settingsFile() const { return folder_ / "machine.json"; }
    std::filesystem::path journalFile() const { return folder_ / "journal.jsonl"; }

    // Creates the folder with drive C: and default settings when it has none.
    void ensureCreated() const;
    // Wipes the folder and creates a fresh machine.
    void reset() const;

    // machine.json, merged over the defaults.
    nlohmann::json settings() const;
    void setSetting(const std::string& key, const nlohmann::json& value) const;
    bool isAdministrator() const;
    std::string userName() const;

private:
    std::filesystem::path folder_;
};

nlohmann::json defaultSettings();

// Writes text to a file through a temporary file and a rename, so that
// readers in other processes never see half a file. `prepare`, when given,
// acts on the filled temporary file before it takes the file's place.
void writeFileAtomically(
    const std::filesystem::path& file, const std::string& content,
    const std::function<void(const std::filesystem::path& temporary)>& prepare = {});
std::string readWholeFile(const std::filesystem::path& file);
// Appends one line to a file that several processes append to, under a lock,
// so that lines never interleave; nothing happens when it cannot be opened.
void appendLineLocked(const std::filesystem::path& file, const std::string& line);

} // namespace sim
