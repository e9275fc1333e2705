#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <map>

// Builds one screen state on the prepared machine (a fresh copy of the preset
// machine, installed as the platform, with the world server running) and
// returns the top-level widget to grab. The renderer owns the widget then.
using ScreenStateBuilder = std::function<QWidget*()>;

// Called from a static initialiser of a states_*.cpp file:
//   const bool registered = registerScreenState("login-empty", [] { ... });
bool registerScreenState(const QString& name, ScreenStateBuilder builder);

// Every registered state, by name.
const std::map<QString, ScreenStateBuilder>& screenStates();
