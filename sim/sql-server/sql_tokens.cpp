/*
 * Cuts a batch into tokens in a single pass. The run loop alternates between skipping blanks and
 * comments and reading one token, with a shared position and line counter that both steps move
 * forward. Each place that can pass a newline counts it, since tokens and errors carry line
 * numbers.
 */
#include "sql_tokens.h"

#include "sql_error.h"

#include <cctype>

namespace sim::sql {
namespace {

// Bytes from 0x80 up count as letters, which keeps UTF-8 names in one piece. The @ and # signs let
// variables and temporary tables read as words.
bool isWordStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalpha(u) || c == '_' || c == '@' || c == '#' || u >= 0x80;
}

bool isWordPart(char c) {
    return isWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

class Tokenizer {
public:
    explicit Tokenizer(const std::string& text) : text_(text) {}

    // The list always ends with an End token, so even an empty batch gives one token.
    std::vector<Token> run() {
        std::vector<Token> tokens;
        while (skipBlanksAndComments()) {
            tokens.push_back(next());
        }
        tokens.push_back({TokenKind::End, "", line_});
        return tokens;
    }

private:
    // Gives a zero byte past the end. That is neither a digit nor a word character, so look-ahead
    // and the loops in next stop there by themselves.
    char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

    // When this returns true, the position is on the first character of a token, as next requires.
    bool skipBlanksAndComments() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '-' && at(pos_ + 1) == '-') {
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else if (c == '/' && at(pos_ + 1) == '*') {
                pos_ += 2;
                while (pos_ < text_.size() && !(text_[pos_] == '*' && at(pos_ + 1) == '/')) {
                    line_ += text_[pos_] == '\n' ? 1 : 0;
                    ++pos_;
                }
                // After an unclosed comment this steps past the end, which the comparisons with
                // size() take as the end of the text.
                pos_ += 2;
            } else {
                return true;
            }
        }
        return false;
    }

    // Reads up to the closing character; a doubled closing character stands for itself.
    Token quoted(TokenKind kind, char closing) {
        // Keeps the line of the opening quote, as the content may span several lines.
        const int line = line_;
        std::string content;
        ++pos_;
        while (true) {
            if (pos_ >= text_.size()) {
                throw SqlError(
                    105, 15,
                    "Unclosed quotation mark after the character string '" + content + "'.", line);
            }
            const char c = text_[pos_++];
            if (c == closing) {
                // For 'it''s', the second quote is followed by another, so one is skipped and one
                // kept, giving it's. The last quote has no twin and ends the token.
                if (at(pos_) != closing) {
                    break;
                }
                ++pos_;
            }
            line_ += c == '\n' ? 1 : 0;
            content += c;
        }
        return {kind, content, line};
    }

    Token next() {
        const char c = text_[pos_];
        if (c == '\'') {
            return quoted(TokenKind::String, '\'');
        }
        // Tested before words, or the N would become a word of its own.
        if ((c == 'N' || c == 'n') && at(pos_ + 1) == '\'') {
            ++pos_;
            return quoted(TokenKind::String, '\'');
        }
        if (c == '[') {
            return quoted(TokenKind::QuotedName, ']');
        }
        if (c == '"') {
            return quoted(TokenKind::QuotedName, '"');
        }
        const std::size_t start = pos_;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            while (std::isdigit(static_cast<unsigned char>(at(pos_))) || at(pos_) == '.') {
                ++pos_;
            }
            return {TokenKind::Number, text_.substr(start, pos_ - start), line_};
        }
        if (isWordStart(c)) {
            while (isWordPart(at(pos_))) {
                ++pos_;
            }
            return {TokenKind::Word, text_.substr(start, pos_ - start), line_};
        }
        // Operators of two characters come out as two tokens: <= gives < and then =.
        ++pos_;
        return {TokenKind::Symbol, std::string(1, c), line_};
    }

    const std::string& text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

} // namespace

std::vector<Token> tokenize(const std::string& batch) {
    return Tokenizer(batch).run();
}

} // namespace sim::sql
