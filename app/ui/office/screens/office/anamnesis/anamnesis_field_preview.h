#pragma once

// How one question will look in the questionnaire, not interactive: the heading ("…" without a label,
// " *" when required) beside an unset yes/no switch, above unticked choice tiles, or above unselected
// chips; choices without options say so. Other types show the heading only.

#include <QWidget>

#include "app/data/entities/anamnesis_form_field.h"

class AnamnesisFieldPreview final : public QWidget {
    Q_OBJECT
public:
    static const QString kNoOptionsText;

    explicit AnamnesisFieldPreview(const AnamnesisFormField& field, QWidget* parent = nullptr);

    static QString headingFor(const AnamnesisFormField& field);
    const AnamnesisFormField& field() const { return field_; }

private:
    AnamnesisFormField field_;
};
