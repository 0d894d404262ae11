/*
 * Maps PC/SC result codes to German sentences through one switch that keeps no state, so it can be
 * called from any thread.
 */
#include "runner/card_reader/pcsc_error_text.h"

#include <winscard.h>

std::optional<QString> pcscErrorText(long code)
{
    // Two labels of equal value would not compile, so a code can have only one text.
    switch (code) {
    case SCARD_E_NO_SERVICE: return QStringLiteral("Der Kartenleser-Dienst läuft nicht.");
    case SCARD_E_SERVICE_STOPPED: return QStringLiteral("Der Kartenleser-Dienst wurde beendet.");
    case SCARD_F_COMM_ERROR: return QStringLiteral("Die Verbindung zum Kartenleser-Dienst ist gestört.");
    case SCARD_E_NO_READERS_AVAILABLE: return QStringLiteral("Es ist kein Kartenleser angeschlossen.");
    case SCARD_E_UNKNOWN_READER: return QStringLiteral("Der Kartenleser ist nicht bekannt.");
    case SCARD_E_READER_UNAVAILABLE: return QStringLiteral("Der Kartenleser ist nicht mehr erreichbar.");
    case SCARD_E_NO_SMARTCARD: return QStringLiteral("Im Kartenleser steckt keine Karte.");
    case SCARD_W_REMOVED_CARD: return QStringLiteral("Die Karte wurde aus dem Kartenleser genommen.");
    case SCARD_W_RESET_CARD: return QStringLiteral("Die Karte wurde zurückgesetzt.");
    case SCARD_W_UNPOWERED_CARD: return QStringLiteral("Die Karte ist nicht mit Strom versorgt.");
    case SCARD_W_UNRESPONSIVE_CARD: return QStringLiteral("Die Karte antwortet nicht.");
    // Two codes for the same situation share one sentence, as do the two for invalid arguments
    // further down.
    case SCARD_W_UNSUPPORTED_CARD:
    case SCARD_E_CARD_UNSUPPORTED: return QStringLiteral("Diese Karte wird nicht unterstützt.");
    case SCARD_E_PROTO_MISMATCH: return QStringLiteral("Karte und Kartenleser haben kein gemeinsames Protokoll.");
    case SCARD_E_SHARING_VIOLATION:
        return QStringLiteral("Die Karte wird gerade von einem anderen Programm benutzt.");
    // PcscCardAccess::transmit also sets this code itself, when an exchange succeeds but brings
    // back fewer than the two status bytes.
    case SCARD_E_NOT_TRANSACTED: return QStringLiteral("Der Befehl konnte nicht zur Karte übertragen werden.");
    case SCARD_E_TIMEOUT: return QStringLiteral("Der Kartenleser hat nicht rechtzeitig geantwortet.");
    case SCARD_E_INVALID_HANDLE: return QStringLiteral("Die Verbindung zur Karte ist nicht mehr gültig.");
    case SCARD_E_INVALID_PARAMETER:
    case SCARD_E_INVALID_VALUE: return QStringLiteral("Der Befehl an die Karte ist ungültig.");
    // The wording fits transmit, where the buffer in question is the one for the card's answer.
    case SCARD_E_INSUFFICIENT_BUFFER: return QStringLiteral("Die Antwort der Karte ist zu lang.");
    case SCARD_E_NO_MEMORY: return QStringLiteral("Zu wenig Speicher für den Kartenleser.");
    case SCARD_E_NO_ACCESS: return QStringLiteral("Der Zugriff auf den Kartenleser wurde verweigert.");
    // Code 0 lands here as well, being SCARD_S_SUCCESS: a transmit on a session no longer held
    // gets no text from this function.
    default: return std::nullopt;
    }
}
