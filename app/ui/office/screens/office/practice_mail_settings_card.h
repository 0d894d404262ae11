#pragma once

// "E-Mail-Versand" under Praxis → Einstellungen on a practice server: the practice's mail server, port,
// login, sender and certificate authority, shown to administrators. The password is no practice setting:
// the hint says how a device (or the practice server process) is given it.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/data/services/mail/practice_mail_settings.h"
#include "platform/async/life_guard.h"

class ButtonPrimary;
class FieldText;
class QLabel;
class TextController;

class PracticeMailSettingsCard final : public QWidget {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<std::optional<PracticeMailSettings>>()>;
    using Save = std::function<QCoro::Task<void>(PracticeMailSettings settings)>;
    // `saved`: the outcome for the user ("Gespeichert." or the reason it was not).
    using Told = std::function<void(const QString& message, bool failed)>;

    // `serverSends`: the practice server process holds the password and sends, not the devices.
    PracticeMailSettingsCard(Load load, Save save, Told told, bool serverSends = false, QWidget* parent = nullptr);
    ~PracticeMailSettingsCard() override;

    QCoro::Task<void> reload();
    QCoro::Task<bool> handleSave();

    // "Mailserver", "Port", "Benutzername", "Absender", "Zertifikatsdatei".
    FieldText* field(const QString& label) const;
    ButtonPrimary* saveButton() const { return saveButton_; }
    PracticeMailSettings entered() const;

private:
    static constexpr int kCount = 5;

    void showSettings(const PracticeMailSettings& settings);
    void render();

    Load load_;
    Save save_;
    Told told_;
    std::shared_ptr<TextController> controllers_[kCount];
    FieldText* fields_[kCount] = {};
    ButtonPrimary* saveButton_ = nullptr;
    QLabel* problem_ = nullptr;
    bool saving_ = false;
    LifeGuard alive_;
};
