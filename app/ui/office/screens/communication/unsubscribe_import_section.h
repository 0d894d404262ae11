#pragma once

// The settings card that reads another newsletter service's list of unsubscribed addresses (CSV or
// Excel), finds the column with the addresses, asks once and then switches the newsletter off for the
// practice's patients with one of them. Nothing is kept between visits.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/data/services/communication/unsubscribe_import_service.h"

class FilePicker;
class QVBoxLayout;
class ToastService;

class UnsubscribeImportSection final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<UnsubscribeImportService> service;
        std::shared_ptr<FilePicker> files;
        std::shared_ptr<ToastService> toasts;
    };

    struct State {
        std::optional<PatientImportTable> table;
        std::optional<int> column;
        bool detecting = false;
        bool submitting = false;
        std::optional<UnsubscribeImportResult> result;
        std::optional<QString> error;
    };

    explicit UnsubscribeImportSection(Dependencies dependencies, QWidget* parent = nullptr);

    const State& state() const { return state_; }

    // Picks a file, reads it and detects its address column.
    QCoro::Task<void> pickFile();
    // Back to "no file", without the last result.
    void reset();
    // A column picked by hand.
    void chooseColumn(int column);
    // Asks, then unsubscribes the addresses of the chosen column.
    QCoro::Task<void> confirmAndSubmit();
    // The addresses of the chosen column; none while no table or column is there.
    QStringList emails() const;
    // The two lines shown after a run.
    static QStringList resultLines(const UnsubscribeImportResult& result);
    // The drop-down's label of a column: its header, or "Spalte n" for an empty one.
    static QString columnLabel(const QStringList& headers, int column);

private:
    void setState(State state);
    void render();
    QWidget* buildBody();

    Dependencies d_;
    State state_;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* body_ = nullptr;
};
