#pragma once

// The practice's accident insurers: the live list sorted by lower-cased name, the search over name, IK and
// city, saving one insurer (new or changed), soft-deleting one, and topping the list up from the backend's
// catalogue. Written rows come back through the live list, never by hand.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/accident_insurer.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/stream.h"
#include "platform/values/row.h"

class TextController;

struct AccidentInsurersState {
    std::vector<AccidentInsurer> insurers;
    QString query;

    bool operator==(const AccidentInsurersState& other) const;
};

class AccidentInsurersViewModel final : public StateViewModel<AccidentInsurersState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<std::vector<AccidentInsurer>> insurers;
        std::function<QCoro::Task<std::optional<AccidentInsurer>>(AccidentInsurer)> add;
        std::function<QCoro::Task<bool>(AccidentInsurer)> update;
        std::function<QCoro::Task<bool>(qint64)> remove;
        std::function<QCoro::Task<qint64>()> getOfficeId;
        // A named database function of the backend with its parameters.
        std::function<QCoro::Task<Row>(QString, Row)> rpc;
        std::shared_ptr<ToastService> toasts;
    };

    explicit AccidentInsurersViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~AccidentInsurersViewModel() override;

    // The search field's text; every change of it sets the query.
    const std::shared_ptr<TextController>& searchController() const { return search_; }
    void setQuery(const QString& query);
    // The insurers to show: all for a blank query, else those whose lower-cased name or city contains
    // it, or whose IK contains it as typed.
    std::vector<AccidentInsurer> filtered() const;

    bool isSaving() const { return saving_; }
    // Creates an insurer without id, updates one with id; a blank name, or a save already running, does
    // nothing.
    QCoro::Task<void> save(AccidentInsurer insurer);
    // Soft-deletes the insurer (`delete` of the page; a keyword here).
    QCoro::Task<void> deleteInsurer(qint64 id);
    // Asks the backend to add the catalogue entries the practice has not got yet.
    QCoro::Task<void> importCatalog();

    // The catalogue answer as a count: absent counts 0, a number is truncated; anything else is none.
    static std::optional<qint64> addedCount(const Row& answer);

private:
    void info(const QString& message);
    void error(const QString& message);

    Dependencies dependencies_;
    std::shared_ptr<TextController> search_;
    bool saving_ = false;
};
