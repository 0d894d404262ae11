#pragma once

// The page of ReportRoute: one large field for the treatment report of an appointment, with the AI
// rewrite, the previous appointment's report to take over, and the notice of a restored draft. Saving
// closes the page with the saved text.

#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/layout/next_turn_render.h"

class ButtonOutlined;
class ButtonPrimary;
class DetailScreen;
class QPlainTextEdit;
class QWidget;
class ReportViewModel;
class TextBodyMedium;

class ReportScreen final : public QWidget {
    Q_OBJECT
public:
    ReportScreen(std::shared_ptr<ReportViewModel> viewModel, QString appointmentDate, QString prescriptionDate,
                 QWidget* parent = nullptr);
    ~ReportScreen() override;

    // "Bericht zum Termin 12.03.2025 10:00 · Rezept 01.03.2025", shorter without one of the dates, "Bericht"
    // without both.
    static QString title(const QString& appointmentDate, const QString& prescriptionDate);

    ReportViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    QPlainTextEdit* field() const { return field_; }
    ButtonOutlined* improveButton() const { return improve_; }
    ButtonOutlined* previousButton() const { return previous_; }
    ButtonOutlined* discardButton() const { return discard_; }
    QWidget* draftNotice() const { return draftNotice_; }
    // The primary action's label ("Speichern" or "Speichert...").
    QString primaryLabel() const;

private:
    void render();
    void applyActions();
    void fitField();

    std::shared_ptr<ReportViewModel> viewModel_;
    QString appointmentDate_;
    QString prescriptionDate_;
    DetailScreen* frame_ = nullptr;
    QPlainTextEdit* field_ = nullptr;
    ButtonOutlined* improve_ = nullptr;
    ButtonOutlined* previous_ = nullptr;
    QWidget* draftNotice_ = nullptr;
    ButtonOutlined* discard_ = nullptr;
    QString shownPrimary_;
    bool shownImproving_ = false;
    NextTurnRender renderLater_;
};
