#pragma once

// The bank interface test page: the practice's stored dummy answer as editable JSON, saving a new one and
// starting the bank import at once.
//
// Decided: the stored answer is taken by the import for the bank's own, so fabricated bookings could mark
// invoices paid; only administrators use the page. For anyone else it loads nothing and both actions
// refuse (the backends refuse the write as well).

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/billing/bank_api_debug_service.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

struct BankApiDebugState {
    bool isSaving = false;
    bool isTriggering = false;
    std::optional<DateTime> lastSavedAt;
    bool operator==(const BankApiDebugState&) const = default;
};

// The one-booking sample list, two blanks per level, keys in the bank answer's order.
QString bankApiSamplePayload();
// A stored payload as shown: two blanks per level, keys as stored.
QString bankApiPayloadText(const Row& payload);

class BankApiDebugViewModel final : public StateViewModel<BankApiDebugState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        bool isAdministrator = false;
        std::function<QCoro::Task<std::optional<qint64>>()> getOfficeId;
        std::function<QCoro::Task<std::optional<BankApiDummy>>(qint64 officeId)> loadLatestDummy;
        std::function<QCoro::Task<void>(qint64 officeId, Row payload)> saveDummy;
        std::function<QCoro::Task<BankFetchCounts>(qint64 officeId)> triggerFetch;
        const Clock* clock = &Clock::system();
    };

    explicit BankApiDebugViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~BankApiDebugViewModel() override;

    bool isAdministrator() const { return dependencies_.isAdministrator; }
    const std::shared_ptr<TextController>& textController() const { return text_; }
    QCoro::Task<void> saveDummy();
    QCoro::Task<void> triggerFetch();

private:
    // Started by the constructor: the practice, then its stored answer or the sample.
    QCoro::Task<void> init();
    bool refuseUnlessAdministrator();

    Dependencies dependencies_;
    std::shared_ptr<TextController> text_;
    std::optional<qint64> officeId_;
};
