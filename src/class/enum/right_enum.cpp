/*
 * Maps the stored integer codes to rights, and rights to their text form.
 */
#include "right_enum.h"

std::optional<RightEnum> rightFromCode(qint64 code) {
    switch (code) {
    case 0:
        return RightEnum::all;
    case 1:
        return RightEnum::readAll;
    case 2:
        return RightEnum::writeAll;
    // An unknown code gives none, leaving the caller to decide whether that is an error.
    default:
        return std::nullopt;
    }
}

QString rightText(RightEnum right) {
    switch (right) {
    case RightEnum::all:
        return QStringLiteral("RightEnum.all");
    case RightEnum::readAll:
        return QStringLiteral("RightEnum.readAll");
    case RightEnum::writeAll:
        return QStringLiteral("RightEnum.writeAll");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}
