/*
 * Keeps one encrypted draft per appointment in the preferences. load, save and clear reach it
 * through the key from keyFor, while clearAll goes by the prefix alone. The cipher is fetched when
 * a text is first encrypted or decrypted and then kept, so removing drafts does not need it.
 */
#include "app/data/services/appointments/report_draft_service.h"

#include "app/data/crypto/field_crypto.h"
#include "platform/log/dev_log.h"
#include "platform/prefs/preferences.h"

using namespace Qt::StringLiterals;

ReportDraftService::ReportDraftService(std::shared_ptr<Preferences> preferences,
                                       std::function<std::shared_ptr<const FieldCrypto>()> crypto)
    : preferences_(std::move(preferences)), cryptoSource_(std::move(crypto))
{
}

QString ReportDraftService::keyFor(qint64 appointmentId)
{
    return QString::fromLatin1(kKeyPrefix) + QString::number(appointmentId);
}

std::shared_ptr<const FieldCrypto> ReportDraftService::crypto()
{
    if (!crypto_)
        crypto_ = cryptoSource_ ? cryptoSource_() : FieldCrypto::instance();
    return crypto_;
}

std::optional<QString> ReportDraftService::load(qint64 appointmentId)
{
    const QString key = keyFor(appointmentId);
    const std::optional<QString> stored = preferences_->getString(key);
    if (!stored)
        return std::nullopt;
    QString text;
    // The throw for an unencrypted value ends in the same handler as a failed decryption, so
    // either way the entry is removed and later loads find none.
    try {
        // A value written before drafts were encrypted, or under another key, is not trusted.
        if (!FieldCrypto::isEncrypted(*stored))
            throw std::runtime_error("not encrypted");
        text = crypto()->decrypt(*stored);
    } catch (...) {
        devLog(u"⚠️ Report draft of appointment "_s + QString::number(appointmentId) + u" unreadable, removed"_s);
        preferences_->remove(key);
        return std::nullopt;
    }
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

void ReportDraftService::save(qint64 appointmentId, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        clear(appointmentId);
        return;
    }
    // Encryption runs before the write, so if it throws, the previous draft stays as it was.
    preferences_->setString(keyFor(appointmentId), crypto()->encrypt(text));
}

void ReportDraftService::clear(qint64 appointmentId)
{
    preferences_->remove(keyFor(appointmentId));
}

void ReportDraftService::clearAll()
{
    // Matching by prefix reaches drafts of appointments nobody has listed and leaves the other
    // preferences alone.
    const QString prefix = QString::fromLatin1(kKeyPrefix);
    for (const QString& key : preferences_->keys()) {
        if (key.startsWith(prefix))
            preferences_->remove(key);
    }
}
