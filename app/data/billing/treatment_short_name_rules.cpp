/*
 * Finds a short name for a free treatment name by walking a fixed table from top to bottom. The
 * name is first reduced by compactTreatmentKey, so the table keys must be in that same form: lower
 * case, umlauts spelled out, no blanks or punctuation. How strictly a key must match depends on
 * its length.
 */
#include "app/data/billing/treatment_short_name_rules.h"

#include <QStringView>

#include "app/data/billing/treatment_utils.h"

namespace {

// The order is part of the result. "Manuelle Lymphdrainage 60" becomes "manuellelymphdrainage60"
// and has to meet "lymphdrainage60" (MLD-60) before "lymphdrainage" (MLD-45) and "manuelle" (MT).
// A new key that contains another one belongs above it, and broad keys such as "massag" stay near
// the end.
constexpr TreatmentShortNameRule kRules[] = {
    {u"krankengymnastikamgeraet", u"KGG"},
    {u"kgamgeraet", u"KGG"},
    {u"kggeraet", u"KGG"},
    {u"geraetetraining", u"KGG"},
    {u"kgg", u"KGG"},
    {u"bobathkinder", u"KG-ZNS-K"},
    {u"bobath", u"KG-ZNS"},
    {u"kgzns", u"KG-ZNS"},
    {u"vojtakinder", u"KG-Vojta-K"},
    {u"vojta", u"KG-Vojta"},
    {u"pnf", u"KG-PNF"},
    {u"mukoviszidose", u"KG-Muko"},
    {u"allgemeinekrankengymnastik", u"KG"},
    {u"allgemeinekg", u"KG"},
    {u"krankengymnastik", u"KG"},
    {u"manuelletherapie", u"MT"},
    {u"lymphdrainage60", u"MLD-60"},
    {u"lymphdrainage45", u"MLD-45"},
    {u"lymphdrainage30", u"MLD-30"},
    {u"lymphdrainage", u"MLD-45"},
    {u"mld60", u"MLD-60"},
    {u"mld45", u"MLD-45"},
    {u"mld30", u"MLD-30"},
    {u"mld", u"MLD-45"},
    {u"lymphe", u"MLD-45"},
    {u"lymphdrean", u"MLD-45"},
    {u"entstauungstherapie", u"KPE"},
    {u"kpe", u"KPE"},
    {u"kiefergelenk", u"CMD"},
    {u"cmd", u"CMD"},
    {u"bindegewebsmassage", u"BGM"},
    {u"bgm", u"BGM"},
    {u"fussreflexzonen", u"FRM"},
    {u"reflexzonenmassage", u"FRM"},
    {u"periostmassage", u"PRM"},
    {u"colonmassage", u"CM"},
    {u"unterwasserdruckstrahl", u"UWM"},
    {u"eismassage", u"EM"},
    {u"klassischemassage", u"KMT"},
    {u"massagetherapie", u"KMT"},
    {u"heissluft", u"HL"},
    {u"heisserolle", u"HR"},
    {u"waermepackung", u"WP"},
    {u"fango", u"FNG"},
    {u"naturmoor", u"NM"},
    {u"paraffin", u"PAR"},
    {u"kryotherapie", u"EIS"},
    {u"eistherapie", u"EIS"},
    {u"elektrotherapie", u"ET"},
    {u"iontophorese", u"IONO"},
    {u"ultraschall", u"US"},
    {u"stangerbad", u"STAN"},
    {u"schlingentischextension", u"SLT-EXT"},
    {u"schlingentisch", u"SLT"},
    {u"traktionsbehandlung", u"TRAKT"},
    {u"traktion", u"TRAKT"},
    {u"extension", u"TRAKT"},
    {u"faszien", u"FASZ"},
    {u"triggerpunkt", u"TRG"},
    {u"kinesiotap", u"TAPE"},
    {u"tape", u"TAPE"},
    {u"funktionellestraining", u"FT"},
    {u"sportphysiotherapie", u"SPT"},
    {u"medizinischetrainingstherapie", u"MTT"},
    {u"mtt", u"MTT"},
    {u"rueckenschule", u"RS"},
    {u"beckenboden", u"BBT"},
    {u"sturzprophylaxe", u"STP"},
    {u"hippotherapie", u"HIPPO"},
    {u"wahrnehmungsschulung", u"WHS"},
    {u"erstgespraech", u"BERATG"},
    {u"erstbefund", u"ANAM"},
    {u"hausbesuchsozial", u"HB-soz"},
    {u"hausbesuch", u"HB"},
    {u"telemedizin", u"TM"},
    {u"kaeltetherapie", u"EIS"},
    {u"waermetherapie", u"WP"},
    {u"mantherapie", u"MT"},
    {u"manuelle", u"MT"},
    {u"massag", u"KMT"},
    {u"waerme", u"WP"},
    {u"kg", u"KG"},
    {u"mt", u"MT"},
};

// Adding or removing a rule stops the build until this number is changed too.
static_assert(std::size(kRules) == 83);

} // namespace

// Expects a key already reduced by compactTreatmentKey. Short keys must equal the whole key
// because they turn up inside unrelated words: "atemtherapie" contains "mt" but is no MT.
bool TreatmentShortNameRule::matches(const QString& key) const
{
    const QStringView match(matchKey);
    return match.size() <= 3 ? key == match : key.contains(match);
}

std::span<const TreatmentShortNameRule> treatmentShortNameRules()
{
    return kRules;
}

std::optional<QString> standardTreatmentShortNameFor(const QString& name)
{
    const QString key = compactTreatmentKey(name);
    if (key.isEmpty())
        return std::nullopt;
    for (const TreatmentShortNameRule& rule : kRules) {
        // fromUtf16 copies the table text into a QString of its own, and the search ends at the
        // first hit.
        if (rule.matches(key))
            return QString::fromUtf16(rule.shortName);
    }
    return std::nullopt;
}
