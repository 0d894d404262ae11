#pragma once

// A practice's own anamnesis form as the patient fills it in: one card per run of neighbouring fields of
// the same section, each field drawn by its type. It holds no answers itself: the owner passes the text
// controllers (text, textarea and number fields) and the answer map (field id → bool, option text, list
// of options or date text) and hears every change of the others through the change handler.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/data/entities/anamnesis_form_field.h"
#include "platform/values/row.h"

class TextController;
class QVBoxLayout;

using AnamnesisControllers = std::map<QString, std::shared_ptr<TextController>>;

class DynamicAnamnesisSection final : public QWidget {
    Q_OBJECT
public:
    static const QString kMissingText;

    struct Values {
        QString formName;
        QList<AnamnesisFormField> fields;
        AnamnesisControllers controllers;
        Row answers = Row::object();
        QSet<QString> missing;
    };
    // A field's new answer; null clears it.
    using OnChanged = std::function<void(const QString& fieldId, const Row& value)>;

    struct Run {
        std::optional<QString> group;
        QList<AnamnesisFormField> fields;
    };

    DynamicAnamnesisSection(Values values, OnChanged onChanged, QWidget* parent = nullptr);

    // Takes new values; the cards are drawn again on the event loop, never inside the click that changed
    // them.
    void setValues(Values values);
    const Values& values() const { return values_; }

    // Neighbouring fields with the same group form one run.
    static QList<Run> groupIntoSections(const QList<AnamnesisFormField>& fields);
    // The group; without one the form name (or "Anamnese") for the first run, "Weitere Fragen" later.
    static QString titleFor(const Run& run, int runIndex, const QString& formName);
    // Info fields always count as answered.
    static bool isAnswered(const AnamnesisFormField& field, const AnamnesisControllers& controllers, const Row& answers);
    static QStringList missingRequiredFieldIds(const AnamnesisControllers& controllers,
                                               const QList<AnamnesisFormField>& fields, const Row& answers);

private:
    void rebuild();
    QWidget* buildField(const AnamnesisFormField& field);

    Values values_;
    OnChanged onChanged_;
    QVBoxLayout* column_ = nullptr;
    bool rebuildQueued_ = false;
};

// How many of the form's questions (all but info fields) are answered, as a bar and as text; nothing
// without questions. Follows the typed texts by itself; the owner passes new answers.
class AnamnesisFormProgress final : public QWidget {
    Q_OBJECT
public:
    AnamnesisFormProgress(QList<AnamnesisFormField> fields, AnamnesisControllers controllers, Row answers,
                          QWidget* parent = nullptr);

    void setAnswers(Row answers);
    int answered() const;
    int counted() const;
    // "2 / 5 beantwortet".
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<AnamnesisFormField> fields_;
    AnamnesisControllers controllers_;
    Row answers_;
};
