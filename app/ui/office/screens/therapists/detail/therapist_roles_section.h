#pragma once

// "Rollen": the three roles of a therapist, read as rows with a status pill, or edited with a checkbox
// each while the master data are being edited. Labels take the feminine form for a female therapist.

#include <array>
#include <functional>
#include <set>

#include <QWidget>

#include "app/data/entities/therapist_role.h"

class CheckboxDefault;
class PracticeIcon;
class QHBoxLayout;
class Section;
class TextBodyMedium;
class TextBodySmall;

namespace therapist_detail {

class TherapistRolesSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::set<TherapistRole> roles;
        bool female = false;
        // The user may change the roles.
        bool canEdit = false;
        bool editMode = false;
    };
    struct Callbacks {
        std::function<void(TherapistRole role, bool selected)> onToggle;
    };

    TherapistRolesSection(Values values, Callbacks callbacks, QWidget* parent = nullptr);

    void setValues(Values values);
    const Values& values() const { return values_; }

    Section* section() const { return section_; }
    // The read row's pill text and tooltip of `role`.
    QString pillText(TherapistRole role) const;
    QString pillTooltip(TherapistRole role) const;
    QString label(TherapistRole role) const;
    CheckboxDefault* checkbox(TherapistRole role) const { return rows_[std::size_t(role)].checkbox; }
    QWidget* editRow(TherapistRole role) const { return rows_[std::size_t(role)].edit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QWidget* read = nullptr;
        PracticeIcon* icon = nullptr;
        QWidget* tile = nullptr;
        TextBodyMedium* readLabel = nullptr;
        QHBoxLayout* pillBox = nullptr;
        QWidget* pill = nullptr;
        QWidget* edit = nullptr;
        CheckboxDefault* checkbox = nullptr;
        TextBodyMedium* editLabel = nullptr;
    };

    void render();
    void toggle(TherapistRole role, bool selected);

    Values values_;
    Callbacks callbacks_;
    Section* section_ = nullptr;
    std::array<Row, 3> rows_;
    QList<QWidget*> readDividers_;
};

} // namespace therapist_detail
