/*
 * Builds the suggestion streams for address forms on top of shared input subjects. Each new input
 * goes through switchMap into lookupOnce, which runs one backend coroutine and delivers its list.
 * The coroutines call the same backend function with a different type, and parseSuggestions tells
 * a usable answer from an unexpected one. Failures of the call or the answer are logged and become
 * an empty list.
 */
#include "app/data/services/patients/address_service.h"

#include <exception>
#include <variant>

#include <QCoro/QCoroTask>
#include <QRegularExpression>

#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

const QString kLookupFunction = u"lookup_address"_s;

// One snapshot of both street inputs; a null locality means that none is chosen.
struct StreetLookup {
    QString text;
    std::shared_ptr<const Locality> locality;
};

// A stream that runs lookup(value) once for its listener; cancelling the listener ignores the result.
template<class T, class Lookup>
auto lookupOnce(T value, Lookup lookup)
{
    // The subject hands its stored value to the new listener, and that is what starts the lookup.
    BehaviorSubject<T> trigger(std::move(value));
    return Stream<T>(trigger).asyncMapSerial(std::move(lookup));
}

// The suggestions of an answer object with "ok" true (no "results": none); nothing for any other answer.
template<class Item>
std::optional<std::vector<Item>> parseSuggestions(const Row& answer)
{
    if (!answer.is_object())
        return std::nullopt;
    const auto ok = answer.find("ok");
    if (ok == answer.end() || *ok != Row(true))
        return std::nullopt;
    std::vector<Item> items;
    const auto results = answer.find("results");
    // An empty list is a valid answer and differs from nullopt, which the callers log as an
    // unexpected payload.
    if (results == answer.end() || results->is_null())
        return items;
    if (!results->is_array())
        return std::nullopt;
    // One bad element rejects the whole answer: if the second of three throws FormatError, the
    // first is discarded too. Other exceptions pass on to the calling coroutine's catch-all.
    try {
        for (const Row& element : *results)
            items.push_back(Item::fromJson(element));
    } catch (const FormatError&) {
        return std::nullopt;
    }
    return items;
}

QCoro::Task<std::vector<Locality>> lookupLocalities(std::shared_ptr<BackendClient> client, QString input)
{
    static const QRegularExpression fiveDigits(u"^\\d{5}$"_s);
    // Trimmed before the check, so " 10115 " is sent as "10115", while "1011" never reaches the
    // backend.
    const QString postalCode = input.trimmed();
    if (!fiveDigits.match(postalCode).hasMatch()) {
        devLog(u"Address search query '"_s + input + u"' is not a 5-digit postal code. Operation skipped."_s);
        co_return std::vector<Locality>();
    }
    try {
        QCoro::Task<FunctionResponse> calling = client->invoke(
            kLookupFunction, Row{{"type", "locality"}, {"postal_code", postalCode.toStdString()}});
        const FunctionResponse response = co_await calling;
        if (std::optional<std::vector<Locality>> localities = parseSuggestions<Locality>(response.data))
            co_return std::move(*localities);
        devLog(u"⚠️ lookup_address (locality) unexpected payload: "_s + textForm(response.data));
    } catch (...) {
        devLog(u"❌ lookup_address (locality) failed for '"_s + postalCode + u"': "_s
               + describeError(std::current_exception()));
    }
    co_return std::vector<Locality>();
}

QCoro::Task<std::vector<Street>> lookupStreets(std::shared_ptr<BackendClient> client, StreetLookup lookup)
{
    // The selected locality starts as null, so a street text typed before any choice does arrive
    // here; it is answered without a backend call.
    if (!lookup.locality || lookup.text.isEmpty())
        co_return std::vector<Street>();
    const Locality locality = *lookup.locality;
    try {
        QCoro::Task<FunctionResponse> calling
            = client->invoke(kLookupFunction, Row{{"type", "streets"},
                                                  {"postal_code", locality.postalCode.toStdString()},
                                                  {"locality", locality.name.toStdString()},
                                                  {"query", lookup.text.toStdString()},
                                                  {"page_size", AddressService::kStreetPageSize}});
        const FunctionResponse response = co_await calling;
        if (std::optional<std::vector<Street>> streets = parseSuggestions<Street>(response.data))
            co_return std::move(*streets);
        devLog(u"⚠️ lookup_address (streets) unexpected payload: "_s + textForm(response.data));
    } catch (...) {
        devLog(u"❌ lookup_address (streets) failed for '"_s + lookup.text + u"' in '"_s + locality.name + u"': "_s
               + describeError(std::current_exception()));
    }
    co_return std::vector<Street>();
}

} // namespace

AddressService::AddressService(std::shared_ptr<BackendClient> client, Scheduler& scheduler)
    : client_(std::move(client)), scheduler_(scheduler)
{
}

AddressService::~AddressService() = default;

void AddressService::setSelectedLocalityObject(std::optional<Locality> locality)
{
    // Each given locality gets a new allocation, which distinct in streetResults sees as a change
    // because it compares pointers. Clearing twice in a row gives null both times, and the second
    // is dropped.
    selectedLocality_.add(locality ? std::make_shared<const Locality>(std::move(*locality)) : nullptr);
}

Stream<std::vector<Locality>> AddressService::localityResults() const
{
    // The lambdas capture a copy of the shared client instead of this, so a lookup keeps the
    // client alive by itself.
    const std::shared_ptr<BackendClient> client = client_;
    // Compares the raw text, before trimming: "10115" followed by "10115 " counts as a new input
    // and is looked up again.
    return Stream<QString>(postalCodeQuery_).distinct().switchMap([client](const QString& input) {
        return lookupOnce(input, [client](const QString& value) { return lookupLocalities(client, value); });
    });
}

Stream<std::vector<Street>> AddressService::streetResults() const
{
    // The two inputs travel through one combineLatest as alternatives of one type.
    using Input = std::variant<QString, std::shared_ptr<const Locality>>;
    const std::shared_ptr<BackendClient> client = client_;
    // The debounce comes before distinct, so only settled texts are compared. After a settled
    // "Ha", typing "Hau" and going back to "Ha" within the quiet time starts no new lookup; the
    // other order would let the repeated "Ha" through.
    Stream<Input> text = Stream<QString>(streetQuery_).debounce(kStreetQuietTime, scheduler_).distinct().map(
        [](const QString& value) { return Input(value); });
    // A repeated choice of the very same object is dropped; a new object with equal values passes.
    Stream<Input> locality = Stream<std::shared_ptr<const Locality>>(selectedLocality_).distinct().map(
        [](const std::shared_ptr<const Locality>& value) { return Input(value); });
    // Only the text is debounced: a new locality searches at once with the last settled text.
    // Nothing is emitted before a first text has settled.
    return combineLatest(std::vector<Stream<Input>>{text, locality})
        .switchMap([client](const std::vector<Input>& latest) {
            // The indexes follow the order of the vector above, text first and locality second;
            // swapping the streams alone would make std::get throw.
            StreetLookup lookup{std::get<QString>(latest[0]), std::get<std::shared_ptr<const Locality>>(latest[1])};
            return lookupOnce(std::move(lookup),
                              [client](const StreetLookup& value) { return lookupStreets(client, value); });
        });
}
