#pragma once

// Reads a chosen patient list off the UI thread: a workbook of many megabytes takes seconds to read, and
// the window must keep painting meanwhile. The worker gets only the file's bytes and name and runs the
// pure reading (parseBytes and heuristicMapping); the result is handed out on the loop. One reader per
// screen: a newer read or cancel() drops the result of the one before, which still runs to its end on
// its worker but is never handed out.

#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/patients/import/patient_import_service.h"
#include "platform/async/life_guard.h"

class QThreadPool;

class PatientImportReader {
public:
    struct Read {
        // Cancelled, replaced by a newer read, or the reader is gone: nothing to show.
        bool dropped = false;
        // None when the file holds no usable table (PatientImportService::unreadableTableMessage).
        std::optional<PatientImportTable> table;
        // heuristicMapping of the table's headers.
        PatientImportHeaderMapping mapping;
    };

    // Reads on `pool`, or on Qt's global pool when none is given.
    explicit PatientImportReader(QThreadPool* pool = nullptr);
    ~PatientImportReader();
    PatientImportReader(const PatientImportReader&) = delete;
    PatientImportReader& operator=(const PatientImportReader&) = delete;

    // Resumes on the loop that awaits it. A reading error the worker met (memory) is rethrown there, unless
    // the read was dropped.
    QCoro::Task<Read> read(QByteArray bytes, QString fileName);
    // The read under way, if any, hands out nothing.
    void cancel();

private:
    QThreadPool* pool_;
    quint64 generation_ = 0;
    LifeGuard guard_;
};
