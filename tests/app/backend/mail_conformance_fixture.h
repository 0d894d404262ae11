#pragma once

// The mail functions on both backends, delivering to a local SMTP sink that refuses "weg@example.org".

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/services/mail/mail_functions.h"
#include "platform/backend/server_function_host.h"
#include "platform/mail/smtp_transport.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/support/smtp_sink.h"

namespace backend_test {

// Practice A's mail server: the local SMTP sink on `port`, plain, sending as "Praxis A".
inline MailServerSettings sinkMailSettings(int port)
{
    using namespace Qt::StringLiterals;
    MailServerSettings settings;
    settings.implicitTls = false;
    settings.host = u"127.0.0.1"_s;
    settings.port = port;
    settings.fromName = u"Praxis A"_s;
    settings.fromAddress = u"praxis@example.de"_s;
    return settings;
}

class MailConformanceTest : public ConformanceTest {
protected:
    void SetUp() override
    {
        using namespace Qt::StringLiterals;
        ASSERT_TRUE(sink.started());
        const MailServerSettings settings = sinkMailSettings(sink.port());
        transport = std::make_shared<SmtpTransport>(settings, nullptr);
        registerMailFunctions(*functionHostOf(world.a), transport, settings);
    }

    FunctionResponse invoke(const QString& name, Row body)
    {
        if (world.isPostgres())
            return world.await(world.a.invoke(name, std::move(body)));
        // Delivery runs in real time on the transport's threads: the fake clock stands meanwhile.
        return lumrik::test::runOnFakeTime(world.scheduler, world.a.invoke(name, std::move(body)), std::nullopt,
                                           [this] { return transport->inFlight() > 0; });
    }

    // Jörg Groß of practice A with his address, `changes` on top.
    Row patient(Row changes = Row::object())
    {
        Row row{{"office_id", world.officeA}, {"first_name", "Jörg"}, {"last_name", "Groß"},
                {"email", "joerg@example.org"}};
        for (const auto& [key, value] : changes.items())
            row[key] = value;
        return world.insert(world.a, QStringLiteral("patient"), std::move(row));
    }

    // Every sent_email row, decrypted, by id.
    std::vector<Row> mails()
    {
        std::vector<Row> rows;
        for (const Row& row : world.rowsOf(QStringLiteral("sent_email")))
            rows.push_back(decryptEntityJson(QStringLiteral("sent_email"), row));
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a["id"] < b["id"]; });
        return rows;
    }

    void setOffice(Row changes)
    {
        world.await(world.service->from(QStringLiteral("office"))
                        .update(std::move(changes))
                        .eq(QStringLiteral("id"), Row(world.officeA))
                        .execute());
    }

    lumrik::test::SmtpSink sink{{.reject = QStringLiteral("weg@example.org")}};
    std::shared_ptr<SmtpTransport> transport;
};

} // namespace backend_test
