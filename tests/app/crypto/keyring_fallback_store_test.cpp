/*
 * Checks a store for secrets that uses a keyring and falls back to an encrypted file when the
 * keyring fails. An in-memory keyring stands in for the real one and can be told to refuse reads,
 * writes or both. The tests write and read through the store, then look at the keyring entries and
 * the file to see where the secret ended up.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/data/crypto/file_crypto.h"
#include "app/data/crypto/keyring_fallback_store.h"
#include "platform/async/outcome.h"
#include "tests/app/crypto/key_config_guard.h"

using namespace Qt::StringLiterals;

namespace {

using lumrik::test::kTestMasterKey;

// Runs a task to its end and hands out its result. A failure inside the task is thrown here, which
// the EXPECT_THROW checks rely on.
template<class T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(outcomeOf(std::move(task))).take();
}

const QString kToken = u"rt_geheimes-token-0123456789"_s;

struct Store {
    QTemporaryDir folder;
    std::shared_ptr<InMemorySecureStore> keyring = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<const FileCrypto> crypto = std::make_shared<const FileCrypto>(FileCrypto::fromHex(kTestMasterKey));

    // Each call builds a new store over the same keyring, folder and key, so opening a second one
    // acts like a restart of the program.
    KeyringFallbackStore open() const { return KeyringFallbackStore(keyring, folder.filePath(u"secrets"_s), crypto); }
    QByteArray fileBytes(const KeyringFallbackStore& store) const
    {
        QFile file(store.filePath(u"session"_s));
        // A file that cannot be opened gives empty bytes, so a caller must rule those out before
        // checking what the file does not contain.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST(KeyringFallbackStore, WithoutAKeyringTheEntryOutlivesTheStoreEncryptedInTheFolder)
{
    Store world;
    world.keyring->failReadsWith = u"org.freedesktop.secrets was not provided"_s;
    world.keyring->failWritesWith = u"org.freedesktop.secrets was not provided"_s;
    {
        // The inner block ends this store before the next is opened. As the keyring refuses
        // everything, the token can then only come from the file.
        KeyringFallbackStore store = world.open();
        wait(store.write(u"session"_s, kToken));
    }
    KeyringFallbackStore reopened = world.open();
    EXPECT_EQ(wait(reopened.read(u"session"_s)), kToken);
    const QByteArray bytes = world.fileBytes(reopened);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(kToken.toUtf8())) << "the token must not stand in the file as text";
    EXPECT_TRUE(FileCrypto::isEncrypted(bytes));
    EXPECT_FALSE(QFile(reopened.filePath(u"session"_s)).permissions().testAnyFlags(QFileDevice::ReadOther | QFileDevice::ReadGroup));

    wait(reopened.remove(u"session"_s));
    EXPECT_EQ(wait(reopened.read(u"session"_s)), std::nullopt);
    EXPECT_FALSE(QFile::exists(reopened.filePath(u"session"_s)));
}

TEST(KeyringFallbackStore, AKeyringThatAnswersKeepsTheEntryAndTakesItBackFromTheFile)
{
    Store world;
    // Only writes fail here. Reads succeed but find nothing, and the store must still look in the
    // file.
    world.keyring->failWritesWith = u"locked"_s;
    KeyringFallbackStore store = world.open();
    wait(store.write(u"session"_s, u"first"_s));
    ASSERT_TRUE(QFile::exists(store.filePath(u"session"_s)));
    EXPECT_EQ(wait(store.read(u"session"_s)), u"first"_s) << "the keyring answers reads but holds nothing: the file does";

    world.keyring->failWritesWith.reset();
    // Once the keyring takes the write, the file has to go; otherwise "first" could come back the
    // next time the keyring fails.
    wait(store.write(u"session"_s, u"second"_s));
    EXPECT_EQ(world.keyring->entries[u"session"_s], u"second"_s);
    EXPECT_FALSE(QFile::exists(store.filePath(u"session"_s))) << "no stale copy beside the keyring";
    EXPECT_EQ(wait(store.read(u"session"_s)), u"second"_s);
}

TEST(KeyringFallbackStore, AFileOfAnotherKeyOrInPlainTextIsAnErrorNotAValue)
{
    Store world;
    world.keyring->failReadsWith = u"no keyring"_s;
    world.keyring->failWritesWith = u"no keyring"_s;
    KeyringFallbackStore store = world.open();
    wait(store.write(u"session"_s, kToken));

    // Same folder, different key: the file is found but does not pass the authentication check.
    KeyringFallbackStore other(world.keyring, world.folder.filePath(u"secrets"_s),
                               std::make_shared<const FileCrypto>(FileCrypto::fromHex(QString(64, u'7'))));
    EXPECT_THROW(wait(other.read(u"session"_s)), SecureStoreError);

    QFile file(store.filePath(u"session"_s));
    // Opening for writing empties the file, so it now holds the bare token. FileCrypto would hand
    // back unmarked bytes as plaintext, so the store itself has to refuse them.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kToken.toUtf8());
    file.close();
    EXPECT_THROW(wait(store.read(u"session"_s)), SecureStoreError);
}
