/*
 * Formats the outputs of a batch as text for the two output streams, without writing to either.
 * Each output is handled in order: result sets become aligned or trimmed tables on standard
 * output, row counts go there too, and messages and errors are routed by level and by the -r
 * option. The printer remembers whether it has printed a result set, so one printer must serve all
 * the batches of a script for the blank lines between tables to come out right.
 */
#include "sqlcmd_output.h"

#include <algorithm>

namespace {

const char* lineEnd = "\r\n";

// Characters, not bytes, decide the width of a column.
std::size_t displayWidth(const std::string& text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is two bytes, C3 A9,
    // and counts as 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string padded(const std::string& text, std::size_t width) {
    const std::size_t shown = displayWidth(text);
    // Text that is already wide enough is returned whole, never cut; the comparison also keeps the
    // unsigned subtraction from wrapping round.
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

std::string withoutTrailingSpaces(std::string text) {
    // For empty or all-space text the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string replaceControlCharacters(const std::string& text, int mode) {
    std::string result;
    bool previousWasControl = false;
    for (const char c : text) {
        // The cast keeps the bytes of multi-byte UTF-8 characters, 0x80 and above, from counting
        // as negative and so as control characters.
        const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        if (!control) {
            // For "a", CR, LF, "b", mode 1 gives two spaces between the letters and mode 2 gives
            // one.
            result += c;
        } else if (mode == 1 || !previousWasControl) {
            result += ' ';
        }
        previousWasControl = control;
    }
    return result;
}

} // namespace

std::string SqlcmdPrinter::cell(const sim::sql::Value& value) const {
    std::string text;
    if (std::holds_alternative<sim::sql::Null>(value)) {
        text = "NULL";
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        text = std::to_string(*number);
    } else {
        text = std::get<std::string>(value);
    }
    // Replacement comes before trimming, so a line end at the end of a value becomes spaces that
    // -W then removes.
    if (options_.controlCharacters != 0) {
        text = replaceControlCharacters(text, options_.controlCharacters);
    }
    return options_.trimTrailingSpaces ? withoutTrailingSpaces(text) : text;
}

std::string SqlcmdPrinter::resultSet(const sim::sql::ResultSet& result) const {
    // Every cell is formatted before any line is built, because a column's width depends on all
    // its rows. With a column "id" holding 7 and 1234, the width is 4 and both "id" and "7" are
    // padded to it. A row must not have more values than there are columns, since widths is
    // indexed by both.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> widths(result.columns.size(), 0);
    for (std::size_t c = 0; c < result.columns.size(); ++c) {
        widths[c] = options_.printHeaders ? displayWidth(result.columns[c]) : 0;
    }
    for (const auto& values : result.rows) {
        std::vector<std::string> row;
        for (std::size_t c = 0; c < values.size(); ++c) {
            row.push_back(cell(values[c]));
            widths[c] = std::max(widths[c], displayWidth(row.back()));
        }
        rows.push_back(std::move(row));
    }
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            text += (c ? options_.separator : "") +
                    (options_.trimTrailingSpaces ? cells[c] : padded(cells[c], widths[c]));
        }
        return text + lineEnd;
    };
    std::string text;
    if (options_.printHeaders) {
        std::vector<std::string> dashes;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            // At least one dash is printed, even under a column without a name. With -W the dashes
            // follow the heading's width and ignore wider data.
            dashes.emplace_back(options_.trimTrailingSpaces
                                    ? std::max<std::size_t>(displayWidth(result.columns[c]), 1)
                                    : std::max<std::size_t>(widths[c], 1),
                                '-');
        }
        text += line(result.columns) + line(dashes);
    }
    for (const auto& row : rows) {
        text += line(row);
    }
    return text;
}

void SqlcmdPrinter::message(PrintedBatch& printed, int level, const std::string& header,
                            const std::string& text) const {
    // Without -r nothing goes to standard error. With -r0 an error of level 10 stays on standard
    // output and one of level 11 moves.
    const bool toStandardError =
        options_.errorsToStandardError && (*options_.errorsToStandardError == 1 || level >= 11);
    if (!toStandardError) {
        printed.standardOutput += (header.empty() ? "" : header + lineEnd) + text + lineEnd;
    } else if (variant_ == SqlcmdVariant::Go) {
        printed.standardError += text + lineEnd + lineEnd;
    } else {
        printed.standardError += (header.empty() ? "" : header + lineEnd) + text + lineEnd;
    }
}

PrintedBatch SqlcmdPrinter::print(const std::vector<sim::sql::BatchOutput>& outputs) {
    PrintedBatch printed;
    for (const auto& output : outputs) {
        if (const auto* result = std::get_if<sim::sql::ResultSet>(&output)) {
            // The blank line separates a table from an earlier one, including one from a previous
            // call, so the first table of a script has none before it.
            printed.standardOutput += (printedResult_ ? lineEnd : "") + resultSet(*result);
            printedResult_ = true;
        } else if (const auto* count = std::get_if<sim::sql::RowCount>(&output)) {
            printed.standardOutput += lineEnd;
            printed.standardOutput += '(';
            printed.standardOutput += std::to_string(count->rows);
            printed.standardOutput += " rows affected)";
            printed.standardOutput += lineEnd;
        } else if (const auto* info = std::get_if<sim::sql::InfoMessage>(&output)) {
            // Level 0 keeps these on standard output unless -r1 is given, and the empty header
            // leaves out the "Msg" line. The -m threshold is not applied to them.
            message(printed, 0, {}, info->text);
        } else {
            // std::get throws if the output is of another kind, so a new kind of output needs its
            // own branch above.
            const sim::sql::SqlError& error = std::get<sim::sql::ErrorMessage>(output).error;
            // An error at the threshold itself is printed: -m 11 drops level 10 and keeps level
            // 11.
            if (error.level >= options_.errorLevel) {
                message(printed, error.level,
                        "Msg " + std::to_string(error.number) + ", Level " +
                            std::to_string(error.level) + ", State " + std::to_string(error.state) +
                            ", Server " + serverName_ + ", Line " + std::to_string(error.line),
                        error.what());
            }
        }
    }
    return printed;
}
