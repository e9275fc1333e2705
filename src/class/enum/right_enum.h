#pragma once

#include <QString>
#include <optional>

// The rights an API key grants, stored as integer codes in the key table.
enum class RightEnum { all = 0, readAll = 1, writeAll = 2 };

std::optional<RightEnum> rightFromCode(qint64 code);
// "RightEnum." followed by the member's name.
QString rightText(RightEnum right);
