#include "app/data/crypto/entity_json_crypto.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include <QStringList>

#include "app/data/crypto/encrypted_columns.h"
#include "app/data/crypto/field_crypto.h"
#include "platform/errors/errors.h"

namespace {

// Decrypts a text value; the crypto instance is looked up only when a row holds an encrypted value.
struct LazyDecrypt {
    std::shared_ptr<const FieldCrypto> crypto;
    std::string operator()(const Row& value)
    {
        if (!crypto)
            crypto = FieldCrypto::instance();
        return crypto->decryptUtf8(value.get_ref<const std::string&>());
    }
};

const QString kPatientTable = QStringLiteral("patient");

std::optional<QString> plainEmail(const FieldCrypto& crypto, const Row& email)
{
    if (email.is_null())
        return std::nullopt;
    if (email.is_string())
        return crypto.decrypt(rowString(email));
    return textForm(email);
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// A row text as the bytes to encrypt: the text as it stands, unless reading it as a QString changes it
// (stray bytes replaced, a leading byte-order mark dropped); then, as it was always encrypted, as read.
std::string_view utf8Text(const std::string& text, std::string& converted)
{
    if (readsBackUnchanged(text))
        return text;
    converted = utf8(QString::fromStdString(text));
    return converted;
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
        if (it->is_string()) {
            std::string& text = it->get_ref<std::string&>();
            std::string converted;
            text = crypto->encryptUtf8(utf8Text(text, converted));
        } else {
            *it = crypto->encryptUtf8(utf8(textForm(*it)));
        }
    }
    for (const std::string& column : encrypted.jsonColumns) {
        const auto it = row.find(column);
        if (it == row.end() || it->is_null() || FieldCrypto::isEncrypted(*it))
            continue;
        // Dumped JSON is valid UTF-8 (dump rejects anything else), so the text converts back unchanged.
        *it = crypto->encryptUtf8(compactJson(*it).toStdString());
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
    LazyDecrypt decrypted;

    // In place: only the encrypted values are replaced, every other value stays where it is.
    for (const std::string& column : encrypted.columns) {
        const auto it = row.find(column);
        if (it != row.end() && FieldCrypto::isEncrypted(*it))
            it->get_ref<std::string&>() = decrypted(*it);
    }
    for (const std::string& column : encrypted.jsonColumns) {
        const auto it = row.find(column);
        if (it == row.end() || !FieldCrypto::isEncrypted(*it))
            continue;
        Row structure = Row::parse(decrypted(*it), nullptr, /*allow_exceptions=*/false);
        if (structure.is_discarded())
            throw FormatError(
                QStringLiteral("invalid JSON in encrypted column \"%1\"").arg(QString::fromStdString(column)));
        *it = std::move(structure);
    }
    return row;
}

Row decryptedColumns(const QString& table, const Row& row)
{
    const EncryptedColumns& encrypted = encryptedColumnsFor(table);
    Row columns = Row::object();
    if (encrypted.isEmpty() || !row.is_object())
        return columns;
    auto& entries = columns.get_ref<Row::object_t&>();
    entries.reserve(encrypted.columns.size() + encrypted.jsonColumns.size());
    LazyDecrypt decrypted;

    // Appended without a key search: the column lists name every column once.
    for (const std::string& column : encrypted.columns) {
        const auto it = row.find(column);
        if (it == row.end())
            continue;
        if (FieldCrypto::isEncrypted(*it))
            entries.emplace_back(column, Row(decrypted(*it)));
        else
            entries.emplace_back(column, *it);
    }
    for (const std::string& column : encrypted.jsonColumns) {
        const auto it = row.find(column);
        if (it == row.end())
            continue;
        if (!FieldCrypto::isEncrypted(*it)) {
            entries.emplace_back(column, *it);
            continue;
        }
        Row structure = Row::parse(decrypted(*it), nullptr, /*allow_exceptions=*/false);
        if (structure.is_discarded())
            throw FormatError(
                QStringLiteral("invalid JSON in encrypted column \"%1\"").arg(QString::fromStdString(column)));
        entries.emplace_back(column, std::move(structure));
    }
    return columns;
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
