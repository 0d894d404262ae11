/*
 * Holds the mail settings as values that are replaced rather than changed, and translates mail
 * kinds into backend column names. Each of the two set-based classes pairs its public list of
 * kinds with a private list of columns by position, and both share one lookup. One set records the
 * kinds switched off, the other the kinds switched on, so an empty set means opposite things in
 * the two.
 */
#include "app/data/services/office/mail_settings.h"

using namespace Qt::StringLiterals;

namespace {

// The lists run in parallel: a kind's position in the first is its column's position in the
// second, so entries must be added, removed or moved in both together. "recall" is at index 3 of
// the auto-send kinds and gives "auto_send_recall_mails".
std::optional<QString> columnIn(const QStringList& kinds, const QStringList& columns, const QString& kind)
{
    const qsizetype index = kinds.indexOf(kind);
    if (index < 0)
        return std::nullopt;
    return columns[index];
}

const QStringList& alwaysOnColumns()
{
    static const QStringList columns{u"appointment_reminder_enabled"_s, u"birthday_greeting_enabled"_s,
                                     u"wrong_amount_notice_enabled"_s};
    return columns;
}

const QStringList& autoSendColumns()
{
    static const QStringList columns{u"auto_send_payment_reminder_mails"_s, u"auto_send_dunning_mails"_s,
                                     u"auto_send_open_appointments_mails"_s, u"auto_send_recall_mails"_s,
                                     u"auto_send_birthday_mails"_s, u"auto_send_review_request_mails"_s};
    return columns;
}

} // namespace

// Works on a copy, so this object stays as it was. The set holds exceptions, hence enabling
// removes the kind and disabling inserts it; repeating either changes nothing. The kind is not
// checked against kinds().
AlwaysOnMailSettings AlwaysOnMailSettings::withKind(const QString& kind, bool enabled) const
{
    QSet<QString> disabled = disabled_;
    if (enabled)
        disabled.remove(kind);
    else
        disabled.insert(kind);
    return AlwaysOnMailSettings(std::move(disabled));
}

const QStringList& AlwaysOnMailSettings::kinds()
{
    static const QStringList kinds{u"appointment_reminder"_s, u"birthday_greeting"_s, u"wrong_amount_notice"_s};
    return kinds;
}

std::optional<QString> AlwaysOnMailSettings::columnFor(const QString& kind)
{
    return columnIn(kinds(), alwaysOnColumns(), kind);
}

// The reverse of the always-on class: membership means on, so a kind never set here is not sent
// automatically.
AutoSendMailSettings AutoSendMailSettings::withKind(const QString& kind, bool autoSend) const
{
    QSet<QString> autoSent = autoSent_;
    if (autoSend)
        autoSent.insert(kind);
    else
        autoSent.remove(kind);
    return AutoSendMailSettings(std::move(autoSent));
}

const QStringList& AutoSendMailSettings::kinds()
{
    static const QStringList kinds{u"payment_reminder"_s, u"dunning"_s, u"open_appointments"_s,
                                   u"recall"_s,           u"birthday"_s, u"review_request"_s};
    return kinds;
}

std::optional<QString> AutoSendMailSettings::columnFor(const QString& kind)
{
    return columnIn(kinds(), autoSendColumns(), kind);
}

// Only an absent change keeps the current value; a given false or 0 replaces it. On the defaults,
// a change of just recallAfterDays to 30 gives false, 3, false, 30.
PatientMailAutomationSettings PatientMailAutomationSettings::copyWith(const Changes& changes) const
{
    return {
        .reviewRequestEnabled = changes.reviewRequestEnabled.value_or(reviewRequestEnabled),
        .reviewRequestAfterDays = changes.reviewRequestAfterDays.value_or(reviewRequestAfterDays),
        .recallEnabled = changes.recallEnabled.value_or(recallEnabled),
        .recallAfterDays = changes.recallAfterDays.value_or(recallAfterDays),
    };
}
