/*
 * Maps SANE status codes to complete German sentences, which SaneSession uses alone as a scan's
 * error or appends to its own messages.
 */
#include "runner/scanner/sane_status_text.h"

#include <sane/sane.h>

// Taking an int keeps sane.h out of the header and allows codes the installed sane.h has no name
// for.
QString saneStatusText(int status)
{
    switch (status) {
    case SANE_STATUS_GOOD:
        return QStringLiteral("Kein Fehler.");
    case SANE_STATUS_UNSUPPORTED:
        return QStringLiteral("Der Scanner unterstützt diesen Vorgang nicht.");
    case SANE_STATUS_CANCELLED:
        return QStringLiteral("Der Scan wurde abgebrochen.");
    case SANE_STATUS_DEVICE_BUSY:
        return QStringLiteral("Der Scanner ist gerade belegt. Bitte versuche es gleich noch einmal.");
    case SANE_STATUS_INVAL:
        return QStringLiteral("Die Scan-Einstellungen sind ungültig.");
    // scan() takes this status from sane_read() as the normal end of a frame, so there the text
    // can only appear when another call returns it.
    case SANE_STATUS_EOF:
        return QStringLiteral("Es wurde kein Bild empfangen.");
    case SANE_STATUS_JAMMED:
        return QStringLiteral("Papierstau im Dokumenteneinzug.");
    case SANE_STATUS_NO_DOCS:
        return QStringLiteral("Im Dokumenteneinzug liegen keine Dokumente.");
    case SANE_STATUS_COVER_OPEN:
        return QStringLiteral("Die Abdeckung des Scanners ist offen.");
    case SANE_STATUS_IO_ERROR:
        return QStringLiteral("Fehler bei der Übertragung vom Scanner.");
    case SANE_STATUS_NO_MEM:
        return QStringLiteral("Für den Scan reicht der Speicher nicht.");
    case SANE_STATUS_ACCESS_DENIED:
        return QStringLiteral("Der Zugriff auf den Scanner wurde verweigert.");
    // Given as numbers, so this also builds with a sane.h that does not define names for them.
    case 12: // warming up (newer backends)
        return QStringLiteral("Der Scanner wärmt sich noch auf. Bitte versuche es gleich noch einmal.");
    case 13: // locked for transport (newer backends)
        return QStringLiteral("Der Scanner ist für den Transport verriegelt.");
    // Catches codes added later, so the user always gets a sentence.
    default:
        return QStringLiteral("Unbekannter Fehler des Scanners.");
    }
}
