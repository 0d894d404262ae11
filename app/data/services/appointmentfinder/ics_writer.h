#pragma once

// Writes the calendar file a patient mail carries ("termine.ics"): one event per appointment, with a
// stable UID so the patient's calendar program updates or removes the entry it already has. Times are
// written in UTC; texts are escaped and long lines folded as calendar files require, with CR LF line ends.

#include <QList>
#include <QString>

#include "platform/values/date_time.h"

struct IcsWriterEvent {
    QString uid;
    QString summary;
    DateTime start;
    DateTime end;
    int sequence = 0;       // grows with every change, so a newer file wins over an older one
    bool cancelled = false; // STATUS:CANCELLED: the calendar program removes the entry
};

// Who publishes the events: the practice and the address its mails come from. Strict calendar programs
// refuse a published event without one.
struct IcsOrganizer {
    QString name;
    QString address;
};

class IcsWriter {
public:
    // `stamp` is when the file was made (DTSTAMP of every event). An organizer without an address is left out.
    static QString write(const QList<IcsWriterEvent>& events, const DateTime& stamp, const IcsOrganizer& organizer);
};
