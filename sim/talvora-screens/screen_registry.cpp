/*
 * Keeps the screen builders in a name-ordered map, created on first use so that static
 * initialisers can register in any order.
 */
#include "screen_registry.h"

namespace {

std::map<QString, ScreenStateBuilder>& registry() {
    static std::map<QString, ScreenStateBuilder> states;
    return states;
}

} // namespace

bool registerScreenState(const QString& name, ScreenStateBuilder builder) {
    // A name that is already registered keeps its first builder, and the result is still true.
    registry().emplace(name, std::move(builder));
    return true;
}

const std::map<QString, ScreenStateBuilder>& screenStates() {
    return registry();
}
