// The change history: its sentences and value labels, and the section's pages, failure and retry over a
// stand-in audit log.

#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/office/history/history_section.h"
#include "app/ui/office/screens/office/history/history_texts.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/utils/date_time_formatting.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using namespace history_texts;

namespace {

AuditEntry entry(QString table, QString operation, Row changes = Row(), QString actor = u"Anna Berg"_s)
{
    AuditEntry e;
    e.tableName = std::move(table);
    e.operation = std::move(operation);
    e.recordId = 12;
    e.subjectLabel = u"Mia Muster"_s;
    e.actorName = std::move(actor);
    if (!changes.is_null())
        e.changes = std::move(changes);
    e.createdAt = DateTime::local(2025, 5, 15, 10, 30);
    return e;
}

Row change(Row before, Row after)
{
    return Row{{"old", std::move(before)}, {"new", std::move(after)}};
}

QStringList textsOf(const std::vector<DetailLine>& lines)
{
    QStringList texts;
    for (const DetailLine& line : lines)
        texts << line.text;
    return texts;
}

} // namespace

TEST(HistoryTexts, HeadlinesNameActorTableSubjectAndWhatHappened)
{
    struct Case {
        const char* name;
        AuditEntry entry;
        QString want;
    };
    AuditEntry anonymous = entry(u"prescription"_s, u"insert"_s, Row(), u"  "_s);
    anonymous.subjectLabel.reset();
    anonymous.recordId.reset();
    AuditEntry viaQuestionnaire = entry(u"patient"_s, u"update"_s);
    viaQuestionnaire.source = u"questionnaire"_s;
    const Case cases[] = {
        {"update", entry(u"appointment"_s, u"update"_s), u"Anna Berg hat Termin Mia Muster geändert"_s},
        {"delete", entry(u"invoice"_s, u"delete"_s), u"Anna Berg hat Rechnung Mia Muster gelöscht"_s},
        {"reveal", entry(u"therapist"_s, u"reveal"_s), u"Anna Berg hat Therapeut Mia Muster angezeigt"_s},
        {"no actor, no subject", anonymous, u"System hat Rezept #? angelegt"_s},
        {"unknown table", entry(u"some_table"_s, u"update"_s), u"Anna Berg hat some_table Mia Muster geändert"_s},
        {"questionnaire", viaQuestionnaire, u"Anna Berg hat Patient Mia Muster geändert (über Fragebogen)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headline(c.entry), c.want);
    }
    EXPECT_EQ(fieldLabel(u"no_more_appointments_confirmed_at"_s), u"Abschluss bestätigt am"_s);
    EXPECT_EQ(fieldLabel(u"scan_image_url"_s), u"Rezept-Scan"_s);
    EXPECT_EQ(fieldLabel(u"unknown_key"_s), u"unknown_key"_s);
    EXPECT_EQ(tableLabel(u"heilpraktiker_service_block_item"_s), u"Leistungsposition"_s);
}

TEST(HistoryTexts, ValuesReadAsTheUserKnowsThem)
{
    struct Case {
        const char* name;
        QString table;
        QString key;
        Row value;
        QString want;
    };
    const QString longNote(70, u'x');
    const Case cases[] = {
        {"therapist by name", u"appointment"_s, u"therapist_id"_s, 4, u"Anna Berg"_s},
        {"unknown therapist", u"appointment"_s, u"therapist_id"_s, 5, u"5"_s},
        {"cents", u"invoice"_s, u"total_cents"_s, 12345, u"123,45 €"_s},
        {"invoice status", u"invoice"_s, u"status"_s, "Paid", u"Bezahlt"_s},
        {"appointment status", u"appointment"_s, u"status"_s, "didNotShowUp", u"Nicht erschienen"_s},
        {"gender", u"patient"_s, u"gender"_s, "not_specified", u"Keine Angabe"_s},
        {"insurance", u"patient"_s, u"insurance_type"_s, "law", u"Gesetzlich"_s},
        {"scheduling", u"therapist"_s, u"scheduling_mode"_s, "roster", u"Dienstplan"_s},
        {"day", u"patient"_s, u"birth_date"_s, "1980-02-29", u"29.02.1980"_s},
        {"unreadable day", u"patient"_s, u"birth_date"_s, "gestern", u"gestern"_s},
        {"absent", u"appointment"_s, u"note"_s, nullptr, u"—"_s},
        {"true", u"appointment"_s, u"deleted"_s, true, u"Ja"_s},
        {"false", u"appointment"_s, u"deleted"_s, false, u"Nein"_s},
        {"long text cut", u"appointment"_s, u"note"_s, longNote.toStdString(), QString(60, u'x') + u"…"_s},
    };
    const QHash<qint64, QString> names{{4, u"Anna Berg"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatValue(c.table, c.key, c.value, names), c.want);
    }
}

TEST(HistoryTexts, DetailLinesHideNoiseAndSecrets)
{
    const AuditEntry noise = entry(u"appointment"_s, u"update"_s, Row{{"ics_sequence", change(1, 2)}});
    EXPECT_FALSE(isVisible(noise));
    EXPECT_TRUE(isVisible(entry(u"appointment"_s, u"update"_s)));
    EXPECT_TRUE(isVisible(entry(u"appointment"_s, u"delete"_s, Row{{"ics_sequence", change(1, 2)}})));

    const AuditEntry pin = entry(u"therapist"_s, u"update"_s,
                                 Row{{"unlock_pin_hash", change("a", "b")}, {"unlock_pin_salt", change("c", "d")}});
    EXPECT_EQ(textsOf(detailLines(pin)), QStringList{u"PIN geändert"_s});

    const AuditEntry mixed = entry(u"appointment"_s, u"update"_s,
                                   Row{{"note", change(nullptr, "Kniebeugen")},
                                       {"location", change("a", "b")},
                                       {"start", change("2025-05-15T08:00:00Z", "2025-05-15T09:00:00Z")}});
    const auto local = [](const char* instant) {
        return DateTimeFormatting::formattedDateTime(DateTime::parse(QString::fromLatin1(instant)).toLocal());
    };
    EXPECT_EQ(textsOf(detailLines(mixed)),
              (QStringList{u"Notiz: — → Kniebeugen"_s, u"Start: "_s + local("2025-05-15T08:00:00Z") + u" → "_s
                                                            + local("2025-05-15T09:00:00Z")}));

    const AuditEntry picture = entry(u"patient"_s, u"update"_s, Row{{"image_url", change(nullptr, "https://x/y.jpg")}});
    const std::vector<DetailLine> pictureLines = detailLines(picture);
    ASSERT_EQ(pictureLines.size(), 1u);
    EXPECT_EQ(pictureLines[0].text, u"Das Bild des Patienten wurde geändert."_s);
    EXPECT_EQ(pictureLines[0].imageUrl, u"https://x/y.jpg"_s);
    EXPECT_EQ(textsOf(detailLines(entry(u"patient"_s, u"update"_s, Row{{"image_url", change("https://x/y.jpg", "")}}))),
              QStringList{u"Das Bild des Patienten wurde gelöscht."_s});

    const AuditEntry paid = entry(u"invoice"_s, u"update"_s,
                                  Row{{"notes", change(nullptr, R"({"manual_payment_reason":"Bar"})")}});
    EXPECT_EQ(textsOf(detailLines(paid)).value(0), u"Bezahlt (manuell – Bar)"_s);
    EXPECT_TRUE(detailLines(entry(u"appointment"_s, u"insert"_s, Row{{"note", change(nullptr, "x")}})).empty());
}

namespace {

// A stand-in audit log: `total` entries, or a failure while `failing`.
struct FakeLog {
    int total = 0;
    bool failing = false;
    std::vector<std::pair<int, AuditService::Filter>> asked;

    HistorySection::Dependencies dependencies()
    {
        return {.fetchPage = [this](int offset, AuditService::Filter filter) -> QCoro::Task<std::vector<AuditEntry>> {
            asked.emplace_back(offset, filter);
            if (failing)
                throw StateError(u"offline"_s);
            std::vector<AuditEntry> page;
            for (int i = offset; i < std::min(total, offset + AuditService::kPageSize); ++i)
                page.push_back(entry(u"appointment"_s, u"update"_s, Row{{"note", change(nullptr, std::to_string(i))}}));
            co_return page;
        }};
    }
};

KitButton* kitButton(QWidget* root, const QString& label)
{
    for (KitButton* button : root->findChildren<KitButton*>()) {
        if (button->text() == label && button->isVisibleTo(root))
            return button;
    }
    return nullptr;
}

} // namespace

TEST(HistorySectionView, PagesOfFiftyFailureAndRetry)
{
    FakeLog log{.total = 50};
    lumrik::test::KitWindow window(700, 900);
    auto* section = window.add(new HistorySection(log.dependencies(), {.tableName = u"appointment"_s, .recordId = 12, .compact = true}));
    window.show();
    lumrik::test::drainEvents();
    lumrik::test::KitWindow::settle();
    ASSERT_EQ(log.asked.size(), 1u);
    EXPECT_EQ(log.asked[0].first, 0);
    EXPECT_EQ(log.asked[0].second.tableName, u"appointment"_s);
    EXPECT_EQ(log.asked[0].second.recordId, 12);
    EXPECT_EQ(section->headlines().size(), 50);
    EXPECT_TRUE(section->hasNextPage()) << "a full page offers the next even if it turns out empty";
    ASSERT_NE(kitButton(section, u"Nächste Seite"_s), nullptr);
    EXPECT_TRUE(kitButton(section, u"Nächste Seite"_s)->isEnabled());
    EXPECT_FALSE(kitButton(section, u"Zurück"_s)->isEnabled());

    kitButton(section, u"Nächste Seite"_s)->click();
    lumrik::test::drainEvents();
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(section->page(), 1);
    EXPECT_EQ(log.asked.back().first, 50);
    EXPECT_TRUE(section->headlines().isEmpty());
    ASSERT_NE(kitButton(section, u"Zurück"_s), nullptr) << "an empty later page shows only the pages";
    EXPECT_TRUE(kitButton(section, u"Zurück"_s)->isEnabled());

    log.failing = true;
    kitButton(section, u"Zurück"_s)->click();
    lumrik::test::drainEvents();
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(section->error(), u"Historie konnte nicht geladen werden."_s);
    EXPECT_EQ(section->page(), 1) << "the page shown before stays";
    log.failing = false;
    ASSERT_NE(kitButton(section, u"Erneut versuchen"_s), nullptr);
    kitButton(section, u"Erneut versuchen"_s)->click();
    lumrik::test::drainEvents();
    lumrik::test::KitWindow::settle();
    EXPECT_FALSE(section->error().has_value());
    EXPECT_EQ(log.asked.back().first, 50) << "retry reloads the page shown";
}
