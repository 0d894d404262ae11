/*
 * Runs one CSV import at a time and turns its outcome into state. runImport sets the busy flag,
 * awaits the importer of the chosen section and then stores either a result line or an error text.
 */
#include "app/ui/office/screens/invoice/gkv_import/gkv_stammdaten_import_view_model.h"

#include <exception>

#include "platform/errors/error_hook.h"

using namespace Qt::StringLiterals;

// The base is initialised before the member, so the toast service is read before the dependencies
// are moved away.
GkvStammdatenImportViewModel::GkvStammdatenImportViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<GkvStammdatenImportState>(GkvStammdatenImportState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies))
{
}

GkvStammdatenImportViewModel::~GkvStammdatenImportViewModel()
{
    // Expired before disposal, so an import that resumes from here on returns without touching the
    // state.
    alive_.expire();
    dispose();
}

QString GkvStammdatenImportViewModel::resultText(const GkvImportResult& result)
{
    return QString::number(result.imported) + u" importiert, "_s + QString::number(result.skipped) + u" übersprungen"_s;
}

QCoro::Task<void> GkvStammdatenImportViewModel::runImport(GkvImportSection section, QString csv)
{
    if (state().busy)
        co_return;
    const bool insurers = section == GkvImportSection::insurers;
    update([insurers](GkvStammdatenImportState& s) {
        s.busy = true;
        s.error.reset();
        (insurers ? s.insurerResult : s.tariffResult).clear();
    });
    // Taken before the wait because the view model may be gone when the import ends; after that
    // only locals may be used until the token is checked.
    const LifeGuard::Token alive = alive_.token();
    std::optional<GkvImportResult> result;
    std::optional<QString> error;
    try {
        QCoro::Task<GkvImportResult> import
            = insurers ? dependencies_.importInsurers(std::move(csv)) : dependencies_.importTariffs(std::move(csv));
        result = co_await import;
    } catch (...) {
        error = describeError(std::current_exception());
    }
    if (!alive)
        co_return;
    update([&](GkvStammdatenImportState& s) {
        s.busy = false;
        if (result)
            (insurers ? s.insurerResult : s.tariffResult) = resultText(*result);
        else
            s.error = error;
    });
}
