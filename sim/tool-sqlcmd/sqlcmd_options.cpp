/*
 * Turns sqlcmd's arguments into an SqlcmdOptions in one pass from left to right, and rejects what
 * the chosen variant does not accept by throwing UsageError. Options whose value is the next
 * argument advance the loop's index themselves, while -k and -r carry theirs attached. The order
 * of the tests matters: the known options come first, and what is left falls through to the error
 * whose wording fits the variant and the shape of the argument. When an option is repeated, the
 * later value replaces the earlier one.
 */
#include "sqlcmd_options.h"

namespace {

UsageError unknownOption(const std::string& option) {
    return UsageError("Sqlcmd: '" + option + "': Unknown Option. Enter '-?' for help.");
}

// The whole text must be a number: std::stoi alone would read "12x" as 12, so the count of
// characters used is compared with the length. Text that is no number or is out of range makes
// stoi throw, and ends in the same usage error.
int number(const std::string& option, const std::string& text) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size()) {
            return value;
        }
    } catch (const std::exception&) {
    }
    throw UsageError("Sqlcmd: '" + option + " " + text +
                     "': Invalid argument. Enter '-?' for help.");
}

// "65001", "i:65001" or "i:1252,o:65001": the input's page.
int inputCodePage(const std::string& option, const std::string& text) {
    // For "i:1252,o:65001" the text after "i:" is cut at the comma, leaving 1252. Without "i:" the
    // text up to the first comma must itself be a number, so "o:65001" alone is rejected.
    const std::size_t start = text.find("i:");
    if (start == std::string::npos) {
        return number(option, text.substr(0, text.find(',')));
    }
    const std::string rest = text.substr(start + 2);
    return number(option, rest.substr(0, rest.find(',')));
}

// -k and -r take their value attached (-k1, -r1), as documented; go-sqlcmd
// also takes -k's value as the next argument.
std::optional<int> attachedValue(const std::string& argument, char letter,
                                 const std::vector<int>& allowed) {
    // Nullopt means a different option, and lets the caller try its next test. Once the letter
    // matches, the argument is settled here: it gives a value or throws.
    if (argument.size() < 2 || argument[0] != '-' || argument[1] != letter) {
        return std::nullopt;
    }
    if (argument.size() == 2) {
        // A bare option takes the first allowed value, so the order of that list matters: -k means
        // 1 and -r means 0.
        return allowed.front();
    }
    const std::string value = argument.substr(2);
    for (const int candidate : allowed) {
        if (value == std::to_string(candidate)) {
            return candidate;
        }
    }
    throw UsageError("Sqlcmd: '" + argument + "': Invalid argument. Enter '-?' for help.");
}

} // namespace

SqlcmdOptions parseSqlcmdOptions(const std::vector<std::string>& arguments, SqlcmdVariant variant) {
    SqlcmdOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Takes the next argument as it stands, even one that starts with a dash, which is what
        // lets "-h -1" work. The reference named option still points to the option itself after
        // the index moves, so error messages name the right one.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) {
                throw UsageError("Sqlcmd: '" + option +
                                 "': Missing argument. Enter '-?' for help.");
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
        } else if (const std::optional<int> mode = attachedValue(option, 'k', {1, 2})) {
            options.controlCharacters = *mode;
            // Only a following "1" or "2" is taken as the value of a bare -k, so in "-k -W" the -W
            // is still read as an option.
            const bool separateValue = i + 1 < arguments.size() && option.size() == 2 &&
                                       (arguments[i + 1] == "1" || arguments[i + 1] == "2");
            if (variant == SqlcmdVariant::Go && separateValue) {
                options.controlCharacters = number(option, arguments[++i]);
            }
        } else if (const std::optional<int> routing = attachedValue(option, 'r', {0, 1})) {
            options.errorsToStandardError = *routing;
        } else if (option == "-m") {
            options.errorLevel = number(option, value());
        } else if (option == "-s") {
            options.separator = value();
        } else if (option == "-f" && variant == SqlcmdVariant::Odbc) {
            options.inputCodePage = inputCodePage(option, value());
        } else if (option.size() == 2 && option[0] == '-' && variant == SqlcmdVariant::Go) {
            // go-sqlcmd names a one-letter option without its dash. Its -f ends here too, since
            // the test above accepts -f for the ODBC variant only.
            throw UsageError("Sqlcmd: '" + option.substr(1) +
                             "': Unknown Option. Enter '-?' for help.");
        } else if (!option.empty() && option[0] != '-') {
            throw UsageError("Sqlcmd: '" + option + "': Unexpected argument. Enter '-?' for help.");
        } else {
            // Left for the ODBC tool's unknown options, go-sqlcmd's longer ones and an empty
            // argument.
            throw unknownOption(option);
        }
    }
    return options;
}
