#pragma once

#include <QString>
#include <filesystem>

namespace screens {

// The machine and world server of the state being rendered.
struct RenderSession {
    std::filesystem::path root;
    QString worldAddress;
};

void beginSession(const std::filesystem::path& root, const QString& worldAddress);

} // namespace screens
