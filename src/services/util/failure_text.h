#pragma once

#include <QString>
#include <cstdint>

// A Windows error code as messages write it: "(code 1060)".
QString windowsCodeText(std::uint32_t code);
