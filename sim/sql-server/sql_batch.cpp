/*
 * Turns the text of one batch into a list of statements by recursive descent. parseBatch tokenizes
 * the text and hands the tokens to a Parser, which moves forward through them and never steps
 * back: each rule consumes what it recognises and leaves the position on the next token. Text
 * outside the grammar raises SqlError with the line of the token where parsing stopped, and then
 * no statement of the batch is returned. joinedName goes the other way for names, putting split
 * parts together again.
 */
#include "sql_batch.h"

#include "sql_error.h"
#include "sql_server_state.h"
#include "sql_tokens.h"

namespace sim::sql {
namespace {

// An unquoted name or alias may not be one of these. Without the list, FROM t WHERE would read
// WHERE as the alias of t.
const std::vector<std::string> reservedWords = {"SELECT", "FROM",   "WHERE", "AND", "OR",
                                                "JOIN",   "INNER",  "ON",    "AS",  "USE",
                                                "SET",    "CREATE", "NULL",  "GO"};
// These words are reserved as well, so in SELECT 1 USE x the USE is not taken for an alias and the
// second statement needs no semicolon before it.
const std::vector<std::string> statementStarts = {"SELECT", "USE", "SET", "CREATE"};

class Parser {
public:
    // The list must close with an End token: peek reads without a bounds check and relies on it.
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::vector<Statement> statements() {
        std::vector<Statement> result;
        while (true) {
            while (acceptSymbol(";")) {
            }
            if (peek().kind == TokenKind::End) {
                return result;
            }
            result.push_back(statement());
            // After a statement comes a semicolon, the end, or a word that starts another one.
            // SELECT 1 FROM a, b stops here at the comma, since select() reads further tables only
            // through JOIN.
            if (!isSymbol(";") && peek().kind != TokenKind::End && !isOneOf(statementStarts)) {
                throw unexpected();
            }
        }
    }

private:
    const Token& peek() const { return tokens_[pos_]; }
    // Stays on the last token once it is reached, so peek remains valid at the end of the batch.
    const Token& take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

    bool isWord(const std::string& word) const {
        return peek().kind == TokenKind::Word && sameName(peek().text, word);
    }
    bool isOneOf(const std::vector<std::string>& words) const {
        return peek().kind == TokenKind::Word && containsName(words, peek().text);
    }
    bool isSymbol(const std::string& symbol) const {
        return peek().kind == TokenKind::Symbol && peek().text == symbol;
    }

    // Builds the error for the token at the current position and leaves the throw to the caller,
    // so it must be called before that token is taken.
    SqlError unexpected() const {
        const Token& token = peek();
        if (token.kind == TokenKind::End) {
            return SqlError(102, 15, "Incorrect syntax near the end of the batch.", token.line);
        }
        const std::string shown =
            token.kind == TokenKind::String ? "'" + token.text + "'" : token.text;
        return syntaxErrorNear(shown, token.line);
    }

    // Takes the token when it is the word or symbol given.
    bool acceptWord(const std::string& word) {
        const bool matches = isWord(word);
        pos_ += matches ? 1 : 0;
        return matches;
    }
    bool acceptSymbol(const std::string& symbol) {
        const bool matches = isSymbol(symbol);
        pos_ += matches ? 1 : 0;
        return matches;
    }
    void expectWord(const std::string& word) {
        if (!acceptWord(word)) {
            throw unexpected();
        }
    }
    void expectSymbol(const std::string& symbol) {
        if (!acceptSymbol(symbol)) {
            throw unexpected();
        }
    }

    // A quoted name skips the reserved check, so a quoted FROM can name a column where a bare one
    // cannot.
    bool atName() const {
        return peek().kind == TokenKind::QuotedName ||
               (peek().kind == TokenKind::Word && !isOneOf(reservedWords));
    }
    std::string name() {
        if (!atName()) {
            throw unexpected();
        }
        return take().text;
    }
    std::vector<std::string> multipartName() {
        std::vector<std::string> parts{name()};
        while (acceptSymbol(".")) {
            parts.push_back(name());
        }
        return parts;
    }

    Statement statement() {
        // Read before any token is taken, so that the statement carries the line of its first
        // word.
        const int line = peek().line;
        if (acceptWord("SELECT")) {
            return {line, select()};
        }
        if (acceptWord("USE")) {
            return {line, Use{name()}};
        }
        if (acceptWord("CREATE")) {
            expectWord("DATABASE");
            return {line, CreateDatabase{name()}};
        }
        if (acceptWord("SET")) {
            expectWord("NOCOUNT");
            if (acceptWord("ON")) {
                return {line, SetNoCount{true}};
            }
            if (acceptWord("OFF")) {
                return {line, SetNoCount{false}};
            }
        }
        // SET NOCOUNT with neither ON nor OFF ends here too; the error then names the token after
        // NOCOUNT.
        throw unexpected();
    }

    Expression expression() {
        const Token& token = peek();
        // Up to 18 digits surely fit in 64 bits, while 19 can pass 9223372036854775807 and make
        // stoll throw an exception that is no SqlError. Longer numbers and decimals fall through
        // to the syntax error at the end.
        if (token.kind == TokenKind::Number && token.text.find('.') == std::string::npos &&
            token.text.size() < 19) {
            return Literal{std::stoll(take().text)};
        }
        if (token.kind == TokenKind::String) {
            return Literal{take().text};
        }
        if (acceptWord("NULL")) {
            return Literal{Null{}};
        }
        if (acceptWord("COUNT")) {
            expectSymbol("(");
            expectSymbol("*");
            expectSymbol(")");
            return CountAll{};
        }
        if (acceptWord("IS_MEMBER")) {
            expectSymbol("(");
            if (peek().kind != TokenKind::String) {
                throw unexpected();
            }
            IsMember call{take().text};
            expectSymbol(")");
            return call;
        }
        // Looks one token ahead so that USER_NAME without a parenthesis still works as a column
        // name. The index stays in range because a word is never the last token.
        if (isWord("USER_NAME") && tokens_[pos_ + 1].kind == TokenKind::Symbol &&
            tokens_[pos_ + 1].text == "(") {
            take();
            expectSymbol("(");
            expectSymbol(")");
            return CurrentUserName{};
        }
        if (atName()) {
            return ColumnRef{multipartName()};
        }
        throw unexpected();
    }

    std::vector<Comparison> conditions() {
        std::vector<Comparison> result;
        do {
            Expression left = expression();
            expectSymbol("=");
            result.push_back({std::move(left), expression()});
        } while (acceptWord("AND"));
        return result;
    }

    std::string optionalAlias() {
        if (acceptWord("AS")) {
            return name();
        }
        return atName() ? take().text : std::string();
    }

    Select select() {
        Select select;
        do {
            SelectItem item{expression(), {}};
            // A plain column is headed by its last part, so k.Value gives Value. An alias replaces
            // that, and any other expression without one keeps an empty name.
            if (const auto* column = std::get_if<ColumnRef>(&item.expression)) {
                item.name = column->parts.back();
            }
            if (std::string alias = optionalAlias(); !alias.empty()) {
                item.name = alias;
            }
            select.items.push_back(std::move(item));
        } while (acceptSymbol(","));
        if (acceptWord("FROM")) {
            // Braces evaluate their parts from left to right, which is what reads the table's name
            // before its alias.
            select.from.push_back({multipartName(), optionalAlias(), {}});
            while (isWord("JOIN") || isWord("INNER")) {
                // INNER may be left out, but once it is there JOIN must follow.
                acceptWord("INNER");
                expectWord("JOIN");
                TableRef table{multipartName(), optionalAlias(), {}};
                expectWord("ON");
                table.on = conditions();
                select.from.push_back(std::move(table));
            }
        }
        if (acceptWord("WHERE")) {
            select.where = conditions();
        }
        return select;
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
};

} // namespace

std::vector<Statement> parseBatch(const std::string& batch) {
    return Parser(tokenize(batch)).statements();
}

std::string joinedName(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        // The dot goes in only when text precedes it: sys and databases become sys.databases, and
        // an empty list gives an empty string.
        text += (text.empty() ? "" : ".") + part;
    }
    return text;
}

} // namespace sim::sql
