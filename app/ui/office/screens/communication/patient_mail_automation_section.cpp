/*
 * Builds two settings cards for automatic patient mails and saves each change on its own as soon
 * as it is made. The constructor lays out the rows, renders them disabled and starts load(), which
 * fills the cached settings and sets loaded_. From then on a switch or day field starts a save
 * coroutine that changes the cache first, renders, writes through an injected function and undoes
 * its change if the write throws. render() is the one place that carries the cached state to the
 * switches, so the cache has to be updated before it is called.
 */
#include "app/ui/office/screens/communication/patient_mail_automation_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/data/services/communication/sent_email_status.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kAutomationSymbol{0xE0BE}; // mail
constexpr Symbol kAutoSendSymbol{0xE163};   // send
constexpr int kDaysFieldWidth = 120;

const QString kSettingNotSaved = u"Einstellung konnte nicht gespeichert werden."_s;

// A row whose switch goes through saveAlwaysOn(). `kind` is at once the key passed to the setter,
// the key in alwaysOnRows_ and the end of the switch's object name, so it must be unique in the
// table.
struct AlwaysOnRow {
    QString kind;
    QString label;
    QString description;
};

const QList<AlwaysOnRow>& alwaysOnRows()
{
    static const QList<AlwaysOnRow> rows{
        {u"appointment_reminder"_s, u"Terminerinnerung"_s,
         u"Erinnert Patienten vor ihrem Termin. Geht automatisch raus; einzelne Patienten können sie im "
         "Patienten-Profil abbestellen."_s},
        {u"birthday_greeting"_s, u"Geburtstagsgruß"_s,
         u"Glückwunsch am Geburtstag des Patienten. Ohne E-Mail-Adresse entsteht stattdessen eine "
         "Briefversand-Aufgabe."_s},
        {u"wrong_amount_notice"_s, u"Hinweis bei abweichendem Zahlungseingang"_s,
         u"Meldet dem Patienten, wenn zu wenig oder zu viel überwiesen wurde. Nur bei frischen Kontodaten — sonst "
         "könnte eine zweite Überweisung noch unterwegs sein."_s},
    };
    return rows;
}

// Has no label of its own: the row title comes from mailKindLabel(kind), which also words the
// success message in saveAutoSend().
struct AutoSendRow {
    QString kind;
    QString description;
};

// The kind "review_request" is also compared by name in render(), which hides that row when
// statutory_ is false. Renaming it here alone would leave the row shown.
const QList<AutoSendRow>& autoSendRows()
{
    static const QList<AutoSendRow> rows{
        {u"payment_reminder"_s,
         u"Freundliche Erinnerung an eine überfällige Rechnung. Ob und nach wie vielen Tagen sie entsteht, steht in "
         "den Abrechnungs-Einstellungen."_s},
        {u"dunning"_s,
         u"Mahnung mit Mahngebühr und neuem Zahlungsziel. In der Freigabe nicht bearbeitbar — der Text steht im "
         "Mahnungs-PDF. Fristen und Gebühr in den Abrechnungs-Einstellungen."_s},
        {u"open_appointments"_s, u"Erinnerung an ein Rezept mit offenen Terminen."_s},
        {u"recall"_s, u"Erinnerung, sich ein Folgerezept zu holen."_s},
        {u"birthday"_s, u"Glückwunsch am Geburtstag des Patienten."_s},
        {u"review_request"_s, u"Frage „Zufrieden mit uns?\" nach Behandlungsende."_s},
    };
    return rows;
}

} // namespace

PatientMailAutomationSection::PatientMailAutomationSection(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), d_(std::move(dependencies)), reviewDays_(std::make_shared<TextController>()),
      recallDays_(std::make_shared<TextController>())
{
    setObjectName(u"PatientMailAutomationSection"_s);

    // Automatic patient mails.
    auto* automationContent = new QWidget;
    auto* automationColumn = new QVBoxLayout(automationContent);
    automationColumn->setContentsMargins(0, 0, 0, 0);
    automationColumn->setSpacing(8);
    // The status line needs both the report source and the function that words a report. Without
    // either one no label is created and nothing is listened to.
    if (d_.jobReports && d_.jobReportText) {
        // An empty report gives the text shown until the first real one arrives.
        auto* status = new TextTitleSmall(d_.jobReportText(MailJobReport{}));
        status->setObjectName(u"MailJobStatus"_s);
        jobStatus_ = status;
        automationColumn->addWidget(status);
        QPointer<TextTitleSmall> shown(status);
        // `shown` is tested before `this` is used, so a report that comes after the label is gone
        // touches neither the label nor d_.
        jobReports_ = d_.jobReports->listen([this, shown](const MailJobReport& report) {
            if (shown)
                shown->setText(d_.jobReportText(report));
        });
    }
    // Only this row and the recall row pass a text controller, so only they get a day field.
    // Switch and field go through the same save(), each changing one member of the settings.
    review_ = makeRow(
        u"Bewertungsanfrage nach Behandlungsende (nur gesetzlich Versicherte)"_s,
        u"Fragt nach dem letzten stattgefundenen Termin eines Rezepts per E-Mail \"Zufrieden mit uns?\" — bei Ja "
        "folgt die Google-Bewertung, bei Nein ein Feedback an die Praxis. Geht NUR an gesetzlich Versicherte: "
        "Privat- und Selbstzahler-Patienten haben dieselbe Frage bereits in ihrer Rechnungs-Mail. Höchstens alle 6 "
        "Monate je Patient; Text unter Vorlagen (\"Bewertungsanfrage\") anpassbar."_s,
        [this](bool on) {
            // Until load() has filled settings_ there is nothing to copy from, so the click starts
            // no save.
            if (settings_)
                detach(save(settings_->copyWith({.reviewRequestEnabled = on}),
                            on ? u"Bewertungsanfrage aktiviert."_s : u"Bewertungsanfrage deaktiviert."_s));
        },
        reviewDays_, [this] { detach(submitReviewDays()); });
    review_.toggle->setObjectName(u"ReviewRequestSwitch"_s);
    automationColumn->addWidget(review_.widget);
    recall_ = makeRow(
        u"Folgerezept-Erinnerung (Recall)"_s,
        u"Erinnert Patienten einige Tage nach dem letzten Termin eines aufgebrauchten Rezepts daran, sich ein "
        "Folgerezept zu holen — nur, wenn kein neues Rezept und kein weiterer Termin existiert. Text unter Vorlagen "
        "(\"Folgerezept-Erinnerung\") anpassbar."_s,
        [this](bool on) {
            if (settings_)
                detach(save(settings_->copyWith({.recallEnabled = on}),
                            on ? u"Folgerezept-Erinnerung aktiviert."_s : u"Folgerezept-Erinnerung deaktiviert."_s));
        },
        recallDays_, [this] { detach(submitRecallDays()); });
    recall_.toggle->setObjectName(u"RecallSwitch"_s);
    automationColumn->addWidget(recall_.widget);
    openAppointmentsRow_ = makeRow(
        u"Erinnerung an offene Termine"_s,
        u"Schreibt Patienten an, deren Rezept noch nicht ausgeschöpft ist und deren letzter Termin mehr als drei "
        "Monate zurückliegt. Gilt nur für Rezepte, die in lumrik entstanden sind — importierte Altrezepte werden nie "
        "angeschrieben, und nichts, dessen letzter Termin über ein Jahr zurückliegt."_s,
        [this](bool on) { detach(saveOpenAppointmentsReminder(on)); });
    openAppointmentsRow_.toggle->setObjectName(u"OpenAppointmentsReminderSwitch"_s);
    automationColumn->addWidget(openAppointmentsRow_.widget);
    for (const AlwaysOnRow& entry : alwaysOnRows()) {
        // Kind and label are captured as copies, so the callback stays valid when the loop entry
        // is gone.
        Row row = makeRow(entry.label, entry.description, [this, kind = entry.kind, label = entry.label](bool on) {
            detach(saveAlwaysOn(kind, label, on));
        });
        row.toggle->setObjectName(u"AlwaysOnSwitch_"_s + entry.kind);
        automationColumn->addWidget(row.widget);
        // Row is stored as a copy, but its pointers lead to the same widgets, so render() can
        // reach them through the map. A second entry with the same kind would replace the first,
        // and the first switch would no longer be updated.
        alwaysOnRows_[entry.kind] = row;
    }
    automation_ = new Section(automationContent, {.title = u"Automatische Patienten-Mails"_s,
                                                  .padding = QMargins(16, 16, 16, 16),
                                                  .icon = kAutomationSymbol,
                                                  .subtitle = u"Bewertungsanfrage & Folgerezept-Erinnerung"_s});
    automation_->setObjectName(u"MailAutomationSection"_s);

    // Sending without approval.
    auto* autoSendContent = new QWidget;
    auto* autoSendColumn = new QVBoxLayout(autoSendContent);
    autoSendColumn->setContentsMargins(0, 0, 0, 0);
    autoSendColumn->setSpacing(8);
    autoSendColumn->addWidget(new TextBodyMedium(
        u"Automatische Patienten-Mails werden vorbereitet und warten unter Nachrichten › Freigabe, bis jemand sie "
        "abschickt. So geht kein falscher Datenstand ungeprüft an Patienten. Wer eine Art ohne diesen Zwischenschritt "
        "verschicken will, schaltet sie hier ein. Terminänderungen und neue Termine aus dem Kalender warten immer."_s));
    // Built like the always-on rows, but stored in autoSendRows_, so the same kind may appear in
    // both tables without a clash.
    for (const AutoSendRow& entry : autoSendRows()) {
        Row row = makeRow(mailKindLabel(entry.kind), entry.description,
                          [this, kind = entry.kind](bool on) { detach(saveAutoSend(kind, on)); });
        row.toggle->setObjectName(u"AutoSendSwitch_"_s + entry.kind);
        autoSendColumn->addWidget(row.widget);
        autoSendRows_[entry.kind] = row;
    }
    auto* autoSend = new Section(autoSendContent, {.title = u"Automatischer Versand ohne Freigabe"_s,
                                                   .padding = QMargins(16, 16, 16, 16),
                                                   .icon = kAutoSendSymbol,
                                                   .subtitle = u"Standard: jede Mail wartet auf Freigabe"_s});
    autoSend->setObjectName(u"AutoSendSection"_s);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);
    outer->addWidget(automation_);
    outer->addWidget(autoSend);
    // All rows must exist by now, because render() goes through every one of them without null
    // checks.
    render();
    // Started last: a QCoro task runs at once up to its first suspension, so load() could already
    // reach render() inside this call.
    detach(load());
}

// The child fields are deleted only later, by the QWidget base destructor, so their editors can
// still be reached here.
PatientMailAutomationSection::~PatientMailAutomationSection()
{
    // No submit from a field losing its focus while the section goes.
    for (FieldText* field : {review_.days, recall_.days}) {
        if (field && field->lineEdit())
            field->lineEdit()->removeEventFilter(this);
    }
}

// Creates the widgets of one row and connects its switch. The caller has to add row.widget to a
// layout, since it has no parent yet. With `days` null no day field is built and onSubmitDays is
// not used; with a controller onSubmitDays must be callable, as both belong together.
PatientMailAutomationSection::Row PatientMailAutomationSection::makeRow(const QString& title, const QString& description,
                                                                        std::function<void(bool)> onToggle,
                                                                        std::shared_ptr<TextController> days,
                                                                        std::function<void()> onSubmitDays)
{
    Row row;
    row.widget = new QWidget;
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new TextTitleSmall(title));
    texts->addWidget(new TextBodyMedium(description));
    if (days) {
        row.daysBox = new QWidget;
        auto* daysLine = new QHBoxLayout(row.daysBox);
        daysLine->setContentsMargins(0, 4, 0, 0);
        daysLine->setSpacing(8);
        FieldText::Options field;
        field.controller = std::move(days);
        // On the dark card.
        field.underlineColor = ThemeHelpers::white(0.6);
        field.cursorColor = ThemeHelpers::onPrimary();
        field.textColor = ThemeHelpers::onPrimary();
        field.keyboardType = Qt::ImhDigitsOnly;
        // Keeps just the ASCII digits of what is typed or pasted: "1a4" becomes "14" and "-5"
        // becomes "5". The range is not checked here but in parseDays(), when the value is
        // submitted.
        field.inputFormatters = {[](const QString& typed) {
            QString digits;
            for (const QChar c : typed) {
                if (c >= u'0' && c <= u'9')
                    digits += c;
            }
            return digits;
        }};
        // The text argument is ignored, because the submit coroutines read the controller, which
        // also serves the focus-out path.
        field.onSubmitted = [onSubmitDays](const QString&) { onSubmitDays(); };
        row.days = new FieldText(std::move(field));
        row.days->setFixedWidth(kDaysFieldWidth);
        if (QLineEdit* editor = row.days->lineEdit())
            editor->installEventFilter(this);
        daysLine->addWidget(row.days);
        daysLine->addWidget(new TextBodyMedium(u"Tage"_s), 0, Qt::AlignVCenter);
        daysLine->addStretch(1);
        texts->addWidget(row.daysBox);
    }
    line->addLayout(texts, 1);
    row.toggle = new SwitchDefault(false, std::move(onToggle), true);
    line->addWidget(row.toggle, 0, Qt::AlignTop);
    return row;
}

// Pressing the submit key and then leaving the field calls the submit twice, but saves once. When
// 14 becomes 21, save() stores 21 in settings_ before it first waits, so the second call finds 21
// equal to the current value and stops.
bool PatientMailAutomationSection::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a day field takes its value like the submit key.
    if (event->type() == QEvent::FocusOut) {
        if (review_.days && watched == review_.days->lineEdit())
            detach(submitReviewDays());
        else if (recall_.days && watched == recall_.days->lineEdit())
            detach(submitRecallDays());
    }
    // The event is passed on, so the editor still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

// Accepts whole numbers from 1 to 90 and answers `current` for everything else. With 14 as
// current, " 30 " gives 30, while "0", "91", an empty text and a number too large for qint64 give
// 14.
qint64 PatientMailAutomationSection::parseDays(const QString& text, qint64 current)
{
    bool ok = false;
    const qint64 days = text.trimmed().toLongLong(&ok);
    return ok && days >= 1 && days <= 90 ? days : current;
}

// Reads the settings one after another into locals that start with defaults. An exception ends the
// sequence: if getOffice throws, the mail settings read before it are kept, while the reminder
// flag, auto-send and always-on values stay at their defaults. A reader that was not supplied
// leaves its default as well.
QCoro::Task<void> PatientMailAutomationSection::load()
{
    QPointer<PatientMailAutomationSection> self(this);
    PatientMailAutomationSettings settings;
    std::optional<Office> office;
    bool openAppointments = false;
    AutoSendMailSettings autoSend;
    AlwaysOnMailSettings alwaysOn;
    try {
        if (d_.getPatientMailAutomationSettings)
            settings = co_await d_.getPatientMailAutomationSettings();
        if (d_.getOffice)
            office = co_await d_.getOffice();
        if (d_.getOpenAppointmentsReminderEnabled)
            openAppointments = co_await d_.getOpenAppointmentsReminderEnabled();
        if (d_.getAutoSendMailSettings)
            autoSend = co_await d_.getAutoSendMailSettings();
        if (d_.getAlwaysOnMailSettings)
            alwaysOn = co_await d_.getAlwaysOnMailSettings();
    } catch (...) {
        // The readers answer their defaults on their own failures; anything else reads the same way.
        devLog(u"⚠️ Mail-Einstellungen konnten nicht gelesen werden: "_s + describeError(std::current_exception()));
    }
    if (!self)
        co_return;
    settings_ = settings;
    openAppointments_ = openAppointments;
    autoSend_ = autoSend;
    alwaysOn_ = alwaysOn;
    // Set after a failed read too, so the switches become usable with the defaults.
    loaded_ = true;
    // Only an office that explicitly has gkvEnabled set to false turns this off. A missing office
    // or an unset flag counts as true.
    statutory_ = !office || office->gkvEnabled.value_or(true);
    reviewDays_->setText(QString::number(settings.reviewRequestAfterDays));
    recallDays_->setText(QString::number(settings.recallAfterDays));
    render();
}

// Takes the review day field's text, settles it to a valid number and saves only a real change.
// With 14 stored, typing "120" puts 14 back in the field and writes nothing.
QCoro::Task<void> PatientMailAutomationSection::submitReviewDays()
{
    if (!loaded_ || !settings_)
        co_return;
    const qint64 current = settings_->reviewRequestAfterDays;
    const qint64 days = parseDays(reviewDays_->text(), current);
    // Written back before the comparison, so a rejected entry or one like "007" is replaced by the
    // number that counts.
    reviewDays_->setText(QString::number(days));
    if (days == current)
        co_return;
    co_await save(settings_->copyWith({.reviewRequestAfterDays = days}),
                  u"Bewertungsanfrage: "_s + QString::number(days) + u" Tage nach Behandlungsende."_s);
}

// Same steps as submitReviewDays() for the recall field, with the same limits of 1 to 90 days.
QCoro::Task<void> PatientMailAutomationSection::submitRecallDays()
{
    if (!loaded_ || !settings_)
        co_return;
    const qint64 current = settings_->recallAfterDays;
    const qint64 days = parseDays(recallDays_->text(), current);
    recallDays_->setText(QString::number(days));
    if (days == current)
        co_return;
    co_await save(settings_->copyWith({.recallAfterDays = days}),
                  u"Folgerezept-Erinnerung: "_s + QString::number(days) + u" Tage nach Rezeptende."_s);
}

// Hands the whole settings object to the setter, although each caller changes just one member.
// Comparing `next` with `previous` later shows which member this call changed.
QCoro::Task<void> PatientMailAutomationSection::save(PatientMailAutomationSettings next, QString successText)
{
    if (!settings_ || !d_.setPatientMailAutomationSettings)
        co_return;
    QPointer<PatientMailAutomationSection> self(this);
    // Must be copied before settings_ is overwritten, since the undo below relies on it.
    const PatientMailAutomationSettings previous = *settings_;
    // Assigned before the first wait, so a second change made while this write runs builds on the
    // new settings and not on the old ones.
    settings_ = next;
    render();
    try {
        co_await d_.setPatientMailAutomationSettings(next);
    } catch (...) {
        devLog(u"❌ Mail-Einstellung konnte nicht gespeichert werden: "_s + describeError(std::current_exception()));
        if (!self)
            co_return;
        // Only what this write changed goes back; another switch moved meanwhile keeps its value.
        if (next.reviewRequestEnabled != previous.reviewRequestEnabled)
            settings_->reviewRequestEnabled = previous.reviewRequestEnabled;
        // The field needs undoing along with the setting: after a failed change from 14 to 21 it
        // still shows 21, which the next focus-out would submit again.
        if (next.reviewRequestAfterDays != previous.reviewRequestAfterDays) {
            settings_->reviewRequestAfterDays = previous.reviewRequestAfterDays;
            reviewDays_->setText(QString::number(previous.reviewRequestAfterDays));
        }
        if (next.recallEnabled != previous.recallEnabled)
            settings_->recallEnabled = previous.recallEnabled;
        if (next.recallAfterDays != previous.recallAfterDays) {
            settings_->recallAfterDays = previous.recallAfterDays;
            recallDays_->setText(QString::number(previous.recallAfterDays));
        }
        render();
        toast(false, kSettingNotSaved);
        // Leaves before the success message, so a call reports either failure or success.
        co_return;
    }
    if (self)
        toast(true, successText);
}

// Saves a single flag that is kept apart from settings_. It waits for loaded_, because
// openAppointments_ holds no read value before that.
QCoro::Task<void> PatientMailAutomationSection::saveOpenAppointmentsReminder(bool value)
{
    if (!loaded_ || !d_.setOpenAppointmentsReminderEnabled)
        co_return;
    QPointer<PatientMailAutomationSection> self(this);
    // Taken from the cache before the change, so a failed write returns to the value shown
    // earlier.
    const bool previous = openAppointments_;
    openAppointments_ = value;
    render();
    try {
        co_await d_.setOpenAppointmentsReminderEnabled(value);
    } catch (...) {
        devLog(u"❌ Mail-Einstellung konnte nicht gespeichert werden: "_s + describeError(std::current_exception()));
        if (!self)
            co_return;
        openAppointments_ = previous;
        render();
        toast(false, kSettingNotSaved);
        co_return;
    }
    if (self)
        toast(true, value ? u"Erinnerung an offene Termine aktiviert."_s : u"Erinnerung an offene Termine deaktiviert."_s);
}

// Kind and label are passed by value because both are used again after the wait, when the caller's
// strings may be gone.
QCoro::Task<void> PatientMailAutomationSection::saveAlwaysOn(QString kind, QString label, bool value)
{
    if (!loaded_ || !d_.setAlwaysOnMail)
        co_return;
    QPointer<PatientMailAutomationSection> self(this);
    const bool previous = alwaysOn_.isEnabled(kind);
    // withKind() gives the settings with this one kind changed, and the result must be assigned
    // back for render() to see it.
    alwaysOn_ = alwaysOn_.withKind(kind, value);
    render();
    try {
        co_await d_.setAlwaysOnMail(kind, value);
    } catch (...) {
        devLog(u"❌ Mail-Einstellung konnte nicht gespeichert werden: "_s + describeError(std::current_exception()));
        if (!self)
            co_return;
        // Applied to the current alwaysOn_ and not to a saved copy, so another kind switched
        // during the write keeps its new value.
        alwaysOn_ = alwaysOn_.withKind(kind, previous);
        render();
        toast(false, kSettingNotSaved);
        co_return;
    }
    if (self)
        toast(true, label + (value ? u" aktiviert."_s : u" deaktiviert."_s));
}

// Follows saveAlwaysOn() with autoSend_ as the cache. True means mails of this kind go out without
// approval, false that they wait for it, as the message at the end says.
QCoro::Task<void> PatientMailAutomationSection::saveAutoSend(QString kind, bool value)
{
    if (!loaded_ || !d_.setAutoSendMail)
        co_return;
    QPointer<PatientMailAutomationSection> self(this);
    const bool previous = autoSend_.isAutoSend(kind);
    autoSend_ = autoSend_.withKind(kind, value);
    render();
    try {
        co_await d_.setAutoSendMail(kind, value);
    } catch (...) {
        devLog(u"❌ Mail-Einstellung konnte nicht gespeichert werden: "_s + describeError(std::current_exception()));
        if (!self)
            co_return;
        // Only this kind goes back; changes to other kinds made during the write remain.
        autoSend_ = autoSend_.withKind(kind, previous);
        render();
        toast(false, kSettingNotSaved);
        co_return;
    }
    if (self)
        toast(true, mailKindLabel(kind)
                        + (value ? u": geht künftig automatisch raus."_s : u": wartet künftig auf Freigabe."_s));
}

// Passes `this` on as the widget for the message, so the save coroutines check their QPointer
// before calling it. Without a toast service the outcome of a save is not shown.
void PatientMailAutomationSection::toast(bool ok, const QString& text)
{
    if (!d_.toasts)
        return;
    if (ok)
        d_.toasts->logInfo(this, text);
    else
        d_.toasts->logError(this, text);
}

// Answers null for a kind that has no row. The lookup uses find(), which adds no empty entry for
// an unknown kind.
SwitchDefault* PatientMailAutomationSection::alwaysOnToggle(const QString& kind) const
{
    const auto found = alwaysOnRows_.find(kind);
    return found == alwaysOnRows_.end() ? nullptr : found->second.toggle;
}

SwitchDefault* PatientMailAutomationSection::autoSendToggle(const QString& kind) const
{
    const auto found = autoSendRows_.find(kind);
    return found == autoSendRows_.end() ? nullptr : found->second.toggle;
}

// isHidden() reflects the row's own flag and not whether the page is on screen, so the answer also
// holds while the section itself is not shown.
bool PatientMailAutomationSection::isReviewRowShown() const
{
    return !review_.widget->isHidden();
}

// An unknown kind counts as not shown.
bool PatientMailAutomationSection::isAutoSendRowShown(const QString& kind) const
{
    const auto found = autoSendRows_.find(kind);
    return found != autoSendRows_.end() && !found->second.widget->isHidden();
}

// Brings the widgets in line with the cached state and can be called at any time after the rows
// are built. It leaves the texts of the day fields alone; load(), the submits and a failed save()
// set those.
void PatientMailAutomationSection::render()
{
    const PatientMailAutomationSettings shown = settings_.value_or(PatientMailAutomationSettings{});
    // Before the settings are read both switches show off, whatever the defaults in
    // PatientMailAutomationSettings say.
    const bool reviewOn = settings_ && shown.reviewRequestEnabled;
    const bool recallOn = settings_ && shown.recallEnabled;
    automation_->setSubtitle(statutory_ ? u"Bewertungsanfrage & Folgerezept-Erinnerung"_s : u"Folgerezept-Erinnerung"_s);

    // Hiding the row changes no setting: reviewRequestEnabled keeps its value and is still part of
    // what save() writes.
    review_.widget->setHidden(!statutory_);
    review_.toggle->setValue(reviewOn);
    review_.toggle->setEnabled(loaded_);
    // The day field is offered only while its switch is on. A failed switch-on therefore hides it
    // again through the render() in save().
    review_.daysBox->setHidden(!reviewOn);
    recall_.toggle->setValue(recallOn);
    recall_.toggle->setEnabled(loaded_);
    recall_.daysBox->setHidden(!recallOn);

    openAppointmentsRow_.toggle->setValue(openAppointments_);
    openAppointmentsRow_.toggle->setEnabled(loaded_);
    for (const auto& [kind, row] : alwaysOnRows_) {
        row.toggle->setValue(alwaysOn_.isEnabled(kind));
        row.toggle->setEnabled(loaded_);
    }
    for (const auto& [kind, row] : autoSendRows_) {
        // The review request is the one auto-send kind tied to statutory_, so it disappears
        // together with the review row in the first card.
        row.widget->setHidden(kind == u"review_request"_s && !statutory_);
        row.toggle->setValue(autoSend_.isAutoSend(kind));
        row.toggle->setEnabled(loaded_);
    }
}
