/*
 * Decides by bucket and path which uploads are encrypted, and by the bytes themselves which
 * downloads are decrypted. A later change to the path rules therefore leaves stored objects
 * readable.
 */
#include "app/data/crypto/storage_crypto.h"

#include <QStringList>

#include "app/data/crypto/file_crypto.h"

bool shouldEncryptStoragePath(const QString& bucket, const QString& path)
{
    const QStringView relative = path.startsWith(u'/') ? QStringView(path).mid(1) : QStringView(path);
    if (bucket == u"signatures")
        return true;
    if (bucket == u"images") {
        if (!relative.startsWith(u"patients/"))
            return false;
        const qsizetype dot = relative.lastIndexOf(u'.');
        // "patients/7/clip.MOV" gives "mov" and stays unencrypted; a path without a dot gives an
        // empty extension and is encrypted.
        const QString extension = dot < 0 ? QString() : relative.mid(dot + 1).toString().toLower();
        static const QStringList videoExtensions = {QStringLiteral("mp4"), QStringLiteral("mov"),
                                                     QStringLiteral("webm"), QStringLiteral("avi"),
                                                     QStringLiteral("m4v")};
        return !videoExtensions.contains(extension);
    }
    if (bucket == u"documents") {
        const auto segments = relative.split(u'/');
        // "p1/invoices/a.pdf" splits into three segments with "invoices" at index 1 and matches;
        // "p1/invoices" has only two and does not.
        return segments.size() >= 3 && (segments[1] == u"invoices" || segments[1] == u"mail");
    }
    return false;
}

QByteArray bytesForUpload(const QString& bucket, const QString& path, const QByteArray& bytes)
{
    if (!shouldEncryptStoragePath(bucket, path))
        return bytes;
    return FileCrypto::instance()->encrypt(bytes);
}

QByteArray bytesFromStorage(const QByteArray& bytes)
{
    // Returning here means that plain bytes need no key.
    if (!FileCrypto::isEncrypted(bytes))
        return bytes;
    return FileCrypto::instance()->decrypt(bytes);
}
