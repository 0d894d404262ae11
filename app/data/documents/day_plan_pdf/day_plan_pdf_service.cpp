/*
 * Gathers what a day plan needs, has it rendered and passes the bytes on to printing. The steps
 * run one after another as coroutines: office, note, logo, then the synchronous build. Only a
 * missing office ends the work without a PDF; an unreadable note merely leaves the plan without
 * one.
 */
#include "app/data/documents/day_plan_pdf/day_plan_pdf_service.h"

#include <utility>

#include "app/data/documents/pdf/pdf_output.h"
#include "app/data/documents/pdf/pdf_utils.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/data/entities/calendar_day_note.h"
#include "app/data/services/office/office_service.h"
#include "app/utils/date_time_formatting.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

QString DayPlanPdfService::fileName(const DateTime& date)
{
    // The dots are replaced before the suffix is added, so the one in ".pdf" remains.
    return u"Tagesplan_"_s + DateTimeFormatting::formattedDate(date.toLocal()).replace(u'.', u'-') + u".pdf"_s;
}

DayPlanPdfServiceImpl::DayPlanPdfServiceImpl(std::shared_ptr<OfficeService> office, std::shared_ptr<BackendClient> client,
                                             std::shared_ptr<PdfOutput> output, const Clock& clock)
    : office_(std::move(office)), client_(std::move(client)), output_(std::move(output)), clock_(clock)
{
}

DayPlanPdfServiceImpl::~DayPlanPdfServiceImpl() = default;

QCoro::Task<bool> DayPlanPdfServiceImpl::printDayPlan(DayPlanRequest request)
{
    // The name must be taken before the request is moved into buildPdf on the next line.
    const QString name = fileName(request.date);
    QCoro::Task<std::optional<QByteArray>> building = buildPdf(std::move(request));
    const std::optional<QByteArray> pdf = co_await building;
    if (!pdf)
        co_return false;
    // The bytes and the name are locals of this coroutine, so they stay alive until printing has
    // finished.
    QCoro::Task<bool> printing = printOrSharePdf(*output_, *pdf, name);
    co_return co_await printing;
}

QCoro::Task<QString> DayPlanPdfServiceImpl::dayNote(std::optional<qint64> officeId, DateTime date) const
{
    if (!officeId || !client_)
        co_return QString();
    std::vector<Row> rows;
    try {
        // The query fetches all notes of the office that are not deleted. The day is compared
        // below in local time, and the order by id makes the choice among several notes
        // repeatable.
        rows = co_await client_->from(u"calendar_day_note"_s)
                   .select()
                   .eq(u"office_id"_s, *officeId)
                   .eq(u"deleted"_s, false)
                   .order(u"id"_s)
                   .list();
    } catch (...) {
        // Like the logo: a note that cannot be read leaves the plan without it.
        devLog(u"⚠️ Tagesnotiz für den Tagesplan nicht lesbar: "_s + describeError(std::current_exception()));
        co_return QString();
    }
    // The calendar keeps one note per day, the last one read.
    const QDate day = date.toLocal().toQDate();
    // Each match overwrites the one before, so the last row for the day wins, even if its text is
    // empty.
    QString note;
    for (const Row& row : rows) {
        const CalendarDayNote read = CalendarDayNote::fromJson(row, clock_);
        if (read.date.toLocal().toQDate() == day)
            note = read.note;
    }
    // A note of nothing but spaces becomes empty, and the renderer then leaves out its box.
    co_return note.trimmed();
}

QCoro::Task<std::optional<QByteArray>> DayPlanPdfServiceImpl::buildPdf(DayPlanRequest request)
{
    QCoro::Task<std::optional<Office>> reading = office_->getOffice();
    const std::optional<Office> office = co_await reading;
    if (!office)
        co_return std::nullopt;
    // The note is looked up by the id of the office just read, so this has to follow the check
    // above.
    QCoro::Task<QString> readingNote = dayNote(office->id, request.date);
    QString note = co_await readingNote;
    QCoro::Task<std::optional<QByteArray>> downloading = downloadPdfLogoBytes(client_, office->invoiceLogoUrl);
    std::optional<QByteArray> logo = co_await downloading;
    // The lists are moved out of the request, which this coroutine owns, so the request must not
    // be read for them afterwards.
    DayPlanPdfInput input{
        .appointments = std::move(request.appointments),
        .createdAt = DateTime::now(clock_),
        .date = request.date,
        .logoBytes = std::move(logo),
        .office = *office,
        .schedulingMode = schedulingModeFromStored(office->schedulingMode),
        .therapists = std::move(request.therapists),
        .dayNote = std::move(note),
    };
    co_return renderer_.buildPdf(buildDayPlanPdfData(input));
}
