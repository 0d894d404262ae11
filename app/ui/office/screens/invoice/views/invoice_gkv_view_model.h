#pragma once

// The statutory billing tab's data and actions: the practice, the billable prescriptions and the billing
// runs, loaded together; creating a run of one insurer's ready prescriptions and saving its file; moving
// a run on through its statuses. The questions and the file dialog come in as functions, so the view
// model includes no widget and tests answer them.
//
// Decided: an error the billing service throws while creating a run ends in the developer log after the
// busy flag is cleared; it never crosses the event loop.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "app/data/billing/gkv/gkv_billable_prescription.h"
#include "app/data/entities/gkv_billing_run.h"
#include "app/data/entities/office.h"
#include "app/ui/shared/main/state_view_model.h"

struct InvoiceGkvState {
    bool loading = true;
    bool creating = false;
    std::optional<Office> office;
    std::vector<GkvBillablePrescription> billable;
    std::vector<GkvBillingRun> runs;
    qint64 revision = 0; // bumped with every load, so equal-looking lists still notify
    bool operator==(const InvoiceGkvState& other) const
    {
        return loading == other.loading && creating == other.creating && revision == other.revision;
    }
};

// One insurer's prescriptions, in the order of the billable list.
struct GkvGroup {
    QString key; // the IK when given, else the insurer name in lower case
    std::vector<GkvBillablePrescription> prescriptions;
    std::vector<GkvBillablePrescription> ready() const;
    qint64 readyTotalCents() const;
};

// Groups in the order of their first prescription.
std::vector<GkvGroup> gkvGroups(const std::vector<GkvBillablePrescription>& billable);
// "1 Rezept", "2 Rezepte".
QString gkvPrescriptionCount(qint64 count);
// "IK 123 · 2 Rezepte" or "2 Rezepte · Kostenträger-IK unbekannt".
QString gkvGroupSubtitle(const GkvGroup& group);

struct GkvPill {
    QString label;
    QColor color;
    QString tooltip;
};
// "Bereit" green without issues, teal with warnings only; "Angaben fehlen" orange otherwise.
GkvPill gkvPrescriptionPill(const GkvBillablePrescription& prescription);
// "Eingereicht", "Bezahlt", "Abgesetzt", else "Erstellt".
GkvPill gkvRunPill(const QString& status);

// A status a run may move to from where it stands, with its button and question.
struct GkvStatusAction {
    QString status;
    QString label;
    QString question;
};
std::vector<GkvStatusAction> gkvStatusActions(const QString& status);

class InvoiceGkvViewModel final : public StateViewModel<InvoiceGkvState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        std::function<QCoro::Task<std::optional<Office>>()> getOffice;
        std::function<QCoro::Task<std::vector<GkvBillablePrescription>>()> computeBillable;
        std::function<QCoro::Task<std::vector<GkvBillingRun>>()> loadRuns;
        // The file and the stored run; none when nothing was stored.
        std::function<QCoro::Task<std::optional<std::pair<QString, GkvBillingRun>>>(std::vector<GkvBillablePrescription>)>
            createRun;
        std::function<QCoro::Task<void>(GkvBillingRun run, QString status)> updateRunStatus;
        std::function<QCoro::Task<QString>(GkvBillingRun run)> rebuildCsv;
        // True when written, false when the dialog was cancelled.
        std::function<QCoro::Task<bool>(QString title, QString suggestedName, QStringList extensions, QByteArray bytes)>
            saveFile;
        // Asks a question; true on the confirming button.
        std::function<QCoro::Task<bool>(QString title, QString message, QString confirmLabel, bool destructive)> confirm;
        // After a run was created or its status changed (the invoice screen's recount).
        std::function<void()> onChanged;
    };

    explicit InvoiceGkvViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~InvoiceGkvViewModel() override;

    std::vector<GkvGroup> groups() const { return gkvGroups(state().billable); }
    bool ikMissing() const;

    QCoro::Task<void> load();
    QCoro::Task<void> createRun(GkvGroup group);
    QCoro::Task<void> setRunStatus(GkvBillingRun run, QString status, QString question);
    QCoro::Task<void> downloadRun(GkvBillingRun run);
    // The byte order mark and the text, offered as "GKV-Abrechnung speichern".
    QCoro::Task<void> saveCsv(QString csv, QString fileName);
    static QByteArray csvBytes(const QString& csv);

private:
    Dependencies dependencies_;
};
