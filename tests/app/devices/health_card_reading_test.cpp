// The whole road of a card read: virtual card -> pcscd -> card-reader plug-in -> channel -> service ->
// parser.
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <winscard.h>

#include "app/data/services/devices/card_reader_service_impl.h"
#include "platform/async/outcome.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/standard_method_codec.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/subscription.h"
#include "runner/card_reader/card_reader_plugin.h"
#include "runner/card_reader/pcsc_error_text.h"
#include "tests/app/devices/insured_person_data_printer.h"
#include "tests/support/event_loop.h"
#include "tests/support/health_card_files.h"
#include "tests/support/pcsc_test_daemon.h"
#include "tests/support/qt_printers.h"
#include "tests/support/virtual_health_card.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using lumrik::test::insuranceDataFile;
using lumrik::test::PcscTestDaemon;
using lumrik::test::personalDataFile;
using lumrik::test::runUntil;
using lumrik::test::VirtualHealthCard;

namespace {

// The name pcscd gives the first virtual reader. The waits for insertion and removal look for it,
// so a different name would let them time out although the card is there.
const QString kReader = u"Virtual PCD 00 00"_s;

// Latin-9 as cards write it: ß and ä in the family name, and in EF.VD the euro sign (0xA4).
const QByteArray kPersonalDocument = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>"
                                     "<PD><Versicherten_ID>X110411675</Versicherten_ID>"
                                     "<Geburtsdatum>19800415</Geburtsdatum><Vorname>Anna</Vorname>"
                                     "<Nachname>Gro\xDF" "k\xE4mper</Nachname><Geschlecht>W</Geschlecht>"
                                     "<Vorsatzwort>von</Vorsatzwort><Namenszusatz>Freifrau</Namenszusatz>"
                                     "<StrassenAdresse><Postleitzahl>10115</Postleitzahl><Ort>Berlin</Ort>"
                                     "<Wohnsitzlaendercode>D</Wohnsitzlaendercode>"
                                     "<Strasse>Weg</Strasse><Hausnummer>1</Hausnummer></StrassenAdresse></PD>";
// Read as Latin-1, the byte 0xA4 would be ¤ instead of €, so the expected insurer name also proves
// that the declared encoding is honoured.
const QByteArray kInsuranceDocument = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>"
                                      "<VD><Beginn>20190101</Beginn><Ende>20291231</Ende>"
                                      "<Kostentraegerkennung>109519005</Kostentraegerkennung>"
                                      "<Name>Kasse \xA4 Nord</Name><Versichertenart>1</Versichertenart></VD>";

// Two digits make one byte, so "6a82" gives two bytes. fromHex skips characters that are not hex
// digits, so a typing slip shortens the command instead of failing.
QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

// The application's messenger and the runner's, joined on the card-reader channel by a tap that notes
// every method called.
struct TappedChannel {
    // The handler keeps `this`, so the object has to stay at its address while the tap is in
    // place.
    TappedChannel()
    {
        tap = app.setMessageHandler(CardReaderPlugin::kChannel, [this](const QByteArray& message, BinaryReply reply) {
            // Noted before it is passed on, so a call the runner refuses or never answers still
            // appears in the list.
            methods.append(StandardMethodCodec::decodeMethodCall(message).method);
            // The answer goes back byte for byte. `reply` is captured by value because the runner
            // may answer after this handler has returned.
            runner.send(CardReaderPlugin::kChannel, message, [reply](const QByteArray& answer) { reply.send(answer); });
        });
    }

    BinaryMessenger app;
    BinaryMessenger runner;
    CardReaderPlugin plugin{runner};
    QStringList methods;
    // Declared last and so destroyed first, before the list, the plug-in and the messengers that
    // its handler uses.
    Subscription tap;
};

// Every test gets its own daemon, card slot and channel. They are destroyed in reverse order of
// declaration, so the channel and the card go while the daemon still exists.
class HealthCardReadingPcsc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A machine without the needed parts skips the test instead of failing it. The skip leaves
        // SetUp at once, so no daemon is started and the test body does not run.
        if (const auto missing = PcscTestDaemon::whatIsMissing())
            GTEST_SKIP() << missing->toStdString();
        ASSERT_TRUE(daemon.start()) << daemon.lastError().toStdString();
    }

    // A card with these files in the first reader (the one a read takes), once pcscd sees it.
    void insertCard(const QByteArray& personalData, const QByteArray& insuranceData)
    {
        // The port is known only from the running daemon. The new card is built before the
        // assignment destroys an old one, so a caller replacing a card has to reset `card` first.
        card = std::make_unique<VirtualHealthCard>(daemon.port(), personalData, insuranceData);
        ASSERT_TRUE(card->isInserted());
        // The card's own connection is not enough: a read started before pcscd reports the card
        // could still find the reader empty.
        ASSERT_TRUE(PcscTestDaemon::waitForCard(kReader, true));
    }

    // Reads the card through the channel; the failure's text form, or "no failure" with `data` set.
    QString read(std::optional<InsuredPersonData>* data = nullptr)
    {
        // Built on the application's side of the channel, so each call it makes passes the tap
        // before it reaches the plug-in.
        CardReaderServiceImpl service(&channel.app);
        auto task = outcomeOf(service.readInsuranceCard());
        // The plug-in's answers arrive through the event loop, which has to run meanwhile. A hang
        // ends after 60 seconds as the text "no answer", which then fails the caller's comparison.
        if (!runUntil([&task] { return task.isReady(); }, 60s))
            return u"no answer"_s;
        Outcome<InsuredPersonData> outcome = QCoro::waitFor(std::move(task));
        if (!outcome.error) {
            if (data)
                *data = *outcome.value;
            return u"no failure"_s;
        }
        try {
            // Only rethrowing the stored exception reveals its type. Anything but a
            // CardReaderException gets the prefix "other: ", so it cannot be mistaken for an
            // expected failure text.
            std::rethrow_exception(outcome.error);
        } catch (const CardReaderException& e) {
            return e.toString();
        } catch (...) {
            return u"other: "_s + describeError(outcome.error);
        }
    }

    PcscTestDaemon daemon;
    std::unique_ptr<VirtualHealthCard> card;
    TappedChannel channel;
};

} // namespace

TEST_F(HealthCardReadingPcsc, ReadsTheCardIntoTheInsuredPersonsData)
{
    const QByteArray personal = personalDataFile(kPersonalDocument);
    // Checked on the unpadded file, since the padded one below has a fixed size of 300 bytes and a
    // longer document would not fit.
    ASSERT_LE(personal.size(), 300) << "the document must fit the 300-byte file";
    insertCard(personalDataFile(kPersonalDocument, 300), insuranceDataFile(kInsuranceDocument));

    std::optional<InsuredPersonData> data;
    ASSERT_EQ(read(&data), u"no failure"_s);

    // SELECT, then three READ BINARY commands. One short read returns at most 256 bytes, so the
    // 300-byte file needs a second one at offset 0x0100 = 256 for the other 44. The insurance file
    // is read in one go.
    EXPECT_EQ(card->commands(), (QList<QByteArray>{hex("00a4040c06d27600000102"), hex("00b0810000"), hex("00b0010000"),
                                                   hex("00b0820000")}));
    // The four transmits match the four card commands above, with the session opened once before
    // them and closed once after.
    EXPECT_EQ(channel.methods, (QStringList{u"listReaders"_s, u"connect"_s, u"transmit"_s, u"transmit"_s, u"transmit"_s,
                                            u"transmit"_s, u"disconnect"_s}));
    EXPECT_EQ(*data, (InsuredPersonData{.firstName = u"Anna"_s,
                                        .lastName = u"Großkämper"_s,
                                        .namePrefix = u"von"_s,
                                        .nameAddition = u"Freifrau"_s,
                                        .birthDate = QDate(1980, 4, 15),
                                        .gender = u"W"_s,
                                        .street = u"Weg"_s,
                                        .houseNumber = u"1"_s,
                                        .zipCode = u"10115"_s,
                                        .city = u"Berlin"_s,
                                        .countryCode = u"D"_s,
                                        .insuranceNumber = u"X110411675"_s,
                                        .insurerName = u"Kasse € Nord"_s,
                                        .insurerId = u"109519005"_s,
                                        .insuredKind = u"1"_s,
                                        .coverageStart = QDate(2019, 1, 1),
                                        .coverageEnd = QDate(2029, 12, 31)}));
    EXPECT_EQ(data->toString(),
              u"InsuredPersonData(von Anna Freifrau Großkämper, KVNR: X110411675, Kasse: Kasse € Nord/109519005)"_s);
}

TEST_F(HealthCardReadingPcsc, FailuresCarryTheirKindAndLeaveNoSessionOpen)
{
    // Without readers, then with the first reader empty.
    ASSERT_TRUE(daemon.start(false)) << daemon.lastError().toStdString();
    // SetUp had started the daemon with readers, so it was started anew without them. The read
    // gives up after listing.
    EXPECT_EQ(read(), u"CardReaderException(noReader: null)"_s);
    EXPECT_EQ(channel.methods, QStringList{u"listReaders"_s}) << "no connect";
    ASSERT_TRUE(daemon.start()) << daemon.lastError().toStdString();
    // Leaves only the next read's calls in the list.
    channel.methods.clear();
    EXPECT_EQ(read(), u"CardReaderException(noCard: null)"_s);
    // A connect that failed opened no session, so there is nothing to close.
    EXPECT_EQ(channel.methods, (QStringList{u"listReaders"_s, u"connect"_s})) << "no disconnect";

    const QByteArray personal = personalDataFile(kPersonalDocument);
    const QByteArray insurance = insuranceDataFile(kInsuranceDocument);
    // An empty `arrange` leaves the card as inserted, an empty `logged` skips the log check, and
    // %1 stands for the runner's error text. pullAfterAnswers(2) lets SELECT and the first READ
    // BINARY through, so the second read fails. The last case parses, yet without family name and
    // number it is reported like damaged files.
    const struct {
        const char* name;
        QByteArray personalData;
        QByteArray insuranceData;
        std::function<void(VirtualHealthCard&)> arrange;
        QString failure;
        QString logged;
    } cases[] = {
        {"SELECT answered 6A 82", personal, insurance,
         [](VirtualHealthCard& c) { c.answerWith(hex("00a4040c06d27600000102"), hex("6a82")); },
         u"CardReaderException(notAHealthCard: null)"_s, {}},
        {"card pulled after the first READ BINARY", personal, insurance, [](VirtualHealthCard& c) { c.pullAfterAnswers(2); },
         u"CardReaderException(communicationFailed: %1)"_s, {}},
        {"both files truncated gzip", personal.chopped(20), insurance.chopped(20), {},
         u"CardReaderException(unreadableData: null)"_s, u"eGK: GZIP an Offset 2 nicht entpackbar: "_s},
        {"no family name and no number", personalDataFile("<PD><Vorname>Anna</Vorname></PD>"), insurance, {},
         u"CardReaderException(unreadableData: null)"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (card) {
            card.reset();
            // Without this wait the old card could satisfy the next wait for insertion, and the
            // read would start between two cards.
            ASSERT_TRUE(PcscTestDaemon::waitForCard(kReader, false));
        }
        insertCard(c.personalData, c.insuranceData);
        // Done after insertion and before the read, because it changes the live card's behaviour.
        if (c.arrange)
            c.arrange(*card);
        channel.methods.clear();
        DevLogCapture log;
        const QString failure = read();
        if (c.failure.contains(u"%1"_s)) {
            // The runner's text for the failed exchange (pcscd may have noticed the removal first).
            EXPECT_TRUE(failure == c.failure.arg(*pcscErrorText(SCARD_E_NOT_TRANSACTED))
                        || failure == c.failure.arg(*pcscErrorText(SCARD_W_REMOVED_CARD)))
                << failure.toStdString();
        } else {
            EXPECT_EQ(failure, c.failure);
        }
        // last() must not be called on an empty list.
        ASSERT_FALSE(channel.methods.isEmpty());
        // In all these cases the connect succeeded, so the session has to be closed whatever
        // failed afterwards.
        EXPECT_EQ(channel.methods.last(), u"disconnect"_s);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logged)) << log.lines().join(u'\n').toStdString();
        }
    }
}
