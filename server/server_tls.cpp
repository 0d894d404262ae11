/*
 * Supplies the certificate and key a TLS server presents, and the socket configuration built from
 * them. The loader either generates a self-signed pair through OpenSSL and stores it, or reads PEM
 * files from disk; both ways end in Qt's certificate and key types, and PEM text is the bridge
 * between the two libraries. File errors, failed signing and unreadable PEM surface as StateError
 * with a German message. The configuration step does no I/O and takes whatever pair it is given.
 */
#include "server/server_tls.h"

#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// One deleter for the OpenSSL types used here; overload resolution picks the matching free
// function, so an early throw releases everything already created.
struct OpenSslFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(BIO* p) const { BIO_free_all(p); }
};
template<class T>
using Owned = std::unique_ptr<T, OpenSslFree>;

QByteArray bioText(BIO* bio)
{
    // The pointer refers to the BIO's own buffer. QByteArray copies the bytes, so the result
    // outlives the BIO.
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

void writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves an existing file as it was. The permissions come before the content, so key bytes are
    // not written under other rights.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError(u"%1 kann nicht geschrieben werden: %2"_s.arg(path, file.errorString()));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(u"%1 kann nicht gelesen werden: %2"_s.arg(path, file.errorString()));
    return file.readAll();
}

} // namespace

ServerCertificate makeSelfSignedCertificate(const QString& hostName)
{
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    Owned<X509> x509(X509_new());
    if (!key || !x509)
        throw StateError(u"Das Zertifikat des Praxisservers kann nicht erzeugt werden."_s);
    // The version field counts from zero: 2 means X.509 v3.
    X509_set_version(x509.get(), 2);
    Owned<BIGNUM> serial(BN_new());
    BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x509.get()));
    // Starts an hour in the past, so a device whose clock runs slightly behind already accepts it.
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(x509.get(), key.get());
    // Still owned by the certificate and must not be freed. Entries added through it change the
    // subject directly, which then also serves as issuer.
    X509_NAME* name = X509_get_subject_name(x509.get());
    const QByteArray common = hostName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common.constData()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Lumrik Praxisserver"), -1, -1, 0);
    X509_set_issuer_name(x509.get(), name);
    // Signing covers the fields set above, so it has to come after them.
    if (X509_sign(x509.get(), key.get(), EVP_sha256()) == 0)
        throw StateError(u"Das Zertifikat des Praxisservers kann nicht signiert werden."_s);

    Owned<BIO> certBio(BIO_new(BIO_s_mem()));
    Owned<BIO> keyBio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(certBio.get(), x509.get());
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    ServerCertificate made;
    made.certificate = QSslCertificate(bioText(certBio.get()), QSsl::Pem);
    made.key = QSslKey(bioText(keyBio.get()), QSsl::Ec, QSsl::Pem);
    return made;
}

ServerCertificate loadServerCertificate(const QString& certificatePath, const QString& keyPath, bool makeWhenMissing,
                                        const QString& hostName)
{
    const bool certExists = QFileInfo::exists(certificatePath);
    const bool keyExists = QFileInfo::exists(keyPath);
    // With only one of the two files present nothing is generated; reading the missing one below
    // throws instead, and the existing file is not overwritten.
    if (!certExists && !keyExists && makeWhenMissing) {
        const ServerCertificate made = makeSelfSignedCertificate(hostName);
        writeFile(keyPath, made.key.toPem(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        writeFile(certificatePath, made.certificate.toPem(),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        return made;
    }
    if (keyExists && (QFileInfo(keyPath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
        throw StateError(u"%1 darf nur für den Benutzer des Praxisservers lesbar sein (chmod 600)."_s.arg(keyPath));
    ServerCertificate loaded;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(readFile(certificatePath), QSsl::Pem);
    if (chain.isEmpty())
        throw StateError(u"%1 enthält kein Zertifikat im PEM-Format."_s.arg(certificatePath));
    // The first certificate in the file is the one presented, so the server's own has to stand
    // first.
    loaded.certificate = chain.first();
    const QByteArray keyPem = readFile(keyPath);
    // QSslKey must be told the algorithm and is null when the PEM does not fit it, so EC is tried
    // first, then RSA.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        loaded.key = QSslKey(keyPem, algorithm, QSsl::Pem);
        if (!loaded.key.isNull())
            break;
    }
    if (loaded.key.isNull())
        throw StateError(u"%1 enthält keinen lesbaren Schlüssel im PEM-Format."_s.arg(keyPath));
    return loaded;
}

QSslConfiguration serverTlsConfiguration(const ServerCertificate& certificate)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate.certificate);
    tls.setPrivateKey(certificate.key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // Clients are not asked for a certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}
