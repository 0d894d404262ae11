// Reading a health card's files: a real-sized personal-data file beside the crafted one of 384 bytes that
// nests 40 100 elements deep (refused at the bounds; a reader keeping every element's text took 30 s).
#include <benchmark/benchmark.h>

#include "app/data/services/devices/egk_vsd_parser.h"
#include "tests/support/health_card_files.h"

namespace {

const QByteArray kPersonalDocument
    = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><UC_PersoenlicheVersichertendatenXML><Versicherter>"
      "<Versicherten_ID>X110411675</Versicherten_ID><Person><Geburtsdatum>19800415</Geburtsdatum>"
      "<Vorname>Anna</Vorname><Nachname>Kranz</Nachname><Geschlecht>W</Geschlecht><StrassenAdresse>"
      "<Postleitzahl>10115</Postleitzahl><Ort>Berlin</Ort><Land><Wohnsitzlaendercode>D</Wohnsitzlaendercode>"
      "</Land><Strasse>Gartenweg</Strasse><Hausnummer>12a</Hausnummer></StrassenAdresse></Person></Versicherter>"
      "</UC_PersoenlicheVersichertendatenXML>";

void readFile(benchmark::State& state, const QByteArray& file)
{
    for (auto _ : state) {
        EgkVsdParser::Reading reading = EgkVsdParser::read(file, std::nullopt);
        benchmark::DoNotOptimize(reading);
    }
}

void BM_CardReader_RealPersonalData(benchmark::State& state)
{
    readFile(state, lumrik::test::personalDataFile(kPersonalDocument, 1000));
}
BENCHMARK(BM_CardReader_RealPersonalData)->Unit(benchmark::kMicrosecond);

void BM_CardReader_NestedFileOf384Bytes(benchmark::State& state)
{
    readFile(state, lumrik::test::personalDataFile(lumrik::test::nestedPersonDocument(40100)));
}
BENCHMARK(BM_CardReader_NestedFileOf384Bytes)->Unit(benchmark::kMillisecond);

} // namespace
