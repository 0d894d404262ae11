#pragma once

// "Stammdaten" of a therapist: first name (required, with the name suggestion), last name, gender, and
// under a divider e-mail and telephone. Outside edit mode the fields are read faces; a tap on one asks to
// edit.

#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "app/data/entities/gender_type.h"
#include "app/ui/office/screens/therapists/detail/therapist_detail_view_model.h"
#include "app/ui/shared/views/fields/field_drop_down.h"

class FieldText;
class Section;

namespace therapist_detail {

class TherapistMainData final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        bool editMode = false;
        std::optional<QString> firstNameSuggestion;
        std::optional<GenderType> gender;
    };
    struct Callbacks {
        std::function<void()> onEdit;
        std::function<void()> onSelectName;
        std::function<void(std::optional<GenderType>)> onGender;
    };

    TherapistMainData(const TherapistDetailViewModel& viewModel, Values values, Callbacks callbacks,
                      QWidget* parent = nullptr);

    void setValues(Values values);
    FieldText* field(TherapistField which) const;
    FieldDropDown<std::optional<GenderType>>* genderField() const { return gender_; }
    Section* section() const { return section_; }

private:
    void apply();

    const TherapistDetailViewModel& viewModel_;
    Values values_;
    Callbacks callbacks_;
    Section* section_ = nullptr;
    FieldText* firstName_ = nullptr;
    FieldText* lastName_ = nullptr;
    FieldText* email_ = nullptr;
    FieldText* phone_ = nullptr;
    FieldDropDown<std::optional<GenderType>>* gender_ = nullptr;
};

// The therapist's avatar, name and role pills over the page. With image actions a tap on the avatar opens
// the avatar dialog.
class TherapistHeader final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        Therapist therapist;
        std::set<TherapistRole> roles;
        QColor color;
    };

    TherapistHeader(Values values, std::function<void()> onAvatarTap, QWidget* parent = nullptr);

    // The pill texts in order, and their shared tooltip.
    QStringList pillLabels() const { return pillLabels_; }
    QString pillTooltip() const { return pillTooltip_; }
    QWidget* avatar() const { return avatar_; }

    // "Rolle der Therapeutin" for a stored gender "female", "weiblich" or "frau" (any case, blanks
    // around), else "Rolle des Therapeuten".
    static QString roleTooltip(const std::optional<QString>& gender);
    static bool readsFemale(const std::optional<QString>& gender);
    // The first letters of first and last name (each when present), upper-cased.
    static QString initials(const Therapist& therapist);

private:
    QWidget* avatar_ = nullptr;
    QStringList pillLabels_;
    QString pillTooltip_;
};

} // namespace therapist_detail
