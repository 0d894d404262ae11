#pragma once

#include <memory>

#include <QString>

class SqliteConnection;

enum class StatementKind { Select, Insert, Update, Delete, Other, Invalid };

// The SQL statement parser the runtime needs: tells one SQLite statement's kind and, for a write, the
// table it writes. A small tokenizer reads the kind and the target table (after a WITH clause, an OR
// conflict clause and a schema name; quoting removed); SQLite itself decides whether the text is valid.
class StatementClassifier {
public:
    struct Result {
        StatementKind kind = StatementKind::Invalid;
        QString table;    // INSERT, UPDATE and DELETE only
        QString rootText; // the statement as text, for messages
    };

    // Reads, writes and invalid statements are checked on `database` (prepared there, nothing runs); other
    // statements (PRAGMA, CREATE, ...) on a private empty database, so that preparing them changes nothing.
    // Errors of `database` other than a syntax error (an unknown table, a locked file) are thrown as they
    // are.
    Result classify(const QString& sql, SqliteConnection& database);

    // Kind and target from the text alone, without asking SQLite.
    static Result tokenize(const QString& sql);

private:
    std::shared_ptr<SqliteConnection> scratch_;
};
