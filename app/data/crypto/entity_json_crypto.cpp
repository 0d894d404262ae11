#include "app/data/crypto/entity_json_crypto.h"

#include <cstdlib>
#include <string>

#include <QStringList>

#include "app/data/crypto/encrypted_columns.h"
#include "app/data/crypto/field_crypto.h"
#include "platform/errors/errors.h"

namespace {

const QString kPatientTable = QStringLiteral("patient");

std::optional<QString> plainEmail(const FieldCrypto& crypto, const Row& email)
{
    if (email.is_null())
        return std::nullopt;
    if (email.is_string())
        return crypto.decrypt(rowString(email));
    return textForm(email);
}

} // namespace

Row encryptEntityJson(const QString& table, Row row)
{
    const EncryptedColumns& encrypted = encryptedColumnsFor(table);
    if (encrypted.isEmpty())
        return row;
    const auto crypto = FieldCrypto::instance();

    // From the row as given, before its columns are encrypted.
    std::optional<std::optional<QString>> emailHash;
    if (table == kPatientTable && row.contains("email"))
        emailHash = crypto->emailHash(plainEmail(*crypto, row["email"]));

    for (const std::string& column : encrypted.columns) {
        const auto it = row.find(column);
        if (it == row.end() || it->is_null() || FieldCrypto::isEncrypted(*it))
            continue;
        *it = rowValue(crypto->encrypt(it->is_string() ? rowString(*it) : textForm(*it)));
    }
    for (const std::string& column : encrypted.jsonColumns) {
        const auto it = row.find(column);
        if (it == row.end() || it->is_null() || FieldCrypto::isEncrypted(*it))
            continue;
        *it = rowValue(crypto->encrypt(compactJson(*it)));
    }
    if (emailHash)
        row["email_hash"] = *emailHash ? rowValue(**emailHash) : Row(nullptr);
    return row;
}

Row decryptEntityJson(const QString& table, Row row)
{
    const EncryptedColumns& encrypted = encryptedColumnsFor(table);
    if (encrypted.isEmpty())
        return row;
    std::shared_ptr<const FieldCrypto> crypto;
    const auto decrypted = [&](const Row& value) {
        if (!crypto)
            crypto = FieldCrypto::instance();
        return crypto->decrypt(rowString(value));
    };

    for (const std::string& column : encrypted.columns) {
        const auto it = row.find(column);
        if (it != row.end() && FieldCrypto::isEncrypted(*it))
            *it = rowValue(decrypted(*it));
    }
    for (const std::string& column : encrypted.jsonColumns) {
        const auto it = row.find(column);
        if (it == row.end() || !FieldCrypto::isEncrypted(*it))
            continue;
        Row structure = Row::parse(decrypted(*it).toStdString(), nullptr, /*allow_exceptions=*/false);
        if (structure.is_discarded())
            throw FormatError(
                QStringLiteral("invalid JSON in encrypted column \"%1\"").arg(QString::fromStdString(column)));
        *it = std::move(structure);
    }
    return row;
}

Row encryptFieldUpdate(const QString& table, Row changedFields)
{
    return encryptEntityJson(table, std::move(changedFields));
}

QString decryptEmbedded(const QString& text)
{
    if (!text.contains(QStringLiteral("enc1:")))
        return text;
    const auto crypto = FieldCrypto::instance();
    QStringList tokens = text.split(u' ');
    for (QString& token : tokens) {
        if (!FieldCrypto::isEncrypted(token))
            continue;
        try {
            token = crypto->decrypt(token);
        } catch (const FormatError&) {
            // An undecryptable token is shown as it stands.
        }
    }
    return tokens.join(u' ');
}

std::optional<QString> formatDateOnly(const std::optional<DateTime>& date)
{
    if (!date)
        return std::nullopt;
    // At least four digits: the readers take four, and three only as a leftover of older rows.
    const int year = date->year();
    QString yearText = QString::number(std::abs(year)).rightJustified(4, u'0');
    if (year < 0)
        yearText.prepend(u'-');
    return yearText + u'-' + QString::number(date->month()).rightJustified(2, u'0') + u'-'
        + QString::number(date->day()).rightJustified(2, u'0');
}
