#pragma once

// A plain libpq connection as the application role, as any program with the role's password could make:
// what the practice server refuses to a client that bypasses this program.

#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <libpq-fe.h>

#include "backend/postgres/pg_pool.h"
#include "tests/support/event_loop.h"

namespace backend_test {

class RawConnection {
public:
    explicit RawConnection(const PgServerAddress& address) : connection_(PQconnectdb(address.conninfo.constData()))
    {
        EXPECT_EQ(PQstatus(connection_), CONNECTION_OK) << PQerrorMessage(connection_);
    }
    ~RawConnection() { PQfinish(connection_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    int backendPid() const { return PQbackendPID(connection_); }

    // Several statements in one text; the SQLSTATE of the first that fails, empty when all succeed.
    QString script(const QString& sql)
    {
        PGresult* result = PQexec(connection_, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        QString state;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) + QStringLiteral(": ")
                    + QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
        return state;
    }

    struct Answer {
        QString sqlState; // empty when it succeeded
        QString message;
        std::vector<QStringList> rows;
        qint64 affected = 0;
        // The first row's first column; empty when there is none.
        QString value() const { return rows.empty() || rows.front().isEmpty() ? QString() : rows.front().front(); }
    };

    // One statement; a null parameter is SQL NULL.
    Answer run(const QString& sql, const std::vector<QByteArray>& params = {})
    {
        std::vector<const char*> values;
        for (const QByteArray& param : params)
            values.push_back(param.isNull() ? nullptr : param.constData());
        PGresult* result = PQexecParams(connection_, sql.toUtf8().constData(), int(values.size()), nullptr,
                                        values.data(), nullptr, nullptr, 0);
        Answer answer;
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            answer.sqlState = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
            answer.message = QString::fromUtf8(PQresultErrorMessage(result));
        } else {
            for (int r = 0; r < PQntuples(result); ++r) {
                QStringList row;
                for (int c = 0; c < PQnfields(result); ++c)
                    row << QString::fromUtf8(PQgetvalue(result, r, c));
                answer.rows.push_back(row);
            }
            answer.affected = QByteArray(PQcmdTuples(result)).toLongLong();
        }
        PQclear(result);
        return answer;
    }

    // Reads what the server sent until `until` says enough or the connection is gone; the payloads heard.
    std::vector<QByteArray> listenUntil(const std::function<bool(const QByteArray&)>& until)
    {
        std::vector<QByteArray> heard;
        bool ended = false;
        lumrik::test::runUntil(
            [&] {
                if (ended)
                    return true;
                if (!PQconsumeInput(connection_) || PQstatus(connection_) != CONNECTION_OK)
                    return ended = true;
                while (PGnotify* notify = PQnotifies(connection_)) {
                    heard.emplace_back(notify->extra);
                    PQfreemem(notify);
                    if (until(heard.back()))
                        return ended = true;
                }
                return false;
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(ended) << "the listener heard neither the end nor its connection's loss";
        return heard;
    }

private:
    PGconn* connection_;
};

} // namespace backend_test
