#pragma once

// The strip above a patient's pages: the picture, the name (or a title in its place) and a row of pills:
// the treating therapist (or several, or none in a practice of one) and the insurance (or a pill the page
// puts there instead). The picture dialog of the patient record is not part of it: a page that offers one
// passes its own avatar tap.

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/therapist.h"

class BaseText;
class PatientAvatar;
class StatusPill;

struct PatientHeaderOptions {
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addPill(QWidget* pill, std::function<void()> onTap);

    Options options_;
    PatientAvatar* avatar_;
    BaseText* title_;
    QWidget* pillRow_;
    std::vector<QWidget*> pills_;
    std::vector<std::function<void()>> pillTaps_;
};
