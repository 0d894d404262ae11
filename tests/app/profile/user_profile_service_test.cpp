// The account service against the embedded backend: profile pictures, local users and deleting the own
// account.
#include <gtest/gtest.h>

#include "tests/app/profile/profile_world.h"

using namespace Qt::StringLiterals;
using profile_test::ProfileWorld;

// Follows one profile through upload, removal, a cancelled picker and a picked file; each step
// starts from what the last one left in the row.
TEST(UserProfileService, PicturesAreStoredAndTheirAddressWrittenToTheProfile)
{
    ProfileWorld world;
    const qint64 own = world.ownProfileId();
    const QByteArray png = media_test::encoded(media_test::noiseImage(40, 30), "png");

    EXPECT_TRUE(world.run(world.accounts->uploadImageFromBytes(own, png)));
    const Row stored = world.ownProfile();
    ASSERT_TRUE(stored["image_url"].is_string());
    EXPECT_TRUE(rowString(stored["image_url"]).contains(u"branding"_s));

    EXPECT_TRUE(world.run(world.accounts->removeImage(own)));
    EXPECT_TRUE(world.ownProfile()["image_url"].is_null());

    // A cancelled picker writes nothing.
    world.controls.clearRequests();
    // The requests of the earlier steps have just been cleared, so the two empty lists below speak
    // for this step alone. Cancelling gives no value at all, which keeps it apart from the true of
    // a stored picture.
    world.picker->next = std::nullopt;
    EXPECT_EQ(world.run(world.accounts->pickAndUploadImage(own)), std::nullopt);
    EXPECT_TRUE(world.requestsTo(u"user_profile"_s).empty());
    EXPECT_TRUE(media_test::storageUploads(world.controls).empty());

    world.picker->next = PickedImageFile{u"portrait.png"_s, png};
    EXPECT_EQ(world.run(world.accounts->pickAndUploadImage(own)), std::optional<bool>(true));
    EXPECT_TRUE(world.ownProfile()["image_url"].is_string());

    // Bytes no codec draws store nothing.
    EXPECT_FALSE(world.run(world.accounts->uploadImageFromBytes(own, media_test::heicBytes(), u"heic"_s)));
}

TEST(UserProfileService, LocalUsersAreReceptionistsStoredLocallyAndNoneOnARefusalOrAnEmptyAnswer)
{
    ProfileWorld world;
    // The blanks around the name are cut off before it is stored, so " Lena " comes back as
    // "Lena".
    const std::optional<UserProfile> lena = world.run(world.accounts->createLocalUser(u" Lena "_s, u" Lokal "_s));
    ASSERT_TRUE(lena);
    EXPECT_EQ(lena->firstName, std::optional<QString>(u"Lena"_s));
    EXPECT_EQ(lena->role, u"receptionist"_s);
    const std::vector<UserProfile> local = world.run(world.profiles->getAll());
    ASSERT_EQ(local.size(), 1u) << "stored in the local table";
    EXPECT_EQ(local.front().id, lena->id);

    struct Case {
        const char* name;
        const char* role;      // of the signed-in user
        Row answer;            // a replaced backend answer; null: the backend's own
        const char* logLine;
    };
    // The first two cases replace the backend's answer: an empty list and a bare number are both
    // read as no user created, without a throw. The third leaves the answer null, so the backend's
    // own function runs and refuses the receptionist, and just this refusal is looked for in the
    // log.
    const Case cases[] = {
        {"an empty list", "admin", Row::array(), nullptr},
        {"no row at all", "admin", Row(17), nullptr},
        {"a receptionist asks", "receptionist", Row(), "Benutzer konnte nicht angelegt werden: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileWorld fresh;
        fresh.setRole(c.role);
        if (!c.answer.is_null()) {
            const Row answer = c.answer;
            fresh.backend.registerDatabaseFunction(u"create_local_office_user"_s,
                                                   [answer](FunctionContext&, const Row&) { return answer; });
        }
        EXPECT_FALSE(fresh.run(fresh.accounts->createLocalUser(u"Max"_s, u"Muster"_s)));
        EXPECT_TRUE(fresh.run(fresh.profiles->getAll()).size() == 0u) << "nothing written locally";
        // Null means that the log is not checked, not that it must be empty.
        if (c.logLine) {
            EXPECT_EQ(fresh.linesStartingWith(QString::fromUtf8(c.logLine)).size(), 1);
        }
    }
}

// officeDeletionRequested turns on whether another login of practice A is left: for the only user
// it is true, with a colleague signed in it is false.
TEST(UserProfileService, DeletingTheOwnAccountReadsTheAnswer)
{
    {
        ProfileWorld world;
        const AccountDeletionResult result = world.run(world.accounts->deleteOwnAccount());
        EXPECT_TRUE(result.officeDeletionRequested) << "the only user with a login of practice A";
    }
    {
        ProfileWorld world;
        const std::unique_ptr<BackendClient> colleague = world.backend.signInAnotherUserOfPracticeA(u"kollegin@praxis-a.de"_s);
        EXPECT_FALSE(world.run(world.accounts->deleteOwnAccount()).officeDeletionRequested);
    }
    struct Case {
        const char* name;
        FunctionResponse answer;
        QString message;
    };
    // Success needs ok to be the boolean true: the string "true" is refused, and a status of 200
    // does not help. An error text from the backend is passed on as it is; without one the general
    // message is used.
    const Case refusals[] = {
        {"neither ok nor error", FunctionResponse{200, Row{{"done", true}}}, u"Konto konnte nicht gelöscht werden."_s},
        {"ok not true", FunctionResponse{200, Row{{"ok", "true"}}}, u"Konto konnte nicht gelöscht werden."_s},
        {"the backend's error", FunctionResponse{500, Row{{"ok", false}, {"error", "Zugang nicht gefunden."}}},
         u"Zugang nicht gefunden."_s},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        ProfileWorld world;
        const FunctionResponse answer = c.answer;
        world.backend.registerServerFunction(u"delete_own_account"_s,
                                             [answer](FunctionContext&, const Row&) { return answer; });
        try {
            world.run(world.accounts->deleteOwnAccount());
            // Reached only if the call returns; ADD_FAILURE() does not throw, so the catch below
            // is left for the service's own error.
            ADD_FAILURE() << "no failure";
        } catch (const LumrikError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}
