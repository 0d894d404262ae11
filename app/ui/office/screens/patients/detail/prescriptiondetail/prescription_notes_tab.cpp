#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_notes_tab.h"

#include <algorithm>

#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kNotesEmptySymbol{0xE873};

} // namespace

std::vector<AppointmentWithDetails> PrescriptionNotesTab::notedAppointments(const std::vector<AppointmentWithDetails>& active)
{
    std::vector<AppointmentWithDetails> noted;
    for (const AppointmentWithDetails& entry : active) {
        if (!entry.appointment.note.value_or(QString()).trimmed().isEmpty())
            noted.push_back(entry);
    }
    std::stable_sort(noted.begin(), noted.end(), [](const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
        return a.appointment.start < b.appointment.start;
    });
    return noted;
}

QString PrescriptionNotesTab::noteTitle(const DateTime& start)
{
    return DateTimeFormatting::formattedWeekdayWithDateTime(start);
}

PrescriptionNotesTab::PrescriptionNotesTab(const std::vector<AppointmentWithDetails>& active, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"PrescriptionNotesTab"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const std::vector<AppointmentWithDetails> noted = notedAppointments(active);
    if (noted.empty()) {
        outer->addStretch(1);
        outer->addWidget(new TextEmptyListOnPrimary(u"Keine Notizen in den Terminen dieses Rezepts."_s, kNotesEmptySymbol));
        outer->addStretch(1);
        return;
    }
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(16, 16, 16, 80);
    rows->setSpacing(16);
    for (const AppointmentWithDetails& entry : noted) {
        const QString title = noteTitle(entry.appointment.start);
        titles_ << title;
        rows->addWidget(new Section(new TextBodyMedium(entry.appointment.note.value_or(QString()).trimmed(),
                                                       TextOptions{.color = ThemeHelpers::onPrimary()}),
                                    {.title = title, .padding = QMargins(16, 16, 16, 16)}));
    }
    rows->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}
