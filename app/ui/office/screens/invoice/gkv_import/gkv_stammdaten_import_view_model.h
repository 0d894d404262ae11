#pragma once

// The statutory master-data import screen's logic: one import at a time, for the insurers or the tariff
// prices, each section keeping its last result and the screen the last failure.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/billing/gkv/gkv_stammdaten_import_service.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/async/life_guard.h"

enum class GkvImportSection { insurers, tariffs };

struct GkvStammdatenImportState {
    bool busy = false; // an import of either section runs
    QString insurerResult; // "<n> importiert, <m> übersprungen" after the last import, else empty
    QString tariffResult;
    std::optional<QString> error; // the last failure's text; none when the last import did not fail
    bool operator==(const GkvStammdatenImportState&) const = default;
};

class GkvStammdatenImportViewModel final : public StateViewModel<GkvStammdatenImportState> {
    Q_OBJECT
public:
    using Importer = std::function<QCoro::Task<GkvImportResult>(QString csv)>;

    struct Dependencies {
        Importer importInsurers;
        Importer importTariffs;
        std::shared_ptr<ToastService> toasts;
    };

    explicit GkvStammdatenImportViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~GkvStammdatenImportViewModel() override;

    // Imports `csv` into the section's table; ignored while an import runs.
    QCoro::Task<void> runImport(GkvImportSection section, QString csv);

    static QString resultText(const GkvImportResult& result);

private:
    Dependencies dependencies_;
    LifeGuard alive_;
};
