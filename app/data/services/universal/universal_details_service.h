#pragma once

// Live aggregates: a primary live list (or one live row) combined with related live streams through a
// combiner, such as the patients with their therapist and next appointment.
//
// Decided: the related streams are typed (a tuple of streams of any value types) and the combiner receives
// their latest values as typed arguments after the primary value; inside, every input travels as std::any
// through one combineLatest, so that the kit's homogeneous operator serves any mix of types. A combiner
// may return the result directly or as a QCoro::Task. A combiner that fails emits nothing for that change
// (the screen keeps its last aggregate) and is reported; the stream goes on.

#include <any>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/universal/entity_config.h"
#include "platform/async/outcome.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/stream.h"
#include "platform/time/scheduler.h"

// Sends a combiner's failure to the crash reporting the application started, with the hint "detailType"
// naming the aggregate type; a failing report is swallowed.
void reportCombinerFailure(std::exception_ptr error, const QString& typeName);

namespace details_detail {

template<class X>
struct IsTask : std::false_type {};
template<class U>
struct IsTask<QCoro::Task<U>> : std::true_type {};

template<class Result, class Combiner, class... Args>
QCoro::Task<Result> invokeCombiner(const Combiner& combiner, const Args&... args)
{
    if constexpr (IsTask<std::invoke_result_t<const Combiner&, const Args&...>>::value) {
        QCoro::Task<Result> combining = combiner(args...);
        co_return co_await combining;
    } else {
        co_return Result(combiner(args...));
    }
}

// Runs one combination started by `start`: its value, or nothing after a failure, which is logged as
// `failurePrefix` + the result type's name and reported.
template<class V, class Start>
QCoro::Task<std::optional<V>> tryCombine(Start start, QString failurePrefix, QString resultName)
{
    Outcome<V> combined = co_await outcomeOfCall(std::move(start));
    if (combined.error) {
        devLog(failurePrefix + resultName + QStringLiteral("' fehlgeschlagen: ") + describeError(combined.error));
        reportCombinerFailure(combined.error, resultName);
        co_return std::nullopt;
    }
    co_return std::move(combined.value);
}

// The values arrive as std::any in input order: the primary one first, then the related ones. Both are kept
// in this frame while the combiner runs, so that it may hold references to them across its suspensions.
template<class R, class T, class... Related, class Combiner, std::size_t... I>
QCoro::Task<std::shared_ptr<const std::vector<R>>> combineList(std::shared_ptr<const Combiner> combiner,
                                                               std::vector<std::any> values, std::index_sequence<I...>)
{
    const QString resultName = entityTypeName(typeid(R));
    devLog(QStringLiteral("📦 Combining streams to build list of '") + resultName + QStringLiteral("' from primary '")
           + entityTypeName(typeid(T)) + QStringLiteral("'."));
    QCoro::Task<std::optional<std::vector<R>>> combining = tryCombine<std::vector<R>>(
        [&] {
            return invokeCombiner<std::vector<R>>(*combiner, std::any_cast<const std::vector<T>&>(values[0]),
                                                  std::any_cast<const Related&>(values[I + 1])...);
        },
        QStringLiteral("❌ Kombinierer fuer Liste '"), resultName);
    std::optional<std::vector<R>> result = co_await combining;
    if (!result)
        co_return std::shared_ptr<const std::vector<R>>();
    devLog(QStringLiteral("✅ Successfully combined list of ") + QString::number(result->size())
           + QStringLiteral(" '") + resultName + QStringLiteral("' items."));
    co_return std::make_shared<const std::vector<R>>(std::move(*result));
}

template<class R, class T, class... Related, class Combiner, std::size_t... I>
QCoro::Task<std::optional<std::optional<R>>> combineSingle(std::shared_ptr<const Combiner> combiner,
                                                           std::vector<std::any> values, std::index_sequence<I...>)
{
    const QString resultName = entityTypeName(typeid(R));
    devLog(QStringLiteral("📦 Combining streams to build single item of '") + resultName
           + QStringLiteral("' from primary '") + entityTypeName(typeid(T)) + QStringLiteral("'."));
    QCoro::Task<std::optional<std::optional<R>>> combining = tryCombine<std::optional<R>>(
        [&] {
            return invokeCombiner<std::optional<R>>(*combiner, std::any_cast<const std::optional<T>&>(values[0]),
                                                    std::any_cast<const Related&>(values[I + 1])...);
        },
        QStringLiteral("❌ Kombinierer fuer '"), resultName);
    std::optional<std::optional<R>> result = co_await combining;
    if (result && *result)
        devLog(QStringLiteral("✅ Successfully combined single '") + resultName + QStringLiteral("' item."));
    else if (result)
        devLog(QStringLiteral("✅ Successfully combined streams, resulting in a null '") + resultName
               + QStringLiteral("' item."));
    co_return result;
}

template<class V>
Stream<std::any> asAny(const Stream<V>& stream)
{
    return stream.map([](const V& value) { return std::any(value); });
}

} // namespace details_detail

class UniversalDetailsService {
public:
    explicit UniversalDetailsService(Scheduler& scheduler = Scheduler::system()) : scheduler_(scheduler) {}

    // The trailing-throttle window of observeList; read anew for every window, so that the orchestrator can
    // raise it while a load runs (many table writes in a row) and restore it afterwards.
    std::chrono::milliseconds combineDebounce() const { return *combineDebounce_; }
    void setCombineDebounce(std::chrono::milliseconds window) { *combineDebounce_ = window; }
    static constexpr std::chrono::milliseconds kDefaultCombineDebounce{150};
    static constexpr std::chrono::milliseconds kSingleWindow{16};

    // Once the primary list and every related stream have emitted: the combiner's list of aggregates for the
    // latest values, at most once per window (the latest values of the window), combinations one at a time
    // in arrival order. combiner(const std::vector<T>&, const Related&...) -> std::vector<R> or a task of it.
    template<class R, class T, class... Related, class Combiner>
    Stream<std::vector<R>> observeList(Stream<std::vector<T>> primary, std::tuple<Stream<Related>...> related,
                                       Combiner combiner) const
    {
        return observeSharedList<R>(std::move(primary), std::move(related), std::move(combiner))
            .map([](const std::shared_ptr<const std::vector<R>>& combined) { return *combined; });
    }

    // As observeList, each list handed on as one immutable shared value, so that the operators and
    // listeners after it pass a pointer on instead of copying every aggregate.
    template<class R, class T, class... Related, class Combiner>
    Stream<std::shared_ptr<const std::vector<R>>> observeSharedList(Stream<std::vector<T>> primary,
                                                                    std::tuple<Stream<Related>...> related,
                                                                    Combiner combiner) const
    {
        auto shared = std::make_shared<const Combiner>(std::move(combiner));
        std::vector<Stream<std::any>> inputs = anyInputs(details_detail::asAny(primary), related,
                                                         std::index_sequence_for<Related...>{});
        return combineLatest(std::move(inputs))
            .throttleTrailing([window = combineDebounce_] { return *window; }, scheduler_)
            .asyncMapSerial([shared](const std::vector<std::any>& values) {
                return details_detail::combineList<R, T, Related...>(shared, values, std::index_sequence_for<Related...>{});
            })
            .where([](const std::shared_ptr<const std::vector<R>>& combined) { return combined != nullptr; });
    }

    // The same for one live row: combiner(const std::optional<T>&, const Related&...) -> std::optional<R> or
    // a task of it; a fixed window of 16 ms.
    template<class R, class T, class... Related, class Combiner>
    Stream<std::optional<R>> observeSingle(Stream<std::optional<T>> primary, std::tuple<Stream<Related>...> related,
                                           Combiner combiner) const
    {
        auto shared = std::make_shared<const Combiner>(std::move(combiner));
        std::vector<Stream<std::any>> inputs = anyInputs(details_detail::asAny(primary), related,
                                                         std::index_sequence_for<Related...>{});
        return combineLatest(std::move(inputs))
            .throttleTrailing([] { return kSingleWindow; }, scheduler_)
            .asyncMapSerial([shared](const std::vector<std::any>& values) {
                return details_detail::combineSingle<R, T, Related...>(shared, values,
                                                                      std::index_sequence_for<Related...>{});
            })
            .where([](const std::optional<std::optional<R>>& combined) { return combined.has_value(); })
            .map([](const std::optional<std::optional<R>>& combined) { return *combined; });
    }

private:
    template<class... Related, std::size_t... I>
    static std::vector<Stream<std::any>> anyInputs(Stream<std::any> primary, const std::tuple<Stream<Related>...>& related,
                                                   std::index_sequence<I...>)
    {
        std::vector<Stream<std::any>> inputs;
        inputs.reserve(1 + sizeof...(Related));
        inputs.push_back(std::move(primary));
        (inputs.push_back(details_detail::asAny(std::get<I>(related))), ...);
        return inputs;
    }

    // Shared with the lists made, which may outlive a replaced service.
    std::shared_ptr<std::chrono::milliseconds> combineDebounce_ = std::make_shared<std::chrono::milliseconds>(kDefaultCombineDebounce);
    Scheduler& scheduler_;
};
