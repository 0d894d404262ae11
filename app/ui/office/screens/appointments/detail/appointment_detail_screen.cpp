/*
 * Hosts the appointment switcher in a layout without margins and hands it the builder that makes
 * each page. The switcher knows its pages only as plain widgets, so the constructor wraps the
 * builder and content() casts the current page back.
 */
#include "app/ui/office/screens/appointments/detail/appointment_detail_screen.h"

#include <QVBoxLayout>

#include "app/ui/office/screens/appointments/detail/appointment_detail_content.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_switcher.h"

using namespace Qt::StringLiterals;

AppointmentDetailScreen::AppointmentDetailScreen(AppointmentWithDetails appointment, ContentBuilder builder,
                                                 Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      switcher_(new AppointmentDetailSwitcher(
          std::move(appointment), [builder = std::move(builder)](const AppointmentWithDetails& shown) -> QWidget* {
              return builder(shown);
          },
          scheduler))
{
    setObjectName(u"AppointmentDetailScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(switcher_);
    // The outgoing page stops listening at once; it only slides out.
    switcher_->setOnRetired([](QWidget* page) {
        if (auto* content = qobject_cast<AppointmentDetailContent*>(page))
            content->dispose();
    });
}

// Null when the switcher has no current page or the page is not an AppointmentDetailContent.
AppointmentDetailContent* AppointmentDetailScreen::content() const
{
    return qobject_cast<AppointmentDetailContent*>(switcher_->currentPage());
}
