// The therapist data service over the real generic services: the joined therapists, the one-therapist
// practice, the choosable therapists, and the colour and picture writes against the embedded backend.
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/calendar/calendar_world.h"

using namespace Qt::StringLiterals;
using calendar_test::CalendarWorld;

namespace {

// A row without an id is listed as 0 and not dropped, so it makes a comparison fail instead of
// going unnoticed.
template<class T>
std::vector<qint64> idsOf(const std::vector<T>& rows)
{
    std::vector<qint64> ids;
    for (const T& row : rows)
        ids.push_back(row.id.value_or(0));
    return ids;
}

Treatment treatment(qint64 id, const char* name, bool deleted = false)
{
    Treatment row;
    row.id = id;
    row.name = QString::fromUtf8(name);
    row.deleted = deleted;
    return row;
}

TherapistTreatment offers(qint64 id, qint64 therapist, qint64 treatmentId)
{
    TherapistTreatment link;
    link.id = id;
    link.officeId = 1;
    link.therapistId = therapist;
    link.treatmentId = treatmentId;
    return link;
}

// Therapists 1 (Tina), 2 (deleted) and 3 (Max, inactive) with their rows.
void seedTeam(CalendarWorld& world)
{
    Therapist gone = CalendarWorld::therapist(2, "Gerd", "Alt");
    gone.deleted = true;
    Therapist max = CalendarWorld::therapist(3, "Max", "Ruh");
    max.active = false;
    world.put(std::vector<Therapist>{CalendarWorld::therapist(1), gone, max});
    world.put(std::vector<Treatment>{treatment(40, "KG"), treatment(41, "MT", true)});
    // Therapist 1 is linked to 41, 99 and 40 in that order: a deleted treatment, one that has no
    // row, and a live one. The links deliberately run against the order of the treatment ids, so
    // the tests can tell link order from table order.
    world.putIn(world.links, std::vector<TherapistTreatment>{offers(60, 1, 41), offers(61, 1, 99), offers(62, 1, 40),
                                                             offers(63, 3, 41), offers(64, 3, 40)});
    const auto absence = [](qint64 id, qint64 therapist, bool deleted) {
        TherapistAbsence row;
        row.id = id;
        row.officeId = 1;
        row.therapistId = therapist;
        row.startDate = DateTime::local(2025, 6, 2);
        row.endDate = DateTime::local(2025, 6, 6);
        row.deleted = deleted;
        return row;
    };
    // Therapist 1 has one live and one deleted absence, and therapist 3 has one of its own, so
    // both a missed filter and a row given to the wrong therapist would show.
    world.putIn(world.children, std::vector<TherapistAbsence>{absence(70, 1, false), absence(71, 1, true), absence(72, 3, false)});
    // Only therapist 1 gets working hours and only therapist 3 gets a shift. Each of them
    // therefore has one list that must stay empty.
    TherapistWorkingHour hour;
    hour.id = 80;
    hour.officeId = 1;
    hour.therapistId = 1;
    hour.startTime = TimeOfDay{8, 0};
    hour.endTime = TimeOfDay{16, 0};
    world.putIn(world.children, std::vector<TherapistWorkingHour>{hour});
    TherapistShift shift;
    shift.id = 90;
    shift.officeId = 1;
    shift.therapistId = 3;
    shift.date = DateTime::local(2025, 6, 3);
    shift.startTime = TimeOfDay{9, 0};
    shift.endTime = TimeOfDay{13, 0};
    world.putIn(world.children, std::vector<TherapistShift>{shift});
    TherapistMeeting meeting;
    meeting.id = 95;
    meeting.officeId = 1;
    meeting.therapistId = 3;
    meeting.title = u"Teamsitzung"_s;
    // The copy keeps office and title, and only the id and the therapist differ: 95 belongs to
    // therapist 3 and 96 to therapist 1.
    TherapistMeeting second = meeting;
    second.id = 96;
    second.therapistId = 1;
    world.putIn(world.children, std::vector<TherapistMeeting>{meeting, second});
}

} // namespace

TEST(TherapistService, EveryTherapistWithItsOwnRowsAndEveryMeeting)
{
    CalendarWorld world;
    seedTeam(world);
    std::vector<std::vector<TherapistWithDetails>> lists;
    // Each emitted list is appended to lists, so the last entry is the state once the world has
    // settled.
    const Subscription listening = world.collect(world.therapists->observeTherapistsWithDetails(), lists);
    world.settle();
    ASSERT_FALSE(lists.empty());
    const std::vector<TherapistWithDetails>& team = lists.back();
    // This has to stop the test when it fails, because the lines below index the first two
    // entries.
    ASSERT_EQ(team.size(), 2u) << "the deleted therapist is left out";
    EXPECT_EQ(team[0].therapist.id, 1);
    EXPECT_EQ(team[1].therapist.id, 3);
    EXPECT_EQ(idsOf(team[0].treatments), (std::vector<qint64>{41, 40})) << "link order; deleted kept, missing skipped";
    EXPECT_EQ(idsOf(team[0].absences), std::vector<qint64>{70}) << "deleted absences out";
    EXPECT_EQ(idsOf(team[0].workingHours), std::vector<qint64>{80});
    EXPECT_TRUE(team[0].shifts.empty());
    EXPECT_TRUE(team[1].workingHours.empty());
    EXPECT_EQ(idsOf(team[1].shifts), std::vector<qint64>{90});
    // Meetings are not filtered by therapist. Both lists hold 95 and 96, although each meeting
    // names just one of the two as its therapist.
    EXPECT_EQ(idsOf(team[0].meetings), (std::vector<qint64>{95, 96}));
    EXPECT_EQ(idsOf(team[1].meetings), (std::vector<qint64>{95, 96}));

    std::vector<std::optional<TherapistWithDetails>> max;
    std::vector<std::optional<TherapistWithDetails>> gone;
    const Subscription a = world.collect(world.therapists->observeTherapistWithDetailsById(3), max);
    const Subscription b = world.collect(world.therapists->observeTherapistWithDetailsById(2), gone);
    world.settle();
    ASSERT_FALSE(max.empty());
    ASSERT_TRUE(max.back());
    // Therapist 3 is linked to 41 first and then 40, but the query for one therapist answers 40,
    // 41. The two queries order treatments differently, so callers cannot swap one for the other
    // where the order counts.
    EXPECT_EQ(idsOf(max.back()->treatments), (std::vector<qint64>{40, 41})) << "treatment table order";
    EXPECT_EQ(idsOf(max.back()->absences), std::vector<qint64>{72});
    EXPECT_EQ(idsOf(max.back()->shifts), std::vector<qint64>{90});
    EXPECT_TRUE(max.back()->workingHours.empty());
    EXPECT_EQ(idsOf(max.back()->meetings), (std::vector<qint64>{95, 96}));
    // A value must have arrived, and it must be empty: the stream answers for a deleted therapist
    // and does not stay silent. Without this check, back() on an empty vector would be undefined.
    ASSERT_FALSE(gone.empty());
    EXPECT_FALSE(gone.back()) << "a deleted therapist has none";
}

TEST(TherapistService, ASingleTherapistPracticeCountsTheTherapistsThatAreNotDeleted)
{
    CalendarWorld world;
    Therapist gone = CalendarWorld::therapist(2, "Gerd", "Alt");
    gone.deleted = true;
    world.put(std::vector<Therapist>{CalendarWorld::therapist(1), gone});
    std::vector<bool> values;
    const Subscription listening = world.collect(world.therapists->observeIsSingleTherapistPractice(), values);
    world.settle();
    // The whole history is compared and not just the last value, so an extra emission fails the
    // test too.
    EXPECT_EQ(values, std::vector<bool>{true});

    TherapistAbsence absence;
    absence.id = 70;
    absence.therapistId = 1;
    // The absence belongs to the therapist data but leaves the number of therapists as it was, so
    // nothing new may be emitted.
    world.putIn(world.children, std::vector<TherapistAbsence>{absence});
    world.settle();
    EXPECT_EQ(values, std::vector<bool>{true}) << "no repeated value";

    Therapist inactive = CalendarWorld::therapist(3, "Max", "Ruh");
    inactive.active = false;
    // This adds to the stored therapists. Now 1 and 3 are both not deleted, the count is two and
    // the value turns false.
    world.put(std::vector<Therapist>{inactive});
    world.settle();
    EXPECT_EQ(values, (std::vector<bool>{true, false})) << "an inactive therapist still counts";

    // Despite its name the function looks at deletion and not at the active flag: 2 is deleted and
    // passed over, which leaves the inactive 3. An empty list has no such therapist.
    EXPECT_EQ(TherapistService::soleActiveTherapist({gone, inactive})->id, 3);
    EXPECT_FALSE(TherapistService::soleActiveTherapist({}));
}

TEST(TherapistService, SelectableTherapistsAreTheActiveOnesAndTheOneToKeep)
{
    Therapist tina = CalendarWorld::therapist(1);
    Therapist max = CalendarWorld::therapist(3, "Max", "Ruh");
    max.active = false;
    Therapist ben = CalendarWorld::therapist(4, "Ben", "Ufer");
    EXPECT_EQ(idsOf(TherapistService::selectableTherapists({tina, max, ben}, std::nullopt)), (std::vector<qint64>{1, 4}));
    // The id to keep lets the inactive therapist 3 back in at its own place in the list, not at
    // the end. Without it, 3 is left out.
    EXPECT_EQ(idsOf(TherapistService::selectableTherapists({tina, max, ben}, 3)), (std::vector<qint64>{1, 3, 4}));
    // Keeping a therapist who is active anyway changes nothing, and 1 is not listed twice.
    EXPECT_EQ(idsOf(TherapistService::selectableTherapists({tina, max, ben}, 1)), (std::vector<qint64>{1, 4}));
}

// A refused write of the therapist row is reported as a failure by all three writes, a stored picture
// included: the write's own result is answered.
TEST(TherapistService, ColourAndPictureWritesAnswerTheWritesResult)
{
    CalendarWorld world;
    // The backend assigns the id, so it is read from the returned row and not written down here.
    const qint64 id = world.seed(u"therapist"_s, Row{{"office_id", world.officeA}, {"first_name", "Tina"}, {"last_name", "Kraft"},
                                                     {"color", 0}})
                          .front()["id"]
                          .get<qint64>();
    // The seeded row is loaded from the backend first, so the therapist is known locally before
    // the writes below address it.
    ASSERT_TRUE(world.run(world.entities.initialLoadFromRemote<Therapist>()));
    // Looks the row up afresh on each call, so the checks after a write see what is stored then
    // and not an earlier copy.
    const auto stored = [&world, id] {
        for (const Row& row : world.rowsOf(u"therapist"_s)) {
            if (row["id"] == id)
                return row;
        }
        return Row();
    };
    // Seeding and loading leave requests and log lines of their own. Both records are emptied so
    // that the checks below see only the writes.
    world.controls.clearRequests();
    world.log.clear();

    EXPECT_TRUE(world.run(world.therapists->updateTherapistColor(id, 3)));
    EXPECT_EQ(stored()["color"], 3);
    ASSERT_FALSE(world.requestsTo(u"therapist"_s).empty());
    // Just the changed column is sent, so a colour change cannot overwrite other fields of the row
    // with older values.
    EXPECT_EQ(world.requestsTo(u"therapist"_s).back().body, (Row{{"color", 3}}));
    EXPECT_EQ(world.linesStartingWith(u"🎨 "_s),
              (QStringList{u"🎨 Updating therapist %1 color to index 3..."_s.arg(id), u"🎨 Updated color for therapist %1: true"_s.arg(id)}));

    const QByteArray png = media_test::encoded(media_test::noiseImage(40, 30), "png");
    EXPECT_TRUE(world.run(world.therapists->uploadImageFromBytes(id, png)));
    const QString address = rowString(stored()["image_url"]);
    // The office id is part of the picture's path, so pictures of different offices are kept
    // apart.
    EXPECT_TRUE(address.contains(u"/branding/%1/"_s.arg(world.officeA))) << address.toStdString();
    ASSERT_EQ(media_test::storageUploads(world.controls).size(), 1u);
    EXPECT_EQ(media_test::storageUploads(world.controls).back()["cacheControl"], "604800");

    // HEIC bytes are answered with false, and the row keeps the address of the PNG stored before.
    EXPECT_FALSE(world.run(world.therapists->uploadImageFromBytes(id, media_test::heicBytes(), u"heic"_s)));
    EXPECT_EQ(rowString(stored()["image_url"]), address) << "a refused picture leaves the old one";

    // The picker has three outcomes: no value when nothing was picked, otherwise true or false for
    // the write. Callers can thus tell a cancelled choice from a failure.
    world.picker->next = std::nullopt;
    EXPECT_EQ(world.run(world.therapists->pickAndUploadImage(id)), std::nullopt);
    // The ending of the picked file's name carries over into the stored address, so .jpeg stays
    // .jpeg.
    world.picker->next = PickedImageFile{u"portrait.jpeg"_s, media_test::encoded(media_test::noiseImage(30, 30), "jpeg")};
    EXPECT_EQ(world.run(world.therapists->pickAndUploadImage(id)), std::optional<bool>(true));
    EXPECT_TRUE(rowString(stored()["image_url"]).endsWith(u".jpeg"_s));

    // Removal stores null in the column, not an empty text.
    EXPECT_TRUE(world.run(world.therapists->removeImage(id)));
    EXPECT_TRUE(stored()["image_url"].is_null());

    // Three failures are queued, one for each of the three writes below. The match covers only
    // requests to the therapist table, so the upload of the picture itself does not use one up and
    // it is the row's update that is refused.
    world.controls.failNext(3, BackendError(u"permission denied"_s, u"42501"_s), RequestMatch{RequestKind::Table, u"therapist"_s});
    EXPECT_FALSE(world.run(world.therapists->updateTherapistColor(id, 5)));
    EXPECT_FALSE(world.run(world.therapists->uploadImageFromBytes(id, png)));
    EXPECT_FALSE(world.run(world.therapists->removeImage(id)));
    // The backend still holds what the last successful writes left: colour 3 from the first call
    // and no picture after the removal.
    EXPECT_EQ(stored()["color"], 3);
    EXPECT_TRUE(stored()["image_url"].is_null());
    EXPECT_EQ(world.linesStartingWith(u"🎨 Updated color for therapist %1: false"_s.arg(id)).size(), 1);
}
