#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>

class HomeScreen;
class MyApp;
class QWidget;

// Helpers for the states_*.cpp files.
namespace screens {

// Runs the event loop until `done` holds (then lets the pending events pass),
// or until the time is up; says whether it held.
bool settle(const std::function<bool()>& done, int timeoutMilliseconds = 15000);
// Lets the pending events pass, layouts and paints included.
void settle();

// The simulated machine's root folder of the state being built.
std::filesystem::path simRoot();
// The address of the running world server.
QString worldAddress();
// Runs one of the simulated world's tools (talvora-sim, talvora-release, ...)
// on the state's machine; says whether it succeeded.
bool runTool(const QString& tool, const std::filesystem::path& root, QStringList arguments);
// Publishes the API releases for Sage 10 and 11 at the running world server,
// for the states that need them (the preset's own descriptors name another
// address). Slow in a debug build: only the states that need it call it.
bool publishReleases();
// Points the account service at a local server that accepts connections and
// never answers, so that a sign-in stays in progress.
void useSilentAccountService();

// The window signed in with the shop's account, once the dashboard's first
// full refresh has ended.
MyApp* signedInDashboard();
// The dashboard shown by the window; null before the sign-in.
HomeScreen* homeOf(MyApp* app);

inline const QString installFolder =
    QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api");
// The host path of a Windows path on the state's machine.
QString hostPath(const QString& windowsPath);
void writeMachineFile(const QString& windowsPath, const QByteArray& content);
// The stand-in API in its default folder, as a release of that version leaves it.
void installApi(const QString& version);
void installObjetsMetiers();
// A complete configuration for the shop's SQL Server, with the API's database
// and two keys in it.
void configureShop();
// The visible top-level widget of that name, or null.
QWidget* visibleTopLevel(const QString& name);

// The first descendant of `root` with this object name, or null.
template <typename T> T* find(QWidget* root, const QString& objectName);

} // namespace screens

#include <QWidget>

template <typename T> T* screens::find(QWidget* root, const QString& objectName) {
    return root->findChild<T*>(objectName);
}
