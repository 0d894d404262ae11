/*
 * Checks the encryption of whole files and the rule that decides which stored files get it. An
 * encrypted file is the magic "QVE1", a 12-byte nonce, the ciphertext and a 16-byte tag. On
 * upload, bucket and path decide whether the bytes are sealed; on download no path is given, so
 * the bytes themselves must show it. The upload and download functions take no key, so their test
 * has to set the configured one first.
 */
#include <gtest/gtest.h>

#include "app/data/crypto/file_crypto.h"
#include "app/data/crypto/storage_crypto.h"
#include "platform/errors/errors.h"
#include "tests/app/crypto/key_config_guard.h"

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

// The literal macro takes the length from the array, so the zero bytes inside are kept. Built from
// a plain C string, the value would end after four bytes.
const QByteArray kJpeg = QByteArrayLiteral("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01 and the rest of a small photo");

TEST(FileCrypto, DecryptsAnIndependentlyProducedFile)
{
    // Made with the Python "cryptography" package: magic, nonce 64..6f, AES-256-GCM under the file key.
    const QByteArray file = QByteArray::fromHex(
        "515645316465666768696a6b6c6d6e6f94981558f284905b681783d84b0f3e1e1731a042e3e558900d07efcecc13");
    EXPECT_EQ(FileCrypto::fromHex(kTestMasterKey).decrypt(file), QByteArrayLiteral("%PDF-1.4 hello"));
}

TEST(FileCrypto, EncryptsWithAFreshNonceEveryTime)
{
    const FileCrypto crypto = FileCrypto::fromHex(kTestMasterKey);

    const QByteArray empty = crypto.encrypt(QByteArray());
    // Magic, nonce and tag alone make 4 + 12 + 16 = 32 bytes, the smallest encrypted file there
    // can be.
    EXPECT_EQ(empty.size(), 32);
    EXPECT_TRUE(empty.startsWith("QVE1"));
    EXPECT_EQ(crypto.decrypt(empty), QByteArray());

    const QByteArray first = crypto.encrypt(kJpeg);
    const QByteArray second = crypto.encrypt(kJpeg);
    EXPECT_EQ(first.size(), 4 + 12 + kJpeg.size() + 16);
    // Unlike field values, equal files give different bytes each time, so two encrypted files
    // cannot be compared to find equal content.
    EXPECT_NE(first, second);
    EXPECT_EQ(crypto.decrypt(first), kJpeg);
    EXPECT_EQ(crypto.decrypt(second), kJpeg);
    // Bytes that already count as encrypted are returned as they are, so encrypting twice adds no
    // second layer.
    EXPECT_EQ(crypto.encrypt(first), first) << "already encrypted";
}

TEST(FileCrypto, TreatsShortOrUnmarkedBytesAsPlaintext)
{
    const FileCrypto crypto = FileCrypto::fromHex(kTestMasterKey);
    // 4 + 27 = 31 bytes, one short of the smallest encrypted file, so the magic alone does not
    // count. With 28 bytes after it, as in the last check, it does.
    const QByteArray shortMagic = QByteArrayLiteral("QVE1") + QByteArray(27, 'x');
    EXPECT_FALSE(FileCrypto::isEncrypted(shortMagic));
    EXPECT_EQ(crypto.decrypt(shortMagic), shortMagic);
    EXPECT_EQ(crypto.decrypt(kJpeg), kJpeg);
    EXPECT_TRUE(FileCrypto::isEncrypted(QByteArrayLiteral("QVE1") + QByteArray(28, 'x')));
}

TEST(FileCrypto, RejectsDamagedOrForeignFilesWithoutPlaintext)
{
    const FileCrypto crypto = FileCrypto::fromHex(kTestMasterKey);
    const QByteArray good = crypto.encrypt(kJpeg);
    // Damages a fresh copy, so each case starts from an intact file. Byte 4 is the first of the
    // nonce, 16 the first of the ciphertext, and the last byte belongs to the tag.
    const auto flipped = [&](qsizetype index) {
        QByteArray copy = good;
        copy[index] ^= 0x01;
        return copy;
    };
    struct Case {
        const char* name;
        QByteArray file;
    };
    // The last case has the magic and 44 bytes in all, so it counts as encrypted and must fail
    // instead of being passed on as plaintext.
    const Case cases[] = {
        {"altered nonce", flipped(4)},
        {"altered ciphertext", flipped(16)},
        {"altered tag", flipped(good.size() - 1)},
        {"last byte cut off", good.left(good.size() - 1)},
        {"another master key", FileCrypto::fromHex(QString(64, u'f')).encrypt(kJpeg)},
        {"magic on a file never encrypted", QByteArrayLiteral("QVE1") + QByteArray(40, 'p')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const QByteArray plaintext = crypto.decrypt(c.file);
            ADD_FAILURE() << "gave " << plaintext.size() << " bytes";
        } catch (const FormatError& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("encrypted file: ")))
                << error.message().toStdString();
        }
    }
}

TEST(StorageCrypto, ShouldEncryptStoragePathFollowsBucketAndPath)
{
    struct Case {
        const char* bucket;
        const char* path;
        bool want;
    };
    // Bucket and folder names are matched with their exact case, video endings in any case. One
    // leading slash is ignored, two are not. Only the last ending counts, so "video.mp4.jpg" is
    // encrypted, as is a file without one. In documents, the invoices or mail folder must stand
    // below a first folder such as "3".
    const Case cases[] = {
        {"signatures", "3/patient_9/signature.png", true},
        {"signatures", "x", true},
        {"images", "patients/9/photo.jpg", true},
        {"images", "patients/9/photo.JPG", true},
        {"images", "/patients/9/photo.jpg", true},
        {"images", "//patients/9/photo.jpg", false},
        {"images", "patients/9/scan", true},
        {"images", "patients/9/video.MOV", false},
        {"images", "patients/9/video.mp4", false},
        {"images", "patients/9/video.webm", false},
        {"images", "patients/9/video.avi", false},
        {"images", "patients/9/video.m4v", false},
        {"images", "patients/9/video.mp4.jpg", true},
        {"images", "therapists/2/portrait.jpg", false},
        {"images", "office/logo.png", false},
        {"images", "patients", false},
        {"documents", "3/invoices/R-2024-001.pdf", true},
        {"documents", "/3/invoices/R-2024-001.pdf", true},
        {"documents", "3/invoices/2024/R-001.pdf", true},
        {"documents", "3/mail/41/Rechnung_2026-17.pdf", true},
        {"documents", "3/general/brief.pdf", false},
        {"documents", "invoices/R-2024-001.pdf", false},
        {"documents", "3/Invoices/R-2024-001.pdf", false},
        {"documents", "", false},
        {"branding", "patients/9/photo.jpg", false},
        {"Images", "patients/9/photo.jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bucket) + " " + c.path);
        EXPECT_EQ(shouldEncryptStoragePath(QString::fromLatin1(c.bucket), QString::fromLatin1(c.path)), c.want);
    }
}

TEST(StorageCrypto, UploadAndDownloadGoThroughTheConfiguredKey)
{
    KeyConfigGuard config(kTestMasterKey);
    const QByteArray photo = bytesForUpload(QStringLiteral("images"), QStringLiteral("patients/9/photo.JPG"), kJpeg);
    EXPECT_TRUE(FileCrypto::isEncrypted(photo));
    EXPECT_EQ(FileCrypto::fromHex(kTestMasterKey).decrypt(photo), kJpeg);
    EXPECT_EQ(bytesFromStorage(photo), kJpeg);

    // Where the rule says no, the bytes go up unchanged, and bytesFromStorage later hands them
    // back the same way because they lack the magic.
    EXPECT_EQ(bytesForUpload(QStringLiteral("images"), QStringLiteral("patients/9/clip.MOV"), kJpeg), kJpeg);
    EXPECT_EQ(bytesForUpload(QStringLiteral("branding"), QStringLiteral("3/logo.png"), kJpeg), kJpeg);
    EXPECT_EQ(bytesFromStorage(kJpeg), kJpeg) << "plaintext of older releases stays readable";
    // A marked file that does not open under the configured key is an error; the caller never gets
    // the sealed bytes as if they were content.
    EXPECT_THROW(bytesFromStorage(FileCrypto::fromHex(QString(64, u'f')).encrypt(kJpeg)), FormatError);
}

} // namespace
