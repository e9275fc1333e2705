#pragma once

#include <string>
#include <vector>

namespace sim::sql {

enum class TokenKind { Word, QuotedName, String, Number, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // names and strings unquoted, doubled quotes undone
    int line = 1;
};

// Splits one batch into tokens: words, [bracketed] and "quoted" names,
// 'string' and N'string' literals, numbers and one-character symbols; comments
// are skipped. Raises SqlError for an unclosed quotation mark.
std::vector<Token> tokenize(const std::string& batch);

} // namespace sim::sql
