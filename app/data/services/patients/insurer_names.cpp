/*
 * Holds two fixed lists of German health insurer names and a third list joined from them. Each
 * accessor keeps its list in a function-local static: the first call builds it, and every call
 * returns a reference to that same object. The joined list calls the other two accessors, so
 * asking for it first also fills both of them. Names come out exactly as written here, unsorted.
 */
#include "app/data/services/patients/insurer_names.h"

using namespace Qt::StringLiterals;

const QStringList& statutoryInsurerNames()
{
    // C++ runs this initialiser once, even when several threads make the first call together. The
    // _s literals are UTF-16 data in the program itself, so the umlauts need a compiler that reads
    // this source as UTF-8.
    static const QStringList names{
        u"AOK Baden-Württemberg"_s,
        u"AOK Bayern"_s,
        u"AOK Bremen/Bremerhaven"_s,
        u"AOK Hessen"_s,
        u"AOK Niedersachsen"_s,
        u"AOK Nordost"_s,
        u"AOK NordWest"_s,
        u"AOK Plus"_s,
        u"AOK Rheinland-Pfalz/Saarland"_s,
        u"AOK Rheinland/Hamburg"_s,
        u"AOK Sachsen-Anhalt"_s,
        u"Barmer"_s,
        u"DAK-Gesundheit"_s,
        u"Techniker"_s,
        u"Die Techniker"_s,
        u"IKK classic"_s,
        u"IKK gesund plus"_s,
        u"IKK Südwest"_s,
        u"Knappschaft"_s,
        u"HEK - Hanseatische Krankenkasse"_s,
        u"hkk Krankenkasse"_s,
        u"Mobil Krankenkasse"_s,
        u"SBK Siemens-Betriebskrankenkasse"_s,
        u"Salus BKK"_s,
        u"BKK VerbundPlus"_s,
        u"BKK firmus"_s,
        u"Debeka BKK"_s,
        u"R+V Betriebskrankenkasse"_s,
        u"Audi BKK"_s,
        u"BMW BKK"_s,
        u"Continentale Betriebskrankenkasse"_s,
        u"BKK24"_s,
        u"BKK Akzo Nobel Bayern"_s,
        u"BKK Diakonie"_s,
        u"BKK EWE"_s,
        u"BKK Gildemeister Seidensticker"_s,
        u"BKK Herkules"_s,
        u"BKK Linde"_s,
        u"BKK Melitta Plus"_s,
        u"BKK MTU"_s,
        u"BKK Pfalz"_s,
        u"BKK ProVita"_s,
        u"BKK Public"_s,
        u"BKK Rieker.RICOSTA.Weisser"_s,
        u"BKK Schwarzwald-Baar-Heuberg"_s,
        u"BKK Technoform"_s,
        u"BKK Textilgruppe Hof"_s,
        u"BKK VDN"_s,
        u"BKK Werra-Meissner"_s,
        u"BKK Würth"_s,
        u"BKK ZF & Partner"_s,
        u"Bosch BKK"_s,
        u"Mercedes-Benz BKK"_s,
        u"Mhplus Betriebskrankenkasse"_s,
        u"Novitas BKK"_s,
        u"pronova BKK"_s,
        u"Bertelsmann BKK"_s,
        u"SKD BKK"_s,
        u"Südzucker BKK"_s,
        u"TUI BKK"_s,
        u"Viactiv Krankenkasse"_s,
        u"WMF BKK"_s,
        u"IKK Brandenburg und Berlin"_s,
        u"BIG direkt gesundheit"_s,
        u"energy BKK"_s,
        u"Heimat Krankenkasse"_s,
        u"KKH Kaufmännische Krankenkasse"_s,
        u"SECURVITA"_s,
        u"Schwenninger Krankenkasse"_s,
        u"vivida bkk"_s,
    };
    return names;
}

const QStringList& privateInsurerNames()
{
    static const QStringList names{
        u"Allianz"_s,
        u"AXA"_s,
        u"Barmenia"_s,
        u"Bayerische Beamtenkrankenkasse (BBKK)"_s,
        u"Central"_s,
        u"Concordia"_s,
        u"Continentale"_s,
        u"Debeka"_s,
        u"DKV Deutsche"_s,
        u"Gothaer"_s,
        u"Hallesche"_s,
        u"HanseMerkur"_s,
        u"HUK-COBURG"_s,
        u"Inter"_s,
        u"LKH Landeskrankenhilfe"_s,
        u"LVM"_s,
        u"Münchener Verein"_s,
        u"Nürnberger"_s,
        u"PROVINZIAL"_s,
        u"R+V"_s,
        u"SDK Süddeutsche"_s,
        u"Signal Iduna"_s,
        u"UKV Union"_s,
        u"Universa"_s,
        u"uniVersa"_s,
        u"WÜRZBURGER Versicherungs-AG"_s,
    };
    return names;
}

const QStringList& insurerNames()
{
    // The operands' order is the result's order: 70 statutory names at positions 0 to 69, then 26
    // private ones at 70 to 95. Going through the accessors makes sure both lists exist by the
    // time they are joined.
    static const QStringList names = statutoryInsurerNames() + privateInsurerNames();
    return names;
}
