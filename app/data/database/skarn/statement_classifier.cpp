/*
 * Finds a statement's kind and the table it writes by reading its tokens, then lets SQLite check
 * the text by preparing it. The tokenizer drops blanks and comments and removes quotes, so the
 * reading step looks only at the main verb and the few tokens after it. Reads and writes are
 * prepared on the caller's database, other statements on an empty in-memory one that is opened at
 * first need and kept. A syntax error in either turns the result into Invalid.
 */
#include "app/data/database/skarn/statement_classifier.h"

#include <optional>
#include <vector>

#include "app/data/database/skarn/sql_parse_exception.h"
#include "app/data/database/skarn/sqlite_connection.h"
#include "app/data/database/skarn/sqlite_exception.h"

namespace {

// Name is kept apart from Word so that a quoted "select" is not read as a keyword, and Literal
// apart from both so that quoted text is not taken for a table.
struct Token {
    enum Type { Word, Name, Literal, Symbol } type;
    QString text; // a Name without its quotes; a Word as written
};

bool isWordChar(QChar c)
{
    // Digits count too, so the number 12 becomes a Word, and so does every character beyond ASCII,
    // as in SQLite's own identifiers.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 0x7f;
}

// Quoted text up to the closing quote (doubled quotes stand for one); nullopt when it never closes.
std::optional<QString> readQuoted(const QString& sql, qsizetype& i, QChar close)
{
    QString text;
    // Enters with `i` on the opening quote and returns with `i` just behind the closing one.
    for (++i; i < sql.size(); ++i) {
        if (sql[i] == close) {
            // `'it''s'` gives it's. Brackets have no doubled form, so the first `]` ends the name.
            if (close != u']' && i + 1 < sql.size() && sql[i + 1] == close) {
                text += close;
                ++i;
                continue;
            }
            ++i;
            return text;
        }
        text += sql[i];
    }
    return std::nullopt;
}

// nullopt for an unterminated quote or comment.
std::optional<std::vector<Token>> tokens(const QString& sql)
{
    std::vector<Token> out;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            while (i < sql.size() && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                return std::nullopt;
            i = end + 2;
        } else if (c == u'"' || c == u'`' || c == u'[') {
            const auto text = readQuoted(sql, i, c == u'[' ? QChar(u']') : c);
            if (!text)
                return std::nullopt;
            out.push_back({Token::Name, *text});
        } else if (c == u'\'') {
            const auto text = readQuoted(sql, i, c);
            if (!text)
                return std::nullopt;
            out.push_back({Token::Literal, *text});
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < sql.size() && isWordChar(sql[i]))
                ++i;
            out.push_back({Token::Word, sql.mid(start, i - start)});
        } else {
            // Symbols are kept one character at a time; the readers below only look for the dot
            // and the parentheses.
            out.push_back({Token::Symbol, QString(c)});
            ++i;
        }
    }
    return out;
}

bool isKeyword(const Token& token, const char* keyword)
{
    return token.type == Token::Word && token.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// Statement kinds SQLite knows besides reads and writes.
bool isOtherStatement(const Token& token)
{
    static const char* const kOther[] = {"PRAGMA", "CREATE", "ALTER",    "DROP",    "BEGIN",   "COMMIT",
                                         "END",    "ROLLBACK", "SAVEPOINT", "RELEASE", "ATTACH", "DETACH",
                                         "VACUUM", "ANALYZE", "REINDEX",  "EXPLAIN"};
    for (const char* keyword : kOther) {
        if (isKeyword(token, keyword))
            return true;
    }
    return false;
}

// The table name at `i`: name or schema.name, quoting removed; nullopt when there is none.
std::optional<QString> tableAt(const std::vector<Token>& list, std::size_t i)
{
    if (i >= list.size() || (list[i].type != Token::Word && list[i].type != Token::Name))
        return std::nullopt;
    // For `main.users` the token after `main` is a dot, and `users` is returned; the schema is
    // dropped.
    if (i + 2 < list.size() && list[i + 1].type == Token::Symbol && list[i + 1].text == u'.') {
        const Token& name = list[i + 2];
        if (name.type != Token::Word && name.type != Token::Name)
            return std::nullopt;
        return name.text;
    }
    return list[i].text;
}

StatementClassifier::Result invalid(const QString& sql)
{
    return {StatementKind::Invalid, {}, sql.trimmed()};
}

} // namespace

StatementClassifier::Result StatementClassifier::tokenize(const QString& sql)
{
    const auto list = tokens(sql);
    // Nothing to classify: an unclosed quote or comment, or only blanks and comments.
    if (!list || list->empty())
        return invalid(sql);

    // The main verb: the first token, or after a WITH clause the first verb outside parentheses.
    std::size_t verb = 0;
    if (isKeyword(list->front(), "WITH")) {
        int depth = 0;
        // The list's size stands for "no verb found" until the loop finds one.
        verb = list->size();
        // In `WITH t AS (SELECT 1) DELETE FROM x` the SELECT is at depth 1 and is passed over;
        // DELETE, token 7, is at depth 0 and becomes the verb.
        for (std::size_t i = 1; i < list->size(); ++i) {
            const Token& token = (*list)[i];
            if (token.type == Token::Symbol && token.text == u'(') {
                ++depth;
            } else if (token.type == Token::Symbol && token.text == u')') {
                --depth;
            } else if (depth == 0 && (isKeyword(token, "SELECT") || isKeyword(token, "VALUES") ||
                                      isKeyword(token, "INSERT") || isKeyword(token, "REPLACE") ||
                                      isKeyword(token, "UPDATE") || isKeyword(token, "DELETE"))) {
                verb = i;
                break;
            }
        }
        if (verb == list->size())
            return invalid(sql);
    }

    const Token& first = (*list)[verb];
    Result result{StatementKind::Invalid, {}, sql.trimmed()};
    std::size_t next = verb + 1;
    // Skips OR and the word after it: in `INSERT OR IGNORE INTO t`, `next` goes from 1 to 3 and
    // stands on INTO.
    const auto skipConflictClause = [&] {
        if (next + 1 < list->size() && isKeyword((*list)[next], "OR"))
            next += 2;
    };
    if (isKeyword(first, "SELECT") || isKeyword(first, "VALUES")) {
        result.kind = StatementKind::Select;
        return result;
    }
    if (isKeyword(first, "INSERT") || isKeyword(first, "REPLACE")) {
        // REPLACE is itself the short form of INSERT OR REPLACE and takes no OR clause.
        if (isKeyword(first, "INSERT"))
            skipConflictClause();
        if (next >= list->size() || !isKeyword((*list)[next], "INTO"))
            return invalid(sql);
        result.kind = StatementKind::Insert;
        ++next;
    } else if (isKeyword(first, "UPDATE")) {
        skipConflictClause();
        // UPDATE has no word between the verb or its OR clause and the table, so `next` is on the
        // table already.
        result.kind = StatementKind::Update;
    } else if (isKeyword(first, "DELETE")) {
        if (next >= list->size() || !isKeyword((*list)[next], "FROM"))
            return invalid(sql);
        result.kind = StatementKind::Delete;
        ++next;
    } else if (verb == 0 && isOtherStatement(first)) {
        result.kind = StatementKind::Other;
        return result;
    } else {
        return invalid(sql);
    }
    // Every write arrives here with `next` on the token where its table name should start.
    const auto table = tableAt(*list, next);
    if (!table)
        return invalid(sql);
    result.table = *table;
    return result;
}

StatementClassifier::Result StatementClassifier::classify(const QString& sql, SqliteConnection& database)
{
    Result result = tokenize(sql);
    // Text that fails the token reading is returned without asking SQLite.
    if (result.kind == StatementKind::Invalid)
        return result;
    try {
        if (result.kind == StatementKind::Other) {
            if (!scratch_)
                scratch_ = SqliteConnection::open(QStringLiteral(":memory:"));
            try {
                scratch_->validate(sql);
            } catch (const SqliteException&) {
                // Valid text about things the empty database lacks (ALTER TABLE of a table it has not).
            }
        } else {
            // The prepared statement stays in the cache of `database`, so running the same text
            // next need not prepare it again. A SqliteException from here reaches the caller.
            database.validate(sql);
        }
    } catch (const SqlParseException&) {
        return invalid(sql);
    }
    return result;
}
