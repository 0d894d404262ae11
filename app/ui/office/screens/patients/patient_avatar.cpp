/*
 * Draws a round patient avatar: a filled circle with the initials, covered by the patient's
 * picture once that has loaded. The constructor settles initials, colour and picture, so a changed
 * patient needs a new widget, and paintEvent draws only what was stored. The picture is a child
 * widget, which Qt paints above its parent.
 */
#include "app/ui/office/screens/patients/patient_avatar.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/images/supabase_image.h"

// An empty result leaves the avatar a bare circle; that happens without a patient or when both
// names are empty. First name "anna" and last name "berg" give "AB", the last name alone gives
// "B".
QString patientInitials(const std::optional<Patient>& patient)
{
    if (!patient)
        return {};
    QString initials;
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
    // Rounded up so that a fractional size is not clipped: 40.5 gives a 41 px square.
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
        image_->setGeometry(0, 0, side, side);
    }
}

QSize PatientAvatar::sizeHint() const
{
    const int side = int(std::ceil(size_));
    return {side, side};
}

void PatientAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, size_, size_));
    painter.fillPath(circle, background_);
    QFont font = ThemeHelpers::bodyMedium().font;
    // Size 40 gives 12.8, so 13 px. The lower bound covers tiny sizes that round to 0, which QFont
    // does not accept as a pixel size.
    font.setPixelSize(std::max(1, int(std::round(0.32 * size_))));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(ThemeHelpers::onSecondary());
    painter.drawText(QRectF(0, 0, size_, size_), Qt::AlignCenter, initials_);
}
