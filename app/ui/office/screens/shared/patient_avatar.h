#pragma once

#include <optional>

#include <QColor>
#include <QWidget>

#include "app/data/entities/patient.h"

class QPainter;
class SupabaseImage;

// The first letters of first and last name, upper-cased; "" without a patient (an empty name gives nothing
// for its part).
QString patientInitials(const std::optional<Patient>& patient);

// A round picture of the patient, or the initials on the background colour (the secondary colour when none)
// while the picture loads, when it fails and when there is none.
class PatientAvatar final : public QWidget {
    Q_OBJECT
public:
    PatientAvatar(const std::optional<Patient>& patient, qreal size, std::optional<QColor> backgroundColor = std::nullopt,
                  QWidget* parent = nullptr);

    QString initials() const { return initials_; }
    QColor backgroundColor() const { return background_; }
    // Null without a picture path.
    SupabaseImage* image() const { return image_; }

    QSize sizeHint() const override;

    // The initials view drawn without a widget (rows of a painted list): the circle in `rect` filled with
    // `background`, the initials centred.
    static void paintInitials(QPainter& painter, const QRectF& rect, const QString& initials, const QColor& background);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal size_;
    QString initials_;
    QColor background_;
    SupabaseImage* image_ = nullptr;
};
