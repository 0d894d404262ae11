/*
 * Builds the whole tab once, in the constructor: the appointments are split into those with and
 * those without a report, and the layout becomes either an empty state or a hint section followed
 * by cards. Nothing is refreshed afterwards, so changed appointments need a new widget. The split
 * works on plain appointments while the callbacks want the detailed entries, so entryOf() leads
 * back from one to the other by id. appointmentToOpen() matters only for the empty state, where it
 * decides whether a button is offered and which appointment it opens.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_reports_tab.h"

#include <algorithm>

#include <QVBoxLayout>

#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kMissingReportsSymbol{0xE7F4};
constexpr Symbol kReportCardSymbol{0xE873};

// The start is turned into local time first, so rows and cards show the time of day the office
// sees.
QString when(const Appointment& appointment)
{
    return DateTimeFormatting::formattedDateTime(appointment.start.toLocal());
}

// Finds the detailed entry of a plain appointment by id, the first one if several match, or null
// if none does. The pointer leads into `all` and is valid only as long as that vector lives
// unchanged.
const AppointmentWithDetails* entryOf(const std::vector<AppointmentWithDetails>& all, const Appointment& appointment)
{
    for (const AppointmentWithDetails& entry : all) {
        if (entry.appointment.id == appointment.id)
            return &entry;
    }
    return nullptr;
}

} // namespace

// With appointments at 09:00–09:30, 10:00–10:30 and 11:00–11:30, a clock at 10:45 gives the second
// one, the last that has ended. At 08:00 none has ended and the first is returned.
std::optional<AppointmentWithDetails>
PrescriptionReportsTab::appointmentToOpen(const std::vector<AppointmentWithDetails>& appointments, const Clock& clock)
{
    // Pointers spare copying the entries while sorting; they stay valid because `appointments` is
    // not changed here.
    std::vector<const AppointmentWithDetails*> open;
    for (const AppointmentWithDetails& entry : appointments) {
        if (!entry.appointment.deleted && !entry.appointment.wasCanceled())
            open.push_back(&entry);
    }
    if (open.empty())
        return std::nullopt;
    // The input may come in any order. The stable sort keeps appointments with the same start in
    // their given order, so the choice between them does not vary.
    std::stable_sort(open.begin(), open.end(), [](const AppointmentWithDetails* a, const AppointmentWithDetails* b) {
        return a->appointment.start.isBefore(b->appointment.start);
    });
    // Read once, so that every appointment is measured against the same instant.
    const DateTime now = DateTime::now(clock);
    const AppointmentWithDetails* lastEnded = nullptr;
    // There is no break: each ended entry replaces the one before, which leaves the ended one with
    // the latest start. An appointment still running has not ended and is passed over.
    for (const AppointmentWithDetails* entry : open) {
        if (entry->appointment.end.isBefore(now))
            lastEnded = entry;
    }
    // `open` is not empty here, so front() is valid. The result is a copy and does not depend on
    // the caller's vector.
    return *(lastEnded ? lastEnded : open.front());
}

// `appointments` and `callbacks` are parameters that end with the constructor. The local lambdas
// may refer to them, but everything a button keeps for a later click has to be copied into its
// handler.
PrescriptionReportsTab::PrescriptionReportsTab(std::vector<AppointmentWithDetails> appointments,
                                               std::optional<qint64> currentAppointmentId, Callbacks callbacks,
                                               const Clock& clock, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"PrescriptionReportsTab"_s);
    std::vector<Appointment> rows;
    for (const AppointmentWithDetails& entry : appointments)
        rows.push_back(entry.appointment);
    const std::vector<Appointment> with = appointmentsWithReport(rows);
    const std::vector<Appointment> without = appointmentsWithoutReport(rows, clock);
    // Both counts are set before the early return below, so missingCount() and reportCount() hold
    // in the empty state too.
    missing_ = int(without.size());
    reports_ = int(with.size());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 80);
    layout->setSpacing(16);
    // Without a current appointment the first condition fails and nothing is marked.
    const auto isCurrent = [&](const Appointment& a) { return currentAppointmentId && a.id == currentAppointmentId; };
    // A missing callback gives an empty string, which the rows and cards below treat as "no label"
    // and leave out together with its separator.
    const auto contextLabel = [&](const AppointmentWithDetails& entry) {
        return callbacks.contextLabel ? callbacks.contextLabel(entry) : QString();
    };

    // The empty state needs both lists to be empty: a single missing report already leads to the
    // hint section instead.
    if (with.empty() && without.empty()) {
        layout->addWidget(new TextTitleMedium(u"Noch keine Berichte"_s,
                                              TextOptions{.textAlign = Qt::AlignCenter, .color = ThemeHelpers::onPrimary()}));
        const std::optional<AppointmentWithDetails> target = appointmentToOpen(appointments, clock);
        // Writing has priority over opening. Although writeReport takes no argument, its button
        // also needs a target, so it is not offered when all appointments are deleted or
        // cancelled.
        if (target && callbacks.writeReport) {
            auto* write = new ButtonPrimary(u"Bericht für diesen Termin erstellen"_s, {.onPressed = callbacks.writeReport});
            write->setObjectName(u"Bericht für diesen Termin erstellen"_s);
            layout->addWidget(write, 0, Qt::AlignHCenter);
        } else {
            layout->addWidget(new TextBodyMedium(u"Berichte werden am Termin erfasst — dort auf „Bericht erstellen\"."_s,
                                                 TextOptions{.textAlign = Qt::AlignCenter, .color = ThemeHelpers::onPrimary()}));
            if (target) {
                // The handler owns a copy of the callback and of the entry, since `callbacks` and
                // `target` are gone by the time of the click.
                auto* openButton =
                    new ButtonPrimary(u"Termin öffnen"_s, {.onPressed = [open = callbacks.openAppointment, entry = *target] {
                                                               if (open)
                                                                   open(entry);
                                                           }});
                openButton->setObjectName(u"Termin öffnen"_s);
                layout->addWidget(openButton, 0, Qt::AlignHCenter);
            }
        }
        // Takes up the remaining height so that the text and button stay at the top.
        layout->addStretch(1);
        return;
    }
    if (!without.empty()) {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(new TextBodyMedium(u"Für folgende stattgefundene Termine fehlt noch ein Bericht:"_s,
                                             TextOptions{.dark = true}));
        for (const Appointment& appointment : without) {
            const AppointmentWithDetails* entry = entryOf(appointments, appointment);
            // A full row reads time, mark, label, joined by " · ", for example "<time> · dieser
            // Termin · <label>". Mark and label are each left out when they do not apply.
            QStringList parts{when(appointment) + (isCurrent(appointment) ? u" · dieser Termin"_s : QString())};
            if (entry && !contextLabel(*entry).isEmpty())
                parts << contextLabel(*entry);
            // A copy instead of `entry`, because that pointer leads into the constructor's
            // parameter and would dangle at the click. Without an entry the row is still shown,
            // but a click does nothing.
            const std::optional<AppointmentWithDetails> target =
                entry ? std::optional<AppointmentWithDetails>(*entry) : std::nullopt;
            auto* row = new ButtonOutlined(parts.join(u" · "_s),
                                           {.onPressed = [open = callbacks.openAppointment, target] {
                                                if (open && target)
                                                    open(*target);
                                            },
                                            .foregroundColor = ThemeHelpers::onPrimaryContainer(),
                                            .small = true,
                                            // The open appointment's own missing report stands out.
                                            .labelWeight = isCurrent(appointment) ? std::optional(QFont::ExtraBold)
                                                                                  : std::nullopt});
            // Left alignment keeps the button at its own width instead of stretching it over the
            // column.
            column->addWidget(row, 0, Qt::AlignLeft);
        }
        layout->addWidget(new Section(body, {.title = u"Hinweise"_s,
                                             .padding = QMargins(16, 8, 16, 16),
                                             .dark = false,
                                             .icon = kMissingReportsSymbol,
                                             .subtitle = u"Fehlende Berichte"_s,
                                             .count = missing_,
                                             .countColor = ThemeHelpers::error()}));
    }
    for (const Appointment& appointment : with) {
        const AppointmentWithDetails* entry = entryOf(appointments, appointment);
        // On a card the mark comes after the label, unlike in the rows of missing reports.
        QStringList title{when(appointment)};
        if (entry && !contextLabel(*entry).isEmpty())
            title << contextLabel(*entry);
        if (isCurrent(appointment))
            title << u"dieser Termin"_s;
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(new TextBodyMedium(appointment.report.value_or(QString()),
                                             TextOptions{.color = ThemeHelpers::onPrimary()}));
        // The line with the writing time appears only if a time is stored; the card itself does
        // not depend on it.
        if (appointment.reportUpdatedAt)
            column->addWidget(new TextBodySmall(u"verfasst am "_s + DateTimeFormatting::formattedDateTime(appointment.reportUpdatedAt->toLocal()),
                                                TextOptions{.color = ThemeHelpers::white(0.7)}));
        auto* card = new Section(body, {.title = title.join(u" · "_s), .padding = QMargins(16, 8, 16, 16), .icon = kReportCardSymbol});
        card->setObjectName(u"ReportCard"_s);
        layout->addWidget(card);
    }
    layout->addStretch(1);
}
