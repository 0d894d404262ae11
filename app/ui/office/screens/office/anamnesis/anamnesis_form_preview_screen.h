#pragma once

// The form as the patient will see it, with answers kept only on this page: the complaints preview when
// the form shows complaints, then the practice's questions; the header counts the answered questions.
// Nothing is stored.

#include <functional>

#include <QList>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/anamnesis/dynamic_anamnesis_section.h"

class DetailScreen;

class AnamnesisFormPreviewScreen final : public QWidget {
    Q_OBJECT
public:
    AnamnesisFormPreviewScreen(QString title, QList<AnamnesisFormField> fields, bool showComplaints,
                               std::function<QWidget*()> makeComplaintsPreview, std::function<void()> close,
                               QWidget* parent = nullptr);

    // "Vorschau", or "Vorschau · " and the name.
    static QString titleFor(const QString& name);
    // Shows the page full-screen until "Schließen".
    static QCoro::Task<void> show(QWidget* context, QString title, QList<AnamnesisFormField> fields, bool showComplaints,
                                  std::function<QWidget*()> makeComplaintsPreview);

    DetailScreen* frame() const { return frame_; }
    // Null without fields.
    DynamicAnamnesisSection* section() const { return section_; }
    AnamnesisFormProgress* progress() const { return progress_; }
    QWidget* complaintsPreview() const { return complaints_; }
    const AnamnesisControllers& controllers() const { return controllers_; }
    const Row& answers() const { return answers_; }

private:
    void answer(const QString& fieldId, const Row& value);

    QList<AnamnesisFormField> fields_;
    AnamnesisControllers controllers_;
    Row answers_ = Row::object();
    DetailScreen* frame_ = nullptr;
    DynamicAnamnesisSection* section_ = nullptr;
    AnamnesisFormProgress* progress_ = nullptr;
    QWidget* complaints_ = nullptr;
};
