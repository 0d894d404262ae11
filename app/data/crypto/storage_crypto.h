#pragma once

// Which storage objects are encrypted, and the two functions every upload and download goes through.

#include <QByteArray>
#include <QString>

// "signatures": always; "images": under "patients/" except videos (mp4, mov, webm, avi, m4v, any case);
// "documents": invoice PDFs ("<practice>/invoices/<file>") and mail attachments ("<practice>/mail/<id>/<file>");
// every other bucket never. One leading "/" of
// the path is ignored.
bool shouldEncryptStoragePath(const QString& bucket, const QString& path);

// The bytes encrypted by FileCrypto::instance() when the path is to be encrypted, otherwise unchanged.
QByteArray bytesForUpload(const QString& bucket, const QString& path, const QByteArray& bytes);
// Downloaded bytes decrypted when they are an encrypted file, otherwise unchanged (plaintext files of older
// releases stay readable). Fails with FormatError "encrypted file: ..." for a damaged or foreign file.
QByteArray bytesFromStorage(const QByteArray& bytes);
