/*
 * Shows the practice's mail server settings as five text fields and saves them through functions
 * handed in by the owner. Loaded settings go into the controllers, and entered() reads them back
 * as one settings object for checking and saving. After each text change render() derives the
 * problem line and the save button from that object, so neither is set anywhere else. Loading and
 * saving are coroutines that ask a life token after waiting, because the card may be closed
 * meanwhile. The mail password is not part of this form; a hint says where it is entered.
 */
#include "app/ui/office/screens/office/practice_mail_settings_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/styled_label.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// The position is the field's identity: showSettings() and entered() use the same indexes, so a
// new order here has to be made there and in mailDescription too. The texts also form the object
// names and are what field() searches for.
const QString kMailLabels[5] = {u"Mailserver"_s, u"Port"_s, u"Benutzername"_s, u"Absender"_s, u"Zertifikatsdatei"_s};
// Takes the index from kMailLabels; the default branch is the certificate file, the one text that
// depends on who sends the mail.
QString mailDescription(int field, bool serverSends)
{
    switch (field) {
    case 0:
        return u"Der Server, über den die Praxis ihre E-Mails verschickt, z. B. mail.example.de."_s;
    case 1:
        return u"465: verschlüsselt von Anfang an; ein anderer Port (meist 587) schaltet mit STARTTLS auf Verschlüsselung."_s;
    case 2:
        return u"Die Anmeldung beim Mailserver, meist die Adresse des Postfachs."_s;
    case 3:
        return u"So erscheint die Praxis bei den Patienten, z. B. Praxis Muster <praxis@example.de>."_s;
    default:
        return serverSends ? u"Nur für einen Server mit eigenem Zertifikat: der Pfad zur Datei der Zertifizierungsstelle auf "
                              "dem Praxisserver. Sonst leer lassen."_s
                           : u"Nur für einen Server mit eigenem Zertifikat: der Pfad zur Datei der Zertifizierungsstelle auf den "
                              "versendenden Geräten. Sonst leer lassen."_s;
    }
}

// The two texts differ in where the password is kept: on the practice server alone, or on each
// device that is to send.
QString passwordHint(bool serverSends)
{
    if (serverSends)
        return u"Das Passwort des Mailservers gehört nicht hierher: Es liegt nur auf dem Praxisserver (dort mit "
               "„lumrik-server --set-mail-password --practice <Nummer>“ eingeben). Der Praxisserver verschickt alle "
               "E-Mails der Praxis; bis dahin warten sie unter Nachrichten › E-Mail mit „Wartet auf Versand“."_s;
    return u"Das Passwort des Mailservers gehört nicht hierher: Es liegt nur auf den Geräten, die versenden sollen "
           "(dort mit „lumrik --set-mail-password“ eingeben). Die anderen Geräte bereiten ihre E-Mails vor; sie warten "
           "dann unter Nachrichten › E-Mail mit „Wartet auf Versand“, bis ein solches Gerät sie verschickt."_s;
}

} // namespace

// Builds the widgets first and fills them last. render() uses all controllers, the problem label
// and the save button, so no text may be set before these exist.
PracticeMailSettingsCard::PracticeMailSettingsCard(Load load, Save save, Told told, bool serverSends, QWidget* parent)
    : QWidget(parent), load_(std::move(load)), save_(std::move(save)), told_(std::move(told))
{
    setObjectName(u"practiceMailSettingsCard"_s);
    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    const TextStyle onCard = ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary());
    for (int i = 0; i < kCount; ++i) {
        controllers_[i] = std::make_shared<TextController>();
        layout->addSpacing(i == 0 ? 0 : 14);
        layout->addWidget(styledLabel(kMailLabels[i], ThemeHelpers::titleMedium().withColor(ThemeHelpers::onPrimary())));
        layout->addSpacing(2);
        layout->addWidget(styledLabel(mailDescription(i, serverSends), onCard, 0.85));
        layout->addSpacing(6);
        FieldTextOptions options;
        options.controller = controllers_[i];
        // Light on the dark card; the heading above names the field.
        options.underlineColor = ThemeHelpers::onPrimary();
        options.textColor = ThemeHelpers::onPrimary();
        options.cursorColor = ThemeHelpers::onPrimary();
        if (i == 1) {
            options.keyboardType = Qt::ImhDigitsOnly;
            // Keeps letters out while typing, but an empty or far too large number is still
            // possible; entered() deals with those.
            options.inputFormatters = {digitsOnlyFormatter()};
        }
        auto* field = new FieldText(options);
        // The accessible name goes on the inner line edit as well, since that is the widget which
        // takes the keyboard focus.
        if (auto* editor = field->findChild<QLineEdit*>())
            editor->setAccessibleName(kMailLabels[i]);
        field->setObjectName(u"mailField_"_s + kMailLabels[i]);
        field->setAccessibleName(kMailLabels[i]);
        fields_[i] = field;
        layout->addWidget(field);
        // With this as the context object, Qt drops the connection when the card is destroyed,
        // even if a controller is held elsewhere and lives on.
        connect(controllers_[i].get(), &TextController::textChanged, this, [this] { render(); });
    }
    layout->addSpacing(12);
    problem_ = styledLabel(QString(), onCard);
    problem_->setObjectName(u"practiceMailProblem"_s);
    layout->addWidget(problem_);
    layout->addSpacing(8);
    layout->addWidget(styledLabel(passwordHint(serverSends), onCard, 0.85));
    layout->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    saveButton_ = new ButtonPrimary(u"Speichern"_s, {.onPressed = [this] { detach(handleSave()); }, .icon = Symbols::check});
    saveButton_->setObjectName(u"practiceMailSaveButton"_s);
    buttons->addWidget(saveButton_);
    layout->addLayout(buttons);

    Section::Options options;
    options.title = u"E-Mail-Versand"_s;
    options.subtitle = u"Mailserver der Praxis, für alle Geräte"_s;
    options.icon = Symbols::mail;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Section(inner, options));
    // The defaults fill the form before loading starts. They remain if there is no load function,
    // if it finds nothing or if it fails.
    showSettings(PracticeMailSettings{});
    detach(reload());
}

PracticeMailSettingsCard::~PracticeMailSettingsCard()
{
    // Expires the token first, so that a reload or save still waiting stops on resuming instead of
    // touching the destroyed card.
    alive_.expire();
}

void PracticeMailSettingsCard::showSettings(const PracticeMailSettings& settings)
{
    controllers_[0]->setText(settings.server);
    controllers_[1]->setText(QString::number(settings.port));
    controllers_[2]->setText(settings.userName);
    controllers_[3]->setText(settings.sender);
    controllers_[4]->setText(settings.caFile);
    // Brings the problem line and the button up to date even if none of the texts differed from
    // before.
    render();
}

// Builds the settings from the fields on each call, with surrounding blanks removed, so checking
// and saving see the same values.
PracticeMailSettings PracticeMailSettingsCard::entered() const
{
    PracticeMailSettings settings;
    settings.server = controllers_[0]->text().trimmed();
    bool number = false;
    const int port = controllers_[1]->text().trimmed().toInt(&number);
    // The text "587" gives 587, while an empty field or "99999999999", which does not fit an int,
    // gives 0.
    settings.port = number ? port : 0;
    settings.userName = controllers_[2]->text().trimmed();
    settings.sender = controllers_[3]->text().trimmed();
    settings.caFile = controllers_[4]->text().trimmed();
    return settings;
}

// Stored settings replace the contents of all five fields; an empty result leaves the form alone.
QCoro::Task<void> PracticeMailSettingsCard::reload()
{
    if (!load_)
        co_return;
    const LifeGuard::Token alive = alive_.token();
    try {
        QCoro::Task<std::optional<PracticeMailSettings>> loading = load_();
        const std::optional<PracticeMailSettings> stored = co_await loading;
        if (!alive)
            co_return;
        if (stored)
            showSettings(*stored);
    } catch (...) {
        // The token is asked before told_, which is itself a member. The true marks the message as
        // an error.
        if (alive && told_)
            told_(u"Die Einstellungen des Mailservers konnten nicht geladen werden: "_s + describeError(std::current_exception()),
                  true);
    }
}

// Gives true only when the settings were saved. It checks its conditions itself and does not rely
// on the button being disabled.
QCoro::Task<bool> PracticeMailSettingsCard::handleSave()
{
    const PracticeMailSettings settings = entered();
    if (saving_ || settings.problem() || !save_)
        co_return false;
    const LifeGuard::Token alive = alive_.token();
    // Set before the wait and followed by render(), which disables the button; a second call is
    // turned away by the check above.
    saving_ = true;
    render();
    // Stays empty when save_ finishes without throwing, and decides both the message and the
    // result below.
    QString failure;
    try {
        QCoro::Task<void> saving = save_(settings);
        co_await saving;
    } catch (const BackendError& error) {
        failure = error.code == u"42501"_s ? u"Nur Administratoren der Praxis dürfen den Mailserver ändern."_s
                                           : error.message();
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    // If the card is gone, saving_ and told_ are gone with it, so the result is false and no
    // message is shown, even when the save went through.
    if (!alive)
        co_return false;
    // Cleared before render(), which would otherwise leave the button disabled.
    saving_ = false;
    render();
    if (told_)
        told_(failure.isEmpty() ? u"Mailserver der Praxis gespeichert."_s
                                : u"Der Mailserver wurde nicht gespeichert. "_s + failure,
              !failure.isEmpty());
    co_return failure.isEmpty();
}

// Finds a field by its exact heading, for example "Port"; an unknown label gives nullptr, so
// callers have to test the result.
FieldText* PracticeMailSettingsCard::field(const QString& label) const
{
    for (int i = 0; i < kCount; ++i) {
        if (kMailLabels[i] == label)
            return fields_[i];
    }
    return nullptr;
}

// The button follows the problem alone, while the text also depends on whether the form was begun.
// With server and sender both empty the button is disabled without an explanation; once a server
// is typed, a remaining problem is spelled out.
void PracticeMailSettingsCard::render()
{
    const std::optional<QString> problem = entered().problem();
    // An empty form is no mistake yet: it asks for the server first.
    const bool untouched = controllers_[0]->text().trimmed().isEmpty() && controllers_[3]->text().trimmed().isEmpty();
    problem_->setText(problem && !untouched ? *problem : QString());
    problem_->setVisible(problem && !untouched);
    saveButton_->setEnabled(!problem && !saving_);
}
