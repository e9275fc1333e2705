#pragma once

#include <QString>
#include <cstdint>
#include <exception>

// The text of a failure without the "Exception: " that shows it alone, for
// messages that wrap it.
QString failureText(const std::exception& error);

// A Windows error code as messages write it: "(code 1060)".
QString windowsCodeText(std::uint32_t code);
