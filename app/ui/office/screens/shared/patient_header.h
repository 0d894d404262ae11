#pragma once

// The strip above a patient's pages: the picture, the name (or a title in its place) and a row of pills:
// the treating therapist (or several, or none in a practice of one) and the insurance (or a pill the page
// puts there instead). A page that offers picture actions (take, pick, remove) gets the picture dialog on a
// tap on the avatar; a page with its own avatar tap replaces the dialog.

#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/therapist.h"

class BaseText;
class PatientAvatar;
class StatusPill;

struct PatientHeaderOptions {
    // A picture just taken or picked, shown in place of the stored one.
    std::optional<QByteArray> avatarBytes;
    // The picture dialog's actions.
    std::function<void()> onTakePhoto;
    std::function<void()> onPickFromGallery;
    std::function<void()> onRemovePicture;
    std::function<void()> onTherapistTap;
    // Also taken by a tap on the name.
    std::function<void()> onAvatarTap;
    std::optional<QString> title;
    // In place of the patient's own therapist.
    std::optional<Therapist> therapist;
    // Several therapist pills instead of one.
    std::vector<Therapist> therapists;
    std::function<void(const Therapist&)> onTherapistSelected;
    // In place of the insurance pill; the header takes it over.
    QWidget* trailingPill = nullptr;
    std::function<void()> onTrailingTap;
    bool hideTherapist = false;
};

class PatientHeader final : public QWidget {
    Q_OBJECT
public:
    using Options = PatientHeaderOptions;
    static constexpr int kAvatarSize = 64;

    PatientHeader(const PatientWithDetails& patient, Options options = {}, QWidget* parent = nullptr);

    QString title() const;
    // The texts of the pills in order (therapists, then insurance); a trailing widget counts as "".
    QStringList pillLabels() const;
    const std::vector<QWidget*>& pills() const { return pills_; }
    PatientAvatar* avatar() const { return avatar_; }

    // "Behandelnde Therapeutin" for a woman, else "Behandelnder Therapeut".
    static QString therapistTooltip(const Therapist& therapist);
    // Whether a tap on the avatar does anything.
    bool isAvatarTappable() const;
    // What a tap on the avatar does: the page's own tap, else the picture dialog.
    void tapAvatar();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addPill(QWidget* pill, std::function<void()> onTap);

    Options options_;
    PatientWithDetails patient_;
    QWidget* avatarView_;
    PatientAvatar* avatar_;
    BaseText* title_;
    QWidget* pillRow_;
    std::vector<QWidget*> pills_;
    std::vector<std::function<void()>> pillTaps_;
};

// The patient's picture large, the name, and the actions the page offers: "Löschen" (only with a picture),
// "Fotografieren", "Hochladen". Each action closes the dialog first.
class PatientImageDialog final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPictureSize = 220;

    PatientImageDialog(const PatientWithDetails& patient, const PatientHeaderOptions& options,
                       std::function<void()> close = {}, QWidget* parent = nullptr);

    static QCoro::Task<void> show(QWidget* context, PatientWithDetails patient, PatientHeaderOptions options);
    // The labels of the offered buttons, in order.
    QStringList buttonLabels() const { return labels_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList labels_;
};

// A round picture from bytes (cover), or the patient's avatar when there are none.
QWidget* patientPicture(const Patient& patient, const std::optional<QByteArray>& bytes, int size);
