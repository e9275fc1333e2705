#include "sqlcmd_options.h"

namespace {

UsageError unknownOption(const std::string& option) {
    return UsageError("Sqlcmd: '" + option + "': Unknown Option. Enter '-?' for help.");
}

int number(const std::string& option, const std::string& text) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size()) {
            return value;
        }
    } catch (const std::exception&) {
    }
    throw UsageError("Sqlcmd: '" + option + " " + text + "': Invalid argument. Enter '-?' for help.");
}

} // namespace

SqlcmdOptions parseSqlcmdOptions(const std::vector<std::string>& arguments) {
    SqlcmdOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) {
                throw UsageError("Sqlcmd: '" + option + "': Missing argument. Enter '-?' for help.");
            }
            return arguments[++i];
        };
        if (option == "-L") {
            options.listServers = true;
        } else if (option == "-S") {
            options.server = value();
        } else if (option == "-d") {
            options.database = value();
        } else if (option == "-U") {
            options.user = value();
        } else if (option == "-i") {
            options.inputFile = value();
        } else if (option == "-W") {
            options.trimTrailingSpaces = true;
        } else if (option == "-C") {
            // The simulated server's certificate is always trusted.
        } else if (option == "-h") {
            options.printHeaders = number(option, value()) != -1;
        } else if (option == "-k") {
            options.controlCharacters = 1;
            if (i + 1 < arguments.size() && (arguments[i + 1] == "1" || arguments[i + 1] == "2")) {
                options.controlCharacters = number(option, arguments[++i]);
            }
        } else if (option == "-m") {
            options.errorLevel = number(option, value());
        } else if (option == "-s") {
            options.separator = value();
        } else {
            throw unknownOption(option);
        }
    }
    return options;
}
