/*
 * Paints the initials on a coloured circle and, only when the patient has a picture path, lays a
 * child image over them. Initials and background are fixed in the constructor, so a changed
 * patient needs a new widget.
 */
#include "app/ui/office/screens/shared/patient_avatar.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/images/supabase_image.h"

QString patientInitials(const std::optional<Patient>& patient)
{
    if (!patient)
        return {};
    QString initials;
    // front() must not be called on an empty string; "anna" with an empty last name gives "A".
    if (!patient->firstName.isEmpty())
        initials += patient->firstName.front();
    if (!patient->lastName.isEmpty())
        initials += patient->lastName.front();
    return initials.toUpper();
}

PatientAvatar::PatientAvatar(const std::optional<Patient>& patient, qreal size, std::optional<QColor> backgroundColor,
                             QWidget* parent)
    : QWidget(parent),
      size_(size),
      initials_(patientInitials(patient)),
      background_(backgroundColor.value_or(ThemeHelpers::secondaryColor()))
{
    // Rounds up so that a fractional size is not cut off: 40.5 gives a 41 pixel square around a
    // 40.5 pixel circle.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    const std::optional<QString> path = patient ? patient->imageUrl : std::nullopt;
    if (path && !path->isEmpty()) {
        // The initials (painted below) show through while the picture loads and when it fails.
        image_ = new SupabaseImage(path,
                                   {.width = side,
                                    .height = side,
                                    .fit = ImageFit::cover,
                                    .placeholder = [] { return new QWidget; },
                                    .errorBuilder = [](const QString&) { return new QWidget; },
                                    .borderRadius = size / 2},
                                   this);
        // No layout manages the image, so it is placed by hand; the fixed size keeps this valid.
        image_->setGeometry(0, 0, side, side);
    }
}

QSize PatientAvatar::sizeHint() const
{
    const int side = int(std::ceil(size_));
    return {side, side};
}

void PatientAvatar::paintInitials(QPainter& painter, const QRectF& rect, const QString& initials,
                                  const QColor& background)
{
    // Leaves the caller's font, pen and hints as they were, which matters when many rows share one
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(rect);
    painter.fillPath(circle, background);
    QFont font = ThemeHelpers::bodyMedium().font;
    // The text grows with the circle: a width of 50 gives 16 pixels. The lower bound of 1 is there
    // because Qt rejects a pixel size of 0.
    font.setPixelSize(std::max(1, int(std::round(0.32 * rect.width()))));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(ThemeHelpers::onSecondary());
    painter.drawText(rect, Qt::AlignCenter, initials);
    painter.restore();
}

void PatientAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintInitials(painter, QRectF(0, 0, size_, size_), initials_, background_);
}
