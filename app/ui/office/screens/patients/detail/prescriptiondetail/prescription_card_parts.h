#pragma once

// What the prescription record's cards share: the card frame (dark while read, light while edited or
// when it reports something missing), read rows, text inputs bound to the form's controllers, pairs of
// inputs, and the card that builds its body anew only when what it shows changed, so that typing into a
// field never rebuilds the card under the cursor.

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "app/data/services/prescriptions/prescription_completeness.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/icons/symbol.h"

class PrescriptionDetailViewModel;
class QVBoxLayout;
class Section;
class SectionReadField;
enum class PrescriptionFormField;

// What every card gets from the content around it.
struct PrescriptionCardContext {
    // Enters edit mode and, once the form is shown, focuses the named field (none: no further focus).
    std::function<void(std::optional<PrescriptionFormField> focus)> tapToEdit;
    // The width the screen has (for the 450 px switch of the people cards, the 800 px history column).
    std::function<int()> screenWidth;
    // Opens a page on top.
    std::function<void(QWidget* context, PageRouteInfo route)> navigate;
};

namespace prescription_cards {

// The object name an input of `field` carries, so that focus requests find it.
QString fieldName(PrescriptionFormField field);
// A column of rows, 8 apart.
QVBoxLayout* rowsOf(QWidget* body, int spacing = 8);
QWidget* pairOf(QWidget* left, QWidget* right, int spacing = 16);
// A read row; a tap enters edit mode and focuses `focus` when given.
SectionReadField* readRow(const PrescriptionCardContext& context, const QString& label, const QString& value,
                          std::optional<PrescriptionFormField> focus = std::nullopt,
                          const QString& placeholder = QStringLiteral("Hinzufügen"));
// An input on the light card bound to the field's controller; highlighted while empty when `highlight`.
FieldText* formInput(PrescriptionDetailViewModel& viewModel, PrescriptionFormField field, const QString& label,
                     bool highlight = false, FieldText::Options extra = {});
// Whether an edit field of `entry` shows its missing highlight.
bool highlighted(const QList<PrescriptionRequiredField>& missing, PrescriptionRequiredField entry);
// Street and house number, zip code and city: the distinct non-empty lines joined with ", ".
QString addressLine(const QString& street, const QString& houseNumber, const QString& zip, const QString& city);

} // namespace prescription_cards

// A card of the overview: the key tells what it shows; a new key builds the body anew.
class PrescriptionCard : public QWidget {
    Q_OBJECT
public:
    PrescriptionCard(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context, QWidget* parent = nullptr);

    // Builds the body when the key changed, then refreshes what changes in place.
    void render(const QList<PrescriptionRequiredField>& missing);
    Section* section() const { return section_; }

protected:
    virtual QString key() const = 0;
    virtual Section* buildSection() = 0;
    // What follows each keystroke (hints); never replaces widgets.
    virtual void refreshLive() {}

public:
    // What follows a keystroke, for the content.
    void refresh() { refreshLive(); }

protected:

    PrescriptionDetailViewModel& viewModel() const { return viewModel_; }
    const PrescriptionCardContext& context() const { return context_; }
    const QList<PrescriptionRequiredField>& missing() const { return missing_; }
    bool editing() const;
    // A card frame: dark standard while read, light while edited.
    Section* frame(QWidget* body, const QString& title, std::optional<QString> subtitle, Symbol icon,
                   std::optional<bool> light = std::nullopt) const;

private:
    PrescriptionDetailViewModel& viewModel_;
    PrescriptionCardContext context_;
    QList<PrescriptionRequiredField> missing_;
    QVBoxLayout* layout_;
    Section* section_ = nullptr;
    std::optional<QString> shownKey_;
};
